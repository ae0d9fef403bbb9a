// The stored collections of the settings store (the array collectionList,
// one entry per collection window of the last run) and of a collection file
// (the group "collection"), with the recipes under their keys.
//
// Stored array sizes are not trusted: an array counts only up to the
// highest entry the store holds, and a negative size counts as 0.

#include "kVR_Tarvel_Xml.h"
#include "kVR_Tarvel_XmlArrayEntry.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QMutexLocker>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

typedef QMutexLocker StoreLocker;

const QString collectionListKey()
{
    return QStringLiteral("/collectionList");
}

const QString collectionFileKey()
{
    return QStringLiteral("/collection");
}

// The value of key in the open group as int, converted with a success flag.
int intValueOf(const QSettings *settings, const QString &key, int readDefault, bool *ok)
{
    return settings->value(key, readDefault).toInt(ok);
}

// The value of key in the open group as int; 0 when absent or not a number.
int intOrZero(const QSettings *settings, const QString &key)
{
    bool ok = false;
    const int v = intValueOf(settings, key, 0, &ok);
    return ok ? v : 0;
}

} // namespace

// --- Array sizes ---

int kVR_Tarvel_Xml::storedArraySize(const QString &array) const
{
    const int size = settings->beginReadArray(array);
    settings->endArray();
    return std::max(size, 0);
}

int kVR_Tarvel_Xml::beginReadHeldArray(const QString &array) const
{
    // The entries the store holds are the child groups "1", "2", ... of the
    // array; the highest one bounds the size.
    settings->beginGroup(array);
    const QStringList groups = settings->childGroups();
    settings->endGroup();
    const int stored = settings->beginReadArray(array);
    int held = 0;
    for (const QString &group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok, 10);
        // Only the form the settings library writes names an entry ("7",
        // never "007" or "+7").
        if (ok && number > held && number <= stored && QString::number(number) == group)
            held = number;
    }
    return held;
}

// --- Building blocks ---

QString kVR_Tarvel_Xml::readName() const
{
    return settings->value(QStringLiteral("name"), QString()).toString();
}

QRect kVR_Tarvel_Xml::readWindowGeometry(bool *ok) const
{
    // One success flag for the four values: it ends as the result of the
    // last one (the height).
    bool converted = false;
    settings->beginGroup(QStringLiteral("windowGeometry"));
    const int x = settings->value(QStringLiteral("x"), QVariant()).toInt(&converted);
    const int y = settings->value(QStringLiteral("y"), QVariant()).toInt(&converted);
    const int w = settings->value(QStringLiteral("w"), QVariant()).toInt(&converted);
    const int h = settings->value(QStringLiteral("h"), QVariant()).toInt(&converted);
    settings->endGroup();
    if (ok)
        *ok = converted;
    return QRect(x, y, w, h);
}

int kVR_Tarvel_Xml::readCurrentImageIndex() const
{
    return intOrZero(settings, QStringLiteral("currentImageIndex"));
}

