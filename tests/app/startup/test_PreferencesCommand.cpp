/*
 * Starts the program, takes the first entry of the first non-empty menu in its one collection
 * window, and triggers it while scripted dialogs intercept every exec. The test then checks that
 * exactly one dialog ran, that it was the preferences dialog with no parent widget, and that its
 * language list holds German and English.
 */
#include "StartUpFixture.h"

#include "dialogs/ScriptedDialogs.h"
#include "dialogs/kVR_Tarvel_PreferencesDialog.h"

#include <QComboBox>

TEST_F(StartUp, PreferencesCommandRunsThePreferencesDialog)
{
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    kVR_Tarvel_CollectionWindow *window = a->collectionWindows().at(0);
    QAction *preferences = nullptr;
    // The !preferences guard keeps the first match, so later menus never overwrite it.
    for (QAction *menu : window->menuBar()->actions())
        if (menu->menu() && !menu->menu()->actions().isEmpty() && !preferences)
            preferences = menu->menu()->actions().first();
    ASSERT_NE(preferences, nullptr);

    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    QStringList languages;
    bool parentless = false;
    // Any other dialog is rejected untouched. For the preferences dialog, the handler records
    // whether it has a parent and collects each language_CBB item's data, not its label, then
    // accepts.
    scripted.onExec = [&](QDialog *dialog) {
        auto *prefs = qobject_cast<kVR_Tarvel_PreferencesDialog *>(dialog);
        if (!prefs)
            return int(QDialog::Rejected);
        parentless = prefs->parentWidget() == nullptr;
        QComboBox *combo = prefs->findChild<QComboBox *>("language_CBB");
        for (int i = 0; combo && i < combo->count(); ++i)
            languages << combo->itemData(i).toString();
        return int(QDialog::Accepted);
    };
    preferences->trigger();
    ASSERT_EQ(scripted.count("exec"), 1);
    EXPECT_TRUE(parentless);
    // The program's Resources folder holds the German and English translations.
    languages.sort();
    EXPECT_EQ(languages, QStringList({"de", "en"}));
}
