/*
 * Stores a table of sample items as one group's itinerary and opens the itinerary screen on it in
 * a chosen mode. The function returned by agendaViewShot installs the services and calls
 * sampleItinerary, which signs Ada in, turns each table row into an item document and returns her
 * id. That id becomes the screen's single member. The mode, and after it the chosen day, are
 * applied once the items have reached the screen's state.
 */
#pragma once

// The itinerary's Timeline and Calendar modes over a three-day trip to Rome
// with items of every status, some overlapping, one past midnight, a busy
// day and two undated items.

#include "app/features/agenda/screens/agenda_screen.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/auth/auth.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/shot_support.h"

#include <QCoreApplication>

#include <functional>

namespace agenda_views_shot {

using shot_support::await;
using shot_support::spinUntil;

// One row of the table. A null start, end or location means that the item leaves that field unset,
// just as day 0 leaves out the date.
struct Sample {
    const char* title;
    orvello::AgendaCategory category;
    orvello::AgendaStatus status;
    int day; // of March 2025; 0 for none
    const char* start;
    const char* end;
    const char* location;
};

inline QString sampleItinerary(platform::HostContext& ctx)
{
    using orvello::AgendaCategory;
    using orvello::AgendaStatus;
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    const QString uid = shot_support::signInSample(ctx, QStringLiteral("ada@example.org"));

    // Seventeen rows: three on the 3rd, seven on the 4th, five on the 5th and two without a date.
    // The tour (09:00 to 11:30) and the walk (10:30 to 12:00) overlap by an hour. The night bus
    // ends at 01:00, earlier on the clock than its 22:00 start, which is how crossing midnight is
    // written. Ostia and the market have a start but no end.
    const Sample samples[] = {
        {"Flight to Rome", AgendaCategory::transport, AgendaStatus::confirmed, 3, "07:30", "10:15", "Fiumicino"},
        {"Check in", AgendaCategory::accommodation, AgendaStatus::confirmed, 3, nullptr, nullptr, "Hotel Raphael"},
        {"Trastevere dinner", AgendaCategory::meal, AgendaStatus::proposed, 3, "19:30", "21:30", nullptr},
        {"Breakfast at the hotel", AgendaCategory::meal, AgendaStatus::confirmed, 4, nullptr, nullptr, nullptr},
        {"Colosseum tour", AgendaCategory::activity, AgendaStatus::confirmed, 4, "09:00", "11:30", "Piazza del Colosseo"},
        {"Forum walk", AgendaCategory::activity, AgendaStatus::agreedPendingBooking, 4, "10:30", "12:00", nullptr},
        {"Lunch near the Pantheon", AgendaCategory::meal, AgendaStatus::proposed, 4, "12:30", "13:30", nullptr},
        {"Vatican museums", AgendaCategory::activity, AgendaStatus::cancelled, 4, "14:00", "17:00", "https://www.museivaticani.va"},
        {"Gelato", AgendaCategory::freeTime, AgendaStatus::proposed, 4, "17:15", "17:30", nullptr},
        {"Night bus back", AgendaCategory::transport, AgendaStatus::proposed, 4, "22:00", "01:00", nullptr},
        {"Ostia beach", AgendaCategory::freeTime, AgendaStatus::proposed, 5, "10:00", nullptr, "Ostia"},
        {"Market", AgendaCategory::other, AgendaStatus::proposed, 5, "11:30", nullptr, nullptr},
        {"Pasta class", AgendaCategory::meal, AgendaStatus::agreedPendingBooking, 5, "15:00", "17:00", nullptr},
        {"Train to the airport", AgendaCategory::transport, AgendaStatus::confirmed, 5, "19:00", "19:45", nullptr},
        {"Flight home", AgendaCategory::transport, AgendaStatus::confirmed, 5, "21:10", "23:40", nullptr},
        {"Opera at Caracalla", AgendaCategory::activity, AgendaStatus::proposed, 0, nullptr, nullptr, nullptr},
        {"Vespa ride", AgendaCategory::freeTime, AgendaStatus::proposed, 0, nullptr, nullptr, nullptr},
    };
    // The rows arrive as a vector passed by value, so the coroutine has its own copy; the pointers
    // inside refer to string literals and stay valid.
    await([](std::shared_ptr<docstore::DocumentStore> st, QString me, std::vector<Sample> items) -> QCoro::Task<> {
        docstore::Map group;
        group[QStringLiteral("name")] = docstore::Value(QStringLiteral("Rome"));
        group[QStringLiteral("type")] = docstore::Value(QStringLiteral("trip"));
        group[QStringLiteral("createdBy")] = docstore::Value(me);
        group[QStringLiteral("members")] = docstore::Array {docstore::Value(me)};
        group[QStringLiteral("admins")] = docstore::Array {docstore::Value(me)};
        const docstore::DocumentReference groupDoc = st->doc(QStringLiteral("groups/shotRome"));
        co_await groupDoc.set(std::move(group));
        int n = 0;
        for (const Sample& sample : items) {
            // A new item for each row, so a field that one row leaves out cannot carry over from
            // the row before.
            orvello::AgendaItem item;
            item.title = QString::fromUtf8(sample.title);
            item.category = sample.category;
            item.status = sample.status;
            item.proposedBy = me;
            // QDate has no day 0, so an undated row must skip this and leave the date unset.
            if (sample.day)
                item.scheduledDate = QDateTime(QDate(2025, 3, sample.day), QTime(0, 0));
            if (sample.start)
                item.startTime = QString::fromLatin1(sample.start);
            if (sample.end)
                item.endTime = QString::fromLatin1(sample.end);
            if (sample.location)
                item.locationName = QString::fromUtf8(sample.location);
            // Numbered from 1 in table order, giving item1 to item17.
            const docstore::DocumentReference doc = st->doc(QStringLiteral("groups/shotRome/agenda/item%1").arg(++n));
            co_await doc.set(item.toFirestore());
        }
    }(store, uid, std::vector<Sample>(std::begin(samples), std::end(samples))));
    return uid;
}

// The itinerary screen in `mode`, on 4 March 2025, the
// trip's second day; `selectDay` picks a day in the calendar.
inline std::function<QWidget*(platform::HostContext&)> agendaViewShot(
    orvello::AgendaScreenState::Mode mode, std::optional<QDate> selectDay = std::nullopt)
{
    // Mode and day are copied into the function, which runs after agendaViewShot has returned.
    return [mode, selectDay](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString me = sampleItinerary(ctx);
        // The range from 3 to 5 March covers each dated row in the table. The group id has to
        // match the one in sampleItinerary's paths.
        orvello::AgendaScreenArgs args {QStringLiteral("shotRome"), QStringLiteral("Rome"), QDate(2025, 3, 3),
            QDate(2025, 3, 5), true, {me}, {QStringLiteral("EUR")}};
        auto* window = new orvello::AgendaScreen(std::move(args), QDate(2025, 3, 4));
        window->setAutoFillBackground(true);
        orvello::AgendaScreenState* state = window->state();
        window->show();
        // A delivery alone is not enough: the state could have been told of an empty list, so the
        // wait also asks for items.
        spinUntil([state] { return state->delivered() && !state->items().empty(); }, 10000);
        state->setMode(mode);
        // The tap comes after setMode, so it acts on the mode that was asked for. Without a chosen
        // day the state keeps its own selection.
        if (selectDay)
            state->tapCalendarDay(*selectDay);
        window->resize(1280, 800);
        // Gives the new mode and size time to be laid out before the window is handed over.
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace agenda_views_shot