QStringList kVR_Tarvel_Xml::readImageList() const
{
    QStringList paths;
    const int size = beginReadHeldArray(QStringLiteral("imageList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        paths.append(settings->value(QStringLiteral("path"), QString()).toString());
    }
    settings->endArray();
    return paths;
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::readImageParameter() const
{
    kVR_Tarvel_ImageParameter r;
    // An int key is taken when it converts and taken(value) holds; the
    // setters check again.
    auto readInt = [this](const char *key, auto taken, auto set) {
        bool ok = false;
        const int v = intValueOf(settings, QLatin1String(key), -1, &ok);
        if (ok && taken(v))
            set(v);
    };
    auto text = [this](const char *key) {
        return settings->value(QLatin1String(key), QString()).toString();
    };
    auto flag = [this](const char *key) {
        return settings->value(QLatin1String(key), false).toBool();
    };
    auto notNegative = [](int v) { return v >= 0; };

    readInt("imageType", [](int v) { return v >= 0 && v <= 8; },
            [&r](int v) { r.setImageType(v); });
    bool ok = false;
    const double kelvin = settings->value(QStringLiteral("imageColorTemp"), 0.0).toDouble(&ok);
    if (ok && kelvin > 0)
        r.setImageColorTemp(kelvin);
    readInt("imageObserver", [](int v) { return v >= 0 && v <= 3; },
            [&r](int v) { r.setImageObserver(v); });
    r.setImageObserverName(text("imageObserverName"));
    readInt("imageIlluminant", [](int v) { return v >= 0 && v <= 41; },
            [&r](int v) { r.setImageIlluminant(v); });
    r.setImageIlluminantName(text("imageIlluminantName"));
    readInt("imageIlluRenderIntent", notNegative,
            [&r](int v) { r.setImageIlluRenderIntent(v); });
    r.setImageProfilePath(text("imageProfilePath"));
    r.setWantBitDepth(intOrZero(settings, QStringLiteral("wantBitDepth")));
    r.setUseWorkProfile(flag("useWorkProfile"));
    r.setWorkProfilePath(text("workProfilePath"));
    readInt("workRenderIntent", notNegative, [&r](int v) { r.setWorkRenderIntent(v); });
    r.setUseOutputProfile(flag("useOutputProfile"));
    readInt("outputType", [](int v) { return v >= 0 && v <= 5; },
            [&r](int v) { r.setOutputType(v); });
    r.setOutputProfilePath(text("outputProfilePath"));
    readInt("outputRenderIntent", notNegative, [&r](int v) { r.setOutputRenderIntent(v); });
    readInt("monitorRenderIntent", notNegative, [&r](int v) { r.setMonitorRenderIntent(v); });
    r.setSpotListName(text("spotListName"));

    QVector<double> opacities;
    int size = beginReadHeldArray(QStringLiteral("spotOpacityList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        const double v = settings->value(QStringLiteral("spot"), 0.5).toDouble(&ok);
        opacities.append(ok ? v : 0.5);
    }
    settings->endArray();
    r.setSpotOpacityList(opacities);

    QStringList names;
    size = beginReadHeldArray(QStringLiteral("spotNameList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        names.append(settings->value(QStringLiteral("spot"), QString()).toString());
    }
    settings->endArray();
    r.setSpotNameList(names);

    size = beginReadHeldArray(QStringLiteral("channelList"));
    QVector<bool> flags(size, false);
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        flags[k] = settings->value(QStringLiteral("isChannelActive"), false).toBool();
    }
    settings->endArray();
    r.setChannelList(flags);
    return r;
}

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_Xml::readImageParameterList() const
{
    QList<kVR_Tarvel_ImageParameter> list;
    const int size = beginReadHeldArray(QStringLiteral("imageParameterList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        list.append(readImageParameter());
    }
    settings->endArray();
    return list;
}

QList<QPointF> kVR_Tarvel_Xml::readFixedDensiPts() const
{
    QList<QPointF> points;
    const int size = beginReadHeldArray(QStringLiteral("fixedDensiPts"));
    for (int m = 0; m < size; ++m) {
        settings->setArrayIndex(m);
        // A missing coordinate fails like one that is no number.
        bool ok = false;
        const double x = settings->value(QStringLiteral("pt_x"), QVariant()).toDouble(&ok);
        if (!ok)
            continue;
        const double y = settings->value(QStringLiteral("pt_y"), QVariant()).toDouble(&ok);
        if (ok)
            points.append(QPointF(x, y));
    }
    settings->endArray();
    return points;
}

QList<QList<QPointF>> kVR_Tarvel_Xml::readFixedDensiPtsList() const
{
    QList<QList<QPointF>> lists;
    const int size = beginReadHeldArray(QStringLiteral("fixedDensiPtsList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        lists.append(readFixedDensiPts());
    }
    settings->endArray();
    return lists;
}

bool kVR_Tarvel_Xml::readWantSyncParameter() const
{
    return settings->value(QStringLiteral("wantSyncParameter"), false).toBool();
}

void kVR_Tarvel_Xml::writeWindowGeometry(const QRect &geometry)
{
    settings->beginGroup(QStringLiteral("windowGeometry"));
    settings->setValue(QStringLiteral("x"), geometry.left());
    settings->setValue(QStringLiteral("y"), geometry.top());
    settings->setValue(QStringLiteral("w"), geometry.width());
    settings->setValue(QStringLiteral("h"), geometry.height());
    settings->endGroup();
}

void kVR_Tarvel_Xml::writeImageParameter(const kVR_Tarvel_ImageParameter &r)
{
    settings->setValue(QStringLiteral("imageType"), r.imageType());
    settings->setValue(QStringLiteral("imageColorTemp"), r.imageColorTemp());
    settings->setValue(QStringLiteral("imageObserver"), r.imageObserver());
    settings->setValue(QStringLiteral("imageObserverName"), r.imageObserverName());
    settings->setValue(QStringLiteral("imageIlluminant"), r.imageIlluminant());
    settings->setValue(QStringLiteral("imageIlluminantName"), r.imageIlluminantName());
    settings->setValue(QStringLiteral("imageIlluRenderIntent"), r.imageIlluRenderIntent());
    settings->setValue(QStringLiteral("imageProfilePath"), r.imageProfilePath());
    settings->setValue(QStringLiteral("wantBitDepth"), r.wantBitDepth());
    settings->setValue(QStringLiteral("useWorkProfile"), r.useWorkProfile());
    settings->setValue(QStringLiteral("workProfilePath"), r.workProfilePath());
    settings->setValue(QStringLiteral("workRenderIntent"), r.workRenderIntent());
    settings->setValue(QStringLiteral("useOutputProfile"), r.useOutputProfile());
    settings->setValue(QStringLiteral("outputType"), r.outputType());
    settings->setValue(QStringLiteral("outputProfilePath"), r.outputProfilePath());
    settings->setValue(QStringLiteral("outputRenderIntent"), r.outputRenderIntent());
    settings->setValue(QStringLiteral("monitorRenderIntent"), r.monitorRenderIntent());
    settings->setValue(QStringLiteral("spotListName"), r.spotListName());

    const QVector<double> &opacities = r.spotOpacityList();
    settings->beginWriteArray(QStringLiteral("spotOpacityList"), opacities.size());
    for (int k = 0; k < opacities.size(); ++k) {
        settings->setArrayIndex(k);
        settings->setValue(QStringLiteral("spot"), opacities.at(k));
    }
    settings->endArray();

    const QStringList &names = r.spotNameList();
    settings->beginWriteArray(QStringLiteral("spotNameList"), names.size());
    for (int k = 0; k < names.size(); ++k) {
        settings->setArrayIndex(k);
        settings->setValue(QStringLiteral("spot"), names.at(k));
    }
    settings->endArray();

    const QVector<bool> &flags = r.channelList();
    settings->beginWriteArray(QStringLiteral("channelList"), flags.size());
    for (int k = 0; k < flags.size(); ++k) {
        settings->setArrayIndex(k);
        settings->setValue(QStringLiteral("isChannelActive"), bool(flags.at(k)));
    }
    settings->endArray();
}

void kVR_Tarvel_Xml::writeFixedDensiPts(const QList<QPointF> &points)
{
    settings->beginWriteArray(QStringLiteral("fixedDensiPts"), points.size());
    for (int m = 0; m < points.size(); ++m) {
        settings->setArrayIndex(m);
        settings->setValue(QStringLiteral("pt_x"), points.at(m).x());
        settings->setValue(QStringLiteral("pt_y"), points.at(m).y());
    }
    settings->endArray();
}

void kVR_Tarvel_Xml::writeCollectionEntry(
    const QString &name, int currentImageIndex, const QStringList &imageList,
    const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
    const kVR_Tarvel_ImageParameter &imageParameter,
    const QList<QList<QPointF>> &fixedDensiPtsList, bool wantSyncParameter)
{
    if (!name.isEmpty())
        settings->setValue(QStringLiteral("name"), name);
    settings->setValue(QStringLiteral("currentImageIndex"), currentImageIndex);

    settings->beginWriteArray(QStringLiteral("imageList"), imageList.size());
    for (int k = 0; k < imageList.size(); ++k) {
        settings->setArrayIndex(k);
        settings->setValue(QStringLiteral("path"), imageList.at(k));
    }
    settings->endArray();

    // One recipe per image path.
    settings->beginWriteArray(QStringLiteral("imageParameterList"), imageList.size());
    for (int k = 0; k < imageList.size() && k < imageParameterList.size(); ++k) {
        settings->setArrayIndex(k);
        writeImageParameter(imageParameterList.at(k));
    }
    settings->endArray();

    writeImageParameter(imageParameter);

    settings->beginWriteArray(QStringLiteral("fixedDensiPtsList"), fixedDensiPtsList.size());
    for (int k = 0; k < fixedDensiPtsList.size(); ++k) {
        settings->setArrayIndex(k);
        writeFixedDensiPts(fixedDensiPtsList.at(k));
    }
    settings->endArray();

    settings->setValue(QStringLiteral("wantSyncParameter"), wantSyncParameter);
}

// --- The array collectionList ---

namespace {

// What read() gives for entry index of the array collectionList, or fallback
// when there is no such entry. size is the array's held size.
template <typename T, typename Read>
T readCollectionEntry(QSettings *settings, int size, int index, T fallback, Read read)
{
    return kVR_Tarvel_readArrayEntry(settings, collectionListKey(), size, index,
                                     std::move(fallback), std::move(read));
}

// Runs write() in entry index of the array collectionList, keeping the
// array's stored size; nothing is written when there is no such entry.
template <typename Write>
void writeCollectionEntryAt(QSettings *settings, int size, int index, Write write)
{
    kVR_Tarvel_writeArrayEntryAt(settings, collectionListKey(), size, index, std::move(write));
}

} // namespace

int kVR_Tarvel_Xml::collectionCount() const
{
    StoreLocker lock(&storeMutex);
    const int size = beginReadHeldArray(collectionListKey());
    settings->endArray();
    return size;
}

QString kVR_Tarvel_Xml::collectionName(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, QString(),
                               [this] { return readName(); });
}

QRect kVR_Tarvel_Xml::collectionWindowGeometry(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, QRect(), [this] {
        bool ok = false;
        const QRect stored = readWindowGeometry(&ok);
        return ok ? stored : QRect();
    });
}

int kVR_Tarvel_Xml::collectionCurrentImageIndex(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, 0,
                               [this] { return readCurrentImageIndex(); });
}

QStringList kVR_Tarvel_Xml::collectionImageList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, QStringList(),
                               [this] { return readImageList(); });
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::collectionImageParameter(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, kVR_Tarvel_ImageParameter(),
                               [this] { return readImageParameter(); });
}

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_Xml::collectionImageParameterList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index,
                               QList<kVR_Tarvel_ImageParameter>(),
                               [this] { return readImageParameterList(); });
}

