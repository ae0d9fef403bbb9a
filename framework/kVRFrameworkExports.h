#ifndef KVRFRAMEWORKEXPORTS_H
#define KVRFRAMEWORKEXPORTS_H

/* The application framework's services as functions with C linkage. Each one
 * creates the framework on its first use. Texts cross as NUL-terminated UTF-8;
 * a null pointer counts as an empty text. A text result belongs to the
 * framework and stays valid until the next call of the same function; it is
 * never null. GUI thread only. */

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define KVR_FRAMEWORK_API __attribute__((visibility("default")))
#else
#define KVR_FRAMEWORK_API
#endif

/* About panel, modal; an empty version shows the product's libversion. */
KVR_FRAMEWORK_API void kVR_aboutPanel(const char *libraryVersion);
/* Support panel, modal; an empty version shows the product's libversion. */
KVR_FRAMEWORK_API void kVR_showSupport(const char *libraryVersion);
/* Opens the product manual. */
KVR_FRAMEWORK_API void kVR_showHelp(void);
/* Splash picture and the automatic update check. */
KVR_FRAMEWORK_API void kVR_splashPanel(void);
/* Manual update check, modal. */
KVR_FRAMEWORK_API void kVR_searchUpdate(void);

/* The tag's value in the product description "style.xml", else in its
 * localised forms; empty when not found. */
KVR_FRAMEWORK_API const char *kVR_findStyleElement(const char *tag);
/* The tag's value in the named XML file (a bare name lies in the program's
 * Resources folder); empty when not found. */
KVR_FRAMEWORK_API const char *kVR_findCustomElement(const char *fileName, const char *tag);
/* The program's folder, with native separators. */
KVR_FRAMEWORK_API const char *kVR_getAppContentPath(void);
/* The maker's preferences folder, with native separators. */
KVR_FRAMEWORK_API const char *kVR_getPrefsPath(void);
/* The key's value in the framework-scope (true) or product-scope (false)
 * preference store; empty when absent. */
KVR_FRAMEWORK_API const char *kVR_getPrefsValue(const char *key, bool frameworkScope);
/* Stores the value as text in the chosen preference store. */
KVR_FRAMEWORK_API void kVR_setPrefsValue(const char *key, const char *value,
                                         bool frameworkScope);

#ifdef __cplusplus
}
#endif

#endif
