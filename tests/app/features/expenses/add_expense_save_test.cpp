/*
 * Runs the state behind the add-expense form without its widgets and checks what a save leaves in
 * the document store and the object storage. The fixture signs up three people and writes a group;
 * open() then builds a form state with a stubbed exchange rate lookup, starts it and waits until
 * it has loaded. A typical test sets title, amount, split or receipt on that state, awaits save()
 * and reads the expense, splits, activity entries and receipt objects back. Where the moment
 * between the receipt upload and the expense write matters, holdableStore() first swaps in a store
 * whose commits can be held and then let through or failed. ReceiptFilesTest stands apart: it
 * feeds bytes straight to receipt_files::prepare().
 */
#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/services/archived_group.h"

#include "tests/app/features/expenses/held_commits.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

QByteArray pictureBytes(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage built from a size alone has uninitialised pixels, so it is filled to make the
    // encoded picture the same on each run.
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngBytes(int width, int height) { return pictureBytes(width, height, "PNG"); }

// Enough of a PDF for prepare() to accept as application/pdf. Tests compare the stored object with
// these exact bytes, so a receipt has to pass through unchanged.
const QByteArray kPdf("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");

// Holds one form at a time in state_, together with the banners and rate lookups it caused. Tests
// reach the stored data through the helpers below rather than through the form, so a wrong write
// can't be hidden by what the form still remembers.
class AddExpenseSaveTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(s("bob@example.org")).uid;
        cat_ = signUp(s("cat@example.org")).uid;
        // Ann signs up last, after Bob and Cat, because the tests rely on her being the signed-in
        // user: the preselected payer and the actor of the activity entry are both expected to be
        // me_.
        me_ = signUp(s("ann@example.org")).uid;
        put(s("users/") + me_, profile(s("Ann"), s("ann@example.org")));
        put(s("users/") + bob_, profile(s("Bob"), s("bob@example.org")));
        put(s("users/") + cat_, profile(s("Cat"), s("cat@example.org")));
        docstore::Map group;
        group[s("name")] = s("Flat");
        group[s("type")] = s("home");
        // The form is expected to list the involved people in this order, and the tables of inputs
        // and shares further down follow it too.
        group[s("members")] = docstore::Array{docstore::Value(me_), docstore::Value(bob_), docstore::Value(cat_)};
        put(s("groups/g1"), group);
    }
    void TearDown() override
    {
        // The form goes before the services are torn down. Left to the fixture's destructor it
        // would outlive AppFixture::TearDown().
        state_.reset();
        AppFixture::TearDown();
    }

    static docstore::Map profile(const QString& name, const QString& email)
    {
        docstore::Map m;
        m[s("displayName")] = name;
        m[s("email")] = email;
        return m;
    }

    // Replaces the form of an earlier call, so the returned reference is good only until the next
    // open() or until state_ is reset. By default the group has just its base currency, GBP, and
    // no stored rates.
    AddExpenseScreenState& open(QStringList currencies = {s("GBP")}, std::map<QString, double> rates = {})
    {
        AddExpenseArgs args;
        args.groupId = s("g1");
        args.type = GroupType::home;
        args.groupName = s("Flat");
        args.currencies = std::move(currencies);
        args.exchangeRates = std::move(rates);
        args.baseCurrency = s("GBP");
        state_ = std::make_unique<AddExpenseScreenState>(std::move(args));
        // Set before start(), because a form whose first currency is not the base currency looks
        // its rate up while opening. The stub reads liveRate_ when it is called, not when it is
        // installed; while that is unset it answers with no rate.
        state_->setRateLookup([this](QDateTime, QString from, QString to) -> QCoro::Task<std::optional<RateResult>> {
            // Recorded even when no rate follows, so a test can tell a lookup that failed from one
            // that never ran. Euros to pounds is logged as EUR>GBP.
            lookups_ << from + u'>' + to;
            if (!liveRate_)
                co_return std::nullopt;
            co_return RateResult{*liveRate_, QDateTime()};
        });
        // Connected before start() so that a banner raised during loading is caught too. The list
        // isn't emptied here: a test that opens several forms collects the banners of them all and
        // has to look at the last one.
        QObject::connect(state_.get(), &AddExpenseScreenState::banner, [this](const QString& t) { banners_ << t; });
        state_->start();
        EXPECT_TRUE(waitUntil([this] { return state_->isLoaded(); }));
        return *state_;
    }

    std::vector<docstore::DocumentSnapshot> docs(const QString& collection)
    {
        return await(store().collection(collection).get()).docs();
    }
    std::vector<docstore::DocumentSnapshot> expenses() { return docs(s("groups/g1/expenses")); }

    // From now on the app writes through a connection whose commits the
    // test can hold.
    expenses_test_support::HeldCommitEngine& holdableStore()
    {
        // Built on the first call only; later calls return the same engine. It works on the
        // fixture's own database file, so the group and profiles written by SetUp are there for
        // the form. Registering it under the document store's plugin name is what routes the app's
        // writes through it.
        if (!heldEngine_) {
            heldEngine_ = std::make_shared<expenses_test_support::HeldCommitEngine>(filePath());
            registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
                std::make_shared<docstore::DocumentStore>(heldEngine_));
        }
        return *heldEngine_;
    }

    // Every receipt object stored for the group, whatever points at it.
    QStringList receiptObjects()
    {
        QStringList out;
        // Receipts lie one level down, in a folder per expense such as receipts/g1/ID/receipt, so
        // the group's folder is listed for its prefixes and each prefix for its items.
        const platform::ListResult folders = await(storage_->list(s("receipts/g1")));
        for (const QString& folder : folders.prefixes)
            out << await(storage_->list(folder)).items;
        // Sorted, as is the list from receiptsPointedAt(), so that the two can be compared as
        // plain text whatever order the services return.
        out.sort();
        return out;
    }

    // The receipt paths the stored expenses point at.
    QStringList receiptsPointedAt()
    {
        QStringList out;
        for (const docstore::DocumentSnapshot& doc : expenses()) {
            const Expense e = Expense::fromFirestore(doc.id(), doc.data());
            // An expense without a receipt adds nothing, which keeps this list comparable with the
            // stored objects.
            if (e.receiptStoragePath)
                out << *e.receiptStoragePath;
        }
        out.sort();
        return out;
    }
    std::vector<docstore::DocumentSnapshot> activity() { return docs(s("groups/g1/activity")); }

    QString me_, bob_, cat_;
    std::unique_ptr<AddExpenseScreenState> state_;
    QStringList banners_;
    QStringList lookups_;
    // The rate the stubbed lookup answers with; unset means that the lookup finds none.
    std::optional<double> liveRate_;
    // Shared with the registered store. The fixture's own reference keeps the engine that
    // holdableStore() returned alive for the whole test.
    std::shared_ptr<expenses_test_support::HeldCommitEngine> heldEngine_;
};

