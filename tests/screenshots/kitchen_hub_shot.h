/*
 * Fills a document store with a small kitchen and opens the hub over it. Signing in and writing
 * are passed in as functions, so the caller decides how each is done; this code only shapes the
 * documents. The user id from signIn goes into nearly every document as owner, creator or viewer,
 * so it must be known before the first put, and the window is made after the last one.
 */
#pragma once

// Ada's kitchen hub: two active shopping lists and a template, recipes of
// her own (one published, so it counts twice) and one shared with her,
// three cocktails and a menu plan.

#include "app/features/kitchen/kitchen_shopping_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/docstore/document_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kitchen_hub_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// Both functions are copied into the returned lambda, so they still work when it is called later.
// put gets the path, in the form collection/id, and the whole document.
inline std::function<QWidget*(platform::HostContext&)> hubShot(SignIn signIn, Put put)
{
    return [signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signIn(ctx);
        // One fixed moment serves for every date, so the documents are the same on each run. It is
        // a Monday, the first day of ISO week 10 of 2026, which fits the plan's name.
        const docstore::Timestamp when = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // Writes an active list or a template with the same fields. A null status leaves the field
        // out altogether, which is how the template is written. Capturing by reference is fine
        // because the helper is not used after this call ends.
        const auto shopping = [&](const QString& path, const char* status) {
            docstore::Map l;
            l[QStringLiteral("name")] = QStringLiteral("Weekly shop");
            l[QStringLiteral("shopName")] = QStringLiteral("Coop");
            l[QStringLiteral("period")] = QStringLiteral("weekly");
            l[QStringLiteral("createdBy")] = uid;
            l[QStringLiteral("itemCount")] = qint64(0);
            l[QStringLiteral("tickedCount")] = qint64(0);
            if (status)
                l[QStringLiteral("status")] = QString::fromLatin1(status);
            put(ctx, path, l);
        };
        shopping(QStringLiteral("shoppingLists/shotKitchenWeekly"), "active");
        shopping(QStringLiteral("shoppingLists/shotKitchenParty"), "active");
        shopping(QStringLiteral("shoppingTemplates/shotKitchenBasics"), nullptr);

        // Serves recipes and cocktails alike, as their documents have the same shape. viewerUids
        // is written even when nobody is in it, so the field is there in each document.
        const auto recipe = [&](const QString& path, const QString& owner, const char* level, bool sharedWithAda) {
            docstore::Map access;
            access[QStringLiteral("level")] = QString::fromLatin1(level);
            docstore::Array viewers;
            if (sharedWithAda)
                viewers.push_back(docstore::Value(uid));
            access[QStringLiteral("viewerUids")] = viewers;
            docstore::Map r;
            r[QStringLiteral("ownerId")] = owner;
            // Takes what follows the first slash as the title: recipes/shotKitchenDal gives
            // shotKitchenDal.
            r[QStringLiteral("title")] = path.section(u'/', 1);
            r[QStringLiteral("access")] = access;
            r[QStringLiteral("updatedAt")] = when;
            put(ctx, path, r);
        };
        recipe(QStringLiteral("recipes/shotKitchenRisotto"), uid, "published", false);
        recipe(QStringLiteral("recipes/shotKitchenDal"), uid, "private", false);
        // Owned by Bea with Ada as the single viewer, so it reaches Ada by sharing and not by
        // ownership. The sour below is set up the same way, which makes two cocktails of her own
        // and one shared.
        recipe(QStringLiteral("recipes/shotKitchenPie"), QStringLiteral("shotKitchenBea"), "specific", true);
        recipe(QStringLiteral("cocktails/shotKitchenMojito"), uid, "private", false);
        recipe(QStringLiteral("cocktails/shotKitchenNegroni"), uid, "private", false);
        recipe(QStringLiteral("cocktails/shotKitchenSour"), QStringLiteral("shotKitchenBea"), "specific", true);

        docstore::Map plan;
        plan[QStringLiteral("ownerId")] = uid;
        plan[QStringLiteral("name")] = QStringLiteral("Week 10");
        // Start and end are the same moment, so the plan covers a single day.
        plan[QStringLiteral("startDate")] = when;
        plan[QStringLiteral("endDate")] = when;
        put(ctx, QStringLiteral("meal_plans/shotKitchenWeek"), plan);

        auto* window = new orvello::KitchenShoppingScreen();
        window->resize(520, 900);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // A fixed wait with no condition: whatever the hub has not loaded after 600 ms will be
        // missing from the picture.
        while (waited.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return window;
    };
}

} // namespace kitchen_hub_shot
