/*
 * Builds the shopping home and the dialog for a new list with fixed sample data handed straight to
 * their state objects. The home screen is told not to start by itself, then gets its active lists,
 * templates and archived lists before a tab is chosen. The dialog gets its templates and groups
 * through the constructor of its state and is then driven as a user would drive it. Both end with
 * a short spell of event processing, so that the widgets are laid out and painted when the
 * callable returns.
 */
#pragma once

// The shopping home's three tabs with cards of every kind, and the New
// shopping list dialog with a template chosen, all fed without a store.

#include "app/features/shopping/dialogs/shopping_create_dialogs.h"
#include "app/features/shopping/screens/shopping_home_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabBar>

#include <functional>

namespace shopping_home_shot {

// Keeps the event loop turning for at least the given time. It watches no condition, so the time
// must be long enough for the slowest thing in the picture; 20 ms caps each round so that a busy
// queue can't overrun by much.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Dates are fixed in March 2026, so text made from the date itself stays the same from run to run;
// d must be a real day of that month.
inline QDateTime day(int d) { return QDateTime(QDate(2026, 3, d), QTime(18, 30)); }

// Fills what every card needs. Household, group, archive date and cost stay unset, and callers add
// them afterwards for the cards that show them. The ticked count isn't checked against the item
// count.
inline orvello::ShoppingList list(const char* id, const char* name, const char* shop, orvello::ShoppingPeriod period,
    int items, int ticked, int createdDay)
{
    orvello::ShoppingList l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromUtf8(name);
    l.shopName = QString::fromUtf8(shop);
    l.period = period;
    l.itemCount = items;
    l.tickedCount = ticked;
    l.createdAt = day(createdDay);
    return l;
}

// Makes a template, not a list entry. With household set, it gets the same id that homeShot gives
// its screen, so it belongs to that household; otherwise it stays personal.
inline orvello::ShoppingTemplate item(const char* id, const char* name, const char* shop, orvello::ShoppingPeriod period,
    int createdDay, bool household)
{
    orvello::ShoppingTemplate t;
    t.id = QString::fromLatin1(id);
    t.name = QString::fromUtf8(name);
    t.shopName = QString::fromUtf8(shop);
    t.period = period;
    t.createdAt = day(createdDay);
    if (household)
        t.householdId = QStringLiteral("shotHousehold");
    return t;
}

// The personal view of a user with a household, on tab `tab`.
inline std::function<QWidget*(platform::HostContext&)> homeShot(int tab)
{
    // The tab index is captured by value, since the callable may run after homeShot has returned.
    return [tab](platform::HostContext& ctx) -> QWidget* {
        using orvello::ShoppingPeriod;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::ShoppingHomeScreen(QStringLiteral("shotHousehold"));
        // Must come before show(), so that the screen uses the data applied below and doesn't
        // begin loading its own.
        screen->setStartsOnShow(false);
        screen->resize(480, 820);
        screen->setAutoFillBackground(true);
        screen->show();
        // The four lists cover the card variants: a shared household list at 5 of 12, a group list
        // fully ticked at 7 of 7, an empty list at 0 of 0, and a personal one barely begun at 2 of
        // 24.
        orvello::ShoppingList weekly = list("a1", "Big weekly shop", "Tesco", ShoppingPeriod::weekly, 12, 5, 9);
        weekly.householdId = QStringLiteral("shotHousehold");
        orvello::ShoppingList party = list("a2", "Birthday party", "Sainsbury's", ShoppingPeriod::adhoc, 7, 7, 8);
        party.groupName = QStringLiteral("Flatmates");
        orvello::ShoppingList market = list("a3", "Saturday market", "Farmers' market", ShoppingPeriod::weekly, 0, 0, 6);
        orvello::ShoppingList bulk = list("a4", "Monthly stock-up", "Costco", ShoppingPeriod::monthly, 24, 2, 2);
        // The lists are not handed over in date order: their creation days run 6, 2, 9, 8.
        screen->state()->applyActive({market, bulk, weekly, party});
        screen->state()->applyTemplates({item("t2", "Party basics", "Aldi", ShoppingPeriod::adhoc, 4, false),
            item("t1", "Weekly Shop", "Tesco", ShoppingPeriod::weekly, 1, true),
            item("t3", "Daily bread", "Greggs", ShoppingPeriod::daily, 5, false)});
        orvello::ShoppingList done = list("z1", "Last week", "Tesco", ShoppingPeriod::weekly, 10, 10, 1);
        done.archivedAt = day(7);
        done.totalCost = 64.3;
        done.householdId = QStringLiteral("shotHousehold");
        orvello::ShoppingList picnic = list("z2", "Picnic", "Lidl", ShoppingPeriod::adhoc, 6, 6, 3);
        picnic.archivedAt = day(4);
        picnic.totalCost = 18.0;
        // Has neither an archive date nor a cost and is only ticked 3 of 4, so the archive also
        // shows a card with those values absent.
        orvello::ShoppingList old = list("z3", "Camping trip", "Decathlon", ShoppingPeriod::adhoc, 4, 3, 2);
        screen->state()->applyArchived({old, picnic, done});
        // Chosen after all three tabs have their data, so the same steps serve any index.
        screen->tabBar()->setCurrentIndex(tab);
        settle(300);
        return screen;
    };
}

// "New shopping list" with a template chosen, so its shop, name and period
// are filled, in the personal view of a user with a household and a group.
inline std::function<QWidget*(platform::HostContext&)> createListDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using orvello::ShoppingPeriod;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(560, 760);
        window->setAutoFillBackground(true);
        window->show();
        // The repository is default-made, and the templates and the one group are passed in
        // directly, so the choices don't have to be fetched.
        auto* state = new orvello::ShoppingNewListState(orvello::ShoppingRepository(), std::nullopt,
            QStringLiteral("shotHousehold"),
            {item("t1", "Weekly Shop", "Tesco", ShoppingPeriod::weekly, 1, false),
                item("t2", "Party basics", "Aldi", ShoppingPeriod::adhoc, 2, false)},
            {{QStringLiteral("g1"), QStringLiteral("Flatmates")}});
        orvello::AppDialog* dialog = orvello::buildNewShoppingListDialog(state, window);
        // Template mode is switched on before a template is chosen, in the order a user would do
        // it; "t1" must be an id from the list above.
        state->setLoadFromTemplate(true);
        state->chooseTemplate(QStringLiteral("t1"));
        // The wait ends with the dialog, which stays open for the picture, so it has to run in the
        // background.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        settle(300);
        return window;
    };
}

} // namespace shopping_home_shot
