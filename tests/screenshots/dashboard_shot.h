/*
 * Fills the store with a signed-in user, a household that has invited them and two groups, then
 * opens the dashboard on it. The builder writes the documents and sets the update status before it
 * creates the screen, so that the first load finds them. It then keeps the event loop going until
 * loading ends, and switches to the layout editor if `editing` is set.
 */
#pragma once

// Ada's home screen: an update waiting, an invitation to a household, a
// favourite and one hidden App Tools tile; with `editing`, the layout
// editor with the hidden tile faded.

#include "app/features/dashboard/dashboard_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/household_hub_shot.h"
#include "update_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace dashboard_shot {

inline std::function<QWidget*(platform::HostContext&)> dashboardShot(
    bool editing, household_hub_shot::SignIn signIn, household_hub_shot::Put put)
{
    return [editing, signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signIn(ctx);
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        me[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        // The invitation is recorded on both sides: this id must name the household written below,
        // and that household must list the user in `pendingMemberUids`.
        me[QStringLiteral("pendingHouseholdInviteId")] = QStringLiteral("shotDashHouse");
        me[QStringLiteral("dashboardHidden")] = household_hub_shot::ids({QStringLiteral("connect4")});
        me[QStringLiteral("dashboardOrder")] = household_hub_shot::ids(
            {QStringLiteral("sudoku"), QStringLiteral("assistant"), QStringLiteral("word_search")});
        docstore::Map favourite;
        favourite[QStringLiteral("id")] = QStringLiteral("todo");
        favourite[QStringLiteral("label")] = QStringLiteral("My To Do Lists");
        favourite[QStringLiteral("routeKey")] = QStringLiteral("todo");
        favourite[QStringLiteral("iconCodePoint")] = qint64(0xe834);
        favourite[QStringLiteral("iconFontFamily")] = QStringLiteral("MaterialIcons");
        // The favourite is nested inside the user document as a one-element array, not stored as a
        // document of its own.
        me[QStringLiteral("favourites")] = docstore::Array {docstore::Value(favourite)};
        put(ctx, QStringLiteral("users/") + uid, me);
        docstore::Map h;
        h[QStringLiteral("name")] = QStringLiteral("The Oaks");
        h[QStringLiteral("createdBy")] = QStringLiteral("shotDashBea");
        h[QStringLiteral("members")] = household_hub_shot::ids({QStringLiteral("shotDashBea")});
        h[QStringLiteral("pendingMemberUids")] = household_hub_shot::ids({uid});
        put(ctx, QStringLiteral("households/shotDashHouse"), h);
        // Gives two groups, `shotDasha` and `shotDashb`, with the user as their one member.
        for (const char* id : {"a", "b"}) {
            docstore::Map g;
            g[QStringLiteral("name")] = QStringLiteral("Group");
            g[QStringLiteral("members")] = household_hub_shot::ids({uid});
            put(ctx, QStringLiteral("groups/shotDash") + QString::fromLatin1(id), g);
        }
        // This is set on a shared instance, so the status is not tied to the window and stays
        // after it closes.
        pellmar::UpdateService::instance().setStatus(pellmar::UpdateStatus::windowsUpdate);

        // The default sources are kept except for two: the location answers with nothing and the
        // country is always GB, so neither depends on the machine the shot is taken on.
        orvello::DashboardScreenState::Sources sources = orvello::DashboardScreenState::defaultSources();
        sources.location = []() -> QCoro::Task<std::optional<orvello::LocationData>> { co_return std::nullopt; };
        sources.localeCountry = [] { return QStringLiteral("GB"); };
        auto* window = new orvello::DashboardScreen(nullptr, sources);
        window->resize(520, 1240);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // Events must be processed here for loading to move on. After ten seconds the loop stops
        // and the shot goes ahead with whatever has loaded.
        while (window->state().loading() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        household_hub_shot::settle(500);
        // Editing starts after loading and settling, so the editor opens on the stored order and
        // hidden tiles.
        if (editing) {
            window->state().startEdit();
            household_hub_shot::settle(200);
        }
        return window;
    };
}

} // namespace dashboard_shot
