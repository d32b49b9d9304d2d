/*
 * Exercises ExpenseRepository against the fixture's document store and file storage, covering
 * reports, their items, receipt images and the expense settings kept in the user's profile. Tests
 * call the repository, wait for the result, and then compare both what it reads back and the raw
 * documents or objects underneath, so the stored form is pinned as well as the API. Refusals are
 * compared by error code, and streams by waiting until a callback has delivered the expected
 * state. The fixture signs up two users and leaves the second signed in, which lets a test plant
 * another person's data and check that it is left alone.
 */
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/widgets/claim_item_dialog_state.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Later than the day of every item the tests create, and in local time because no time zone is
// given.
const QDateTime kExpenseRepoNow(QDate(2026, 3, 20), QTime(14, 0));

// The smallest item the tests save: no id, receipts, mileage or rate, which a test sets itself
// when it needs them. The day has to exist in March 2026. For example ("food", 3, 12.5) gives
// "Item on the 3", dated 3 March 2026 at midnight, for 12.5.
claims::ExpenseItem expenseRepoItem(const char* category, int day, double amount)
{
    claims::ExpenseItem item;
    item.categoryId = s(category);
    item.description = s("Item on the ") + QString::number(day);
    item.date = QDateTime(QDate(2026, 3, day), QTime(0, 0));
    item.amount = amount;
    return item;
}

// A category as it lies in the profile document. Passing nullopt leaves the sortOrder key out
// altogether instead of storing a null, and the active and mileage flags are not set, so reading
// the result shows the defaults for absent keys.
Map expenseRepoCategory(const char* id, const char* name, std::optional<int> sortOrder)
{
    Map m;
    m[u"id"_s] = s(id);
    m[u"name"_s] = s(name);
    if (sortOrder)
        m[u"sortOrder"_s] = qint64(*sortOrder);
    return m;
}

// Shared by all tests here. googletest builds a new fixture object for each test, so the
// repository and the two user ids are not carried from one test to the next.
class ExpenseRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kExpenseRepoNow);
        // The order matters: the last sign-up is the current user, so the repository acts for me_.
        // Swapping the two lines would make every report belong to other_.
        other_ = signUp(s("mallory@example.com")).uid;
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        // The fixed time is set through a static call, so without the reset it would leak into
        // later tests of the same binary.
        Clock::reset();
        AppFixture::TearDown();
    }

    QString reportPath(const QString& id) const { return u"expenseClaims/"_s + id; }
    QString itemPath(const QString& report, const QString& item) const
    {
        return u"expenseClaims/"_s + report + u"/items/"_s + item;
    }
    // A picked photo on disk.
    QString photo(const char* name, const QByteArray& bytes)
    {
        // Opening with WriteOnly truncates, so a name can be reused within a test. The path is
        // returned even if opening failed, since EXPECT_TRUE records the failure without stopping.
        const QString path = dir_.filePath(s(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // False has two meanings: the address does not belong to this storage, or asking for the
    // object's metadata gave an error code.
    bool objectExists(const QString& url)
    {
        const std::optional<QString> path = storage_->pathFromDownloadUrl(url);
        if (!path)
            return false;
        return errorCodeOf(storage_->metadata(*path)).isEmpty();
    }
    // A running total that also includes the commits of a test's own preparation, so compare the
    // difference around one call and not the number itself.
    int commitsSoFar() const { return engine_->commits; }

    // Constructed before SetUp runs, hence before anybody is signed in. The repository therefore
    // has to look up the current user at each call and not in its constructor.
    ExpenseRepository repo;
    QString me_;
    QString other_;
};

} // namespace

TEST_F(ExpenseRepositoryTest, AReportIsCreatedAsThisUsersDraftAndReadBack)
{
    const QString id = await(repo.createReport(u"March: Leeds"_s, 2026, 3));
    const Map stored = read(reportPath(id));
    EXPECT_EQ(stored.at(u"createdBy"_s).toString(), me_);
    EXPECT_EQ(stored.at(u"title"_s).toString(), u"March: Leeds"_s);
    EXPECT_EQ(stored.at(u"year"_s).toInteger(), 2026);
    EXPECT_EQ(stored.at(u"month"_s).toInteger(), 3);
    EXPECT_EQ(stored.at(u"status"_s).toString(), u"draft"_s);
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());

    const std::optional<ExpenseReport> report = await(repo.getReport(id));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, u"March: Leeds"_s);
    EXPECT_EQ(report->status, ExpenseReportStatus::draft);
    // An unknown id is an empty answer, not an error.
    EXPECT_FALSE(await(repo.getReport(u"nowhere"_s)));

    await(repo.renameReport(id, u"March: Leeds and York"_s));
    EXPECT_EQ(await(repo.getReport(id))->title, u"March: Leeds and York"_s);
}

