// The stored collections of the settings store (the array collectionList,
// one entry per collection window of the last run) and of a collection file
// (the group "collection"), with the recipes under their keys.
//
// Stored array sizes are not trusted: an array yields the entries the store
// holds within its stored size, whatever their numbers, and a negative size
// holds none.

#include "kVR_Tarvel_Xml.h"

#include "kVR_Tarvel_StoreFile.h"
#include "kVR_Tarvel_XmlArrayEntry.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QMutexLocker>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

// Each public method below holds storeMutex through one of these for its whole call. The helpers
// they call (the readers, the writers and the array-size and entry-number code) take no lock of
// their own.
typedef QMutexLocker StoreLocker;

// fullKey drops empty components, so this key with its leading slash and the bare "collectionList"
// name the same entry-number cache key.
const QString collectionListKey()
{
    return QStringLiteral("/collectionList");
}

// The group of a collection file. It holds one collection's keys directly, with no array around
// them.
const QString collectionFileKey()
{
    return QStringLiteral("/collection");
}

// The lists of a collection entry that are paired by entry number.
const QStringList &collectionImageArrays()
{
    // readCurrentImageIndex and the three list readers pair these arrays by entry number through
    // pairedEntryNumbers. Entry n of each belongs to the n-th image.
    static const QStringList arrays = {QStringLiteral("imageList"),
                                       QStringLiteral("imageParameterList"),
                                       QStringLiteral("fixedDensiPtsList")};
    return arrays;
}

// The spot lists of a recipe: a spot's opacity and its name.
const QStringList &spotArrays()
{
    // Entry n of the opacity list and entry n of the name list describe the same spot.
    static const QStringList arrays = {QStringLiteral("spotOpacityList"),
                                       QStringLiteral("spotNameList")};
    return arrays;
}

// The value of key in the open group as int, converted with a success flag.
int intValueOf(const QSettings *settings, const QString &key, int readDefault, bool *ok)
{
    // readDefault is what converts when the key is absent, so absence counts as success exactly
    // when readDefault is a number.
    return settings->value(key, readDefault).toInt(ok);
}

// The value of key in the open group as int; 0 when absent or not a number.
int intOrZero(const QSettings *settings, const QString &key)
{
    // With a default of 0, an absent key gives 0 with ok true, and a key that is no number gives 0
    // through the fallback.
    bool ok = false;
    const int v = intValueOf(settings, key, 0, &ok);
    return ok ? v : 0;
}

} // namespace

// --- Array sizes ---

int kVR_Tarvel_Xml::storedArraySize(const QString &array) const
{
    // beginReadArray gives the array's stored "size" key, which is 0 when absent. A negative
    // stored size is clamped to 0 so callers can use the result as a count.
    const int size = settings->beginReadArray(array);
    settings->endArray();
    return std::max(size, 0);
}

namespace {

// The full key of key in the open group of settings, as the settings library
// spells it: no empty components.
QString fullKey(const QSettings *settings, const QString &key)
{
    // Example: with the open group "collection" and key "/imageList//", this yields
    // "collection/imageList". The result serves as the key of m_entryNumbers, so equal arrays
    // reached through differently spelled keys share one cache slot.
    QString path = settings->group();
    for (const QStringRef &part : key.splitRef(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!path.isEmpty())
            path += QLatin1Char('/');
        path += part;
    }
    return path;
}

} // namespace

