/*
 * Opens the add-expense screen through the screen registry, inside a real widget stack, and works
 * its inputs and buttons as a user would. SetUp writes two members and a group, attaches the
 * navigator and the banner queue to the stack and registers the feature; push() then opens the
 * screen and waits for its form. The result of the pushed screen arrives in outcome_, which stays
 * unfinished until the screen is popped. Tests check the widgets first and then the stored
 * expense, splits and receipt.
 */
#include "app/features/expenses/expenses_feature.h"
#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/app/features/expenses/held_commits.h"
#include "tests/support/app_fixture.h"
#include "tests/support/wheel_support.h"
#include "tests/support/widget_support.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// Owns the widget stack that two process-wide singletons, the navigator and the banner queue, work
// on during a test. They outlive the fixture, so what SetUp attaches TearDown has to detach.
class AddExpenseScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(s("bob@example.org")).uid;
        // Ann signs up last because the screen is expected to preselect her, as the signed-in
        // user, in the payer box.
        me_ = signUp(s("ann@example.org")).uid;
        for (const auto& [uid, name] : {std::pair{me_, s("Ann")}, std::pair{bob_, s("Bob")}}) {
            docstore::Map profile;
            profile[s("displayName")] = name;
            put(s("users/") + uid, profile);
        }
        docstore::Map group;
        group[s("members")] = docstore::Array{docstore::Value(me_), docstore::Value(bob_)};
        put(s("groups/g1"), group);

        stack_.resize(480, 900);
        // A page beneath the pushed screen, so that a pop has somewhere to return to. The stack
        // takes ownership of the label.
        stack_.addWidget(new QLabel(s("home")));
        Navigator::instance().attach(&stack_);
        BannerQueue::instance().attach(&stack_);
        // With the stack as context object the connection ends when the stack is destroyed, so the
        // lambda isn't called for a fixture that is gone.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &stack_, [this](const QString& t) { banners_ << t; });
        stack_.show();
        registerExpensesFeature();
    }
    void TearDown() override
    {
        // stack_ is about to be destroyed with the fixture; without this the singletons would
        // carry a dangling pointer into the next test.
        Navigator::instance().attach(nullptr);
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Opens the screen and returns it once its form is built, or null if another page is on top.
    // The screen belongs to the app and is gone after a pop, so callers must not use the pointer
    // once outcome_ is done.
    AddExpenseScreen* push(QVariantMap params)
    {
        // Awaiting the push here would block until the screen closes. It is only started, and
        // outcome_ records the result when it comes.
        outcome_ = testing_support::startAwaiting<QVariant>(
            ScreenRegistry::instance().push(screens::kAddExpense, std::move(params)));
        auto* screen = qobject_cast<AddExpenseScreen*>(Navigator::instance().top());
        EXPECT_NE(screen, nullptr);
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // so the failure is recorded above and callers assert on the pointer.
        if (!screen)
            return nullptr;
        // The state exists only once the screen does, so the stub goes in after the push. params()
        // selects the base currency, for which no rate is needed yet.
        screen->state().setRateLookup([](QDateTime, QString, QString) -> QCoro::Task<std::optional<RateResult>> {
            co_return RateResult{1.17, QDateTime()};
        });
        // The save button stays null until the form has loaded its data, which makes it the sign
        // that the inputs exist as well.
        EXPECT_TRUE(waitUntil([screen] { return screen->saveButton() != nullptr; }));
        return screen;
    }

    static QVariantMap params()
    {
        QVariantMap p;
        p[s("groupId")] = s("g1");
        p[s("type")] = s("trip");
        p[s("groupName")] = s("Lisbon");
        p[s("currencies")] = QStringList{s("GBP"), s("EUR")};
        // No stored rate for the euro, so choosing it has to go through the stubbed lookup.
        p[s("exchangeRates")] = QVariantMap();
        p[s("baseCurrency")] = s("GBP");
        p[s("initialTitle")] = s("Tram");
        p[s("initialAmount")] = 12.5;
        return p;
    }

    QString me_, bob_;
    QStackedWidget stack_;
    QStringList banners_;
    std::shared_ptr<testing_support::Outcome<QVariant>> outcome_;
};

TEST_F(AddExpenseScreenTest, ShowsTheFormFilledFromWhatItWasOpenedWith)
{
    AddExpenseScreen* screen = push(params());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleInput()->text(), s("Tram"));
    EXPECT_EQ(screen->amountInput()->text(), s("12.50"));
    EXPECT_EQ(screen->amountLabel()->text(), s("Amount (£)"));
    EXPECT_EQ(screen->payerBox()->currentText(), s("Ann"));
    EXPECT_EQ(screen->currencySelector()->kind(), s("segments"));
    EXPECT_TRUE(screen->rateRow()->isHidden());
    // 12.50 shared equally between two people is 6.25 each.
    EXPECT_EQ(screen->splitEditor()->shareLabelOf(bob_)->text(), s("£6.25"));
    EXPECT_TRUE(screen->saveButton()->button()->isEnabled());
    EXPECT_EQ(screen->saveButton()->button()->text(), s("Save"));
    EXPECT_FALSE(screen->receiptSection()->attachButton()->isHidden());

    // Segments follow the order of the currencies passed in, so index 1 is the euro. It brings up
    // the rate row and changes the symbol in the amount label.
    screen->currencySelector()->segments().at(1)->click();
    EXPECT_FALSE(screen->rateRow()->isHidden());
    EXPECT_EQ(screen->rateRow()->caption()->text(), s("1 EUR = __ GBP"));
    EXPECT_EQ(screen->amountLabel()->text(), s("Amount (€)"));
    ASSERT_TRUE(waitUntil([screen] { return screen->rateRow()->input()->text() == s("1.1700"); }));
    EXPECT_EQ(screen->rateRow()->tag()->text(), s("BoE"));
}