// Covers the argument checks first, while a user is signed in, and then the same kind of calls
// after signing out, so that the two error codes cannot be confused.
TEST_F(ExpenseRepositoryTest, BadArgumentsAndNobodySignedInAreRefusedBeforeAnythingIsWritten)
{
    // 0 and 13 are the nearest values on either side of the valid months 1 to 12.
    EXPECT_EQ(errorCodeOf(repo.createReport(u"Zero"_s, 2026, 0)), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(repo.createReport(u"Thirteen"_s, 2026, 13)), u"invalid-argument"_s);
    // A title of nothing but spaces counts as empty.
    EXPECT_EQ(errorCodeOf(repo.createReport(u"   "_s, 2026, 3)), u"invalid-argument"_s);
    // Ids come from documents and links: each must stay one path segment.
    EXPECT_EQ(errorCodeOf(repo.getReport(u"a/b"_s)), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(repo.deleteItem(u"r1"_s, u"../x"_s)), u"invalid-argument"_s);
    // The photo really exists on disk, so the error can only be about the slash in the item part.
    EXPECT_EQ(errorCodeOf(repo.uploadReceipt(u"r1"_s, u"i/1"_s, photo("a.jpg", "jpeg"))), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(repo.saveMileageRate(0)), u"invalid-argument"_s);
    // NaN needs its own case because every ordered comparison with it is false: a check written as
    // "rate <= 0" would let it pass.
    EXPECT_EQ(errorCodeOf(repo.saveMileageRate(std::nan(""))), u"invalid-argument"_s);
    // Shows that the three refused createReport calls left no document behind.
    EXPECT_TRUE(await(store().collection(u"expenseClaims"_s).get()).empty());

    signOut();
    EXPECT_EQ(errorCodeOf(repo.createReport(u"Mine"_s, 2026, 3)), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repo.getCategories()), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repo.getMileageRate()), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repo.getSubmissionEmail()), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repo.uploadReceipt(u"r1"_s, u"i1"_s, photo("b.jpg", "jpeg"))), u"unauthenticated"_s);
    // The stream returns a registration and has no error callback here, so the refusal must be
    // thrown by the call itself. Wrapping it in a lambda lets errorCodeOf catch that.
    EXPECT_EQ(errorCodeOf([&] { (void)repo.streamMyReports([](const std::vector<ExpenseReport>&) {}); }),
        u"unauthenticated"_s);
    // The saves do nothing at all without a user.
    await(repo.saveMileageRate(40));
    await(repo.saveCategories(ExpenseCategory::builtIn()));
    await(repo.saveSubmissionEmail(u"accounts@example.com"_s));
    // Holds if there is no profile document at all or if there is one without a rate. The && keeps
    // read() from running on a missing document.
    EXPECT_FALSE(exists(u"users/"_s + me_) && read(u"users/"_s + me_).contains(u"expenseMileageRatePence"_s));
}

