#ifndef TRANSFERFUNCTION_H
#define TRANSFERFUNCTION_H

#include "TransferFunctionIF.h"

#include <vector>

class TransferFunction : public TransferFunctionIF
{
public:
    // The curves are the leading non-null ones of curve0, curve1, curve2,
    // each with `entries` values, copied. With no curve or no entries the
    // object holds nothing (the default is the empty transfer function).
    explicit TransferFunction(int entries = 0, const std::uint16_t *curve0 = nullptr,
                              const std::uint16_t *curve1 = nullptr,
                              const std::uint16_t *curve2 = nullptr);
    TransferFunction(const TransferFunctionIF &source);
    TransferFunction(const TransferFunction &source);
    TransferFunction &operator=(const TransferFunctionIF &source);
    TransferFunction &operator=(const TransferFunction &source);
    ~TransferFunction() override;

    void swap(TransferFunction &other) noexcept;

    void clear() override;
    int curveCount() const override;
    int entryCount() const override;
    const std::uint16_t *curve(int index) const override;

private:
    int m_entryCount = 0;
    std::vector<std::vector<std::uint16_t>> m_curves;
};

#endif
