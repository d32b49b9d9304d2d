/*
 * Reads and writes a product group document, with the id supplied by the caller and kept out of
 * the map. Reading starts from a default group and overwrites only what is usable, so a damaged
 * field costs that field alone.
 */
#include "app/shared/models/product_group.h"

#include "app/shared/models/document_fields.h"

#include <limits>

namespace orvello {

ProductGroup ProductGroup::fromFirestore(const QString& id, const docstore::Map& data)
{
    ProductGroup group;
    group.id = id;
    group.name = fields::string(data, "name");
    if (const auto order = fields::optInteger(data, "sortOrder")) {
        // The stored integer is 64-bit and must be checked before narrowing: 3000000000 does not
        // fit an int, so sortOrder stays 0 instead of taking a wrapped value.
        if (*order >= std::numeric_limits<int>::min() && *order <= std::numeric_limits<int>::max())
            group.sortOrder = int(*order);
    }
    if (const docstore::Array* items = fields::optArray(data, "items")) {
        for (const docstore::Value& item : *items) {
            if (item.isString())
                group.items << item.toString();
        }
    }
    group.isSystem = fields::boolean(data, "isSystem", true);
    return group;
}

docstore::Map ProductGroup::toFirestore() const
{
    docstore::Array list;
    list.reserve(std::size_t(items.size()));
    for (const QString& item : items)
        list.emplace_back(item);
    docstore::Map m;
    m[QStringLiteral("name")] = name;
    // Widened back to the 64-bit integer type that reading expects.
    m[QStringLiteral("sortOrder")] = qint64(sortOrder);
    m[QStringLiteral("items")] = std::move(list);
    m[QStringLiteral("isSystem")] = isSystem;
    return m;
}

} // namespace orvello
