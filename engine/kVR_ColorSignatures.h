#ifndef KVR_COLORSIGNATURES_H
#define KVR_COLORSIGNATURES_H

#include <cstdint>
#include <set>

// ICC four-character signatures as 32-bit values, first character in the most
// significant byte ('RGB ' is 0x52474220). Four blanks mean "none".
constexpr std::uint32_t kVR_Color_sig(char a, char b, char c, char d)
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

constexpr std::uint32_t kVR_Color_noSignature = 0x20202020u;

// Colour spaces
constexpr std::uint32_t kVR_Color_sigGray = kVR_Color_sig('G', 'R', 'A', 'Y');
constexpr std::uint32_t kVR_Color_sigRgb = kVR_Color_sig('R', 'G', 'B', ' ');
constexpr std::uint32_t kVR_Color_sigCmy = kVR_Color_sig('C', 'M', 'Y', ' ');
constexpr std::uint32_t kVR_Color_sigCmyk = kVR_Color_sig('C', 'M', 'Y', 'K');
constexpr std::uint32_t kVR_Color_sigLab = kVR_Color_sig('L', 'a', 'b', ' ');
constexpr std::uint32_t kVR_Color_sigXyz = kVR_Color_sig('X', 'Y', 'Z', ' ');
constexpr std::uint32_t kVR_Color_sigNamed = kVR_Color_sig('N', 'A', 'M', 'E');
constexpr std::uint32_t kVR_Color_sig1Clr = kVR_Color_sig('1', 'C', 'L', 'R');
constexpr std::uint32_t kVR_Color_sig4Clr = kVR_Color_sig('4', 'C', 'L', 'R');

// Profile (device) classes
constexpr std::uint32_t kVR_Color_sigInputClass = kVR_Color_sig('s', 'c', 'n', 'r');
constexpr std::uint32_t kVR_Color_sigDisplayClass = kVR_Color_sig('m', 'n', 't', 'r');
constexpr std::uint32_t kVR_Color_sigOutputClass = kVR_Color_sig('p', 'r', 't', 'r');
constexpr std::uint32_t kVR_Color_sigColorSpaceClass = kVR_Color_sig('s', 'p', 'a', 'c');
constexpr std::uint32_t kVR_Color_sigLinkClass = kVR_Color_sig('l', 'i', 'n', 'k');
constexpr std::uint32_t kVR_Color_sigAbstractClass = kVR_Color_sig('a', 'b', 's', 't');
constexpr std::uint32_t kVR_Color_sigNamedColorClass = kVR_Color_sig('n', 'm', 'c', 'l');

// Tags
constexpr std::uint32_t kVR_Color_tagDescription = kVR_Color_sig('d', 'e', 's', 'c');
constexpr std::uint32_t kVR_Color_tagMediaWhite = kVR_Color_sig('w', 't', 'p', 't');
constexpr std::uint32_t kVR_Color_tagLuminance = kVR_Color_sig('l', 'u', 'm', 'i');
constexpr std::uint32_t kVR_Color_tagChad = kVR_Color_sig('c', 'h', 'a', 'd');
constexpr std::uint32_t kVR_Color_tagRedColorant = kVR_Color_sig('r', 'X', 'Y', 'Z');
constexpr std::uint32_t kVR_Color_tagGreenColorant = kVR_Color_sig('g', 'X', 'Y', 'Z');
constexpr std::uint32_t kVR_Color_tagBlueColorant = kVR_Color_sig('b', 'X', 'Y', 'Z');
constexpr std::uint32_t kVR_Color_tagRedTrc = kVR_Color_sig('r', 'T', 'R', 'C');
constexpr std::uint32_t kVR_Color_tagGreenTrc = kVR_Color_sig('g', 'T', 'R', 'C');
constexpr std::uint32_t kVR_Color_tagBlueTrc = kVR_Color_sig('b', 'T', 'R', 'C');
constexpr std::uint32_t kVR_Color_tagA2B0 = kVR_Color_sig('A', '2', 'B', '0');
constexpr std::uint32_t kVR_Color_tagExif = kVR_Color_sig('E', 'x', 'i', 'f');
constexpr std::uint32_t kVR_Color_tagWofl = kVR_Color_sig('w', 'o', 'f', 'l');
constexpr std::uint32_t kVR_Color_tagTarg = kVR_Color_sig('t', 'a', 'r', 'g');

// Rendering intents. 4 is relative colorimetric with the engine's own
// black-point compensation; only colour matches accept it.
enum kVR_Color_Intent : int {
    kVR_Color_intentPerceptual = 0,
    kVR_Color_intentRelative = 1,
    kVR_Color_intentSaturation = 2,
    kVR_Color_intentAbsolute = 3,
    kVR_Color_intentRelativeBpc = 4
};

// An ordered set of signatures without duplicates. Where a set filters, an
// empty set accepts everything.
typedef std::set<std::uint32_t> kVR_ColorSignatureSet;

int kVR_Color_channelsOfColorSpace(std::uint32_t colorSpace);
std::uint32_t kVR_Color_colorSpaceForChannels(int channels);
kVR_ColorSignatureSet kVR_Color_colorSpacesForChannels(int channels);
bool kVR_Color_isMultiChannel(std::uint32_t colorSpace);

std::uint32_t kVR_Color_normalizeColorSpace(std::uint32_t colorSpace);
std::uint32_t kVR_Color_normalizeDeviceClass(std::uint32_t deviceClass);
std::uint32_t kVR_Color_normalizeTagSignature(std::uint32_t tag);

// Every member of the set passed through the map.
kVR_ColorSignatureSet kVR_Color_mapSignatureSet(const kVR_ColorSignatureSet &set,
                                                std::uint32_t (*map)(std::uint32_t));

// The back end's own maps applied to every member of a set: the main
// program's are kVR_Color_normalizeColorSpace and
// kVR_Color_normalizeDeviceClass.
kVR_ColorSignatureSet kVR_Color_colorSpaceSet(const kVR_ColorSignatureSet &colorSpaces);
kVR_ColorSignatureSet kVR_Color_deviceClassSet(const kVR_ColorSignatureSet &deviceClasses);

#endif