// Finds the entry numbers that actually have keys, ignoring gaps and the stored size beyond those
// keys. Example: with a stored size of 3 and the keys "1/path", "3/path", "5/path" and "size", the
// result is {1, 3}.
QVector<int> kVR_Tarvel_Xml::scanEntryNumbers(const QString &array) const
{
    QVector<int> numbers;
    const int stored = storedArraySize(array);
    // Nothing can be held when the stored size is zero or negative, so the group is not listed at
    // all.
    if (stored <= 0)
        return numbers;
    // The entries the store holds are the child groups "1", "2", ... of the
    // array: the first components of the keys below it that have more.
    settings->beginGroup(array);
    const QStringList keys = settings->allKeys();
    settings->endGroup();
    // Adds the number of keys listed to the running tally m_entryScanWork.
    m_entryScanWork += quint64(keys.size());
    QStringRef last;
    for (const QString &key : keys) {
        const int slash = key.indexOf(QLatin1Char('/'));
        // Keys with no slash, such as "size", belong to the array itself rather than an entry. A
        // leading slash would leave an empty first component, and those keys are skipped too.
        if (slash <= 0)
            continue;
        const QStringRef group = key.leftRef(slash);
        // Skips a run of keys from the same entry. An entry that shows up again later in the list
        // is merged by the sort and unique below.
        if (group == last)
            continue;
        last = group;
        bool ok = false;
        const int number = group.toInt(&ok, 10);
        // The round trip through QString::number rejects spellings such as "01" or "+1" that toInt
        // accepts. Numbers above the stored size are not held.
        if (ok && number >= 1 && number <= stored && QString::number(number) == group)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

QVector<int> kVR_Tarvel_Xml::heldEntryNumbers(const QString &array) const
{
    // When m_readings is not positive, every call rescans and nothing is cached.
    if (m_readings <= 0)
        return scanEntryNumbers(array);
    const QString key = fullKey(settings, array);
    // A cached result lasts until forgetEntryNumbers or forgetAllEntryNumbers drops it. Any code
    // that writes into an array must forget it first, or readers keep seeing the old entries.
    const auto kept = m_entryNumbers.constFind(key);
    if (kept != m_entryNumbers.constEnd())
        return kept.value();
    const QVector<int> numbers = scanEntryNumbers(array);
    m_entryNumbers.insert(key, numbers);
    return numbers;
}

void kVR_Tarvel_Xml::forgetEntryNumbers(const QString &key)
{
    // The m_entryNumbers cache is ordered by key, so an array and everything below it sit together
    // starting at lowerBound(path).
    changing();
    if (m_entryNumbers.isEmpty())
        return;
    const QString path = fullKey(settings, key);
    // The array itself and the arrays within it ...
    auto it = m_entryNumbers.lowerBound(path);
    while (it != m_entryNumbers.end() && it.key().startsWith(path)) {
        // Keeps a sibling that only shares the prefix, such as "collectionList2" when forgetting
        // "collectionList". It drops the array itself and "collectionList/…".
        if (it.key().size() == path.size() || it.key().at(path.size()) == QLatin1Char('/'))
            it = m_entryNumbers.erase(it);
        else
            ++it;
    }
    // ... and those it lies in, whose entries it may add or remove.
    for (int slash = path.indexOf(QLatin1Char('/')); slash > 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1))
        m_entryNumbers.remove(path.left(slash));
}

void kVR_Tarvel_Xml::forgetAllEntryNumbers()
{
    m_entryNumbers.clear();
}

void kVR_Tarvel_Xml::removeHeldEntry(const QString &array, int index)
{
    const QVector<int> numbers = heldEntryNumbers(array);
    const bool held = index >= 0 && index < numbers.size();
    // 0 stands for no entry. In that case the whole array's cache is forgotten, and the removal
    // below writes nothing but the unchanged size.
    const int number = held ? numbers.at(index) : 0;
    const QString entry = array + QLatin1Char('/') + QString::number(number);
    forgetEntryNumbers(held ? entry : array);
    // The removal uses the numbers taken before the cache was forgotten, so index picks the same
    // entry that was looked up above.
    kVR_Tarvel_removeArrayEntry(settings, array, storedArraySize(array), numbers, index);
    if (!held || m_readings <= 0)
        return;
    // The stored size stays, so the array holds what it held but the entry,
    // unless a fallback file of the store still holds keys of it.
    settings->beginGroup(entry);
    const bool gone = settings->allKeys().isEmpty();
    settings->endGroup();
    // Rebuilding the list from the numbers already known avoids a rescan of the array after every
    // removal.
    QVector<int> left = numbers;
    if (gone)
        left.removeOne(number);
    m_entryNumbers.insert(fullKey(settings, array), left);
}

// Lists the entry numbers to read for array so that it lines up with its paired arrays. The list
// is array's own held numbers plus any number held by a paired array that is below array's last
// held number.
QVector<int> kVR_Tarvel_Xml::pairedEntryNumbers(const QString &array,
                                                const QStringList &paired) const
{
    QVector<int> numbers = heldEntryNumbers(array);
    // An array with no held entries stays empty, whatever its partners hold.
    if (numbers.isEmpty())
        return numbers;
    // Example: imageList holds {1, 2, 4} and imageParameterList holds {3, 5}. Then last is 4, 3 is
    // added and 5 is not, giving {1, 2, 3, 4}. Reading entry 3 of imageList then yields its
    // default values.
    const int last = numbers.last();
    for (const QString &other : paired) {
        if (other == array)
            continue;
        for (int number : heldEntryNumbers(other)) {
            if (number < last)
                numbers.append(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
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
    // Each value has no default, so an absent key fails its conversion and that coordinate becomes
    // 0. Only the height's result reaches ok.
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
    const int stored = intOrZero(settings, QStringLiteral("currentImageIndex"));
    // Zero, a negative value, or a key that is absent or no number is returned unchanged.
    if (stored <= 0)
        return stored;
    // The stored index counts entry numbers from 1; entry numbers that no
    // image list holds take no place in the lists read, so the index moves
    // down by the numbers missing below it.
    const QVector<int> numbers =
        pairedEntryNumbers(QStringLiteral("imageList"), collectionImageArrays());
    if (numbers.isEmpty())
        return stored;
    // Example: a stored index of 5 with numbers {1, 2, 4, 6} gives below 5 and held 3, so the
    // result is 5 − 2 = 3. A stored index of 9 with numbers {1, 2, 4} gives below 4 and held 3, so
    // the result is 8.
    const int below = std::min(stored, numbers.last());
    const int held = int(std::upper_bound(numbers.begin(), numbers.end(), below) - numbers.begin());
    return stored - (below - held);
}

QStringList kVR_Tarvel_Xml::readImageList() const
{
    QStringList paths;
    const QString array = QStringLiteral("imageList");
    // Entries are numbered like imageParameterList and fixedDensiPtsList, so the k-th path read
    // matches the k-th recipe and the k-th point list.
    kVR_Tarvel_readArrayEntries(settings, array, pairedEntryNumbers(array, collectionImageArrays()),
                                [&] {
                                    paths.append(settings->value(QStringLiteral("path"), QString())
                                                     .toString());
                                });
    return paths;
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::readImageParameter() const
{
    kVR_Tarvel_ImageParameter r;
    // An int key is taken when it converts and taken(value) holds; the
    // setters check again.
    auto readInt = [this](const char *key, auto taken, auto set) {
        bool ok = false;
        // The default of −1 fails every taken check below, so an absent key leaves r's own value
        // in place.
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
    // Only a positive temperature is taken. An absent key reads as 0.0 and is skipped.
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
    // An absent key or one that is no number sets 0 here rather than leaving r's value.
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

    // A spot's opacity and its name stay paired by entry number.
    QVector<double> opacities;
    const QString opacityArray = QStringLiteral("spotOpacityList");
    // The lambda reuses the outer ok. An opacity that is absent or no number becomes 0.5, and so
    // does a number-slot added only by pairing.
    kVR_Tarvel_readArrayEntries(settings, opacityArray,
                                pairedEntryNumbers(opacityArray, spotArrays()), [&] {
                                    const double v =
                                        settings->value(QStringLiteral("spot"), 0.5).toDouble(&ok);
                                    opacities.append(ok ? v : 0.5);
                                });
    r.setSpotOpacityList(opacities);

    QStringList names;
    const QString nameArray = QStringLiteral("spotNameList");
    kVR_Tarvel_readArrayEntries(settings, nameArray, pairedEntryNumbers(nameArray, spotArrays()),
                                [&] {
                                    names.append(settings->value(QStringLiteral("spot"), QString())
                                                     .toString());
                                });
    r.setSpotNameList(names);

    QVector<bool> flags;
    const QString channelArray = QStringLiteral("channelList");
    // Channel flags pair with no other list, so only the entries the store holds are read.
    kVR_Tarvel_readArrayEntries(settings, channelArray, heldEntryNumbers(channelArray), [&] {
        flags.append(settings->value(QStringLiteral("isChannelActive"), false).toBool());
    });
    r.setChannelList(flags);
    return r;
}

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_Xml::readImageParameterList() const
{
    QList<kVR_Tarvel_ImageParameter> list;
    const QString array = QStringLiteral("imageParameterList");
    kVR_Tarvel_readArrayEntries(settings, array, pairedEntryNumbers(array, collectionImageArrays()),
                                [&] { list.append(readImageParameter()); });
    return list;
}

QList<QPointF> kVR_Tarvel_Xml::readFixedDensiPts() const
{
    QList<QPointF> points;
    const QString array = QStringLiteral("fixedDensiPts");
    // The array is read inside the open entry of fixedDensiPtsList, one array per image.
    kVR_Tarvel_readArrayEntries(settings, array, heldEntryNumbers(array), [&] {
        // A missing coordinate fails like one that is no number.
        bool ok = false;
        // A point is kept only when both coordinates convert, so a half-stored point is dropped
        // rather than padded with 0.
        const double x = settings->value(QStringLiteral("pt_x"), QVariant()).toDouble(&ok);
        if (!ok)
            return;
        const double y = settings->value(QStringLiteral("pt_y"), QVariant()).toDouble(&ok);
        if (ok)
            points.append(QPointF(x, y));
    });
    return points;
}

QList<QList<QPointF>> kVR_Tarvel_Xml::readFixedDensiPtsList() const
{
    QList<QList<QPointF>> lists;
    const QString array = QStringLiteral("fixedDensiPtsList");
    kVR_Tarvel_readArrayEntries(settings, array, pairedEntryNumbers(array, collectionImageArrays()),
                                [&] { lists.append(readFixedDensiPts()); });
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
    // Each written array runs from index 0 upward, so its entries get the contiguous numbers 1 to
    // size.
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
    // An empty name writes nothing, so any name already stored in this group stays.
    // setCollectionFile relies on this to write no name key at all.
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

    // The current recipe is written straight into the entry's own group, beside the lists, where
    // readImageParameter reads it back.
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

// What read() gives for the index-th held entry of the array collectionList,
// or fallback when there is no such entry. numbers: the held entry numbers.
template <typename T, typename Read>
T readCollectionEntry(QSettings *settings, const QVector<int> &numbers, int index, T fallback,
                      Read read)
{
    // index counts held entries, so index k reads entry number numbers[k] rather than k + 1.
    return kVR_Tarvel_readArrayEntry(settings, collectionListKey(), numbers, index,
                                     std::move(fallback), std::move(read));
}

// Runs write() in entry index of the array collectionList, keeping the
// array's stored size; nothing is written when there is no such entry.
template <typename Write>
void writeCollectionEntryAt(QSettings *settings, int size, int index, Write write)
{
    // Here index is a position within the stored size and writes entry number index + 1, unlike
    // the readers' held-entry index.
    kVR_Tarvel_writeArrayEntryAt(settings, collectionListKey(), size, index, std::move(write));
}

} // namespace

int kVR_Tarvel_Xml::collectionCount() const
{
    StoreLocker lock(&storeMutex);
    // This counts held entries, which can be fewer than the stored size when entries were removed
    // or never written.
    return heldEntryNumbers(collectionListKey()).size();
}

QString kVR_Tarvel_Xml::collectionName(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, QString(),
                               [this] { return readName(); });
}

QRect kVR_Tarvel_Xml::collectionWindowGeometry(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, QRect(), [this] {
        bool ok = false;
        const QRect stored = readWindowGeometry(&ok);
        return ok ? stored : QRect();
    });
}

int kVR_Tarvel_Xml::collectionCurrentImageIndex(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, 0,
                               [this] { return readCurrentImageIndex(); });
}

QStringList kVR_Tarvel_Xml::collectionImageList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, QStringList(),
                               [this] { return readImageList(); });
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::collectionImageParameter(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, kVR_Tarvel_ImageParameter(),
                               [this] { return readImageParameter(); });
}

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_Xml::collectionImageParameterList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index,
                               QList<kVR_Tarvel_ImageParameter>(),
                               [this] { return readImageParameterList(); });
}

