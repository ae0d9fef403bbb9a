/*
 * Gets a JPEG file's embedded ICC profile. The path overload opens the file and hands it to the
 * QFile overload. That overload checks the start-of-image marker and walks the marker segments. It
 * gathers the APP2 "ICC_PROFILE" chunks into slots numbered by their sequence byte. It joins them
 * only once every slot is filled.
 */
#include "ImageJpegProfile.h"

#include "Image.h"

#include "engine/kVR_ColorRegularFile.h"

#include <QFile>
#include <QVector>

#include <cstring>

namespace {

bool readBytes(QFile &file, char *buffer, qint64 count)
{
    // True only for a full read; a read cut short by the end of the file counts as failure.
    return file.read(buffer, count) == count;
}

bool readByte(QFile &file, unsigned char &value)
{
    char c;
    if (!file.getChar(&c))
        return false;
    value = static_cast<unsigned char>(c);
    return true;
}

} // namespace

bool readJpegProfile(const QString &path, Image &image)
{
    QFile file;
    return kVR_Color_openRegularFile(file, path) && readJpegProfile(file, image);
}

bool readJpegProfile(QFile &file, Image &image)
{
    if (!file.seek(0))
        return false;
    unsigned char soi[2];
    if (!readBytes(file, reinterpret_cast<char *>(soi), 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;

    QVector<QByteArray> chunks; // one entry per chunk, sized by the first count met
    QVector<bool> filled;
    // The 12-byte identifier, its terminating NUL included, as it appears at the start of an ICC
    // segment.
    static const char iccTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};

    for (;;) {
        // A marker: FF, any number of fill bytes FF, its code.
        unsigned char code = 0;
        if (!readByte(file, code) || code != 0xFF)
            break;
        while (code == 0xFF) {
            if (!readByte(file, code))
                break;
        }
        // A code still FF means the file ended among fill bytes. 00 is a stuffed byte, not a
        // marker. D9 and DA end the header, so no profile chunk can follow.
        if (code == 0xFF || code == 0x00 || code == 0xD9 || code == 0xDA)
            break;
        // Markers without a segment.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;
        unsigned char len[2];
        if (!readBytes(file, reinterpret_cast<char *>(len), 2))
            break;
        // The big-endian length counts its own two bytes: 0x0010 leaves 14 bytes of payload.
        const int length = (len[0] << 8) | len[1];
        if (length < 2)
            break;
        qint64 remaining = length - 2;

        // 16 bytes are needed for the length, the identifier, and the sequence and count bytes.
        if (code == 0xE2 && length > 15) {
            char tag[12];
            if (!readBytes(file, tag, 12))
                break;
            remaining -= 12;
            if (std::memcmp(tag, iccTag, 12) == 0) {
                unsigned char sequence = 0;
                unsigned char count = 0;
                if (!readByte(file, sequence) || !readByte(file, count))
                    break;
                remaining -= 2;
                // The first chunk's count sizes the table. A count of 0 makes an empty table,
                // which fails the check below.
                if (chunks.isEmpty()) {
                    chunks.resize(count);
                    filled.fill(false, count);
                }
                const int tableSize = chunks.size();
                if (length <= 16 || sequence < 1 || sequence > tableSize)
                    break;
                int entry = sequence - 1;
                // A repeated sequence number takes the first unfilled slot. With none free, its
                // data is skipped.
                if (filled[entry]) {
                    entry = -1;
                    for (int i = 0; i < qMin<int>(count, tableSize); ++i) {
                        if (!filled[i]) {
                            entry = i;
                            break;
                        }
                    }
                }
                if (entry >= 0) {
                    // E.g. a length of 100 carries 84 profile bytes.
                    const qint64 dataBytes = length - 16;
                    QByteArray data = file.read(dataBytes);
                    if (data.size() != dataBytes)
                        break;
                    chunks[entry] = data;
                    filled[entry] = true;
                    remaining -= dataBytes;
                }
                if (!filled.contains(false))
                    break;
            }
        }
        if (remaining > 0 && !file.seek(file.pos() + remaining))
            break;
        if (file.atEnd())
            break;
    }

    if (chunks.isEmpty() || filled.contains(false))
        return false;
    QByteArray profile;
    for (const QByteArray &chunk : chunks)
        profile += chunk;
    if (profile.isEmpty())
        return false;
    image.iccProfile = profile;
    return true;
}
