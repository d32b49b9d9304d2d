/*
 * Turns an expense claim into text: a plain report for the clipboard, an HTML body for e-mail, and
 * the small strings both are built from. Both builders put the items through groupClaimItems,
 * write a heading with the subtotal for each group and then its items, and take the grand total
 * from the ungrouped list with claimTotal. The PDF service calls the same grouping, total, date
 * and money functions, so a change to one of them shows there too. Nothing here keeps state
 * between calls.
 */
#include "app/features/expense_claims/services/claim_report_text.h"

#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/utils/money_format.h"

#include <QDate>

#include <algorithm>
#include <iterator>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A claim goes to an accounts department in English whatever the machine's
// language, so the month names are the document's own rather than the
// locale's (whose abbreviations also differ between English regions:
// "Sep" or "Sept").
const QStringList kClaimReportTextMonths {u"January"_s, u"February"_s, u"March"_s, u"April"_s, u"May"_s, u"June"_s,
    u"July"_s, u"August"_s, u"September"_s, u"October"_s, u"November"_s, u"December"_s};

// Months count from 1 and the list from 0, so 4 reads index 3, "April". QStringList::value answers
// an empty string for an index outside the list, so month 0 or 13 gives no name rather than a
// crash.
QString claimReportTextMonth(int month) { return kClaimReportTextMonths.value(month - 1); }

// The e-mail's money: no grouping, so that a mail client never breaks a
// figure at its separator.
QString claimReportTextEmailMoney(double amount) { return u"£"_s + QString::number(amount, 'f', 2); }

QString claimReportTextMiles(double miles) { return QString::number(miles, 'f', 1); }

// An item without a rate of its own shows the repository's default. No decimals are kept, so a
// rate of 45 prints as "45".
QString claimReportTextRate(const claims::ExpenseItem& item)
{
    return QString::number(item.mileageRatePence.value_or(ExpenseRepository::kDefaultMileageRatePence), 'f', 0);
}

QString claimReportTextEscaped(const QString& text) { return EmailService::escapeHtml(text); }

// Absent and empty notes count the same, so neither leaves a bare "Notes" label. Callers
// dereference report.notes only after this has answered true.
bool claimReportTextHasNotes(const ExpenseReport& report) { return report.notes && !report.notes->isEmpty(); }

} // namespace

// Amounts of 10, 5 and 2.50 in categories A, B and A give two groups: A with 12.50, then B with 5.
// Grouping goes by id, so two categories that share a name stay apart. Each item is copied into
// its group, and an empty list gives no groups.
std::vector<ClaimItemGroup> groupClaimItems(const std::vector<claims::ExpenseItem>& items)
{
    std::vector<ClaimItemGroup> groups;
    for (const claims::ExpenseItem& item : items) {
        // A linear search keeps the groups in order of first appearance, which a map sorted by id
        // would lose.
        auto found = std::find_if(
            groups.begin(), groups.end(), [&item](const ClaimItemGroup& g) { return g.categoryId == item.categoryId; });
        if (found == groups.end()) {
            groups.push_back(ClaimItemGroup {item.categoryId, {}, 0});
            // push_back may move the vector's storage and invalidates the end iterator, so the new
            // group's position has to be taken afresh before it is used below.
            found = std::prev(groups.end());
        }
        found->items.push_back(item);
        found->subtotal += item.amount;
    }
    return groups;
}

// An empty claim totals 0. The sum is left unrounded; rounding happens only when it is formatted.
double claimTotal(const std::vector<claims::ExpenseItem>& items)
{
    double total = 0;
    for (const claims::ExpenseItem& item : items)
        total += item.amount;
    return total;
}

QString claimPeriod(const ExpenseReport& report)
{
    return claimReportTextMonth(report.month) + u' ' + QString::number(report.year);
}

QString claimDate(const QDateTime& date)
{
    // An invalid date becomes an empty string, so the rest of the row is still written.
    if (!date.isValid())
        return QString();
    // The day is the one on this machine's clock: 23:30 UTC on 5 April prints as "6 Apr 2025"
    // where local time is an hour ahead.
    const QDate day = date.toLocalTime().date();
    return QString::number(day.day()) + u' ' + claimReportTextMonth(day.month()).left(3) + u' '
        + QString::number(day.year());
}

QString claimMoney(double amount) { return formatMoney(u"£"_s, amount, u"ukUs"_s); }

