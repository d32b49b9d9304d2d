/*
 * Three callables each put one shopping dialog over a plain host window and return that window. A
 * dialog is started as a background coroutine, so control comes back to the builder while the
 * dialog is still open. The completion and quantity shots then look up the fields by object name
 * under the host window and fill them in, while the category shot only waits. The order matters:
 * the host must exist before the dialog, and the dialog before its fields can be found.
 */
#pragma once

// "Complete shopping" filled in (a cost, a group, the unticked items carried
// over) and the bulk edits of three selected items: "Set quantity" with a
// count and a size, and the category picker. Nothing is read or written.

#include "app/features/shopping/dialogs/shopping_bulk_edits.h"
#include "app/features/shopping/dialogs/shopping_completion.h"
#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <functional>

namespace shopping_trip_shot {

using shot_support::spinUntil;

// Creates the parent for a dialog and shows it at once. It has no parent of its own, so it belongs
// to whoever receives it from the shot.
inline QWidget* window()
{
    auto* w = new QWidget;
    w->resize(760, 1040);
    w->setAutoFillBackground(true);
    w->show();
    return w;
}

inline orvello::ShoppingListItem item(const char* name, qint64 sortOrder)
{
    orvello::ShoppingListItem i;
    // The name doubles as the id, so names must differ within one list for the ids to be unique.
    i.id = QString::fromUtf8(name);
    i.name = QString::fromUtf8(name);
    i.sortOrder = sortOrder;
    return i;
}

inline std::function<QWidget*(platform::HostContext&)> completionShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        QWidget* w = window();
        orvello::ShoppingCompletionData data;
        orvello::ShoppingExpenseGroup flat;
        flat.id = QStringLiteral("flat");
        flat.name = QStringLiteral("Flat 3");
        flat.type = orvello::GroupType::home;
        flat.currencies = {QStringLiteral("GBP")};
        // Copying first lets the second group share the type and currencies of the first. Only the
        // id and name are replaced, and the copy must come after those shared fields are set.
        orvello::ShoppingExpenseGroup trip = flat;
        trip.id = QStringLiteral("trip");
        trip.name = QStringLiteral("Lisbon weekend");
        data.groups = {flat, trip};
        data.currencyCode = QStringLiteral("GBP");
        data.currencySymbol = QStringLiteral("£");
        data.numberFormat = QStringLiteral("ukUs");
        data.remainder = {item("Oat milk", 3), item("Basil", 5), item("Washing-up liquid", 8)};
        orvello::ShoppingListArgs args;
        args.listId = QStringLiteral("weekly");
        args.listName = QStringLiteral("Weekly shop");
        args.shopName = QStringLiteral("Tesco");
        args.period = orvello::ShoppingPeriod::weekly;
        // The lambda captures nothing and takes its data as parameters by value. A coroutine keeps
        // such parameters in its own frame, whereas captures would live in the lambda object,
        // which is gone at the end of this statement while the dialog may still be waiting.
        orvello::runInBackground(
            [](QWidget* parent, orvello::ShoppingCompletionData d, orvello::ShoppingListArgs a) -> QCoro::Task<> {
                co_await orvello::showCompleteShoppingDialog(parent, d, a);
            }(w, data, args),
            QString());
        // Searches again on each call instead of keeping a pointer, since the field may not exist
        // until the event loop has run.
        const auto cost = [w] { return w->findChild<QLineEdit*>(QStringLiteral("costField")); };
        // Ends as soon as the field turns up, after ten seconds at the latest. The result is not
        // checked here, so the lookup below tests for null again.
        spinUntil([&cost] { return cost() != nullptr; }, 10000);
        if (QLineEdit* field = cost())
            field->setText(QStringLiteral("42.50"));
        // Picks by position in the combo box, not by group id. A field that is not found is
        // skipped and the shot continues.
        if (auto* group = w->findChild<QComboBox*>(QStringLiteral("groupField")))
            group->setCurrentIndex(1);
        if (auto* move = w->findChild<QCheckBox*>(QStringLiteral("moveRemainder")))
            move->setChecked(true);
        // The condition is never true, so this runs the event loop for the full 300 ms after the
        // edits.
        spinUntil([] { return false; }, 300);
        return w;
    };
}

inline std::function<QWidget*(platform::HostContext&)> bulkQuantityShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        QWidget* w = window();
        // The window is passed as an argument, not captured, because the coroutine outlives the
        // temporary lambda.
        orvello::runInBackground(
            [](QWidget* parent) -> QCoro::Task<> { co_await orvello::showBulkQuantityDialog(parent, 3); }(w), QString());
        // Once this field is found, the size and unit fields below are looked up just once,
        // without a wait of their own.
        const auto count = [w] { return w->findChild<QLineEdit*>(QStringLiteral("quantityCount")); };
        spinUntil([&count] { return count() != nullptr; }, 10000);
        // The three edits together describe two of 500 g each.
        if (QLineEdit* field = count())
            field->setText(QStringLiteral("2"));
        if (auto* size = w->findChild<QLineEdit*>(QStringLiteral("quantitySize")))
            size->setText(QStringLiteral("500"));
        if (auto* unit = w->findChild<QLineEdit*>(QStringLiteral("quantityUnit")))
            unit->setText(QStringLiteral("g"));
        spinUntil([] { return false; }, 300);
        return w;
    };
}

inline std::function<QWidget*(platform::HostContext&)> bulkCategoryShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        QWidget* w = window();
        std::vector<orvello::ProductGroup> groups;
        int order = 1;
        // The running number serves as both id and sort order: "Fruit & Veg" gets "1" and 1,
        // "Household" gets "7" and 7. The increment follows the comma, so it happens only after
        // the group has been added.
        for (const char* name : {"Fruit & Veg", "Bakery", "Dairy & Eggs", "Meat & Fish", "Frozen", "Drinks", "Household"})
            groups.emplace_back(QString::number(order), QString::fromUtf8(name), order, QStringList(), false), ++order;
        orvello::runInBackground(
            [](QWidget* parent, std::vector<orvello::ProductGroup> g) -> QCoro::Task<> {
                co_await orvello::pickShoppingCategory(parent, g, std::nullopt);
            }(w, groups),
            QString());
        // No field is filled in here, so there is nothing to poll for. The wait is a fixed 600 ms,
        // twice that of the other two shots.
        spinUntil([] { return false; }, 600);
        return w;
    };
}

} // namespace shopping_trip_shot
