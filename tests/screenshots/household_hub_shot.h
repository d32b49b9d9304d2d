/*
 * Seeds a household with its members, bills group and lists, then opens the hub and waits for it
 * to load, going on to the tile editor if asked. The documents refer to each other by id: users
 * and lists name the household, and the household names its members and its bills group. These ids
 * must therefore change together. settle and ids also serve the group location shot.
 */
#pragma once

// Ada's household hub: the household card with three members, live counts
// of the household's lists and its bill-split expenses, location sharing
// not yet on and one hidden tile; with `editing`, the tile editor with the
// games tile hidden.

#include "app/features/household/household_hub_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/docstore/document_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace household_hub_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// Handles events until the time is up instead of sleeping, so timers, queued calls and repaints go
// on meanwhile. Each pass is limited to 20 ms, which lets the elapsed time be checked regularly
// even when events keep coming.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline docstore::Array ids(const QStringList& list)
{
    docstore::Array out;
    for (const QString& s : list)
        out.push_back(docstore::Value(s));
    return out;
}

inline std::function<QWidget*(platform::HostContext&)> hubShot(bool editing, SignIn signIn, Put put)
{
    return [editing, signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signIn(ctx);
        const QString house = QStringLiteral("shotHubHouse");
        const auto person = [&](const QString& id, const QString& name, const QString& email) {
            docstore::Map p;
            p[QStringLiteral("displayName")] = name;
            p[QStringLiteral("email")] = email;
            // The address is stored unchanged in both fields, so the callers must pass it in lower
            // case already.
            p[QStringLiteral("emailNormalised")] = email;
            p[QStringLiteral("householdId")] = house;
            put(ctx, QStringLiteral("users/") + id, p);
        };
        person(QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist"), QStringLiteral("bea@example.org"));
        person(QStringLiteral("shotBen"), QStringLiteral("Ben Okafor"), QStringLiteral("ben.okafor@example.org"));
        const QStringList members {uid, QStringLiteral("shotBea"), QStringLiteral("shotBen")};
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        me[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        me[QStringLiteral("householdId")] = house;
        // Stored for the signed-in user, not the household. The games tile is hidden here and is
        // also left out of the order list below.
        me[QStringLiteral("householdHubHidden")] = ids({QStringLiteral("games")});
        me[QStringLiteral("householdHubOrder")] = ids({QStringLiteral("shopping"), QStringLiteral("todo"),
            QStringLiteral("bill_split"), QStringLiteral("location")});
        put(ctx, QStringLiteral("users/") + uid, me);

        docstore::Map group;
        group[QStringLiteral("name")] = QStringLiteral("Lovelace Household Bills");
        group[QStringLiteral("type")] = QStringLiteral("home");
        group[QStringLiteral("createdBy")] = uid;
        group[QStringLiteral("members")] = ids(members);
        group[QStringLiteral("admins")] = ids({uid});
        put(ctx, QStringLiteral("groups/shotHubBills"), group);
        // Three expenses under ids of their own, so a count of them gives 3. They carry no splits,
        // unlike those in the finance hub shot.
        for (const char* id : {"e1", "e2", "e3"}) {
            docstore::Map e;
            e[QStringLiteral("title")] = QStringLiteral("Bill");
            e[QStringLiteral("totalAmount")] = 42.0;
            e[QStringLiteral("paidBy")] = uid;
            e[QStringLiteral("expenseDate")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
            put(ctx, QStringLiteral("groups/shotHubBills/expenses/") + QString::fromLatin1(id), e);
        }

        docstore::Map h;
        h[QStringLiteral("name")] = QStringLiteral("Lovelace Household");
        h[QStringLiteral("createdBy")] = uid;
        h[QStringLiteral("members")] = ids(members);
        // Present but empty: nobody is waiting to join and no invitation is open, so only the
        // three members remain.
        h[QStringLiteral("pendingMemberUids")] = docstore::Array {};
        h[QStringLiteral("invitedEmails")] = docstore::Array {};
        // Must equal the id in the group path above, as this is the household's link to its bills.
        // No locationGroupId is written, in contrast to the location shot, which leaves location
        // sharing without a group.
        h[QStringLiteral("billSplitGroupId")] = QStringLiteral("shotHubBills");
        put(ctx, QStringLiteral("households/") + house, h);

        // Writes the same fields to every kind of list, whether or not that kind has a use for a
        // shop name or a period. A null status leaves the field out altogether instead of storing
        // an empty text.
        const auto list = [&](const QString& path, const QString& name, const char* status) {
            docstore::Map l;
            l[QStringLiteral("name")] = name;
            l[QStringLiteral("createdBy")] = uid;
            l[QStringLiteral("householdId")] = house;
            l[QStringLiteral("members")] = ids(members);
            l[QStringLiteral("shopName")] = QStringLiteral("Coop");
            l[QStringLiteral("period")] = QStringLiteral("weekly");
            if (status)
                l[QStringLiteral("status")] = QString::fromLatin1(status);
            l[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
            put(ctx, path, l);
        };
        list(QStringLiteral("todoLists/shotHubChores"), QStringLiteral("Chores"), nullptr);
        list(QStringLiteral("todoLists/shotHubGarden"), QStringLiteral("Garden"), nullptr);
        list(QStringLiteral("shoppingLists/shotHubWeekly"), QStringLiteral("Weekly shop"), "active");
        list(QStringLiteral("shoppingLists/shotHubParty"), QStringLiteral("Party"), "active");
        // With two active lists and this completed one, a count by status gives 2 and a plain
        // count of documents 3, so the tile shows which of them is used.
        list(QStringLiteral("shoppingLists/shotHubOld"), QStringLiteral("Last week"), "completed");
        list(QStringLiteral("shoppingTemplates/shotHubBasics"), QStringLiteral("Basics"), nullptr);
        list(QStringLiteral("ideaLists/shotHubTrips"), QStringLiteral("Weekend trips"), nullptr);

        auto* window = new orvello::HouseholdHubScreen();
        window->resize(520, 1040);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // Gives loading at most ten seconds; after that the shot goes on with whatever the window
        // shows, without reporting a failure.
        while (window->state().loading() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(400);
        if (editing) {
            // Editing starts only after the loading wait and the settling above, so that the
            // editor opens on the stored order and hidden tiles. The short wait after it lets the
            // changed layout be drawn.
            window->state().startEditing();
            settle(200);
        }
        return window;
    };
}

} // namespace household_hub_shot