TEST_F(ExpenseRepositoryTest, TheListHoldsOnlyTheUsersReportsNewestMonthFirst)
{
    // Created in an order that matches neither result nor reverse. Sorting by month alone would
    // put November 2025 first, so the expected order February 2026, January 2026, November 2025
    // needs the year compared before the month.
    const QString older = await(repo.createReport(u"Nov"_s, 2025, 11));
    const QString newest = await(repo.createReport(u"Feb"_s, 2026, 2));
    const QString january = await(repo.createReport(u"Jan"_s, 2026, 1));
    // Dated March 2026, so it would head the list if the query did not filter by creator.
    Map foreign;
    foreign[u"createdBy"_s] = other_;
    foreign[u"title"_s] = u"Not mine"_s;
    foreign[u"year"_s] = qint64(2026);
    foreign[u"month"_s] = qint64(3);
    put(u"expenseClaims/foreign"_s, foreign);

    // Declared before the registration because the callback writes to it by reference: locals are
    // destroyed in reverse order, so the list outlives the listener.
    std::vector<ExpenseReport> listed;
    const docstore::ListenerRegistration live
        = repo.streamMyReports([&](const std::vector<ExpenseReport>& reports) { listed = reports; });
    ASSERT_TRUE(waitUntil([&] { return listed.size() == 3; }));
    EXPECT_EQ(listed[0].id, newest);
    EXPECT_EQ(listed[1].id, january);
    EXPECT_EQ(listed[2].id, older);

    // The listener is still open, so the deletion has to arrive through it without a new call.
    await(repo.deleteReport(january));
    ASSERT_TRUE(waitUntil([&] { return listed.size() == 2; }));
}

TEST_F(ExpenseRepositoryTest, StatusTimesAreKeptOnTheWayBackToDraftAndReplacedOnResubmission)
{
    const QString id = await(repo.createReport(u"March"_s, 2026, 3));
    await(repo.updateReportStatus(id, ExpenseReportStatus::submitted));
    const ExpenseReport submitted = *await(repo.getReport(id));
    EXPECT_EQ(submitted.status, ExpenseReportStatus::submitted);
    ASSERT_TRUE(submitted.submittedAt);
    EXPECT_FALSE(submitted.paidAt);

    // Paying adds its own time and must leave the submission time as it was.
    await(repo.updateReportStatus(id, ExpenseReportStatus::paid));
    const ExpenseReport paid = *await(repo.getReport(id));
    EXPECT_EQ(paid.submittedAt, submitted.submittedAt);
    ASSERT_TRUE(paid.paidAt);

    // Going back to draft changes only the status. Both times stay as a record of the earlier
    // round, so a set submittedAt does not mean that the report is currently submitted.
    await(repo.updateReportStatus(id, ExpenseReportStatus::draft));
    const ExpenseReport draft = *await(repo.getReport(id));
    EXPECT_EQ(draft.status, ExpenseReportStatus::draft);
    EXPECT_EQ(draft.submittedAt, submitted.submittedAt);
    EXPECT_EQ(draft.paidAt, paid.paidAt);

    await(repo.updateReportStatus(id, ExpenseReportStatus::submitted));
    const ExpenseReport again = *await(repo.getReport(id));
    ASSERT_TRUE(again.submittedAt);
    // Strictly later, although the test never moves the fixed clock. The stamp therefore has to
    // come from a source that advances between two updates.
    EXPECT_GT(*again.submittedAt, *submitted.submittedAt);
    // Resubmitting replaces only the submission time; the old payment time remains.
    EXPECT_EQ(again.paidAt, paid.paidAt);
}