TEST_F(AddExpenseSaveTest, OpensWithTheGroupsMembersAndTheSignedInPayer)
{
    AddExpenseScreenState& state = open();
    ASSERT_EQ(state.members().size(), 3u);
    EXPECT_EQ(state.payer(), me_);
    EXPECT_EQ(state.split()->involvedUserIds(), (QStringList{me_, bob_, cat_}));
    EXPECT_EQ(state.categoryId(), s("OTHER_MISC"));
    // The form is opened for a home group, and rent heads the categories offered for it, while the
    // preselected category stays the general one.
    ASSERT_TRUE(state.offeredCategoryIds().has_value());
    EXPECT_EQ(state.offeredCategoryIds()->first(), s("HOUSING_RENT"));
    EXPECT_TRUE(lookups_.isEmpty()); // the base currency needs no rate
}

// Saves one expense per split mode into the same group and checks the expense, its three split
// documents and its single activity entry. Forms and expenses follow one another within one test,
// so the checks have to pick out the expense of the current pass.
TEST_F(AddExpenseSaveTest, EveryModeStoresOneSplitPerShareAndAnAuditEntry)
{
    struct Case {
        SplitMode mode;
        QStringList inputs; // me, bob, cat
        std::vector<double> shares;
    };
    // All four split 10 pounds paid by Ann. Equally, 10 / 3 gives 3.33 each, which adds up to
    // 9.99; the missing 0.01 goes to Ann, making 3.34. Without the payer it is 10 / 2 = 5 for Bob
    // and Cat and 0 for Ann. By percentage, 50 % is 5 and 25 % is 2.50.
    const Case cases[] = {
        {SplitMode::equal, {}, {3.34, 3.33, 3.33}},
        {SplitMode::equalExceptPayer, {}, {0, 5, 5}},
        {SplitMode::customAmount, {s("2"), s("3"), s("5")}, {2, 3, 5}},
        {SplitMode::percentage, {s("50"), s("25"), s("25")}, {5, 2.5, 2.5}},
    };
    // Expenses of earlier passes stay in the group, so the expected number grows by one with each
    // pass.
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(splitModeName(c.mode).toStdString());
        AddExpenseScreenState& state = open();
        QSignalSpy closed(&state, &AddExpenseScreenState::saved);
        state.setTitle(s("Shopping ") + splitModeName(c.mode));
        state.setAmountText(s("10"));
        state.split()->setMode(c.mode);
        const QStringList ids{me_, bob_, cat_};
        // The two equal modes have no inputs and skip this loop. The mode has to be set by now,
        // since it decides whether an input is a percentage or an amount.
        for (int i = 0; i < c.inputs.size(); ++i) {
            if (c.mode == SplitMode::percentage)
                state.split()->setPercentText(ids[i], c.inputs[i]);
            else
                state.split()->setAmountText(ids[i], c.inputs[i]);
        }
        ASSERT_TRUE(await(state.save()));
        EXPECT_EQ(closed.count(), 1);
        ++saved;

        const std::vector<docstore::DocumentSnapshot> all = expenses();
        ASSERT_EQ(int(all.size()), saved);
        QString id;
        // save() reports only success, not the new id, so the expense is found by its title, which
        // contains the mode's name and is therefore different in each pass.
        for (const auto& doc : all) {
            if (doc.data().at(s("title")).toString() == s("Shopping ") + splitModeName(c.mode))
                id = doc.id();
        }
        ASSERT_FALSE(id.isEmpty());
        const Expense stored = Expense::fromFirestore(id, read(s("groups/g1/expenses/") + id));
        EXPECT_EQ(stored.totalAmount, 10);
        EXPECT_EQ(stored.paidBy, me_);
        // The expense is in the group's base currency, so no rate is stored with it.
        EXPECT_FALSE(stored.exchangeRate.has_value());

        const auto splits = docs(s("groups/g1/expenses/") + id + s("/splits"));
        // Three documents in each mode: someone whose share is 0, such as the payer in
        // equalExceptPayer, still gets one.
        ASSERT_EQ(splits.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ExpenseSplit split = ExpenseSplit::fromFirestore(ids[i], read(s("groups/g1/expenses/") + id + s("/splits/") + ids[i]));
            EXPECT_EQ(split.userId, ids[i]);
            EXPECT_EQ(split.expenseItemId, id);
            EXPECT_NEAR(split.shareAmount, c.shares[size_t(i)], 1e-9);
        }
        int entries = 0;
        // The activity list also holds the entries of earlier passes, so only those naming this
        // expense are counted.
        for (const auto& doc : activity()) {
            const GroupActivity a = GroupActivity::fromFirestore(doc.id(), doc.data());
            if (a.expenseId == id) {
                ++entries;
                EXPECT_EQ(a.type, ActivityType::expenseAdded);
                EXPECT_EQ(a.actorId, me_);
                EXPECT_EQ(a.description, u'"' + stored.title + s("\" · £10.00"));
            }
        }
        EXPECT_EQ(entries, 1);
    }
}

