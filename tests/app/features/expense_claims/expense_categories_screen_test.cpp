/*
 * Operates the expense categories screen as a user would, with clicks, drags and answered dialogs,
 * and compares what it shows with what ends up in the user's stored document. The fixture signs a
 * user in, pins the clock and opens the screen; two helpers render the shown and the stored list
 * in the same notation so that they can be compared directly. A change shows at once while its
 * write is queued, so tests wait until no write is pending before they read the store. Commits can
 * be counted and held back to observe that queue. A dialog's answer must be installed before the
 * dialog opens.
 */
#include "app/features/expense_claims/screens/expense_categories_screen.h"
#include "app/shared/widgets/toggle_switch.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/spinner.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_categories_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Ids of custom categories end in this millisecond count, so a fixed clock makes them predictable.
const QDateTime kCategoriesNow = QDateTime::fromMSecsSinceEpoch(1774000000123);

QPushButton* categoriesButton(AppDialog& dialog, const char* objectName)
{
    return dialog.findChild<QPushButton*>(s(objectName));
}

class ExpenseCategoriesScreenTest : public AppFixture {
protected:
    // The base fixture comes first because signing up relies on it. The uid is kept since it names
    // the document, under "users/", that holds the list and the rate.
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kCategoriesNow);
        me_ = signUp(s("me@example.com")).uid;
    }
    // The responder goes first, as it may refer to local variables of a finished test. The screen
    // is destroyed before the base fixture is taken down, so it does not outlive what it was
    // working with.
    void TearDown() override
    {
        setAppDialogResponder({});
        screen_.reset();
        Clock::reset();
        AppFixture::TearDown();
    }

    // The screen shown and loaded.
    ExpenseCategoriesScreen& open()
    {
        screen_ = std::make_unique<ExpenseCategoriesScreen>();
        screen_->resize(1000, 800);
        screen_->show();
        // An `EXPECT` is used because the fatal `ASSERT` macros need a function that returns
        // nothing, and this one returns a reference. Loading goes on in the event loop, so the
        // rows can be used only after this wait.
        EXPECT_TRUE(waitUntil([&] { return !screen_->state()->isLoading(); }));
        return *screen_;
    }

    // A user without a document reads as an empty map, so tests can ask for a key before anything
    // has been written.
    Map profile() { return exists(u"users/"_s + me_) ? read(u"users/"_s + me_) : Map {}; }
    // The stored list's ids, in order, with an "off:" before the inactive ones.
    QStringList storedList()
    {
        // An empty result means that no list has been stored yet, which is how tests tell a screen
        // that was merely opened from one that was changed.
        QStringList out;
        const Map stored = profile();
        const auto it = stored.find(u"expenseCategories"_s);
        if (it == stored.end())
            return out;
        // The ids follow the order of the stored array and are not sorted here, so the array
        // itself must be in the right order.
        for (const Value& element : it->second.toArray()) {
            const Map& category = element.toMap();
            const QString id = category.at(u"id"_s).toString();
            out << (category.at(u"isActive"_s).toBool() ? id : u"off:"_s + id);
        }
        return out;
    }
    QStringList shownList() const
    {
        QStringList out;
        for (const ExpenseCategory& category : screen_->state()->categories())
            out << (category.isActive ? category.id : u"off:"_s + category.id);
        return out;
    }
    bool writesDone() const { return screen_->state()->pendingWrites() == 0; }

    // Answers the next dialog: fills `field` (when given) and presses the
    // button named `button`; the mileage switch is turned on when asked.
    void answerDialog(const char* field, QString text, const char* button, bool mileage = false)
    {
        // The values are captured by copy because the dialog opens only after this function has
        // returned. A null `field` leaves the text fields alone.
        setAppDialogResponder([field, text, button, mileage](AppDialog& dialog) {
            if (field)
                dialog.findChild<QLineEdit*>(s(field))->setText(text);
            if (mileage)
                dialog.findChild<ToggleSwitch*>(u"mileageCategorySwitch"_s)->click();
            // Pressing the button comes last, since it ends the dialog with whatever has been
            // filled in by then.
            categoriesButton(dialog, button)->click();
        });
    }

    // Held by pointer so that a test can destroy the screen partway through, while writes are
    // still waiting.
    std::unique_ptr<ExpenseCategoriesScreen> screen_;
    QString me_;
};

} // namespace

