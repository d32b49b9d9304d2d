/*
 * Checks how ledger records are read from and written to store documents, how they are exported,
 * and how recurring dates advance. Most tests build a document map by hand or with toFirestore and
 * pass it straight to fromFirestore, so no store is involved. Readers are expected to fall back to
 * defaults instead of throwing, and several of those defaults are the current time, which is why
 * the record tests run under a fixed clock. The enum and date tests at the end need no clock.
 */
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_item.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/models/payment.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace ledger_records_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;

namespace {

// Holds the clock still, so that a date falling back to the current time can be compared with now.
// The reset sits in TearDown because GoogleTest runs that even after a fatal assertion, and the
// fixed time would otherwise reach later tests.
struct FixedClock : ::testing::Test {
    const QDateTime now {QDate(2025, 6, 1), QTime(8, 15)};
    void SetUp() override { Clock::setFixed(now); }
    void TearDown() override { Clock::reset(); }
};

// Builds a date in the machine's local time zone; leaving out hour and minute means midnight.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The type is tested first because transform() is dereferenced right after it, and a plain value
// may hold no transform.
bool isServerTimestamp(const Value& v)
{
    return v.isTransform() && v.transform()->kind == docstore::FieldTransform::Kind::ServerTimestamp;
}

} // namespace

using LedgerRecords = FixedClock;

TEST_F(LedgerRecords, anEmptyExpenseDocumentReadsAsTheDefaults)
{
    const Expense e = Expense::fromFirestore(QStringLiteral("x1"), {});
    EXPECT_EQ(e.id, "x1");
    EXPECT_EQ(e.totalAmount, 0);
    EXPECT_EQ(e.currencyCode, "GBP");
    EXPECT_EQ(e.roundingPolicy, RoundingPolicy::payer);
    EXPECT_EQ(e.recurrence, RecurrenceRule::none);
    EXPECT_EQ(e.category, "OTHER_MISC");
    EXPECT_FALSE(e.isPrivate);
    EXPECT_EQ(e.expenseDate, now);
    // The optionals are joined with "or", so a single one that holds a value fails the check.
    EXPECT_FALSE(e.exchangeRate || e.nextDueDate || e.notes || e.receiptStoragePath || e.receiptContentType);
}

TEST_F(LedgerRecords, aDocumentOfTheWrongShapeReadsAsDefaultsWithoutThrowing)
{
    // Each value has a type its reader does not take. Text is not converted: "12" gives an amount
    // of 0, and the ISO text in nextDueDate gives no date, although Payment does accept ISO text
    // for its own date.
    const Map bad {{"totalAmount", "12"}, {"title", 5}, {"expenseDate", "not a date"}, {"isPrivate", "yes"},
        {"roundingPolicy", 3}, {"nextDueDate", "2025-01-01"}, {"exchangeRate", true}, {"category", Map {}}};
    Expense e;
    EXPECT_NO_THROW(e = Expense::fromFirestore(QStringLiteral("x"), bad));
    EXPECT_EQ(e.totalAmount, 0);
    EXPECT_EQ(e.title, "");
    EXPECT_EQ(e.expenseDate, now);
    // Except its privacy: a flag that cannot be read keeps the expense hidden.
    EXPECT_TRUE(e.isPrivate);
    EXPECT_FALSE(e.exchangeRate);
    EXPECT_FALSE(e.nextDueDate);
    EXPECT_EQ(e.category, "OTHER_MISC");

    Payment p;
    // The same rule for payments: text in place of the allocations map reads as no allocations,
    // and a map in place of the amount reads as 0.
    EXPECT_NO_THROW(p = Payment::fromFirestore(QStringLiteral("p"), {{"allocations", "x"}, {"amount", Map {}}}));
    EXPECT_TRUE(p.allocations.empty());
    EXPECT_EQ(p.amount, 0);
}

