#pragma once

// Which stored values of the traveller records are kept encrypted. The
// records hold plain values; the repositories pass a document map through
// transformSensitive on the way to the store (encrypting) and back
// (decrypting), so that exactly these values, and each of them once, are
// changed. Each record with such values names them in sensitiveKeys().

#include "platform/docstore/value.h"

#include <QString>

#include <functional>
#include <span>

namespace orvello {

struct SensitiveKeys {
    // Text values encrypted whole.
    std::span<const char* const> texts;
    // Lists of texts whose elements are encrypted one by one.
    std::span<const char* const> textLists;
};

// Turns one non-empty stored text into another. It may throw (no key to
// encrypt with): the walk then stops and the error reaches the caller, who
// must not store the half-changed map.
using SensitiveTransform = std::function<QString(const QString&)>;

// Applies `transform` to the values `keys` names in `map`. Values that are
// missing, empty or not texts are left as they are: an empty value has no
// encrypted form, and a damaged one is not the walk's to repair.
void transformSensitive(docstore::Map& map, const SensitiveKeys& keys, const SensitiveTransform& transform);

// The same for the map under `key` (a section), and for every map element
// of the list under `key` (contacts, policies).
void transformSensitiveSection(
    docstore::Map& map, const char* key, const SensitiveKeys& keys, const SensitiveTransform& transform);
void transformSensitiveElements(
    docstore::Map& map, const char* key, const SensitiveKeys& keys, const SensitiveTransform& transform);

} // namespace orvello
