/*
 * Implements the conversion recipe as a plain value class. The copy constructor copies each field,
 * but gives the spot opacities and channel flags buffers of their own. Assignment builds such a
 * copy and swaps it in. Each setter filters its value through a small range or file check and
 * leaves the field unchanged when the check fails. Equality fails whenever edited profile bytes
 * are present. The metatype is registered once at program start, before main runs.
 */
#include "kVR_Tarvel_ImageParameter.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorSignatures.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {

// Integer ranges are checked without sign, so that a negative value is
// refused like any other value out of range.
bool inRange(int value, unsigned last)
{
    // The cast wraps a negative value to a huge unsigned one. For example, inRange(-1, 4) compares
    // 4294967295 with 4 and fails, while inRange(4, 4) passes.
    return static_cast<unsigned>(value) <= last;
}

bool isIntent(int intent)
{
    // Accepts the intent codes 0 to 4, for the work, output and monitor intents.
    return inRange(intent, 4);
}

// Profile paths: empty clears, otherwise only an existing file is taken.
void setProfilePath(QString &field, const QString &path)
{
    // A path to a folder or to a missing file falls through both branches, so the field keeps its
    // previous path.
    if (path.isEmpty())
        field.clear();
    else if (QFileInfo(path).isFile())
        field = path;
}

// Lists that must not be shared with the copy they came from.
template <typename T>
QVector<T> ownCopy(const QVector<T> &source)
{
    // A plain QVector copy shares the source's buffer until one side writes to it.
    QVector<T> copy(source);
    // Detaching here gives the copy its own buffer at once, so the copy and its source never refer
    // to the same elements.
    copy.detach();
    return copy;
}

void registerRecipeMetaType()
{
    // The registered name lets the recipe be queued in signal connections and held in QVariant
    // under that name.
    qRegisterMetaType<kVR_Tarvel_ImageParameter>("kVR_Tarvel_ImageParameter");
}

} // namespace

// Runs the registration during static initialisation, so it is in place before any connection
// needs the type.
Q_CONSTRUCTOR_FUNCTION(registerRecipeMetaType)

kVR_Tarvel_ImageParameter::kVR_Tarvel_ImageParameter()
    : m_workProfilePath(kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigRgb, false)),
      m_outputProfilePath(kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigCmyk, false)),
      m_channelList(baseChannelCount, false)
{
}

// Each field is copied member by member. Only the two vectors go through ownCopy; texts, the
// edited profile bytes and the spot names stay implicitly shared with the source.
kVR_Tarvel_ImageParameter::kVR_Tarvel_ImageParameter(const kVR_Tarvel_ImageParameter &other)
    : m_imageType(other.m_imageType),
      m_imageColorTemp(other.m_imageColorTemp),
      m_imageObserver(other.m_imageObserver),
      m_imageObserverName(other.m_imageObserverName),
      m_imageIlluminant(other.m_imageIlluminant),
      m_imageIlluminantName(other.m_imageIlluminantName),
      m_imageIlluRenderIntent(other.m_imageIlluRenderIntent),
      m_editedImageProfile(other.m_editedImageProfile),
      m_imageProfilePath(other.m_imageProfilePath),
      m_wantBitDepth(other.m_wantBitDepth),
      m_useWorkProfile(other.m_useWorkProfile),
      m_workProfilePath(other.m_workProfilePath),
      m_workRenderIntent(other.m_workRenderIntent),
      m_useOutputProfile(other.m_useOutputProfile),
      m_outputType(other.m_outputType),
      m_outputProfilePath(other.m_outputProfilePath),
      m_outputRenderIntent(other.m_outputRenderIntent),
      m_monitorRenderIntent(other.m_monitorRenderIntent),
      m_spotListName(other.m_spotListName),
      m_spotOpacityList(ownCopy(other.m_spotOpacityList)),
      m_spotNameList(other.m_spotNameList),
      m_channelList(ownCopy(other.m_channelList))
{
}

// Taking the argument by value runs the copy constructor, including its vector detach. The swap
// then hands the old contents to the temporary, which frees them on return. Self-assignment works
// the same way.
kVR_Tarvel_ImageParameter &kVR_Tarvel_ImageParameter::operator=(kVR_Tarvel_ImageParameter other)
{
    // Every member swap exchanges handles or scalars without allocating, which is why swap can be
    // noexcept.
    swap(other);
    return *this;
}