TEST_F(LedgerRecords, expenseReaderMigratesCategoriesAndFallsBackOnUnknownNames)
{
    struct Case {
        Map data;
        QString category;
        RoundingPolicy policy;
        RecurrenceRule recurrence;
    };
    // The old name "food" becomes FOOD_GROCERIES, but the match is case-sensitive, so "Food" is
    // kept as it stands, just like a category of the user's own. Enum names must match exactly as
    // well: "FirstUser" is not firstUser and falls back to payer, and the unknown "daily" falls
    // back to none.
    const Case cases[] = {
        {{{"category", "food"}}, "FOOD_GROCERIES", RoundingPolicy::payer, RecurrenceRule::none},
        {{{"category", "Food"}}, "Food", RoundingPolicy::payer, RecurrenceRule::none},
        {{{"category", "my own"}}, "my own", RoundingPolicy::payer, RecurrenceRule::none},
        {{{"category", "HOUSING_RENT"}, {"roundingPolicy", "FirstUser"}, {"recurrence", "daily"}}, "HOUSING_RENT",
            RoundingPolicy::payer, RecurrenceRule::none},
        {{{"roundingPolicy", "specificUser"}, {"recurrence", "yearly"}}, "OTHER_MISC", RoundingPolicy::specificUser,
            RecurrenceRule::yearly},
    };
    for (const Case& c : cases) {
        const Expense e = Expense::fromFirestore(QStringLiteral("x"), c.data);
        EXPECT_EQ(e.category, c.category);
        EXPECT_EQ(e.roundingPolicy, c.policy);
        EXPECT_EQ(e.recurrence, c.recurrence);
    }
}

TEST_F(LedgerRecords, expenseRoundTripsThroughItsDocument)
{
    // Sets the optional fields too and picks values that differ from the defaults, so a field lost
    // on the way would come back visibly different.
    const Expense original(QStringLiteral("e1"), QStringLiteral("g1"), QStringLiteral("Dinner"), 42.5,
        QStringLiteral("u1"), local(2025, 3, 7, 19, 30), RoundingPolicy::firstUser, QStringLiteral("EUR"), 0.85,
        QStringLiteral("FOOD_DINING"), RecurrenceRule::monthly, local(2025, 4, 7), true, QStringLiteral("r/1.jpg"),
        QStringLiteral("image/jpeg"), QStringLiteral("birthday"));
    const Map doc = original.toFirestore();
    // The id is not part of the document's content, which is why fromFirestore takes it as a
    // separate argument.
    EXPECT_FALSE(doc.contains("id"));
    EXPECT_TRUE(doc.at("expenseDate").isTimestamp());
    EXPECT_TRUE(isServerTimestamp(doc.at("createdAt")));
    EXPECT_EQ(doc.at("roundingPolicy").toString(), "firstUser");

    // The map is read back without passing through a store, so createdAt is still an unresolved
    // server timestamp here and the reader has to cope with that.
    const Expense back = Expense::fromFirestore(QStringLiteral("e1"), doc);
    EXPECT_EQ(back.houseId, "g1");
    EXPECT_EQ(back.title, "Dinner");
    EXPECT_EQ(back.totalAmount, 42.5);
    EXPECT_EQ(back.expenseDate, original.expenseDate);
    EXPECT_EQ(back.roundingPolicy, RoundingPolicy::firstUser);
    EXPECT_EQ(back.currencyCode, "EUR");
    EXPECT_EQ(back.exchangeRate, 0.85);
    EXPECT_EQ(back.category, "FOOD_DINING");
    EXPECT_EQ(back.recurrence, RecurrenceRule::monthly);
    EXPECT_EQ(back.nextDueDate, original.nextDueDate);
    EXPECT_TRUE(back.isPrivate);
    EXPECT_EQ(back.receiptStoragePath, "r/1.jpg");
    EXPECT_EQ(back.receiptContentType, "image/jpeg");
    EXPECT_EQ(back.notes, "birthday");

    // Unset optionals write no key at all.
    const Map plain = Expense(QStringLiteral("e2"), "g1", "t", 1, "u1", now).toFirestore();
    for (const char* key : {"exchangeRate", "nextDueDate", "receiptStoragePath", "receiptContentType", "notes"})
        EXPECT_FALSE(plain.contains(QString::fromLatin1(key))) << key;
}

TEST_F(LedgerRecords, expenseExportUsesSnakeCaseKeys)
{
    Expense e(QStringLiteral("e1"), "g1", "Taxi", 12, "u1", local(2025, 1, 31, 9, 30));
    Map json = e.toJson();
    // With the optional fields unset the export has exactly seven keys. A new mandatory field
    // changes this number.
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(json.at("house_id").toString(), "g1");
    EXPECT_EQ(json.at("total_amount").toDouble(), 12);
    // Dates are exported as ISO text. Parsing it back has to give the same instant, so the test
    // does not depend on the machine's time zone.
    EXPECT_EQ(QDateTime::fromString(json.at("expense_date").toString(), Qt::ISODateWithMs), e.expenseDate);
    e.notes = QStringLiteral("n");
    EXPECT_EQ(e.toJson().at("notes").toString(), "n");

    const Map split = ExpenseSplit("s1", "e1", "u2", 3.5).toJson();
    EXPECT_EQ(split.at("expense_item_id").toString(), "e1");
    EXPECT_EQ(split.at("user_id").toString(), "u2");
    EXPECT_EQ(split.at("share_amount").toDouble(), 3.5);
    const Map item = ExpenseItem("i1", "e1", "Wine", 9).toJson();
    EXPECT_EQ(item.at("expense_id").toString(), "e1");
}

