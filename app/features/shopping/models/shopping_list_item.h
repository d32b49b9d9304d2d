#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// One item of a list, shoppingLists/{listId}/items/{id}.
class ShoppingListItem {
public:
    QString id;
    QString name;
    std::optional<qint64> itemCount;
    std::optional<double> size;
    std::optional<QString> sizeUnit;
    std::optional<QString> notes;
    std::optional<QString> barcode;
    bool ticked = false;
    qint64 sortOrder = 0;
    std::optional<QString> imageUrl;

    // Never throws; nothing without a text `name` or with an optional field
    // of the wrong kind. Without any of the three quantity keys, an older
    // `quantity` text such as "500g" gives the size and unit.
    static std::optional<ShoppingListItem> fromJson(const QString& id, const docstore::Map& data);
    std::optional<QString> quantityLabel() const;

    friend bool operator==(const ShoppingListItem&, const ShoppingListItem&) = default;
};

} // namespace orvello
