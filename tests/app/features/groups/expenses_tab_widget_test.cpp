/*
 * Drives a real ExpensesTab inside a shown window, with one signed-in user who owns one trip
 * group. Each expense is written through the repository and mirrored into a local ledger, and
 * show() builds a view from that ledger and hands it to the tab, so expenses added after a show()
 * stay unseen until the next one. Tests then act through the list's signals, the tab's setters or
 * its buttons, and check the model, the labels, the stored documents and the banner texts gathered
 * along the way.
 */
#include "app/features/groups/ledger/expenses_tab.h"

#include "app/features/expenses/screens/expense_detail_screen.h"

#include "app/features/groups/ledger/expenses_tab_list.h"
#include "app/features/groups/ledger/expenses_tab_parts.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/category_picker.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

class ExpensesTabTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ana@example.org")).uid;
        groupId_ = await(GroupRepository().createGroup(s("Trip"), GroupType::trip));
        window_.resize(480, 800);
        auto* column = new QVBoxLayout(&window_);
        tab_ = new ExpensesTab(&window_);
        // The selection bar comes from the tab but is laid out by its host, outside the tab, so
        // the fixture has to place it as a screen would.
        column->addWidget(tab_->selectionBar());
        column->addWidget(tab_);
        // isVisible() is true only when every ancestor is shown as well; without this the checks
        // on the bar and its buttons would fail whatever the tab did.
        window_.show();
        BannerQueue::instance().attach(&window_);
        // The window is the connection's context object, so the connection ends with it, although
        // the queue is an instance shared by all tests.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_,
            [this](const QString& t) { banners_ << t; });
    }
    void TearDown() override
    {
        // The queue outlives the fixture, so it is emptied and detached while window_ still
        // exists.
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Stores an expense paid by the user and split wholly to the user, so paid and owed amounts
    // are equal. The tab is not refreshed; call show() afterwards.
    QString add(const char* title, double amount, const char* category = "FOOD_GROCERIES")
    {
        Expense e;
        e.houseId = groupId_;
        e.title = s(title);
        e.totalAmount = amount;
        e.paidBy = me_;
        e.expenseDate = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
        e.category = s(category);
        // The id is known only after the write and has to be set before the copy below, because
        // the split refers to it and rowOf() searches by it.
        e.id = await(expenses_.addExpense(groupId_, e));
        ledger_.expenses.push_back(e);
        ledger_.splits.emplace_back(e.id + s("_me"), e.id, me_, amount);
        return e.id;
    }
    // Rebuilds the whole view from ledger_, never from the store. A second call therefore acts as
    // the next load, with whatever flags and expenses changed in between.
    void show(bool archived = false, bool admin = true)
    {
        GroupLedgerSettings settings;
        settings.groupId = groupId_;
        settings.groupName = s("Trip");
        settings.isArchived = archived;
        settings.members = {me_};
        if (admin)
            settings.admins = {me_};
        User profile(me_, s("ana@example.org"), s("ana@example.org"));
        // This name, not the address, is what the member totals and the share label are expected
        // to show.
        profile.displayName = s("Ana");
        ledger_.profiles = {profile};
        tab_->setView(buildGroupLedgerView(settings, ledger_, me_));
    }
    // Finds the row an expense has at this moment, so tests do not depend on the list's order.
    // Gives -1 when no row holds the expense, for instance when a filter hides it.
    int rowOf(const QString& id) const
    {
        for (int r = 0; r < tab_->listModel()->rowCount(); ++r) {
            if (tab_->listModel()->tile(r).expenseId == id)
                return r;
        }
        return -1;
    }
    // Reads the category back from the stored document rather than from ledger_, which a bulk
    // change does not touch. A missing field gives an empty string.
    QString category(const QString& id)
    {
        const docstore::Map data = read(s("groups/") + groupId_ + s("/expenses/") + id);
        const auto it = data.find(s("category"));
        return it == data.end() ? QString() : it->second.toString();
    }

    QString me_;
    QString groupId_;
    FirestoreExpenseRepository expenses_;
    // What the tab is told exists. A change made only in the store does not show up here, which
    // the failing bulk change relies on.
    GroupLedgerData ledger_;
    QWidget window_;
    // Owned by window_ through Qt parentage, so it is not deleted by hand.
    ExpensesTab* tab_ = nullptr;
    QStringList banners_;
};