TEST_F(AddExpenseScreenTest, AnEmptyTitleIsExplainedAndASavePopsWithTrue)
{
    AddExpenseScreen* screen = push(params());
    ASSERT_NE(screen, nullptr);
    screen->titleInput()->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so the state is emptied explicitly
    // as well. The key clicks further down count as editing.
    screen->state().setTitle(QString());
    screen->saveButton()->button()->click();
    ASSERT_TRUE(waitUntil([screen] { return !screen->titleErrorLabel()->isHidden(); }));
    EXPECT_EQ(screen->titleErrorLabel()->text(), s("Please enter a title"));
    EXPECT_FALSE(outcome_->done);

    screen->titleInput()->setFocus();
    QTest::keyClicks(screen->titleInput(), s("Tram"));
    EXPECT_TRUE(screen->titleErrorLabel()->isHidden());
    // Ann and Bob are unticked in turn, leaving nobody to share the cost, which disables saving.
    // Ticking Bob again makes him bear the whole 12.50.
    screen->splitEditor()->tickOf(me_)->click();
    screen->splitEditor()->tickOf(bob_)->click();
    EXPECT_FALSE(screen->saveButton()->button()->isEnabled());
    EXPECT_EQ(screen->splitEditor()->errorLabel()->text(), s("No users selected"));
    screen->splitEditor()->tickOf(bob_)->click();
    ASSERT_TRUE(screen->saveButton()->button()->isEnabled());
    screen->saveButton()->button()->click();
    ASSERT_TRUE(waitUntil([this] { return outcome_->done; }));
    ASSERT_TRUE(outcome_->value.has_value());
    EXPECT_TRUE(outcome_->value->toBool());
    const auto expenses = await(store().collection(s("groups/g1/expenses")).get()).docs();
    ASSERT_EQ(expenses.size(), 1u);
    const auto splits = await(store().collection(s("groups/g1/expenses/") + expenses.front().id() + s("/splits")).get()).docs();
    // The payer, left out, still holds the (empty) rounding remainder.
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(read(s("groups/g1/expenses/") + expenses.front().id() + s("/splits/") + bob_).at(s("shareAmount")).toDouble(), 12.5);
    EXPECT_EQ(read(s("groups/g1/expenses/") + expenses.front().id() + s("/splits/") + me_).at(s("shareAmount")).toDouble(), 0);
}

TEST_F(AddExpenseScreenTest, WhileSavingBackAndTheReceiptButtonsWaitForTheSave)
{
    // Registered before the screen is pushed, so that its save goes through commits the test can
    // hold. The engine uses the fixture's database file and therefore sees the same group.
    auto engine = std::make_shared<expenses_test_support::HeldCommitEngine>(filePath());
    registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
        std::make_shared<docstore::DocumentStore>(engine));
    AddExpenseScreen* screen = push(params());
    ASSERT_NE(screen, nullptr);
    const QByteArray pdf("%PDF-1.4\n%%EOF\n");
    // Handed to the state directly, which avoids the file dialog.
    screen->state().takeReceipt(receipt_files::prepare(pdf));
    ASSERT_FALSE(screen->receiptSection()->removeButton()->isHidden());
    EXPECT_TRUE(screen->header()->backButton()->isEnabled());

    engine->holdNextCommit();
    screen->saveButton()->button()->click();
    ASSERT_TRUE(waitUntil([&] { return engine->isCommitWaiting(); }));
    EXPECT_FALSE(screen->header()->backButton()->isEnabled());
    EXPECT_FALSE(screen->receiptSection()->removeButton()->isEnabled());
    EXPECT_FALSE(screen->receiptSection()->changeButton()->isEnabled());
    // click() on a disabled button does nothing, so these two presses must neither pop the screen
    // nor drop the receipt. Processing events afterwards gives a queued pop the chance to show up
    // before the checks.
    screen->header()->backButton()->click();
    screen->receiptSection()->removeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome_->done);
    EXPECT_EQ(Navigator::instance().top(), screen);

    engine->release(true);
    ASSERT_TRUE(waitUntil([this] { return outcome_->done; }));
    ASSERT_TRUE(outcome_->value.has_value());
    EXPECT_TRUE(outcome_->value->toBool());
    const auto expenses = await(store().collection(s("groups/g1/expenses")).get()).docs();
    ASSERT_EQ(expenses.size(), 1u);
    const QString path = expenses.front().data().at(s("receiptStoragePath")).toString();
    // The receipt is still stored under the path the expense names, so the press on Remove during
    // the save did not delete it.
    EXPECT_EQ(await(storage_->getData(path)), pdf);
}

// Scrolling down the form over "Paid by" once changed who paid.
TEST_F(AddExpenseScreenTest, TheWheelOverTheFormChangesNoField)
{
    // A lower window than in the other tests, so that the form has to scroll.
    stack_.resize(480, 420);
    AddExpenseScreen* screen = push(params());
    ASSERT_NE(screen, nullptr);
    // The helper returns how many fields it tried. Requiring at least three keeps the test from
    // passing because it found none.
    EXPECT_GE(testing_support::expectWheelChangesNoField(screen), 3) << "paid by, rounding and the split mode";
    EXPECT_EQ(screen->payerBox()->currentText(), s("Ann"));
}

} // namespace
