/*
 * Reads typed fields from a document while recording whether any stored value had the wrong kind.
 * Each reader first looks the key up through `present`, returns nothing for a missing or null
 * value, and clears a shared flag on a mismatch. Nothing sets that flag back, so a caller can read
 * every field first and test `ok()` once at the end.
 */
#include "app/shared/models/strict_fields.h"

#include "app/shared/models/document_fields.h"

#include <cmath>

namespace orvello::fields {

// The pointer refers into the caller's map, which this class holds by reference; the map must
// outlive the reader and stay unchanged while the pointer is in use.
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
    // Both failure and absence return nothing; only the flag tells them apart.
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
    if (v->isDouble()) {
        const double d = v->toDouble();
        // 3.0 gives 3, while 3.5, NaN and infinity are refused. The bounds lie just inside the
        // 64-bit range of about 9.22e18, because converting a double beyond that range is
        // undefined behaviour.
        if (std::isfinite(d) && d == std::floor(d) && d > -9.0e18 && d < 9.0e18)
            return qint64(d);
    }
    // Reached by other kinds and by doubles that failed the test above.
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
        return fromTimestamp(*t);
    ok_ = false;
    return std::nullopt;
}

std::optional<QStringList> StrictFields::texts(const char* key)
{
    const docstore::Value* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        ok_ = false;
        return std::nullopt;
    }
    QStringList out;
    for (const docstore::Value& e : v->toArray()) {
        // One bad element discards the whole list, so no partial result escapes. An empty array is
        // valid and gives an empty list, not nothing.
        if (!e.isString()) {
            ok_ = false;
            return std::nullopt;
        }
        out << e.toString();
    }
    return out;
}

} // namespace orvello::fields
