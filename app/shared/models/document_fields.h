#pragma once

// Readers shared by the record converters. Each takes only a value of the
// expected kind and otherwise gives the fallback, so that a document written
// by an older build, or damaged by hand, reads as the documented defaults
// instead of failing the whole read.

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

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

// A flag that hides something from other people: absent or null is the
// writer's "not hidden", but a value that is not a boolean cannot say the
// owner wanted it shown, so it reads as hidden.
inline bool privacyFlag(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (!v)
        return false;
    return v->isBool() ? v->toBool() : true;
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

// A whole number that fits an int; anything else counts as absent.
inline std::optional<int> optInt(const docstore::Map& map, const char* key)
{
    const auto v = optInteger(map, key);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

// The text elements of `list`; other elements are skipped.
inline QStringList strings(const docstore::Array& list)
{
    QStringList out;
    for (const docstore::Value& e : list) {
        if (e.isString())
            out << e.toString();
    }
    return out;
}

// The text elements of the list under the first present key; a value there
// that is not a list reads as empty.
inline QStringList stringList(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    const docstore::Value* v = find(map, keys);
    if (!v || !v->isArray())
        return {};
    return strings(v->toArray());
}
inline QStringList stringList(const docstore::Map& map, const char* key) { return stringList(map, {key}); }

// As stringList, but absent (null) when the key holds no list at all, so
// that an empty stored list stays apart from a missing one.
inline std::optional<QStringList> optStringList(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = find(map, key);
    if (!v || !v->isArray())
        return std::nullopt;
    return strings(v->toArray());
}

inline docstore::Array stringArray(const QStringList& list)
{
    docstore::Array out;
    out.reserve(std::size_t(list.size()));
    for (const QString& s : list)
        out.emplace_back(s);
    return out;
}

// The records under the first present key, read with Record::fromJson;
// elements that are not maps are skipped.
template <typename Record>
std::vector<Record> records(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    std::vector<Record> out;
    const docstore::Value* v = find(map, keys);
    if (!v || !v->isArray())
        return out;
    for (const docstore::Value& e : v->toArray()) {
        if (e.isMap())
            out.push_back(Record::fromJson(e.toMap()));
    }
    return out;
}
template <typename Record>
std::vector<Record> records(const docstore::Map& map, const char* key)
{
    return records<Record>(map, {key});
}

template <typename Record>
std::optional<Record> optRecord(const docstore::Map& map, const char* key)
{
    if (const docstore::Map* m = optMap(map, key))
        return Record::fromJson(*m);
    return std::nullopt;
}

template <typename Record>
docstore::Array recordArray(const std::vector<Record>& list)
{
    docstore::Array out;
    out.reserve(list.size());
    for (const Record& r : list)
        out.emplace_back(r.toJson());
    return out;
}

// Writers for optional fields: an absent value writes no key at all, so a
// merge keeps what is stored and a new document stays small.
inline void put(docstore::Map& map, const char* key, const std::optional<QString>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = *value;
}
inline void put(docstore::Map& map, const char* key, const std::optional<int>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = qint64(*value);
}
inline void put(docstore::Map& map, const char* key, const std::optional<double>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = *value;
}
inline void put(docstore::Map& map, const char* key, const std::optional<QDateTime>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = timestamp(*value);
}
// A record that says it is empty (an address with no line filled in) is
// left out as well.
template <typename Record>
    requires requires(const Record& r) { r.toJson(); }
void put(docstore::Map& map, const char* key, const std::optional<Record>& value)
{
    if (!value)
        return;
    if constexpr (requires { value->isEmpty(); }) {
        if (value->isEmpty())
            return;
    }
    map[QString::fromLatin1(key)] = value->toJson();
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
