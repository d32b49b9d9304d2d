/*
 * A sample couple is written to the document store once, and the net-worth screen is then opened
 * on it, in the user's own view or the household's, at the top or scrolled to the end. The seeding
 * runs as one coroutine that the caller blocks on, so every document is in place before the screen
 * is created. After that, each step waits for the screen's state to reach what the next one needs:
 * items and snapshots first, then partners, then their summaries. The counts waited for are tied
 * to the sample tables, so the two have to be changed together.
 */
#pragma once

// The net-worth screen of a couple: a co-owned house, savings, a car and an
// ISA growing at its expected rate, a mortgage, a credit card and a
// personal guarantee, a year of snapshots in the chart, and the household
// view with the spouse's published totals.

#include "app/features/net_worth/screens/net_worth_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/shot_support.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace net_worth_screen_shot {

using shot_support::await;
using shot_support::spinUntil;

inline docstore::Value netWorthShotTime(const QDateTime& at)
{
    return docstore::Value(docstore::Timestamp::fromDateTime(at));
}

// Nora and her spouse Leo, each signed up once; Nora is left signed in.
// Their own accounts: other shots share the store and add items of their own.
inline void sampleNetWorth(platform::HostContext& ctx)
{
    const auto store
        = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    // The order matters: the account signed in last stays signed in, and the screen has to open as
    // Nora. This variable holds Leo's id and is passed on below as the spouse.
    const QString ben = shot_support::signInSample(ctx, QStringLiteral("leo@example.org"));
    const QString me = shot_support::signInSample(ctx, QStringLiteral("nora@example.org"));
    // The lambda captures nothing and takes all it needs as by-value parameters. These are copied
    // into the coroutine's frame, so they stay valid across each co_await without leaning on the
    // closure's lifetime.
    await([](std::shared_ptr<docstore::DocumentStore> st, QString uid, QString spouse) -> QCoro::Task<> {
        using docstore::Map;
        using docstore::Value;
        // Made once: the shots share one store.
        const docstore::DocumentReference marker = st->doc(QStringLiteral("netWorthItems/shotNoraHouse"));
        // The house alone decides whether anything is written, so edits to the samples do not show
        // in a store that already holds it.
        const docstore::DocumentSnapshot existing = co_await marker.get();
        if (existing.exists())
            co_return;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Map profile;
        profile[QStringLiteral("email")] = Value(QStringLiteral("nora@example.org"));
        profile[QStringLiteral("displayName")] = Value(QStringLiteral("Nora Hale"));
        const docstore::DocumentReference mine = st->doc(QStringLiteral("users/") + uid);
        co_await mine.set(std::move(profile));
        Map spouseProfile;
        spouseProfile[QStringLiteral("email")] = Value(QStringLiteral("leo@example.org"));
        spouseProfile[QStringLiteral("displayName")] = Value(QStringLiteral("Leo Hale"));
        // The spouse's totals sit on his profile as ready figures, with no items of his behind
        // them: 182500 - 96400 leaves 86100.
        spouseProfile[QStringLiteral("nwAssets")] = Value(182500.0);
        spouseProfile[QStringLiteral("nwDebts")] = Value(96400.0);
        spouseProfile[QStringLiteral("nwPotential")] = Value(0.0);
        spouseProfile[QStringLiteral("nwUpdatedAt")] = netWorthShotTime(now.addSecs(-3 * 3600));
        const docstore::DocumentReference theirs = st->doc(QStringLiteral("users/") + spouse);
        co_await theirs.set(std::move(spouseProfile));
        Map contact;
        contact[QStringLiteral("displayName")] = Value(QStringLiteral("Leo Hale"));
        // Ties the contact in Nora's list to Leo's account; without the id it would be no more
        // than a name.
        contact[QStringLiteral("linkedUid")] = Value(spouse);
        contact[QStringLiteral("relationship")] = Value(QStringLiteral("spouse"));
        const docstore::DocumentReference contactDoc
            = st->doc(QStringLiteral("users/%1/contacts/shotLeo").arg(uid));
        co_await contactDoc.set(std::move(contact));

        // A null note or provider means there is none, and a growth of 0 means no expected rate.
        struct Sample {
            const char* id;
            const char* name;
            const char* type;
            double value;
            const char* notes;
            const char* provider;
            double growth;
            bool shared;
        };
        const Sample samples[] = {
            {"shotNoraHouse", "Maple Cottage", "primaryResidence", 425000, "Bought 2019", nullptr, 0, true},
            {"shotNoraSavings", "Easy Access Saver", "cash", 18250.40, nullptr, "Nationwide", 0, false},
            {"shotNoraIsa", "Stocks & Shares ISA", "isa", 32000, nullptr, "Vanguard", 6, false},
            {"shotNoraCar", "Family car", "car", 14500, "Blue estate", nullptr, 0, false},
            {"shotNoraBonds", "Premium Bonds", "nsAndI", 5000, nullptr, nullptr, 0, false},
            {"shotNoraMortgage", "Mortgage", "mortgagePrimary", 212400, "Fixed until 2027", "Halifax", 0, true},
            {"shotNoraCard", "Credit card", "creditCard", 1845.12, nullptr, nullptr, 0, false},
            {"shotNoraGuarantee", "Guarantee for Tom's flat", "personalGuarantee", 15000, nullptr, nullptr, 0, false},
        };
        int order = 0;
        for (const Sample& s : samples) {
            Map item;
            item[QStringLiteral("userId")] = Value(uid);
            item[QStringLiteral("name")] = Value(QString::fromUtf8(s.name));
            item[QStringLiteral("type")] = Value(QString::fromLatin1(s.type));
            item[QStringLiteral("currentValue")] = Value(s.value);
            // A missing note is stored as an empty value, whereas a missing provider or growth
            // rate below leaves its key out.
            item[QStringLiteral("notes")] = s.notes ? Value(QString::fromUtf8(s.notes)) : Value();
            // The rows are created a day apart in table order, from 400 days ago for the first to
            // 393 for the eighth, so no two share a creation date.
            item[QStringLiteral("createdAt")] = netWorthShotTime(now.addDays(-400 + order++));
            // An item with a growth rate was last valued 300 days ago, to leave time for growth: 6
            // % a year on the ISA's 32000 comes to roughly 1600 by now. The others were updated
            // two days ago.
            item[QStringLiteral("updatedAt")] = netWorthShotTime(now.addDays(s.growth != 0 ? -300 : -2));
            Map details;
            if (s.provider)
                details[QStringLiteral("provider")] = Value(QString::fromUtf8(s.provider));
            if (s.growth != 0)
                details[QStringLiteral("expectedGrowthPercent")] = Value(s.growth);
            // Wrapped so that the text is compared; == on two const char pointers would compare
            // addresses.
            if (QLatin1String(s.type) == QLatin1String("car"))
                details[QStringLiteral("vrn")] = Value(QStringLiteral("ab19 xyz"));
            // Only the savings, the ISA, the car and the mortgage get this key; the other four
            // rows have nothing to put in it.
            if (!details.empty())
                item[QStringLiteral("assetDetails")] = Value(std::move(details));
            // The house and its mortgage are both held half and half, which makes Nora's part
            // 212500 of the one and 106200 of the other.
            if (s.shared) {
                item[QStringLiteral("coOwnerUid")] = Value(spouse);
                item[QStringLiteral("coOwnerEmail")] = Value(QStringLiteral("leo@example.org"));
                item[QStringLiteral("ownerShare")] = Value(50.0);
                item[QStringLiteral("coOwnerRelationship")] = Value(QStringLiteral("spouse"));
                item[QStringLiteral("coOwnerStatus")] = Value(QStringLiteral("accepted"));
            }
            const docstore::DocumentReference doc
                = st->doc(QStringLiteral("netWorthItems/") + QString::fromLatin1(s.id));
            co_await doc.set(std::move(item));
        }
        // A year of monthly snapshots, climbing with a dip in the spring.
        const double worth[] = {141200, 143800, 146100, 144200, 139800, 148500, 153900, 157200, 161800, 160900, 167400, 171100};
        // Twelve is also the length of the table above, which the loop does not check. The
        // snapshots run from twelve months ago to one month ago.
        for (int m = 0; m < 12; ++m) {
            Map snap;
            // Debts stay at 230000 and are added back here, so that assets less debts equals the
            // net worth: 371200 - 230000 = 141200 for the first month.
            snap[QStringLiteral("totalAssets")] = Value(worth[m] + 230000);
            snap[QStringLiteral("totalDebts")] = Value(230000.0);
            snap[QStringLiteral("netWorth")] = Value(worth[m]);
            snap[QStringLiteral("recordedAt")] = netWorthShotTime(now.addMonths(m - 12));
            const docstore::DocumentReference doc
                = st->doc(QStringLiteral("users/%1/netWorthSnapshots/shot%2").arg(uid).arg(m));
            co_await doc.set(std::move(snap));
        }
    }(store, me, ben));
}