// The selection goes from {a} to {a, b}, then to {b}, then to nothing, and the last step alone
// ends the mode.
TEST_F(ExpensesTabTest, DeselectingTheLastExpenseEndsMultiSelect)
{
    const QString a = add("Hotel", 80);
    const QString b = add("Taxi", 20);
    show();
    // Created after show(), so it counts only mode changes caused by the presses below.
    QSignalSpy mode(tab_, &ExpensesTab::selectionModeChanged);
    ExpenseSelectionBar* bar = tab_->selectionBar();
    EXPECT_FALSE(bar->isVisible());

    emit tab_->listView()->expenseLongPressed(rowOf(a));
    ASSERT_TRUE(tab_->selectionMode());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->title(), s("1 selected"));
    EXPECT_EQ(bar->cancelButton()->toolTip(), s("Cancel"));
    EXPECT_TRUE(bar->changeCategoryButton()->isVisible());
    // While selecting, a tap toggles instead of opening the expense.
    emit tab_->listView()->expenseTapped(rowOf(b));
    EXPECT_EQ(bar->title(), s("2 selected"));
    // A long press on a selected row leaves it selected, where a tap would remove it: the count
    // stays at 2.
    emit tab_->listView()->expenseLongPressed(rowOf(a));
    EXPECT_EQ(tab_->selectedExpenseIds().size(), 2);
    emit tab_->listView()->expenseTapped(rowOf(a));
    EXPECT_TRUE(tab_->selectionMode());
    emit tab_->listView()->expenseTapped(rowOf(b));
    EXPECT_FALSE(tab_->selectionMode());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(tab_->listModel()->selectionMode());
    // Five presses give two signals, one on entering and one on leaving; changes within the
    // selection do not report a mode change.
    ASSERT_EQ(mode.count(), 2);
    EXPECT_TRUE(mode[0][0].toBool());
    EXPECT_FALSE(mode[1][0].toBool());

    // "Cancel" ends it with a selection left.
    tab_->enterSelectionMode(a);
    bar->cancelButton()->click();
    EXPECT_FALSE(tab_->selectionMode());
    EXPECT_TRUE(tab_->selectedExpenseIds().isEmpty());
}

TEST_F(ExpensesTabTest, AnArchivedGroupHasNoMultiSelect)
{
    add("Hotel", 80);
    show(/*archived=*/true);
    emit tab_->listView()->expenseLongPressed(0);
    EXPECT_FALSE(tab_->selectionMode());
    // Selecting, then the group is archived: the next load ends it.
    show(false);
    emit tab_->listView()->expenseLongPressed(0);
    EXPECT_TRUE(tab_->selectionMode());
    // Same expenses, only the archived flag differs: setView() itself has to drop a running
    // selection.
    show(true);
    EXPECT_FALSE(tab_->selectionMode());
}

