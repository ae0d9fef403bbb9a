/*
 * Helpers for tests of the measurement-file reader. They write and read whole files through QFile
 * and turn a path into the local 8-bit form the C reader takes. Record embeds a MeasurementData,
 * initialises it on construction and frees it on destruction, so each test releases what a read
 * allocated. sig packs four characters into a 32-bit code, first character in the top byte.
 * expectSaneRecord checks the bounds and terminators every record must keep, whatever file it came
 * from.
 */
#ifndef MEASUREMENTTESTSUPPORT_H
#define MEASUREMENTTESTSUPPORT_H

#include "imagefiles/MeasurementData.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace measurementtest {

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, not only a failed open.
    return f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::string local(const QString &path)
{
    // The C reader takes a narrow path, so the name is converted with Qt's local file-name
    // encoding.
    return QFile::encodeName(path).toStdString();
}

// A measurement record on the heap that is always released.
struct Record
{
    MeasurementData data;
    Record() { initMeasurementData(&data); }
    ~Record() { freeMeasurementData(&data); }
    // Copying is deleted so the record's buffers are freed only once, by the one owner.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    short read(const QString &path)
    {
        // The reader takes a pointer to a record pointer; it is given the embedded record's
        // address.
        MeasurementData *p = &data;
        return readMeasurementFile(local(path).c_str(), &p);
    }
    // No bounds check: i must lie in 0 .. patchCount - 1.
    const MeasurementPatch &patch(int i) const { return data.patches[i]; }
};

inline std::uint32_t sig(const char *s)
{
    // Each character goes through uint8_t first, so a byte with its top bit set cannot sign-extend
    // into the higher bytes; sig("ABCD") is 0x41424344.
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// What every record must satisfy, whatever the file held.
inline void expectSaneRecord(const MeasurementData &d)
{
    EXPECT_GE(d.channelCount, 0);
    EXPECT_LE(d.channelCount, measurementDeviceChannels);
    EXPECT_GE(d.patchCount, 0);
    if (d.patchCount > 0) {
        // ASSERT leaves the function on a null array, so the loop below never indexes it.
        ASSERT_NE(d.patches, nullptr);
    }
    for (const auto &name : d.channelNames)
        EXPECT_LT(strnlen(name, sizeof(name)), sizeof(name));
    for (int i = 0; i < d.patchCount; ++i) {
        const MeasurementPatch &p = d.patches[i];
        EXPECT_LT(strnlen(p.sampleName, sizeof(p.sampleName)), sizeof(p.sampleName));
        EXPECT_LT(strnlen(p.controlText, sizeof(p.controlText)), sizeof(p.controlText));
        // Only a spectrum with a non-negative start is required to hold at least one value.
        if (p.spectrum.start >= 0) {
            EXPECT_GT(spectrumValueCount(&p.spectrum), 0) << "patch " << i;
        }
    }
}

} // namespace measurementtest

#endif