TEST_F(ExpenseRepositoryTest, ClearedNotesAreStoredAsNullAndReadAsNone)
{
    const QString id = await(repo.createReport(u"March"_s, 2026, 3));
    await(repo.updateReportNotes(id, u"Taxi receipt to follow"_s));
    EXPECT_EQ(await(repo.getReport(id))->notes, u"Taxi receipt to follow"_s);
    await(repo.updateReportNotes(id, std::nullopt));
    const Map stored = read(reportPath(id));
    // The key must still be there with a null value. This differs from an item's mileage fields,
    // which disappear from the document when cleared.
    ASSERT_TRUE(stored.contains(u"notes"_s));
    EXPECT_TRUE(stored.at(u"notes"_s).isNull());
    EXPECT_FALSE(await(repo.getReport(id))->notes);
}

TEST_F(ExpenseRepositoryTest, ItemsStreamByDateAndAnEditOutOfMileageLeavesNoMiles)
{
    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    // The amount fits the mileage set below: 120 miles at 45 pence are 5400 pence, which is 54.
    claims::ExpenseItem trip = expenseRepoItem("car_mileage", 12, 54);
    trip.mileage = 120;
    trip.mileageRatePence = 45;
    // addItem must choose the document id itself and pay no attention to one the caller left in
    // the item.
    trip.id = u"ignored"_s;
    const QString tripId = await(repo.addItem(report, trip));
    EXPECT_NE(tripId, u"ignored"_s);
    // Added second but dated 3 March, before the trip on the 12th, so insertion order would fail
    // the checks below.
    const QString lunchId = await(repo.addItem(report, expenseRepoItem("food", 3, 12.5)));

    std::vector<claims::ExpenseItem> items;
    const docstore::ListenerRegistration live
        = repo.streamItems(report, [&](const std::vector<claims::ExpenseItem>& list) { items = list; });
    ASSERT_TRUE(waitUntil([&] { return items.size() == 2; }));
    EXPECT_EQ(items[0].id, lunchId);
    EXPECT_EQ(items[1].id, tripId);
    EXPECT_EQ(items[1].mileage, 120.0);

    const Map added = read(itemPath(report, tripId));
    EXPECT_EQ(added.at(u"mileageRatePence"_s).toDouble(), 45.0);
    ASSERT_TRUE(added.at(u"createdAt"_s).isTimestamp());

    // Starts from the streamed item, as an edit would, and then clears both mileage fields. The
    // new date, 1 March, also moves it ahead of the lunch on the 3rd.
    claims::ExpenseItem taxi = items[1];
    taxi.categoryId = u"taxi"_s;
    taxi.mileage.reset();
    taxi.mileageRatePence.reset();
    taxi.amount = 30;
    taxi.date = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    await(repo.updateItem(report, tripId, taxi));
    const Map edited = read(itemPath(report, tripId));
    // An update that merely merged the new fields would leave the old 120 miles on a taxi ride, so
    // the keys have to be removed.
    EXPECT_FALSE(edited.contains(u"mileage"_s));
    EXPECT_FALSE(edited.contains(u"mileageRatePence"_s));
    EXPECT_EQ(edited.at(u"categoryId"_s).toString(), u"taxi"_s);
    EXPECT_EQ(edited.at(u"amount"_s).toDouble(), 30.0);
    // An edit must keep the creation time that was stored when the item was added.
    EXPECT_EQ(edited.at(u"createdAt"_s), added.at(u"createdAt"_s));
    // Waits for the order to change, which shows that the open stream sorts again after an edit.
    ASSERT_TRUE(waitUntil([&] { return !items.empty() && items[0].id == tripId; }));
}

