/*
 * Checks how expense reports, claim items and categories move between typed values and stored
 * document maps. The tests build a map, often by altering one key of a valid item, pass it to a
 * `fromJson` reader and compare the result, or write a value out and inspect the map. The readers
 * differ in strictness: a report falls back to defaults field by field, an item throws when a
 * field is unusable, and a category comes back as an empty optional without its id or name. Some
 * defaults come from the current time, so the fixture pins the clock around each test.
 */
#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace claim_records_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::s;

namespace {

// The month and year matter: a report without them is expected to land in April 2026, and an item
// without a creation time gets this exact moment.
const QDateTime kClaimRecordsNow(QDate(2026, 4, 9), QTime(10, 30));

// Stamps are set at 09:00 while the pinned clock says 10:30, so a value read from the document
// cannot be mistaken for a fallback to the current time.
Value claimRecordsTime(int year, int month, int day)
{
    return fields::timestamp(QDateTime(QDate(year, month, day), QTime(9, 0)));
}

// A valid item without the two mileage fields, which the other tests vary one key at a time. The
// amount is an integer although items hold doubles, so each read also passes through that
// conversion.
Map claimRecordsItem()
{
    Map m;
    m[u"categoryId"_s] = u"food"_s;
    m[u"description"_s] = u"Lunch with client"_s;
    m[u"date"_s] = claimRecordsTime(2026, 3, 14);
    m[u"amount"_s] = qint64(12);
    m[u"receiptUrls"_s] = docstore::Array {Value(u"file:///r/1.jpg?x=1"_s), Value(u"file:///r/2.jpg?x=1"_s)};
    m[u"createdAt"_s] = claimRecordsTime(2026, 3, 15);
    return m;
}

// The map arrives by value, so the caller's copy stays as it was and calls can be nested. An
// existing key is overwritten and a new one is added.
Map claimRecordsWith(Map m, const char* key, Value value)
{
    m[s(key)] = std::move(value);
    return m;
}

Map claimRecordsWithout(Map m, const char* key)
{
    m.erase(s(key));
    return m;
}

// The fixed time is set through a static call and would outlast the test, so it has to be released
// afterwards or later tests in the same binary would run at this moment.
class ClaimRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kClaimRecordsNow); }
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST_F(ClaimRecordsTest, StatusesGoByTheirNamesAndAnythingElseIsADraft)
{
    struct Row {
        ExpenseReportStatus status;
        const char* name;
        const char* label;
    };
    // Each row is checked in both directions, from value to name and from name back to value, so a
    // stored status survives a round trip. The label is for display and is not read back.
    for (const Row& row : {Row {ExpenseReportStatus::draft, "draft", "Draft"},
             Row {ExpenseReportStatus::submitted, "submitted", "Submitted"}, Row {ExpenseReportStatus::paid, "paid", "Paid"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(expenseReportStatusName(row.status), s(row.name));
        EXPECT_EQ(expenseReportStatusLabel(row.status), s(row.label));
        EXPECT_EQ(expenseReportStatusFromFirestore(s(row.name)), row.status);
    }
    // Names match exactly. A capital letter, a leading space or an unknown word such as "approved"
    // is not an error but gives a draft, so an unrecognised report is never taken as submitted or
    // paid.
    for (const char* stored : {"", "Submitted", "PAID", "approved", " paid"})
        EXPECT_EQ(expenseReportStatusFromFirestore(s(stored)), ExpenseReportStatus::draft) << stored;
}

TEST_F(ClaimRecordsTest, AReportReadsItsFieldsAndTakesTheDefaultsForWhatIsMissingOrWronglyTyped)
{
    Map full;
    full[u"createdBy"_s] = u"u1"_s;
    full[u"title"_s] = u"Leeds visit"_s;
    full[u"year"_s] = qint64(2025);
    full[u"month"_s] = 2.0; // some clients store whole numbers as doubles
    full[u"status"_s] = u"paid"_s;
    full[u"notes"_s] = u"Ask Priya"_s;
    full[u"submittedAt"_s] = claimRecordsTime(2025, 3, 1);
    full[u"paidAt"_s] = claimRecordsTime(2025, 3, 20);
    const ExpenseReport report = ExpenseReport::fromJson(u"r1"_s, full);
    EXPECT_EQ(report.id, u"r1"_s);
    EXPECT_EQ(report.title, u"Leeds visit"_s);
    EXPECT_EQ(report.year, 2025);
    EXPECT_EQ(report.month, 2);
    EXPECT_EQ(report.status, ExpenseReportStatus::paid);
    EXPECT_EQ(report.notes, u"Ask Priya"_s);
    EXPECT_EQ(report.submittedAt, QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    EXPECT_EQ(report.paidAt, QDateTime(QDate(2025, 3, 20), QTime(9, 0)));

    // Nothing at all: this month's untitled draft.
    const ExpenseReport empty = ExpenseReport::fromJson(u"r2"_s, {});
    EXPECT_EQ(empty.title, QString());
    // With no year or month stored, both come from the pinned clock, 9 April 2026.
    EXPECT_EQ(empty.year, 2026);
    EXPECT_EQ(empty.month, 4);
    EXPECT_EQ(empty.status, ExpenseReportStatus::draft);
    EXPECT_FALSE(empty.notes);
    EXPECT_FALSE(empty.submittedAt);
    EXPECT_FALSE(empty.paidAt);

    // Each field is present but unusable, and each falls back separately without an exception. The
    // year "2025" is text and is not parsed, so 2026 is used; month 13 has the right type but is
    // out of range, so it becomes 4.
    Map damaged;
    damaged[u"title"_s] = qint64(7);
    damaged[u"year"_s] = u"2025"_s;
    damaged[u"month"_s] = qint64(13);
    damaged[u"status"_s] = true;
    // A stored null counts as no notes at all, so the optional stays empty instead of holding an
    // empty string.
    damaged[u"notes"_s] = Value(nullptr);
    damaged[u"submittedAt"_s] = u"2025-03-01"_s;
    damaged[u"paidAt"_s] = qint64(5);
    const ExpenseReport odd = ExpenseReport::fromJson(u"r3"_s, damaged);
    EXPECT_EQ(odd.title, QString());
    EXPECT_EQ(odd.year, 2026);
    EXPECT_EQ(odd.month, 4);
    EXPECT_EQ(odd.status, ExpenseReportStatus::draft);
    EXPECT_FALSE(odd.notes);
    EXPECT_FALSE(odd.submittedAt);
    EXPECT_FALSE(odd.paidAt);
}

TEST_F(ClaimRecordsTest, AnItemReadsIntegersAsDoublesAndDefaultsItsOptionalFields)
{
    const claims::ExpenseItem item = claims::ExpenseItem::fromJson(u"i1"_s, claimRecordsItem());
    EXPECT_EQ(item.id, u"i1"_s);
    EXPECT_EQ(item.categoryId, u"food"_s);
    EXPECT_EQ(item.description, u"Lunch with client"_s);
    EXPECT_EQ(item.date, QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    EXPECT_DOUBLE_EQ(item.amount, 12.0);
    EXPECT_FALSE(item.mileage);
    EXPECT_FALSE(item.mileageRatePence);
    EXPECT_EQ(item.receiptUrls, (QStringList {u"file:///r/1.jpg?x=1"_s, u"file:///r/2.jpg?x=1"_s}));
    EXPECT_EQ(item.createdAt, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));

    // A trip as it would be claimed: 120 miles at 45p make 5400p, the £54.00 in the amount. The
    // miles are stored as an integer and the rate as a double, and both must read as doubles.
    Map trip = claimRecordsWith(claimRecordsItem(), "mileage", qint64(120));
    trip[u"mileageRatePence"_s] = 45.0;
    trip[u"amount"_s] = 54.0;
    const claims::ExpenseItem mileage = claims::ExpenseItem::fromJson(u"i2"_s, trip);
    EXPECT_EQ(mileage.mileage, 120.0);
    EXPECT_EQ(mileage.mileageRatePence, 45.0);

    // Only the fields that an item can do without are removed here; the category, the date and the
    // amount stay, because the reader refuses an item without them.
    Map bare = claimRecordsWithout(claimRecordsWithout(claimRecordsItem(), "description"), "receiptUrls");
    bare = claimRecordsWithout(std::move(bare), "createdAt");
    const claims::ExpenseItem plain = claims::ExpenseItem::fromJson(u"i3"_s, bare);
    EXPECT_EQ(plain.description, QString());
    EXPECT_TRUE(plain.receiptUrls.isEmpty());
    // A missing creation time becomes the current time, which can be compared exactly because the
    // clock is fixed.
    EXPECT_EQ(plain.createdAt, kClaimRecordsNow);
}

TEST_F(ClaimRecordsTest, ADocumentThatIsNotAnItemFailsItsReader)
{
    struct Row {
        const char* what;
        Map data;
    };
    // Each row spoils one field of an otherwise valid item, so a missing exception points at that
    // field. Optional fields are covered too: leaving out "mileage" is fine, but storing it as
    // text is an error, so a wrong type is not treated as absence.
    const std::vector<Row> rows = {
        {"no category", claimRecordsWithout(claimRecordsItem(), "categoryId")},
        {"no date", claimRecordsWithout(claimRecordsItem(), "date")},
        {"no amount", claimRecordsWithout(claimRecordsItem(), "amount")},
        {"a null amount", claimRecordsWith(claimRecordsItem(), "amount", Value(nullptr))},
        {"an amount in text", claimRecordsWith(claimRecordsItem(), "amount", u"12.50"_s)},
        {"a numeric category", claimRecordsWith(claimRecordsItem(), "categoryId", qint64(3))},
        {"a date in text", claimRecordsWith(claimRecordsItem(), "date", u"2026-03-14"_s)},
        {"a description that is a list", claimRecordsWith(claimRecordsItem(), "description", docstore::Array {})},
        {"miles in text", claimRecordsWith(claimRecordsItem(), "mileage", u"120"_s)},
        {"a rate that is a flag", claimRecordsWith(claimRecordsItem(), "mileageRatePence", true)},
        {"receipts that are one text", claimRecordsWith(claimRecordsItem(), "receiptUrls", u"file:///r/1.jpg"_s)},
        {"a receipt that is a number", claimRecordsWith(claimRecordsItem(), "receiptUrls", docstore::Array {Value(qint64(1))})},
        {"a creation time in text", claimRecordsWith(claimRecordsItem(), "createdAt", u"yesterday"_s)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_THROW(claims::ExpenseItem::fromJson(u"bad"_s, row.data), claims::ClaimItemFormatError);
    }
}

TEST_F(ClaimRecordsTest, AnItemIsWrittenWithMilesOnlyWhenItHasThemAndAServerCreationTime)
{
    claims::ExpenseItem item = claims::ExpenseItem::fromJson(u"i1"_s, claimRecordsItem());
    const Map plain = item.toFirestore();
    EXPECT_EQ(plain.at(u"categoryId"_s).toString(), u"food"_s);
    EXPECT_EQ(plain.at(u"description"_s).toString(), u"Lunch with client"_s);
    EXPECT_EQ(fields::optTimestamp(plain, "date"), item.date);
    // The amount was stored as the integer 12, yet it is written back as a double, so saving an
    // item settles the number type.
    EXPECT_TRUE(plain.at(u"amount"_s).isDouble());
    EXPECT_EQ(fields::stringList(plain, "receiptUrls"), item.receiptUrls);
    EXPECT_FALSE(plain.contains(u"mileage"_s));
    EXPECT_FALSE(plain.contains(u"mileageRatePence"_s));
    // The id is passed to `fromJson` beside the map, not inside it, so it is not repeated among
    // the written fields.
    EXPECT_FALSE(plain.contains(u"id"_s));
    // The creation time is written as a request for the server's time, not as the 15 March held by
    // the item. The assertion ends the test on a null pointer, because the next line dereferences
    // it.
    ASSERT_TRUE(plain.at(u"createdAt"_s).transform());
    EXPECT_EQ(plain.at(u"createdAt"_s).transform()->kind, docstore::FieldTransform::Kind::ServerTimestamp);

    // Once the optionals hold values the same item writes both keys, whereas above they were left
    // out entirely and not written as null.
    item.mileage = 12.5;
    item.mileageRatePence = 45;
    const Map trip = item.toFirestore();
    EXPECT_EQ(trip.at(u"mileage"_s).toDouble(), 12.5);
    EXPECT_EQ(trip.at(u"mileageRatePence"_s).toDouble(), 45.0);
}

TEST_F(ClaimRecordsTest, TheBuiltInCategoriesComeInTheirOrderAllActiveWithTheirIcons)
{
    struct Row {
        const char* id;
        const char* name;
        const char* icon;
    };
    // The position in this list is part of the expectation: the loop below compares each index
    // with `sortOrder`, so hotel must be 0 and other must be 10.
    const std::vector<Row> expected = {{"hotel", "Hotel", "hotel"}, {"train", "Train", "train"},
        {"car_mileage", "Car Mileage", "directions_car"}, {"taxi", "Taxi", "local_taxi"},
        {"parking", "Parking", "local_parking"}, {"food", "Food", "restaurant"}, {"bar", "Bar", "local_bar"},
        {"printing", "Printing", "print"}, {"conference", "Conference / Event", "event"},
        {"equipment", "Equipment", "devices"}, {"other", "Other", "more_horiz"}};
    const std::vector<ExpenseCategory> builtIn = ExpenseCategory::builtIn();
    // The loop indexes both vectors by the expected size, so a shorter built-in list has to stop
    // the test here.
    ASSERT_EQ(builtIn.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(builtIn[i].id, s(expected[i].id));
        EXPECT_EQ(builtIn[i].name, s(expected[i].name));
        EXPECT_EQ(builtIn[i].sortOrder, int(i));
        EXPECT_TRUE(builtIn[i].isActive);
        EXPECT_EQ(builtIn[i].isMileage, builtIn[i].id == u"car_mileage"_s);
        EXPECT_EQ(builtIn[i].icon(), s(expected[i].icon));
    }
    // Ids are compared exactly; a custom one shows the receipt.
    for (const char* id : {"client_gifts_1700000000000", "Hotel", "", "hotel "})
        EXPECT_EQ(ExpenseCategory::iconFor(s(id)), u"receipt_long"_s) << id;
}

TEST_F(ClaimRecordsTest, AStoredCategoryNeedsAnIdAndANameAndDefaultsTheRest)
{
    Map minimal;
    minimal[u"id"_s] = u"gifts_1"_s;
    minimal[u"name"_s] = u"Gifts"_s;
    const std::optional<ExpenseCategory> read = ExpenseCategory::fromJson(minimal);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isMileage);
    EXPECT_TRUE(read->isActive);
    // 99 lies above the built-in places 0 to 10, so a category stored without a place sorts behind
    // them.
    EXPECT_EQ(read->sortOrder, 99);

    // Unlike the id and the name, the remaining fields tolerate a wrong type and take their
    // defaults: the text "no" leaves the category active and the number 1 does not make it a
    // mileage one. A whole number stored as the double 4.0 is still accepted as 4.
    Map odd = minimal;
    odd[u"isActive"_s] = u"no"_s;
    odd[u"sortOrder"_s] = 4.0;
    odd[u"isMileage"_s] = qint64(1);
    const std::optional<ExpenseCategory> lenient = ExpenseCategory::fromJson(odd);
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->isActive);
    EXPECT_FALSE(lenient->isMileage);
    EXPECT_EQ(lenient->sortOrder, 4);

    // Failure is reported by an empty optional here, so a caller can skip one bad category and
    // keep the others.
    EXPECT_FALSE(ExpenseCategory::fromJson(claimRecordsWithout(minimal, "id")));
    EXPECT_FALSE(ExpenseCategory::fromJson(claimRecordsWithout(minimal, "name")));
    EXPECT_FALSE(ExpenseCategory::fromJson(claimRecordsWith(minimal, "name", qint64(5))));

    // The switch, the mileage flag and the place all differ from the reader's defaults of true,
    // false and 99. A key lost in writing would therefore come back changed and break the
    // comparison.
    ExpenseCategory van;
    van.id = u"van_1"_s;
    van.name = u"Van"_s;
    van.isMileage = true;
    van.isActive = false;
    van.sortOrder = 12;
    const Map written = van.toJson();
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(ExpenseCategory::fromJson(written), van);
}

TEST_F(ClaimRecordsTest, ACopyChangesOnlyTheSwitchAndThePlaceAndNamesAreLookedUpById)
{
    // Index 2 is the mileage category, so the copies can also show that its flag is carried along.
    const ExpenseCategory car = ExpenseCategory::builtIn()[2];
    const ExpenseCategory off = car.copyWith(false, std::nullopt);
    EXPECT_FALSE(off.isActive);
    EXPECT_EQ(off.sortOrder, 2);
    // An empty optional means "keep what is there". This copy starts from the switched-off one, so
    // the earlier change has to survive the move to place 7.
    const ExpenseCategory moved = off.copyWith(std::nullopt, 7);
    EXPECT_FALSE(moved.isActive);
    EXPECT_EQ(moved.sortOrder, 7);
    EXPECT_EQ(moved.id, car.id);
    EXPECT_EQ(moved.name, car.name);
    EXPECT_TRUE(moved.isMileage);

    const std::vector<ExpenseCategory> list = ExpenseCategory::builtIn();
    EXPECT_EQ(expenseCategoryName(list, u"conference"_s), u"Conference / Event"_s);
    // An id that is not in the list is returned as its own name, so an item whose category has
    // gone still shows something.
    EXPECT_EQ(expenseCategoryName(list, u"gone_17"_s), u"gone_17"_s);
}

} // namespace claim_records_test
