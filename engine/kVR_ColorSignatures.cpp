/*
 * Maps between ICC colour-space signatures and channel counts, and folds signatures into one
 * canonical form. Two families carry a digit and are built and parsed by helper pairs: 'nCLR' has
 * a hexadecimal digit in its first byte, and 'MCHn' has a decimal digit in its last. Each helper
 * gives 0 outside its range. The normalisers return a known signature unchanged, rewrite a few
 * aliases and give 0 for anything else. mapSignatureSet applies any such map across a set, where
 * several inputs may fold into one member.
 */
#include "kVR_ColorSignatures.h"

#include <algorithm>
#include <iterator>

namespace {

// 'nCLR' for n = 1..15 (hexadecimal digit for 10..15), or 0 when out of range.
std::uint32_t nClr(int n)
{
    if (n < 1 || n > 15)
        return 0;
    // For example, 12 gives 'A' + 2 = 'C', so the result is 'CCLR'.
    const char digit = n < 10 ? char('0' + n) : char('A' + n - 10);
    return kVR_Color_sig(digit, 'C', 'L', 'R');
}

// n for 'nCLR' (1..15), else 0.
int nClrCount(std::uint32_t sig)
{
    // The mask keeps the low three bytes, so only "CLR" is compared. '0CLR' passes the mask, but
    // its digit '0' then gives 0.
    if ((sig & 0x00FFFFFFu) != (kVR_Color_sig('0', 'C', 'L', 'R') & 0x00FFFFFFu))
        return 0;
    const char digit = char(sig >> 24);
    if (digit >= '1' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return 0;
}

// 'MCHn' for n = 5..8 (6 gives 'MCH6'), or 0 outside that range.
std::uint32_t mchN(int n)
{
    if (n < 5 || n > 8)
        return 0;
    return kVR_Color_sig('M', 'C', 'H', char('0' + n));
}

// n for 'MCHn' (5..8), else 0.
int mchCount(std::uint32_t sig)
{
    // The mask clears the last byte, so only "MCH" is compared; the digit is checked below.
    if ((sig & 0xFFFFFF00u) != (kVR_Color_sig('M', 'C', 'H', '0') & 0xFFFFFF00u))
        return 0;
    const char digit = char(sig & 0xFF);
    return (digit >= '5' && digit <= '8') ? digit - '0' : 0;
}

template <std::size_t N>
bool contains(const std::uint32_t (&table)[N], std::uint32_t sig)
{
    // A linear search, which is enough for the short static tables below.
    return std::find(std::begin(table), std::end(table), sig) != std::end(table);
}

} // namespace

int kVR_Color_channelsOfColorSpace(std::uint32_t colorSpace)
{
    switch (colorSpace) {
    case kVR_Color_sigGray:
        return 1;
    case kVR_Color_sigRgb:
    case kVR_Color_sigLab:
    case kVR_Color_sigXyz:
    case kVR_Color_sigCmy:
        return 3;
    case kVR_Color_sigCmyk:
        return 4;
    default:
        break;
    }
    // 'MCH5' to 'MCH8' give 5 to 8 channels. Any other signature not listed above, including
    // 'NAME', falls through to 0.
    if (const int n = mchCount(colorSpace))
        return n;
    const int n = nClrCount(colorSpace);
    return n >= 4 ? n : 0; // '1CLR' to '3CLR' count no channels
}

std::uint32_t kVR_Color_colorSpaceForChannels(int channels)
{
    // 0, 2, negative counts and counts above 15 also give noSignature; 7 gives '7CLR'.
    if (channels == 1)
        return kVR_Color_sigGray;
    if (channels >= 5 && channels <= 15)
        return nClr(channels);
    return kVR_Color_noSignature; // 3 and 4 channels are ambiguous
}

kVR_ColorSignatureSet kVR_Color_colorSpacesForChannels(int channels)
{
    // The set is ordered by signature value, not by listing order. Counts with no space, such as 2
    // or 16, give a set holding noSignature rather than an empty set, which would accept
    // everything where sets filter.
    switch (channels) {
    case 1:
        return {kVR_Color_sigGray};
    case 3:
        return {kVR_Color_sigXyz, kVR_Color_sigLab, kVR_Color_sigRgb, kVR_Color_sigCmy};
    case 4:
        return {kVR_Color_sigCmyk, kVR_Color_sig4Clr};
    default:
        break;
    }
    if (channels >= 5 && channels <= 8)
        return {mchN(channels), nClr(channels)};
    if (channels >= 9 && channels <= 15)
        return {nClr(channels)};
    return {kVR_Color_noSignature};
}

bool kVR_Color_isMultiChannel(std::uint32_t colorSpace)
{
    // '4CLR' to 'FCLR' and 'MCH5' to 'MCH8' count as multi-channel; '1CLR' to '3CLR' do not.
    return nClrCount(colorSpace) >= 4 || mchCount(colorSpace) != 0;
}

std::uint32_t kVR_Color_normalizeColorSpace(std::uint32_t colorSpace)
{
    // 'MCH7' folds to '7CLR'. 'NAME' becomes the named-colour class 'nmcl'. Every 'nCLR' from
    // '1CLR' to 'FCLR' is kept as it is, while '0CLR' reaches the table and gives 0.
    if (const int n = mchCount(colorSpace))
        return nClr(n);
    if (colorSpace == kVR_Color_sigNamed)
        return kVR_Color_sigNamedColorClass;
    if (nClrCount(colorSpace) != 0)
        return colorSpace;
    static const std::uint32_t known[] = {
        kVR_Color_sigCmy,
        kVR_Color_sigCmyk,
        kVR_Color_sigGray,
        kVR_Color_sig('H', 'L', 'S', ' '),
        kVR_Color_sig('H', 'S', 'V', ' '),
        kVR_Color_sigLab,
        kVR_Color_sig('L', 'u', 'v', ' '),
        kVR_Color_sigRgb,
        kVR_Color_sigXyz,
        kVR_Color_sig('Y', 'C', 'b', 'r'),
        kVR_Color_sig('Y', 'x', 'y', ' '),
    };
    // Anything not in the table gives 0, including noSignature.
    return contains(known, colorSpace) ? colorSpace : 0;
}

std::uint32_t kVR_Color_normalizeDeviceClass(std::uint32_t deviceClass)
{
    static const std::uint32_t known[] = {
        kVR_Color_sigAbstractClass,
        kVR_Color_sigLinkClass,
        kVR_Color_sig('m', 'i', 'd', ' '),
        kVR_Color_sig('m', 'l', 'n', 'k'),
        kVR_Color_sigDisplayClass,
        kVR_Color_sig('m', 'v', 'i', 's'),
        kVR_Color_sigNamedColorClass,
        kVR_Color_sigOutputClass,
        kVR_Color_sigInputClass,
        kVR_Color_sigColorSpaceClass,
    };
    // The alias 'enc3' becomes 'cenc', which is returned directly because it is not in the table.
    if (deviceClass == kVR_Color_sig('e', 'n', 'c', '3'))
        return kVR_Color_sig('c', 'e', 'n', 'c');
    return contains(known, deviceClass) ? deviceClass : 0;
}

std::uint32_t kVR_Color_normalizeTagSignature(std::uint32_t tag)
{
    static const std::uint32_t known[] = {
        kVR_Color_sig('A', '2', 'B', '0'), kVR_Color_sig('A', '2', 'B', '1'),
        kVR_Color_sig('A', '2', 'B', '2'), kVR_Color_sig('B', '2', 'A', '0'),
        kVR_Color_sig('B', '2', 'A', '1'), kVR_Color_sig('B', '2', 'A', '2'),
        kVR_Color_sig('b', 'T', 'R', 'C'), kVR_Color_sig('b', 'X', 'Y', 'Z'),
        kVR_Color_sig('b', 'f', 'd', ' '), kVR_Color_sig('b', 'k', 'p', 't'),
        kVR_Color_sig('c', 'a', 'l', 't'), kVR_Color_sig('c', 'h', 'a', 'd'),
        kVR_Color_sig('c', 'p', 'r', 't'), kVR_Color_sig('d', 'e', 's', 'c'),
        kVR_Color_sig('d', 'm', 'd', 'd'), kVR_Color_sig('d', 'm', 'n', 'd'),
        kVR_Color_sig('g', 'T', 'R', 'C'), kVR_Color_sig('g', 'X', 'Y', 'Z'),
        kVR_Color_sig('g', 'a', 'm', 't'), kVR_Color_sig('k', 'T', 'R', 'C'),
        kVR_Color_sig('l', 'u', 'm', 'i'), kVR_Color_sig('m', 'e', 'a', 's'),
        kVR_Color_sig('n', 'c', 'l', '2'), kVR_Color_sig('p', 'r', 'e', '0'),
        kVR_Color_sig('p', 'r', 'e', '1'), kVR_Color_sig('p', 'r', 'e', '2'),
        kVR_Color_sig('p', 's', '2', 'i'), kVR_Color_sig('p', 's', '2', 's'),
        kVR_Color_sig('p', 's', 'd', '0'), kVR_Color_sig('p', 's', 'd', '1'),
        kVR_Color_sig('p', 's', 'd', '2'), kVR_Color_sig('p', 's', 'd', '3'),
        kVR_Color_sig('p', 's', 'e', 'q'), kVR_Color_sig('r', 'T', 'R', 'C'),
        kVR_Color_sig('r', 'X', 'Y', 'Z'), kVR_Color_sig('s', 'c', 'r', 'd'),
        kVR_Color_sig('s', 'c', 'r', 'n'), kVR_Color_sig('t', 'a', 'r', 'g'),
        kVR_Color_sig('t', 'e', 'c', 'h'), kVR_Color_sig('v', 'i', 'e', 'w'),
        kVR_Color_sig('v', 'u', 'e', 'd'), kVR_Color_sig('w', 't', 'p', 't'),
    };
    // 'ncol' becomes 'nmcl', while 'ncl2' stays itself. Tags missing from the list, such as 'Exif'
    // or 'wofl', give 0.
    if (tag == kVR_Color_sig('n', 'c', 'o', 'l'))
        return kVR_Color_sig('n', 'm', 'c', 'l');
    return contains(known, tag) ? tag : 0;
}

kVR_ColorSignatureSet kVR_Color_mapSignatureSet(const kVR_ColorSignatureSet &set,
                                                std::uint32_t (*map)(std::uint32_t))
{
    // Inserting into the set drops duplicates, so the result can shrink. Through
    // normalizeColorSpace, {'MCH5', '5CLR'} becomes {'5CLR'}, and every unknown member collapses
    // into a single 0.
    kVR_ColorSignatureSet result;
    for (std::uint32_t sig : set)
        result.insert(map(sig));
    return result;
}
