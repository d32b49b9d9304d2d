#pragma once

// Ada's mortgage being edited: 25 years at 4.49 % from August 2019, with
// fees, collateral and an early repayment charge; no payment typed, so the
// worked-out payment shows under the payment field and in the preview.

#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <functional>

namespace net_worth_loan_sheet_shot {

inline orvello::LoanDetails mortgage()
{
    orvello::LoanDetails d;
    d.principalAmount = 245000;
    d.annualPercentageRate = 4.49;
    d.startDate = QDateTime(QDate(2019, 8, 1), QTime(0, 0));
    d.termMonths = 300;
    d.paymentDayOfMonth = 1;
    d.arrangementFee = 999;
    d.otherFees = 250;
    d.collateral = QStringLiteral("14 Larch Road, Bristol");
    d.hasEarlyRepaymentCharge = true;
    d.earlyRepaymentChargePercent = 3;
    d.conditions = QStringLiteral("Fixed until August 2026; up to 10% a year may be overpaid without charge.");
    return d;
}

// The sheet over an empty window, scrolled so that the preview shows.
inline std::function<QWidget*(platform::HostContext&)> sheetShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(1280, 800);
        window->setAutoFillBackground(true);
        window->show();
        NetWorthLoanDetailsSheetInput input;
        input.details = mortgage();
        input.save = [](LoanDetails) -> QCoro::Task<> { co_return; };
        AppDialog* sheet = buildNetWorthLoanDetailsSheet(std::move(input), window);
        sheet->show();
        shot_support::spinUntil([] { return false; }, 200);
        // From the "3." heading, just above the start line, to the preview.
        auto* form = sheet->findChild<QScrollArea*>(QStringLiteral("loanDetailsForm"));
        auto* startLine = sheet->findChild<QWidget*>(QStringLiteral("startDateLine"));
        if (form && startLine)
            form->verticalScrollBar()->setValue(startLine->y() - 36);
        shot_support::spinUntil([] { return false; }, 200);
        return window;
    };
}

} // namespace net_worth_loan_sheet_shot
