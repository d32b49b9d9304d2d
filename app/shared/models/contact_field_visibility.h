#pragma once

#include "platform/docstore/value.h"

#include <optional>

namespace orvello {

// Which personal-data fields a profile shares with other users (true) or
// hides (false).
class ContactFieldVisibility {
public:
    ContactFieldVisibility() = default;

    bool phoneNumber = false;
    bool homeAddress = false;
    bool workAddress = false;
    bool whatsappNumber = false;
    bool messagingHandles = false;
    bool socialHandles = false;
    bool birthdayDayMonth = false;
    bool birthYear = false;
    bool photoUrl = false;
    bool company = false;
    bool jobTitle = false;
    bool department = false;
    bool website = false;
    bool tags = false;
    bool notes = false;
    bool preferredContactMethod = false;
    bool timeZone = false;

    bool allPrivate() const;

    // The thirteen flags the profile's editor shows; `tags`, `notes`,
    // `preferredContactMethod` and `timeZone` always carry over unchanged.
    struct Changes {
        std::optional<bool> phoneNumber = std::nullopt;
        std::optional<bool> homeAddress = std::nullopt;
        std::optional<bool> workAddress = std::nullopt;
        std::optional<bool> whatsappNumber = std::nullopt;
        std::optional<bool> messagingHandles = std::nullopt;
        std::optional<bool> socialHandles = std::nullopt;
        std::optional<bool> birthdayDayMonth = std::nullopt;
        std::optional<bool> birthYear = std::nullopt;
        std::optional<bool> photoUrl = std::nullopt;
        std::optional<bool> company = std::nullopt;
        std::optional<bool> jobTitle = std::nullopt;
        std::optional<bool> department = std::nullopt;
        std::optional<bool> website = std::nullopt;
    };
    ContactFieldVisibility copyWith(const Changes& changes) const;

    // No map (or an empty one) gives every flag false.
    static ContactFieldVisibility fromJson(const docstore::Map& map = {});
    docstore::Map toJson() const;

    friend bool operator==(const ContactFieldVisibility&, const ContactFieldVisibility&) = default;
};

} // namespace orvello
