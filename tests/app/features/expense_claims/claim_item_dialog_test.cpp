// The claim item dialog: its amount and mileage rules, the save with its
// receipt uploads (a failed one stops it), and the dialog a person fills,
// against fakes and through the real repository.
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/widgets/claim_item_dialog.h"
#include "app/features/expense_claims/widgets/claim_item_dialog_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace claim_item_dialog_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The clock is fixed to this moment, so a new item's date and the id its uploads go under are
// known in advance.
const QDateTime kDialogNow(QDate(2026, 3, 20), QTime(14, 0));

// Keeps the built-in order, which puts mileage first. A new dialog therefore opens on mileage, and
// tests that want a plain amount select another category first.
std::vector<ExpenseCategory> dialogCategories()
{
    std::vector<ExpenseCategory> active;
    for (const ExpenseCategory& c : ExpenseCategory::builtIn()) {
        if (c.id == u"food"_s || c.id == u"car_mileage"_s || c.id == u"taxi"_s)
            active.push_back(c);
    }
    return active; // car_mileage, taxi, food
}

// The figures agree with each other: 120 miles at 45p is 5400p, or 54.00. The creation time
// differs from the item's date, so an edit that mixed up the two would show.
claims::ExpenseItem dialogMileageItem()
{
    claims::ExpenseItem item;
    item.id = u"item7"_s;
    item.categoryId = u"car_mileage"_s;
    item.description = u"Client visit"_s;
    item.date = QDateTime(QDate(2026, 3, 4), QTime(8, 30));
    item.amount = 54;
    item.mileage = 120;
    item.mileageRatePence = 45;
    item.receiptUrls = {u"https://files.example/kept.jpg"_s};
    item.createdAt = QDateTime(QDate(2026, 3, 4), QTime(18, 0));
    return item;
}

// The writes the dialog made, and which to fail.
struct DialogWrites {
    // One entry per finished upload, as "item id path". Failed uploads are not listed.
    QStringList uploads;
    std::vector<claims::ExpenseItem> added;
    std::vector<claims::ExpenseItem> updated;
    QStringList deleted;
    QStringList banners;
    // The local path whose upload fails. Empty, it matches none of the paths the tests use.
    QString failUpload;
    // Makes both adding and updating an item fail, but not the uploads that come before them.
    bool failWrite = false;
    // While set, an upload or the item's write waits for its gate.
    bool holdUploads = false;
    // Holds only the adding of a new item; an update does not look at it.
    bool holdWrite = false;
    // A wait ends at the next opening of the gate, so each held upload needs an opening of its
    // own.
    testing_support::TestGate uploadGate;
    testing_support::TestGate writeGate;

    // The callbacks capture this object, so it has to outlive every state built on them. The tests
    // keep it as a fixture member for that reason.
    ClaimItemDialogBackend backend()
    {
        ClaimItemDialogBackend b;
        // The order matters: first the wait, then the failure, then the record. A test can thus
        // look at the dialog in mid-upload, and a failed photo is never counted.
        b.uploadReceipt = [this](QString, QString itemId, QString path) -> QCoro::Task<QString> {
            if (holdUploads)
                co_await qCoro(&uploadGate, &testing_support::TestGate::opened);
            if (path == failUpload)
                throw std::runtime_error("storage is full");
            uploads << itemId + u" "_s + path;
            co_return u"https://files.example/"_s + path.section(u'/', -1);
        };
        b.addItem = [this](QString, claims::ExpenseItem item) -> QCoro::Task<QString> {
            if (holdWrite)
                co_await qCoro(&writeGate, &testing_support::TestGate::opened);
            if (failWrite)
                throw std::runtime_error("offline");
            added.push_back(item);
            co_return u"new"_s;
        };
        // The list of receipts passed along is ignored; the tests look only at the item itself.
        b.updateItem = [this](QString, QString, claims::ExpenseItem item, QStringList) -> QCoro::Task<> {
            if (failWrite)
                throw std::runtime_error("offline");
            updated.push_back(item);
            co_return;
        };
        b.deleteReceipts = [this](QStringList urls) -> QCoro::Task<> {
            deleted << urls;
            co_return;
        };
        b.showBanner = [this](QString text) { banners << text; };
        return b;
    }
};

class ClaimItemDialogStateTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kDialogNow); }
    void TearDown() override { Clock::reset(); }

    // By default a new item at 45p a mile. Passing an item makes it an edit, and the rate given is
    // the current one, not the one stored in the item.
    std::unique_ptr<ClaimItemDialogState> dialog(std::optional<claims::ExpenseItem> item = std::nullopt, double rate = 45)
    {
        return std::make_unique<ClaimItemDialogState>(u"r1"_s, dialogCategories(), item, rate, writes_.backend());
    }

    DialogWrites writes_;
};

} // namespace

// "1,234.50" is refused instead of being guessed at, as a comma counts only as the decimal sign.
// "1e999" is too large for a double and is refused like "inf", while zero is a valid amount and an
// empty field is not.
TEST(ClaimItemDialogRules, AmountsTakeADecimalCommaButNoGroupingAndNothingNegative)
{
    const struct {
        const char* typed;
        std::optional<double> amount;
    } cases[] = {
        {"12,50", 12.5},
        {"12.50", 12.5},
        {" 7 ", 7.0},
        {"0", 0.0},
        {"1,234.50", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"ten", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaimItemDialogState::parseAmount(s(c.typed)), c.amount) << c.typed;
}

// 12.5 miles at 45p is 562.5p, which rounds up to 5.63. Miles that cannot be read give 0.00, and a
// decimal comma counts as unreadable here, unlike in the amount field.
TEST(ClaimItemDialogRules, MilesWorkOutTheAmountAtTheRateWithAHalfPennyUp)
{
    const struct {
        const char* miles;
        double rate;
        const char* amount;
    } cases[] = {
        {"12.5", 45, "5.63"},
        {"100", 45, "45.00"},
        {"12.5", 40, "5.00"},
        {"0.1", 45, "0.05"}, // 4.5p rounds up
        {"", 45, "0.00"},
        {"12,5", 45, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaimItemDialogState::mileageAmountText(s(c.miles), c.rate), s(c.amount)) << c.miles;
}

// The cursor marks the letter just typed, the one before it. It is raised at the start of the text
// or after a sentence's end and a space, so "taxi. b" with the cursor at 7 changes the b and
// leaves the t.
TEST(ClaimItemDialogRules, TheDescriptionsSentencesStartWithACapital)
{
    const struct {
        const char* text;
        int cursor;
        const char* shown;
    } cases[] = {
        {"t", 1, "T"},
        {"Taxi. b", 7, "Taxi. B"},
        {"Taxi! b", 7, "Taxi! B"},
        {"Taxi b", 6, "Taxi b"},
        {"Taxi 2", 6, "Taxi 2"},
        // Only the letter just typed: an edit inside the text stays as typed.
        {"taxi. b", 7, "taxi. B"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaimItemDialogState::capitaliseTyped(s(c.text), c.cursor), s(c.shown)) << c.text;
}

TEST_F(ClaimItemDialogStateTest, ANewItemStartsOnTheFirstCategoryNowAndShowsTheRate)
{
    // A rate other than the fixture's default shows that the suffix follows the value passed in.
    const auto state = dialog(std::nullopt, 40);
    EXPECT_EQ(state->title(), u"Add Expense"_s);
    EXPECT_EQ(state->saveText(), u"Add"_s);
    EXPECT_EQ(state->selectedCategoryId(), u"car_mileage"_s);
    EXPECT_TRUE(state->showsMileage());
    EXPECT_EQ(state->milesSuffix(), u"@ 40p/mile"_s);
    EXPECT_EQ(state->date(), kDialogNow);
    EXPECT_EQ(state->dateButtonText(), u"Date: 20 Mar 2026"_s);

    const auto edit = dialog(dialogMileageItem());
    EXPECT_EQ(edit->title(), u"Edit Expense"_s);
    EXPECT_EQ(edit->saveText(), u"Save"_s);
    // Stored numbers are shown with fixed decimals, two for the amount and one for the miles.
    EXPECT_EQ(edit->amountText(), u"54.00"_s);
    EXPECT_EQ(edit->milesText(), u"120.0"_s);
    EXPECT_EQ(edit->keptReceipts(), QStringList {u"https://files.example/kept.jpg"_s});
}

// Receipts are uploaded before the item is written, when a new item has no id yet. The time of the
// save in milliseconds stands in for it, and both photos share it.
TEST_F(ClaimItemDialogStateTest, TwoPickedReceiptsGoUpUnderTheSaveTimeThenOneItemIsAdded)
{
    const auto state = dialog();
    state->selectCategory(u"food"_s);
    state->description = u"  Team lunch "_s;
    state->setAmountText(u"12,50"_s);
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    state->addNewReceipt(u"/tmp/b.jpg"_s);
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);

    const QString saveTime = QString::number(kDialogNow.toMSecsSinceEpoch());
    EXPECT_EQ(writes_.uploads, (QStringList {saveTime + u" /tmp/a.jpg"_s, saveTime + u" /tmp/b.jpg"_s}));
    ASSERT_EQ(writes_.added.size(), 1u);
    const claims::ExpenseItem& item = writes_.added[0];
    EXPECT_EQ(item.categoryId, u"food"_s);
    EXPECT_EQ(item.description, u"Team lunch"_s);
    EXPECT_EQ(item.amount, 12.5);
    // The dialog opened on mileage, but food was selected before the save, so neither miles nor a
    // rate may reach the item.
    EXPECT_FALSE(item.mileage);
    EXPECT_FALSE(item.mileageRatePence);
    EXPECT_EQ(item.receiptUrls, (QStringList {u"https://files.example/a.jpg"_s, u"https://files.example/b.jpg"_s}));
    EXPECT_EQ(item.date, kDialogNow);
}

TEST_F(ClaimItemDialogStateTest, AFailedUploadStopsTheSaveAndARetrySendsOnlyWhatIsLeft)
{
    const auto state = dialog();
    state->selectCategory(u"taxi"_s);
    state->setAmountText(u"18"_s);
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    state->addNewReceipt(u"/tmp/b.jpg"_s);
    writes_.failUpload = u"/tmp/b.jpg"_s;
    // The first photo goes up and the second fails, so the save stops before the item is written.
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::failed);
    EXPECT_EQ(writes_.banners, QStringList {u"Receipt could not be uploaded: storage is full"_s});
    EXPECT_TRUE(writes_.added.empty());
    EXPECT_FALSE(state->isSaving());
    // A photo that went up moves from the new receipts to the kept ones under its storage address.
    // That is what stops a retry from uploading it twice.
    EXPECT_EQ(state->keptReceipts(), QStringList {u"https://files.example/a.jpg"_s});
    EXPECT_EQ(state->newReceipts(), QStringList {u"/tmp/b.jpg"_s});
    EXPECT_EQ(state->amountText(), u"18"_s);

    writes_.failUpload.clear();
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
    // Two in total over both saves: a.jpg from the first and b.jpg from the second.
    EXPECT_EQ(writes_.uploads.size(), 2);
    ASSERT_EQ(writes_.added.size(), 1u);
    EXPECT_EQ(writes_.added[0].receiptUrls.size(), 2);
}

TEST_F(ClaimItemDialogStateTest, CancellingUploadsNothingAndRemovesWhatAFailedSaveLeftBehind)
{
    const auto untouched = dialog();
    untouched->addNewReceipt(u"/tmp/a.jpg"_s);
    // The photo was only picked, never uploaded, so there is nothing in storage to delete.
    untouched->cancel();
    EXPECT_TRUE(writes_.uploads.isEmpty());
    EXPECT_TRUE(writes_.deleted.isEmpty());

    const auto state = dialog();
    state->setAmountText(u"5"_s);
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    // Only the item's write fails, so by then the photo is already in storage with no item naming
    // it.
    writes_.failWrite = true;
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::failed);
    // A failed write shows no banner through the backend, unlike a failed upload; the caller
    // learns of it from the result.
    EXPECT_TRUE(writes_.banners.isEmpty());
    state->cancel();
    // cancel() hands back nothing to await, so the test waits for the deletion to be recorded.
    EXPECT_TRUE(waitUntil([&] { return writes_.deleted == QStringList {u"https://files.example/a.jpg"_s}; }));
}