kVR_Tarvel_ImageParameter::~kVR_Tarvel_ImageParameter() = default;

void kVR_Tarvel_ImageParameter::swap(kVR_Tarvel_ImageParameter &other) noexcept
{
    using std::swap;
    swap(m_imageType, other.m_imageType);
    swap(m_imageColorTemp, other.m_imageColorTemp);
    swap(m_imageObserver, other.m_imageObserver);
    m_imageObserverName.swap(other.m_imageObserverName);
    swap(m_imageIlluminant, other.m_imageIlluminant);
    m_imageIlluminantName.swap(other.m_imageIlluminantName);
    swap(m_imageIlluRenderIntent, other.m_imageIlluRenderIntent);
    m_editedImageProfile.swap(other.m_editedImageProfile);
    m_imageProfilePath.swap(other.m_imageProfilePath);
    swap(m_wantBitDepth, other.m_wantBitDepth);
    swap(m_useWorkProfile, other.m_useWorkProfile);
    m_workProfilePath.swap(other.m_workProfilePath);
    swap(m_workRenderIntent, other.m_workRenderIntent);
    swap(m_useOutputProfile, other.m_useOutputProfile);
    swap(m_outputType, other.m_outputType);
    m_outputProfilePath.swap(other.m_outputProfilePath);
    swap(m_outputRenderIntent, other.m_outputRenderIntent);
    swap(m_monitorRenderIntent, other.m_monitorRenderIntent);
    m_spotListName.swap(other.m_spotListName);
    m_spotOpacityList.swap(other.m_spotOpacityList);
    m_spotNameList.swap(other.m_spotNameList);
    m_channelList.swap(other.m_channelList);
}

bool kVR_Tarvel_ImageParameter::operator==(const kVR_Tarvel_ImageParameter &other) const
{
    // This check comes before any field comparison, so edited bytes on either side make the result
    // false, even when a recipe is compared with itself.
    if (!m_editedImageProfile.isEmpty() || !other.m_editedImageProfile.isEmpty())
        return false;
    return m_imageType == other.m_imageType && m_imageColorTemp == other.m_imageColorTemp &&
           m_imageObserver == other.m_imageObserver &&
           m_imageObserverName == other.m_imageObserverName &&
           m_imageIlluminant == other.m_imageIlluminant &&
           m_imageIlluminantName == other.m_imageIlluminantName &&
           m_imageIlluRenderIntent == other.m_imageIlluRenderIntent &&
           m_imageProfilePath == other.m_imageProfilePath &&
           m_wantBitDepth == other.m_wantBitDepth && m_useWorkProfile == other.m_useWorkProfile &&
           m_workProfilePath == other.m_workProfilePath &&
           m_workRenderIntent == other.m_workRenderIntent &&
           m_useOutputProfile == other.m_useOutputProfile && m_outputType == other.m_outputType &&
           m_outputProfilePath == other.m_outputProfilePath &&
           m_outputRenderIntent == other.m_outputRenderIntent &&
           m_monitorRenderIntent == other.m_monitorRenderIntent &&
           m_spotListName == other.m_spotListName &&
           m_spotOpacityList == other.m_spotOpacityList &&
           m_spotNameList == other.m_spotNameList && m_channelList == other.m_channelList;
}

bool kVR_Tarvel_ImageParameter::operator!=(const kVR_Tarvel_ImageParameter &other) const
{
    return !(*this == other);
}

void kVR_Tarvel_ImageParameter::setImageType(int type)
{
    // Whether a type code is accepted is decided by kVR_Tarvel_ImageType::isValid.
    if (kVR_Tarvel_ImageType::isValid(type))
        m_imageType = type;
}

void kVR_Tarvel_ImageParameter::setImageColorTemp(double kelvin)
{
    // Refuses NaN, both infinities, zero and negative temperatures.
    if (std::isfinite(kelvin) && kelvin > 0.0)
        m_imageColorTemp = kelvin;
}

void kVR_Tarvel_ImageParameter::setImageObserver(int observer)
{
    // Accepts 0 to 3; for example, 4 or -1 leaves the observer unchanged.
    if (inRange(observer, 3))
        m_imageObserver = observer;
}