// Both fields are checked in one go, so the user sees both messages after a single press. A title
// of nothing but spaces counts as empty, and text that is no number gets the same message as 0.
TEST_F(AddExpenseSaveTest, AnEmptyTitleOrAZeroAmountIsExplainedAndWritesNothing)
{
    AddExpenseScreenState& state = open();
    state.setTitle(s("   "));
    state.setAmountText(s("0"));
    EXPECT_FALSE(await(state.save()));
    EXPECT_EQ(state.titleError(), s("Please enter a title"));
    EXPECT_EQ(state.amountError(), s("Please enter an amount above 0"));

    // Editing the title clears its message at once, without waiting for another save.
    state.setTitle(s("Rent"));
    EXPECT_TRUE(state.titleError().isEmpty());
    state.setAmountText(s("abc"));
    EXPECT_FALSE(await(state.save()));
    EXPECT_EQ(state.amountError(), s("Please enter an amount above 0"));
    EXPECT_TRUE(expenses().empty());
    EXPECT_TRUE(activity().empty());
}

// Opened before someone archived the group: the save is refused, says why
// and writes nothing.
TEST_F(AddExpenseSaveTest, AGroupArchivedSinceTheScreenOpenedTakesNoExpense)
{
    AddExpenseScreenState& state = open();
    // The flag is added to the map as it was read, so the name, type and members are written back
    // along with it.
    docstore::Map group = read(s("groups/g1"));
    group[s("archived")] = true;
    put(s("groups/g1"), group);
    state.setTitle(s("Rent"));
    state.setAmountText(s("400"));
    EXPECT_FALSE(await(state.save()));
    EXPECT_EQ(banners_, QStringList{s("Error saving: ") + ArchivedGroupError().message()});
    // The form must leave its saving state after a refusal, or it would stay blocked.
    EXPECT_FALSE(state.isSaving());
    EXPECT_TRUE(expenses().empty());
    EXPECT_TRUE(activity().empty());
}

