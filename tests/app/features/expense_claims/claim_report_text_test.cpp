// The claim as text: the report a person pastes into a message, line by
// line with its padding, and the e-mail body, its groups and totals and the
// user's texts shown exactly as typed.
#include "app/features/expense_claims/services/claim_report_text.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <optional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace claim_report_text_test {

using namespace orvello;
using namespace Qt::StringLiterals;

namespace {

// The time of day is arbitrary, since the texts checked here show dates only.
QDateTime at(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(10, 30)); }

// The amount is in pounds and the rate in pence. Nothing is calculated from the miles: the caller
// passes an amount that already fits them, and leaves both optionals empty for an ordinary item.
claims::ExpenseItem claimItem(const QString& id, const QString& categoryId, const QString& description,
    const QDateTime& date, double amount, std::optional<double> mileage = std::nullopt,
    std::optional<double> rate = std::nullopt)
{
    claims::ExpenseItem item;
    item.id = id;
    item.categoryId = categoryId;
    item.description = description;
    item.date = date;
    item.amount = amount;
    item.mileage = mileage;
    item.mileageRatePence = rate;
    item.createdAt = date;
    return item;
}

ExpenseCategory category(const QString& id, const QString& name, bool mileage = false)
{
    ExpenseCategory c;
    c.id = id;
    c.name = name;
    c.isMileage = mileage;
    return c;
}

// Only these three are known to the texts under test. An item with another category id takes the
// fallback, where the id itself serves as the heading.
const std::vector<ExpenseCategory> kCategories {
    category(u"hotel"_s, u"Hotel"_s),
    category(u"car_mileage"_s, u"Car Mileage"_s, true),
    category(u"food"_s, u"Food"_s),
};

// Status, notes and the two dates keep their defaults, so this report prints as a draft with none
// of the optional header lines.
ExpenseReport aprilReport()
{
    ExpenseReport report;
    report.id = u"r1"_s;
    report.title = u"April trip"_s;
    report.year = 2025;
    report.month = 4;
    return report;
}

// Four items in date order, two of them hotel nights with one category
// between them.
std::vector<claims::ExpenseItem> aprilItems()
{
    // The mileage item is worth 12.5 × 45p = 562.5p, given here as £5.63. Altogether the four
    // amounts make 120 + 5.63 + 1234.50 + 18.20 = £1,378.33, the total expected further down.
    return {
        claimItem(u"i1"_s, u"hotel"_s, u"Hotel Ibis"_s, at(2025, 4, 3), 120),
        claimItem(u"i2"_s, u"car_mileage"_s, QString(), at(2025, 4, 5), 5.63, 12.5, 45),
        claimItem(u"i3"_s, u"hotel"_s, u"Hotel"_s, at(2025, 4, 10), 1234.5),
        claimItem(u"i4"_s, u"food"_s, u"Lunch with client"_s, at(2025, 4, 12), 18.2),
    };
}

// The period is derived from the same report, so the two cannot disagree within a test. The
// address and the link text are fixed, and the footer test expects exactly these.
QString emailOf(const ExpenseReport& report, const std::vector<claims::ExpenseItem>& items,
    const QString& sender = u"Sam Carter"_s)
{
    return buildClaimEmailHtml(report, sender, claimPeriod(report), items, kCategories, u"https://orvello.example/"_s,
        u"orvello.example"_s);
}

