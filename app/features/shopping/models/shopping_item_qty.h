#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// The quantity of one item as entered, imported or generated.
class ShoppingItemQty {
public:
    std::optional<qint64> itemCount;
    std::optional<double> size;
    std::optional<QString> sizeUnit;

    // "500g", "1,5 kg", " 750 g " -> a size and perhaps a unit, never a
    // count; anything else (absent, blank, "2 x 500g", "750 g.") -> nothing.
    static std::optional<ShoppingItemQty> fromString(const std::optional<QString>& text);
    // {itemCount, size, sizeUnit}, nulls included.
    docstore::Map toFields() const;

    friend bool operator==(const ShoppingItemQty&, const ShoppingItemQty&) = default;
};

// The label every tile, export and merge shows: "2 × 500g", "3", "1.5kg",
// or nothing without a count of at least 1 and a size above 0.
std::optional<QString> shoppingQuantityLabel(
    const std::optional<qint64>& itemCount, const std::optional<double>& size, const std::optional<QString>& sizeUnit);
// A size as the label writes it: 500, 1.5, 1.3 for 1.26.
QString shoppingSizeText(double size);

} // namespace orvello