QList<QList<QPointF>> kVR_Tarvel_Xml::collectionFixedDensiPtsList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, QList<QList<QPointF>>(),
                               [this] { return readFixedDensiPtsList(); });
}

bool kVR_Tarvel_Xml::collectionWantSyncParameter(int index) const
{
    StoreLocker lock(&storeMutex);
    // A missing entry yields true, while a held entry without the key reads as false.
    return readCollectionEntry(settings, heldEntryNumbers(collectionListKey()), index, true,
                               [this] { return readWantSyncParameter(); });
}

void kVR_Tarvel_Xml::removeCollection(int index)
{
    StoreLocker lock(&storeMutex);
    // Only the entry's keys go. The stored size stays, and later indices shift down by one in
    // every reader because their held numbers lose that entry.
    removeHeldEntry(collectionListKey(), index);
}

void kVR_Tarvel_Xml::setCollectionCount(int count)
{
    StoreLocker lock(&storeMutex);
    // Only the size key is written. Entries above a smaller count keep their keys but are no
    // longer held, since scanEntryNumbers ignores numbers above the stored size.
    forgetEntryNumbers(collectionListKey());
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
    // The cache is dropped before writing, because the write can add keys to an entry number that
    // was not held before.
    forgetEntryNumbers(collectionListKey());
    // The size passed is the stored size, so writing cannot grow the array. An index at or beyond
    // it writes nothing.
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
    // The group is left before returning, so later calls work relative to the root again.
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
    // Forgetting "collection" drops the cached numbers of every array inside it, such as
    // "collection/imageList".
    forgetEntryNumbers(collectionFileKey());
    settings->beginGroup(collectionFileKey());
    // The empty name means no name key is written in a collection file.
    writeCollectionEntry(QString(), currentImageIndex, imageList, imageParameterList,
                         imageParameter, fixedDensiPtsList, wantSyncParameter);
    settings->endGroup();
}