// What a mail client shows of the body.
QString shownText(const QString& html)
{
    // Rendering drops the tags, decodes the entities and puts each table cell on a line of its
    // own. Tests can then look for "label, newline, value" without depending on the markup around
    // them.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

TEST(ClaimFormatsTest, MoneyDatesAndPeriodsReadInEnglishWhateverTheMachine)
{
    // Thousands get a comma and there are always two decimals. For a negative amount the minus
    // sign stands before the pound sign, not between it and the figure.
    EXPECT_EQ(claimMoney(1234.5), u"£1,234.50"_s);
    EXPECT_EQ(claimMoney(0), u"£0.00"_s);
    EXPECT_EQ(claimMoney(-20), u"-£20.00"_s);
    // The day has no leading zero, which is why the text report has to pad its dates to keep the
    // columns straight.
    EXPECT_EQ(claimDate(at(2025, 4, 5)), u"5 Apr 2025"_s);
    EXPECT_EQ(claimDate(at(2025, 9, 30)), u"30 Sep 2025"_s);
    ExpenseReport report = aprilReport();
    EXPECT_EQ(claimPeriod(report), u"April 2025"_s);
    report.month = 12;
    EXPECT_EQ(claimPeriod(report), u"December 2025"_s);
    // Only one item takes the singular; zero reads as a plural.
    EXPECT_EQ(claimItemCount(1), u"1 item"_s);
    EXPECT_EQ(claimItemCount(0), u"0 items"_s);
}

TEST(ClaimGroupingTest, GroupsComeInTheOrderTheirCategoryFirstOccurs)
{
    // The input runs hotel, mileage, hotel, food. The third item joins the group opened by the
    // first instead of starting another, so there are three groups and the hotel one holds i1 and
    // i3 in their original order.
    const std::vector<ClaimItemGroup> groups = groupClaimItems(aprilItems());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].categoryId, u"hotel"_s);
    ASSERT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[0].id, u"i1"_s);
    EXPECT_EQ(groups[0].items[1].id, u"i3"_s);
    // 120 + 1234.5, the two hotel nights that are not next to each other in the input.
    EXPECT_DOUBLE_EQ(groups[0].subtotal, 1354.5);
    EXPECT_EQ(groups[1].categoryId, u"car_mileage"_s);
    EXPECT_EQ(groups[2].categoryId, u"food"_s);
    // Amounts such as 5.63 and 18.2 have no exact binary form, so the sum is compared with a small
    // tolerance.
    EXPECT_NEAR(claimTotal(aprilItems()), 1378.33, 1e-9);
    EXPECT_TRUE(groupClaimItems({}).empty());
}

TEST(ClaimTextReportTest, AFullReportReadsLineByLine)
{
    // Every optional header line is switched on here: both dates and the notes. The counterpart
    // with none of them is the empty report in the next test.
    ExpenseReport report = aprilReport();
    report.status = ExpenseReportStatus::paid;
    report.submittedAt = at(2025, 5, 2);
    report.paidAt = at(2025, 5, 9);
    report.notes = u"Client visit"_s;

    // The adjacent literals join into one string, so the whole report is compared at once,
    // including trailing newlines and blank lines. The header values start in the tenth column,
    // except after "Submitted:", which is longer than that column allows and is followed by a
    // single space.
    const QString expected = u"EXPENSE CLAIM REPORT\n"_s
        u"========================================\n"
        u"Report:  April trip\n"
        u"Period:  April 2025\n"
        u"Status:  Paid\n"
        u"Submitted: 2 May 2025\n"
        u"Paid:    9 May 2025\n"
        u"Notes:   Client visit\n"
        u"========================================\n"
        u"\n"
        u"Hotel  (£1,354.50)\n"
        u"------------------------------\n"
        // The date fills 14 columns, the amount the next 10.
        u"  3 Apr 2025    "
        u"   £120.00\n"
        u"    Hotel Ibis\n"
        // A description that only repeats the category gets no line.
        u"  10 Apr 2025   "
        u" £1,234.50\n"
        u"\n"
        u"Car Mileage  (£5.63)\n"
        u"------------------------------\n"
        u"  5 Apr 2025    "
        u"  [12.5 mi]"
        u"     £5.63\n"
        u"\n"
        u"Food  (£18.20)\n"
        u"------------------------------\n"
        u"  12 Apr 2025   "
        u"    £18.20\n"
        u"    Lunch with client\n"
        u"\n"
        u"========================================\n"
        u"TOTAL: £1,378.33\n";
    EXPECT_EQ(buildClaimTextReport(report, aprilItems(), kCategories), expected);
}

TEST(ClaimTextReportTest, AnEmptyReportHasItsHeaderRulesAndAZeroTotal)
{
    // No groups are printed, but both rules and the total remain, with one blank line between the
    // rules.
    ExpenseReport report = aprilReport();
    report.notes = QString(); // present but empty: no line
    const QString expected = u"EXPENSE CLAIM REPORT\n"_s
        u"========================================\n"
        u"Report:  April trip\n"
        u"Period:  April 2025\n"
        u"Status:  Draft\n"
        u"========================================\n"
        u"\n"
        u"========================================\n"
        u"TOTAL: £0.00\n";
    EXPECT_EQ(buildClaimTextReport(report, {}, kCategories), expected);
}

