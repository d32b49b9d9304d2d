/*
 * Tests the filter behind the list of expenses without a store or widgets. Small helpers make
 * expenses, splits, profiles and payments; a Ledger holds them with the group's settings, and its
 * filter() builds the view that an ExpenseFilter works on. A test fills the ledger first, calls
 * filter(), then changes the filter's `state` and reads the rows, totals and tile texts that
 * result. Changes to the ledger need a new filter(), while changes to the state show in the next
 * call on the same one.
 */
#include "app/features/groups/ledger/expense_filter.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expenses_tab_filter_test {

using namespace orvello;

namespace {

using testing_support::s;

// Local time, at noon unless an hour is given, so that a plain date stays clear of the day's
// limits.
QDateTime at(int y, int m, int d, int hour = 12) { return QDateTime(QDate(y, m, d), QTime(hour, 0)); }

// No currency is set here, and the tests expect such amounts in pounds. Expenses that don't name a
// date share the default one.
Expense expense(const char* id, const char* title, double total, const char* paidBy, QDateTime date = at(2024, 3, 1),
    const char* category = "FOOD_GROCERIES")
{
    Expense e;
    e.id = s(id);
    e.houseId = s("g1");
    e.title = s(title);
    e.totalAmount = total;
    e.paidBy = s(paidBy);
    e.expenseDate = date;
    e.category = s(category);
    return e;
}

// Nothing makes the shares add up to the expense's total; the tests use that to leave a remainder.
ExpenseSplit split(const char* expenseId, const char* user, double share)
{
    return ExpenseSplit(s(expenseId) + s("_") + s(user), s(expenseId), s(user), share);
}

User profile(const char* id, const char* name)
{
    User u(s(id), s(id) + s("@example.org"), s(id) + s("@example.org"));
    u.displayName = s(name);
    return u;
}

// The allocations map an expense's id to the part of the amount meant for it. The payment's id
// comes from the payer and the amount, so two equal payments by one person share an id.
Payment payment(const char* from, const char* to, double amount, std::map<QString, double> allocations)
{
    return Payment(s("p_") + s(from) + QString::number(amount), s("g1"), s(from), s(to), amount, at(2024, 4, 1),
        std::move(allocations));
}

// The view the screen builds, signed in as `me`.
struct Ledger {
    // `admins` stays empty, so "me" is an ordinary member until a test says otherwise.
    GroupLedgerSettings settings;
    GroupLedgerData data;
    QString me = s("me");