// `scrolled`: the page scrolled to its end, the debts and potential
// liabilities in view.
inline std::function<QWidget*(platform::HostContext&)> screenShot(bool household, bool scrolled = false)
{
    return [household, scrolled](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        sampleNetWorth(ctx);
        auto* window = new orvello::NetWorthScreen;
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        window->show();
        orvello::NetWorthScreenState* state = window->state();
        // Eight is the number of rows in the sample table. For the snapshots, more than one is
        // enough, so this does not hang on all twelve. If the limit passes, the shot goes on with
        // what has loaded.
        spinUntil([state] { return state->items().size() == 8 && state->snapshots().size() > 1; }, 10000);
        if (household) {
            // The partners have to be known before the button is clicked, so that the household
            // view has someone to load.
            spinUntil([state] { return !state->partners().empty(); }, 10000);
            window->householdButton()->click();
            // Not loading is also true before a load has begun, so the summaries have to be there
            // as well.
            spinUntil([state] { return !state->loadingPartners() && !state->partnerSummaries().empty(); }, 10000);
        }
        spinUntil([] { return false; }, 300);
        if (scrolled) {
            auto* page = window->findChild<QScrollArea*>();
            // The maximum is right only once the content has been laid out, hence the wait before
            // this block. The one after it lets the scrolled page repaint.
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            spinUntil([] { return false; }, 100);
        }
        return window;
    };
}

} // namespace net_worth_screen_shot
