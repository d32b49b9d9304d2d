/*
 * Shows either book's administration screen on a backend made of small coroutines that answer from
 * memory. shotBackend fills in the callbacks, and screenShot passes them to the matching screen,
 * waits for its first load and returns it. One flag, `cocktails`, picks both the screen and the
 * data, so the two always agree.
 */
#pragma once

// The two books' administration screens, as the operators' first admin
// sees them after adding a few people: answered from fixed roles, writes
// go nowhere.

#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"
#include "app/features/cookbook/screens/cookbook_admin_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <functional>

namespace book_admin_shot {

// Checks the condition before handling any events, so it returns at once if that already holds.
// Running out of time is not reported to the caller.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline orvello::BookAdminBackend shotBackend(bool cocktails)
{
    using namespace orvello;
    BookAdminBackend b;
    b.loadRoles = [cocktails]() -> QCoro::Task<BookRoles> {
        BookRoles roles;
        roles.admins = {QStringLiteral("shotAdaUid7f3k"), QStringLiteral("shotBenUid2m9q")};
        // In the cookbook Ada is both admin and editor, so one person appears in both lists; the
        // cocktail book has Cleo as its single editor.
        roles.editors = cocktails ? QStringList {QStringLiteral("shotCleoUid5r1x")}
                                  : QStringList {QStringLiteral("shotAdaUid7f3k"), QStringLiteral("shotCleoUid5r1x"),
                                      QStringLiteral("shotDevUid8w4z")};
        co_return roles;
    };
    b.displayName = [](QString uid) -> QCoro::Task<QString> {
        const QHash<QString, QString> names {{QStringLiteral("shotAdaUid7f3k"), QStringLiteral("Ada Lovelace")},
            {QStringLiteral("shotBenUid2m9q"), QStringLiteral("Ben Carter")},
            {QStringLiteral("shotCleoUid5r1x"), QStringLiteral("cleo.park@example.com")}};
        // An unknown id is returned as its own name. That happens for shotDevUid8w4z, which is
        // missing from the table, while Cleo's entry is an email address.
        co_return names.value(uid, uid);
    };
    b.findUidByEmail = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // One callback that finishes at once serves all four changes, so adding or removing someone
    // leaves the fixed roles as they are.
    const auto nothing = [](QString, QString) -> QCoro::Task<> { co_return; };
    b.addAdmin = nothing;
    b.removeAdmin = nothing;
    b.addEditor = nothing;
    b.removeEditor = nothing;
    // The cookbook's backend leaves importSamples unset.
    if (cocktails)
        b.importSamples = []() -> QCoro::Task<int> { co_return 10; };
    b.currentUid = [] { return QStringLiteral("shotAdaUid7f3k"); };
    return b;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(bool cocktails)
{
    return [cocktails](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        // The casts give both branches the same type; pointers to two different derived classes
        // have no common type for the conditional operator.
        orvello::BookAdminView* screen = cocktails
            ? static_cast<orvello::BookAdminView*>(new orvello::CocktailbookAdminScreen(shotBackend(true)))
            : static_cast<orvello::BookAdminView*>(new orvello::CookbookAdminScreen(shotBackend(false)));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        settle([screen] { return !screen->state().isFirstLoad(); }, 5000);
        // A fixed pause after the first load, since the condition is never true.
        settle([] { return false; }, 300);
        return screen;
    };
}

} // namespace book_admin_shot