TEST_F(ExpenseCategoriesScreenTest, ANewUserSeesTheBuiltInListAndItsFirstChangeStoresAllOfIt)
{
    ExpenseCategoriesScreen& screen = open();
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Expense Categories"_s);
    EXPECT_EQ(screen.addButton()->toolTip(), u"Add category"_s);
    EXPECT_EQ(screen.hint()->text(), u"Drag to reorder · Toggle to enable/disable"_s);
    EXPECT_EQ(screen.mileageBannerLabel()->text(), u"Mileage rate: 45p/mile"_s);
    const std::vector<ExpenseCategoryRow*> rows = screen.rows();
    // Fatal, because the loop and the lines after it index the rows.
    ASSERT_EQ(rows.size(), 11u);
    const std::vector<ExpenseCategory> builtIn = ExpenseCategory::builtIn();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(builtIn[i].id.toStdString());
        EXPECT_EQ(rows[i]->nameLabel()->text(), builtIn[i].name);
        EXPECT_TRUE(rows[i]->activeSwitch()->isChecked());
        // Visibility is asked relative to the row, so the answer depends on the label's own
        // setting and not on whether the row is on display.
        EXPECT_EQ(rows[i]->mileageLabel()->isVisibleTo(rows[i]), builtIn[i].isMileage);
        EXPECT_EQ(rows[i]->avatar()->text(), iconGlyph(builtIn[i].icon()));
    }
    // Opening the screen writes nothing; the built-in list is only a default until the user
    // changes something.
    EXPECT_TRUE(storedList().isEmpty());

    // Switching "Car Mileage" off keeps it, greyed and switched off.
    ExpenseCategoryRow* car = rows[2];
    // One click on one row stores all eleven categories, not just the changed one, so from then on
    // the stored list is complete in itself.
    car->activeSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return writesDone() && storedList().size() == 11; }));
    EXPECT_EQ(screen.rows().size(), 11u);
    // The same widget is still in place after the change. Rows are reused and not rebuilt, which
    // is also why `car` can be clicked again below.
    EXPECT_EQ(screen.rows()[2], car);
    EXPECT_FALSE(car->activeSwitch()->isChecked());
    EXPECT_EQ(storedList()[2], u"off:car_mileage"_s);
    car->activeSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return writesDone() && storedList()[2] == u"car_mileage"_s; }));
    EXPECT_TRUE(car->activeSwitch()->isChecked());
}

TEST_F(ExpenseCategoriesScreenTest, TheHeaderOffersTheFourHelpSectionsWordForWord)
{
    // Compared in full, so the icon names, the titles, the wording and the order of the sections
    // are all fixed by this test.
    const std::vector<HelpSection> expected = {
        {u"toggle_on"_s, u"Enabling & Disabling"_s,
            u"Toggle the switch on any category to enable or disable it. Disabled categories will not appear in the expense entry dialog."_s},
        {u"drag_handle"_s, u"Reordering"_s,
            u"Drag the handle on the right to reorder categories. The order is reflected in the expense entry picker."_s},
        {u"directions_car"_s, u"Mileage Rate"_s,
            u"The blue banner at the top shows the current HMRC mileage reimbursement rate (pence per mile). Tap it to update to the current approved rate."_s},
        {u"add_circle_outline"_s, u"Custom Categories"_s,
            u"Tap + to add a custom category. Give it a name, and optionally flag it as a mileage category so distances are entered instead of amounts."_s},
    };
    ExpenseCategoriesScreen& screen = open();
    EXPECT_EQ(screen.header()->state().options().helpSections, expected);
}

