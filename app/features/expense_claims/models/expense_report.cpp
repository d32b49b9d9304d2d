/*
 * Converts between stored claim documents and ExpenseReport values, and maps the status to its
 * stored name and its display label. fromJson reads each field separately and replaces an unusable
 * year, month or status, so one damaged field doesn't cost the report its others. The stored name
 * and the label are separate functions, so wording shown to people can change without touching
 * stored data.
 */
#include "app/features/expense_claims/models/expense_report.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

QString expenseReportStatusName(ExpenseReportStatus status)
{
    switch (status) {
    case ExpenseReportStatus::submitted:
        return QStringLiteral("submitted");
    case ExpenseReportStatus::paid:
        return QStringLiteral("paid");
    // Draft leaves the switch and shares the final return with a value outside the enum.
    case ExpenseReportStatus::draft:
        break;
    }
    return QStringLiteral("draft");
}

QString expenseReportStatusLabel(ExpenseReportStatus status)
{
    switch (status) {
    case ExpenseReportStatus::submitted:
        return QStringLiteral("Submitted");
    case ExpenseReportStatus::paid:
        return QStringLiteral("Paid");
    case ExpenseReportStatus::draft:
        break;
    }
    return QStringLiteral("Draft");
}

ExpenseReportStatus expenseReportStatusFromFirestore(const QString& name)
{
    // Draft is absent because it is the fallback. A new status has to be added to this list, or
    // its stored name reads back as draft.
    for (const ExpenseReportStatus status : {ExpenseReportStatus::submitted, ExpenseReportStatus::paid}) {
        if (name == expenseReportStatusName(status))
            return status;
    }
    return ExpenseReportStatus::draft;
}

ExpenseReport ExpenseReport::fromJson(const QString& id, const docstore::Map& data)
{
    const QDate today = Clock::now().toLocalTime().date();
    ExpenseReport report;
    report.id = id;
    report.title = fields::string(data, "title");
    // Every screen turns year and month into a date: a value no calendar
    // month can hold reads as missing rather than as an invalid date.
    const std::optional<qint64> year = fields::optInteger(data, "year");
    // The range is checked on the 64-bit value before it narrows to int. Year and month fall back
    // separately: 2023 with month 13 keeps 2023 and takes the current month.
    report.year = year && *year >= 1 && *year <= 9999 ? int(*year) : today.year();
    const std::optional<qint64> month = fields::optInteger(data, "month");
    report.month = month && *month >= 1 && *month <= 12 ? int(*month) : today.month();
    report.status = expenseReportStatusFromFirestore(fields::string(data, "status"));
    report.notes = fields::optString(data, "notes");
    report.submittedAt = fields::optTimestamp(data, "submittedAt");
    report.paidAt = fields::optTimestamp(data, "paidAt");
    return report;
}

} // namespace orvello
