/*
 * Pairs a messaging platform with the handle someone uses there, as a comparable value that
 * converts to and from a document map.
 */
#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

enum class MessagingPlatform { signal, telegram, discord, skype, teams, line, viber, other };

QString messagingPlatformName(MessagingPlatform platform);
QString label(MessagingPlatform platform);
QString toString(MessagingPlatform platform);
// Null and unknown names are `other`.
MessagingPlatform messagingPlatformFromFirestore(const std::optional<QString>& name);

class MessagingHandle {
public:
    MessagingHandle() = default;
    MessagingHandle(MessagingPlatform platform, QString handle)
        : platform(platform)
        , handle(std::move(handle))
    {
    }

    // Starts as `other`, the same value that null and unknown stored names read as.
    MessagingPlatform platform = MessagingPlatform::other;
    QString handle;

    static MessagingHandle fromJson(const docstore::Map& map);
    docstore::Map toJson() const;

    // Compares both members exactly, so "@ann" and "ann" on one platform are different handles.
    friend bool operator==(const MessagingHandle&, const MessagingHandle&) = default;
};

} // namespace orvello