TEST_F(ExpenseRepositoryTest, AnUnreadableItemSpoilsTheAnswerInsteadOfVanishingFromIt)
{
    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    (void)await(repo.addItem(report, expenseRepoItem("food", 3, 12.5)));
    std::vector<std::vector<claims::ExpenseItem>> answers;
    int failures = 0;
    // Takes two callbacks, one for lists and one for errors. The error arrives as an
    // exception_ptr, and rethrowing it is the way to check its type; only ClaimItemFormatError is
    // counted.
    const docstore::ListenerRegistration live = repo.streamItems(
        report, [&](const std::vector<claims::ExpenseItem>& list) { answers.push_back(list); },
        [&](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const claims::ClaimItemFormatError&) {
                ++failures;
            }
        });
    // The good answer has to be in before the broken item is written, otherwise the count at the
    // end would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));

    Map broken;
    broken[u"categoryId"_s] = u"food"_s;
    // Text where a number belongs is what makes this item unreadable; its other fields are well
    // formed.
    broken[u"amount"_s] = u"twelve"_s;
    broken[u"date"_s] = fields::timestamp(kExpenseRepoNow);
    put(itemPath(report, u"broken"_s), broken);
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    // Still one answer: the stream did not deliver a shortened list with the readable item alone,
    // which would have given a total that is silently too low.
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ExpenseRepositoryTest, ReceiptsOfOneNewItemShareTheSaveTimeAndDifferInTheUploadTime)
{
    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    // The item part of a new item's receipts is its dialog's save time.
    const QString saveTime = QString::number(kExpenseRepoNow.toMSecsSinceEpoch());
    const QString first = await(repo.uploadReceipt(report, saveTime, photo("one.jpg", "first photo")));
    const QString second = await(repo.uploadReceipt(report, saveTime, photo("two.jpg", "second photo")));
    const QString firstPath = *storage_->pathFromDownloadUrl(first);
    const QString secondPath = *storage_->pathFromDownloadUrl(second);
    // Expected path: expense_receipts/user/report/saveTime_, then a part that differs for each
    // upload, then the extension. The user id in second place is what lets ownership be told from
    // the path.
    const QString folder = u"expense_receipts/"_s + me_ + u'/' + report + u'/' + saveTime + u'_';
    EXPECT_TRUE(firstPath.startsWith(folder)) << firstPath.toStdString();
    EXPECT_TRUE(secondPath.startsWith(folder)) << secondPath.toStdString();
    EXPECT_TRUE(firstPath.endsWith(u".jpg"_s));
    EXPECT_NE(firstPath, secondPath);
    // Both stay: the second does not replace the first.
    EXPECT_EQ(await(repo.readReceipt(first, 1024)), QByteArray("first photo"));
    EXPECT_EQ(await(repo.readReceipt(second, 1024)), QByteArray("second photo"));
    // The limit is in bytes: "second photo" has 12, so 1024 lets it through and 4 does not.
    EXPECT_EQ(errorCodeOf(repo.readReceipt(second, 4)), u"download-size-exceeded"_s);
}

TEST_F(ExpenseRepositoryTest, DroppingAReceiptFromAnItemOrDeletingTheItemDeletesItsImages)
{
    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    claims::ExpenseItem lunch = expenseRepoItem("food", 3, 12.5);
    // Images are uploaded first and the item is saved with their addresses. "i1" is only a part of
    // the path; the item's document id comes from addItem afterwards.
    lunch.receiptUrls = {await(repo.uploadReceipt(report, u"i1"_s, photo("one.jpg", "one"))),
        await(repo.uploadReceipt(report, u"i1"_s, photo("two.jpg", "two")))};
    const QString id = await(repo.addItem(report, lunch));
    const QString kept = lunch.receiptUrls[0];
    const QString dropped = lunch.receiptUrls[1];

    lunch.receiptUrls = {kept};
    // The call passes only the new list, so the repository has to find the dropped image by
    // comparing with the stored item.
    await(repo.updateItem(report, id, lunch));
    EXPECT_TRUE(objectExists(kept));
    EXPECT_FALSE(objectExists(dropped));
    EXPECT_EQ(strings(read(itemPath(report, id)).at(u"receiptUrls"_s)), QStringList {kept});

    await(repo.deleteItem(report, id));
    EXPECT_FALSE(exists(itemPath(report, id)));
    EXPECT_FALSE(objectExists(kept));
}

