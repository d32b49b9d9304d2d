/*
 * One closure stores a mortgage with a single history entry, opens the detail screen on it and
 * scrolls the page to the end of the loan schedule card. The loan's terms come from a helper that
 * takes the current time, so that the loan, its overpayments and the stored dates are all counted
 * from the same moment. The scrolling depends on finished geometry and so comes after the waits.
 * The other closure needs neither a user nor the store: it builds the overpayment dialog, types
 * into its fields and shows it.
 */
#pragma once

// Ada's mortgage with its loan schedule: terms, an arrangement fee and other
// fees, a collateral, an early-repayment charge, conditions and two
// overpayments, and a stored balance last set well before the worked-out
// one, so that the card offers to sync it.

#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QDateTime>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace net_worth_loan_card_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// Takes the time from the caller and does not read the clock itself, so the loan's dates agree
// with those stored on the item.
inline orvello::LoanDetails mortgage(const QDateTime& now)
{
    using namespace orvello;
    LoanDetails loan;
    loan.principalAmount = 240000;
    loan.annualPercentageRate = 4.25;
    // Fifty of the 300 months have always passed, with 250 to go, whatever the day of the shot.
    loan.startDate = QDateTime(now.date().addMonths(-50), QTime(9, 0));
    loan.termMonths = 300;
    loan.arrangementFee = 999;
    loan.otherFees = 350;
    loan.collateral = QStringLiteral("12 Elm Street, Harbourside");
    loan.hasEarlyRepaymentCharge = true;
    loan.earlyRepaymentChargePercent = 3;
    loan.conditions = QStringLiteral("Fixed rate until the fifth year; up to 10% overpaid each year without charge");
    LoanOverpayment bonus;
    bonus.id = QStringLiteral("1700000000000");
    // Both overpayments, 400 and 90 days back, fall inside the loan's fifty months. Together they
    // come to 7500.
    bonus.date = now.addDays(-400);
    bonus.amount = 5000;
    bonus.note = QStringLiteral("Work bonus");
    LoanOverpayment lump;
    lump.id = QStringLiteral("1720000000000");
    lump.date = now.addDays(-90);
    // No note is set on this one, so the list shows an overpayment with a note beside one without.
    lump.amount = 2500;
    loan.overpayments = {bonus, lump};
    return loan;
}

inline std::function<QWidget*(platform::HostContext&)> cardShot(SignIn signIn, Put put)
{
    return [signIn, put](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const QString me = signIn(ctx);
        const QDateTime now = QDateTime::currentDateTime();

        docstore::Map item;
        item[QStringLiteral("userId")] = me;
        item[QStringLiteral("name")] = QStringLiteral("Harbourside mortgage");
        item[QStringLiteral("type")] = QStringLiteral("mortgagePrimary");
        // By the usual repayment formula, 240000 at 4.25 % over 300 months costs about 1300 a
        // month and leaves roughly 215400 after fifty, before the 7500 of overpayments. The stored
        // figure lies clearly above that, and this gap is what gives the card something to sync;
        // keep it when changing the terms.
        item[QStringLiteral("currentValue")] = 226500.0;
        item[QStringLiteral("loanDetails")] = mortgage(now).toJson();
        item[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(now.addMonths(-50));
        item[QStringLiteral("updatedAt")] = docstore::Timestamp::fromDateTime(now.addDays(-300));
        put(ctx, QStringLiteral("netWorthItems/shotMortgage"), item);
        // The only history entry repeats the item's current value and its date of 300 days ago, as
        // if the balance had not been touched since.
        docstore::Map entry;
        entry[QStringLiteral("value")] = 226500.0;
        entry[QStringLiteral("notes")] = QStringLiteral("Annual statement");
        entry[QStringLiteral("recordedAt")] = docstore::Timestamp::fromDateTime(now.addDays(-300));
        put(ctx, QStringLiteral("netWorthItems/shotMortgage/history/h1"), entry);

        const NetWorthItem shown = NetWorthItem::fromJson(QStringLiteral("shotMortgage"), item);
        auto* screen = new NetWorthItemDetailScreen(shown, NetWorthRepository());
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Waits for the one entry stored above; a second entry would need this count raised.
        shot_support::spinUntil([screen] { return screen->state()->history().size() == 1; }, 5000);
        // The layout has to settle before the card's position is measured below.
        shot_support::spinUntil([] { return false; }, 300);
        // The card is taller than the smaller window: the page is scrolled
        // to the card's end, where the overpayments and the sync offer are.
        if (auto* area = screen->findChild<QScrollArea*>(); area && screen->loanScheduleCard()) {
            QWidget* card = screen->loanScheduleCard();
            // The card's lower edge in the coordinates of the scrolled content, which are the ones
            // the scroll bar counts in. mapTo needs the content widget to be an ancestor of the
            // card.
            const int bottom = card->mapTo(area->widget(), QPoint(0, card->height())).y();
            // Leaves 16 pixels below the card. With the edge at 1400 and a viewport 760 high, the
            // value is 1400 + 16 - 760 = 656. The scroll bar clamps the value to its range, so a
            // card that already fits leaves the page at the top.
            area->verticalScrollBar()->setValue(bottom + 16 - area->viewport()->height());
        }
        return screen;
    };
}

// The add-overpayment dialog as it opens, with an amount and a note typed.
inline std::function<QWidget*(platform::HostContext&)> overpaymentDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        NetWorthOverpaymentDialogInput input;
        input.openedAt = QDateTime::currentDateTime();
        AppDialog* dialog = buildNetWorthOverpaymentDialog(input, nullptr);
        // The fields are found by object name; if a name changes, the dialog is still shown, only
        // with that field as it opened. setText emits textChanged but not textEdited, so only
        // handlers of the former react.
        if (auto* amount = dialog->findChild<QLineEdit*>(QStringLiteral("amountField")))
            amount->setText(QStringLiteral("2500"));
        if (auto* note = dialog->findChild<QLineEdit*>(QStringLiteral("noteField")))
            note->setText(QStringLiteral("Part of the house sale"));
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

} // namespace net_worth_loan_card_shot
