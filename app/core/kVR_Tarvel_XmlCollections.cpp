// The stored collections of the settings store: the array collectionList,
// one entry per collection window of the last run.

#include "kVR_Tarvel_Xml.h"

#include <QMutexLocker>
#include <QSettings>

#include <utility>

namespace {

typedef QMutexLocker StoreLocker;

const QString collectionListKey()
{
    return QStringLiteral("/collectionList");
}

// The value of key in the open group as int; 0 when absent or not a number.
int intOrZero(const QSettings *settings, const QString &key)
{
    bool ok = false;
    const int v = settings->value(key, 0).toInt(&ok);
    return ok ? v : 0;
}

// What read() gives for entry index of the array collectionList, or fallback
// when there is no such entry.
template <typename T, typename Read>
T readCollectionEntry(QSettings *settings, int index, T fallback, Read read)
{
    T result = std::move(fallback);
    const int size = settings->beginReadArray(collectionListKey());
    if (index >= 0 && index < size) {
        settings->setArrayIndex(index);
        result = read();
    }
    settings->endArray();
    return result;
}

// Runs write() in entry index of the array collectionList, keeping the
// array's size; nothing is written when there is no such entry.
template <typename Write>
void writeCollectionEntryAt(QSettings *settings, int index, Write write)
{
    const int size = settings->beginReadArray(collectionListKey());
    settings->endArray();
    settings->beginWriteArray(collectionListKey(), size);
    if (index >= 0 && index < size) {
        settings->setArrayIndex(index);
        write();
    }
    settings->endArray();
}

} // namespace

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
    const int size = settings->beginReadArray(QStringLiteral("imageList"));
    for (int k = 0; k < size; ++k) {
        settings->setArrayIndex(k);
        paths.append(settings->value(QStringLiteral("path"), QString()).toString());
    }
    settings->endArray();
    return paths;
}

QList<QPointF> kVR_Tarvel_Xml::readFixedDensiPts() const
{
    QList<QPointF> points;
    const int size = settings->beginReadArray(QStringLiteral("fixedDensiPts"));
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
    const int size = settings->beginReadArray(QStringLiteral("fixedDensiPtsList"));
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

void kVR_Tarvel_Xml::writeCollectionEntry(const QString &name, int currentImageIndex,
                                          const QStringList &imageList,
                                          const QList<QList<QPointF>> &fixedDensiPtsList,
                                          bool wantSyncParameter)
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

    settings->beginWriteArray(QStringLiteral("fixedDensiPtsList"), fixedDensiPtsList.size());
    for (int k = 0; k < fixedDensiPtsList.size(); ++k) {
        settings->setArrayIndex(k);
        const QList<QPointF> &points = fixedDensiPtsList.at(k);
        settings->beginWriteArray(QStringLiteral("fixedDensiPts"), points.size());
        for (int m = 0; m < points.size(); ++m) {
            settings->setArrayIndex(m);
            settings->setValue(QStringLiteral("pt_x"), points.at(m).x());
            settings->setValue(QStringLiteral("pt_y"), points.at(m).y());
        }
        settings->endArray();
    }
    settings->endArray();

    settings->setValue(QStringLiteral("wantSyncParameter"), wantSyncParameter);
}

// --- The array collectionList ---

int kVR_Tarvel_Xml::collectionCount() const
{
    StoreLocker lock(&storeMutex);
    const int size = settings->beginReadArray(collectionListKey());
    settings->endArray();
    return size;
}

QString kVR_Tarvel_Xml::collectionName(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, QString(), [this] { return readName(); });
}

QRect kVR_Tarvel_Xml::collectionWindowGeometry(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, QRect(), [this] {
        bool ok = false;
        const QRect stored = readWindowGeometry(&ok);
        return ok ? stored : QRect();
    });
}

int kVR_Tarvel_Xml::collectionCurrentImageIndex(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, 0, [this] { return readCurrentImageIndex(); });
}

QStringList kVR_Tarvel_Xml::collectionImageList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, QStringList(),
                               [this] { return readImageList(); });
}

QList<QList<QPointF>> kVR_Tarvel_Xml::collectionFixedDensiPtsList(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, QList<QList<QPointF>>(),
                               [this] { return readFixedDensiPtsList(); });
}

bool kVR_Tarvel_Xml::collectionWantSyncParameter(int index) const
{
    StoreLocker lock(&storeMutex);
    return readCollectionEntry(settings, index, true, [this] { return readWantSyncParameter(); });
}

void kVR_Tarvel_Xml::removeCollection(int index)
{
    StoreLocker lock(&storeMutex);
    writeCollectionEntryAt(settings, index, [this] { settings->remove(QString()); });
}

void kVR_Tarvel_Xml::setCollectionCount(int count)
{
    StoreLocker lock(&storeMutex);
    settings->beginWriteArray(collectionListKey(), count);
    settings->endArray();
}

void kVR_Tarvel_Xml::setCollection(int index, const QRect &geometry, const QString &name,
                                   int currentImageIndex, const QStringList &imageList,
                                   const QList<QList<QPointF>> &fixedDensiPtsList,
                                   bool wantSyncParameter)
{
    StoreLocker lock(&storeMutex);
    writeCollectionEntryAt(settings, index, [&] {
        writeWindowGeometry(geometry);
        writeCollectionEntry(name, currentImageIndex, imageList, fixedDensiPtsList,
                             wantSyncParameter);
    });
}

void kVR_Tarvel_Xml::sync()
{
    StoreLocker lock(&storeMutex);
    settings->sync();
}