TEST_F(ExpensesTabTest, BulkCategoryChangeWritesTheSelectedExpenses)
{
    const QString a = add("Hotel", 80);
    const QString b = add("Taxi", 20);
    // Left unselected as the control: its category must survive the bulk change.
    const QString c = add("Lunch", 12);
    show();
    QSignalSpy changed(tab_, &ExpensesTab::categoriesChanged);
    tab_->enterSelectionMode(a);
    tab_->toggleExpenseSelection(b);
    EXPECT_TRUE(await(tab_->writeBulkCategory(s("TRAVEL_FLIGHTS"))));
    EXPECT_EQ(category(a), s("TRAVEL_FLIGHTS"));
    EXPECT_EQ(category(b), s("TRAVEL_FLIGHTS"));
    EXPECT_EQ(category(c), s("FOOD_GROCERIES"));
    // One signal for the whole batch, not one for each of the two expenses.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tab_->selectionMode());
    // Success is reported by the signal and the result alone; only a failure raises a banner.
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(ExpensesTabTest, AFailedBulkChangeKeepsTheSelectionAndWritesNothing)
{
    const QString a = add("Hotel", 80);
    const QString gone = add("Taxi", 20);
    show();
    // Deleted from the store only. The view still lists it, so it can be selected, and the write
    // then meets a document that is gone.
    await(expenses_.deleteExpense(groupId_, gone));
    QSignalSpy changed(tab_, &ExpensesTab::categoriesChanged);
    tab_->enterSelectionMode(a);
    tab_->toggleExpenseSelection(gone);

    EXPECT_FALSE(await(tab_->writeBulkCategory(s("TRAVEL_FLIGHTS"))));
    // One batch: the expense that exists did not change either.
    EXPECT_EQ(category(a), s("FOOD_GROCERIES"));
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_[0].startsWith(s("Failed to update categories: "))) << banners_[0].toStdString();
    // The prefix alone would also pass the check above; some error text has to follow it.
    EXPECT_GT(banners_[0].size(), s("Failed to update categories: ").size());
    EXPECT_TRUE(tab_->selectionMode());
    // Both ids stay selected, the deleted one too, so the same choice can be tried again.
    EXPECT_EQ(tab_->selectedExpenseIds(), (QSet<QString>{a, gone}));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ExpensesTabTest, AnExpenseOpensItsDetailPageAndAnEditAsksForAReload)
{
    auto* stack = new QStackedWidget(&window_);
    // A root page, so that the detail page is pushed on top of something and pop() has a page to
    // return to.
    stack->addWidget(new QWidget);
    Navigator::instance().attach(stack);
    add("Hotel", 80);
    show();
    // 80 passes a minimum of 10, so the row stays listed while a filter is active. That active
    // filter is what makes the edit below raise a banner.
    tab_->setMinAmountText(s("10"));
    QSignalSpy edited(tab_, &ExpensesTab::expenseEdited);
    const auto detailShown = [] { return qobject_cast<ExpenseDetailScreen*>(Navigator::instance().top()) != nullptr; };

    emit tab_->listView()->expenseTapped(0);
    ASSERT_TRUE(waitUntil(detailShown));
    // Closed without a change: nothing to reload, nothing to say.
    Navigator::instance().pop(QVariant(false));
    // The condition is never true, so this runs the event loop for the full time-out and gives a
    // late signal the chance to arrive before the count is checked for zero.
    waitUntil([] { return false; }, 20);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_TRUE(banners_.isEmpty());

    emit tab_->listView()->expenseTapped(0);
    ASSERT_TRUE(waitUntil(detailShown));
    // The popped value tells the tab whether the expense was changed: true asks for a reload,
    // false above did not.
    Navigator::instance().pop(QVariant(true));
    EXPECT_TRUE(waitUntil([&] { return edited.count() == 1; }));
    EXPECT_EQ(banners_, QStringList{s("Filters active — edited expense may not be visible.")});
    Navigator::instance().popUntilRoot();
}

