<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>kVR_Tarvel_Application</name>
    <message>
        <source>Collection %1</source>
        <comment>Window title</comment>
        <translation>Sammlung %1</translation>
    </message>
    <message>
        <source>Profiles</source>
        <comment>Window title</comment>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Collection</source>
        <comment>Title in Menu Bar</comment>
        <translation>Sammlung</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <comment>Menu entry</comment>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <comment>Menu entry</comment>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Closing Collection</source>
        <comment>Messagebox when closing collection</comment>
        <translation>Sammlung schließen</translation>
    </message>
    <message>
        <source>Do you want to save the Collection '%1'?</source>
        <comment>Messagebox when closing collection</comment>
        <translation>Möchten Sie die Sammlung '%1' speichern?</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>Dialog caption</comment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
The file is missing: the next start brings back none of them.
Do you want to quit anyway?</source>
        <comment>Messagebox when quitting</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Die Datei fehlt: beim nächsten Start kommt keine von ihnen zurück.
Möchten Sie trotzdem beenden?</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
The next start brings back only what was stored there before, not the collections as they are now.
Do you want to quit anyway?</source>
        <comment>Messagebox when quitting</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Beim nächsten Start kommt nur zurück, was zuvor dort gespeichert war, nicht die Sammlungen in ihrem jetzigen Stand.
Möchten Sie trotzdem beenden?</translation>
    </message>
    <message>
        <source>The collections were written to '%1', but could not be forced to the disk: %2.
The next start brings them back as they are now, unless the system crashes or loses power before they reach the disk.
Do you want to quit anyway?</source>
        <comment>Messagebox when quitting</comment>
        <translation>Die Sammlungen wurden in '%1' geschrieben, konnten aber nicht sicher auf den Datenträger gebracht werden: %2.
Beim nächsten Start kommen sie in ihrem jetzigen Stand zurück, sofern das System nicht abstürzt oder der Strom ausfällt, bevor sie auf dem Datenträger sind.
Möchten Sie trotzdem beenden?</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
What the next start brings back is not known.
Do you want to quit anyway?</source>
        <comment>Messagebox when quitting</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Was beim nächsten Start zurückkommt, ist nicht bekannt.
Möchten Sie trotzdem beenden?</translation>
    </message>
    <message>
        <source>View</source>
        <comment>Title in Menu Bar</comment>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Window</source>
        <comment>Title in Menu Bar</comment>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <comment>Menu entry</comment>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Title in Menu Bar</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <comment>Menu entry</comment>
        <translation>Nach Updates suchen...</translation>
    </message>
    <message>
        <source>Support...</source>
        <comment>Menu entry</comment>
        <translation>Support...</translation>
    </message>
    <message>
        <source>About Corvane tarvel</source>
        <comment>Menu entry</comment>
        <translation>Über Corvane tarvel</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <comment>Menu entry</comment>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Rename...</source>
        <comment>Menu entry</comment>
        <translation>&amp;Umbenennen...</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <comment>Menu entry</comment>
        <translation>&amp;Speichern...</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>Menu entry</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Gamut Warning</source>
        <comment>Menu entry</comment>
        <translation>Farbumfangwarnung</translation>
    </message>
    <message>
        <source>Hot Folders</source>
        <comment>Menu entry</comment>
        <translation>Hotfolder</translation>
    </message>
    <message>
        <source>Hot Folders</source>
        <comment>Window title</comment>
        <translation>Hotfolder</translation>
    </message>
    <message>
        <source>Profiles</source>
        <comment>Menu entry</comment>
        <translation>Profile</translation>
    </message>
    <message>
        <source>&amp;Minimize Window</source>
        <comment>Menu entry</comment>
        <translation>Fenster &amp;minimieren</translation>
    </message>
    <message>
        <source>Bring All To Front</source>
        <comment>Menu entry</comment>
        <translation>Alle nach vorne bringen</translation>
    </message>
    <message>
        <source>Save Collection</source>
        <comment>Dialog caption</comment>
        <translation>Sammlung speichern</translation>
    </message>
    <message>
        <source>The file '%1' already exists. Do you want to replace it?</source>
        <comment>Messagebox when saving collection</comment>
        <translation>Die Datei '%1' existiert bereits. Möchten Sie sie ersetzen?</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error message dialog title</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The collection could not be saved to '%1': %2</source>
        <comment>Error message dialog text</comment>
        <translation>Die Sammlung konnte nicht in '%1' gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Rename Collection</source>
        <comment>window title</comment>
        <translation>Sammlung umbenennen</translation>
    </message>
    <message>
        <source>Open Collection</source>
        <comment>Dialog caption</comment>
        <translation>Sammlung öffnen</translation>
    </message>
    <message>
        <source>The collection '%1' could not be opened: %2</source>
        <comment>Error message dialog text</comment>
        <translation>Die Sammlung '%1' konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Collections Not Stored</source>
        <comment>Dialog caption</comment>
        <translation>Sammlungen nicht gespeichert</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
The file keeps what was stored in it before; storing is tried again at the next change.</source>
        <comment>Messagebox when a store fails</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Die Datei behält, was zuvor darin gespeichert war; bei der nächsten Änderung wird das Speichern erneut versucht.</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
The file is missing: none of them is stored; storing is tried again at the next change.</source>
        <comment>Messagebox when a store fails</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Die Datei fehlt: keine von ihnen ist gespeichert; bei der nächsten Änderung wird das Speichern erneut versucht.</translation>
    </message>
    <message>
        <source>The collections were written to '%1', but could not be forced to the disk: %2.
The file holds them as they are now, but a crash of the system or a power failure may still bring back what was stored in it before; storing is tried again at the next change.</source>
        <comment>Messagebox when a store fails</comment>
        <translation>Die Sammlungen wurden in '%1' geschrieben, konnten aber nicht sicher auf den Datenträger gebracht werden: %2.
Die Datei enthält sie in ihrem jetzigen Stand, doch ein Systemabsturz oder ein Stromausfall kann noch zurückbringen, was zuvor darin gespeichert war; bei der nächsten Änderung wird das Speichern erneut versucht.</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
What the file holds now is not known; storing is tried again at the next change.</source>
        <comment>Messagebox when a store fails</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
