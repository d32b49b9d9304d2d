/*
 * Seeds a document store with groups, expenses, splits and a payment, then opens the finance
 * screen on them and waits until its bill-splits card has finished calculating. The sign-in and
 * write functions come from the caller, and the sign-in must run first because its user id goes
 * into nearly every document. All writes are issued before the window is created.
 */
#pragma once

// Ada's finance hub: the bill-splits card with two active groups (an
// archived one left out) and her total balance owed to her, between the
// Net Worth, budget and expense claims cards.

#include "app/features/finance/bills_live_card.h"
#include "app/features/finance/finance_assistants_screen.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/docstore/document_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace finance_hub_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

inline std::function<QWidget*(platform::HostContext&)> hubShot(SignIn signIn, Put put)
{
    return [signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signIn(ctx);
        const QString bea = QStringLiteral("shotFinanceBea");
        const QString ben = QStringLiteral("shotFinanceBen");
        const QDateTime when(QDate(2026, 3, 2), QTime(19, 30));
        // The archived field is written only when true, so an active group has no such field at
        // all.
        const auto group = [&](const QString& id, const QString& name, const QStringList& members, bool archived) {
            docstore::Map g;
            g[QStringLiteral("name")] = name;
            g[QStringLiteral("type")] = QStringLiteral("home");
            g[QStringLiteral("createdBy")] = uid;
            docstore::Array ids;
            for (const QString& m : members)
                ids.push_back(docstore::Value(m));
            g[QStringLiteral("members")] = ids;
            g[QStringLiteral("currencies")] = docstore::Array {docstore::Value(QStringLiteral("GBP"))};
            if (archived)
                g[QStringLiteral("archived")] = true;
            put(ctx, QStringLiteral("groups/") + id, g);
        };
        // Splits the amount equally and stores one document per sharer below the expense. The
        // split id joins expense id and user id, which keeps it unique within the expense. With no
        // sharers the loop is skipped, so nothing is divided by zero.
        const auto expense = [&](const QString& groupId, const QString& id, const QString& payer, double amount,
                                 const QStringList& sharers) {
            const orvello::Expense e(id, groupId, id, amount, payer, when);
            put(ctx, QStringLiteral("groups/%1/expenses/%2").arg(groupId, id), e.toFirestore());
            for (const QString& s : sharers) {
                const orvello::ExpenseSplit split(id + s, id, s, amount / double(sharers.size()));
                put(ctx, QStringLiteral("groups/%1/expenses/%2/splits/%3").arg(groupId, id, split.id), split.toFirestore());
            }
        };
        // In the flat, 96.30 paid by the user leaves 2 * 32.10 = 64.20 owed to her, and her third
        // of the internet bill takes off 10.00, leaving 54.20.
        group(QStringLiteral("shotFinanceFlat"), QStringLiteral("Flat 4B"), {uid, bea, ben}, false);
        expense(QStringLiteral("shotFinanceFlat"), QStringLiteral("energy"), uid, 96.30, {uid, bea, ben});
        expense(QStringLiteral("shotFinanceFlat"), QStringLiteral("internet"), ben, 30.00, {uid, bea, ben});
        group(QStringLiteral("shotFinanceClub"), QStringLiteral("Book club"), {uid, bea}, false);
        expense(QStringLiteral("shotFinanceClub"), QStringLiteral("books"), bea, 24.50, {uid, bea});
        // Equals her half of the books, 24.50 / 2 = 12.25, so the book club comes out even and
        // adds nothing to the total.
        const orvello::Payment back(QStringLiteral("p1"), QStringLiteral("shotFinanceClub"), uid, bea, 12.25, when);
        put(ctx, QStringLiteral("groups/shotFinanceClub/payments/p1"), back.toFirestore());
        group(QStringLiteral("shotFinanceTrip"), QStringLiteral("Lisbon 2025"), {uid, ben}, true);
        // Her half would be a debt of 240.00, so counting this archived group by mistake would
        // turn 54.20 into -185.80 and be plain to see.
        expense(QStringLiteral("shotFinanceTrip"), QStringLiteral("hotel"), ben, 480.00, {uid, ben});

        auto* window = new orvello::FinanceAssistantsScreen();
        window->resize(520, 900);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // Waits for the calculation for at most ten seconds; on a timeout the window is returned
        // as it then stands, without an error.
        while (window->billsCard()->state().calculating() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A further 300 ms of event handling after the result, so that updates still queued can
        // reach the widgets.
        QElapsedTimer settled;
        settled.start();
        while (settled.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return window;
    };
}

} // namespace finance_hub_shot
