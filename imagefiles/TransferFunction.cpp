/*
 * Holds up to three 16-bit transfer curves of one common length as owned copies. Both copy
 * constructors and both assignments go through the pointer constructor, which reads the source
 * only through the TransferFunctionIF accessors. Assignment builds a temporary and swaps it in, so
 * the target changes only once the copy exists.
 */
#include "TransferFunction.h"

#include <utility>

TransferFunction::TransferFunction(int entries, const std::uint16_t *curve0,
                                   const std::uint16_t *curve1, const std::uint16_t *curve2)
{
    const std::uint16_t *curves[3] = {curve0, curve1, curve2};
    int count = 0;
    // Counting stops at the first null pointer, so with curve1 null and curve2 set only curve0 is
    // kept.
    while (count < 3 && curves[count])
        ++count;
    // Returns before setting m_entryCount, so the object stays empty: 0 entries and no curves,
    // never a count with nothing behind it.
    if (count == 0 || entries <= 0)
        return;
    m_entryCount = entries;
    for (int i = 0; i < count; ++i)
        m_curves.emplace_back(curves[i], curves[i] + entries);
}

TransferFunction::TransferFunction(const TransferFunctionIF &source)
    : TransferFunction(source.entryCount(), source.curve(0), source.curve(1), source.curve(2))
{
}

TransferFunction::TransferFunction(const TransferFunction &source)
    : TransferFunction(static_cast<const TransferFunctionIF &>(source))
{
}

TransferFunction &TransferFunction::operator=(const TransferFunctionIF &source)
{
    if (&source != this) {
        TransferFunction copy(source);
        swap(copy);
    }
    return *this;
}

TransferFunction &TransferFunction::operator=(const TransferFunction &source)
{
    return operator=(static_cast<const TransferFunctionIF &>(source));
}

TransferFunction::~TransferFunction() = default;

// Exchanges the count and the curve vectors together, so both objects keep a count that matches
// their own curves.
void TransferFunction::swap(TransferFunction &other) noexcept
{
    std::swap(m_entryCount, other.m_entryCount);
    m_curves.swap(other.m_curves);
}

void TransferFunction::clear()
{
    m_curves.clear();
    m_entryCount = 0;
}

int TransferFunction::curveCount() const
{
    return int(m_curves.size());
}

int TransferFunction::entryCount() const
{
    return m_entryCount;
}

const std::uint16_t *TransferFunction::curve(int index) const
{
    if (index < 0 || index >= curveCount())
        return nullptr;
    return m_curves[std::size_t(index)].data();
}