Was die Datei jetzt enthält, ist nicht bekannt; bei der nächsten Änderung wird das Speichern erneut versucht.</translation>
    </message>
    <message>
        <source>The collections could not be stored in '%1': %2.
Nothing more is stored in this run.</source>
        <comment>Messagebox when a store fails</comment>
        <translation>Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.
In dieser Sitzung wird nichts mehr gespeichert.</translation>
    </message>
    <message>
        <source>Settings Not Read</source>
        <comment>Dialog caption</comment>
        <translation>Einstellungen nicht gelesen</translation>
    </message>
    <message>
        <source>'%1' is not a regular file, so the settings are neither read from it nor stored.
The program starts with the default settings; the collections and settings of this run will not be stored.</source>
        <comment>Messagebox at the start</comment>
        <translation>'%1' ist keine gewöhnliche Datei, daher werden die Einstellungen weder daraus gelesen noch darin gespeichert.
Das Programm startet mit den Standardeinstellungen; die Sammlungen und Einstellungen dieser Sitzung werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>'%1' is larger than %2 MB, far more than the program stores, so the settings are neither read from it nor stored in it.
The program starts with the default settings; the collections and settings of this run will not be stored.</source>
        <comment>Messagebox at the start</comment>
        <translation>'%1' ist größer als %2 MB, weit mehr als das Programm speichert, daher werden die Einstellungen weder daraus gelesen noch darin gespeichert.
Das Programm startet mit den Standardeinstellungen; die Sammlungen und Einstellungen dieser Sitzung werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>'%1' could not be read whole, so nothing is stored in it.
The program starts with the settings that could be read; the collections and settings of this run will not be stored.</source>
        <comment>Messagebox at the start</comment>
        <translation>'%1' konnte nicht vollständig gelesen werden, daher wird nichts darin gespeichert.
Das Programm startet mit den Einstellungen, die gelesen werden konnten; die Sammlungen und Einstellungen dieser Sitzung werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>Settings Partly Read</source>
        <comment>Dialog caption</comment>
        <translation>Einstellungen teilweise gelesen</translation>
    </message>
    <message>
        <source>Lines of '%1' could not be read and were left out (line %2).
The other settings were read.</source>
        <comment>Messagebox when lines of the settings file are skipped</comment>
        <translation>Zeilen von '%1' konnten nicht gelesen werden und wurden übergangen (Zeile %2).
