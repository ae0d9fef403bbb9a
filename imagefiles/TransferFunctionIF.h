#ifndef TRANSFERFUNCTIONIF_H
#define TRANSFERFUNCTIONIF_H

#include <cstdint>

// Up to three 16-bit transfer curves of an image (TIFF tag 301).
class TransferFunctionIF
{
public:
    virtual ~TransferFunctionIF() = default;

    // Releases every curve; both counts become 0.
    virtual void clear() = 0;
    // 0 to 3.
    virtual int curveCount() const = 0;
    // Entries per curve.
    virtual int entryCount() const = 0;
    // Curve index with entryCount values, owned by the object; null when
    // index is not in 0 .. curveCount - 1.
    virtual const std::uint16_t *curve(int index) const = 0;
};

#endif