bool kVR_Tarvel_Xml::sync()
{
    StoreLocker lock(&storeMutex);
    // Holds the store lock across checkedSync, which itself takes none.
    return checkedSync(true);
}

bool kVR_Tarvel_Xml::checkedSync(bool explicitSync)
{
    // The non-native path writes only when ownFileRefusal reports nothing refused. Either way, its
    // result comes from m_lastSyncError and the settings status.
    if (!m_native) {
        // The locks are looked at right before the write: one taken since
        // the store read its file is never taken over.
        if (ownFileRefusal() == 0) {
            settings->sync();
            allSynced();
        }
        // The cache is dropped after every attempt, written or refused, so the next reads rescan
        // the arrays.
        forgetAllEntryNumbers();
        return m_lastSyncError == 0 && settings->status() != QSettings::AccessError;
    }
    // The store-write state is reset before the refusal check, so it reflects only this attempt.
    kVR_Tarvel_resetStoreWrite();
    const int refusal = storeFilesRefusal();
    if (refusal == 0) {
        // The left copy of the store file is removed only when no refused file is recorded.
        if (m_refusedFile.isEmpty())
            kVR_Tarvel_removeLeftCopy(m_fileName);
        settings->sync();
        allSynced();
    }
    else
        kVR_Tarvel_noteRefusedStoreWrite(refusal);
    forgetAllEntryNumbers();
    // The success value of the native path, including the explicit flag, comes from
    // checkNativeSync.
    return checkNativeSync(explicitSync);
}

QString kVR_Tarvel_Xml::refusedLock() const
{
    StoreLocker lock(&storeMutex);
    // Returns a copy taken under the lock, so it cannot interleave with a sync that sets it.
    return m_refusedLock;
}

QString kVR_Tarvel_Xml::fileName() const
{
    StoreLocker lock(&storeMutex);
    return m_fileName;
}