Die übrigen Einstellungen wurden gelesen.</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <comment>Reason of a failed store</comment>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the folder is read-only</source>
        <comment>Reason of a failed store</comment>
        <translation>der Ordner ist schreibgeschützt</translation>
    </message>
    <message>
        <source>there is no permission to write there</source>
        <comment>Reason of a failed store</comment>
        <translation>dort fehlt die Schreibberechtigung</translation>
    </message>
    <message>
        <source>the settings file is not a regular file</source>
        <comment>Reason of a failed store</comment>
        <translation>die Einstellungsdatei ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the file would be too large</source>
        <comment>Reason of a failed store</comment>
        <translation>die Datei wäre zu groß</translation>
    </message>
    <message>
        <source>the settings file could not be read whole at the start</source>
        <comment>Reason of a failed store</comment>
        <translation>die Einstellungsdatei konnte beim Start nicht vollständig gelesen werden</translation>
    </message>
    <message>
        <source>the settings file is too large to be read</source>
        <comment>Reason of a failed store</comment>
        <translation>die Einstellungsdatei ist zu groß, um gelesen zu werden</translation>
    </message>
    <message>
        <source>its lock file cannot be removed: it is another user&apos;s, or its folder is write-protected</source>
        <comment>Reason of a failed store</comment>
        <translation>ihre Sperrdatei kann nicht entfernt werden: sie gehört einem anderen Benutzer, oder ihr Ordner ist schreibgeschützt</translation>
    </message>
    <message>
        <source>another program has been writing it for a long time and has not finished</source>
        <comment>Reason of a failed store</comment>
        <translation>ein anderes Programm schreibt sie seit langer Zeit und ist nicht fertig geworden</translation>
    </message>
    <message>
        <source>the file was changed by something else while it was stored</source>
        <comment>Reason of a failed store</comment>
        <translation>die Datei wurde während des Speicherns von anderer Seite geändert</translation>
    </message>
    <message>
        <source>input/output error (%1)</source>
        <comment>Reason of a failed store</comment>
        <translation>Ein-/Ausgabefehler (%1)</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_CollectionFiles</name>
    <message>
        <source>it is not a regular file</source>
        <comment>Error message dialog text</comment>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>its lock file &apos;%1&apos; is not a regular file</source>
        <comment>Error message dialog text</comment>
        <translation>ihre Sperrdatei &apos;%1&apos; ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>its lock file &apos;%1&apos; cannot be removed: it is another user&apos;s, or its folder is write-protected</source>
        <comment>Error message dialog text</comment>
        <translation>ihre Sperrdatei &apos;%1&apos; kann nicht entfernt werden: sie gehört einem anderen Benutzer, oder ihr Ordner ist schreibgeschützt</translation>
    </message>
    <message>
        <source>its lock file &apos;%1&apos; is held by another program that has been saving the file for a long time and has not finished</source>
        <comment>Error message dialog text</comment>
        <translation>ihre Sperrdatei &apos;%1&apos; wird von einem anderen Programm gehalten, das die Datei seit langer Zeit speichert und nicht fertig geworden ist</translation>
    </message>
    <message>
        <source>the file could not be written</source>
        <comment>Error message dialog text</comment>
        <translation>die Datei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the file could not be read</source>
        <comment>Error message dialog text</comment>
        <translation>die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the file is no well-formed collection file</source>
        <comment>Error message dialog text</comment>
        <translation>die Datei ist keine wohlgeformte Sammlungsdatei</translation>
    </message>
    <message>
        <source>the file is larger than %1 MB, far more than any collection file holds</source>
        <comment>Error message dialog text</comment>
        <translation>die Datei ist größer als %1 MB, weit mehr als eine Sammlungsdatei enthält</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_CollectionWindow</name>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Color Management</source>
        <translation>Farbmanagement</translation>
    </message>
    <message>
        <source>use and synchronize for ALL Images in this Collection</source>
        <translation>für ALLE Bilder der Sammlung nutzen und abgleichen</translation>
    </message>
    <message>
        <source>Image Profile</source>
        <translation>Bildprofil</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <translation>&lt;keines&gt;</translation>
    </message>
    <message>
        <source>Working Space</source>
        <translation>Arbeitsfarbraum</translation>
    </message>
    <message>
        <source>is active</source>
        <translation>ist aktiv</translation>
    </message>
    <message>
        <source>Output Profile</source>
        <translation>Ausgabeprofil</translation>
    </message>
    <message>
        <source>Monitor Profile</source>
        <translation>Monitorprofil</translation>
    </message>
    <message>
        <source>Add to Hot Folder List</source>
        <translation>Zur Hotfolder-Liste hinzufügen</translation>
    </message>
    <message>
        <source>Properties of current Image</source>
        <translation>Eigenschaften des aktuellen Bildes</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Transfer Curve</source>
        <translation>Transferkurve</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Choose image file(s) to open</source>
        <comment>Dialog caption</comment>
        <translation>Zu öffnende Bilddatei(en) wählen</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Wahrnehmungsorientiert</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>Rel. Colorimetric with Blackcomp.</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Rel. farbmetrisch mit Tiefenkompensierung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Absolut farbmetrisch</translation>
    </message>
    <message>
        <source>Choose Hot Folder</source>
        <comment>Dialog caption</comment>
        <translation>Hotfolder wählen</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error message dialog title</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Hot Folder '%1' already exists!</source>
        <comment>Error message dialog text</comment>
        <translation>Hotfolder '%1' existiert bereits!</translation>
    </message>
    <message>
        <source>The folder '%1' already holds files. They will be converted when the hot folder runs. Use it anyway?</source>
        <comment>Messagebox when choosing hot folder</comment>
        <translation>Der Ordner '%1' enthält bereits Dateien. Sie werden umgewandelt, sobald der Hotfolder läuft. Trotzdem verwenden?</translation>
    </message>
    <message>
        <source>Embedded: </source>
        <translation>Eingebettet: </translation>
    </message>
    <message>
        <source>Embedded / Default</source>
        <translation>Eingebettet / Standard</translation>
    </message>
    <message>
        <source>Embedded: &lt;not read&gt;</source>
        <translation>Eingebettet: &lt;nicht gelesen&gt;</translation>
    </message>
    <message>
        <source>Image Profile is empty</source>
        <translation>Bildprofil ist leer</translation>
    </message>
    <message>
        <source>Lab color space</source>
        <translation>Lab-Farbraum</translation>
    </message>
    <message>
        <source>Spectral data</source>
        <translation>Spektraldaten</translation>
    </message>
    <message>
        <source>Image Type is unknown</source>
        <translation>Bildtyp ist unbekannt</translation>
    </message>
    <message>
        <source>Work Profile is empty</source>
        <translation>Arbeitsfarbraumprofil ist leer</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Spot List</source>
        <translation>Schmuckfarbenliste</translation>
    </message>
    <message>
        <source>Output Profile is empty</source>
        <translation>Ausgabeprofil ist leer</translation>
    </message>
    <message>
        <source>Output Type is unknown</source>
        <translation>Ausgabetyp ist unbekannt</translation>
    </message>
    <message>
        <source>Monitor Profile is empty</source>
        <translation>Monitorprofil ist leer</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_DensitometerWidget</name>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>x:</source>
        <translation>x:</translation>
    </message>
    <message>
        <source>y:</source>
        <translation>y:</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Spektrum</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Ch1:</source>
        <translation>K1:</translation>
    </message>
    <message>
        <source>Ch2:</source>
        <translation>K2:</translation>
    </message>
    <message>
        <source>Ch3:</source>
        <translation>K3:</translation>
    </message>
    <message>
        <source>Ch4:</source>
        <translation>K4:</translation>
    </message>
    <message>
        <source>Ch5:</source>
        <translation>K5:</translation>
    </message>
    <message>
        <source>Ch6:</source>
        <translation>K6:</translation>
    </message>
    <message>
        <source>Ch7:</source>
        <translation>K7:</translation>
    </message>
    <message>
        <source>Ch8:</source>
        <translation>K8:</translation>
    </message>
    <message>
        <source>L*:</source>
        <translation>L*:</translation>
    </message>
    <message>
        <source>a*:</source>
        <translation>a*:</translation>
    </message>
    <message>
        <source>b*:</source>
        <translation>b*:</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Arbeitsfarbraum</translation>
    </message>
    <message>
        <source>R:</source>
        <translation>R:</translation>
    </message>
    <message>
        <source>G:</source>
        <translation>G:</translation>
    </message>
    <message>
        <source>B:</source>
        <translation>B:</translation>
    </message>
    <message>
        <source>∆E:</source>
        <translation>∆E:</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigene</translation>
    </message>
    <message>
        <source>Gr:</source>
        <comment>component of GrayScale</comment>
        <translation>Gr:</translation>
    </message>
    <message>
        <source>C:</source>
        <comment>component of CMY</comment>
        <translation>C:</translation>
    </message>
    <message>
        <source>M:</source>
        <comment>component of CMY</comment>
        <translation>M:</translation>
    </message>
    <message>
        <source>Y:</source>
        <comment>component of CMY</comment>
        <translation>Y:</translation>
    </message>
    <message>
        <source>C:</source>
        <comment>component of CMYK</comment>
        <translation>C:</translation>
    </message>
    <message>
        <source>M:</source>
        <comment>component of CMYK</comment>
        <translation>M:</translation>
    </message>
    <message>
        <source>Y:</source>
        <comment>component of CMYK</comment>
        <translation>Y:</translation>
    </message>
    <message>
        <source>K:</source>
        <comment>component of CMYK</comment>
        <translation>K:</translation>
    </message>
    <message>
        <source>K:</source>
        <comment>component of GrayScale</comment>
        <translation>K:</translation>
    </message>
    <message>
        <source>L*:</source>
        <comment>component of L*a*b*</comment>
        <translation>L*:</translation>
    </message>
    <message>
        <source>a*:</source>
        <comment>component of L*a*b*</comment>
        <translation>a*:</translation>
    </message>
    <message>
        <source>b*:</source>
        <comment>component of L*a*b*</comment>
        <translation>b*:</translation>
    </message>
    <message>
        <source>R:</source>
        <comment>component of RGB</comment>
        <translation>R:</translation>
    </message>
    <message>
        <source>G:</source>
        <comment>component of RGB</comment>
        <translation>G:</translation>
    </message>
    <message>
        <source>B:</source>
        <comment>component of RGB</comment>
        <translation>B:</translation>
    </message>
    <message>
        <source>Ch%1:</source>
        <comment>component of multi channel original color</comment>
        <translation>K%1:</translation>
    </message>
    <message>
        <source>Ch%1:</source>
        <comment>component of multi channel output color</comment>
        <translation>K%1:</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ExportWorker</name>
    <message>
        <source>No file name was given.</source>
        <translation>Es wurde kein Dateiname angegeben.</translation>
    </message>
    <message>
        <source>The image holds no pixels to export.</source>
        <translation>Das Bild enthält keine Pixel zum Exportieren.</translation>
    </message>
    <message>
        <source>There is no Lab profile to convert the image to.</source>
        <translation>Es gibt kein Lab-Profil, in das das Bild umgerechnet werden kann.</translation>
    </message>
    <message>
        <source>The working space profile is neither an RGB nor a Lab profile.</source>
        <translation>Das Arbeitsfarbraumprofil ist weder ein RGB- noch ein Lab-Profil.</translation>
    </message>
    <message>
        <source>There is no output profile to convert the image to.</source>
        <translation>Es gibt kein Ausgabeprofil, in das das Bild umgerechnet werden kann.</translation>
    </message>
    <message>
        <source>The output profile's colour space does not fit the output type.</source>
        <translation>Der Farbraum des Ausgabeprofils passt nicht zum Ausgabetyp.</translation>
    </message>
    <message>
        <source>The converted image does not fit the file's layout.</source>
        <translation>Das umgerechnete Bild passt nicht zum Aufbau der Datei.</translation>
    </message>
    <message>
        <source>The image has no source profile.</source>
        <translation>Das Bild hat kein Quellprofil.</translation>
    </message>
    <message>
        <source>The spectral image has more channels than a spectrum holds.</source>
        <translation>Das Spektralbild hat mehr Kanäle, als ein Spektrum enthält.</translation>
    </message>
    <message>
        <source>There is not enough memory to export the image.</source>
        <translation>Für den Export des Bildes ist nicht genügend Speicher vorhanden.</translation>
    </message>
    <message>
        <source>The image cannot be converted for the export.</source>
        <translation>Das Bild kann für den Export nicht umgerechnet werden.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>Der Export wurde abgebrochen.</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ImageMatcher</name>
    <message>
        <source>Image File:</source>
        <translation>Bilddatei:</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Profil:</translation>
    </message>
    <message>
        <source>Create Profile</source>
        <translation>Profil erstellen</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Ganz</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Exportieren...</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error message dialog title</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot find image %1!