TEST_F(ClaimItemDialogStateTest, AReceiptRemovedWhileItGoesUpIsNeitherStoredNorLeftBehind)
{
    // The test keeps a pointer to the state it gives the dialog, so it can drive the state
    // directly while checking the widgets.
    auto* state = new ClaimItemDialogState(u"r1"_s, dialogCategories(), std::nullopt, 45, writes_.backend());
    ClaimItemDialog dialog(state);
    state->selectCategory(u"taxi"_s);
    state->setAmountText(u"18"_s);
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    state->addNewReceipt(u"/tmp/b.jpg"_s);
    // Has to be set before the save starts, or the first upload would run straight through.
    writes_.holdUploads = true;
    // The task starts at once and runs until the first upload waits at its gate. It is kept so its
    // result can be awaited later.
    QCoro::Task<ClaimItemSaveResult> saving = state->save();
    ASSERT_TRUE(state->isSaving());

    // Nothing the save reads can be changed from the dialog meanwhile.
    for (QWidget* field : std::initializer_list<QWidget*> {dialog.categoryBox(), dialog.descriptionField(),
             dialog.dateButton(), dialog.milesField(), dialog.amountField(), dialog.addReceiptTile()})
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    // Checked before the first thumbnail is used; the remove button on it has to be locked like
    // the fields.
    ASSERT_EQ(dialog.thumbnails().size(), 2);
    EXPECT_FALSE(dialog.thumbnails()[0]->findChild<QToolButton*>(u"claimReceiptRemove"_s)->isEnabled());

    // The state itself still takes a removal: the photo going up is the one removed.
    state->removeNewReceipt(0);
    // Lets the first photo finish although it has just been removed. Its address must not go into
    // the item, and the file has to be deleted again.
    writes_.uploadGate.open();
    // The gate is opened again only once the first upload is recorded, because an opening that
    // comes before the second upload waits would release nothing.
    ASSERT_TRUE(waitUntil([&] { return writes_.uploads.size() == 1; }));
    writes_.uploadGate.open();
    EXPECT_EQ(await(std::move(saving)), ClaimItemSaveResult::saved);
    ASSERT_EQ(writes_.added.size(), 1u);
    EXPECT_EQ(writes_.added[0].receiptUrls, QStringList {u"https://files.example/b.jpg"_s});
    // The removed photo did reach storage, so leaving it out of the item is not enough.
    EXPECT_TRUE(waitUntil([&] { return writes_.deleted == QStringList {u"https://files.example/a.jpg"_s}; }));
    EXPECT_TRUE(dialog.addReceiptTile()->isEnabled());
}

