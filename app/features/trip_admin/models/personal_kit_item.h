#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// One entry of a member's own kit list (trip_profiles/{uid}/personal_kit).
class PersonalKitItem {
public:
    // Where an item came from: the member's own, or taken over from the
    // group's suggested list.
    static inline const QString kSourcePersonal = QStringLiteral("personal");
    static inline const QString kSourceSuggested = QStringLiteral("suggested");

    // The document id; not part of the map. Empty for an item not added yet.
    QString id;
    QString title;
    // One of the kit category names, though any text is kept as it is.
    std::optional<QString> category;
    std::optional<QString> notes;
    // Packed.
    bool isChecked = false;
    QString source = kSourcePersonal;
    int sortOrder = 0;

    // Every field but the category and the notes is always written.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // field's default.
    static PersonalKitItem fromMap(const QString& id, const docstore::Map& map);

    friend bool operator==(const PersonalKitItem&, const PersonalKitItem&) = default;
};

} // namespace orvello