TEST_F(LedgerRecords, splitsAndItemsReadNumbersOfEitherKind)
{
    // The amount is stored as the integer 4 and has to read as 4.0. The item further down covers a
    // fractional amount.
    const ExpenseSplit s = ExpenseSplit::fromFirestore("s1", {{"expenseItemId", "e1"}, {"userId", "u"}, {"shareAmount", 4}});
    EXPECT_EQ(s.shareAmount, 4.0);
    EXPECT_EQ(s.expenseItemId, "e1");
    const ExpenseSplit empty = ExpenseSplit::fromFirestore("s2", {});
    EXPECT_EQ(empty.userId, "");
    EXPECT_EQ(empty.shareAmount, 0);
    // The expense id comes from the second argument, not from the document, which holds nothing
    // but an amount here.
    const ExpenseItem i = ExpenseItem::fromFirestore("i1", "e9", {{"amount", 2.25}});
    EXPECT_EQ(i.expenseId, "e9");
    EXPECT_EQ(i.name, "");
    EXPECT_EQ(i.amount, 2.25);
}

TEST_F(LedgerRecords, paymentReadsOlderDocuments)
{
    // In this form the date is ISO text without a zone, which is read as local time: 14:30 stays
    // 14:30 on the local clock. Whole-number amounts are mixed with a fractional one to cover both
    // kinds.
    const Payment p = Payment::fromFirestore("p1",
        {{"fromUserId", "a"}, {"toUserId", "b"}, {"amount", 20}, {"date", "2024-11-05T14:30:00"},
            {"allocations", Map {{"e1", 5}, {"e2", 7.5}}}});
    EXPECT_EQ(p.amount, 20.0);
    EXPECT_EQ(p.date, local(2024, 11, 5, 14, 30));
    EXPECT_EQ(p.allocations.at("e1"), 5.0);
    EXPECT_EQ(p.allocations.at("e2"), 7.5);
    EXPECT_EQ(Payment::fromFirestore("p2", {}).date, now);
}

TEST_F(LedgerRecords, paymentWritesOnlyWhatIsSet)
{
    Payment p("p1", "g1", "a", "b", 10, now);
    Map doc = p.toFirestore();
    // An empty allocations map is left out instead of being written as an empty map. Reading the
    // document again gives an empty map, so nothing is lost.
    EXPECT_FALSE(doc.contains("allocations"));
    EXPECT_FALSE(doc.contains("paymentMethod"));
    EXPECT_TRUE(Payment::fromFirestore("p1", doc).allocations.empty());
    EXPECT_EQ(Payment::fromFirestore("p1", doc).date, now);

    p.allocations = {{"e1", 4}};
    p.paymentMethod = QStringLiteral("paypal");
    // The document has to be built again, since the earlier map does not follow changes to the
    // payment.
    doc = p.toFirestore();
    EXPECT_EQ(doc.at("allocations").toMap().at("e1").toDouble(), 4);
    EXPECT_EQ(doc.at("paymentMethod").toString(), "paypal");
}

TEST_F(LedgerRecords, activityTimestampIsTheServersAndPrivacyOnlyWhenTrue)
{
    // The entry's own time lies in 2020, so the checks below can tell it apart from the server
    // time that is written in its place.
    const GroupActivity a("x", ActivityType::paymentDeleted, "u1", "Deleted", local(2020, 1, 1), "e1");
    const Map doc = a.toFirestore();
    EXPECT_TRUE(isServerTimestamp(doc.at("timestamp")));
    EXPECT_FALSE(doc.contains("isPrivate"));
    EXPECT_FALSE(doc.contains("paymentId"));
    EXPECT_EQ(doc.at("type").toString(), "paymentDeleted");

    // Unresolved server time in a local snapshot: now.
    const GroupActivity back = GroupActivity::fromFirestore("x", doc);
    // The result is the fixed present and not 2020, because the entry's own time was not written
    // to the document.
    EXPECT_EQ(back.timestamp, now);
    EXPECT_FALSE(back.isPrivate);
    EXPECT_EQ(back.type, ActivityType::paymentDeleted);
    EXPECT_EQ(back.expenseId, "e1");

    GroupActivity priv = a;
    priv.isPrivate = true;
    EXPECT_TRUE(priv.toFirestore().at("isPrivate").toBool());
    // An unknown type name reads as expenseAdded instead of failing.
    EXPECT_EQ(GroupActivity::fromFirestore("y", {{"type", "expenseRemoved"}}).type, ActivityType::expenseAdded);
}

