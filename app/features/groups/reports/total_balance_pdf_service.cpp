/*
 * Builds a PDF that sums up one person's position across all their groups. build runs the section
 * helpers in print order, each turning the same read-only input into an element, and the writer
 * lays them out and returns the bytes. Balances, settlements and names arrive ready-made; the code
 * here orders, words and colours them without recalculating. In both balance sections an amount
 * closer to zero than 0.005 counts as settled.
 */
#include "app/features/groups/reports/total_balance_pdf_service.h"

#include "app/features/groups/reports/group_pdf_service.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/clock.h"

#include <algorithm>
#include <cmath>

namespace orvello {

using namespace pdf;

namespace {

// Fills a column that does not apply to a member, so that no zero amount is printed there.
const QString kEnDash = QStringLiteral("–");

// The id is compared before the names are looked up, so the current user reads as "You" even when
// userNames holds a name for them.
QString nameOf(const TotalBalancePdfService::Input& in, const QString& uid)
{
    if (uid == in.currentUid)
        return QStringLiteral("You");
    return in.userNames.value(uid, QStringLiteral("Unknown"));
}

// Uses the group report's format, so both reports write amounts alike. The balance sections pass
// in positive values and express the direction with words or a leading sign.
QString money(const TotalBalancePdfService::Input& in, double value)
{
    return GroupPdfService::amount(in.currencySymbol, value);
}

ElementPtr header(const TotalBalancePdfService::Input& in)
{
    // The time is made local before its date is taken; otherwise a report made near midnight could
    // carry the neighbouring day.
    return headerBand(QStringLiteral("Total Balance Report"),
        {QStringLiteral("Cross-group financial summary  ·  Generated ") + GroupPdfService::longDate(Clock::now().toLocalTime().date()),
            QStringLiteral("Report for: ") + in.reportFor});
}

ElementPtr myBalanceSection(const TotalBalancePdfService::Input& in)
{
    const double x = in.myBalance;
    const bool settled = std::abs(x) < 0.005;
    const QString first = settled ? QStringLiteral("All settled up!")
        : x >= 0                  ? QStringLiteral("You are owed ") + money(in, x)
                                  : QStringLiteral("You owe ") + money(in, std::abs(x));
    const QString second = settled ? QStringLiteral("You have no outstanding balance across any group.")
                                   : QStringLiteral("Overall net position across all your groups.");
    BoxStyle style;
    // settled is tested first so that a tiny negative such as -0.004 gets the green box that
    // matches its headline.
    style.fill = settled || x >= 0 ? colors::green : colors::red;
    style.radius = 6;
    style.padding = Edges::all(14);
    return column({sectionTitle(QStringLiteral("Your Overall Balance")), space(6),
        box(column({text(first, TextStyle{16, true, false, Qt::white}), space(4), text(second, TextStyle{9, false, false, Qt::white})}),
            style)});
}

ElementPtr settlementsSection(const TotalBalancePdfService::Input& in)
{
    const int count = static_cast<int>(in.settlements.size());
    // One settlement gives "1 payment needed to settle everything" and three give "3 payments
    // needed…". With none, the next line replaces the whole text.
    QString subtitle = QString::number(count) + QStringLiteral(" payment") + (count == 1 ? QString() : QStringLiteral("s"));
    subtitle = count > 0 ? subtitle + QStringLiteral(" needed to settle everything") : QStringLiteral("All debts are already cleared");
    std::vector<ElementPtr> children{sectionTitle(QStringLiteral("Suggested Settlements")), space(2),
        text(subtitle, TextStyle{8, false, false, colors::grey}), space(6)};
    // Returns early with a note, so a table with a header and no rows is never printed.
    if (in.settlements.empty()) {
        BoxStyle style;
        style.fill = colors::lightGreen;
        style.radius = 4;
        style.padding = Edges::all(10);
        children.push_back(box(text(QStringLiteral("No payments needed — everyone is settled!"), TextStyle{9, false, false, colors::darkGrey}), style));
        return column(std::move(children));
    }
    Table t;
    // One width for each of the three columns; the header and every row below must keep the same
    // number of cells.
    t.widths = {3, 3, 2};
    t.borderColor = colors::borderGrey;
    t.header = std::vector<TableCell>{headerCell(QStringLiteral("From")), headerCell(QStringLiteral("To")), headerCell(QStringLiteral("Amount"))};
    bool anyApart = false;
    for (const Settlement& s : in.settlements) {
        // Only payments the current user has to make are red with a bold payer; payments to them
        // or between others are green.
        const bool iPay = s.fromUserId == in.currentUid;
        // The group check is optional. It is tested before it is called, and without it no payment
        // gets a star.
        const bool apart = in.shareAGroup && !in.shareAGroup(s.fromUserId, s.toUserId);
        // Remembers a single hit across the loop, so the footnote explaining the star appears
        // once, and only when a star was printed.
        anyApart = anyApart || apart;
        QString to = nameOf(in, s.toUserId);
        if (apart)
            to += QStringLiteral(" *");
        t.rows.push_back({cell(nameOf(in, s.fromUserId), TextStyle{9, iPay}), cell(to, TextStyle{9}),
            cell(money(in, s.amount), TextStyle{9, true, false, iPay ? colors::red : colors::green})});
    }
    children.push_back(table(std::move(t)));
    if (anyApart) {
        children.push_back(space(4));
        children.push_back(text(QStringLiteral("* These two share no group, so this payment cannot be recorded in one; "
                                               "settle it through the people you share groups with."),
            TextStyle{8, false, true, colors::grey}));
    }
    return column(std::move(children));
}

ElementPtr allBalancesSection(const TotalBalancePdfService::Input& in)
{
    // Sorting needs a copy because the input is read-only.
    std::vector<std::pair<QString, double>> ordered = in.balances;
    // Puts the current user first and the others from most owed to most owing: You -5, Ana 20 and
    // Ben 3 print in just that order. Members with equal balances keep the order they came in.
    std::stable_sort(ordered.begin(), ordered.end(), [&in](const auto& a, const auto& b) {
        const bool aMe = a.first == in.currentUid;
        const bool bMe = b.first == in.currentUid;
        if (aMe != bMe)
            return aMe;
        return a.second > b.second;
    });
    Table t;
    t.widths = {3, 2, 2, 2};
    t.borderColor = colors::borderGrey;
    t.header = std::vector<TableCell>{headerCell(QStringLiteral("Member")), headerCell(QStringLiteral("Balance")),
        headerCell(QStringLiteral("Is Owed")), headerCell(QStringLiteral("Owes"))};
    for (const auto& [uid, amount] : ordered) {
        const bool me = uid == in.currentUid;
        // Snapping to zero sends 0.003 to the "Settled" row instead of printing it as "+£0.00".
        const double a = std::abs(amount) < 0.005 ? 0 : amount;
        const TextStyle base{9, me};
        // The sign goes before the symbol, so 20 prints as "+£20.00" with "£20.00" under Is Owed
        // and a dash under Owes. In the next branch the value is negated first, so the amount does
        // not bring a second minus.
        if (a > 0)
            t.rows.push_back({cell(nameOf(in, uid), base), cell(QStringLiteral("+") + money(in, a), base.withColor(colors::green)),
                cell(money(in, a), base), cell(kEnDash, base)});
        else if (a < 0)
            t.rows.push_back({cell(nameOf(in, uid), base), cell(QStringLiteral("-") + money(in, -a), base.withColor(colors::red)),
                cell(kEnDash, base), cell(money(in, -a), base)});
        else
            t.rows.push_back({cell(nameOf(in, uid), base), cell(QStringLiteral("Settled"), base.withColor(colors::green)),
                cell(kEnDash, base), cell(kEnDash, base)});
    }
    return column({sectionTitle(QStringLiteral("All Balances")), space(2),
        text(QStringLiteral("Net position across every group"), TextStyle{8, false, false, colors::grey}), space(6), table(std::move(t))});
}

} // namespace

// The calls to add fix the order of the sections on paper. The writer is local, so no content
// carries over from one report to the next.
QByteArray TotalBalancePdfService::build(const Input& input)
{
    PdfReportWriter writer;
    writer.setTitle(QStringLiteral("Total Balance Report"));
    writer.setAuthor(QStringLiteral("Kestova"));
    writer.setFooterText(QStringLiteral("Total Balance Report"));
    writer.add(header(input));
    writer.addSpace(16);
    writer.add(myBalanceSection(input));
    writer.addSpace(16);
    writer.add(settlementsSection(input));
    writer.addSpace(16);
    writer.add(allBalancesSection(input));
    return writer.write();
}

// The input is taken by value so that the coroutine owns it. Nothing is awaited inside, so build
// runs in one go on the calling thread, and an error from it reaches whoever awaits the task.
QCoro::Task<QByteArray> TotalBalancePdfService::generate(Input input)
{
    QByteArray bytes = build(input);
    co_return bytes;
}

} // namespace orvello
