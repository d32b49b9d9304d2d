#include "server/profile_views.h"

#include "platform/profiles/profile_projection.h"

#include <array>

namespace orvello::server {

namespace {

using docstore::Map;
using docstore::Value;

// What another person's app reads of a profile: the identity, the
// personal-data fields (cut by their flags before this), the do-not-contact
// flags, and the sharing choices the reader projects with.
constexpr std::array<const char*, 31> kSharedKeys {"email", "emailNormalised", "displayName", "full_name", "photoUrl",
    "photo_url", "avatar_url", "phoneNumber", "phone_number", "whatsappNumber", "whatsapp_number", "homeAddress",
    "workAddress", "messagingHandles", "socialHandles", "social_handles", "birthdayDay", "birthdayMonth", "birthYear",
    "company", "jobTitle", "department", "website", "timeZone", "preferredContactMethod", "doNotContact",
    "visibility", "profileSharing", "profile_sharing", "isPending", "is_pending"};

// A guest's invitation: which groups it was added to, and when.
constexpr std::array<const char*, 4> kGuestKeys {"invitedToGroups", "invited_to_groups", "inviteSentAt", "createdAt"};

constexpr std::array<const char*, 3> kHouseholdKeys {"householdId", "household_id", "pendingHouseholdInviteId"};

constexpr std::array<const char*, 4> kNetWorthTotalKeys {"nwAssets", "nwDebts", "nwPotential", "nwUpdatedAt"};

bool isGuest(const Map& profile)
{
    for (const char* key : {"isPending", "is_pending"}) {
        const auto it = profile.find(QString::fromLatin1(key));
        if (it != profile.end() && it->second.isBool() && it->second.toBool())
            return true;
    }
    return false;
}

void copyKey(const Map& from, Map& to, const char* key)
{
    const auto it = from.find(QString::fromLatin1(key));
    if (it != from.end())
        to.insert(*it);
}

QString textOf(const Map& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it != map.end() && it->second.isString() ? it->second.toString() : QString();
}

} // namespace

QString profileOwnerOf(const QString& path)
{
    const QStringList segments = path.split(u'/');
    if (segments.size() != 2 || segments[0] != u"users" || segments[1].isEmpty())
        return {};
    return segments[1];
}

QStringList householdsNamedBy(const Map& profile)
{
    QStringList out;
    for (const char* key : kHouseholdKeys) {
        const QString id = textOf(profile, key);
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    }
    return out;
}

Map profileShownTo(const Map& profile, const ProfileViewer& viewer)
{
    const profiles::ProfileView view = profiles::profileViewOf(profile, viewer.uid);
    const Map seen = profiles::projectProfile(profile, viewer.uid);
    Map out;
    for (const char* key : kSharedKeys)
        copyKey(seen, out, key);
    if (isGuest(profile))
        for (const char* key : kGuestKeys)
            copyKey(profile, out, key);
    if (viewer.sharesGroup)
        copyKey(profile, out, "paypalEmail");
    bool sameHousehold = false;
    for (const char* key : kHouseholdKeys)
        if (viewer.households.contains(textOf(profile, key)) && !textOf(profile, key).isEmpty()) {
            copyKey(profile, out, key);
            sameHousehold = true;
        }
    // The published net-worth totals feed a partner's household view: they
    // go to the owner's household and no further, and only as far as the
    // owner's sharing choice lets the rest of the profile go.
    if (sameHousehold)
        for (const char* key : kNetWorthTotalKeys)
            copyKey(seen, out, key);
    if (view != profiles::ProfileView::Filtered) {
        out[QStringLiteral("profileSharing")] = Value(QStringLiteral("minimal"));
        out.erase(QStringLiteral("profile_sharing"));
        // The photo's flag alone, so that the reader's own projection keeps
        // the photo this view kept.
        if (seen.count(QStringLiteral("photoUrl")) || seen.count(QStringLiteral("photo_url")))
            out[QStringLiteral("visibility")] = Value(Map {{QStringLiteral("photoUrl"), Value(true)}});
    }
    return out;
}

} // namespace orvello::server