TEST_F(ClaimItemDialogStateTest, EscapeOrACancelWhileTheItemIsWrittenKeepsItsReceipts)
{
    // The photo is uploaded freely and the save then stops at the item's write, the point where a
    // cancel could delete receipts the item is about to name.
    writes_.holdWrite = true;
    // The responder acts in place of a person once the dialog is shown.
    setAppDialogResponder([this](AppDialog& shown) {
        auto* dialog = qobject_cast<ClaimItemDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        dialog->amountField()->setText(u"9"_s);
        dialog->state()->addNewReceipt(u"/tmp/a.jpg"_s);
        dialog->saveButton()->click();
        ASSERT_TRUE(dialog->state()->isSaving());
        // While the save runs the dialog may not be dismissed, so the reject below has no effect.
        EXPECT_FALSE(dialog->isDismissible());
        // Escape and the window's close button arrive as a reject.
        dialog->reject();
        // The state is also cancelled directly, past the dialog's own guard, and must still not
        // delete the uploaded photo.
        dialog->state()->cancel();
        // Opened from the event loop, so the write finishes only after the responder has returned
        // and both attempts to leave have been made.
        QTimer::singleShot(0, &writes_.writeGate, &testing_support::TestGate::open);
    });
    await(openClaimItemDialog(nullptr, u"r1"_s, dialogCategories(), std::nullopt, 45, writes_.backend()));
    setAppDialogResponder({});
    ASSERT_EQ(writes_.added.size(), 1u);
    EXPECT_EQ(writes_.added[0].receiptUrls, QStringList {u"https://files.example/a.jpg"_s});
    // A deletion would run in the background, so it gets a moment to show up before its absence is
    // checked.
    QTest::qWait(10);
    EXPECT_TRUE(writes_.deleted.isEmpty());
}