TEST_F(ExpenseRepositoryTest, AReceiptAddedElsewhereWhileTheItemWasOpenSurvivesItsSave)
{
    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    claims::ExpenseItem lunch = expenseRepoItem("food", 3, 12.5);
    lunch.receiptUrls = {await(repo.uploadReceipt(report, u"i1"_s, photo("one.jpg", "one"))),
        await(repo.uploadReceipt(report, u"i1"_s, photo("two.jpg", "two")))};
    lunch.id = await(repo.addItem(report, lunch));
    const QString kept = lunch.receiptUrls[0];
    const QString removed = lunch.receiptUrls[1];

    // The dialog opens on the item as it is now ...
    auto* state = new ClaimItemDialogState(
        report, ExpenseCategory::builtIn(), lunch, 45, defaultClaimItemDialogBackend(repo));
    // ... and another computer adds a receipt before it is saved.
    claims::ExpenseItem elsewhere = lunch;
    const QString added = await(repo.uploadReceipt(report, lunch.id, photo("three.jpg", "three")));
    // The stored list is now [kept, removed, added], while the dialog still knows only the first
    // two.
    elsewhere.receiptUrls << added;
    await(repo.updateItem(report, lunch.id, elsewhere));

    // Index 1 is the receipt called removed above.
    state->removeKeptReceipt(1);
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
    delete state;
    // The dialog's own list is what gets stored, so it does not name the added receipt. What
    // survives is the image: deleting everything that is stored but not in the new list would have
    // taken it too, so this save may delete only what the dialog itself dropped.
    EXPECT_EQ(strings(read(itemPath(report, lunch.id)).at(u"receiptUrls"_s)), QStringList {kept});
    EXPECT_TRUE(objectExists(kept));
    EXPECT_FALSE(objectExists(removed));
    EXPECT_TRUE(objectExists(added));
}