// The receipt is uploaded before the expense is written, so a failed upload must leave neither an
// expense nor an activity entry. The same form, with title, amount and receipt still in it, then
// saves successfully.
TEST_F(AddExpenseSaveTest, AFailedReceiptUploadLeavesNoExpenseAndARetrySavesOnce)
{
    AddExpenseScreenState& state = open();
    state.setTitle(s("Groceries"));
    state.setAmountText(s("12.50"));
    state.takeReceipt(receipt_files::prepare(kPdf));
    // The placeholder takes the place of the object storage in the registry, which makes the
    // upload fail. The fixture still holds the real storage in storage_ and registers it again
    // below for the retry.
    registry_.addPlaceholder(QString::fromLatin1(platform::plugins::kObjectStorage));

    EXPECT_FALSE(await(state.save()));
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_.first().startsWith(s("Could not upload the receipt: "))) << banners_.first().toStdString();
    EXPECT_FALSE(state.isSaving());
    EXPECT_TRUE(expenses().empty());
    EXPECT_TRUE(activity().empty());

    registry_.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage), storage_);
    EXPECT_TRUE(await(state.save()));
    // A form that has saved refuses to save again; otherwise a late press would store the expense
    // twice, and the two counts below would be 2.
    EXPECT_FALSE(await(state.save())); // saved: the screen is closing
    const auto all = expenses();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().data().at(s("receiptContentType")).toString(), s("application/pdf"));
    EXPECT_EQ(activity().size(), 1u);
}

TEST_F(AddExpenseSaveTest, ASecondPressWhileSavingDoesNothing)
{
    AddExpenseScreenState& state = open();
    state.setTitle(s("Taxi"));
    state.setAmountText(s("30"));
    state.takeReceipt(receipt_files::prepare(pngBytes(40, 30)));
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // form is already marked as saving here. The task is kept and awaited only after the second
    // press has been refused.
    QCoro::Task<bool> first = state.save();
    EXPECT_TRUE(state.isSaving());
    EXPECT_FALSE(state.canSave());
    EXPECT_FALSE(await(state.save()));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(expenses().size(), 1u);
    EXPECT_EQ(activity().size(), 1u);
}

