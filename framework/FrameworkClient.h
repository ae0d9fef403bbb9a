#ifndef FRAMEWORKCLIENT_H
#define FRAMEWORKCLIENT_H

#include <QString>

#include <tinyxml.h>

// The application's door to the framework behind its Help menu. The static
// operations create the process-wide client on their first use (it reads the
// product description of the program's folder) and then call the exported
// function of the same name.
class FrameworkClient
{
public:
    // executableFolder: the folder of the program file; empty for the running
    // program's. Reads the product description at once (loadStyle).
    explicit FrameworkClient(const QString &executableFolder = QString());
    FrameworkClient(const FrameworkClient &) = delete;
    FrameworkClient &operator=(const FrameworkClient &) = delete;

    // kVR_aboutPanel; an empty version shows the product's libversion.
    static void aboutPanel(const QString &libraryVersion);
    // kVR_showSupport.
    static void showSupport(const QString &libraryVersion);
    // kVR_searchUpdate.
    static void searchUpdate();

    // Loads executable folder + "/style.xml", else
    // executable folder + "/Resources/style.xml". When neither loads, writes
    // the reason to standard error and leaves the loaded flag false; the
    // program goes on.
    void loadStyle();

    const QString &executableFolder() const { return m_executableFolder; }
    const TiXmlDocument &styleDocument() const { return m_style; }
    bool isLoaded() const { return m_loaded; }

private:
    static FrameworkClient *client();
    bool loadFile(const QString &path);

    QString m_executableFolder;
    TiXmlDocument m_style;
    bool m_loaded = false;
};

#endif