(Its file path does not exist.)</source>
        <comment>Error message dialog text</comment>
        <translation>Bild %1 nicht gefunden!
(Sein Dateipfad existiert nicht.)</translation>
    </message>
    <message>
        <source>Cannot find image %1: its file path does not exist.</source>
        <comment>Image view status</comment>
        <translation>Bild %1 nicht gefunden: Sein Dateipfad existiert nicht.</translation>
    </message>
    <message>
        <source>The image file %1 has changed and was read again.</source>
        <comment>Image view status</comment>
        <translation>Die Bilddatei %1 hat sich geändert und wurde neu eingelesen.</translation>
    </message>
    <message>
        <source>Export</source>
        <comment>Information message dialog title</comment>
        <translation>Export</translation>
    </message>
    <message>
        <source>The image is being exported to %1 already; the export to %2 was not started.</source>
        <comment>Information message dialog text</comment>
        <translation>Das Bild wird bereits nach %1 exportiert; der Export nach %2 wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>The image was exported to %1.</source>
        <comment>Information message dialog text</comment>
        <translation>Das Bild wurde nach %1 exportiert.</translation>
    </message>
    <message>
        <source>Cannot export image to %1!
(%2)</source>
        <comment>Error message dialog text</comment>
        <translation>Das Bild kann nicht nach %1 exportiert werden!
(%2)</translation>
    </message>
    <message>
        <source>Cannot open image %1!</source>
        <comment>Error message dialog text</comment>
        <translation>Bild %1 kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>Cannot open image %1!
(%2)</source>
        <comment>Error message dialog text</comment>
        <translation>Bild %1 kann nicht geöffnet werden!
(%2)</translation>
    </message>
    <message>
        <source>Cannot convert image %1!
(%2)</source>
        <comment>Error message dialog text</comment>
        <translation>Bild %1 kann nicht umgerechnet werden!
(%2)</translation>
    </message>
    <message>
        <source>The image has not been opened.</source>
        <comment>Why an image cannot be exported</comment>
        <translation>Das Bild wurde nicht geöffnet.</translation>
    </message>
    <message>
        <source>The image profile &apos;%1&apos; is made for another color space than the image.</source>
        <comment>Why an image cannot be converted</comment>
        <translation>Das Bildprofil &apos;%1&apos; ist für einen anderen Farbraum als den des Bildes gemacht.</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Die Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Es ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The image is larger than the program can hold.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Das Bild ist größer, als das Programm fassen kann.</translation>
    </message>
    <message>
        <source>The image is stored in tiles; only TIFF images stored in strips can be opened.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Das Bild ist in Kacheln gespeichert; nur TIFF-Bilder in Streifen können geöffnet werden.</translation>
    </message>
    <message>
        <source>The file&apos;s data are damaged.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Die Daten der Datei sind beschädigt.</translation>
    </message>
    <message>
        <source>Files named *.%1 are read as camera raw files, and this one is no camera raw file the program can decode.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Dateien mit der Endung .%1 werden als Kamera-Rohdateien gelesen, und diese ist keine Kamera-Rohdatei, die das Programm entwickeln kann.</translation>
    </message>
    <message>
        <source>Grey images cannot be opened.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Graustufenbilder können nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The image stores its channels in separate planes; only TIFF images that store them together can be opened.</source>
        <comment>Why an image cannot be opened</comment>
        <translation>Das Bild speichert seine Kanäle in getrennten Ebenen; nur TIFF-Bilder, die sie zusammen speichern, können geöffnet werden.</translation>
    </message>
    <message>
        <source>Cannot use image %1 in the current collection!