TEST_F(ExpenseCategoriesScreenTest, DraggingTheFirstRowBelowTheThirdPutsItThirdAndRenumbersEveryone)
{
    ExpenseCategoriesScreen& screen = open();
    std::vector<ExpenseCategoryRow*> rows = screen.rows();
    QWidget* handle = rows[0]->dragHandle();
    QWidget* list = rows[0]->parentWidget();
    const QRect third = rows[2]->geometry();
    // The target lies 2 pixels under the third row, in the list's coordinates. The simulated mouse
    // events go to the handle and take positions relative to it, so the point has to be converted.
    const QPoint below = handle->mapFrom(list, QPoint(third.center().x(), third.bottom() + 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 4));
    // The move between press and release carries the drag, and all three events go to the handle,
    // as they would while a pressed button keeps the mouse with one widget.
    QTest::mouseMove(handle, below);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, below);

    ASSERT_TRUE(waitUntil([&] { return writesDone() && !storedList().isEmpty(); }));
    // Hotel goes from place 0 to place 2, train and car mileage each move up one, and taxi keeps
    // place 3.
    const QStringList order {u"train"_s, u"car_mileage"_s, u"hotel"_s, u"taxi"_s};
    EXPECT_EQ(shownList().mid(0, 4), order);
    EXPECT_EQ(storedList().mid(0, 4), order);
    EXPECT_EQ(screen.rows()[2]->nameLabel()->text(), u"Hotel"_s);
    const Map saved = profile();
    const docstore::Array& stored = saved.at(u"expenseCategories"_s).toArray();
    // The stored numbers must run 0, 1, 2 and so on in array order. Renumbering only the moved row
    // would leave two categories with the same place.
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].toMap().at(u"sortOrder"_s).toInteger(), qint64(i));

    // The handle alone drags: a press on the name moves nothing.
    const int commits = engine_->commits;
    // The rows are fetched again because the vector above still has the order from before the
    // drag.
    rows = screen.rows();
    QTest::mousePress(rows[0]->nameLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(rows[0]->nameLabel(), Qt::LeftButton, {}, below);
    // Gives a write that had been queued by mistake the chance to start, so the commit count below
    // would reveal it.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownList().mid(0, 4), order);
    EXPECT_EQ(engine_->commits, commits);

    // The row's own arrows move it by one, as its menu does.
    rows[3]->upButton()->click();
    // The row at place 3 was taxi; one step up makes it change places with hotel.
    EXPECT_EQ(shownList().mid(2, 2), (QStringList {u"taxi"_s, u"hotel"_s}));
    // The arrows are disabled at the ends, where a step would leave the list.
    EXPECT_FALSE(screen.rows()[0]->upButton()->isEnabled());
    EXPECT_FALSE(screen.rows()[10]->downButton()->isEnabled());
}

