#pragma once

// What the shopping readers share. Unlike the lenient readers of
// document_fields.h, a stored value of the wrong kind makes the whole
// document unreadable: a list whose counter is a text was not written by
// this app, and guessing at it would show numbers nobody stored.

#include "app/features/shopping/models/shopping_item_qty.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello::shopping {

// The size and unit of a text such as "500g" or "1,5 kg"; never a count.
std::optional<ShoppingItemQty> sizeFromText(const QString& text);

class StrictFields {
public:
    explicit StrictFields(const docstore::Map& data)
        : data_(data)
    {
    }

    // False once any read met a value of the wrong kind.
    bool ok() const { return ok_; }

    // Absent and null alike give nothing.
    std::optional<QString> text(const char* key);
    std::optional<qint64> whole(const char* key);
    std::optional<double> number(const char* key);
    std::optional<bool> boolean(const char* key);
    std::optional<QDateTime> time(const char* key);

    // The item quantity keys, with the older `quantity` text as fallback
    // when all three are null.
    ShoppingItemQty quantity();

private:
    const docstore::Value* present(const char* key) const;
    const docstore::Map& data_;
    bool ok_ = true;
};

} // namespace orvello::shopping
