#ifndef KVR_COLORICCBYTES_H
#define KVR_COLORICCBYTES_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// Reading ICC profile bytes directly. Every size, count and offset is taken
// from untrusted data: these functions check them against the bytes at hand
// and answer "not well formed" (false, empty) instead of reading outside.

// True when the bytes hold a structurally sound ICC profile: a 128-byte
// header with the 'acsp' magic, a declared size of at least the header and
// tag count and at most the bytes given, a tag table inside the declared size,
// and every tag's data inside the declared size. Tag contents are not
// checked here.
bool kVR_Color_isWellFormedIcc(const QByteArray &profile);

// The text of a profile description tag (type, reserved word and body as
// stored): the ASCII part of a 'desc' text description, the en-US record of a
// 'mluc' multi-localised text (no other language is taken in its place), or
// the text of a 'text' tag. Text ends at the first NUL; byte texts are read as
// UTF-8, 'mluc' records as UTF-16BE. Empty for any other type and for a tag
// whose counts or offsets leave its bytes.
QString kVR_Color_descriptionOfTag(const QByteArray &tag);

// The first XYZ number of an 'XYZ ' tag (type, reserved word and body as
// stored), in xyz[0..2]. False when the type is not 'XYZ ' or the tag is too
// short to hold one number.
bool kVR_Color_xyzOfTag(const QByteArray &tag, double *xyz);

// Replaces the first XYZ number of an 'XYZ ' tag by three s15Fixed16 values.
// False (tag unchanged) when the tag is not an XYZ tag holding a number.
bool kVR_Color_setXyzOfTag(QByteArray &tag, const std::int32_t *fixed);

// A value as ICC s15Fixed16: floor(v * 65536 + 0.5), clamped to the range of
// the encoding; NaN gives 0.
std::int32_t kVR_Color_toS15Fixed16(double value);

#endif
