#include "app/features/shopping/models/shopping_record_fields.h"

#include "app/shared/models/document_fields.h"

#include <cmath>

namespace orvello::shopping {

const docstore::Value* StrictFields::present(const char* key) const
{
    const auto it = data_.find(QString::fromLatin1(key));
    if (it == data_.end() || it->second.isNull())
        return nullptr;
    return &it->second;
}

std::optional<QString> StrictFields::text(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isString()) {
        ok_ = false;
        return std::nullopt;
    }
    return v->toString();
}

std::optional<qint64> StrictFields::whole(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (v->isInteger())
        return v->toInteger();
    // Some clients write every number as a double; a whole one still counts.
    if (v->isDouble()) {
        const double d = v->toDouble();
        if (std::isfinite(d) && d == std::floor(d) && d > -9.0e18 && d < 9.0e18)
            return qint64(d);
    }
    ok_ = false;
    return std::nullopt;
}

std::optional<double> StrictFields::number(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isNumber()) {
        ok_ = false;
        return std::nullopt;
    }
    return v->toDouble();
}

std::optional<bool> StrictFields::boolean(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isBool()) {
        ok_ = false;
        return std::nullopt;
    }
    return v->toBool();
}

std::optional<QDateTime> StrictFields::time(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (const auto t = v->asTimestamp())
        return fields::fromTimestamp(*t);
    ok_ = false;
    return std::nullopt;
}

ShoppingItemQty StrictFields::quantity()
{
    ShoppingItemQty qty;
    qty.itemCount = whole("itemCount");
    qty.size = number("size");
    qty.sizeUnit = text("sizeUnit");
    if (qty.itemCount || qty.size || qty.sizeUnit)
        return qty;
    // The older form is only ever read, so a damaged one just means no
    // quantity rather than an unreadable item.
    const docstore::Value* legacy = present("quantity");
    if (legacy && legacy->isString()) {
        if (std::optional<ShoppingItemQty> parsed = sizeFromText(legacy->toString()))
            return *parsed;
    }
    return qty;
}

} // namespace orvello::shopping
