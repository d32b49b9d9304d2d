#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

namespace orvello {

// One aisle of the shopping lists: a named set of product names, kept per
// user in users/{uid}/productGroups and, with the same keys, as the shared
// built-in set in systemProductGroups.
class ProductGroup {
public:
    ProductGroup() = default;
    ProductGroup(QString id, QString name, int sortOrder, QStringList items, bool isSystem)
        : id(std::move(id))
        , name(std::move(name))
        , sortOrder(sortOrder)
        , items(std::move(items))
        , isSystem(isSystem)
    {
    }

    QString id; // the document id, not stored in the map
    QString name;
    int sortOrder = 0;
    QStringList items;
    // A group copied from the built-in set; documents without the flag are
    // built-in ones.
    bool isSystem = true;

    // Never throws: a value of the wrong kind reads as that field's default,
    // and list elements that are not text are skipped, so one damaged group
    // does not hide the user's others.
    static ProductGroup fromFirestore(const QString& id, const docstore::Map& data);
    // `name`, `sortOrder`, `items` and `isSystem`.
    docstore::Map toFirestore() const;

    friend bool operator==(const ProductGroup&, const ProductGroup&) = default;
};

} // namespace orvello