// Only exactly 1 takes the singular, so an empty claim reads "0 items".
QString claimItemCount(int count) { return QString::number(count) + (count == 1 ? u" item"_s : u" items"_s); }

// User text goes in as it stands, since plain text needs no escaping.
QString buildClaimTextReport(const ExpenseReport& report, const std::vector<claims::ExpenseItem>& items,
    const std::vector<ExpenseCategory>& categories)
{
    const QString equalsRule = QString(40, u'=') + u'\n';
    QString out;
    out += u"EXPENSE CLAIM REPORT\n"_s;
    out += equalsRule;
    out += u"Report:  "_s + report.title + u'\n';
    out += u"Period:  "_s + claimPeriod(report) + u'\n';
    out += u"Status:  "_s + expenseReportStatusLabel(report.status) + u'\n';
    if (report.submittedAt)
        out += u"Submitted: "_s + claimDate(*report.submittedAt) + u'\n';
    if (report.paidAt)
        out += u"Paid:    "_s + claimDate(*report.paidAt) + u'\n';
    if (claimReportTextHasNotes(report))
        out += u"Notes:   "_s + *report.notes + u'\n';
    out += equalsRule;
    out += u'\n';
    for (const ClaimItemGroup& group : groupClaimItems(items)) {
        const QString name = expenseCategoryName(categories, group.categoryId);
        out += name + u"  ("_s + claimMoney(group.subtotal) + u")\n"_s;
        out += QString(30, u'-') + u'\n';
        for (const claims::ExpenseItem& item : group.items) {
            // Dates run to 11 characters ("25 Dec 2025"), so a width of 14 leaves a gap before
            // what follows.
            out += u"  "_s + claimDate(item.date).leftJustified(14);
            if (item.mileage)
                out += u"  ["_s + claimReportTextMiles(*item.mileage) + u" mi]"_s;
            // Padding never cuts: "£1,234.50" gains one space, and a figure longer than 10
            // characters simply widens its line.
            out += claimMoney(item.amount).rightJustified(10) + u'\n';
            // A description equal to the category name would only repeat the group's heading, so
            // it is left out.
            if (!item.description.isEmpty() && item.description != name)
                out += u"    "_s + item.description + u'\n';
        }
        out += u'\n';
    }
    out += equalsRule;
    out += u"TOTAL: "_s + claimMoney(claimTotal(items)) + u'\n';
    return out;
}

