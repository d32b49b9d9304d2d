/*
 * Maps social platforms to stored names, labels and profile addresses, and converts a handle to
 * and from its map. Parallel tables, one entry per platform, supply all of the texts. The handle
 * is stored exactly as given; a leading "@" is removed only while an address is being built.
 */
#include "app/shared/models/social_handle.h"

#include "app/shared/models/document_fields.h"

#include <array>

namespace orvello {

namespace {

// This table and the three below follow the order of `SocialPlatform`. Adding a platform means
// adding an entry at the same position in each, or a handle would be paired with another site's
// address.
constexpr std::array<const char*, 7> platformNames {
    "twitterX", "instagram", "linkedin", "facebook", "tiktok", "youtube", "snapchat"};
constexpr std::array<const char*, 7> platformLabels {
    "Twitter / X", "Instagram", "LinkedIn", "Facebook", "TikTok", "YouTube", "Snapchat"};
// Site root and the path that precedes the handle on each platform.
constexpr std::array<const char*, 7> profileSites {"https://x.com", "https://www.instagram.com",
    "https://www.linkedin.com", "https://www.facebook.com", "https://www.tiktok.com", "https://www.youtube.com",
    "https://www.snapchat.com"};
// Some paths end in "@" because the site expects it before the name, so the handle must arrive
// without its own.
constexpr std::array<const char*, 7> profilePaths {"/", "/", "/in/", "/", "/@", "/@", "/add/"};

} // namespace

QString socialPlatformName(SocialPlatform platform) { return fields::enumName(platformNames, platform); }

QString label(SocialPlatform platform) { return fields::enumName(platformLabels, platform); }

QString toString(SocialPlatform platform) { return QStringLiteral("SocialPlatform.") + socialPlatformName(platform); }

std::optional<SocialPlatform> socialPlatformFromFirestore(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    return fields::enumFromName<SocialPlatform>(platformNames, *name).value_or(SocialPlatform::twitterX);
}

QString profileUrl(SocialPlatform platform, const QString& handle)
{
    // For TikTok, "@ann" and "ann" both end in "/@ann"; "@@ann" loses just one sign and ends in
    // "/@@ann".
    const QString bare = handle.startsWith(QLatin1Char('@')) ? handle.mid(1) : handle;
    // The name lookup serves here as a plain table lookup by platform.
    return fields::enumName(profileSites, platform) + fields::enumName(profilePaths, platform) + bare;
}

SocialHandle SocialHandle::fromJson(const docstore::Map& map)
{
    // A handle must have a platform, so the null that `socialPlatformFromFirestore` passes through
    // becomes `twitterX` here, just like an unknown name.
    return SocialHandle(socialPlatformFromFirestore(fields::optString(map, "platform")).value_or(SocialPlatform::twitterX),
        fields::string(map, "handle"));
}

docstore::Map SocialHandle::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("platform")] = socialPlatformName(platform);
    m[QStringLiteral("handle")] = handle;
    return m;
}

} // namespace orvello