// The figures are padded, never shortened. "-£5.00" has 6 characters and gets 4 spaces to fill its
// 10 columns, while "£123,456.78" has 11 and simply runs one column over. The miles stand between
// the date and the amount, with one decimal even for a whole number, so 120 reads "120.0 mi".
TEST(ClaimTextReportTest, ItemLinesKeepTheirColumnsAndNeverCutAFigure)
{
    struct Case {
        const char* what;
        claims::ExpenseItem item;
        QString line;
    };
    const std::vector<Case> cases {
        {"an amount wider than its column", claimItem(u"a"_s, u"hotel"_s, QString(), at(2025, 4, 1), 123456.78),
            u"  1 Apr 2025    £123,456.78\n"_s},
        {"a refund", claimItem(u"b"_s, u"hotel"_s, QString(), at(2025, 4, 1), -5), u"  1 Apr 2025        -£5.00\n"_s},
        {"a category the list no longer has",
            claimItem(u"c"_s, u"gone_category"_s, u"Ferry"_s, at(2025, 4, 1), 30),
            u"gone_category  (£30.00)\n------------------------------\n  1 Apr 2025        £30.00\n    Ferry\n"_s},
        {"miles with one decimal", claimItem(u"d"_s, u"car_mileage"_s, QString(), at(2025, 4, 1), 54, 120, 45),
            u"  1 Apr 2025      [120.0 mi]    £54.00\n"_s},
    };
    for (const Case& c : cases) {
        // Each report holds a single item, so a match can only come from that item's own lines.
        const QString text = buildClaimTextReport(aprilReport(), {c.item}, kCategories);
        EXPECT_TRUE(text.contains(c.line)) << c.what << "\n" << text.toStdString();
    }
}

TEST(ClaimEmailHtmlTest, TheTotalRowCountsItsItems)
{
    struct Case {
        std::vector<claims::ExpenseItem> items;
        QString label;
    };
    const std::vector<claims::ExpenseItem> all = aprilItems();
    // These cover the singular, the plural and an empty claim, which still gets its total row.
    const std::vector<Case> cases {
        {{all[0]}, u"TOTAL (1 item)"_s},
        {{all[0], all[1], all[2]}, u"TOTAL (3 items)"_s},
        {{}, u"TOTAL (0 items)"_s},
    };
    // The label is looked up in the raw HTML, so it must stand there as one unbroken piece of text
    // with no tag inside it.
    for (const Case& c : cases)
        EXPECT_TRUE(emailOf(aprilReport(), c.items).contains(c.label)) << c.label.toStdString();
}

TEST(ClaimEmailHtmlTest, GroupsAmountsAndMileageNotesReadAsTheClaimHolds)
{
    std::vector<claims::ExpenseItem> items = aprilItems();
    // A mileage item saved before rates were stored.
    items.push_back(claimItem(u"i5"_s, u"car_mileage"_s, u"Depot run"_s, at(2025, 4, 20), 9, 20, std::nullopt));
    // This item carries its own rate, 10 miles at 40p for £4.00, which must be shown instead of
    // the 45p used for the item above that has none.
    items.push_back(claimItem(u"i6"_s, u"car_mileage"_s, u"Site visit"_s, at(2025, 4, 21), 4, 10, 40));
    const QString text = shownText(emailOf(aprilReport(), items));

    // Each group heads its own items, by first date.
    const qsizetype hotel = text.indexOf(u"Hotel\n£1354.50"_s);
    // The mileage group now adds up three items that are apart in the input: 5.63 + 9 + 4 = 18.63.
    const qsizetype mileage = text.indexOf(u"Car Mileage\n£18.63"_s);
    const qsizetype food = text.indexOf(u"Food\n£18.20"_s);
    // `indexOf` gives -1 for text that is not found. Demanding that each position lies beyond the
    // previous one therefore proves presence as well as order.
    ASSERT_GE(hotel, 0) << text.toStdString();
    ASSERT_GT(mileage, hotel) << text.toStdString();
    ASSERT_GT(food, mileage) << text.toStdString();
    EXPECT_LT(text.indexOf(u"Hotel Ibis"_s), mileage);
    // No grouping in the e-mail's figures.
    EXPECT_TRUE(text.contains(u"£1234.50"_s));
    // The empty description reads as its category, inside its group.
    EXPECT_TRUE(text.contains(u"Car Mileage\n5 Apr 2025\n12.5 mi @ 45p/mi\n£5.63"_s)) << text.toStdString();
    // Without a stored rate the note falls back to 45p, which fits the amount: 20 × 45p = £9.00.
    EXPECT_TRUE(text.contains(u"Depot run\n20 Apr 2025\n20.0 mi @ 45p/mi\n£9.00"_s));
    EXPECT_TRUE(text.contains(u"Site visit\n21 Apr 2025\n10.0 mi @ 40p/mi\n£4.00"_s));
    // An item without miles keeps the cell for the note but leaves it empty, hence the blank line
    // between its date and its amount.
    EXPECT_TRUE(text.contains(u"Lunch with client\n12 Apr 2025\n\n£18.20"_s));
    // The four April items come to 1378.33, and the two added here bring 9 and 4 more.
    EXPECT_TRUE(text.contains(u"TOTAL (6 items)\n£1391.33"_s));
}

