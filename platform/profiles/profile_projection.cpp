#include "platform/profiles/profile_projection.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace profiles {

namespace {

using docstore::Map;
using docstore::Value;

// The value under the first of `keys` that is present and not null, as the
// record readers take a current key before its older spelling.
const Value* find(const Map& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.find(QString::fromLatin1(key));
        if (it != map.end() && !it->second.isNull())
            return &it->second;
    }
    return nullptr;
}

// A flag that is not a boolean cannot say the owner wanted the field shown.
bool shown(const Map& profile, const char* flag)
{
    const Value* visibility = find(profile, {"visibility"});
    if (!visibility || !visibility->isMap())
        return false;
    const auto it = visibility->toMap().find(QString::fromLatin1(flag));
    return it != visibility->toMap().end() && it->second.isBool() && it->second.toBool();
}

constexpr std::array<const char*, 6> kIdentityKeys {"email", "emailNormalised", "displayName", "full_name", "isPending", "is_pending"};
constexpr std::array<const char*, 3> kPhotoKeys {"photoUrl", "photo_url", "avatar_url"};

// Each visibility flag with the document keys it covers.
struct Covered {
    const char* flag;
    std::initializer_list<const char*> keys;
};
const std::array<Covered, 15> kCovered {{
    {"phoneNumber", {"phoneNumber", "phone_number"}},
    {"homeAddress", {"homeAddress"}},
    {"workAddress", {"workAddress"}},
    {"whatsappNumber", {"whatsappNumber", "whatsapp_number"}},
    {"messagingHandles", {"messagingHandles"}},
    {"socialHandles", {"socialHandles", "social_handles"}},
    {"birthdayDayMonth", {"birthdayDay", "birthdayMonth"}},
    {"birthYear", {"birthYear"}},
    {"photoUrl", {"photoUrl", "photo_url", "avatar_url"}},
    {"company", {"company"}},
    {"jobTitle", {"jobTitle"}},
    {"department", {"department"}},
    {"website", {"website"}},
    {"timeZone", {"timeZone"}},
    {"preferredContactMethod", {"preferredContactMethod"}},
}};

void copyKey(const Map& from, Map& to, const char* key)
{
    const auto it = from.find(QString::fromLatin1(key));
    if (it != from.end())
        to.insert(*it);
}

} // namespace

ProfileView profileViewOf(const Map& profile, const QString& viewerUid)
{
    // Failing closed: a choice that is not text, or custom sharing whose
    // exclusions cannot be read, shows everyone the minimal profile; only an
    // absent choice, or a name this build does not know, is public.
    const Value* sharing = find(profile, {"profileSharing", "profile_sharing"});
    if (!sharing)
        return ProfileView::Filtered;
    if (!sharing->isString())
        return ProfileView::Minimal;
    const QString mode = sharing->toString();
    if (mode == u"minimal")
        return ProfileView::Minimal;
    if (mode != u"custom")
        return ProfileView::Filtered;
    const Value* exclusions = find(profile, {"sharingExclusions", "sharing_exclusions"});
    if (!exclusions)
        return ProfileView::Filtered;
    if (!exclusions->isArray())
        return ProfileView::Minimal;
    for (const Value& id : exclusions->toArray())
        if (id.isString() && id.toString() == viewerUid)
            return ProfileView::MinimalWithoutPhoto;
    return ProfileView::Filtered;
}

Map projectProfile(const Map& profile, const QString& viewerUid)
{
    const ProfileView view = profileViewOf(profile, viewerUid);
    if (view != ProfileView::Filtered) {
        Map out;
        for (const char* key : kIdentityKeys)
            copyKey(profile, out, key);
        if (view == ProfileView::Minimal && shown(profile, "photoUrl"))
            for (const char* key : kPhotoKeys)
                copyKey(profile, out, key);
        return out;
    }
    Map out = profile;
    for (const Covered& covered : kCovered)
        if (!shown(profile, covered.flag))
            for (const char* key : covered.keys)
                out.erase(QString::fromLatin1(key));
    return out;
}

} // namespace profiles