// Two kinds of kept receipt are treated differently: one uploaded by a failed save belongs to no
// stored item and is deleted at once, while one the stored item still names is left in storage.
TEST_F(ClaimItemDialogStateTest, RemovingAReceiptAFailedSaveUploadedRemovesItFromStorage)
{
    const auto state = dialog(dialogMileageItem());
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    writes_.failWrite = true;
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::failed);
    // The item's own receipt comes first and the new upload is appended, which fixes the indexes
    // used below.
    ASSERT_EQ(state->keptReceipts(),
        (QStringList {u"https://files.example/kept.jpg"_s, u"https://files.example/a.jpg"_s}));

    state->removeKeptReceipt(1);
    EXPECT_TRUE(waitUntil([&] { return writes_.deleted == QStringList {u"https://files.example/a.jpg"_s}; }));
    // The item's own receipt goes only when the item is written without it;
    // a cancel has nothing left to remove.
    state->removeKeptReceipt(0);
    state->cancel();
    QTest::qWait(10);
    // Still a single entry: the cancel neither deletes a.jpg a second time nor touches the receipt
    // the stored item refers to.
    EXPECT_EQ(writes_.deleted, QStringList {u"https://files.example/a.jpg"_s});
}

TEST_F(ClaimItemDialogStateTest, AnUnreadableOrNegativeAmountSavesNothingAndSaysNothing)
{
    const auto state = dialog();
    // A picked photo shows that the amount is checked before any upload starts.
    state->addNewReceipt(u"/tmp/a.jpg"_s);
    for (const char* typed : {"1,234.50", "-3", ""}) {
        state->setAmountText(s(typed));
        // The same state is used for each value, so a refused save also has to leave it ready for
        // another try.
        EXPECT_EQ(await(state->save()), ClaimItemSaveResult::refused) << typed;
    }
    EXPECT_TRUE(writes_.uploads.isEmpty());
    EXPECT_TRUE(writes_.added.empty());
    EXPECT_TRUE(writes_.banners.isEmpty());
}

TEST_F(ClaimItemDialogStateTest, MileageFieldsFollowTheCategoryAndTheCurrentRateIsRecorded)
{
    // An edit that leaves the miles alone keeps the amount, at today's rate.
    {
        // At 40p the 120 miles would come to 48.00. The amount stays 54.00 because it is worked
        // out again only when the miles change.
        const auto state = dialog(dialogMileageItem(), 40);
        EXPECT_EQ(state->amountText(), u"54.00"_s);
        EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
        // The recorded updates pile up over the three blocks, which is why the later ones read
        // index 1 and 2.
        ASSERT_EQ(writes_.updated.size(), 1u);
        EXPECT_EQ(writes_.updated[0].amount, 54.0);
        EXPECT_EQ(writes_.updated[0].mileage, 120.0);
        EXPECT_EQ(writes_.updated[0].mileageRatePence, 40.0);
        EXPECT_EQ(writes_.updated[0].createdAt, dialogMileageItem().createdAt);
    }
    // Cleared miles keep the typed amount and no mileage, but the rate.
    {
        const auto state = dialog(dialogMileageItem());
        state->setMilesText(u""_s);
        // Clearing the miles is a change too, so the amount is worked out again and falls to 0.00
        // before 20 is typed over it.
        EXPECT_EQ(state->amountText(), u"0.00"_s);
        state->setAmountText(u"20"_s);
        EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
        EXPECT_EQ(writes_.updated[1].amount, 20.0);
        EXPECT_FALSE(writes_.updated[1].mileage);
        EXPECT_EQ(writes_.updated[1].mileageRatePence, 45.0);
    }
    // Another category hides the miles and saves without them.
    {
        const auto state = dialog(dialogMileageItem());
        state->selectCategory(u"taxi"_s);
        EXPECT_FALSE(state->showsMileage());
        // Changing the category leaves the amount alone, even though it came from miles that are
        // no longer shown.
        EXPECT_EQ(state->amountText(), u"54.00"_s);
        EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
        EXPECT_EQ(writes_.updated[2].categoryId, u"taxi"_s);
        EXPECT_FALSE(writes_.updated[2].mileage);
        EXPECT_FALSE(writes_.updated[2].mileageRatePence);
    }
}