// While the commit is held, the receipt is already in storage and the expense about to be written
// points at it. Neither pressing Remove nor destroying the form may delete that object, because
// the commit then succeeds.
TEST_F(AddExpenseSaveTest, RemoveOrClosingWhileTheExpenseIsWrittenKeepsTheReceiptItPointsAt)
{
    expenses_test_support::HeldCommitEngine& engine = holdableStore();
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "screen closed" : "Remove pressed");
        AddExpenseScreenState& state = open();
        state.setTitle(s("Taxi"));
        state.setAmountText(s("30"));
        state.takeReceipt(receipt_files::prepare(kPdf));
        engine.holdNextCommit();
        QCoro::Task<bool> saving = state.save();
        ASSERT_TRUE(waitUntil([&] { return engine.isCommitWaiting(); }));
        if (closed) {
            // Destroys the form while its save is still suspended. The task must nevertheless run
            // to its end and return true, and state must not be touched from here on.
            state_.reset();
        } else {
            // Both calls must be ignored during a save. Had the picture been taken, the content
            // type would be image/jpeg, since prepare() turns a PNG into a JPEG; it stays
            // application/pdf.
            state.removeReceipt();
            EXPECT_TRUE(state.receipt().has_value());
            state.takeReceipt(receipt_files::prepare(pngBytes(20, 20)));
            EXPECT_EQ(state.receipt()->contentType, s("application/pdf"));
        }
        QCoreApplication::processEvents();
        // Passing true lets the held commit through; the next test passes false to make it fail.
        engine.release(true);
        EXPECT_TRUE(await(std::move(saving)));
        // Whatever a removal had started has run by now.
        QTest::qWait(50);
    }
    ASSERT_EQ(expenses().size(), 2u);
    // Equal lists rule out both kinds of mismatch: an object that no expense points at, and an
    // expense whose receipt is gone.
    EXPECT_EQ(receiptObjects().join(u' ').toStdString(), receiptsPointedAt().join(u' ').toStdString());
    for (const QString& path : receiptObjects())
        EXPECT_EQ(await(storage_->getData(path)), kPdf);
}

// The counterpart of the test above: the commit fails, so nothing points at the uploaded object
// and it has to go once the form is gone. If the form is still open after the failure, the object
// stays until the form is closed.
TEST_F(AddExpenseSaveTest, AReceiptIsRemovedWhenItsExpenseWasNotWritten)
{
    expenses_test_support::HeldCommitEngine& engine = holdableStore();
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "screen closed during the save" : "screen left after the failure");
        AddExpenseScreenState& state = open();
        state.setTitle(s("Taxi"));
        state.setAmountText(s("30"));
        state.takeReceipt(receipt_files::prepare(kPdf));
        engine.holdNextCommit();
        QCoro::Task<bool> saving = state.save();
        ASSERT_TRUE(waitUntil([&] { return engine.isCommitWaiting(); }));
        if (closed)
            state_.reset();
        engine.release(false);
        EXPECT_FALSE(await(std::move(saving)));
        EXPECT_TRUE(expenses().empty());
        if (!closed) {
            // Kept for a retry while the form is open.
            EXPECT_EQ(receiptObjects().size(), 1u);
            EXPECT_TRUE(banners_.last().startsWith(s("Error saving: ")));
            state_.reset();
        }
        // The removal runs asynchronously after the form has been destroyed, so the test waits for
        // it. It also leaves the storage empty for the next pass.
        EXPECT_TRUE(waitUntil([this] { return receiptObjects().isEmpty(); }));
    }
}

TEST_F(AddExpenseSaveTest, AReceiptIsStoredWithItsRealContentType)
{
    AddExpenseScreenState& state = open();
    state.setTitle(s("Hotel"));
    state.setAmountText(s("80"));
    state.takeReceipt(receipt_files::prepare(kPdf));
    ASSERT_TRUE(await(state.save()));
    const Expense stored = Expense::fromFirestore(expenses().front().id(), expenses().front().data());
    ASSERT_TRUE(stored.receiptStoragePath.has_value());
    // The path contains the expense's own id, so receipts of different expenses can't overwrite
    // one another.
    EXPECT_EQ(*stored.receiptStoragePath, s("receipts/g1/") + stored.id + s("/receipt"));
    EXPECT_EQ(stored.receiptContentType.value_or(QString()), s("application/pdf"));
    const platform::ObjectMetadata meta = await(storage_->metadata(*stored.receiptStoragePath));
    EXPECT_EQ(meta.contentType, s("application/pdf"));
    EXPECT_EQ(await(storage_->getData(*stored.receiptStoragePath)), kPdf);
}

