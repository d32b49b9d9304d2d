#pragma once

#include "platform/docstore/value.h"

#include <optional>

namespace orvello {

// Ways by which the person is not to be contacted.
class DoNotContactFlags {
public:
    DoNotContactFlags() = default;
    DoNotContactFlags(bool all, bool email, bool phone, bool whatsapp, bool messaging, bool social)
        : all(all)
        , email(email)
        , phone(phone)
        , whatsapp(whatsapp)
        , messaging(messaging)
        , social(social)
    {
    }

    bool all = false;
    bool email = false;
    bool phone = false;
    bool whatsapp = false;
    bool messaging = false;
    bool social = false;

    bool any() const { return all || email || phone || whatsapp || messaging || social; }

    // An omitted flag keeps its value: copyWith({.email = true}).
    struct Changes {
        std::optional<bool> all = std::nullopt;
        std::optional<bool> email = std::nullopt;
        std::optional<bool> phone = std::nullopt;
        std::optional<bool> whatsapp = std::nullopt;
        std::optional<bool> messaging = std::nullopt;
        std::optional<bool> social = std::nullopt;
    };
    DoNotContactFlags copyWith(const Changes& changes) const;

    // No map (or an empty one) gives every flag false.
    static DoNotContactFlags fromJson(const docstore::Map& map = {});
    docstore::Map toJson() const;

    friend bool operator==(const DoNotContactFlags&, const DoNotContactFlags&) = default;
};

} // namespace orvello
