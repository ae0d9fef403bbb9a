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
        <source>Do you want to save the Collection &apos;%1&apos;?</source>
        <comment>Messagebox when closing collection</comment>
        <translation>Möchten Sie die Sammlung &apos;%1&apos; speichern?</translation>
    </message>
</context>
</TS>