TEST(ReceiptFilesTest, ContentDecidesTheTypeAndWidePicturesAreScaled)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString contentType; // empty: refused
        int width = 0; // of a picture re-encoded as JPEG; 0: the bytes are kept
    };
    // The storage keeps receipts as JPEG or PDF only.
    const Case cases[] = {
        {"pdf", kPdf, s("application/pdf")},
        {"small jpeg keeps its bytes", pictureBytes(300, 200, "JPEG"), s("image/jpeg")},
        {"small png becomes jpeg", pngBytes(300, 200), s("image/jpeg"), 300},
        {"wide png becomes a narrower jpeg", pngBytes(2400, 100), s("image/jpeg"), receipt_files::kMaxWidth},
        {"wide jpeg is narrowed", pictureBytes(2400, 100, "JPEG"), s("image/jpeg"), receipt_files::kMaxWidth},
        {"text", QByteArray("not a receipt"), QString()},
        {"empty", QByteArray(), QString()},
    };
    // A JPEG that is narrow enough passes byte for byte, while the PNGs are re-encoded: 300 pixels
    // stay 300, and 2400 shrink to kMaxWidth. Bytes that are neither a picture nor a PDF, or no
    // bytes, give an error text and no receipt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReceiptChoice choice = receipt_files::prepare(c.bytes);
        if (c.contentType.isEmpty()) {
            EXPECT_FALSE(choice.receipt.has_value());
            EXPECT_FALSE(choice.error.isEmpty());
            continue;
        }
        ASSERT_TRUE(choice.receipt.has_value()) << choice.error.toStdString();
        EXPECT_EQ(choice.receipt->contentType, c.contentType);
        if (c.width > 0) {
            const QImage stored = QImage::fromData(choice.receipt->bytes, "JPEG");
            EXPECT_EQ(stored.width(), c.width);
        } else {
            EXPECT_EQ(choice.receipt->bytes, c.bytes);
        }
    }
}

TEST_F(AddExpenseSaveTest, AForeignExpenseRecordsItsExchangeRate)
{
    liveRate_ = 0.8512;
    // Only the dollar has a rate stored with the group. That makes the two foreign currencies
    // behave differently: choosing USD fills in 0.79 at once, choosing EUR has to look its rate
    // up.
    AddExpenseScreenState& state = open({s("GBP"), s("EUR"), s("USD")}, {{s("USD"), 0.79}});
    EXPECT_EQ(state.selectedCurrency(), s("GBP"));
    EXPECT_FALSE(state.showsRateRow());

    state.chooseCurrency(s("USD"));
    EXPECT_EQ(state.rateText(), s("0.7900"));
    EXPECT_EQ(state.rateTag(), s("Group"));
    // A live rate takes the place of the group's, and the tag changes with it to name the new
    // source.
    await(state.fetchRate(true));
    EXPECT_EQ(state.rateText(), s("0.8512"));
    EXPECT_EQ(state.rateTag(), s("BoE"));
    // A rate typed by hand comes from neither source, so the tag disappears.
    state.setRateText(s("0.8"));
    EXPECT_TRUE(state.rateTag().isEmpty());

    state.chooseCurrency(s("EUR"));
    // chooseCurrency() starts the lookup itself and hands back no task to await, so the test
    // watches the state until the lookup has ended and filled the field.
    ASSERT_TRUE(waitUntil([&] { return !state.isRateLookupRunning() && !state.rateText().isEmpty(); }));
    EXPECT_EQ(lookups_.last(), s("EUR>GBP"));
    EXPECT_EQ(state.rateTag(), s("BoE"));

    state.setTitle(s("Museum"));
    state.setAmountText(s("20"));
    ASSERT_TRUE(await(state.save()));
    const Expense stored = Expense::fromFirestore(expenses().front().id(), expenses().front().data());
    EXPECT_EQ(stored.currencyCode, s("EUR"));
    ASSERT_TRUE(stored.exchangeRate.has_value());
    // The amount stays 20 in euros and the rate is stored beside it, as pounds per euro.
    EXPECT_DOUBLE_EQ(*stored.exchangeRate, 0.8512);
    EXPECT_EQ(GroupActivity::fromFirestore(activity().front().id(), activity().front().data()).description,
        s("\"Museum\" · €20.00"));
}