void kVR_Tarvel_ImageParameter::setImageObserverName(const QString &name)
{
    m_imageObserverName = name;
}

void kVR_Tarvel_ImageParameter::setImageIlluminant(int illuminant)
{
    // Accepts 0 to 41; for example, 42 or -1 leaves the illuminant unchanged.
    if (inRange(illuminant, 41))
        m_imageIlluminant = illuminant;
}

void kVR_Tarvel_ImageParameter::setImageIlluminantName(const QString &name)
{
    m_imageIlluminantName = name;
}

void kVR_Tarvel_ImageParameter::setImageIlluRenderIntent(int intent)
{
    // Only 0, 1 and 3 are taken; 2 and every other value are ignored.
    if (intent == 0 || intent == 1 || intent == 3)
        m_imageIlluRenderIntent = intent;
}

void kVR_Tarvel_ImageParameter::setImageProfilePath(const QString &path)
{
    setProfilePath(m_imageProfilePath, path);
}

void kVR_Tarvel_ImageParameter::setWantBitDepth(int bits)
{
    // Any other depth, such as 12 or 32, leaves the field as it was.
    if (bits == 0 || bits == 8 || bits == 16)
        m_wantBitDepth = bits;
}

void kVR_Tarvel_ImageParameter::setUseWorkProfile(bool use)
{
    m_useWorkProfile = use;
}

void kVR_Tarvel_ImageParameter::setWorkProfilePath(const QString &path)
{
    setProfilePath(m_workProfilePath, path);
}

void kVR_Tarvel_ImageParameter::setWorkRenderIntent(int intent)
{
    if (isIntent(intent))
        m_workRenderIntent = intent;
}

void kVR_Tarvel_ImageParameter::setUseOutputProfile(bool use)
{
    m_useOutputProfile = use;
}

void kVR_Tarvel_ImageParameter::setOutputType(int type)
{
    if (kVR_Tarvel_OutputType::isValid(type))
        m_outputType = type;
}

void kVR_Tarvel_ImageParameter::setOutputProfilePath(const QString &path)
{
    setProfilePath(m_outputProfilePath, path);
}

void kVR_Tarvel_ImageParameter::setOutputRenderIntent(int intent)
{
    if (isIntent(intent))
        m_outputRenderIntent = intent;
}

void kVR_Tarvel_ImageParameter::setMonitorRenderIntent(int intent)
{
    if (isIntent(intent))
        m_monitorRenderIntent = intent;
}

void kVR_Tarvel_ImageParameter::setSpotListName(const QString &name)
{
    // The name is joined to the spot-list folder; a folder part (with either
    // separator, as a stored recipe may come from elsewhere) would lead out
    // of it.
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // For "a/b\\c.icc", the last '/' is at 1 and the last '\\' is at 3, so cut is 3 and the name
    // kept is "c.icc". With no separator, cut is -1 and the whole name is kept.
    QString fileName = name.mid(cut + 1);
    // Either of these names, joined to the folder, would point at the folder itself or at its
    // parent.
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fileName.clear();
    m_spotListName = fileName;
}

void kVR_Tarvel_ImageParameter::setSpotOpacityList(const QVector<double> &opacities)
{
    // The opacities are detached so the recipe never shares them with the caller's vector.
    m_spotOpacityList = ownCopy(opacities);
}

void kVR_Tarvel_ImageParameter::setSpotNameList(const QStringList &names)
{
    m_spotNameList = names;
}

void kVR_Tarvel_ImageParameter::setChannelList(const QVector<bool> &flags)
{
    m_channelList = ownCopy(flags);
}

void kVR_Tarvel_ImageParameter::setActiveChannelCount(int count)
{
    // The list only ever grows here. A shorter list from a stored recipe is padded with off flags
    // up to 16.
    if (m_channelList.size() < baseChannelCount)
        m_channelList.resize(baseChannelCount); // new flags are false
    // For count 3, flags 0 to 2 turn on and flags 3 to 15 turn off. A count of 0 or less turns all
    // 16 off, and 16 or more turns all 16 on.
    for (int n = 0; n < baseChannelCount; ++n)
        m_channelList[n] = n < count;
}
