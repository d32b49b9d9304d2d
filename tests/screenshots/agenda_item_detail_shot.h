/*
 * Fills a document store with one trip and hands back a function that builds the detail screen
 * over that data. When that function runs, it installs the platform services and the theme, then
 * calls sampleTrain, which signs the three people in and writes their profiles, the group, the
 * ticket, the item and its comments. The ids it returns go into the screen's arguments, so the
 * screen and the store refer to the same people. The screen is shown and the event loop is run
 * until the item and its three comments have arrived. Group, item and ticket ids are repeated as
 * literals in both functions and have to stay equal.
 */
#pragma once

// An itinerary item's page: a train to Florence agreed for booking, with a
// web link in its notes, three members' votes, a shared cost, one member's
// linked ticket and a short thread of comments; as the administrator sees
// it and as another member does.

#include "app/features/agenda/screens/agenda_item_detail_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/shot_support.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace agenda_item_detail_shot {

using shot_support::await;
using shot_support::spinUntil;

// The ids that signing in returned. They serve as document names under users/, as entries in the
// group's lists and as keys for votes and linked bookings.
struct Members {
    QString ada;
    QString ben;
    QString chloe;
};

// Ada signs in last, and detailShot relies on that order: for the administrator's view it uses her
// id without another sign-in.
inline Members sampleTrain(platform::HostContext& ctx)
{
    Members m;
    m.ben = shot_support::signInSample(ctx, QStringLiteral("ben.carter@example.org"));
    m.chloe = shot_support::signInSample(ctx, QStringLiteral("chloe@example.org"));
    m.ada = shot_support::signInSample(ctx, QStringLiteral("ada@example.org"));
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    // The store and the ids are passed as parameters, not captured. A coroutine copies its
    // parameters into its own frame, so they stay valid across each co_await, whereas captures
    // live in the lambda object.
    await([](std::shared_ptr<docstore::DocumentStore> st, Members who) -> QCoro::Task<> {
        const auto person = [](const QString& name, const QString& email) {
            docstore::Map user;
            user[QStringLiteral("displayName")] = docstore::Value(name);
            user[QStringLiteral("email")] = docstore::Value(email);
            return user;
        };
        const docstore::DocumentReference adaDoc = st->doc(QStringLiteral("users/") + who.ada);
        co_await adaDoc.set(person(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org")));
        const docstore::DocumentReference benDoc = st->doc(QStringLiteral("users/") + who.ben);
        co_await benDoc.set(person(QStringLiteral("Ben Carter"), QStringLiteral("ben.carter@example.org")));
        const docstore::DocumentReference chloeDoc = st->doc(QStringLiteral("users/") + who.chloe);
        co_await chloeDoc.set(person(QString::fromUtf8("Chloé"), QStringLiteral("chloe@example.org")));

        docstore::Map group;
        group[QStringLiteral("name")] = docstore::Value(QStringLiteral("Italy"));
        group[QStringLiteral("type")] = docstore::Value(QStringLiteral("trip"));
        group[QStringLiteral("createdBy")] = docstore::Value(who.ada);
        group[QStringLiteral("members")] =
            docstore::Array {docstore::Value(who.ada), docstore::Value(who.ben), docstore::Value(who.chloe)};
        // Ada alone is listed as an admin, which agrees with detailShot passing her id when
        // `admin` is true and Ben's when it is false.
        group[QStringLiteral("admins")] = docstore::Array {docstore::Value(who.ada)};
        const docstore::DocumentReference groupDoc = st->doc(QStringLiteral("groups/shotItaly"));
        co_await groupDoc.set(std::move(group));

        docstore::Map ticket;
        ticket[QStringLiteral("type")] = docstore::Value(QStringLiteral("transport"));
        ticket[QStringLiteral("title")] = docstore::Value(QStringLiteral("Rome to Florence"));
        ticket[QStringLiteral("transportMode")] = docstore::Value(QStringLiteral("train"));
        ticket[QStringLiteral("vehicleNumber")] = docstore::Value(QStringLiteral("FR 9517"));
        ticket[QStringLiteral("from")] = docstore::Value(QStringLiteral("Roma Termini"));
        ticket[QStringLiteral("to")] = docstore::Value(QStringLiteral("Firenze S.M.N."));
        ticket[QStringLiteral("departureTime")] = docstore::Value(QStringLiteral("08:40"));
        // The same moment as the departureTime text above and the item's date and start below: 6
        // March 2025 at 08:40. Change them together.
        ticket[QStringLiteral("date")] =
            docstore::Value(docstore::Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 6), QTime(8, 40))));
        // The ticket is filed under Ben's own trip profile. The item's linkedBookings pairs his id
        // with "ticket1", so the owner and the last part of this path must match that entry.
        const docstore::DocumentReference ticketDoc =
            st->doc(QStringLiteral("groups/shotItaly/trip_profiles/%1/bookings/ticket1").arg(who.ben));
        co_await ticketDoc.set(std::move(ticket));

        orvello::AgendaItem item;
        item.title = QStringLiteral("Frecciarossa to Florence");
        item.category = orvello::AgendaCategory::transport;
        item.status = orvello::AgendaStatus::agreedPendingBooking;
        item.proposedBy = who.ben;
        // The date carries midnight; the hours are held apart as text in startTime and endTime.
        item.scheduledDate = QDateTime(QDate(2025, 3, 6), QTime(0, 0));
        item.startTime = QStringLiteral("08:40");
        item.endTime = QStringLiteral("10:15");
        item.locationName = QStringLiteral("Roma Termini, platform 1–24");
        item.description = QString::fromUtf8(
            "Seats together in coach 6. Fares and changes: https://www.trenitalia.com/en.html\n"
            "Be on the platform 15 minutes early; the doors close two minutes before departure.");
        item.estimatedCost = 89.5;
        item.costCurrency = QStringLiteral("EUR");
        item.splitAmongUids = {who.ada, who.ben, who.chloe};
        item.votes = {{who.ada, orvello::AgendaVoteValue::mustDo}, {who.ben, orvello::AgendaVoteValue::interested},
            {who.chloe, orvello::AgendaVoteValue::interested}};
        item.linkedBookings = {{who.ben, QStringLiteral("ticket1")}};
        item.attachmentUrls = {QStringLiteral("https://www.trenitalia.com/en/information/frecciarossa.html")};
        // A stored number, not one counted from the thread. It has to equal the entries in the
        // list below, and detailShot also waits for exactly three comments, so adding one means
        // changing all three places.
        item.commentCount = 3;
        const docstore::DocumentReference itemDoc = st->doc(QStringLiteral("groups/shotItaly/agenda/train"));
        co_await itemDoc.set(item.toFirestore());

        // The text is a plain pointer to a string literal, which lives as long as the program, so
        // it is still valid after the coroutine has been suspended. The time falls on 20 February
        // 2025, the day set in the loop.
        struct Said {
            QString by;
            const char* text;
            QTime at;
        };
        const std::vector<Said> thread {
            {who.ben, "The 08:40 is the fastest; the next one stops in Arezzo.", QTime(18, 2)},
            {who.ada, "Agreed. Ben, can you book all three seats together?", QTime(18, 15)},
            {who.chloe, "Window seat for me if there is one, please!", QTime(19, 41)},
        };
        int n = 0;
        for (const Said& said : thread) {
            docstore::Map comment;
            comment[QStringLiteral("text")] = docstore::Value(QString::fromUtf8(said.text));
            comment[QStringLiteral("createdBy")] = docstore::Value(said.by);
            comment[QStringLiteral("createdAt")] =
                docstore::Value(docstore::Timestamp::fromDateTime(QDateTime(QDate(2025, 2, 20), said.at)));
            // The counter goes up before it is used, so the documents are named c1, c2 and c3, in
            // the order of the thread.
            const docstore::DocumentReference doc =
                st->doc(QStringLiteral("groups/shotItaly/agenda/train/comments/c%1").arg(++n));
            co_await doc.set(std::move(comment));
        }
    }(store, m));
    return m;
}

