/*
 * Opens NetWorthCoOwnerDialog on sources that answer from memory, so neither a contact book nor a
 * user search is needed. The factory sets up services and theme, fills the input for adding or
 * editing, and shows the dialog as a window of its own. A short wait lets the contacts coroutine
 * finish and the list be drawn before the dialog is returned.
 */
#pragma once

// The co-owner dialog as an owner meets it: adding one from a contact book
// of family and friends, and editing the co-owner with the split moved.

#include "app/features/net_worth/widgets/net_worth_co_owner_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>
#include <vector>

namespace net_worth_co_owner_shot {

// A null uid or email becomes an empty optional and not an empty string, so a missing value stays
// distinct from a blank one.
inline orvello::Contact coOwnerShotContact(const char* name, const char* uid, const char* email,
    std::optional<orvello::Relationship> relationship)
{
    orvello::Contact contact(QString::fromUtf8(name),
        uid ? std::optional<QString>(QString::fromUtf8(uid)) : std::nullopt,
        email ? std::optional<QString>(QString::fromUtf8(email)) : std::nullopt);
    contact.relationship = relationship;
    return contact;
}

inline orvello::NetWorthCoOwnerSources coOwnerShotSources()
{
    orvello::NetWorthCoOwnerSources sources;
    // Builds a new list on each call and captures nothing, so the coroutine depends on no outside
    // object. The last two entries cover the gaps: one has no uid, the other neither email nor
    // relationship.
    sources.loadContacts = []() -> QCoro::Task<std::vector<orvello::Contact>> {
        std::vector<orvello::Contact> book;
        book.push_back(coOwnerShotContact("Sam Okafor", "sam", "sam.okafor@example.com", orvello::Relationship::spouse));
        book.push_back(coOwnerShotContact("Ruth Okafor", "ruth", "ruth@example.com", orvello::Relationship::parent));
        book.push_back(coOwnerShotContact("Dev Patel", "dev", "dev.patel@example.com", orvello::Relationship::friend_));
        book.push_back(coOwnerShotContact("Harbour Lettings", nullptr, "office@harbour.example.com",
            orvello::Relationship::businessPartner));
        book.push_back(coOwnerShotContact("Mo", "mo", nullptr, std::nullopt));
        co_return book;
    };
    // Finds nobody whatever the text, so the people on offer come from the contact list alone.
    sources.searchUsers = [](QString) -> QCoro::Task<std::vector<orvello::User>> { co_return {}; };
    return sources;
}

// `edit`: the current co-owner chosen, 60 % held by the owner.
inline std::function<QWidget*(platform::HostContext&)> dialogShot(bool edit)
{
    return [edit](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::NetWorthCoOwnerDialogInput input;
        input.signedInUid = QStringLiteral("me");
        if (edit) {
            // Uid, email and relationship repeat the first contact above and must change with it.
            // The share is the owner's part: 60 leaves 40 for the co-owner.
            input.coOwnerUid = QStringLiteral("sam");
            input.coOwnerEmail = QStringLiteral("sam.okafor@example.com");
            input.relationship = orvello::Relationship::spouse;
            input.share = 60;
        }
        auto* dialog = new orvello::NetWorthCoOwnerDialog(input, coOwnerShotSources());
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

} // namespace net_worth_co_owner_shot