TEST_F(ExpenseRepositoryTest, DeletesTakeOnlyTheReceiptsOfTheirOwnReport)
{
    // Each case: an item of "March" naming its own receipt and one of
    // "April" (copied over), then one of the three deleting steps.
    const std::vector<std::pair<const char*, std::function<void(const QString&, const QString&)>>> steps {
        {"deleteItem", [this](const QString& report, const QString& item) { await(repo.deleteItem(report, item)); }},
        {"updateItem",
            [this](const QString& report, const QString& item) {
                // The replacement item has no receipts, so both addresses are dropped at once and
                // only the report in their paths tells them apart.
                await(repo.updateItem(report, item, expenseRepoItem("food", 3, 12.5)));
            }},
        {"deleteReport", [this](const QString& report, const QString&) { await(repo.deleteReport(report)); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // New reports for each step, because the step before has already deleted or changed its
        // own.
        const QString march = await(repo.createReport(u"March"_s, 2026, 3));
        const QString april = await(repo.createReport(u"April"_s, 2026, 4));
        const QString aprils = await(repo.uploadReceipt(april, u"i2"_s, photo("april.jpg", "april")));
        claims::ExpenseItem lunch = expenseRepoItem("food", 3, 12.5);
        lunch.receiptUrls = {await(repo.uploadReceipt(march, u"i1"_s, photo("march.jpg", "march"))), aprils};
        const QString id = await(repo.addItem(march, lunch));

        step(march, id);
        EXPECT_FALSE(objectExists(lunch.receiptUrls[0]));
        // April's image must outlive the deletion even though the user owns it and the March item
        // named it.
        EXPECT_TRUE(objectExists(aprils));
    }
}

TEST_F(ExpenseRepositoryTest, AReportIsDeletedWithItsItemsInOneBatchAndThenItsReceipts)
{
    const QString empty = await(repo.createReport(u"Empty"_s, 2026, 2));
    // Read after the report is created, so that only the commits of deleteReport are counted.
    int before = commitsSoFar();
    await(repo.deleteReport(empty));
    EXPECT_EQ(commitsSoFar(), before + 1);
    // With no items the batch holds a single write, the report itself.
    EXPECT_EQ(engine_->commitSizes.back(), 1);
    EXPECT_FALSE(exists(reportPath(empty)));

    const QString report = await(repo.createReport(u"March"_s, 2026, 3));
    QStringList receipts;
    QStringList itemIds;
    for (int day : {3, 4, 5}) {
        claims::ExpenseItem item = expenseRepoItem("food", day, 10);
        item.receiptUrls = {await(repo.uploadReceipt(report, u"new"_s, photo("r.jpg", "receipt")))};
        receipts << item.receiptUrls;
        itemIds << await(repo.addItem(report, item));
    }
    before = commitsSoFar();
    await(repo.deleteReport(report));
    EXPECT_EQ(commitsSoFar(), before + 1);
    // Three items and the report make four writes in one commit, so a failure cannot leave a
    // report without its items or items without their report.
    EXPECT_EQ(engine_->commitSizes.back(), 4);
    EXPECT_FALSE(exists(reportPath(report)));
    for (const QString& id : itemIds)
        EXPECT_FALSE(exists(itemPath(report, id)));
    for (const QString& url : receipts)
        EXPECT_FALSE(objectExists(url)) << url.toStdString();
}

TEST_F(ExpenseRepositoryTest, OnlyTheUsersOwnReceiptsAreDeletedOrRead)
{
    // The right folder but the other user's id, written straight to storage because the repository
    // uploads only for the current user.
    const QString foreignPath = u"expense_receipts/"_s + other_ + u"/r9/i9_1.jpg"_s;
    (void)await(storage_->putData(foreignPath, "not yours"));
    const QString foreign = await(storage_->downloadUrl(foreignPath));
    // The reverse case: this user's own image, but outside the receipts folder.
    const QString photoPath = u"profile_photos/"_s + me_ + u".jpg"_s;
    (void)await(storage_->putData(photoPath, "face"));
    const QString profile = await(storage_->downloadUrl(photoPath));
    const QString mine = await(repo.uploadReceipt(u"r1"_s, u"i1"_s, photo("one.jpg", "mine")));
    const QString gone = await(repo.uploadReceipt(u"r1"_s, u"i2"_s, photo("two.jpg", "gone")));
    // Removes the object but keeps its address, which still resolves to a path with nothing behind
    // it.
    await(storage_->remove(*storage_->pathFromDownloadUrl(gone)));

    // A missing image, an address of another store and another person's
    // receipt are no failure; only this user's own receipt goes.
    await(repo.deleteReceipts({foreign, profile, gone, u"https://example.com/r.jpg"_s, mine}));
    EXPECT_TRUE(objectExists(foreign));
    EXPECT_TRUE(objectExists(profile));
    EXPECT_FALSE(objectExists(mine));

    // Reading is stricter than deleting: an address that deleteReceipts passes over is refused
    // here with an error.
    EXPECT_EQ(errorCodeOf(repo.readReceipt(foreign, 1024)), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(repo.readReceipt(profile, 1024)), u"invalid-argument"_s);
}

TEST_F(ExpenseRepositoryTest, AUserWithoutAStoredListGetsTheBuiltInCategories)
{
    // A missing list and a stored empty one must give the same answer, so a user never ends up
    // with no categories to choose from.
    for (const bool emptyArray : {false, true}) {
        SCOPED_TRACE(emptyArray ? "an empty list" : "no list");
        if (emptyArray) {
            Map profile;
            profile[u"expenseCategories"_s] = docstore::Array {};
            put(u"users/"_s + me_, profile);
        }
        std::vector<ExpenseCategory> categories = await(repo.getCategories());
        EXPECT_EQ(categories, ExpenseCategory::builtIn());
        // A copy: the caller's changes are not the next caller's.
        categories[0].isActive = false;
        // Fails if getCategories handed out a shared list, since the line above switched off its
        // first entry.
        EXPECT_TRUE(await(repo.getCategories())[0].isActive);
    }
}

TEST_F(ExpenseRepositoryTest, StoredCategoriesComeSortedWithAMissingPlaceLastAndLeaveOutWhatIsNotACategory)
{
    Map profile;
    // Five entries with places missing, 1, none, 0 and 2. The plain string is no category and is
    // left out; the empty id is still a category and stays. Sorted, that gives hotel (0), train
    // (1), the empty id (2) and gifts_1, whose missing place reads as 99.
    profile[u"expenseCategories"_s] = docstore::Array {Value(expenseRepoCategory("gifts_1", "Gifts", std::nullopt)),
        Value(expenseRepoCategory("train", "Train", 1)), Value(u"junk"_s), Value(expenseRepoCategory("hotel", "Hotel", 0)),
        Value(expenseRepoCategory("", "Nameless id", 2))};
    put(u"users/"_s + me_, profile);
    const std::vector<ExpenseCategory> categories = await(repo.getCategories());
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[0].id, u"hotel"_s);
    EXPECT_EQ(categories[1].id, u"train"_s);
    EXPECT_EQ(categories[2].id, QString());
    EXPECT_EQ(categories[3].id, u"gifts_1"_s);
    EXPECT_EQ(categories[3].sortOrder, 99);
    // Flags absent from the document read as active and not mileage.
    EXPECT_TRUE(categories[3].isActive);
    EXPECT_FALSE(categories[3].isMileage);

    std::vector<ExpenseCategory> changed = ExpenseCategory::builtIn();
    // Index 2 lies outside the swap on the next line, so the inactive entry is still third when
    // the stored list is checked.
    changed[2] = changed[2].copyWith(false, std::nullopt);
    std::swap(changed[0], changed[1]);
    await(repo.saveCategories(changed));
    const Map stored = read(u"users/"_s + me_);
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTimestamp());
    const docstore::Array& list = stored.at(u"expenseCategories"_s).toArray();
    ASSERT_EQ(list.size(), 11u);
    // The array is stored in the order given: the swap put train in front.
    EXPECT_EQ(list[0].toMap().at(u"id"_s).toString(), u"train"_s);
    EXPECT_EQ(list[0].toMap().size(), 5u);
    EXPECT_FALSE(list[2].toMap().at(u"isActive"_s).toBool());
}