TEST_F(ExpenseCategoriesScreenTest, ReorderingFollowsTheDropConventionAndIgnoresPlacesOutsideTheList)
{
    // `to` names a gap in the list as it stands, so moving down loses one place: from 0 to 3 hotel
    // lands at 2, and from 1 to 2 train stays at 1. Moving up has no such shift. With eleven rows,
    // 11 is the gap after the last one and valid, while 12 and -1 are outside and ignored.
    struct Row {
        int from;
        int to;
        const char* firstFour;
    };
    // Each from the built-in order; `to` is counted before the removal.
    const std::vector<Row> rows = {
        {0, 3, "train car_mileage hotel taxi"},
        {3, 0, "taxi hotel train car_mileage"},
        {0, 11, "train car_mileage taxi parking"},
        {10, 0, "other hotel train car_mileage"},
        {1, 2, "hotel train car_mileage taxi"}, // where it stands
        {1, 1, "hotel train car_mileage taxi"},
        {0, 12, "hotel train car_mileage taxi"}, // past the end
        {-1, 2, "hotel train car_mileage taxi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        // An empty document removes the list stored by the previous row, so every case starts from
        // the built-in order.
        put(u"users/"_s + me_, Map {});
        // The state is used without a screen here; loading and reordering do not need the widgets.
        ExpenseCategoriesState state;
        await(state.load());
        // Taken after the preparation and the load, so that only commits caused by the reorder are
        // counted.
        const int commits = engine_->commits;
        int changes = 0;
        QObject::connect(&state, &ExpenseCategoriesState::changed, [&] { ++changes; });
        state.reorder(row.from, row.to);
        QStringList firstFour;
        // Four ids are enough to tell the moves apart: sending hotel to the very end shows up as
        // parking entering the fourth place.
        for (int i = 0; i < 4; ++i)
            firstFour << state.categories()[size_t(i)].id;
        EXPECT_EQ(firstFour.join(u' '), s(row.firstFour));
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(state.categories()[size_t(i)].sortOrder, i);
        // A move that moves nothing writes nothing.
        const bool moved = firstFour.join(u' ') != u"hotel train car_mileage taxi"_s;
        EXPECT_EQ(changes, moved ? 1 : 0);
        // The write happens in the background, so the commits can be compared only when the queue
        // is empty. For a move without effect it is empty already.
        ASSERT_TRUE(waitUntil([&] { return state.pendingWrites() == 0; }));
        EXPECT_EQ(engine_->commits - commits, moved ? 1 : 0);
    }
}

TEST_F(ExpenseCategoriesScreenTest, QuickSuccessiveChangesAreWrittenInTurnAndTheNewestListStays)
{
    ExpenseCategoriesScreen& screen = open();
    const int before = engine_->commits;
    // Commits now start but do not finish, which makes the queue visible.
    holdCommits();
    screen.rows()[0]->activeSwitch()->click();
    screen.rows()[1]->activeSwitch()->click();
    screen.state()->reorder(0, 3);
    // After the reorder the first row is train, not hotel, so this click switches train back on.
    // Hotel stays off, now at place 2, which gives the final order checked at the end.
    screen.rows()[0]->activeSwitch()->click();
    // One write under way, the others waiting their turn.
    QCoreApplication::processEvents();
    // Only the first change has reached the store. Had the others been sent at the same time, an
    // older list could arrive last and overwrite a newer one.
    EXPECT_EQ(engine_->commits, before + 1);
    // The count includes the write under way as well as the three that wait.
    EXPECT_EQ(screen.state()->pendingWrites(), 4);
    const QStringList newest = shownList();
    releaseCommits();
    ASSERT_TRUE(waitUntil([&] { return writesDone(); }));
    // Each change gets its own write; the waiting ones are not merged into one.
    EXPECT_EQ(engine_->commits, before + 4);
    EXPECT_EQ(storedList(), newest);
    EXPECT_EQ(newest.mid(0, 4), (QStringList {u"train"_s, u"car_mileage"_s, u"off:hotel"_s, u"taxi"_s}));
}

TEST_F(ExpenseCategoriesScreenTest, AChangeMadeJustBeforeTheScreenClosesIsStillStored)
{
    ExpenseCategoriesScreen& screen = open();
    // Holding the commits makes sure that one write is unfinished and another has not begun when
    // the screen goes away.
    holdCommits();
    screen.rows()[4]->activeSwitch()->click();
    screen.rows()[5]->activeSwitch()->click();
    // This ends the life of the object behind `screen`, so from here on only the stored document
    // is consulted. The queued write has to survive without the screen.
    screen_.reset();
    releaseCommits();
    // Food was switched last, so its appearance shows that the second write got through. That
    // write carries the complete list, so parking must be off in it as well.
    ASSERT_TRUE(waitUntil([&] { return storedList().size() == 11 && storedList()[5] == u"off:food"_s; }));
    EXPECT_EQ(storedList()[4], u"off:parking"_s);
}

TEST_F(ExpenseCategoriesScreenTest, AddingACategoryNamesItFromTheTextAndTheTime)
{
    ExpenseCategoriesScreen& screen = open();
    const QString ms = QString::number(kCategoriesNow.toMSecsSinceEpoch());

    // Blanks only, or cancelled: nothing.
    answerDialog("categoryNameField", u"   "_s, "addButton");
    // The call returns once the dialog has been answered and its work is done, so the checks can
    // follow without a further wait.
    await(screen.addCustomCategory());
    answerDialog("categoryNameField", u"Gifts"_s, "cancelButton");
    await(screen.addCustomCategory());
    EXPECT_EQ(screen.rows().size(), 11u);
    EXPECT_TRUE(storedList().isEmpty());

    answerDialog("categoryNameField", u"  Hotel & Food "_s, "addButton");
    await(screen.addCustomCategory());
    ASSERT_EQ(screen.state()->categories().size(), 12u);
    // Copied, so that it stays valid whatever later happens to the list.
    const ExpenseCategory food = screen.state()->categories().back();
    // The text is trimmed and lowercased first. The space, the ampersand and the second space then
    // become one underscore each, and a last underscore joins the time: "hotel___food_" and the
    // milliseconds.
    EXPECT_EQ(food.id, u"hotel___food_"_s + ms);
    EXPECT_EQ(food.name, u"Hotel & Food"_s);
    EXPECT_FALSE(food.isMileage);
    EXPECT_TRUE(food.isActive);
    // The built-in categories take 0 to 10, so the new one goes to the end with 11.
    EXPECT_EQ(food.sortOrder, 11);
    // Awaited: stored by the time the dialog's work is done.
    EXPECT_EQ(storedList().size(), 12);

    answerDialog("categoryNameField", u"Van Hire"_s, "addButton", true);
    await(screen.addCustomCategory());
    ExpenseCategoryRow* van = screen.rows().back();
    EXPECT_EQ(van->categoryId(), u"van_hire_"_s + ms);
    EXPECT_EQ(van->nameLabel()->text(), u"Van Hire"_s);
    EXPECT_TRUE(van->mileageLabel()->isVisibleTo(van));
    // The id is not a built-in one, so the row shows the general receipt icon, even for a mileage
    // category.
    EXPECT_EQ(van->avatar()->text(), iconGlyph(u"receipt_long"_s));
    EXPECT_EQ(storedList().size(), 13);
    EXPECT_TRUE(profile().at(u"expenseCategories"_s).toArray().back().toMap().at(u"isMileage"_s).toBool());
}

TEST_F(ExpenseCategoriesScreenTest, CategoryIdsReplaceEveryOtherCharacterByOneUnderscore)
{
    struct Row {
        const char* name;
        const char* id;
    };
    // Only plain letters and digits remain, so "é" and the space in "Café 2" give two underscores.
    // The emoji takes two units in a `QString` but must give a single underscore, so characters
    // are counted and not units. "ÉTÉ" ends in two: one for the letter and one before the number.
    for (const Row& row : {Row {"Client Gifts", "client_gifts_7"}, Row {"Hotel & Food", "hotel___food_7"},
             Row {"Café 2", "caf__2_7"}, Row {"A😀B", "a_b_7"}, Row {"ÉTÉ", "_t__7"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExpenseCategoriesState::categoryIdFor(s(row.name), 7), s(row.id));
    }
}

TEST_F(ExpenseCategoriesScreenTest, OnlyAFiniteRateAboveZeroIsTaken)
{
    ExpenseCategoriesScreen& screen = open();
    // These fail for different reasons: not positive, not a number, empty, or not finite. "inf"
    // and "nan" are names of floating-point values and "1e999" exceeds the range of a double, so
    // it is not enough that a text looks numeric. "45p" must be refused as a whole, not read as
    // 45.
    for (const char* text : {"0", "-5", "abc", "", "  ", "inf", "nan", "45p", "1e999"}) {
        SCOPED_TRACE(text);
        answerDialog("mileageRateField", s(text), "saveButton");
        await(screen.editMileageRate());
        EXPECT_EQ(screen.mileageBannerLabel()->text(), u"Mileage rate: 45p/mile"_s);
        // A refused entry is not stored either, so the 45p on the banner is still the default and
        // not a saved rate.
        EXPECT_FALSE(profile().contains(u"expenseMileageRatePence"_s));
    }
    // The dialog opens with the rate without decimals.
    QString prefilled;
    // The references stay valid because the dialog is awaited below, within the lifetime of
    // `prefilled`. Cancelling leaves the rate as it was.
    setAppDialogResponder([&](AppDialog& dialog) {
        prefilled = dialog.findChild<QLineEdit*>(u"mileageRateField"_s)->text();
        EXPECT_EQ(dialog.title(), u"Mileage rate"_s);
        categoriesButton(dialog, "cancelButton")->click();
    });
    await(screen.editMileageRate());
    EXPECT_EQ(prefilled, u"45"_s);

    // Blanks around the number are tolerated, unlike the trailing letter in "45p".
    answerDialog("mileageRateField", u" 40 "_s, "saveButton");
    await(screen.editMileageRate());
    EXPECT_EQ(screen.mileageBannerLabel()->text(), u"Mileage rate: 40p/mile"_s);
    EXPECT_EQ(profile().at(u"expenseMileageRatePence"_s).toDouble(), 40.0);

    answerDialog("mileageRateField", u"42.6"_s, "saveButton");
    await(screen.editMileageRate());
    // Rounding is for display only: 42.6 reads as 43p on the banner, while the stored rate keeps
    // its decimal.
    EXPECT_EQ(screen.mileageBannerLabel()->text(), u"Mileage rate: 43p/mile"_s);
    EXPECT_EQ(profile().at(u"expenseMileageRatePence"_s).toDouble(), 42.6);

    // Clicking the banner opens the same dialog.
    bool asked = false;
    // This responder runs only if a dialog really opens, so `asked` can become true only through
    // the click on the banner. Dismissing lets that dialog finish without changing the rate.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked = dialog.title() == u"Mileage rate"_s;
        dialog.dismiss();
    });
    screen.mileageBanner()->click();
    ASSERT_TRUE(waitUntil([&] { return asked; }));
}