TEST(ClaimEmailHtmlTest, EveryTextOfTheUserShowsExactlyAsTyped)
{
    // Each text that a user can type carries characters with a meaning in HTML: the title, the
    // notes, the description, the category name and the sender. One field passed through unescaped
    // is enough to fail the checks below.
    ExpenseReport report = aprilReport();
    report.title = u"<b>Q1</b> & \"Q2\""_s;
    report.notes = u"Tom & Jerry's <i>notes</i>"_s;
    std::vector<ExpenseCategory> categories = kCategories;
    categories.push_back(category(u"hotel_food"_s, u"Hotel & Food <1>"_s));
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel_food"_s, u"<script>alert('x')</script>"_s, at(2025, 4, 3), 10),
    };
    const QString html = buildClaimEmailHtml(report, u"Ann \"The <Boss>\""_s, claimPeriod(report), items, categories,
        u"https://orvello.example/?a=1&b=2"_s, u"orvello.example"_s);

    // The raw HTML is examined first: the typed tags must not occur as tags, and their escaped
    // forms must be there instead.
    EXPECT_FALSE(html.contains(u"<script>"_s));
    EXPECT_FALSE(html.contains(u"<b>Q1"_s));
    EXPECT_FALSE(html.contains(u"<i>notes"_s));
    EXPECT_TRUE(html.contains(u"&lt;script&gt;alert("_s));
    EXPECT_TRUE(html.contains(u"Hotel &amp; Food &lt;1&gt;"_s));
    // Apostrophes and double quotes are expected as entities too, not only the angle brackets and
    // the ampersand.
    EXPECT_FALSE(html.contains(u"Jerry's"_s));
    EXPECT_FALSE(html.contains(u"\"Q2\""_s));

    // The second half of the proof: rendering decodes the entities once, so the typed text has to
    // come back unchanged. Text escaped twice would pass the checks on the raw HTML but show stray
    // entities here.
    const QString text = shownText(html);
    for (const QString& typed : {u"<b>Q1</b> & \"Q2\""_s, u"Tom & Jerry's <i>notes</i>"_s,
             u"<script>alert('x')</script>"_s, u"Hotel & Food <1>"_s, u"Submitted by Ann \"The <Boss>\""_s})
        EXPECT_TRUE(text.contains(typed)) << typed.toStdString() << "\n" << text.toStdString();
}

TEST(ClaimEmailHtmlTest, TheFactsTableHasANotesRowOnlyForNotesWithText)
{
    struct Case {
        std::optional<QString> notes;
        bool row;
    };
    // Absent notes and present but empty notes are different values of the optional, yet neither
    // may leave a row with an empty cell.
    for (const Case& c : {Case {std::nullopt, false}, Case {QString(), false}, Case {u"Paid by card"_s, true}}) {
        ExpenseReport report = aprilReport();
        report.status = ExpenseReportStatus::submitted;
        report.notes = c.notes;
        const QString text = shownText(emailOf(report, aprilItems()));
        // The label and value pairs are matched as one run, which also fixes the order of the rows
        // and shows that nothing stands between them.
        EXPECT_TRUE(text.contains(u"Report\nApril trip\nPeriod\nApril 2025\nStatus\nSubmitted"_s)) << text.toStdString();
        EXPECT_EQ(text.contains(u"Notes\n"_s), c.row);
        if (c.row) {
            EXPECT_TRUE(text.contains(u"Notes\nPaid by card"_s));
        }
    }
}

TEST(ClaimEmailHtmlTest, TheHeaderNamesTheSenderAndTheFooterLinksTheProduct)
{
    const QString html = emailOf(aprilReport(), aprilItems());
    EXPECT_TRUE(shownText(html).contains(u"Expense Claim Report\nSubmitted by Sam Carter"_s));
    // The footer is compared as raw HTML because rendering would drop the link target and leave
    // only its visible text.
    EXPECT_TRUE(html.contains(
        u"Sent via Orvello &middot; <a href=\"https://orvello.example/\" style=\"color: #aaa;\">orvello.example</a>"_s));
    EXPECT_TRUE(html.contains(u"max-width: 680px"_s));
    EXPECT_TRUE(html.contains(u"background: #001A4D"_s));
}

} // namespace claim_report_text_test
