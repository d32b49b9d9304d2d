#pragma once

// Readers and writers the traveller records share beyond app/shared's: the
// records here are read with fromMap and written with toMap, and a section
// that is set is always written, even when it holds nothing, so that a merge
// write clears what the traveller cleared instead of keeping the stored copy.

#include "app/shared/models/document_fields.h"

#include <optional>
#include <vector>

namespace orvello::trip_fields {

template <typename Record>
std::optional<Record> optRecord(const docstore::Map& map, const char* key)
{
    if (const docstore::Map* m = fields::optMap(map, key))
        return Record::fromMap(*m);
    return std::nullopt;
}

// Elements that are not maps are skipped.
template <typename Record>
std::vector<Record> records(const docstore::Map& map, const char* key)
{
    std::vector<Record> out;
    if (const docstore::Array* list = fields::optArray(map, key)) {
        for (const docstore::Value& e : *list) {
            if (e.isMap())
                out.push_back(Record::fromMap(e.toMap()));
        }
    }
    return out;
}

template <typename Record>
docstore::Array recordArray(const std::vector<Record>& list)
{
    docstore::Array out;
    out.reserve(list.size());
    for (const Record& r : list)
        out.emplace_back(r.toMap());
    return out;
}

template <typename Record>
void putRecord(docstore::Map& map, const char* key, const std::optional<Record>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = value->toMap();
}

// A flag that may be unanswered: anything but a boolean reads as unanswered.
inline std::optional<bool> optBool(const docstore::Map& map, const char* key)
{
    const docstore::Value* v = fields::find(map, key);
    if (v && v->isBool())
        return v->toBool();
    return std::nullopt;
}

inline void putBool(docstore::Map& map, const char* key, const std::optional<bool>& value)
{
    if (value)
        map[QString::fromLatin1(key)] = *value;
}

inline bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

} // namespace orvello::trip_fields
