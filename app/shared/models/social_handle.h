#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

enum class SocialPlatform { twitterX, instagram, linkedin, facebook, tiktok, youtube, snapchat };

QString socialPlatformName(SocialPlatform platform);
QString label(SocialPlatform platform);
QString toString(SocialPlatform platform);
// Null stays null; an unknown name is `twitterX`.
std::optional<SocialPlatform> socialPlatformFromFirestore(const std::optional<QString>& name);
// The public profile address of `handle`; one leading "@" is dropped and
// nothing else is cleaned.
QString profileUrl(SocialPlatform platform, const QString& handle);

class SocialHandle {
public:
    SocialHandle() = default;
    SocialHandle(SocialPlatform platform, QString handle)
        : platform(platform)
        , handle(std::move(handle))
    {
    }

    SocialPlatform platform = SocialPlatform::twitterX;
    QString handle;

    QString profileUrl() const { return orvello::profileUrl(platform, handle); }

    static SocialHandle fromJson(const docstore::Map& map);
    docstore::Map toJson() const;

    friend bool operator==(const SocialHandle&, const SocialHandle&) = default;
};

} // namespace orvello