// The item's category is not among those offered, so nothing is selected. Saving must write back
// the item's own id and not that of the category standing in for the fields.
TEST_F(ClaimItemDialogStateTest, AnItemOfAnInactiveCategoryKeepsItUnlessAnotherIsPicked)
{
    claims::ExpenseItem item = dialogMileageItem();
    item.categoryId = u"conference"_s;
    const auto state = dialog(item);
    EXPECT_EQ(state->selectedIndex(), -1);
    // The first active category, mileage, stands in for the fields.
    EXPECT_TRUE(state->showsMileage());
    EXPECT_EQ(await(state->save()), ClaimItemSaveResult::saved);
    EXPECT_EQ(writes_.updated[0].categoryId, u"conference"_s);
}

TEST_F(ClaimItemDialogStateTest, TheDialogShowsTheMileageFieldsAndTypingMilesFillsTheAmount)
{
    auto* state = new ClaimItemDialogState(u"r1"_s, dialogCategories(), std::nullopt, 45, writes_.backend());
    ClaimItemDialog dialog(state);
    EXPECT_EQ(dialog.title(), u"Add Expense"_s);
    EXPECT_EQ(dialog.saveButton()->text(), u"Add"_s);
    EXPECT_EQ(dialog.categoryBox()->currentText(), u"Car Mileage"_s);
    EXPECT_EQ(dialog.milesSuffix()->text(), u"@ 45p/mile"_s);
    EXPECT_EQ(dialog.dateButton()->text(), u"Date: 20 Mar 2026"_s);
    // A widget counts as visible only once its window is shown, so without this the check on the
    // miles row would fail.
    dialog.show();
    EXPECT_TRUE(dialog.milesRow()->isVisible());

    QTest::keyClicks(dialog.milesField(), u"12.5"_s);
    // The amount is updated as the miles are typed and ends at 12.5 times 45p, 562.5p, rounded up.
    EXPECT_EQ(dialog.amountField()->text(), u"5.63"_s);
    // Typed over, the amount stays as typed.
    dialog.amountField()->clear();
    QTest::keyClicks(dialog.amountField(), u"6"_s);

    const int taxi = dialog.categoryBox()->findData(u"taxi"_s);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it itself.
    dialog.categoryBox()->setCurrentIndex(taxi);
    emit dialog.categoryBox()->activated(taxi);
    EXPECT_FALSE(dialog.milesRow()->isVisible());
    // The typed 6 has to survive the switch; only the miles row disappears.
    EXPECT_EQ(dialog.amountField()->text(), u"6"_s);

    state->addNewReceipt(u"/tmp/a.jpg"_s);
    ASSERT_EQ(dialog.thumbnails().size(), 1);
    EXPECT_EQ(dialog.thumbnails()[0]->objectName(), u"claimReceiptNew"_s);
    dialog.thumbnails()[0]->findChild<QToolButton*>(u"claimReceiptRemove"_s)->click();
    EXPECT_TRUE(state->newReceipts().isEmpty());

    dialog.saveButton()->click();
    // The click returns without handing over the save's task, so the test waits for the item to be
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return writes_.added.size() == 1; }));
    EXPECT_EQ(writes_.added[0].amount, 6.0);
    EXPECT_EQ(writes_.added[0].categoryId, u"taxi"_s);
}

