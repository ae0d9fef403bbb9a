#include "kVR_ColorIlluminants.h"

#include <QMap>

namespace {

struct IlluminantRow
{
    int index;
    const char *name;
    int spectralTable; // -1: the spectral module has no table for it
};

// Spectral table indices: SE 0, A 1, B 2, C 3, D50 4, D55 5, D65 6, D75 7,
// UV 8, F2 9, F11 10, LED-B3 11.
const IlluminantRow illuminantRows[] = {
    {1, "CIE D50", 4},  {2, "CIE A", 1},    {3, "CIE D65", 6},   {4, "CIE F1", -1},
    {5, "CIE F2", 9},   {6, "CIE F3", -1},  {7, "CIE F4", -1},   {8, "CIE F5", -1},
    {9, "CIE F6", -1},  {10, "CIE F7", -1}, {11, "CIE F8", -1},  {12, "CIE F9", -1},
    {13, "CIE F10", -1}, {14, "CIE F11", 10}, {15, "CIE F12", -1}, {16, "CIE E", 0},
    {17, "CIE D55", 5}, {18, "CIE D75", 7}, {19, "CIE B", 2},    {20, "CIE C", 3},
    {41, "CIE LED B3", 11},
};

struct IlluminantTables
{
    QMap<int, QString> names;
    QMap<int, int> spectral;
};

// Function-local statics are initialised exactly once, also when the first
// call comes from a worker thread.
const IlluminantTables &illuminantTables()
{
    static const IlluminantTables tables = [] {
        IlluminantTables t;
        for (const IlluminantRow &row : illuminantRows) {
            t.names.insert(row.index, QString::fromUtf8(row.name));
            t.spectral.insert(row.index, row.spectralTable);
        }
        return t;
    }();
    return tables;
}

const QMap<int, QString> &observerNames()
{
    static const QMap<int, QString> names = [] {
        QMap<int, QString> m;
        m.insert(0, QString::fromUtf8("CIE 2\u00B0 (1931)"));
        m.insert(1, QString::fromUtf8("CIE 10\u00B0 (1964)"));
        return m;
    }();
    return names;
}

const QMap<int, double> &lightSourceTemperatures()
{
    static const QMap<int, double> temperatures = [] {
        QMap<int, double> m;
        m.insert(17, 3000.0); // standard light A, deliberately not 2856 K
        m.insert(20, 5500.0); // D55
        m.insert(21, 6500.0); // D65
        m.insert(22, 7500.0); // D75
        m.insert(23, 5000.0); // D50
        return m;
    }();
    return temperatures;
}

} // namespace

QString kVR_Color_illuminantName(int index)
{
    return illuminantTables().names.value(index);
}

QString kVR_Color_observerName(int index)
{
    return observerNames().value(index);
}

int kVR_Color_spectralIlluminant(int index)
{
    return illuminantTables().spectral.value(index, -1);
}

int kVR_Color_spectralObserver(int index)
{
    return (index == 0 || index == 1) ? index : -1;
}

double kVR_Color_illuminantTemperature(int lightSource)
{
    return lightSourceTemperatures().value(lightSource, 0.0);
}
