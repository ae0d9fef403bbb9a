#ifndef KVR_TARVEL_IMAGEPARAMETER_H
#define KVR_TARVEL_IMAGEPARAMETER_H

#include "app/core/kVR_Tarvel_ProfileChoiceCodes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

// The conversion recipe: everything that decides how an image becomes a
// proof. Collection windows, image views, the densitometer, the workers and
// the hot folders each hold their own.
//
// A plain value class. Texts, the edited profile bytes and the spot names are
// implicitly shared between copies; the spot opacities and the channel flags
// are copied outright, so a worker's copy never shares them with its owner.
//
// Every setter checks its value and silently ignores one it does not accept:
// the field keeps its value. The settings and collection-file readers rely on
// that, applying each stored value through its setter.
class kVR_Tarvel_ImageParameter
{
public:
    kVR_Tarvel_ImageParameter();
    kVR_Tarvel_ImageParameter(const kVR_Tarvel_ImageParameter &other);
    kVR_Tarvel_ImageParameter &operator=(kVR_Tarvel_ImageParameter other);
    ~kVR_Tarvel_ImageParameter();

    void swap(kVR_Tarvel_ImageParameter &other) noexcept;

    // Unequal whenever either side holds edited profile bytes (even a recipe
    // compared with itself): a recipe carrying an edited profile counts as a
    // change every time it is set. Otherwise equal when every other field is.
    bool operator==(const kVR_Tarvel_ImageParameter &other) const;
    bool operator!=(const kVR_Tarvel_ImageParameter &other) const;

    // --- Getters ---
    int imageType() const { return m_imageType; }
    double imageColorTemp() const { return m_imageColorTemp; }
    int imageObserver() const { return m_imageObserver; }
    const QString &imageObserverName() const { return m_imageObserverName; }
    int imageIlluminant() const { return m_imageIlluminant; }
    const QString &imageIlluminantName() const { return m_imageIlluminantName; }
    int imageIlluRenderIntent() const { return m_imageIlluRenderIntent; }
    // The bytes of an image profile edited in the image-profile dialog, which
    // writes them straight into the recipe through this reference. While not
    // empty they stand in for the profile at imageProfilePath. Never stored.
    QByteArray &editedImageProfile() { return m_editedImageProfile; }
    const QByteArray &editedImageProfile() const { return m_editedImageProfile; }
    const QString &imageProfilePath() const { return m_imageProfilePath; }
    int wantBitDepth() const { return m_wantBitDepth; }
    bool useWorkProfile() const { return m_useWorkProfile; }
    const QString &workProfilePath() const { return m_workProfilePath; }
    int workRenderIntent() const { return m_workRenderIntent; }
    bool useOutputProfile() const { return m_useOutputProfile; }
    int outputType() const { return m_outputType; }
    const QString &outputProfilePath() const { return m_outputProfilePath; }
    int outputRenderIntent() const { return m_outputRenderIntent; }
    int monitorRenderIntent() const { return m_monitorRenderIntent; }
    const QString &spotListName() const { return m_spotListName; }
    const QVector<double> &spotOpacityList() const { return m_spotOpacityList; }
    const QStringList &spotNameList() const { return m_spotNameList; }
    const QVector<bool> &channelList() const { return m_channelList; }

    // --- Setters ---
    void setImageType(int type);                  // an image-type code, 0 to 8
    void setImageColorTemp(double kelvin);        // finite and above 0
    void setImageObserver(int observer);          // 0 to 3
    void setImageObserverName(const QString &name);
    void setImageIlluminant(int illuminant);      // 0 to 41
    void setImageIlluminantName(const QString &name);
    void setImageIlluRenderIntent(int intent);    // 0, 1 or 3
    // Profile paths: an empty text clears the field; any other text is taken
    // only when it names an existing file.
    void setImageProfilePath(const QString &path);
    void setWantBitDepth(int bits);               // 0 (automatic), 8 or 16
    void setUseWorkProfile(bool use);
    void setWorkProfilePath(const QString &path);
    void setWorkRenderIntent(int intent);         // 0 to 4
    void setUseOutputProfile(bool use);
    void setOutputType(int type);                 // an output-type code, 0 to 5
    void setOutputProfilePath(const QString &path);
    void setOutputRenderIntent(int intent);       // 0 to 4
    void setMonitorRenderIntent(int intent);      // 0 to 4
    // The name of a spot list in the user's spot-list folder. Only the file
    // name is kept: any folder part is dropped, and "." or ".." clear it.
    void setSpotListName(const QString &name);
    void setSpotOpacityList(const QVector<double> &opacities);
    void setSpotNameList(const QStringList &names);
    void setChannelList(const QVector<bool> &flags);

    // At least 16 flags afterwards (missing ones added as off); flag n of the
    // first 16 is on exactly when n < count; flags after the 16th keep theirs.
    void setActiveChannelCount(int count);

    // The number of channel flags the recipe starts with and always keeps.
    static constexpr int baseChannelCount = 16;

private:
    int m_imageType = kVR_Tarvel_ImageType::embeddedOrDefault;
    double m_imageColorTemp = 5000.0;
    int m_imageObserver = 0;
    QString m_imageObserverName;
    int m_imageIlluminant = 1;
    QString m_imageIlluminantName;
    int m_imageIlluRenderIntent = 3;
    QByteArray m_editedImageProfile;
    QString m_imageProfilePath;
    int m_wantBitDepth = 0;
    bool m_useWorkProfile = false;
    QString m_workProfilePath;
    int m_workRenderIntent = 1;
    bool m_useOutputProfile = false;
    int m_outputType = kVR_Tarvel_OutputType::cmykPrinter;
    QString m_outputProfilePath;
    int m_outputRenderIntent = 3;
    int m_monitorRenderIntent = 1;
    QString m_spotListName;
    QVector<double> m_spotOpacityList;
    QStringList m_spotNameList;
    QVector<bool> m_channelList;
};

inline void swap(kVR_Tarvel_ImageParameter &a, kVR_Tarvel_ImageParameter &b) noexcept
{
    a.swap(b);
}

Q_DECLARE_METATYPE(kVR_Tarvel_ImageParameter)

#endif