TEST_F(AddExpenseSaveTest, AFailedLookupEmptiesTheRateAndABadRateIsExplained)
{
    AddExpenseScreenState& state = open({s("EUR"), s("USD")});
    // The base currency is not the group's: the first one is chosen and
    // its rate looked up at once.
    EXPECT_EQ(state.selectedCurrency(), s("EUR"));
    // A lookup that has not begun also counts as not running, so the test first makes sure that
    // one was made.
    ASSERT_TRUE(waitUntil([&] { return !lookups_.isEmpty() && !state.isRateLookupRunning(); }));
    EXPECT_TRUE(state.rateText().isEmpty());

    state.setTitle(s("Lunch"));
    state.setAmountText(s("9"));
    state.setRateText(s("-2"));
    EXPECT_FALSE(await(state.save()));
    EXPECT_FALSE(state.rateError().isEmpty());
    // An empty rate is allowed and the expense is stored without one; only a rate that was entered
    // has to be valid, which -2 is not.
    state.setRateText(QString());
    ASSERT_TRUE(await(state.save()));
    EXPECT_FALSE(Expense::fromFirestore(expenses().front().id(), expenses().front().data()).exchangeRate.has_value());
}

TEST_F(AddExpenseSaveTest, ALookupThatRunsOutOfTimeGivesNoRateAndItsLateAnswerIsDropped)
{
    AddExpenseScreenState& state = open({s("GBP"), s("EUR")});
    // Shared with the lookup rather than captured by reference, since the lookup goes on after the
    // form has stopped waiting for it.
    auto answered = std::make_shared<bool>(false);
    state.setRateLookup(
        [answered](QDateTime, QString, QString) -> QCoro::Task<std::optional<RateResult>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            *answered = true;
            co_return RateResult{1.5, QDateTime()};
        },
        std::chrono::milliseconds(20));
    // Puts something in the field first, so that finding it empty afterwards shows it was cleared
    // and not merely never filled.
    state.setRateText(s("1.2"));
    state.chooseCurrency(s("EUR"));
    EXPECT_TRUE(state.isRateLookupRunning());
    ASSERT_TRUE(waitUntil([&] { return !state.isRateLookupRunning(); }));
    EXPECT_TRUE(state.rateText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return *answered; }));
    // The flag is set just before the lookup returns, so pending events get a chance to deliver
    // the late answer before the field is checked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.rateText().isEmpty());
    EXPECT_TRUE(state.rateTag().isEmpty());
}

TEST_F(AddExpenseSaveTest, AmountsAreReadInTheUsersNumberFormat)
{
    // Changed before open(), as the form takes the number format from the profile while it loads.
    docstore::Map profile = read(s("users/") + me_);
    profile[s("numberFormat")] = s("european");
    put(s("users/") + me_, profile);
    AddExpenseScreenState& state = open();
    EXPECT_EQ(state.numberFormat(), s("european"));
    state.setTitle(s("Ferry"));
    state.setAmountText(s("1.234,50"));
    state.split()->setMode(SplitMode::customAmount);
    // In this format a dot groups thousands and a comma marks decimals, so this is 1000 and not 1.
    // With Bob's 234,5 it makes up the full 1234.50, which leaves 0,00 for Cat.
    state.split()->setAmountText(me_, s("1.000"));
    state.split()->setAmountText(bob_, s("234,5"));
    state.split()->autoDistributeAmounts(); // nobody left empty but Cat
    EXPECT_EQ(state.split()->amountText(cat_), s("0,00"));
    ASSERT_TRUE(await(state.save()));
    const Expense stored = Expense::fromFirestore(expenses().front().id(), expenses().front().data());
    EXPECT_DOUBLE_EQ(stored.totalAmount, 1234.5);
    const QString splits = s("groups/g1/expenses/") + stored.id + s("/splits/");
    EXPECT_DOUBLE_EQ(read(splits + me_).at(s("shareAmount")).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(read(splits + bob_).at(s("shareAmount")).toDouble(), 234.5);
}

} // namespace