(It differs in its number of color channels or its color space from the previous image(s).)</source>
        <comment>Error message dialog text</comment>
        <translation>Bild %1 kann in dieser Sammlung nicht verwendet werden!
(Es unterscheidet sich in der Zahl seiner Farbkanäle oder in seinem Farbraum von den bisherigen Bildern.)</translation>
    </message>
    <message>
        <source>Illuminant:</source>
        <translation>Lichtart:</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <comment>missing embedded profile</comment>
        <translation>&lt;keines&gt;</translation>
    </message>
    <message>
        <source>&lt;not read&gt;</source>
        <comment>embedded profile of an image file that cannot be read again</comment>
        <translation>&lt;nicht gelesen&gt;</translation>
    </message>
    <message>
        <source>Infos</source>
        <comment>Window title</comment>
        <translation>Infos</translation>
    </message>
    <message>
        <source>Choose image file to open</source>
        <translation>Zu öffnende Bilddatei wählen</translation>
    </message>
    <message>
        <source>Choose image file to save</source>
        <translation>Zu speichernde Bilddatei wählen</translation>
    </message>
    <message>
        <source>Cannot overwrite source image file!</source>
        <comment>Error message dialog text</comment>
        <translation>Die Quellbilddatei kann nicht überschrieben werden!</translation>
    </message>
    <message>
        <source>No application Corvane input - specify it in Preferences dialog, please!</source>
        <comment>Error message dialog text</comment>
        <translation>Keine Anwendung Corvane input - bitte im Einstellungsdialog angeben!</translation>
    </message>
    <message>
        <source>Cannot start application - correct it in Preferences dialog, please!</source>
        <comment>Error message dialog text</comment>
        <translation>Die Anwendung kann nicht gestartet werden - bitte im Einstellungsdialog korrigieren!</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ImageViewer</name>
    <message>
        <source>Choose an Image, please!</source>
        <comment>Placeholder for image in viewer</comment>
        <translation>Bitte wählen Sie ein Bild!</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ProfileViewWindow</name>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Mapped</source>
        <translation>Umgerechnet</translation>
    </message>
    <message>
        <source>hidden</source>
        <translation>ausgeblendet</translation>
    </message>
    <message>
        <source>Image Profile</source>
        <translation>Bildprofil</translation>
    </message>
    <message>
        <source>flat</source>
        <translation>flächig</translation>
    </message>
    <message>
        <source>transparent</source>
        <translation>transparent</translation>
    </message>
    <message>
        <source>wireframe</source>
        <translation>Gittermodell</translation>
    </message>
    <message>
        <source>Working Space</source>
        <translation>Arbeitsfarbraum</translation>
    </message>
    <message>
        <source>Output Profile</source>
        <translation>Ausgabeprofil</translation>
    </message>
    <message>
        <source>Monitor Profile</source>
        <translation>Monitorprofil</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_TiffExportFile</name>
    <message>
        <source>No file name was given.</source>
        <translation>Es wurde kein Dateiname angegeben.</translation>
    </message>
    <message>
        <source>There is not enough memory to export the image.</source>
        <translation>Für den Export des Bildes ist nicht genügend Speicher vorhanden.</translation>
    </message>
    <message>
        <source>The file %1 cannot be created: %2</source>
        <translation>Die Datei %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be created.</source>
        <translation>Die Datei %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The image cannot be written in this layout.</source>
        <translation>Das Bild kann in diesem Aufbau nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The TIFF tags cannot be written.</source>
        <translation>Die TIFF-Tags können nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The image is too large for one TIFF strip.</source>
        <translation>Das Bild ist für einen TIFF-Streifen zu groß.</translation>
    </message>
    <message>
        <source>The pixels cannot be written.</source>
        <translation>Die Pixel können nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file was not written.</source>
        <translation>Die Datei wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written.</source>
        <translation>Die Datei %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2</source>
        <translation>Die Datei %1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ImageProfileDialog</name>
    <message>
        <source>Choose Image Profile</source>
        <translation>Bildprofil wählen</translation>
    </message>
    <message>
        <source>1.: Choose Profile Type</source>
        <translation>1.: Profiltyp wählen</translation>
    </message>
    <message>
        <source>Embedded / Default</source>
        <translation>Eingebettet / Standard</translation>
    </message>
    <message>
        <source>Camera DCP</source>
        <translation>Kamera-DCP</translation>
    </message>
    <message>
        <source>Monochrome Camera DCP</source>
        <translation>Monochrom-Kamera-DCP</translation>
    </message>
    <message>
        <source>Camera-/Scanner-ICC</source>
        <translation>Kamera-/Scanner-ICC</translation>
    </message>
    <message>
        <source>RGB Color Space</source>
        <translation>RGB-Farbraum</translation>
    </message>
    <message>
        <source>CMYK</source>
        <translation>CMYK</translation>
    </message>
    <message>
        <source>Multi Channel</source>
        <translation>Mehrkanal</translation>
    </message>
    <message>
        <source>Spectral</source>
        <translation>Spektral</translation>
    </message>
    <message>
        <source>L*a*b* Color Space</source>
        <translation>L*a*b*-Farbraum</translation>
    </message>
    <message>
        <source>2.: Choose Profile</source>
        <translation>2.: Profil wählen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Show Corvane profiles, only</source>
        <translation>Nur Corvane-Profile anzeigen</translation>
    </message>
    <message>
        <source>Priv.Dat.</source>
        <translation>Priv.Dat.</translation>
    </message>
    <message>
        <source>3.: Choose Color Temperature</source>
        <translation>3.: Farbtemperatur wählen</translation>
    </message>
    <message>
        <source>2.: Choose Illuminant</source>
        <translation>2.: Lichtart wählen</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Wahrnehmungsorientiert</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>Rel. Colorimetric with Blackcomp.</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Rel. farbmetrisch mit Tiefenkompensierung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Absolut farbmetrisch</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_MonitorProfileDialog</name>
    <message>
        <source>Monitor Profile</source>
        <translation>Monitorprofil</translation>
    </message>
    <message>
        <source>Choose Rendering Intent</source>
        <translation>Renderpriorität wählen</translation>
    </message>
    <message>
        <source>Monitor Profile is empty</source>
        <translation>Monitorprofil ist leer</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Wahrnehmungsorientiert</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>Rel. Colorimetric with Blackcomp.</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Rel. farbmetrisch mit Tiefenkompensierung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Absolut farbmetrisch</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_OutputProfileDialog</name>
    <message>
        <source>Choose Output Profile</source>
        <translation>Ausgabeprofil wählen</translation>
    </message>
    <message>
        <source>1.: Choose Profile Type</source>
        <translation>1.: Profiltyp wählen</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>RGB Printer</source>
        <translation>RGB-Drucker</translation>
    </message>
    <message>
        <source>CMYK Printer</source>
        <translation>CMYK-Drucker</translation>
    </message>
    <message>
        <source>MultiChannel Printer</source>
        <translation>Mehrkanal-Drucker</translation>
    </message>
    <message>
        <source>CMYK/MultiChannel + Spots</source>
        <translation>CMYK/Mehrkanal + Schmuckfarben</translation>
    </message>
    <message>
        <source>Spots only</source>
        <translation>Nur Schmuckfarben</translation>
    </message>
    <message>
        <source>2a.: Choose Profile</source>
        <translation>2a.: Profil wählen</translation>
    </message>
    <message>
        <source>Show Corvane profiles, only</source>
        <translation>Nur Corvane-Profile anzeigen</translation>
    </message>
    <message>
        <source>2b.: Choose Rendering Intent</source>
        <translation>2b.: Renderpriorität wählen</translation>
    </message>
    <message>
        <source>2c.: Choose Spot List</source>
        <translation>2c.: Schmuckfarbenliste wählen</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <translation>&lt;keine&gt;</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>2d.: Choose Spots for Color Channels</source>
        <translation>2d.: Schmuckfarben für Farbkanäle wählen</translation>
    </message>
    <message>
        <source>2e.: Choose Spot's Opacity</source>
        <translation>2e.: Deckkraft der Schmuckfarben wählen</translation>
    </message>
    <message>
        <source>C:</source>
        <translation>C:</translation>
    </message>
    <message>
        <source>M:</source>
        <translation>M:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>K:</source>
        <translation>K:</translation>
    </message>
    <message>
        <source>Spot %1:</source>
        <translation>Schmuckfarbe %1:</translation>
    </message>
    <message>
        <source>Reset to:</source>
        <translation>Zurücksetzen auf:</translation>
    </message>
    <message>
        <source>orig</source>
        <translation>orig</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Wahrnehmungsorientiert</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>Rel. Colorimetric with Blackcomp.</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Rel. farbmetrisch mit Tiefenkompensierung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Absolut farbmetrisch</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_WorkProfileDialog</name>
    <message>
        <source>Choose Work Space Profile</source>
        <translation>Arbeitsfarbraumprofil wählen</translation>
    </message>
    <message>
        <source>1.: Choose Profile Type</source>
        <translation>1.: Profiltyp wählen</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>RGB Color Space</source>
        <translation>RGB-Farbraum</translation>
    </message>
    <message>
        <source>L*a*b* Color Space</source>
        <translation>L*a*b*-Farbraum</translation>
    </message>
    <message>
        <source>2a.: Choose Profile</source>
        <translation>2a.: Profil wählen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Show Corvane profiles, only</source>
        <translation>Nur Corvane-Profile anzeigen</translation>
    </message>
    <message>
        <source>2b.: Choose Rendering Intent</source>
        <translation>2b.: Renderpriorität wählen</translation>
    </message>
    <message>
        <source>3.: Choose Data Depth</source>
        <translation>3.: Datentiefe wählen</translation>
    </message>
    <message>
        <source>8 Bit</source>
        <translation>8 Bit</translation>
    </message>
    <message>
        <source>16 Bit</source>
        <translation>16 Bit</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Wahrnehmungsorientiert</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>Rel. Colorimetric with Blackcomp.</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Rel. farbmetrisch mit Tiefenkompensierung</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <comment>Rendering Intent in dialog</comment>
        <translation>Absolut farbmetrisch</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_ProfilePrivateDataDialog</name>
    <message>
        <source>Profile Private Data</source>
        <translation>Private Profildaten</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>%1 further tag(s) are not shown.</source>
        <translation>%1 weitere Tag(s) werden nicht angezeigt.</translation>
    </message>
    <message>
        <source>Save '%1' tag into Text File</source>
        <translation>Tag '%1' in Textdatei speichern</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error message dialog title</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot write the file '%1'!</source>
        <comment>Error message dialog text</comment>
        <translation>Die Datei '%1' kann nicht geschrieben werden!</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_Dialogs</name>
    <message>
        <source>The file '%1' already exists. Do you want to replace it?</source>
        <comment>Messagebox when saving a file</comment>
        <translation>Die Datei '%1' existiert bereits. Möchten Sie sie ersetzen?</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_EditProfileDialog</name>
    <message>
        <source>Save DCP Profile</source>
        <comment>Save dialog caption</comment>
        <translation>DCP-Profil speichern</translation>
    </message>
    <message>
        <source>Save ICC Profile</source>
        <comment>Save dialog caption</comment>
        <translation>ICC-Profil speichern</translation>
    </message>
    <message>
        <source>Could not save DCP profile &apos;%1&apos;!</source>
        <comment>Error message dialog text</comment>
        <translation>DCP-Profil &apos;%1&apos; konnte nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Could not save ICC profile &apos;%1&apos;!</source>
        <comment>Error message dialog text</comment>
        <translation>ICC-Profil &apos;%1&apos; konnte nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error message dialog title</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Save Curve as</source>
        <comment>Save dialog caption</comment>
        <translation>Kurve speichern unter</translation>
    </message>
    <message>
        <source>Could not save curve file &apos;%1&apos;!</source>
        <comment>Error message dialog text</comment>
        <translation>Kurvendatei &apos;%1&apos; konnte nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Curve file &apos;%1&apos; was not loaded: it cannot be read.</source>
        <comment>Error message dialog text</comment>
        <translation>Die Kurvendatei &apos;%1&apos; wurde nicht geladen: Sie kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Curve file &apos;%1&apos; was not loaded: it is larger than 1 MiB.</source>
        <comment>Error message dialog text</comment>
        <translation>Die Kurvendatei &apos;%1&apos; wurde nicht geladen: Sie ist größer als 1 MiB.</translation>
    </message>
    <message>
        <source>Curve file &apos;%1&apos; was not loaded: curve %2 has fewer than two points.</source>
        <comment>Error message dialog text</comment>
        <translation>Die Kurvendatei &apos;%1&apos; wurde nicht geladen: Die Kurve %2 hat weniger als zwei Punkte.</translation>
    </message>
    <message>
        <source>Curve file &apos;%1&apos; was not loaded: the x values of curve %2 do not increase strictly.</source>
        <comment>Error message dialog text</comment>
        <translation>Die Kurvendatei &apos;%1&apos; wurde nicht geladen: Die x-Werte der Kurve %2 steigen nicht streng an.</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_EditProfileDialogClass</name>
    <message>
        <source>Profile Curve Editor</source>
        <translation>Profilkurven-Editor</translation>
    </message>
    <message>
        <source>in(X)</source>
        <translation>ein(X)</translation>
    </message>
    <message>
        <source>out(Y)</source>
        <translation>aus(Y)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_PreferencesDialog</name>
    <message>
        <source>Preferences Dialog</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language Changed</source>
        <comment>Dialog caption</comment>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>Show Corvane profiles, only</source>
        <translation>Nur Corvane-Profile anzeigen</translation>
    </message>
    <message>
        <source>Corvane input:</source>
        <translation>Anwendung Corvane input:</translation>
    </message>
    <message>
        <source>&lt;unspecified&gt;</source>
        <translation>&lt;nicht festgelegt&gt;</translation>
    </message>
    <message>
        <source>Spot List:</source>
        <translation>Schmuckfarbenliste:</translation>
    </message>
    <message>
        <source>Default DCP:</source>
        <translation>Standard-DCP:</translation>
    </message>
    <message>
        <source>Default RGB:</source>
        <translation>Standard-RGB:</translation>
    </message>
    <message>
        <source>Default CMYK:</source>
        <translation>Standard-CMYK:</translation>
    </message>
    <message>
        <source>Default MultiCh:</source>
        <translation>Standard-Mehrkanal:</translation>
    </message>
    <message>
        <source>Gamut Warning:</source>
        <translation>Farbumfangwarnung:</translation>
    </message>
    <message>
        <source>Picker Area:</source>
        <translation>Messfläche:</translation>
    </message>
    <message>
        <source>Raw Cache:</source>
        <translation>Raw-Zwischenspeicher:</translation>
    </message>
    <message>
        <source>Cleanup Oldest (now %1 MByte used)</source>
        <translation>Älteste entfernen (belegt: %1 MByte)</translation>
    </message>
    <message>
        <source>Clear ALL Conversions</source>
        <translation>ALLE Umwandlungen löschen</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russisch</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>Chinesisch</translation>
    </message>
    <message>
        <source>&lt;unspecified&gt;</source>
        <comment>Path to Corvane input application</comment>
        <translation>&lt;nicht festgelegt&gt;</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Choose application Corvane input</source>
        <translation>Anwendung Corvane input wählen</translation>
    </message>
    <message>
        <source>Choose Gamut Warning Color</source>
        <translation>Farbe der Farbumfangwarnung wählen</translation>
    </message>
    <message>
        <source>Clear Raw Conversion Cache</source>
        <translation>Raw-Zwischenspeicher leeren</translation>
    </message>
    <message>
        <source>Do you want to remove ALL cached raw conversions?</source>
        <translation>Möchten Sie ALLE zwischengespeicherten Raw-Umwandlungen entfernen?</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_HotfolderItem</name>
    <message>
        <source>Error: not prepared: the folder &apos;%1&apos; does not exist</source>
        <comment>HotFolder status message</comment>
        <translation>Fehler: nicht vorbereitet: der Ordner &apos;%1&apos; existiert nicht</translation>
    </message>
    <message>
        <source>Error: not prepared: the folder &apos;%1&apos; is on a read-only disk</source>
        <comment>HotFolder status message</comment>
        <translation>Fehler: nicht vorbereitet: der Ordner &apos;%1&apos; liegt auf einem schreibgeschützten Datenträger</translation>
    </message>
    <message>
        <source>Error: not prepared: the folder &apos;%1&apos; may not be written to</source>
        <comment>HotFolder status message</comment>
        <translation>Fehler: nicht vorbereitet: in den Ordner &apos;%1&apos; darf nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Error: not prepared: the folder &apos;%1&apos; is the input folder itself, whose results would be converted again</source>
        <comment>HotFolder status message</comment>
        <translation>Fehler: nicht vorbereitet: der Ordner &apos;%1&apos; ist der Eingangsordner selbst, dessen Ergebnisse wieder umgewandelt würden</translation>
    </message>
    <message>
        <source>Error: the profile &apos;%1&apos; is missing</source>
        <comment>HotFolder status message</comment>
        <translation>Fehler: das Profil &apos;%1&apos; fehlt</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ...</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ...</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... done</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... fertig</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... error</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... Fehler</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... done, without its metadata</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... fertig, ohne Metadaten</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... done with the default profile: its embedded profile does not describe its pixels</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... fertig mit dem Standardprofil: sein eingebettetes Profil beschreibt seine Pixel nicht</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... done with the default profile, without its metadata: its embedded profile does not describe its pixels</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... fertig mit dem Standardprofil, ohne Metadaten: sein eingebettetes Profil beschreibt seine Pixel nicht</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... error: %2</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... Fehler: %2</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... changed meanwhile, left for the next pass</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... inzwischen geändert, bleibt für den nächsten Durchgang</translation>
    </message>
    <message>
        <source>Processing &apos;%1&apos; ... gone from the input folder</source>
        <comment>HotFolder status message</comment>
        <translation>Verarbeite &apos;%1&apos; ... nicht mehr im Eingangsordner</translation>
    </message>
    <message>
        <source>the name is too long for the folder</source>
        <comment>HotFolder status message</comment>
        <translation>der Name ist zu lang für den Ordner</translation>
    </message>
    <message>
        <source>every name for it in the folder is taken</source>
        <comment>HotFolder status message</comment>
        <translation>jeder Name dafür ist im Ordner vergeben</translation>
    </message>
    <message>
        <source>its data are of no image this program reads</source>
        <comment>HotFolder status message</comment>
        <translation>die Daten sind keine Bilddaten, die dieses Programm liest</translation>
    </message>
    <message>
        <source>its colours cannot be converted with the hot folder&apos;s profiles</source>
        <comment>HotFolder status message</comment>
        <translation>die Farben lassen sich mit den Profilen des Hotfolders nicht umrechnen</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <comment>HotFolder status message</comment>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the disk could not read or write the data (I/O error)</source>
        <comment>HotFolder status message</comment>
        <translation>der Datenträger konnte die Daten nicht lesen oder schreiben (Ein-/Ausgabefehler)</translation>
    </message>
    <message>
        <source>the folder&apos;s file system cannot hold this name</source>
        <comment>HotFolder status message</comment>
        <translation>das Dateisystem des Ordners kann diesen Namen nicht aufnehmen</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <comment>HotFolder status message</comment>
        <translation>der Datenträger ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the folder may not be written to</source>
        <comment>HotFolder status message</comment>
        <translation>in den Ordner darf nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the disk of the folder &apos;%1&apos; is full</source>
        <comment>HotFolder status message</comment>
        <translation>der Datenträger des Ordners &apos;%1&apos; ist voll</translation>
    </message>
    <message>
        <source>the disk of the folder &apos;%1&apos; cannot hold this name</source>
        <comment>HotFolder status message</comment>
        <translation>der Datenträger des Ordners &apos;%1&apos; kann diesen Namen nicht aufnehmen</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; is on a read-only disk</source>
        <comment>HotFolder status message</comment>
        <translation>der Ordner &apos;%1&apos; liegt auf einem schreibgeschützten Datenträger</translation>
    </message>
    <message>
        <source>the file is gone</source>
        <comment>HotFolder status message</comment>
        <translation>die Datei ist nicht mehr da</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; does not exist</source>
        <comment>HotFolder status message</comment>
        <translation>der Ordner &apos;%1&apos; existiert nicht</translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; may not be written to</source>
        <comment>HotFolder status message</comment>
        <translation>in den Ordner &apos;%1&apos; darf nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Waiting: another hot folder or program serves this input folder</source>
        <comment>HotFolder status message</comment>
        <translation>Wartet: ein anderer Hotfolder oder ein anderes Programm bedient diesen Eingangsordner</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is left alone: its name is not valid UTF-8</source>
        <comment>HotFolder status message</comment>
        <translation>&apos;%1&apos; bleibt unberührt: sein Name ist kein gültiges UTF-8</translation>
    </message>
    <message>
        <source>Waiting: the computer &apos;%1&apos; serves this input folder (lock file &apos;%2&apos;); if it no longer does, remove that file</source>
        <comment>HotFolder status message</comment>
        <translation>Wartet: der Rechner &apos;%1&apos; bedient diesen Eingangsordner (Sperrdatei &apos;%2&apos;); tut er das nicht mehr, diese Datei löschen</translation>
    </message>
    <message>
        <source>Waiting: another user serves this input folder (lock file &apos;%1&apos;); if no one does, remove that file</source>
        <comment>HotFolder status message</comment>
        <translation>Wartet: ein anderer Benutzer bedient diesen Eingangsordner (Sperrdatei &apos;%1&apos;); tut das niemand, diese Datei löschen</translation>
    </message>
    <message>
        <source>Ignored &apos;%1&apos;: not a record of this program (a link, pipe, folder, another user&apos;s or too large file)</source>
        <comment>HotFolder status message</comment>
        <translation>&apos;%1&apos; übergangen: kein Eintrag dieses Programms (ein Link, eine Pipe, ein Ordner, die Datei eines anderen Benutzers oder zu groß)</translation>
    </message>
    <message>
        <source>Ignored &apos;%1&apos; and %2 more: not records of this program (links, pipes, folders, other users&apos; or too large files)</source>
        <comment>HotFolder status message</comment>
        <translation>&apos;%1&apos; und %2 weitere übergangen: keine Einträge dieses Programms (Links, Pipes, Ordner, Dateien anderer Benutzer oder zu große)</translation>
    </message>
    <message>
        <source>Not served: &apos;%1&apos; is not a lock file of this program; remove it</source>
        <comment>HotFolder status message</comment>
        <translation>Nicht bedient: &apos;%1&apos; ist keine Sperrdatei dieses Programms; bitte löschen</translation>
    </message>
    <message>
        <source>Not served: the lock file &apos;%1&apos; cannot be made: %2</source>
        <comment>HotFolder status message</comment>
        <translation>Nicht bedient: die Sperrdatei &apos;%1&apos; kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <comment>HotFolder status message</comment>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the name has no suffix, and its data are of no image this program reads</source>
        <comment>HotFolder status message</comment>
        <translation>der Name hat keine Endung, und die Daten sind keine Bilddaten, die dieses Programm liest</translation>
    </message>
    <message>
        <source>the suffix &apos;%1&apos; is of no image this program reads, and the file is no camera raw file it can decode</source>
        <comment>HotFolder status message</comment>
        <translation>die Endung &apos;%1&apos; gehört zu keinem Bild, das dieses Programm liest, und die Datei ist keine Kamera-Rohdatei, die es entwickeln kann</translation>
    </message>
    <message>
        <source>it is a link; only files are converted</source>
        <comment>HotFolder status message</comment>
        <translation>es ist ein Link; nur Dateien werden umgewandelt</translation>
    </message>
    <message>
        <source>it is not a file (a pipe, socket or device); only files are converted</source>
        <comment>HotFolder status message</comment>
        <translation>es ist keine Datei (eine Pipe, ein Socket oder ein Gerät); nur Dateien werden umgewandelt</translation>
    </message>
</context>
<context>
    <name>kVR_Tarvel_HotfolderItemWidget</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
</TS>
