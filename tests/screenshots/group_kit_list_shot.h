/*
 * Opens the kit list screen on an in-memory backend and brings it into one of three situations for
 * rendering. openKit does the shared work: it picks the user id, which decides between
 * administrator and member, and waits until the cards exist. listShot and itemDialogShot build on
 * that loaded window and address the third row by its index, so the row order in shotKit matters
 * to both.
 */
#pragma once

// A trip group's shared kit list of eight items, half of them provided, as
// its administrator sees it (handles, paste), as a member sees it, and with
// the edit dialog of one item open; drawn on a stand-in backend.

#include "app/features/trip_admin/screens/group_kit_item_card.h"
#include "app/features/trip_admin/screens/group_kit_item_dialog.h"
#include "app/features/trip_admin/screens/group_kit_list_screen.h"
#include "app/features/trip_admin/screens/group_kit_list_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>

namespace group_kit_list_shot {

using shot_support::spinUntil;

inline docstore::Value shotTexts(const QStringList& texts)
{
    docstore::Array out;
    for (const QString& text : texts)
        out.push_back(docstore::Value(text));
    return docstore::Value(out);
}

// Four of the eight rows are provided. The row count is repeated in openKit's wait condition, and
// index 2, the stove, is used by listShot and itemDialogShot, so adding, removing or moving rows
// means changing those too.
inline std::vector<orvello::GroupKitItem> shotKit()
{
    struct Row {
        const char* title;
        int quantity;
        const char* notes;
        QStringList assigned;
        bool provided;
    };
    const QString ada = QStringLiteral("shotAda"), bea = QStringLiteral("shotBea"), ben = QStringLiteral("shotBen");
    const Row rows[] = {
        {"Tent", 2, "The large blue tent and the spare", {ada, ben}, true},
        {"First aid kit", 1, nullptr, {bea}, true},
        {"Camping stove", 1, "Gas canisters: check they are full", {ben}, false},
        {"Head torch", 4, nullptr, {}, false},
        {"Rope", 3, "10 m lengths", {ada}, true},
        {"Water filter", 1, nullptr, {bea, ben}, false},
        {"Cool box", 2, nullptr, {}, true},
        {"Map and compass", 1, "Ordnance Survey OL7", {ada}, false},
    };
    std::vector<orvello::GroupKitItem> items;
    int n = 0;
    for (const Row& r : rows) {
        orvello::GroupKitItem item;
        item.id = QStringLiteral("shotKit%1").arg(n);
        item.title = QString::fromUtf8(r.title);
        item.quantity = r.quantity;
        // A null pointer marks a row without notes; the field then keeps its default instead of
        // receiving a string.
        if (r.notes)
            item.notes = QString::fromUtf8(r.notes);
        item.assignedTo = r.assigned;
        item.isProvided = r.provided;
        item.addedBy = ada;
        // The counter moves on here, after the id was built from it, so id and sort order agree:
        // the stove is "shotKit2" with sort order 2.
        item.sortOrder = n++;
        items.push_back(std::move(item));
    }
    return items;
}

// Answers every read from fixed data and ignores the ids it is asked for. The write methods
// complete at once and change nothing, so an action on the screen never leads to a new list from
// here. Only the user id varies between instances.
class GroupKitShotBackend final : public orvello::GroupKitListBackend {
public:
    explicit GroupKitShotBackend(QString uid)
        : uid_(std::move(uid))
    {
    }
    QString currentUserId() const override { return uid_; }
    QCoro::Task<std::optional<docstore::Map>> getGroup(QString) override
    {
        // Only shotAda is listed as an administrator, while all three are members; together with
        // currentUserId this sets which view the screen gives.
        docstore::Map group;
        group[QStringLiteral("admins")] = shotTexts({QStringLiteral("shotAda")});
        group[QStringLiteral("members")]
            = shotTexts({QStringLiteral("shotAda"), QStringLiteral("shotBea"), QStringLiteral("shotBen")});
        std::optional<docstore::Map> found = group;
        co_return found;
    }
    // Returns all three people whatever ids are requested. The ids match those in shotKit and
    // getGroup, so that assigned people can be given names.
    QCoro::Task<std::vector<orvello::User>> getUsersByIds(QStringList) override
    {
        std::vector<orvello::User> users;
        const std::pair<const char*, const char*> named[] = {
            {"shotAda", "Ada Lovelace"}, {"shotBea", "Bea Martin"}, {"shotBen", "Ben Okafor"}};
        for (const auto& [id, name] : named) {
            orvello::User user(QString::fromLatin1(id), QString(), QString());
            user.displayName = QString::fromUtf8(name);
            users.push_back(std::move(user));
        }
        co_return users;
    }
    docstore::ListenerRegistration streamItems(QString, ItemsHandler onItems, ErrorHandler) override
    {
        // The handler runs once, before the caller has received the registration. No later update
        // follows, so the returned registration is an empty one.
        onItems(shotKit());
        return {};
    }
    QCoro::Task<> setProvided(QString, QString, bool) override { co_return; }
    QCoro::Task<> addItem(QString, orvello::GroupKitItem) override { co_return; }
    QCoro::Task<> addItems(QString, std::vector<orvello::GroupKitItem>) override { co_return; }
    QCoro::Task<> updateItem(QString, orvello::GroupKitItem) override { co_return; }
    QCoro::Task<> deleteItem(QString, QString) override { co_return; }
    QCoro::Task<> reorder(QString, QStringList) override { co_return; }

private:
    QString uid_;
};

inline orvello::GroupKitListScreen* openKit(platform::HostContext& ctx, bool admin)
{
    orvello::PlatformServices::install(ctx.registry);
    orvello::AppThemes::apply(orvello::AppThemeMode::light);
    auto* window = new orvello::GroupKitListScreen(QStringLiteral("shotLakes"), QStringLiteral("Lake District"),
        std::make_unique<GroupKitShotBackend>(admin ? QStringLiteral("shotAda") : QStringLiteral("shotBen")));
    window->setAutoFillBackground(true);
    window->resize(1280, 800);
    window->show();
    // Loading must be over and all eight cards built, as the callers go on to use the card or item
    // at index 2. A different number of cards would make this run to its limit and then carry on
    // regardless.
    spinUntil([window] { return !window->state()->isLoading() && window->cards().size() == 8; }, 5000);
    spinUntil([] { return false; }, 200);
    return window;
}

inline std::function<QWidget*(platform::HostContext&)> listShot(bool admin)
{
    return [admin](platform::HostContext& ctx) -> QWidget* {
        orvello::GroupKitListScreen* window = openKit(ctx, admin);
        // The administrator's row actions come with the focus.
        if (admin) {
            // Keyboard focus takes effect only in the active window, so activation comes before
            // setFocus.
            window->activateWindow();
            window->cardAt(2)->setFocus(Qt::TabFocusReason);
            spinUntil([] { return false; }, 100);
        }
        return window;
    };
}

// The administrator editing the stove, with Ben ticked to bring it.
inline std::function<QWidget*(platform::HostContext&)> itemDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::GroupKitListScreen* window = openKit(ctx, true);
        const orvello::GroupKitListState* state = window->state();
        const orvello::GroupKitMembers members {state->memberList(), state->memberNames()};
        // Shared ownership keeps the draft from depending on this closure's frame, which ends
        // while the dialog is still open. Nothing here reads it, since the dialog is never
        // answered.
        const auto draft = std::make_shared<std::optional<orvello::GroupKitItemDraft>>();
        orvello::AppDialog* dialog
            = orvello::buildGroupKitItemDialog(window, state->items()[2], members, draft);
        // Awaiting the dialog directly would hold up the closure until it closed. The pointer is
        // passed as a parameter so that it lives in the coroutine's frame.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace group_kit_list_shot
