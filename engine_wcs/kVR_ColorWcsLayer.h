#ifndef KVR_COLORWCSLAYER_H
#define KVR_COLORWCSLAYER_H

#include <cstdint>

// The second program's colour-system layer: profile handles and transforms
// with the calls, records and format codes its profile and world classes are
// written against. Profiles are parsed by our own code (any structurally
// sound ICC profile opens, whatever its class or colour space); the colour-
// management module is used only to build and run transforms.
//
// A profile handle holds its own copy of the profile: changes written through
// it stay in the handle, never in the file or the caller's bytes, and a
// handle opened for reading refuses them. A transform keeps one module
// transform per pair of formats, made on first use under a lock, so one
// transform may be used by several threads at once.
namespace kVR_Wcs {

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef int BOOL;
constexpr BOOL kFalse = 0;
constexpr BOOL kTrue = 1;

// Profile descriptor types
enum : DWORD { PROFILE_FILENAME = 1, PROFILE_MEMBUFFER = 2 };
// Access modes, share mode and creation mode of OpenColorProfileW
enum : DWORD { PROFILE_READ = 1, PROFILE_READWRITE = 2 };
enum : DWORD { FILE_SHARE_READ = 1 };
enum : DWORD { OPEN_EXISTING = 3 };
// Transform quality and module choice
enum : DWORD { BEST_MODE = 3, INDEX_DONT_CARE = 0 };

// A profile to open: a path (UTF-16 with its terminating zero, the size in
// bytes including it) or profile bytes in memory (not copied by the caller;
// the handle takes its own copy).
struct PROFILE
{
    DWORD dwType;
    void *pProfileData;
    DWORD cbDataSize;
};

// The header fields, signatures in host order.
struct PROFILEHEADER
{
    DWORD phSize;
    DWORD phCMMType;
    DWORD phVersion;
    DWORD phClass;
    DWORD phDataColorSpace;
    DWORD phConnectionSpace;
    DWORD phSignature;
    DWORD phPlatform;
    DWORD phProfileFlags;
    DWORD phManufacturer;
    DWORD phModel;
    DWORD phRenderingIntent;
    DWORD phCreator;
};

struct ProfileObject;
struct TransformObject;
typedef ProfileObject *HPROFILE;
typedef TransformObject *HTRANSFORM;

// Colour records of TranslateColors (16 bytes each).
struct GRAYCOLOR { WORD gray; };
struct RGBCOLOR { WORD red, green, blue; };
struct CMYKCOLOR { WORD cyan, magenta, yellow, black; };
struct XYZCOLOR { WORD X, Y, Z; };
struct LabCOLOR { WORD L, a, b; };
struct HiFiCOLOR { BYTE channel[8]; };
union COLOR {
    GRAYCOLOR gray;
    RGBCOLOR rgb;
    CMYKCOLOR cmyk;
    XYZCOLOR XYZ;
    LabCOLOR Lab;
    HiFiCOLOR hifi;
    struct
    {
        DWORD reserved1;
        void *reserved2;
    } reserved;
};

// Record encodings: device values v x 65535; XYZ with 1.0 (Y of the white)
// as 0x8000; Lab in the module's 16-bit encoding (kVR_ColorLabEncoding.h);
// n-channel records one byte per channel.
enum COLORTYPE : DWORD {
    COLOR_GRAY = 1,
    COLOR_RGB = 2,
    COLOR_XYZ = 3,
    COLOR_Lab = 5,
    COLOR_CMYK = 7,
    COLOR_5_CHANNEL = 8,
    COLOR_6_CHANNEL = 9,
    COLOR_7_CHANNEL = 10,
    COLOR_8_CHANNEL = 11
};

// Bitmap formats of TranslateBitmapBits. RGB triplets (8 and 16 bits) are
// blue, green, red in memory, CMYK quads black, yellow, magenta, cyan; every
// other format holds its channels in the colour space's order. 8-bit XYZ
// triplets have no defined encoding and are refused.
enum BMFORMAT : DWORD {
    BM_RGBTRIPLETS = 2,
    BM_16b_RGB = 10,
    BM_CMYKQUADS = 32,
    BM_XYZTRIPLETS = 513,
    BM_LabTRIPLETS = 515,
    BM_5CHANNEL = 517,
    BM_6CHANNEL = 518,
    BM_7CHANNEL = 519,
    BM_8CHANNEL = 520,
    BM_GRAY = 521,
    BM_16b_XYZ = 1281,
    BM_16b_Lab = 1283,
    BM_16b_GRAY = 1285
};

// Opens a profile from a file or from memory: null when it cannot be read or
// is not a structurally sound ICC profile. Share and creation modes are
// accepted as given (a file is read whole and closed at once).
HPROFILE OpenColorProfileW(const PROFILE *profile, DWORD desiredAccess, DWORD shareMode,
                           DWORD creationMode);
BOOL CloseColorProfile(HPROFILE profile);
BOOL GetColorProfileHeader(HPROFILE profile, PROFILEHEADER *header);
// Without a buffer: *size := the element's size and FALSE. With one: up to
// *size bytes from offset, *size := the count copied, TRUE. FALSE for a
// missing tag. `reference` (may be null) is set to FALSE.
BOOL GetColorProfileElement(HPROFILE profile, DWORD tag, DWORD offset, DWORD *size, void *buffer,
                            BOOL *reference);
BOOL IsColorProfileTagPresent(HPROFILE profile, DWORD tag, BOOL *present);
// Gives the element that size (new elements are zero-filled; an element that
// other tags share is split off first). FALSE for a read-only handle.
BOOL SetColorProfileElementSize(HPROFILE profile, DWORD tag, DWORD size);
// Writes *size bytes at offset into an existing element; the range must lie
// inside it. FALSE for a read-only handle.
BOOL SetColorProfileElement(HPROFILE profile, DWORD tag, DWORD offset, DWORD *size,
                            const void *buffer);

// A transform through `count` profiles (2 or more) with one intent per
// profile (0..3, anything else perceptual); null when the profiles cannot be
// linked. Flags and module index are accepted as given.
HTRANSFORM CreateMultiProfileTransform(const HPROFILE *profiles, DWORD count, const DWORD *intents,
                                       DWORD intentCount, DWORD flags, DWORD preferredCmm);
BOOL DeleteColorTransform(HTRANSFORM transform);
// Converts colour records; FALSE (output untouched) when the types do not fit
// the transform's ends.
BOOL TranslateColors(HTRANSFORM transform, const COLOR *input, DWORD count, COLORTYPE inputType,
                     COLOR *output, COLORTYPE outputType);
// Converts a bitmap; strides of 0 mean packed rows. The callback is not
// supported (it must be null).
BOOL TranslateBitmapBits(HTRANSFORM transform, const void *source, BMFORMAT sourceFormat,
                         DWORD width, DWORD height, DWORD sourceStride, void *destination,
                         BMFORMAT destinationFormat, DWORD destinationStride, void *callback,
                         std::uintptr_t callbackData);

// TranslateColors for the rows of an image: the transform is built with the
// engine's image policy (optimised where that is allowed) instead of the
// list policy.
BOOL TranslateColorsOfImage(HTRANSFORM transform, const COLOR *input, DWORD count,
                            COLORTYPE inputType, COLOR *output, COLORTYPE outputType);

} // namespace kVR_Wcs

#endif