TEST_F(ExpenseRepositoryTest, TheMileageRateAndTheSubmissionAddressAreProfileSettings)
{
    // With nothing stored the rate is 45 pence, while the address has no default and reads as
    // none.
    EXPECT_EQ(await(repo.getMileageRate()), 45.0);
    EXPECT_FALSE(await(repo.getSubmissionEmail()));

    Map profile;
    // Stored as an integer, yet it must read as the double 40.0, since both number types can occur
    // in the document.
    profile[u"expenseMileageRatePence"_s] = qint64(40);
    profile[u"displayName"_s] = u"Me"_s;
    put(u"users/"_s + me_, profile);
    const double rate = await(repo.getMileageRate());
    EXPECT_EQ(rate, 40.0);

    await(repo.saveMileageRate(52.5));
    await(repo.saveSubmissionEmail(u"accounts@example.com"_s));
    EXPECT_EQ(await(repo.getMileageRate()), 52.5);
    EXPECT_EQ(await(repo.getSubmissionEmail()), u"accounts@example.com"_s);
    // Merged: the rest of the profile stays.
    EXPECT_EQ(read(u"users/"_s + me_).at(u"displayName"_s).toString(), u"Me"_s);

    profile[u"expenseMileageRatePence"_s] = u"lots"_s;
    put(u"users/"_s + me_, profile);
    // A rate that is not a number falls back to the default without an error, unlike an item's
    // unreadable amount, which fails the whole stream.
    EXPECT_EQ(await(repo.getMileageRate()), 45.0);
}

} // namespace expense_repository_test
