#ifndef KVR_TARVEL_IMAGEARRIVAL_H
#define KVR_TARVEL_IMAGEARRIVAL_H

#include "kVR_Tarvel_ImageParameter.h"

#include "engine/kVR_ColorimetryIF.h"
#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class kVR_ColorImageIF;
class kVR_ColorMatch;
class kVR_ColorProfileIF;

// What an image view derives from an image when it arrives: the colour
// space and channels it is read in, the embedded profile, the white balance,
// the row of samples and their Lab lists. The load worker computes all of it
// in its own thread from copies of what the view holds when the load starts
// (prepare()); the view takes the result on arrival and does no per-pixel
// work of its own. The single steps are here too for the view's refreshes
// (another recipe, an image whose preparation does not fit).
namespace kVR_Tarvel_ImageArrival {

typedef std::shared_ptr<const kVR_ColorProfileIF> SharedProfile;
typedef std::vector<std::shared_ptr<const kVR_ColorMatch>> MatchList;

// The L*a*b* of a row of samples, kept as the 16-bit values they are
// computed from (XYZ, 1.0 as 32768, or encoded 16-bit L*a*b*): a quarter of
// the room of the values themselves, which every tab keeps. Every reading
// gives the value computed from the same 16 bits, so a list read twice, or
// made twice from the same samples, gives equal values.
class LabList
{
public:
    int size() const { return int(m_values.size() / 3); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear() { m_values.clear(); }
    kVR_ColorimetryIF::LabColor at(int index) const;
    // The samples as the gamut views take them: a heap block each.
    QList<kVR_ColorimetryIF::LabColor> toList() const;
    // How many lists toList() made so far, and how many of them on the
    // application's main thread (for tests).
    static int unpacks();
    static int unpacksOnMainThread();
    // Appends n samples of three 16-bit values each; every list holds
    // values of one kind.
    void appendXyz16(const std::uint16_t *values, int n);
    void appendLab16(const std::uint16_t *values, int n);
    // The bytes the list holds.
    qint64 bytes() const { return qint64(m_values.size()) * qint64(sizeof(std::uint16_t)); }

private:
    void append(const std::uint16_t *values, int n);
    bool m_lab16 = false;
    QVector<std::uint16_t> m_values;
};

constexpr std::uint32_t spaceNone = 0x20202020u;
constexpr int spectralImageType = 7;
constexpr int multiChannelImageType = 5;

// The recipe's profiles, owned by the set.
struct ProfileSet
{
    SharedProfile imageProfile;
    SharedProfile workProfile;
    SharedProfile outputProfile;
};
void openProfileSet(ProfileSet &set, const kVR_Tarvel_ImageParameter &recipe);

// Whether the recipe's image profile can convert the image: types 0 and 7
// read the image through profiles of their own, and without a profile or an
// image there is nothing to refuse.
bool recipeProfileFits(int imageType, const kVR_ColorProfileIF *imageProfile,
                       std::uint32_t imageSpace, int imageChannels);

// The sample depth of the engine's images for a pixel buffer.
int engineBits(const RawImage &pixels);

// The white-balance factors of a 16-bit RGB image ({1, 1, 1} for any
// other); sums the whole image.
QVector<double> whiteBalance(const RawImage &pixels, std::uint32_t colorSpace);

// The row of samples of the image on the view's sample grid, in the image's
// colour space; for the spectral type each sample's spectrum as 16-bit
// L*a*b* under the recipe's light and the observer. Null without pixels.
std::shared_ptr<kVR_ColorImageIF> sampleRow(const RawImage &pixels, std::uint32_t colorSpace,
                                            const kVR_Tarvel_ImageParameter &recipe,
                                            int observer);

// What the Lab lists of an image are computed from; the profiles are held by
// the caller.
struct LabListSource
{
    // The sample row (spectral samples already as 16-bit L*a*b*).
    kVR_ColorImageIF *samples = nullptr;
    std::uint32_t imageSpace = spaceNone;
    int imageChannels = 0;
    const kVR_Tarvel_ImageParameter *recipe = nullptr;
    // The view's source profile (embedded or default).
    const kVR_ColorProfileIF *source = nullptr;
    // The recipe's profiles.
    const kVR_ColorProfileIF *image = nullptr;
    const kVR_ColorProfileIF *work = nullptr;
    const kVR_ColorProfileIF *output = nullptr;
    SharedProfile lab;
    SharedProfile xyz;
    QVector<double> rgbFactor{1.0, 1.0, 1.0};
    LabListSource();
};
// The L*a*b* of every sample through the profile the samples are read in
// (relative colorimetric); empty when there is none or the recipe's profile
// does not fit. The matches taken are noted in used (when not null).
LabList originalLabs(const LabListSource &in, MatchList *used);
// The L*a*b* of every sample after the recipe's working and output
// conversions (output types 0, 1, 2 and 5 only), the paper white taken as
// the monitor's except for absolute colorimetric; empty as for originalLabs
// or when a step fails.
LabList mappedLabs(const LabListSource &in, MatchList *used);

// The embedded profile of a loaded record when it is the image's own: a
// profile that opens, of a class that describes an image's pixels (input,
// display, output or colour space) and of a colour space that fits the image
// as read (colour space and channels). Null otherwise: no bytes, damaged
// ones, a device link, an abstract or named colour profile, or a profile of
// another colour space are all no profile of the image. The view, its
// export and the hot folders all take an image's profile from here.
SharedProfile embeddedProfileOf(const Image &loaded, std::uint32_t colorSpace, int channels);

// The settings' Lab profile, shared.
SharedProfile defaultLabProfile();

// Which state of its file an image was read from: the file's size,
// modification time, inode and device as its load found them, and a
// fingerprint of what was read (pixels, embedded profile, colour kind). A
// view that reads its image again takes it as a new arrival when any of them
// differs.
struct FileIdentity
{
    // False for an identity that was never taken: it equals none.
    bool known = false;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    quint64 content = 0;
    bool operator==(const FileIdentity &other) const
    {
        return known && other.known && size == other.size && modifiedNs == other.modifiedNs
               && inode == other.inode && device == other.device && content == other.content;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};
// The identity of the file at path and the record loaded from it (a pass
// over every pixel).
FileIdentity identify(const QString &path, const Image &loaded);

// What a load copies from its view when it starts.
struct Input
{
    kVR_Tarvel_ImageParameter recipe;
    int hostType = 0;
    int observer = 0;
    SharedProfile rgbDefault;
    SharedProfile cmykDefault;
    SharedProfile lab;
    bool points = false;
    ProfileSet set;
    // The file the load reads and, for a view that reads it again, the
    // identity it was taken in with.
    QString path;
    FileIdentity known;
};

// What the load leaves for the arrival.
struct Prepared
{
    // The record prepared for, and how it was classified.
    const Image *image = nullptr;
    // The identity of the file read; when it equals the one the view knows,
    // nothing else is prepared (unchanged).
    FileIdentity identity;
    bool unchanged = false;
    std::uint32_t colorSpace = spaceNone;
    int channels = 0;
    SharedProfile embedded;
    // The matches the view and its fixed points take, kept alive until the
    // image is taken in.
    MatchList matches;
    // The recipe and Lab profile the rest was computed with; the view takes
    // the rest only when they are still its own.
    kVR_Tarvel_ImageParameter recipe;
    SharedProfile lab;
    QVector<double> rgbFactor{1.0, 1.0, 1.0};
    std::shared_ptr<kVR_ColorImageIF> samples;
    LabList originalLabs;
    LabList mappedLabs;
};

// Prepares the arrival of a loaded image; runs in the load's thread and
// touches nothing but its arguments. Null for a record without pixels; only
// the identity for one the view refuses (a spectral cube of too many bands)
// and for one of the identity the view knows.
std::shared_ptr<const Prepared> prepare(const Input &input, const Image &loaded);

// How often a pass over an image's pixels (white balance, sample row) ran
// on the application's main thread, for tests.
int passesOnMainThread();

} // namespace kVR_Tarvel_ImageArrival

#endif