TEST_F(ExpenseCategoriesScreenTest, AFailedReadLeavesTheProgressIndicatorWithoutTheHeader)
{
    // Reads must fail before the screen is created, since it starts loading by itself. The helper
    // `open` is not used because it waits for loading to end, and here it does not.
    setReadsFail(true);
    screen_ = std::make_unique<ExpenseCategoriesScreen>();
    screen_->resize(1000, 800);
    screen_->show();
    // The load has been answered (with a failure) once the event loop ran.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // A failed load counts as still loading. Had the built-in list been shown instead, the next
    // change would have stored it over the user's real one.
    EXPECT_TRUE(screen_->state()->isLoading());
    EXPECT_TRUE(screen_->spinner()->isVisible());
    EXPECT_FALSE(screen_->header()->isVisible());
    EXPECT_TRUE(screen_->rows().empty());
}

TEST_F(ExpenseCategoriesScreenTest, TheStoredListAndRateAreWhatTheScreenOpensWithEvenWithAnIdTwice)
{
    Map stored;
    Map gifts;
    gifts[u"id"_s] = u"gifts_1"_s;
    gifts[u"name"_s] = u"Gifts"_s;
    gifts[u"isActive"_s] = false;
    gifts[u"sortOrder"_s] = qint64(0);
    // The built-in hotel entry has place 0; it is moved to 1 so that it stands between the two
    // copies of the other id.
    Map hotel = ExpenseCategory::builtIn()[0].toJson();
    hotel[u"sortOrder"_s] = qint64(1);
    // Written by hand or by an older build: the same id twice.
    Map again = gifts;
    again[u"name"_s] = u"Gifts again"_s;
    again[u"isActive"_s] = true;
    again[u"sortOrder"_s] = qint64(2);
    // The array has hotel first, but the places say 1, 0 and 2. The screen must follow
    // `sortOrder`, so the switched-off copy is expected at the top.
    stored[u"expenseCategories"_s] = docstore::Array {Value(hotel), Value(gifts), Value(again)};
    stored[u"expenseMileageRatePence"_s] = qint64(40);
    put(u"users/"_s + me_, stored);
    ExpenseCategoriesScreen& screen = open();
    EXPECT_EQ(shownList(), (QStringList {u"off:gifts_1"_s, u"hotel"_s, u"gifts_1"_s}));
    EXPECT_EQ(screen.mileageBannerLabel()->text(), u"Mileage rate: 40p/mile"_s);
    EXPECT_FALSE(screen.rows()[0]->activeSwitch()->isChecked());

    // Each copy has its own row, before and after a change.
    ASSERT_EQ(screen.rows().size(), 3u);
    // This is the second copy, "Gifts again". A change that looked up the category by id alone
    // would find the first copy and switch that one on instead.
    screen.rows()[2]->activeSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return writesDone(); }));
    EXPECT_EQ(shownList(), (QStringList {u"off:gifts_1"_s, u"hotel"_s, u"off:gifts_1"_s}));
    const std::vector<ExpenseCategoryRow*> rows = screen.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]->nameLabel()->text(), u"Gifts again"_s);
    // Counts the row widgets that are visible within the screen, wherever they hang, so a leftover
    // row from before the change would be noticed even if `rows` no longer listed it.
    int shown = 0;
    for (const ExpenseCategoryRow* row : screen.findChildren<ExpenseCategoryRow*>())
        shown += row->isVisibleTo(&screen) ? 1 : 0;
    EXPECT_EQ(shown, 3);
}

} // namespace expense_categories_screen_test
