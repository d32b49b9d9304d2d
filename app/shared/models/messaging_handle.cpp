/*
 * Converts a messaging handle to and from its stored map and names its platform for storage,
 * display and debugging. Reading always yields a handle, with other standing in for a missing or
 * unknown platform.
 */
#include "app/shared/models/messaging_handle.h"

#include "app/shared/models/document_fields.h"

#include <array>

namespace orvello {

namespace {

// Both tables follow the order of MessagingPlatform, so a new platform needs an entry at the same
// position in each. The names are what toJson stores; the labels can be reworded without touching
// stored data.
constexpr std::array<const char*, 8> platformNames {
    "signal", "telegram", "discord", "skype", "teams", "line", "viber", "other"};
constexpr std::array<const char*, 8> platformLabels {
    "Signal", "Telegram", "Discord", "Skype", "Microsoft Teams", "LINE", "Viber", "Other"};

} // namespace

QString messagingPlatformName(MessagingPlatform platform) { return fields::enumName(platformNames, platform); }

QString label(MessagingPlatform platform) { return fields::enumName(platformLabels, platform); }

QString toString(MessagingPlatform platform)
{
    return QStringLiteral("MessagingPlatform.") + messagingPlatformName(platform);
}

MessagingPlatform messagingPlatformFromFirestore(const std::optional<QString>& name)
{
    if (!name)
        return MessagingPlatform::other;
    return fields::enumFromName<MessagingPlatform>(platformNames, *name).value_or(MessagingPlatform::other);
}

// An unknown platform name is not kept: once read as other, it is written back by toJson as
// "other".
MessagingHandle MessagingHandle::fromJson(const docstore::Map& map)
{
    return MessagingHandle(
        messagingPlatformFromFirestore(fields::optString(map, "platform")), fields::string(map, "handle"));
}

docstore::Map MessagingHandle::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("platform")] = messagingPlatformName(platform);
    m[QStringLiteral("handle")] = handle;
    return m;
}

} // namespace orvello
