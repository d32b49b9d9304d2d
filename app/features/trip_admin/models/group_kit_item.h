#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// Something the group as a whole takes (groupKitList), and who brings it.
class GroupKitItem {
public:
    // The document id; not part of the map. Empty for an item not added yet.
    QString id;
    QString title;
    std::optional<QString> notes;
    int quantity = 1;
    QStringList assignedTo;
    bool isProvided = false;
    // The member who added it.
    QString addedBy;
    // Ascending; two items may share one (additions are counted, not
    // locked).
    int sortOrder = 0;

    // Every field but the notes is always written.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // field's default.
    static GroupKitItem fromMap(const QString& id, const docstore::Map& map);

    friend bool operator==(const GroupKitItem&, const GroupKitItem&) = default;
};

} // namespace orvello
