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
        <source>Do you want to save the Collection '%1'?</source>
        <comment>Messagebox when closing collection</comment>
        <translation>Möchten Sie die Sammlung '%1' speichern?</translation>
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
    <name>kVR_Tarvel_ImageViewer</name>
    <message>
        <source>Choose an Image, please!</source>
        <comment>Placeholder for image in viewer</comment>
        <translation>Bitte wählen Sie ein Bild!</translation>
    </message>
</context>
</TS>