TEST_F(ClaimItemDialogStateTest, WithoutActiveCategoriesNoDialogOpens)
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    // The queue is shared by the whole process, so banners left by earlier tests are cleared
    // before this one counts its own.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(&host);
    QStringList shown;
    // Collects the texts as the queue shows them, because this message goes through the app's
    // queue and not through the backend's banner callback.
    const QMetaObject::Connection watch = QObject::connect(
        &BannerQueue::instance(), &BannerQueue::shown, [&shown](const QString& text) { shown << text; });
    bool asked = false;
    // Should a dialog open after all, it is noted and closed at once, so the test fails on the
    // check below instead of waiting for an answer.
    setAppDialogResponder([&asked](AppDialog& dialog) {
        asked = true;
        dialog.dismiss();
    });
    await(openClaimItemDialog(nullptr, u"r1"_s, {}, std::nullopt, 45, writes_.backend()));
    setAppDialogResponder({});
    // The connection writes into a local list, so it must not outlive the test.
    QObject::disconnect(watch);
    EXPECT_FALSE(asked);
    EXPECT_EQ(shown, QStringList {u"No active categories — add some in settings"_s});
    BannerQueue::instance().clear();
    // The host widget lives on this test's stack, so the shared queue has to let go of it before
    // it is destroyed.
    BannerQueue::instance().attach(nullptr);
}

// Through the real repository: the picked photos land in storage and the
// item names them.
class ClaimItemDialogStoreTest : public AppFixture {
protected:
    // The user is signed up before the report is created, and the report has to exist before an
    // item can be added to it.
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kDialogNow);
        signUp(s("me@example.com"));
        report_ = await(repo_.createReport(u"March"_s, 2026, 3));
    }
    // The handlers are cleared here and not at the end of the test, so they are also removed when
    // an assertion ends it early. They capture the test's locals and must not be called
    // afterwards.
    void TearDown() override
    {
        setImagePickHandlerForTesting({});
        setAppDialogResponder({});
        Clock::reset();
        AppFixture::TearDown();
    }

    ExpenseRepository repo_;
    QString report_;
};

TEST_F(ClaimItemDialogStoreTest, AMealWithTwoPhotosIsStoredWithBothReceipts)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Encoded once and handed out for each pick, so the bytes read back from storage can be
    // compared with exactly these.
    const QByteArray jpeg = fitJpeg(red, ImagePickOptions {});
    int picks = 0;
    // The source asked for is ignored, so both picks get the same photo and only their number is
    // counted.
    setImagePickHandlerForTesting([&](ImageSource) -> std::optional<QByteArray> {
        ++picks;
        return jpeg;
    });
    setAppDialogResponder([](AppDialog& shown) {
        auto* dialog = qobject_cast<ClaimItemDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        const int food = dialog->categoryBox()->findData(u"food"_s);
        dialog->categoryBox()->setCurrentIndex(food);
        emit dialog->categoryBox()->activated(food);
        dialog->descriptionField()->setText(u"Dinner with client"_s);
        dialog->amountField()->setText(u"42,80"_s);
        // Two picks, one for each value of the flag, which together give the two receipts expected
        // below.
        await(dialog->pickReceipt(true));
        await(dialog->pickReceipt(false));
        dialog->saveButton()->click();
    });
    std::vector<ExpenseCategory> active = ExpenseCategory::builtIn();
    // No backend is passed, so the default one is used and the item goes through the real
    // repository into the fixture's store.
    await(openClaimItemDialog(nullptr, report_, active, std::nullopt, 45));
    EXPECT_EQ(picks, 2);

    std::vector<claims::ExpenseItem> items;
    // The registration is held in a local to keep the listener alive while the test waits. Its
    // callback fills the list above, which is declared first and so is destroyed after it.
    const docstore::ListenerRegistration live
        = repo_.streamItems(report_, [&](const std::vector<claims::ExpenseItem>& list) { items = list; });
    ASSERT_TRUE(waitUntil([&] { return items.size() == 1; }));
    EXPECT_EQ(items[0].description, u"Dinner with client"_s);
    EXPECT_EQ(items[0].amount, 42.8);
    // Stops the test before the first receipt is read if the count is wrong.
    ASSERT_EQ(items[0].receiptUrls.size(), 2);
    // The stored bytes equal the picked ones, so the photo was not encoded again on its way to
    // storage.
    EXPECT_EQ(await(repo_.readReceipt(items[0].receiptUrls[0], 1 << 20)), jpeg);
}

} // namespace claim_item_dialog_test
