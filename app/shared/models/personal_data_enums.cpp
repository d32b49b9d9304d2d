// Stored names and labels of the personal-data enumerations.
#include "app/shared/models/document_fields.h"
#include "app/shared/models/preferred_contact_method.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/relationship.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Entries pair with the enumerators by position, so the order must follow the enum declaration:
// `signal` is value 3 and finds "signal". These are stored names, so changing one makes existing
// documents read as unknown.
constexpr std::array<const char*, 6> contactMethodNames {"email", "phone", "whatsapp", "signal", "telegram", "any"};
// Display texts in the same order as the names. They may be reworded freely because parsing uses
// the names table alone; `any` shows as "No preference".
constexpr std::array<const char*, 6> contactMethodLabels {
    "Email", "Phone call", "WhatsApp", "Signal", "Telegram", "No preference"};
// The enumerator is `public_` because `public` is a C++ keyword; the stored name has no
// underscore.
constexpr std::array<const char*, 3> sharingNames {"public", "minimal", "custom"};
// Same positional rule: `friend_` is value 7 and is stored as "friend". A new relationship needs
// an entry at the matching place both here and in the labels.
constexpr std::array<const char*, 10> relationshipNames {"spouse", "civilPartner", "partner", "parent", "child",
    "sibling", "familyOther", "friend", "businessPartner", "other"};
constexpr std::array<const char*, 10> relationshipLabels {"Spouse", "Civil Partner", "Partner", "Parent", "Child",
    "Sibling", "Other Family", "Friend", "Business Partner", "Other"};

} // namespace

QString preferredContactMethodName(PreferredContactMethod method)
{
    return fields::enumName(contactMethodNames, method);
}

QString label(PreferredContactMethod method) { return fields::enumName(contactMethodLabels, method); }

QString toString(PreferredContactMethod method)
{
    // Built from the stored name, not the label, giving for example "PreferredContactMethod.any".
    return u"PreferredContactMethod."_s + preferredContactMethodName(method);
}

std::optional<PreferredContactMethod> preferredContactMethodFromFirestore(const std::optional<QString>& name)
{
    // Keeps a choice never made apart from one that cannot be read: no name gives nothing, while
    // "fax" gives `any`.
    if (!name)
        return std::nullopt;
    return fields::enumFromName<PreferredContactMethod>(contactMethodNames, *name)
        .value_or(PreferredContactMethod::any);
}

QString profileSharingName(ProfileSharing sharing) { return fields::enumName(sharingNames, sharing); }

QString toString(ProfileSharing sharing) { return u"ProfileSharing."_s + profileSharingName(sharing); }

QString meaning(ProfileSharing sharing)
{
    // There is no default case, so a compiler with switch warnings on can point out an enumerator
    // that lacks a description.
    switch (sharing) {
    case ProfileSharing::public_:
        return u"Public — all group members can see your details"_s;
    case ProfileSharing::minimal:
        return u"Minimal — name and email only"_s;
    case ProfileSharing::custom:
        return u"Custom — restrict specific people"_s;
    }
    // Reached only by a value outside the three enumerators, and gives a null string.
    return {};
}

ProfileSharing profileSharingFromString(const std::optional<QString>& name)
{
    if (!name)
        return ProfileSharing::public_;
    // A name we cannot read must not open the profile to everyone, and the
    // next save of the whole record would store whatever we read here.
    return fields::enumFromName<ProfileSharing>(sharingNames, *name).value_or(ProfileSharing::minimal);
}

QString relationshipName(Relationship relationship) { return fields::enumName(relationshipNames, relationship); }

QString label(Relationship relationship) { return fields::enumName(relationshipLabels, relationship); }

QString toString(Relationship relationship) { return u"Relationship."_s + relationshipName(relationship); }

// Relies on declaration order: `familyOther` is 6, so `child` (4) is family and `friend_` (7) is
// not. A new family value must be declared before `familyOther`, or it will not count as one.
bool isFamily(Relationship relationship) { return int(relationship) <= int(Relationship::familyOther); }

Relationship relationshipFromFirestore(const std::optional<QString>& name)
{
    if (!name)
        return Relationship::other;
    return fields::enumFromName<Relationship>(relationshipNames, *name).value_or(Relationship::other);
}

} // namespace orvello
