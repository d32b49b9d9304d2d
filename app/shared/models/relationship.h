#pragma once

#include <QString>

#include <optional>

namespace orvello {

// The first seven values are family; lists put family first.
enum class Relationship {
    spouse,
    civilPartner,
    partner,
    parent,
    child,
    sibling,
    familyOther,
    friend_,
    businessPartner,
    other
};

// The stored names; `friend_` is stored as "friend".
QString relationshipName(Relationship relationship);
QString label(Relationship relationship);
QString toString(Relationship relationship);
bool isFamily(Relationship relationship);
// Null and unknown names (matched exactly: "Parent" is unknown) are `other`.
Relationship relationshipFromFirestore(const std::optional<QString>& name);

} // namespace orvello
