/*
 * Fills the store with one user's profile, lists, tasks, countries, recipe and contacts, then
 * opens MyToolsScreen on them. Signing in and writing are callbacks given by the caller; the uid
 * that the first returns goes into the paths and owner fields handed to the second. The data is
 * written before the window is made, so that its loading can find it. The editor is opened last,
 * after loading and a short wait.
 */
#pragma once

// Ada's My Tools hub: her layout puts the kitchen first and hides the
// vehicles, and her lists, countries, a recipe and contacts give the live
// cards something to count; with `editing`, the editor with the vehicles'
// row faded.

#include "app/features/tools/my_tools_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/docstore/document_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace my_tools_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Wraps each string as a store value, keeping order and duplicates; an empty list gives an empty
// array. The order counts for myToolsOrder, where it is the layout itself.
inline docstore::Array ids(const QStringList& list)
{
    docstore::Array out;
    for (const QString& s : list)
        out.push_back(docstore::Value(s));
    return out;
}

inline std::function<QWidget*(platform::HostContext&)> hubShot(bool editing, SignIn signIn, Put put)
{
    // The callbacks are captured by value because the returned function outlives this call and its
    // parameters.
    return [editing, signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signIn(ctx);
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        me[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        me[QStringLiteral("myToolsOrder")] = ids({QStringLiteral("kitchen_shopping"), QStringLiteral("todo"),
            QStringLiteral("shopping"), QStringLiteral("finance")});
        me[QStringLiteral("myToolsHidden")] = ids({QStringLiteral("vehicles")});
        put(ctx, QStringLiteral("users/") + uid, me);

        // Serves to-do lists, shopping lists and templates alike, so a to-do list also gets a shop
        // name and a period. A null status leaves the field out instead of writing an empty one.
        const auto list = [&](const QString& path, const QString& name, const char* status) {
            docstore::Map l;
            l[QStringLiteral("name")] = name;
            l[QStringLiteral("createdBy")] = uid;
            l[QStringLiteral("members")] = ids({uid});
            l[QStringLiteral("shopName")] = QStringLiteral("Coop");
            l[QStringLiteral("period")] = QStringLiteral("weekly");
            if (status)
                l[QStringLiteral("status")] = QString::fromLatin1(status);
            l[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
            put(ctx, path, l);
        };
        list(QStringLiteral("todoLists/shotToolsChores"), QStringLiteral("Chores"), nullptr);
        list(QStringLiteral("shoppingLists/shotToolsWeekly"), QStringLiteral("Weekly shop"), "active");
        list(QStringLiteral("shoppingLists/shotToolsParty"), QStringLiteral("Party"), "active");
        list(QStringLiteral("shoppingTemplates/shotToolsBasics"), QStringLiteral("Basics"), nullptr);
        for (const char* id : {"t1", "t2", "t3"}) {
            docstore::Map task;
            task[QStringLiteral("title")] = QStringLiteral("Task");
            // Looks at the digit in the id: t1 is completed while t2 and t3 are not started, which
            // leaves two of the three tasks open.
            task[QStringLiteral("status")] = QString::fromLatin1(id[1] == '1' ? "completed" : "not_started");
            put(ctx, QStringLiteral("todoLists/shotToolsChores/tasks/") + QString::fromLatin1(id), task);
        }

        // The country code is the document id, so a second call with the same code would write to
        // the same path. Portugal has two statuses, so the three countries hold four statuses
        // between them.
        const auto country = [&](const char* iso, const char* name, const QStringList& statuses) {
            docstore::Map c;
            c[QStringLiteral("countryName")] = QString::fromLatin1(name);
            c[QStringLiteral("statuses")] = ids(statuses);
            // The two-argument form of arg fills both places in one pass, so a percent sign in the
            // uid could not be taken for a placeholder.
            put(ctx, QStringLiteral("travelProfiles/%1/countries/%2").arg(uid, QString::fromLatin1(iso)), c);
        };
        country("FR", "France", {QStringLiteral("visited")});
        country("PT", "Portugal", {QStringLiteral("livedIn"), QStringLiteral("wishList")});
        country("JP", "Japan", {QStringLiteral("bucketList")});

        // Stored inside the recipe as a nested map: private, with an empty viewer list, and owned
        // by the signed-in user.
        docstore::Map access;
        access[QStringLiteral("level")] = QStringLiteral("private");
        access[QStringLiteral("viewerUids")] = docstore::Array {};
        docstore::Map recipe;
        recipe[QStringLiteral("ownerId")] = uid;
        recipe[QStringLiteral("title")] = QStringLiteral("Risotto");
        recipe[QStringLiteral("access")] = access;
        recipe[QStringLiteral("updatedAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        put(ctx, QStringLiteral("recipes/shotToolsRisotto"), recipe);

        // The three calls cover an accepted contact, a pending one and one with no contactStatus
        // field at all.
        const auto contact = [&](const char* id, const char* name, const char* status) {
            docstore::Map c;
            c[QStringLiteral("name")] = QString::fromLatin1(name);
            c[QStringLiteral("relationship")] = QStringLiteral("friend");
            if (status)
                c[QStringLiteral("contactStatus")] = QString::fromLatin1(status);
            put(ctx, QStringLiteral("users/%1/contacts/%2").arg(uid, QString::fromLatin1(id)), c);
        };
        contact("shotToolsBea", "Bea Lindqvist", "accepted");
        contact("shotToolsBen", "Ben Okafor", "pending");
        contact("shotToolsCai", "Cai Morgan", nullptr);

        auto* window = new orvello::MyToolsScreen();
        window->resize(520, 1040);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // Ends when loading is done or after 10 seconds. On a timeout the shot still goes on with
        // whatever the window shows by then.
        while (window->state().loading() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(400);
        if (editing) {
            // Comes after the loading wait, so that the saved order and the hidden vehicles are
            // there for the editor to start from.
            window->state().startEdit();
            settle(200);
        }
        return window;
    };
}

} // namespace my_tools_shot
