#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// Where a claim stands. Stored by name.
enum class ExpenseReportStatus { draft, submitted, paid };

QString expenseReportStatusName(ExpenseReportStatus status);
// "Draft", "Submitted", "Paid".
QString expenseReportStatusLabel(ExpenseReportStatus status);
// The status whose name equals `name`; draft for anything else.
ExpenseReportStatus expenseReportStatusFromFirestore(const QString& name);

// One month's work-expense claim of the signed-in user (expenseClaims/{id}).
// Read only from its document; the app writes single fields, never a whole
// report.
class ExpenseReport {
public:
    QString id;
    QString title;
    int year = 0;
    int month = 1;
    ExpenseReportStatus status = ExpenseReportStatus::draft;
    std::optional<QString> notes;
    std::optional<QDateTime> submittedAt;
    std::optional<QDateTime> paidAt;

    // Never throws: a missing year or month is the current one (Clock),
    // a wrong-typed field its default.
    static ExpenseReport fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const ExpenseReport&, const ExpenseReport&) = default;
};

} // namespace orvello