// The page as the administrator (`admin`) or as the member who proposed
// the train sees it; `toComments` scrolls down to the thread and its field.
inline std::function<QWidget*(platform::HostContext&)> detailShot(
    bool admin, orvello::AppThemeMode theme = orvello::AppThemeMode::light, bool toComments = false)
{
    // Everything is captured by value because the returned function runs after detailShot has
    // ended and its parameters are gone.
    return [admin, theme, toComments](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(theme);
        const Members m = sampleTrain(ctx);
        // sampleTrain leaves Ada as the last one signed in, so the other view signs Ben in again
        // and takes the id from that call.
        const QString me = admin ? m.ada : shot_support::signInSample(ctx, QStringLiteral("ben.carter@example.org"));
        orvello::AgendaItemDetailArgs args {QStringLiteral("shotItaly"), QStringLiteral("train"), admin, me,
            {m.ada, m.ben, m.chloe}, {QStringLiteral("EUR")}};
        auto* window = new orvello::AgendaItemDetailScreen(std::move(args));
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        window->show();
        orvello::AgendaItemDetailState* state = window->state();
        // Both the item and the full thread are needed before the picture is of use. The size test
        // is an equality, so a thread of any other length would use up the whole 10000 limit.
        spinUntil([state] { return state->item() && state->comments().size() == 3; }, 10000);
        // The condition is never true, so this is a plain pause that lets pending layout and
        // painting finish.
        spinUntil([] { return false; }, 300);
        if (toComments) {
            // The text goes in before the scrolling, with a pause between, because it can change
            // the height of the page. The scroll bar's maximum is read after that, so the position
            // is the real bottom.
            window->commentField()->setPlainText(QStringLiteral("Booked! Coach 6, seats 41–43."));
            spinUntil([] { return false; }, 100);
            window->scrollArea()->verticalScrollBar()->setValue(window->scrollArea()->verticalScrollBar()->maximum());
            spinUntil([] { return false; }, 100);
        }
        return window;
    };
}

} // namespace agenda_item_detail_shot
