#pragma once

// Readers shared by the record converters. Each takes only a value of the
// expected kind and otherwise gives the fallback, so that a document written
// by an older build, or damaged by hand, reads as the documented defaults
// instead of failing the whole read.

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <initializer_list>
#include <optional>

namespace orvello::fields {

// The value under the first of `keys` that is present and not null.
inline const docstore::Value* find(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.find(QString::fromLatin1(key));
        if (it != map.end() && !it->second.isNull())
            return &it->second;
    }
    return nullptr;
}

inline const docstore::Value* find(const docstore::Map& map, const char* key) { return find(map, {key}); }

inline std::optional<QString> optString(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    const docstore::Value* v = find(map, keys);
    if (v && v->isString())
        return v->toString();
    return std::nullopt;
}
inline std::optional<QString> optString(const docstore::Map& map, const char* key) { return optString(map, {key}); }

inline QString string(const docstore::Map& map, const char* key, const QString& fallback = {})
{
    return optString(map, key).value_or(fallback);
}

inline std::optional<double> optDouble(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    const docstore::Value* v = find(map, keys);
    if (v && v->isNumber())
        return v->toDouble();
    return std::nullopt;
}
inline std::optional<double> optDouble(const docstore::Map& map, const char* key) { return optDouble(map, {key}); }

inline double number(const docstore::Map& map, const char* key, double fallback = 0)
{
    return optDouble(map, key).value_or(fallback);
}

// Whole numbers stored as doubles (some clients write every number that way)
// are taken when they are finite and within range.
inline std::optional<qint64> optInteger(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (!v)
        return std::nullopt;
    if (v->isInteger())
        return v->toInteger();
    if (v->isDouble()) {
        const double d = v->toDouble();
        if (d == d && d > -9.0e18 && d < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

inline bool boolean(const docstore::Map& map, const char* key, bool fallback = false)
{
    const docstore::Value* v = find(map, key);
    if (v && v->isBool())
        return v->toBool();
    return fallback;
}

inline QDateTime fromTimestamp(const docstore::Timestamp& t) { return t.toDateTime().toLocalTime(); }

inline docstore::Value timestamp(const QDateTime& dateTime) { return docstore::Timestamp::fromDateTime(dateTime); }

inline std::optional<QDateTime> optTimestamp(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (!v)
        return std::nullopt;
    if (const auto t = v->asTimestamp())
        return fromTimestamp(*t);
    return std::nullopt;
}

// A timestamp, or (as older documents hold) ISO-8601 text; text that is not
// a date-time counts as absent.
inline std::optional<QDateTime> optDateTime(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (!v)
        return std::nullopt;
    if (const auto t = v->asTimestamp())
        return fromTimestamp(*t);
    if (v->isString()) {
        QDateTime parsed = QDateTime::fromString(v->toString().trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed.toLocalTime();
    }
    return std::nullopt;
}

inline const docstore::Map* optMap(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (v && v->isMap())
        return &v->toMap();
    return nullptr;
}

inline const docstore::Array* optArray(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (v && v->isArray())
        return &v->toArray();
    return nullptr;
}

// Enumerations are stored by value name; matching is exact and follows the
// declaration order, so the first equal name wins.
template <typename E, std::size_t N>
std::optional<E> enumFromName(const std::array<const char*, N>& names, const QString& text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString enumName(const std::array<const char*, N>& names, E value)
{
    const auto i = std::size_t(value);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

} // namespace orvello::fields
