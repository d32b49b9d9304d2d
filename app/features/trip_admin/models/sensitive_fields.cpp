/*
 * Rewrites chosen values of a document map in place and leaves the rest as it was. The section and
 * element functions find a nested map, run transformSensitive over a copy and put the copy back;
 * transformSensitive hands each named value to transformText. The direction lies wholly in the
 * callback and no mark of a finished pass is kept, so a second pass applies the callback again.
 */
#include "app/features/trip_admin/models/sensitive_fields.h"

namespace orvello {

namespace {

void transformText(docstore::Value& value, const SensitiveTransform& transform)
{
    if (value.isString() && !value.toString().isEmpty())
        value = transform(value.toString());
}

// Uses find because operator[] would add a missing key to the map.
docstore::Value* valueAt(docstore::Map& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

void transformSensitive(docstore::Map& map, const SensitiveKeys& keys, const SensitiveTransform& transform)
{
    for (const char* key : keys.texts) {
        if (docstore::Value* v = valueAt(map, key))
            transformText(*v, transform);
    }
    for (const char* key : keys.textLists) {
        docstore::Value* v = valueAt(map, key);
        if (!v || !v->isArray())
            continue;
        // The copy replaces the stored list only after its last element. If transform throws
        // midway, this list is unchanged, but values handled before it keep their new text.
        docstore::Array list = v->toArray();
        for (docstore::Value& element : list)
            transformText(element, transform);
        *v = std::move(list);
    }
}

void transformSensitiveSection(
    docstore::Map& map, const char* key, const SensitiveKeys& keys, const SensitiveTransform& transform)
{
    docstore::Value* v = valueAt(map, key);
    if (!v || !v->isMap())
        return;
    docstore::Map section = v->toMap();
    transformSensitive(section, keys, transform);
    *v = std::move(section);
}

void transformSensitiveElements(
    docstore::Map& map, const char* key, const SensitiveKeys& keys, const SensitiveTransform& transform)
{
    docstore::Value* v = valueAt(map, key);
    if (!v || !v->isArray())
        return;
    docstore::Array list = v->toArray();
    // Elements that are not maps keep their place, so the list's length and order do not change.
    for (docstore::Value& element : list) {
        if (!element.isMap())
            continue;
        docstore::Map m = element.toMap();
        transformSensitive(m, keys, transform);
        element = std::move(m);
    }
    *v = std::move(list);
}

} // namespace orvello