QList<QList<QPointF>> kVR_Tarvel_Xml::collectionFixedDensiPtsList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, QList<QList<QPointF>>(),
                               [this] { return readFixedDensiPtsList(); });
}

bool kVR_Tarvel_Xml::collectionWantSyncParameter(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, collectionCount(), index, true,
                               [this] { return readWantSyncParameter(); });
}

void kVR_Tarvel_Xml::removeCollection(int index)
{
    StoreLocker lock(&storeMutex);
    writeCollectionEntryAt(settings, storedArraySize(collectionListKey()), index,
                           [this] { settings->remove(QString()); });
}

void kVR_Tarvel_Xml::setCollectionCount(int count)
{
    StoreLocker lock(&storeMutex);
    settings->beginWriteArray(collectionListKey(), count);
    settings->endArray();
}

void kVR_Tarvel_Xml::setCollection(int index, const QRect &geometry, const QString &name,
                                   int currentImageIndex, const QStringList &imageList,
                                   const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
                                   const kVR_Tarvel_ImageParameter &imageParameter,
                                   const QList<QList<QPointF>> &fixedDensiPtsList,
                                   bool wantSyncParameter)
{
    StoreLocker lock(&storeMutex);
    writeCollectionEntryAt(settings, storedArraySize(collectionListKey()), index, [&] {
        writeWindowGeometry(geometry);
        writeCollectionEntry(name, currentImageIndex, imageList, imageParameterList,
                             imageParameter, fixedDensiPtsList, wantSyncParameter);
    });
}