// The period is printed as passed in, not worked out from the report, so the caller must supply
// one that matches. The result is a fragment with inline styles only, without html or body tags.
QString buildClaimEmailHtml(const ExpenseReport& report, const QString& senderName, const QString& period,
    const std::vector<claims::ExpenseItem>& items, const std::vector<ExpenseCategory>& categories,
    const QString& webAddress, const QString& webDomain)
{
    // These shared style pieces end in a semicolon so that a cell can append further declarations
    // before closing the attribute.
    const QString label = u"color: #666; padding: 4px 0;"_s;
    const QString value = u"padding: 4px 0;"_s;
    const QString head = u"padding: 8px 12px;"_s;

    QString html;
    html += u"<div style=\"font-family: Arial, sans-serif; max-width: 680px; margin: 0 auto; padding: 20px; "
            u"color: #333;\">"_s;

    html += u"<div style=\"background: #001A4D; padding: 20px; border-radius: 4px 4px 0 0;\">"_s;
    html += u"<h2 style=\"color: #ffffff; margin: 0;\">Expense Claim Report</h2>"_s;
    html += u"<p style=\"color: #aac4ff; margin: 6px 0 0 0;\">Submitted by "_s + claimReportTextEscaped(senderName)
        + u"</p>"_s;
    html += u"</div>"_s;

    html += u"<div style=\"border: 1px solid #e0e0e0; border-top: none; padding: 16px; border-radius: 0 0 4px 4px;\">"_s;

    html += u"<table style=\"width: 100%;\">"_s;
    html += u"<tr><td style=\""_s + label + u" width: 100px;\">Report</td><td style=\""_s + value + u"\"><strong>"_s
        + claimReportTextEscaped(report.title) + u"</strong></td></tr>"_s;
    html += u"<tr><td style=\""_s + label + u"\">Period</td><td style=\""_s + value + u"\">"_s
        + claimReportTextEscaped(period) + u"</td></tr>"_s;
    html += u"<tr><td style=\""_s + label + u"\">Status</td><td style=\""_s + value + u"\">"_s
        + expenseReportStatusLabel(report.status) + u"</td></tr>"_s;
    if (claimReportTextHasNotes(report)) {
        html += u"<tr><td style=\""_s + label + u" vertical-align: top;\">Notes</td><td style=\""_s + value + u"\">"_s
            + claimReportTextEscaped(*report.notes) + u"</td></tr>"_s;
    }
    html += u"</table>"_s;

    html += u"<hr style=\"border: none; border-top: 1px solid #eee; margin: 16px 0;\">"_s;

    html += u"<table style=\"width: 100%; border-collapse: collapse;\">"_s;
    html += u"<thead><tr style=\"border-bottom: 2px solid #001A4D;\">"_s;
    html += u"<th style=\""_s + head + u" text-align: left;\">Description</th>"_s;
    html += u"<th style=\""_s + head + u" text-align: left;\">Date</th>"_s;
    // The unnamed third column holds the mileage note.
    html += u"<th style=\""_s + head + u"\"></th>"_s;
    html += u"<th style=\""_s + head + u" text-align: right;\">Amount</th>"_s;
    html += u"</tr></thead><tbody>"_s;
    for (const ClaimItemGroup& group : groupClaimItems(items)) {
        const QString name = expenseCategoryName(categories, group.categoryId);
        html += u"<tr style=\"background: #f5f7ff;\">"_s;
        // The name spans the first three columns, which puts the subtotal under Amount.
        html += u"<td colspan=\"3\" style=\""_s + head + u" font-weight: bold; color: #001A4D;\">"_s
            + claimReportTextEscaped(name) + u"</td>"_s;
        html += u"<td style=\""_s + head + u" text-align: right; font-weight: bold;\">"_s
            + claimReportTextEmailMoney(group.subtotal) + u"</td>"_s;
        html += u"</tr>"_s;
        for (const claims::ExpenseItem& item : group.items) {
            // Every row here needs a text of its own, so an empty description falls back to the
            // category name.
            const QString description = item.description.isEmpty() ? name : item.description;
            // 12.5 miles at a rate of 45 reads "12.5 mi @ 45p/mi"; an item without mileage leaves
            // the cell empty.
            const QString note = item.mileage
                ? claimReportTextMiles(*item.mileage) + u" mi @ "_s + claimReportTextRate(item) + u"p/mi"_s
                : QString();
            html += u"<tr>"_s;
            html += u"<td style=\"padding: 6px 12px 6px 24px; font-size: 13px;\">"_s
                + claimReportTextEscaped(description) + u"</td>"_s;
            html += u"<td style=\"padding: 6px 12px; font-size: 13px; color: #666;\">"_s + claimDate(item.date)
                + u"</td>"_s;
            html += u"<td style=\"padding: 6px 12px; font-size: 12px; color: #888;\">"_s + note + u"</td>"_s;
            html += u"<td style=\"padding: 6px 12px; font-size: 13px; text-align: right;\">"_s
                + claimReportTextEmailMoney(item.amount) + u"</td>"_s;
            html += u"</tr>"_s;
        }
    }
    html += u"</tbody></table>"_s;

    const int count = static_cast<int>(items.size());
    html += u"<table style=\"width: 100%; margin-top: 12px; border-collapse: collapse;\"><tr style=\"background: "
            u"#001A4D; color: #ffffff;\">"_s;
    html += u"<td style=\"padding: 12px 16px; font-weight: bold; color: #ffffff;\">TOTAL ("_s + claimItemCount(count)
        + u")</td>"_s;
    html += u"<td style=\"padding: 12px 16px; text-align: right; font-weight: bold; color: #ffffff;\">"_s
        + claimReportTextEmailMoney(claimTotal(items)) + u"</td>"_s;
    html += u"</tr></table>"_s;

    // Closes the bordered panel; the footer below still lies inside the outer wrapper, which the
    // last div closes.
    html += u"</div>"_s;

    html += u"<hr style=\"border: none; border-top: 1px solid #eeeeee; margin: 24px 0;\">"_s;
    html += u"<p style=\"color: #aaa; font-size: 11px; text-align: center; margin: 0;\">Sent via Orvello &middot; "
            u"<a href=\""_s
        + claimReportTextEscaped(webAddress) + u"\" style=\"color: #aaa;\">"_s + claimReportTextEscaped(webDomain)
        + u"</a></p>"_s;

    html += u"</div>"_s;
    return html;
}

} // namespace orvello