// A privacy flag that is not a boolean reads as private, on expenses and on
// the activity entries about them; an absent or null one is not private.
TEST_F(LedgerRecords, privacyFlagsThatCannotBeReadKeepTheEntryPrivate)
{
    struct Case {
        const char* name;
        Value stored;
        bool isPrivate;
    };
    // The text "no" and the number 0 look like a false flag but still count as unreadable, so they
    // hide the entry. No attempt is made to interpret them.
    const Case cases[] = {
        {"true", Value(true), true}, {"false", Value(false), false}, {"null", Value(), false},
        {"text", Value("no"), true}, {"number", Value(0), true}, {"map", Value(Map {}), true},
    };
    for (const Case& c : cases) {
        const Map data {{"isPrivate", c.stored}};
        EXPECT_EQ(Expense::fromFirestore("e", data).isPrivate, c.isPrivate) << c.name;
        EXPECT_EQ(GroupActivity::fromFirestore("a", data).isPrivate, c.isPrivate) << c.name;
    }
    EXPECT_FALSE(Expense::fromFirestore("e", {}).isPrivate);
    EXPECT_FALSE(GroupActivity::fromFirestore("a", {}).isPrivate);
}

TEST(LedgerEnums, textFormsNameTheEnumeration)
{
    // These forms carry the enum's name in front, while documents store the bare name, such as
    // "firstUser" or "paymentDeleted". The two must not be swapped, because the readers match the
    // bare names.
    EXPECT_EQ(toString(RoundingPolicy::specificUser), "RoundingPolicy.specificUser");
    EXPECT_EQ(toString(RecurrenceRule::weekly), "RecurrenceRule.weekly");
    EXPECT_EQ(toString(ActivityType::paymentAdded), "ActivityType.paymentAdded");
}

TEST(RecurrenceRuleNextDate, stepsFromTheGivenDate)
{
    struct Case {
        const char* name;
        RecurrenceRule rule;
        QDateTime from;
        std::optional<QDateTime> next;
    };
    // A weekly step keeps the time of day, while monthly and yearly steps return midnight: 15
    // March 09:30 gives 15 April 00:00. The day is cut to the length of the target month, so 31
    // January gives 28 February, or 29 in 2024. It is not stretched the other way: 28 February
    // 2023 gives 28 February 2024, not the 29th.
    const Case cases[] = {
        {"noneHasNoDate", RecurrenceRule::none, local(2025, 1, 31, 9, 30), std::nullopt},
        {"weeklyKeepsTheClock", RecurrenceRule::weekly, local(2025, 1, 31, 9, 30), local(2025, 2, 7, 9, 30)},
        {"monthlyDropsTheClock", RecurrenceRule::monthly, local(2025, 3, 15, 9, 30), local(2025, 4, 15)},
        {"monthlyRollsTheYear", RecurrenceRule::monthly, local(2025, 12, 15), local(2026, 1, 15)},
        // A day past the end of the next month is clamped, so a series
        // started on the 31st still has a February.
        {"monthlyClampsToFebruary", RecurrenceRule::monthly, local(2025, 1, 31, 9, 30), local(2025, 2, 28)},
        {"monthlyClampsInALeapYear", RecurrenceRule::monthly, local(2024, 1, 31), local(2024, 2, 29)},
        {"monthlyClampsTo30", RecurrenceRule::monthly, local(2025, 3, 31), local(2025, 4, 30)},
        {"yearlyClampsLeapDay", RecurrenceRule::yearly, local(2024, 2, 29), local(2025, 2, 28)},
        {"yearlyToALeapYearKeepsTheDay", RecurrenceRule::yearly, local(2023, 2, 28, 7), local(2024, 2, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextDate(c.rule, c.from), c.next);
    }
}

TEST(RecurrenceRuleNextDate, weeklyIsSevenTimes24Hours)
{
    const QDateTime from = QDateTime::fromSecsSinceEpoch(1711000000);
    // 7 * 24 * 60 * 60 = 604800 seconds of elapsed time.
    EXPECT_EQ(from.secsTo(*nextDate(RecurrenceRule::weekly, from)), 604800);
}

} // namespace ledger_records_test
