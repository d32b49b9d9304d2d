#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/balance_service.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// What a group report contains.
enum class PdfExportMode { full, expenses, balances, settlements, audit };
// "PdfExportMode.full", …
QString toString(PdfExportMode mode);

// Everything one report prints; the report reads nothing else.
struct GroupReportInput {
    QString groupName;
    PdfExportMode mode = PdfExportMode::full;
    QString displayCurrency = QStringLiteral("GBP");
    QString currencySymbol = QStringLiteral("£");
    // Shown as "You"; empty when nobody is signed in.
    QString viewer;
    // The group's default rates, for an expense without a rate of its own.
    QHash<QString, double> exchangeRates;
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    std::vector<GroupActivity> activities;
    QHash<QString, QString> userNames;
    // Expense id -> an image file's bytes (a PDF receipt arrives as a PNG of
    // its first page).
    QHash<QString, QByteArray> receiptImages;
    // The balances to print. The screen passes the ones it computed over the
    // whole ledger, so hidden private expenses still count; when none are
    // given they are computed from the lists above.
    std::optional<std::vector<Balance>> balances;
    // The currency of a payment that records none: the group's first.
    QString paymentFallbackCurrency;
};

// Turns one group's ledger into a printable report.
class GroupPdfService {
public:
    // The finished PDF; fails as a whole (a missing font, a receipt image
    // that cannot be decoded), never with partial output.
    static QCoro::Task<QByteArray> generate(GroupReportInput input);
    static QByteArray build(const GroupReportInput& input);

    // The long and the short date, with English month names.
    static QString longDate(const QDate& date);
    static QString shortDate(const QDate& date);
    // Symbol and value with two decimals, no grouping: £1234.50.
    static QString amount(const QString& symbol, double value);
};

} // namespace orvello
