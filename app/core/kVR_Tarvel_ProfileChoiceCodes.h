#ifndef KVR_TARVEL_PROFILECHOICECODES_H
#define KVR_TARVEL_PROFILECHOICECODES_H

// The two code sets of the profile dialogs. Each code is the value that the
// dialog's getter gives for its checked choice; the conversion recipe stores
// them, and the image view, its workers and the densitometer read them.
// Kept here, below both the dialogs and the image view, so that either can
// name them.

// Image types: how the image's own colours are understood
// (kVR_Tarvel_ImageProfileDialog::imageType, kVR_Tarvel_ImageParameter::imageType).
namespace kVR_Tarvel_ImageType {

enum Code : int {
    embeddedOrDefault = 0,   // "Embedded / Default"
    cameraScannerIcc = 1,    // "Camera-/Scanner-ICC"
    cameraDcp = 2,           // "Camera DCP"
    rgbColorSpace = 3,       // "RGB Color Space"
    cmyk = 4,                // "CMYK"
    multiChannel = 5,        // "Multi Channel"
    labColorSpace = 6,       // "L*a*b* Color Space"
    spectral = 7,            // "Spectral"
    monochromeCameraDcp = 8  // "Monochrome Camera DCP"
};

constexpr int first = embeddedOrDefault;
constexpr int last = monochromeCameraDcp;
// What the dialog gives when no choice is checked.
constexpr int noChoice = embeddedOrDefault;

constexpr bool isValid(int code)
{
    return code >= first && code <= last;
}

} // namespace kVR_Tarvel_ImageType

// Output types: what the optional output stands for
// (kVR_Tarvel_OutputProfileDialog::outputType, kVR_Tarvel_ImageParameter::outputType).
namespace kVR_Tarvel_OutputType {

enum Code : int {
    rgbPrinter = 0,            // "RGB Printer"
    cmykPrinter = 1,           // "CMYK Printer"
    multiChannelPrinter = 2,   // "MultiChannel Printer"
    cmykMultiChannelSpots = 3, // "CMYK/MultiChannel + Spots"
    spotsOnly = 4,             // "Spots only"
    monitor = 5                // "Monitor"
};

constexpr int first = rgbPrinter;
constexpr int last = monitor;
// What the dialog gives when no choice is checked.
constexpr int noChoice = monitor;

constexpr bool isValid(int code)
{
    return code >= first && code <= last;
}

} // namespace kVR_Tarvel_OutputType

#endif
