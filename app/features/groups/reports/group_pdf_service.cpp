/*
 * Turns a group's ledger into the bytes of a PDF report. GroupPdfService::build makes one Report
 * for the call; its constructor sorts copies of the lists and indexes the expenses, then its build
 * decodes the receipts, gets the balances if the mode draws them, and adds the header and the
 * sections the mode asks for. The sections read what those steps have filled, so decoding and
 * balances have to come first. Expense and split amounts reach the display currency through rate,
 * payments through BalanceService.
 */
#include "app/features/groups/reports/group_pdf_service.h"

#include "app/shared/services/category_service.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/clock.h"

#include <QImage>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace orvello {

using namespace pdf;

namespace {

const QString kUnknown = QStringLiteral("Unknown");

// The switch has no default, so a compiler can warn when an ActivityType is added without a label.
// A value outside the enum gives an empty string.
QString activityLabel(ActivityType type)
{
    switch (type) {
    case ActivityType::expenseAdded:
        return QStringLiteral("Expense added");
    case ActivityType::expenseEdited:
        return QStringLiteral("Expense edited");
    case ActivityType::expenseDeleted:
        return QStringLiteral("Expense deleted");
    case ActivityType::paymentAdded:
        return QStringLiteral("Payment recorded");
    case ActivityType::paymentDeleted:
        return QStringLiteral("Payment deleted");
    }
    return {};
}

// The day depends on the machine's time zone: 23:30 UTC on 4 May is 5 May at UTC+2.
QDate localDate(const QDateTime& when)
{
    return when.toLocalTime().date();
}

// Totals per key, largest first; equal totals keep the order the keys first
// turned up.
std::vector<std::pair<QString, double>> largestFirst(const std::vector<std::pair<QString, double>>& totals)
{
    std::vector<std::pair<QString, double>> sorted = totals;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

// Keeps the keys in the order they first turn up, which largestFirst relies on for its ties; a map
// would sort them by key instead. Adding a 5, b 3 and a 2 leaves a 7, b 3.
void addTo(std::vector<std::pair<QString, double>>& totals, const QString& key, double value)
{
    for (auto& entry : totals) {
        if (entry.first == key) {
            entry.second += value;
            return;
        }
    }
    totals.emplace_back(key, value);
}

// Lays out one report. It keeps a reference to the input and pointers into its expenses, so the
// input has to outlive it and stay unchanged.
class Report {
public:
    // Expenses and payments run oldest first, activities newest first. The sorts are stable, so
    // entries with the same time keep their input order.
    explicit Report(const GroupReportInput& in)
        : in_(in)
    {
        expenses_ = in.expenses;
        std::stable_sort(expenses_.begin(), expenses_.end(),
            [](const Expense& a, const Expense& b) { return a.expenseDate < b.expenseDate; });
        payments_ = in.payments;
        std::stable_sort(payments_.begin(), payments_.end(), [](const Payment& a, const Payment& b) { return a.date < b.date; });
        activities_ = in.activities;
        std::stable_sort(activities_.begin(), activities_.end(),
            [](const GroupActivity& a, const GroupActivity& b) { return a.timestamp > b.timestamp; });
        // The pointers lead into the input, which is const here, and not into the sorted copy.
        // emplace keeps the first expense if an id occurs twice.
        for (const Expense& e : in.expenses)
            byId_.emplace(e.id, &e);
    }

    QByteArray build()
    {
        // Images are decoded before anything is laid out, so a broken one
        // fails the report before any page exists.
        for (auto it = in_.receiptImages.constBegin(); it != in_.receiptImages.constEnd(); ++it) {
            // This runs in every mode, so an undecodable receipt also stops a report that would
            // not show it. QImage::fromData signals failure with a null image.
            QImage picture = QImage::fromData(it.value());
            if (picture.isNull())
                throw PdfReportError("The receipt image of an expense could not be decoded");
            images_.emplace(it.key(), std::move(picture));
        }

        PdfReportWriter writer;
        writer.setTitle(in_.groupName + QStringLiteral(" - Expense Report"));
        writer.setAuthor(QStringLiteral("Kestova"));
        writer.setFooterText(in_.groupName);

        const PdfExportMode mode = in_.mode;
        // These are the modes that draw balanceSection below; the two conditions have to agree or
        // the table would come out without rows. Balances handed in by the caller win over a fresh
        // calculation.
        if (mode == PdfExportMode::full || mode == PdfExportMode::balances || mode == PdfExportMode::settlements)
            balances_ = in_.balances ? *in_.balances
                                     : BalanceService::calculateBalances(
                                           in_.expenses, in_.splits, in_.payments, in_.displayCurrency, in_.exchangeRates,
                                           in_.paymentFallbackCurrency);

        writer.add(header());
        // A section that returns null is left out together with its gap; summarySection does so
        // when there are no expenses.
        const auto section = [&writer](ElementPtr element) {
            if (!element)
                return;
            writer.addSpace(16);
            writer.add(std::move(element));
        };
        // The expenses mode gets the compact table, the full mode the block per expense further
        // down, so no report holds both.
        if (mode == PdfExportMode::expenses)
            section(expensesScreenView());
        if (mode == PdfExportMode::full)
            section(summarySection());
        if (mode == PdfExportMode::full || mode == PdfExportMode::balances || mode == PdfExportMode::settlements)
            section(balanceSection());
        if (mode == PdfExportMode::full)
            section(expensesSection());
        if (mode == PdfExportMode::full || mode == PdfExportMode::settlements)
            section(paymentsSection());
        if (mode == PdfExportMode::full || mode == PdfExportMode::audit)
            section(auditSection());
        return writer.write();
    }

private:
    QString name(const QString& uid) const { return in_.userNames.value(uid, kUnknown); }
    QString money(double value) const { return GroupPdfService::amount(in_.currencySymbol, value); }

    // Factor from the expense's currency to the display currency. The rate stored with the expense
    // comes before the group's table, so 10.00 with a stored 1.2 and a listed 1.3 counts as 12.00.
    // A currency with neither is taken at 1.
    double rate(const Expense& e) const
    {
        if (e.currencyCode == in_.displayCurrency)
            return 1;
        if (e.exchangeRate)
            return *e.exchangeRate;
        return in_.exchangeRates.value(e.currencyCode, 1.0);
    }
    double rateOf(const QString& expenseId) const
    {
        const auto it = byId_.find(expenseId);
        return it == byId_.end() ? 0 : rate(*it->second);
    }

    static ElementPtr note(const QString& text, double size = 9)
    {
        return pdf::text(text, TextStyle{size, false, false, colors::midGrey});
    }

    ElementPtr header() const
    {
        QStringList names = in_.userNames.values();
        // values() does not come in the order of the names, so they are sorted here. The
        // comparison is by character code, which puts capitals before small letters.
        std::sort(names.begin(), names.end());
        QStringList lines{QStringLiteral("Expense Report  ·  Generated ") + GroupPdfService::longDate(Clock::now().toLocalTime().date()),
            QStringLiteral("Members: ") + names.join(QStringLiteral(", "))};
        // minmax_element returns end iterators for an empty list, which must not be dereferenced,
        // so the period line is left out then.
        if (!in_.expenses.empty()) {
            const auto [first, last] = std::minmax_element(in_.expenses.begin(), in_.expenses.end(),
                [](const Expense& a, const Expense& b) { return a.expenseDate < b.expenseDate; });
            lines << QStringLiteral("Period: ") + GroupPdfService::longDate(localDate(first->expenseDate)) + QStringLiteral(" - ")
                    + GroupPdfService::longDate(localDate(last->expenseDate));
        }
        return headerBand(in_.groupName, lines);
    }

    // Puts two breakdowns side by side: whole expense totals by parent category, and split shares
    // by member. An expense of 30.00 split 20 and 10 adds 30.00 on the left and 20.00 and 10.00 on
    // the right; one without splits counts on the left only.
    ElementPtr summarySection() const
    {
        if (expenses_.empty())
            return nullptr;
        std::vector<std::pair<QString, double>> byCategory;
        for (const Expense& e : expenses_)
            addTo(byCategory, CategoryService::parentIdFor(e.category), e.totalAmount * rate(e));
        std::vector<std::pair<QString, double>> byMember;
        for (const ExpenseSplit& s : in_.splits) {
            // Splits whose expense is not in the input have no rate to convert with and are
            // skipped.
            const auto it = byId_.find(s.expenseItemId);
            if (it != byId_.end())
                addTo(byMember, s.userId, s.shareAmount * rate(*it->second));
        }
        const auto block = [this](const QString& caption, const QString& first, const std::vector<std::pair<QString, double>>& rows,
                               bool categories) {
            Table t;
            t.widths = {3, 2};
            t.borderWidth = 0.3;
            t.header = std::vector<TableCell>{headerCell(first), headerCell(QStringLiteral("Total"))};
            for (const auto& [key, total] : largestFirst(rows))
                t.rows.push_back({cell(categories ? CategoryService::parentLabel(key) : name(key)), cell(money(total), TextStyle{8, true})});
            return column({pdf::text(caption, TextStyle{8, true, false, colors::grey}), space(4), table(std::move(t))});
        };
        return column({sectionTitle(QStringLiteral("Summary")), space(6),
            row({block(QStringLiteral("By Category"), QStringLiteral("Category"), byCategory, true),
                    block(QStringLiteral("By Member (allocated)"), QStringLiteral("Member"), byMember, false)},
                {1, 1}, 12)});
    }

    ElementPtr balanceSection() const
    {
        std::vector<Balance> ordered = balances_;
        // The viewer's row goes first whatever its amount. Among the others the largest credit
        // leads and the largest debt comes last.
        std::stable_sort(ordered.begin(), ordered.end(), [this](const Balance& a, const Balance& b) {
            const bool aMe = a.userId == in_.viewer;
            const bool bMe = b.userId == in_.viewer;
            if (aMe != bMe)
                return aMe;
            return a.amount > b.amount;
        });
        Table t;
        t.widths = {2.5, 2, 2, 2};
        t.header = std::vector<TableCell>{headerCell(QStringLiteral("Member")), headerCell(QStringLiteral("Balance")),
            headerCell(QStringLiteral("Is Owed")), headerCell(QStringLiteral("Owes"))};
        const QString dash = QStringLiteral("-");
        for (const Balance& b : ordered) {
            const bool me = !in_.viewer.isEmpty() && b.userId == in_.viewer;
            // Anything under half a cent would print as 0.00, so it is set to zero and shown as
            // settled: 0.004 and -0.004 both end in the last branch.
            const double d = std::abs(b.amount) >= 0.005 ? b.amount : 0;
            const TextStyle base{9, me};
            const QString member = me ? QStringLiteral("You") : name(b.userId);
            // A positive balance is money owed to the member. For -12.5 the row reads minus 12.50,
            // a dash, then 12.50. The sign is written in front of the currency symbol and money
            // gets the positive value, as it would otherwise put the minus after the symbol.
            if (d > 0)
                t.rows.push_back({cell(member, base), cell(QStringLiteral("+") + money(d), base.withColor(colors::green)), cell(money(d), base),
                    cell(dash, base)});
            else if (d < 0)
                t.rows.push_back({cell(member, base), cell(QStringLiteral("-") + money(-d), base.withColor(colors::red)), cell(dash, base),
                    cell(money(-d), base)});
            else
                t.rows.push_back({cell(member, base), cell(QStringLiteral("Settled"), base.withColor(colors::green)), cell(dash, base),
                    cell(dash, base)});
        }
        return column({sectionTitle(QStringLiteral("Financial Summary")), space(6), table(std::move(t))});
    }

    // Works out how far a member has paid back a share. The order of the tests matters: the payer
    // owes nothing on their own expense, and the check for a share near zero also keeps the
    // division further down from dividing by zero.
    std::pair<QString, QColor> splitStatusLabel(const ExpenseSplit& s, const Expense& e) const
    {
        if (s.userId == e.paidBy)
            return {QStringLiteral("PAYER"), colors::accent};
        const double owed = s.shareAmount * rate(e);
        if (owed < 0.005)
            return {QStringLiteral("N/A"), colors::midGrey};
        bool listed = false;
        double paid = 0;
        // Only payments from this member to the expense's payer count, and only the part allocated
        // to this expense. Several may add up.
        for (const Payment& p : in_.payments) {
            if (p.fromUserId != s.userId || p.toUserId != e.paidBy)
                continue;
            const auto it = p.allocations.find(e.id);
            if (it == p.allocations.end())
                continue;
            listed = true;
            paid += it->second;
        }
        if (!listed)
            return {QStringLiteral("UNPAID"), colors::red};
        // The clamp turns an overpayment into 1, and the limit just below 1 absorbs rounding. With
        // 20.00 owed, 5 and 10 allocated give 0.75 and PART PAID, while 19.99 gives 0.9995 and
        // PAID.
        const double fraction = std::clamp(paid / owed, 0.0, 1.0);
        if (fraction >= 0.999)
            return {QStringLiteral("PAID"), colors::green};
        return {QStringLiteral("PART PAID"), colors::orange};
    }

    ElementPtr expenseBlock(const Expense& e, const std::vector<const ExpenseSplit*>& splits) const
    {
        std::vector<ElementPtr> right{pdf::text(money(e.totalAmount * rate(e)), TextStyle{11, true}, Align::right)};
        // The original amount appears only where the currency differs: 10.00 at a rate of 1.2
        // prints 12.00, with the currency code and 10.00 below it.
        if (e.currencyCode != in_.displayCurrency)
            right.push_back(pdf::text(e.currencyCode + QLatin1Char(' ') + QString::number(e.totalAmount, 'f', 2),
                TextStyle{7, false, false, colors::midGrey}, Align::right));
        const QString line = CategoryService::displayName(e.category) + QStringLiteral("  ·  Paid by ") + name(e.paidBy)
            + QStringLiteral("  ·  ") + GroupPdfService::longDate(localDate(e.expenseDate));
        BoxStyle strip;
        strip.fill = colors::lightGrey;
        strip.radius = 4;
        strip.rounded = Corners::top;
        strip.padding = Edges::symmetric(10, 6);
        std::vector<ElementPtr> parts{box(row({column({pdf::text(e.title, TextStyle{10, true}), space(2),
                                                         pdf::text(line, TextStyle{8, false, false, colors::grey})}),
                                                  column(std::move(right))},
                                              {1, 0}, 8, VAlign::center),
            strip)};
        if (e.notes && !e.notes->isEmpty()) {
            BoxStyle inset;
            inset.padding = Edges{10, 6, 10, 4};
            parts.push_back(box(column({pdf::text(QStringLiteral("Notes"), TextStyle{8, true, false, colors::grey}), space(2),
                                    pdf::text(*e.notes, TextStyle{8, false, false, colors::darkGrey})}),
                inset));
        }
        BoxStyle body;
        body.padding = Edges::all(8);
        if (splits.empty()) {
            parts.push_back(box(note(QStringLiteral("No split data."), 8), body));
        } else {
            Table t;
            t.widths = {3, 2, 2};
            t.borderWidth = 0.3;
            t.headerFill = colors::splitHeaderGrey;
            t.header = std::vector<TableCell>{
                headerCell(QStringLiteral("Member")), headerCell(QStringLiteral("Share")), headerCell(QStringLiteral("Status"))};
            for (const ExpenseSplit* s : splits) {
                const bool payer = s->userId == e.paidBy;
                QString member = !in_.viewer.isEmpty() && s->userId == in_.viewer ? QStringLiteral("You") : name(s->userId);
                if (payer)
                    member += QStringLiteral(" (payer)");
                const auto [label, colour] = splitStatusLabel(*s, e);
                // The share uses the same rate as the total above, so the shares add up to it,
                // apart from rounding, whenever they did in the original currency.
                t.rows.push_back({cell(member, TextStyle{8, payer}), cell(money(s->shareAmount * rate(e))),
                    cell(label, TextStyle{8, true, false, colour})});
            }
            parts.push_back(box(table(std::move(t)), body));
        }
        if (const auto it = images_.find(e.id); it != images_.end()) {
            BoxStyle inset;
            inset.padding = Edges{8, 0, 8, 8};
            parts.push_back(box(column({keepWithNext(pdf::text(QStringLiteral("Receipt"), TextStyle{8, false, false, colors::grey})), space(4),
                                    image(it->second, QSizeF(460, 600))}),
                inset));
        }
        BoxStyle frame;
        frame.border = colors::borderGrey;
        frame.borderWidth = 0.5;
        frame.radius = 4;
        return column({box(column(std::move(parts)), frame), space(10)});
    }

    ElementPtr expensesSection() const
    {
        if (expenses_.empty())
            return column({sectionTitle(QStringLiteral("Expenses (0)")), space(6), note(QStringLiteral("No expenses recorded."))});
        // Groups the splits once, so that the blocks need not search the whole list each time.
        std::map<QString, std::vector<const ExpenseSplit*>> splitsOf;
        for (const ExpenseSplit& s : in_.splits)
            splitsOf[s.expenseItemId].push_back(&s);
        std::vector<ElementPtr> children{
            sectionTitle(QStringLiteral("Expenses (%1)").arg(expenses_.size())), space(6)};
        // operator[] gives an empty list for an expense without splits, which expenseBlock shows
        // as having no split data.
        for (const Expense& e : expenses_)
            children.push_back(expenseBlock(e, splitsOf[e.id]));
        return column(std::move(children));
    }

    ElementPtr paymentsSection() const
    {
        const ElementPtr title = sectionTitle(QStringLiteral("Payments (%1)").arg(payments_.size()));
        if (payments_.empty())
            return column({title, space(6), note(QStringLiteral("No payments recorded."))});
        Table t;
        t.widths = {1.8, 2.5, 1.8, 4.0};
        t.header = std::vector<TableCell>{headerCell(QStringLiteral("Date")), headerCell(QStringLiteral("From ->To")),
            headerCell(QStringLiteral("Amount")), headerCell(QStringLiteral("Settled Expenses"))};
        for (const Payment& p : payments_) {
            QStringList titles;
            // Allocations to expenses that are not in the input are passed over; a payment left
            // with no title at all is shown as unallocated.
            for (const auto& [expenseId, part] : p.allocations) {
                static_cast<void>(part);
                const auto it = std::find_if(in_.expenses.begin(), in_.expenses.end(), [&](const Expense& e) { return e.id == expenseId; });
                if (it != in_.expenses.end())
                    titles << it->title;
            }
            const TableCell settled = titles.isEmpty() ? cell(QStringLiteral("(unallocated)"), TextStyle{8, false, false, colors::midGrey})
                                                       : cell(titles.join(QStringLiteral(", ")));
            // Payments do not go through rate, which takes an expense; BalanceService converts
            // them, with the fallback currency given in the input.
            t.rows.push_back({cell(GroupPdfService::shortDate(localDate(p.date))),
                cell(name(p.fromUserId) + QStringLiteral(" ->") + name(p.toUserId)),
                cell(money(BalanceService::paymentInDisplay(p, in_.displayCurrency, in_.exchangeRates, in_.paymentFallbackCurrency))),
                settled});
        }
        return column({title, space(6), table(std::move(t))});
    }

    ElementPtr auditSection() const
    {
        const ElementPtr title = sectionTitle(QStringLiteral("Audit Log (%1)").arg(activities_.size()));
        if (activities_.empty())
            return column({title, space(6), note(QStringLiteral("No activity recorded."))});
        Table t;
        t.widths = {2.0, 2.5, 5.5};
        t.header = std::vector<TableCell>{
            headerCell(QStringLiteral("Date")), headerCell(QStringLiteral("Member")), headerCell(QStringLiteral("Action"))};
        for (const GroupActivity& a : activities_)
            t.rows.push_back({cell(GroupPdfService::shortDate(localDate(a.timestamp))), cell(name(a.actorId)),
                cell(activityLabel(a.type) + QStringLiteral(": ") + a.description)});
        return column({title, space(6), table(std::move(t))});
    }

    // The compact view of the expenses the Expenses tab lists.
    ElementPtr expensesScreenView() const
    {
        // In the expenses mode this is the only section, so an empty list gets a note where
        // summarySection returns null.
        if (expenses_.empty())
            return note(QStringLiteral("No expenses to display."));

        // tripTotal takes every expense, myTotal those the viewer paid, myLiability the viewer's
        // shares. One expense of 90.00 paid by the viewer and split evenly among three gives
        // 90.00, 90.00 and 30.00.
        double tripTotal = 0;
        double myTotal = 0;
        double myLiability = 0;
        std::vector<std::pair<QString, double>> paidBy;
        std::vector<std::pair<QString, double>> expenseBy;
        std::map<QString, QStringList> membersOf;
        for (const Expense& e : expenses_) {
            const double converted = e.totalAmount * rate(e);
            tripTotal += converted;
            if (e.paidBy == in_.viewer)
                myTotal += converted;
            addTo(paidBy, e.paidBy, converted);
        }
        for (const ExpenseSplit& s : in_.splits) {
            const auto it = byId_.find(s.expenseItemId);
            if (it == byId_.end())
                continue;
            const double share = s.shareAmount * rate(*it->second);
            if (s.userId == in_.viewer)
                myLiability += share;
            addTo(expenseBy, s.userId, share);
            membersOf[s.expenseItemId] << s.userId;
        }
        // Numbers follow the date order of expenses_: if the first and third of three have images,
        // they get R1 and R2 and the second gets none. The size is read before push_back, hence
        // the + 1.
        std::map<QString, QString> labels;
        std::vector<const Expense*> labelled;
        for (const Expense& e : expenses_) {
            if (images_.count(e.id)) {
                labels[e.id] = QStringLiteral("R%1").arg(labelled.size() + 1);
                labelled.push_back(&e);
            }
        }

        const auto card = [this](const QString& label, double value) {
            BoxStyle style;
            style.fill = colors::lightGrey;
            style.border = colors::borderGrey;
            style.borderWidth = 0.5;
            style.radius = 4;
            style.padding = Edges::symmetric(8, 6);
            return box(column({pdf::text(label, TextStyle{7, false, false, colors::midGrey}), space(2),
                           pdf::text(money(value), TextStyle{11, true})}),
                style);
        };
        const auto memberTable = [this](const QString& caption, const std::vector<std::pair<QString, double>>& totals) {
            Table t;
            t.widths = {4, 2};
            t.borderWidth = 0.3;
            for (const auto& [uid, total] : largestFirst(totals))
                t.rows.push_back({cell(name(uid)), cell(money(total), TextStyle{8, true})});
            return column({pdf::text(caption, TextStyle{9, true}), space(4), table(std::move(t))});
        };

        const bool receipts = !labelled.empty();
        Table t;
        t.borderWidth = 0.3;
        std::vector<TableCell> head{headerCell(QStringLiteral("Date")), headerCell(QStringLiteral("Title")),
            headerCell(QStringLiteral("Category")), headerCell(QStringLiteral("Paid by")), headerCell(QStringLiteral("Allocated to"))};
        t.widths = {1.8, 3.5, 2.5, 2.0, 2.0};
        // The receipt column exists only if some expense has an image. Header, width and cell are
        // each added just before those of the amount, so a change to one has to be made to all
        // three or the columns shift.
        if (receipts) {
            head.push_back(headerCell(QStringLiteral("Receipt")));
            t.widths.push_back(1.2);
        }
        head.push_back(headerCell(QStringLiteral("Amount")));
        t.widths.push_back(1.8);
        t.header = head;
        for (const Expense& e : expenses_) {
            // Up to two members are listed by name, three or more as a count such as 5 members. An
            // expense without splits gets a dash.
            const QStringList members = membersOf[e.id];
            QString allocated;
            if (members.isEmpty())
                allocated = QStringLiteral("-");
            else if (members.size() <= 2) {
                QStringList shown;
                for (const QString& uid : members)
                    shown << name(uid);
                allocated = shown.join(QStringLiteral(", "));
            } else {
                allocated = QStringLiteral("%1 members").arg(members.size());
            }
            std::vector<TableCell> cells{cell(GroupPdfService::shortDate(localDate(e.expenseDate))), cell(e.title, TextStyle{8, true}),
                cell(CategoryService::parentNameFor(e.category) + QStringLiteral(" > ") + CategoryService::displayName(e.category)),
                cell(name(e.paidBy)), cell(allocated)};
            if (receipts) {
                const auto it = labels.find(e.id);
                cells.push_back(cell(it == labels.end() ? QStringLiteral("-") : it->second, TextStyle{8, true}));
            }
            cells.push_back(cell(money(e.totalAmount * rate(e)), TextStyle{8, true}));
            t.rows.push_back(std::move(cells));
        }

        std::vector<ElementPtr> children{
            row({card(QStringLiteral("Trip Total"), tripTotal), card(QStringLiteral("My Total"), myTotal),
                    card(QStringLiteral("My Liability"), myLiability)},
                {1, 1, 1}, 8),
            space(12),
            row({memberTable(QStringLiteral("Total paid by member"), paidBy),
                    memberTable(QStringLiteral("Total expense by member"), expenseBy)},
                {1, 1}, 12),
            space(14),
            sectionTitle(QStringLiteral("Expenses (%1)").arg(expenses_.size())),
            space(6),
            table(std::move(t)),
        };
        // The images follow in the order of their labels, so R1 in the table is the first picture
        // here. at() finds each one, as labelled holds only expenses that are in images_.
        if (receipts) {
            children.push_back(space(14));
            children.push_back(sectionTitle(QStringLiteral("Receipts (%1)").arg(labelled.size())));
            children.push_back(space(6));
            for (const Expense* e : labelled) {
                children.push_back(keepWithNext(pdf::text(labels[e->id] + QStringLiteral("  ·  ")
                        + GroupPdfService::shortDate(localDate(e->expenseDate)) + QStringLiteral("  ·  ") + e->title,
                    TextStyle{9, true})));
                children.push_back(space(4));
                children.push_back(image(images_.at(e->id), QSizeF(460, 600)));
                children.push_back(space(12));
            }
        }
        return column(std::move(children));
    }

    const GroupReportInput& in_;
    std::vector<Expense> expenses_;
    std::vector<Payment> payments_;
    std::vector<GroupActivity> activities_;
    std::map<QString, const Expense*> byId_;
    // Decoded receipts by expense id, filled by build before any section reads them.
    std::map<QString, QImage> images_;
    // Stays empty in the modes that draw no balance table.
    std::vector<Balance> balances_;
};

} // namespace

QString toString(PdfExportMode mode)
{
    switch (mode) {
    case PdfExportMode::full:
        return QStringLiteral("PdfExportMode.full");
    case PdfExportMode::expenses:
        return QStringLiteral("PdfExportMode.expenses");
    case PdfExportMode::balances:
        return QStringLiteral("PdfExportMode.balances");
    case PdfExportMode::settlements:
        return QStringLiteral("PdfExportMode.settlements");
    case PdfExportMode::audit:
        return QStringLiteral("PdfExportMode.audit");
    }
    return {};
}

// The locale is fixed to English, so the month names do not follow the system language: 4 May
// 2031. An invalid date gives an empty string.
QString GroupPdfService::longDate(const QDate& date)
{
    return QLocale(QLocale::English).toString(date, QStringLiteral("d MMM yyyy"));
}

// As longDate but with a two-digit year, as in 4 May 31; the table columns use it.
QString GroupPdfService::shortDate(const QDate& date)
{
    return QLocale(QLocale::English).toString(date, QStringLiteral("d MMM yy"));
}

// QString::number ignores the locale: 1234.5 becomes 1234.50 after the symbol, with a point and no
// thousands separator. A minus sign would follow the symbol.
QString GroupPdfService::amount(const QString& symbol, double value)
{
    return symbol + QString::number(value, 'f', 2);
}

// Report refers to input only until this call returns. A receipt that cannot be decoded leaves as
// a PdfReportError.
QByteArray GroupPdfService::build(const GroupReportInput& input)
{
    Report report(input);
    return report.build();
}

// input is taken by value so that it lives in the coroutine's own frame and not with the caller.
// There is no co_await, so the whole report is built in one go on the calling thread.
QCoro::Task<QByteArray> GroupPdfService::generate(GroupReportInput input)
{
    QByteArray bytes = build(input);
    co_return bytes;
}

} // namespace orvello