TEST_F(ExpensesTabTest, TheWheelOverTheListScrollsThePage)
{
    for (int i = 0; i < 12; ++i)
        add("Lunch", 10 + i);
    show();
    QScrollBar* page = tab_->verticalScrollBar();
    // The scroll range is set once the layout has run. With a maximum of 0 the page could not move
    // and the check below would prove nothing.
    ASSERT_TRUE(waitUntil([page] { return page->maximum() > 0; }));
    QWidget* rows = tab_->listView()->viewport();
    const QPoint at(20, 20);
    // A vertical angle delta of -120 is one notch of a common wheel, turned towards the user,
    // which scrolls down.
    QWheelEvent wheel(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // Sent to the list's viewport, where the wheel event over a row arrives first; the list has to
    // pass it on to the page.
    QCoreApplication::sendEvent(rows, &wheel);
    EXPECT_GT(page->value(), 0);
    EXPECT_EQ(tab_->listView()->verticalScrollBar()->value(), 0);
}

TEST_F(ExpensesTabTest, TheBulkSheetAppliesOnlyAChosenCategory)
{
    CategoryPickerSheet one(1);
    CategoryPickerSheet three(3);
    EXPECT_EQ(CategoryPickerSheet::titleFor(1), s("Change category for 1 expense"));
    EXPECT_EQ(CategoryPickerSheet::titleFor(3), s("Change category for 3 expenses"));
    EXPECT_FALSE(three.applyButton()->isEnabled());
    // Emitted by hand in place of a click in the picker. The sheet has to store the choice and
    // enable its button from this signal alone.
    emit three.picker()->categoryChanged(s("TRAVEL_HOTELS"));
    EXPECT_TRUE(three.applyButton()->isEnabled());
    EXPECT_EQ(three.chosen(), s("TRAVEL_HOTELS"));
}

TEST_F(ExpensesTabTest, TheFilterBannerFollowsOnlyDateAndAmountBounds)
{
    add("Hotel", 80);
    add("Taxi", 20);
    show();
    // The search narrows the list to Taxi, yet a search text does not count as a bound, so no
    // banner follows.
    tab_->setSearchQuery(s("taxi"));
    tab_->showFiltersBannerIfActive();
    EXPECT_TRUE(banners_.isEmpty());

    // Typed key by key, so the text passes through the box's own input handling. With a comma it
    // gives no minimum at all, not 1 or 15.
    QTest::keyClicks(tab_->minAmountBox(), s("1,5"));
    EXPECT_FALSE(tab_->filterState().minAmount.has_value());
    tab_->showFiltersBannerIfActive();
    EXPECT_TRUE(banners_.isEmpty());

    tab_->setMinAmountText(s("50"));
    // Hotel fails the search and Taxi, at 20, is below the minimum of 50, so no row is left.
    EXPECT_EQ(tab_->listModel()->rowCount(), 0);
    tab_->showFiltersBannerIfActive();
    ASSERT_EQ(banners_, QStringList{s("Filters active — edited expense may not be visible.")});
    Banner* banner = BannerQueue::instance().current();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->actionButton(), nullptr);
    EXPECT_EQ(banner->actionButton()->text(), s("Clear filters"));
    banner->actionButton()->click();
    // Waited for because the boxes may be cleared only after click() has returned.
    EXPECT_TRUE(waitUntil([&] { return tab_->minAmountBox()->text().isEmpty(); }));
    EXPECT_FALSE(tab_->filterState().hasSearchBounds());
    // The search text stays.
    EXPECT_EQ(tab_->searchBox()->text(), s("taxi"));
    EXPECT_EQ(tab_->listModel()->rowCount(), 1);

    tab_->setToDate(QDate(2020, 1, 1));
    EXPECT_EQ(tab_->toDateButton()->text(), s("1 Jan 2020"));
    EXPECT_TRUE(tab_->toDateButton()->isActive());
    tab_->showFiltersBannerIfActive();
    // One banner from the minimum amount and one from the date: a single date bound is enough.
    EXPECT_EQ(banners_.size(), 2);
}