    Ledger()
    {
        settings.groupId = s("g1");
        settings.members = {s("me"), s("bob"), s("cy")};
        data.profiles = {profile("me", "Me"), profile("bob", "Bob"), profile("cy", "Cy")};
    }
    ExpenseFilter filter() const
    {
        ExpenseFilter f;
        // A new view for each call, built from the settings and data as they are at that moment.
        f.setView(std::make_shared<const GroupLedgerView>(buildGroupLedgerView(settings, data, me)));
        return f;
    }
};

// apply() gives row numbers of the view; they are turned into ids here so that the expectations
// can be read, in the order listed.
QStringList listedIds(const ExpenseFilter& f)
{
    QStringList ids;
    for (const int row : f.apply().rows)
        ids << f.expense(row).id;
    return ids;
}

// Searches all rows of the view, whatever the filter's state. A missing id is reported as a
// failure, and 0 is returned so that the caller can go on.
int rowOf(const ExpenseFilter& f, const char* id)
{
    for (int r = 0; r < f.rowCount(); ++r) {
        if (f.expense(r).id == s(id))
            return r;
    }
    ADD_FAILURE() << "no row " << id;
    return 0;
}

TEST(ExpenseFilterSearch, AmountDateAndTextRules)
{
    Ledger ledger;
    // Dated newest first, the order in which the list is expected. "late" and "onTo" lie an hour
    // apart on either side of midnight, to test the limits of a day.
    ledger.data.expenses = {
        expense("late", "Hotel", 10.00, "me", at(2024, 3, 11, 0)),
        expense("onTo", "Taxi", 10.00, "me", at(2024, 3, 10, 23)),
        expense("big", "Dinner", 1234.50, "me", at(2024, 3, 5)),
        expense("groc", "Groceries", 12.50, "me", at(2024, 3, 1)),
        expense("small", "Coffee", 9.99, "me", at(2024, 2, 28)),
    };
    struct Case {
        const char* query;
        // A bound without a value does not restrict the list; those that are set have to hold
        // together, as in the last case, where "taxi" matches a title but not the date.
        std::optional<double> min, max;
        std::optional<QDate> from, to;
        QStringList expected;
    };
    const QStringList all{s("late"), s("onTo"), s("big"), s("groc"), s("small")};
    const Case cases[] = {
        {"", {}, {}, {}, {}, all},
        // The pound sign goes and 12.5 is part of 12.50.
        {"£12.5", {}, {}, {}, {}, {s("groc")}},
        // The comma goes too: 125 is in no total.
        {"12,5", {}, {}, {}, {}, {}},
        // Totals carry no thousands separator.
        {"1,234", {}, {}, {}, {}, {s("big")}},
        {"$ 9.99 ", {}, {}, {}, {}, {s("small")}},
        {"GROC", {}, {}, {}, {}, {s("groc")}},
        {"0.00", {}, {}, {}, {}, {s("late"), s("onTo")}},
        // Both bounds are inclusive.
        {"", 10.0, {}, {}, {}, {s("late"), s("onTo"), s("big"), s("groc")}},
        {"", {}, 10.0, {}, {}, {s("late"), s("onTo"), s("small")}},
        {"", 10.0, 10.0, {}, {}, {s("late"), s("onTo")}},
        // The day of the "To date" is in, the next day is out.
        {"", {}, {}, {}, QDate(2024, 3, 10), {s("onTo"), s("big"), s("groc"), s("small")}},
        {"", {}, {}, QDate(2024, 3, 11), {}, {s("late")}},
        {"", {}, {}, QDate(2024, 3, 1), QDate(2024, 3, 5), {s("big"), s("groc")}},
        {"taxi", {}, {}, QDate(2024, 3, 11), {}, {}},
    };
    for (const Case& c : cases) {
        ExpenseFilter f = ledger.filter();
        // Only the outer blanks are removed here. For "$ 9.99 " this leaves "$ 9.99", so the
        // search itself has to cope with the sign and the blank after it. "0.00" is found inside
        // 10.00 but not in 12.50 or 1234.50.
        f.state.searchQuery = s(c.query).trimmed();
        f.state.minAmount = c.min;
        f.state.maxAmount = c.max;
        f.state.fromDate = c.from;
        f.state.toDate = c.to;
        EXPECT_EQ(listedIds(f), c.expected) << c.query;
    }
}

// Text that is no plain number gives no bound instead of 0, which as a maximum would hide every
// expense above it. A comma is not read as a decimal point. "inf" and "nan" need refusing by name,
// since Qt's own number parsing accepts them.
TEST(ExpenseFilterSearch, AmountBoxesReadOnlyPlainNumbers)
{
    struct Case {
        const char* text;
        std::optional<double> bound;
    };
    const Case cases[] = {
        {"10", 10.0}, {" 2.5 ", 2.5}, {"1,5", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
        {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"-3", -3.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseAmountBound(s(c.text)), c.bound) << c.text;
}

TEST(ExpenseFilterPrivacy, AnotherMembersPrivateExpenseCountsNowhereForAMember)
{
    Ledger ledger;
    // Bob's and Cy's alone: "me" has no share in it. The other private expense, "mine", has a
    // share of 20 for me and is therefore visible to me.
    Expense secret = expense("secret", "Gift", 90, "bob", at(2024, 3, 2), "SHOP_CLOTHING");
    secret.isPrivate = true;
    Expense mine = expense("mine", "Spa", 40, "bob", at(2024, 3, 3), "HEALTH_DOCTOR");
    mine.isPrivate = true;
    ledger.data.expenses = {mine, secret, expense("food", "Food", 30, "me")};
    ledger.data.splits = {split("secret", "bob", 45), split("secret", "cy", 45), split("mine", "me", 20),
        split("mine", "bob", 20), split("food", "me", 10), split("food", "bob", 10), split("food", "cy", 10)};

    const ExpenseFilter member = ledger.filter();
    EXPECT_EQ(listedIds(member), (QStringList{s("mine"), s("food")}));
    // Private expenses stay out of the trip total even when the viewer can see them, which leaves
    // the food's 30. My total does include them: 20 of the spa and 10 of the food.
    EXPECT_EQ(member.tripTotalText(), s("£30.00"));
    EXPECT_EQ(member.myTotalText(), s("£30.00"));
    // The hidden expense is the only one under SHOPPING, so even a chip for that category would
    // give it away.
    EXPECT_FALSE(member.presentParents().contains(s("SHOPPING")));
    const FilterResult totals = member.apply();
    for (const MemberTotal& t : totals.paidByMember) {
        if (t.userId == s("bob")) {
            // The 40 of the spa, without the hidden 90.
            EXPECT_DOUBLE_EQ(t.amount, 40);
        }
    }
    for (const MemberTotal& t : totals.expenseByMember) {
        if (t.userId == s("cy")) {
            EXPECT_DOUBLE_EQ(t.amount, 10) << "only the food counts, not the hidden 45";
        }
    }
    // My balance still comes from the whole ledger: I paid 30 and owe 30.
    EXPECT_EQ(member.myLiabilityText(), s("Settled"));

    // An administrator sees it, flagged, and still outside "Trip Total".
    ledger.settings.admins = {s("me")};
    // Built again, because the first filter's view was made while "me" was an ordinary member.
    const ExpenseFilter admin = ledger.filter();
    EXPECT_EQ(listedIds(admin), (QStringList{s("mine"), s("secret"), s("food")}));
    EXPECT_TRUE(admin.tile(rowOf(admin, "secret")).isPrivate);
    EXPECT_FALSE(admin.tile(rowOf(admin, "food")).isPrivate);
    EXPECT_EQ(admin.tripTotalText(), s("£30.00"));
}

TEST(ExpenseFilterSearch, MemberTotalsFollowTheFiltersAndSortByCodeUnits)
{
    Ledger ledger;
    // The names are chosen to tell the orders apart: by code unit "Z" (0x5A) comes before "b"
    // (0x62) and "Á" (0xC1) last, whereas an alphabetical order would begin with "Ána". "ghost"
    // has no profile and so no name.
    ledger.data.profiles = {profile("me", "bob"), profile("z", "Zed"), profile("a", "Ána")};
    ledger.data.expenses = {expense("e1", "One", 30, "a"), expense("e2", "Two", 20, "z"),
        expense("e3", "Three", 10, "me"), expense("e4", "Four", 6, "ghost")};
    ledger.data.splits = {split("e1", "me", 30), split("e2", "z", 20), split("e3", "a", 10), split("e4", "ghost", 6)};
    ExpenseFilter f = ledger.filter();
    const auto names = [](const std::vector<MemberTotal>& rows) {
        QStringList out;
        for (const MemberTotal& t : rows)
            out << t.name;
        return out;
    };
    // No name sorts as the empty text, first, and reads "Unknown".
    EXPECT_EQ(names(f.apply().paidByMember), (QStringList{s("Unknown"), s("Zed"), s("bob"), s("Ána")}));
    // Matches without regard to case. The totals now cover only the rows listed, and a member who
    // has no amount in them gets no row: Ána paid only for "One", so she is missing from the
    // payers.
    f.state.searchQuery = s("t");
    const FilterResult r = f.apply();
    // "Two" and "Three".
    EXPECT_EQ(names(r.paidByMember), (QStringList{s("Zed"), s("bob")}));
    EXPECT_EQ(names(r.expenseByMember), (QStringList{s("Zed"), s("Ána")}));
    EXPECT_DOUBLE_EQ(r.expenseByMember[1].amount, 10);
}

TEST(ExpenseFilterTile, UnallocatedRemainderFromAHalfCentUp)
{
    Ledger ledger;
    ledger.data.expenses = {expense("near", "Near", 10, "me"), expense("cent", "Cent", 10, "me")};
    // "near" leaves 10 - 9.996 = 0.004, which would round to £0.00 and is not shown. "cent" leaves
    // 10 - 9.99 = 0.01, which adds a line to the tile; subtitleLines() has to count it, too.
    ledger.data.splits = {split("near", "me", 5), split("near", "bob", 4.996), split("cent", "me", 5),
        split("cent", "bob", 4.99)};
    const ExpenseFilter f = ledger.filter();
    EXPECT_EQ(f.tile(rowOf(f, "near")).unallocated, QString());
    EXPECT_EQ(f.subtitleLines(rowOf(f, "near")), 3);
    EXPECT_EQ(f.tile(rowOf(f, "cent")).unallocated, s("£0.01 unallocated"));
    EXPECT_EQ(f.subtitleLines(rowOf(f, "cent")), 4);
}

// A payment counts towards my share of 10 if it goes from me to the one who paid the expense and
// is allocated to that expense; the last three cases each break one of these conditions. Several
// payments add up. A gap of one cent still reads as paid, a gap of two does not.
TEST(ExpenseFilterTile, PaymentStatusOfMyShare)
{
    struct Case {
        const char* name;
        std::vector<Payment> payments;
        ShareStatus status;
    };
    const Case cases[] = {
        {"no payment", {}, ShareStatus::none},
        {"9.99 of 10", {payment("me", "bob", 9.99, {{s("e"), 9.99}})}, ShareStatus::paid},
        {"9.98 of 10", {payment("me", "bob", 9.98, {{s("e"), 9.98}})}, ShareStatus::partPaid},
        {"two parts", {payment("me", "bob", 5, {{s("e"), 5}}), payment("me", "bob", 5, {{s("e"), 5}})},
            ShareStatus::paid},
        {"to someone else", {payment("me", "cy", 10, {{s("e"), 10}})}, ShareStatus::none},
        {"from someone else", {payment("cy", "bob", 10, {{s("e"), 10}})}, ShareStatus::none},
        {"for another expense", {payment("me", "bob", 10, {{s("other"), 10}})}, ShareStatus::none},
    };
    for (const Case& c : cases) {
        Ledger ledger;
        ledger.data.expenses = {expense("e", "Dinner", 20, "bob")};
        ledger.data.splits = {split("e", "me", 10), split("e", "bob", 10)};
        ledger.data.payments = c.payments;
        const ExpenseTile t = ledger.filter().tile(0);
        EXPECT_EQ(t.status, c.status) << c.name;
        EXPECT_EQ(t.shareAmount, s("£10.00")) << c.name;
        EXPECT_EQ(t.shareLabel, s("your share")) << c.name;
    }
}

TEST(ExpenseFilterTile, AllocatedToShowsThatMembersShareWithMyStatus)
{
    Ledger ledger;
    ledger.settings.admins = {s("me")};
    ledger.data.expenses = {expense("e", "Dinner", 30, "cy"), expense("o", "Other", 8, "me")};
    // "ghost" has a share but no profile, and Cy, who paid, has no share; both are used below.
    ledger.data.splits = {split("e", "me", 10), split("e", "bob", 12), split("e", "ghost", 8), split("o", "me", 8)};
    ledger.data.payments = {payment("me", "cy", 10, {{s("e"), 10}})};
    ExpenseFilter f = ledger.filter();

    f.state.setAllocatedToFilter(s("bob"));
    // "o" drops out because Bob has no share in it.
    EXPECT_EQ(listedIds(f), QStringList{s("e")});
    ExpenseTile t = f.tile(rowOf(f, "e"));
    EXPECT_EQ(t.shareAmount, s("£12.00"));
    EXPECT_EQ(t.shareLabel, s("Bob's share"));
    // Bob paid nothing, but the status is of my own share.
    EXPECT_EQ(t.status, ShareStatus::paid);

    f.state.setAllocatedToFilter(s("ghost"));
    t = f.tile(rowOf(f, "e"));
    EXPECT_EQ(t.shareAmount, s("£8.00"));
    EXPECT_EQ(t.shareLabel, s("their's share"));
    // Without a profile the text given by the caller is used.
    EXPECT_EQ(f.memberLabel(s("ghost"), s("Member")), s("Member"));

    // Without a share of the chosen member the tile has only its chevron.
    f.state.setAllocatedToFilter(s("cy"));
    // rowOf() looks through the whole view, so the tile can be built whether or not the filter
    // lists this row.
    EXPECT_FALSE(f.tile(rowOf(f, "e")).shareAmount.has_value());
}

TEST(ExpenseFilterTile, ForeignCurrencyRecurrenceAndReceiptLines)
{
    Ledger ledger;
    // The group has a rate for EUR only; the USD expense below brings its own.
    ledger.settings.exchangeRates = {{s("EUR"), 0.85}};
    Expense usd = expense("usd", "Museum", 12, "bob", at(2024, 3, 5), "ENT_EVENTS");
    usd.currencyCode = s("USD");
    usd.exchangeRate = 0.8;
    usd.recurrence = RecurrenceRule::monthly;
    usd.receiptStoragePath = s("receipts/g1/usd/receipt");
    usd.receiptContentType = s("application/pdf");
    Expense eur = expense("eur", "Bus", 10, "ghost", at(2024, 3, 4), "TRANSPORT_PUBLIC");
    eur.currencyCode = s("EUR");
    ledger.data.expenses = {usd, eur};
    ledger.data.splits = {split("usd", "me", 6), split("usd", "bob", 6), split("eur", "me", 10)};
    const ExpenseFilter f = ledger.filter();

    const ExpenseTile t = f.tile(0);
    EXPECT_EQ(t.dateLine, s("5 Mar 2024  ·  Paid by Bob"));
    // 12 at the expense's own rate of 0.8 is 9.60, and my 6 of it come to £4.80. The share is
    // shown in pounds only.
    EXPECT_EQ(t.amountLine, s("$12.00 (£9.60)"));
    EXPECT_EQ(t.rateLine, s("1 USD = £0.8000"));
    EXPECT_EQ(t.recurrence, s("Monthly"));
    EXPECT_TRUE(t.hasReceipt);
    EXPECT_TRUE(t.receiptIsPdf);
    EXPECT_EQ(t.shareAmount, s("£4.80"));
    EXPECT_EQ(f.subtitleLines(0), 5);

    // No rate of its own: the group's; a payer without a profile.
    const ExpenseTile b = f.tile(1);
    EXPECT_EQ(b.dateLine, s("4 Mar 2024  ·  Paid by Unknown"));
    // 10 at the group's rate of 0.85.
    EXPECT_EQ(b.amountLine, s("€10.00 (£8.50)"));
    EXPECT_EQ(b.rateLine, s("1 EUR = £0.8500"));
    EXPECT_TRUE(b.recurrence.isEmpty());
    EXPECT_FALSE(b.hasReceipt);
    // Totals are added up after conversion: 4.80 + 8.50 for me, 9.60 + 8.50 for the trip.
    EXPECT_EQ(f.myTotalText(), s("£13.30"));
    EXPECT_EQ(f.tripTotalText(), s("£18.10"));
}

TEST(ExpenseFilterFigures, MyLiabilityBelowHalfACentIsSettled)
{
    struct Case {
        double paid;
        const char* text;
    };
    // I pay the expense and owe half of it: my balance is paid - 10.
    const Case cases[] = {{10.004, "Settled"}, {9.996, "Settled"}, {15, "+£5.00"}, {4, "-£6.00"}, {10.01, "+£0.01"}};
    for (const Case& c : cases) {
        Ledger ledger;
        ledger.data.expenses = {expense("e", "E", c.paid, "me")};
        ledger.data.splits = {split("e", "me", 10), split("e", "bob", c.paid - 10)};
        EXPECT_EQ(ledger.filter().myLiabilityText(), s(c.text)) << c.paid;
    }
}

// Switching one of these filters on clears the others, so the count here is 0 or 1. Switching one
// off touches nothing but itself, as the calls with std::nullopt and false show.
TEST(ExpenseFilterState, ViewFiltersExcludeOneAnother)
{
    ExpenseFilterState st;
    st.setPaidByFilter(s("bob"));
    st.setMyExpensesOnly(true);
    EXPECT_EQ(st.viewFilterCount(), 1);
    EXPECT_FALSE(st.paidByFilter.has_value());
    st.setPaidByMeOnly(true);
    EXPECT_FALSE(st.myExpensesOnly);
    st.setAllocatedToFilter(s("cy"));
    EXPECT_FALSE(st.paidByMeOnly);
    EXPECT_EQ(st.allocatedToFilter, s("cy"));
    // "All members" clears only its own filter.
    st.setPaidByFilter(std::nullopt);
    EXPECT_EQ(st.allocatedToFilter, s("cy"));
    st.setPaidByFilter(s("bob"));
    EXPECT_EQ(st.viewFilterCount(), 1);
    st.setMyExpensesOnly(false);
    EXPECT_EQ(st.paidByFilter, s("bob"));
    st.clearViewFilters();
    EXPECT_EQ(st.viewFilterCount(), 0);
}

TEST(ExpenseFilterState, CategoryChipsAndTheirBadge)
{
    Ledger ledger;
    // The dates fall from "a" to "f", while the categories are out of the table's order, so the
    // two orders can't be confused.
    ledger.data.expenses = {expense("a", "A", 1, "me", at(2024, 3, 5), "TRAVEL_HOTELS"),
        expense("b", "B", 1, "me", at(2024, 3, 4), "FOOD_DINING"),
        expense("c", "C", 1, "me", at(2024, 3, 3), "HOUSING_RENT"),
        expense("d", "D", 1, "me", at(2024, 3, 2), "FOOD_GROCERIES"),
        expense("e", "E", 1, "me", at(2024, 3, 1), "NOT_A_CATEGORY"),
        expense("f", "F", 1, "me", at(2024, 2, 1), "FOOD_DINING")};
    ExpenseFilter f = ledger.filter();
    // The table's order, whatever the list's; an unknown id counts as OTHER.
    EXPECT_EQ(f.presentParents(), (QStringList{s("HOUSING"), s("FOOD"), s("TRAVEL"), s("OTHER")}));
    // First use in the list, newest first.
    EXPECT_EQ(f.subcategoriesOf(s("FOOD")), (QStringList{s("FOOD_DINING"), s("FOOD_GROCERIES")}));
    EXPECT_EQ(f.subcategoriesOf(s("TRAVEL")).size(), 1);

    EXPECT_EQ(f.state.categoryBadgeCount(), 0);
    f.state.toggleCategory(s("FOOD"));
    // The badge counts the chosen parent as one until subcategories are chosen; then it counts
    // those instead, which is why two of them give 2 and not 3.
    EXPECT_EQ(f.state.categoryBadgeCount(), 1);
    EXPECT_EQ(listedIds(f), (QStringList{s("b"), s("d"), s("f")}));
    f.state.toggleSubcategory(s("FOOD_GROCERIES"));
    EXPECT_EQ(listedIds(f), QStringList{s("d")});
    // Subcategories widen the choice among themselves: an expense in either of the two would be
    // listed now.
    f.state.toggleSubcategory(s("FOOD_DINING"));
    EXPECT_EQ(f.state.categoryBadgeCount(), 2);
    f.state.toggleSubcategory(s("FOOD_GROCERIES"));
    EXPECT_EQ(listedIds(f), (QStringList{s("b"), s("f")}));
    // Choosing another parent, or the same again, starts the subcategories afresh.
    f.state.toggleCategory(s("OTHER"));
    EXPECT_TRUE(f.state.subcategoryFilter.isEmpty());
    EXPECT_EQ(listedIds(f), QStringList{s("e")});
    f.state.toggleCategory(s("OTHER"));
    // Choosing the same parent twice removes the filter, and all six expenses are back.
    EXPECT_FALSE(f.state.categoryFilter.has_value());
    EXPECT_EQ(f.apply().rows.size(), 6u);
}

TEST(ExpenseFilterState, MyExpensesAndPaidByMe)
{
    Ledger ledger;
    ledger.data.expenses = {expense("paid", "P", 10, "me"), expense("shared", "S", 10, "bob"),
        expense("none", "N", 10, "bob")};
    ledger.data.splits = {split("paid", "bob", 10), split("shared", "me", 5), split("shared", "bob", 5),
        split("none", "cy", 10)};
    ExpenseFilter f = ledger.filter();
    f.state.setMyExpensesOnly(true);
    EXPECT_EQ(listedIds(f), (QStringList{s("paid"), s("shared")}));
    f.state.setPaidByMeOnly(true);
    EXPECT_EQ(listedIds(f), QStringList{s("paid")});
    f.state.setPaidByFilter(s("bob"));
    EXPECT_EQ(listedIds(f), (QStringList{s("shared"), s("none")}));
    f.state.setAllocatedToFilter(s("cy"));
    EXPECT_EQ(listedIds(f), QStringList{s("none")});
}

TEST(ExpenseFilterCategories, ColoursAndIconsWithAFallback)
{
    EXPECT_EQ(colorForCategory(s("HOUSING")), QColor(0x3F, 0x51, 0xB5));
    EXPECT_EQ(colorForCategory(s("FAMILY")), QColor(0xF4, 0x8F, 0xB1));
    EXPECT_EQ(iconForCategory(s("TRAVEL")), s("flight_takeoff"));
    // The table knows parent categories only. A subcategory's id gets the grey fallback, so a
    // caller has to find the parent first.
    EXPECT_EQ(colorForCategory(s("HOUSING_RENT")), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(iconForCategory(s("")), s("label"));
}

} // namespace

} // namespace expenses_tab_filter_test