// --- The group "collection" of a collection file ---

namespace {

template <typename Read>
auto readCollectionFile(QSettings *settings, Read read) -> decltype(read())
{
    settings->beginGroup(collectionFileKey());
    auto result = read();
    settings->endGroup();
    return result;
}

} // namespace

int kVR_Tarvel_Xml::collectionFileCurrentImageIndex() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readCurrentImageIndex(); });
}

QStringList kVR_Tarvel_Xml::collectionFileImageList() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readImageList(); });
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::collectionFileImageParameter() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readImageParameter(); });
}

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_Xml::collectionFileImageParameterList() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readImageParameterList(); });
}

QList<QList<QPointF>> kVR_Tarvel_Xml::collectionFileFixedDensiPtsList() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readFixedDensiPtsList(); });
}

bool kVR_Tarvel_Xml::collectionFileWantSyncParameter() const
{
    StoreLocker lock(&storeMutex);
    return readCollectionFile(settings, [this] { return readWantSyncParameter(); });
}

void kVR_Tarvel_Xml::setCollectionFile(int currentImageIndex, const QStringList &imageList,
                                       const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
                                       const kVR_Tarvel_ImageParameter &imageParameter,
                                       const QList<QList<QPointF>> &fixedDensiPtsList,
                                       bool wantSyncParameter)
{
    StoreLocker lock(&storeMutex);
    settings->beginGroup(collectionFileKey());
    writeCollectionEntry(QString(), currentImageIndex, imageList, imageParameterList,
                         imageParameter, fixedDensiPtsList, wantSyncParameter);
    settings->endGroup();
}

bool kVR_Tarvel_Xml::sync()
{
    StoreLocker lock(&storeMutex);
    settings->sync();
    return settings->status() != QSettings::AccessError;
}

QString kVR_Tarvel_Xml::fileName() const
{
    StoreLocker lock(&storeMutex);
    return settings->fileName();
}