TEST_F(ExpensesTabTest, BadgesFiguresAndTotalsAsShown)
{
    show();
    // isVisibleTo() asks whether the label would show if the tab did, so the state of the window
    // above it plays no part.
    EXPECT_TRUE(tab_->emptyLabel()->isVisibleTo(tab_));
    EXPECT_EQ(tab_->emptyLabel()->text(), s("No expenses yet"));
    EXPECT_FALSE(tab_->memberTotals()->isVisibleTo(tab_));

    add("Hotel", 80, "TRAVEL_HOTELS");
    add("Lunch", 12);
    add("Dinner", 30, "FOOD_DINING");
    show();
    EXPECT_FALSE(tab_->emptyLabel()->isVisibleTo(tab_));
    // 80 + 12 + 30 = 122. The user paid all of it and owes all of it, hence the equal figures and
    // "Settled".
    EXPECT_EQ(tab_->tripTotalLabel()->text(), s("£122.00"));
    EXPECT_EQ(tab_->myTotalLabel()->text(), s("£122.00"));
    EXPECT_EQ(tab_->myLiabilityLabel()->text(), s("Settled"));
    QStringList texts;
    for (const QLabel* l : tab_->memberTotals()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_EQ(texts, (QStringList{s("Total paid by member"), s("Ana"), s("£122.00"), s("Total expense by member"),
                         s("Ana"), s("£122.00")}));

    EXPECT_EQ(tab_->viewSection()->count(), 0);
    tab_->setMyExpensesOnly(true);
    EXPECT_EQ(tab_->viewSection()->count(), 1);
    tab_->setAllocatedToFilter(me_);
    // Choosing a member replaces "my expenses only" instead of adding to it, so the count stays at
    // 1 and the older flag is off.
    EXPECT_EQ(tab_->viewSection()->count(), 1);
    EXPECT_FALSE(tab_->filterState().myExpensesOnly);
    EXPECT_EQ(tab_->listModel()->tile(0).shareLabel, s("Ana's share"));
    tab_->clearViewFilters();
    EXPECT_EQ(tab_->viewSection()->count(), 0);

    EXPECT_EQ(tab_->categorySection()->count(), 0);
    tab_->toggleCategory(s("FOOD"));
    EXPECT_EQ(tab_->categorySection()->count(), 1);
    // The parent category takes in its subcategories: Lunch is FOOD_GROCERIES and Dinner is
    // FOOD_DINING, while Hotel drops out.
    EXPECT_EQ(tab_->listModel()->rowCount(), 2);
    tab_->toggleSubcategory(s("FOOD_DINING"));
    tab_->toggleSubcategory(s("FOOD_GROCERIES"));
    // Two subcategories count as two; the parent chosen before is not counted as a third.
    EXPECT_EQ(tab_->categorySection()->count(), 2);
    tab_->clearCategory();
    EXPECT_EQ(tab_->categorySection()->count(), 0);
    EXPECT_EQ(tab_->listModel()->rowCount(), 3);
    // The figures are of the visible expenses, not of what the filters list.
    tab_->setSearchQuery(s("hotel"));
    EXPECT_EQ(tab_->listModel()->rowCount(), 1);
    EXPECT_EQ(tab_->tripTotalLabel()->text(), s("£122.00"));
}

// "Trip Total" leaves private expenses out while the member totals count
// them, and the totals follow the filters while the card does not: each
// difference is named where it shows, or the figures look wrong.
TEST_F(ExpensesTabTest, TheTripTotalAndTheMemberTotalsSayWhatTheyCount)
{
    add("Flights", 312.40, "TRAVEL_FLIGHTS");
    add("Dinner", 84.60, "FOOD_DINING");
    show();
    EXPECT_FALSE(tab_->tripTotalNoteLabel()->isVisibleTo(tab_));
    EXPECT_TRUE(tab_->memberTotals()->findChildren<QLabel*>(s("memberTotalsNote")).isEmpty());

    add("Spa afternoon", 65.00, "HEALTH_DOCTOR");
    // Set on the local copy only, after the write. That is enough because show() builds the view
    // from ledger_.
    ledger_.expenses.back().isPrivate = true;
    show();
    // 312.40 + 84.60 = 397.00 without the private 65.00; the member totals checked below include
    // it and reach 462.00.
    EXPECT_EQ(tab_->tripTotalLabel()->text(), s("£397.00"));
    ASSERT_TRUE(tab_->tripTotalNoteLabel()->isVisibleTo(tab_));
    EXPECT_EQ(tab_->tripTotalNoteLabel()->text(), s("Not counting 1 private expense"));
    QStringList texts;
    for (const QLabel* l : tab_->memberTotals()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(s("£462.00"))) << texts.join(s(" | ")).toStdString();

    tab_->setSearchQuery(s("dinner"));
    // Looked up anew after each change rather than kept, since the label exists only while a
    // filter is active.
    const QList<QLabel*> notes = tab_->memberTotals()->findChildren<QLabel*>(s("memberTotalsNote"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.front()->text(), s("Only the expenses listed above"));
    EXPECT_EQ(tab_->tripTotalLabel()->text(), s("£397.00"));
    tab_->setSearchQuery(QString());
    // findChildren() returns hidden labels too, so an empty result means the note is gone, not
    // merely out of sight.
    EXPECT_TRUE(tab_->memberTotals()->findChildren<QLabel*>(s("memberTotalsNote")).isEmpty());
}

} // namespace
