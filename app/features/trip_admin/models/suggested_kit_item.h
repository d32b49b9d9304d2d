#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// One entry of the group's suggested kit list, which the admins keep and
// each member may take over into their own list.
class SuggestedKitItem {
public:
    // The document id; not part of the map. Empty for an item not added yet.
    QString id;
    QString title;
    // As for a personal kit item.
    std::optional<QString> category;
    std::optional<QString> notes;
    int sortOrder = 0;

    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // field's default.
    static SuggestedKitItem fromMap(const QString& id, const docstore::Map& map);

    friend bool operator==(const SuggestedKitItem&, const SuggestedKitItem&) = default;
};

} // namespace orvello
