#pragma once

#include "app/features/net_worth/models/loan_details.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace orvello {

class AppDialog;

// What the loan details sheet opens with and how it saves.
struct NetWorthLoanDetailsSheetInput {
    // None: a new schedule, every field empty.
    std::optional<LoanDetails> details{};
    // "ukUs" or "european": how amounts are shown and read.
    QString numberFormat = QStringLiteral("ukUs");
    // Stores the details and tells the co-owner; a throw keeps the sheet
    // open with its input.
    std::function<QCoro::Task<>(LoanDetails details)> save{};
    // Tells the person why a save failed ("Failed to save: " and the error).
    std::function<void(QString text)> showError{};
};

// The form for a debt's loan terms with its calculated preview. It closes
// with true once a save went through and with nothing on "Cancel".
AppDialog* buildNetWorthLoanDetailsSheet(NetWorthLoanDetailsSheetInput input, QWidget* parent);

} // namespace orvello
