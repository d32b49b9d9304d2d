/*
 * Runs the template detail screen as real widgets against an in-memory backend. A shared World
 * carries the data and failures a test wants and records the calls the backend receives, while
 * prompts replaced by the fixture turn banners, item dialogs and opened lists into strings. A test
 * usually prepares the World, opens the screen, delivers items through the handler the screen
 * subscribed with, then presses or clicks and compares rows, calls and strings. Work runs in
 * coroutines, so settle() stands between an action and the check of its result. The last test
 * builds the screens from their routes instead.
 */
#include "tests/app/features/shopping/shopping_list_detail_fixture.h"

#include "app/features/shopping/screens/product_groups_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/features/shopping/shopping_feature.h"
#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/shared/utils/screen_registry.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_header.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <QCoro/QCoroSignal>

namespace shopping_template_detail_test {

using namespace orvello;
using shopping_detail_test::group;
using shopping_detail_test::rowTexts;
using shopping_detail_test::settle;
using testing_support::s;

// Held by shared_ptr from both the fixture and the backend, so a test can change answers while the
// screen is open and still read the calls after the screen is gone.
struct World {
    QStringList calls;
    // Empty until the screen subscribes, which is what open() waits for before a test may deliver
    // items.
    ShoppingRepository::TemplateItemsHandler onItems;
    ShoppingRepository::ErrorHandler onError;
    std::vector<ProductGroup> groups;
    std::vector<ShoppingList> lists;
    QStringList layout;
    bool groupsFail = false;
    // Read after the gate has opened, so it decides the outcome of a write that is already
    // waiting.
    bool writeFails = false;
    // While set, writes wait until it changes its object name.
    std::shared_ptr<testing_support::TestGate> gate;
};

class FakeBackend : public ShoppingTemplateDetailBackend {
public:
    explicit FakeBackend(std::shared_ptr<World> w)
        : w_(std::move(w))
    {
    }
    // Delivers nothing by itself: it keeps the handlers for the test to call, so the screen stays
    // in its loading state until deliver() runs. The returned registration is default-constructed
    // and refers to no stream.
    docstore::ListenerRegistration streamTemplateItems(QString templateId,
        ShoppingRepository::TemplateItemsHandler onItems, ShoppingRepository::ErrorHandler onError) override
    {
        w_->calls << s("stream ") + templateId;
        w_->onItems = std::move(onItems);
        w_->onError = std::move(onError);
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override { co_return QStringList{s("milk")}; }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override
    {
        // Thrown inside a coroutine, so the error reaches the caller when it awaits the task, as a
        // failed read would, and not at the call itself.
        if (w_->groupsFail)
            throw std::runtime_error("unavailable");
        auto answer = w_->groups;
        co_return answer;
    }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override
    {
        auto answer = w_->lists;
        co_return answer;
    }
    QCoro::Task<QStringList> getShopLayout(QString shopName) override
    {
        w_->calls << s("layout ") + shopName;
        auto answer = w_->layout;
        co_return answer;
    }
    // The order is joined with commas, so a group with an empty id shows as nothing between two
    // commas, as in "save Tesco [d,,b]".
    QCoro::Task<> saveShopLayout(QString shopName, QStringList order) override
    {
        w_->calls << s("save ") + shopName + s(" [") + order.join(QLatin1Char(',')) + s("]");
        co_return;
    }
    QCoro::Task<> updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) override
    {
        // Waiting comes before recording, so a write that fails in wait() leaves no entry in
        // calls. The tests rely on this when they count writes that went through.
        co_await wait();
        w_->calls << s("update %1 %2 %3 %4").arg(templateId, name, shopName, shoppingPeriodName(period));
    }
    QCoro::Task<QString> createList(QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options) override
    {
        co_await wait();
        // An option that was not set is written as "-", which lets a test prove that household and
        // group were left out and not merely ignored.
        w_->calls << s("create %1|%2|%3 template=%4 household=%5 group=%6")
                         .arg(name, shoppingPeriodName(period), shopName, options.templateId.value_or(s("-")),
                             options.householdId.value_or(s("-")), options.groupId.value_or(s("-")));
        co_return s("NEW");
    }

private:
    // Common to both template writes: holds them at the gate, if there is one, and then fails them
    // if asked to. Without a gate and without writeFails it returns without suspending.
    QCoro::Task<> wait()
    {
        // The local copy keeps the gate alive while this coroutine is suspended on its signal,
        // even if the test resets or replaces w->gate meanwhile.
        std::shared_ptr<testing_support::TestGate> gate = w_->gate;
        if (gate)
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        if (w_->writeFails)
            throw std::runtime_error("permission-denied");
    }
    std::shared_ptr<World> w_;
};

ShoppingTemplateItem item(const char* id, const char* name, qint64 sortOrder)
{
    ShoppingTemplateItem i;
    i.id = s(id);
    i.name = s(name);
    i.sortOrder = sortOrder;
    return i;
}

// The template name differs from the period's label on purpose of the checks: a proposed list name
// of "Tesco Weekly" can then only come from shop and period, not from "Weekly shop".
ShoppingTemplateArgs templateArgs()
{
    return {s("T1"), s("Weekly shop"), s("Tesco"), ShoppingPeriod::weekly};
}

// Order matters in the tests built on this: whatever the screen reads while loading (groups,
// layout, groupsFail) is set on w before open(), and deliver() works only after open() has seen
// the subscription.
class TemplateScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w->groups = {group("d", "Dairy", 1, {s("milk"), s("cheese")}), group("b", "Bakery", 2, {s("bread")})};
    }
    void open()
    {
        screen = std::make_unique<ShoppingTemplateDetailScreen>(templateArgs(), std::make_unique<FakeBackend>(w));
        ShoppingTemplateDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        prompts.editItem = [this](ShoppingItemDialogContext context, ShoppingTemplateItem i) -> QCoro::Task<> {
            dialogs << s("edit ") + i.id + s(" in ") + context.containerId;
            co_return;
        };
        prompts.deleteItem = [this](ShoppingItemDialogContext, ShoppingTemplateItem i) -> QCoro::Task<> {
            dialogs << s("delete ") + i.id;
            co_return;
        };
        prompts.openList = [this](ShoppingCreatedList list) {
            opened << s("%1|%2|%3|%4").arg(list.id, list.name, list.shopName, shoppingPeriodName(list.period));
        };
        // Replaced before the screen is shown, so banners, item dialogs and opened lists end up in
        // the string lists from the start.
        screen->state()->setPrompts(std::move(prompts));
        screen->resize(420, 800);
        screen->show();
        // deliver() calls this handler directly, and it is empty until the screen has subscribed.
        ASSERT_TRUE(testing_support::waitUntil([this] { return bool(w->onItems); }));
        settle();
    }
    void deliver(const std::vector<ShoppingTemplateItem>& all)
    {
        w->onItems(all);
        settle();
    }
    QStringList rows() const { return rowTexts(*screen->state()->grouping()); }
    // Finds the first row whose display text equals the given text exactly and returns its centre
    // in the list's viewport. A missing row is reported as a failure but does not stop the test;
    // the point returned is then (0, 0).
    QPoint rowCentre(const QString& text) const
    {
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            if (screen->model()->index(r).data().toString() == text)
                return screen->listView()->visualRect(screen->model()->index(r)).center();
        ADD_FAILURE() << "no row " << text.toStdString();
        return {};
    }
    // Same search as rowCentre(), but a missing row gives an empty rectangle and reports nothing
    // here.
    QRect rowRect(const QString& text) const
    {
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            if (screen->model()->index(r).data().toString() == text)
                return screen->listView()->visualRect(screen->model()->index(r));
        return {};
    }
    // Opens a details dialog and hands it back while it waits.
    AppDialog* openDetails(bool creating)
    {
        // Started in the background because the dialog's coroutine is still pending while the
        // dialog is open; awaiting it here would keep the test from pressing its buttons. If no
        // dialog appeared the result is null, which callers check first.
        runInBackground(creating ? screen->createListDialog() : screen->editTemplateDialog(), s("test"));
        settle();
        return qobject_cast<AppDialog*>(screen->openDialog());
    }
    static QPushButton* confirmOf(AppDialog* dialog) { return dialog->findChild<QPushButton*>(s("confirmButton")); }
    static QPushButton* cancelOf(AppDialog* dialog) { return dialog->findChild<QPushButton*>(s("cancelButton")); }

    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<ShoppingTemplateDetailScreen> screen;
    QStringList banners;
    QStringList dialogs;
    QStringList opened;
};

TEST_F(TemplateScreenTest, GroupsTemplateItemsLikeTheListWithoutProgressOrBasket)
{
    // The saved layout names Bakery only. Dairy is not in it and follows, although its sortOrder
    // of 1 is lower than Bakery's 2, and items without a group come last under Other.
    w->layout = {s("b")};
    open();
    EXPECT_EQ(screen->body()->currentWidget(), screen->spinnerPage());
    // Delivered out of order and in mixed case: "Milk" is filed by the group entry "milk", and
    // within Dairy it precedes "cheese" because its sortOrder is 1 against 3.
    deliver({item("3", "cheese", 3), item("1", "Milk", 1), item("2", "bread", 2), item("4", "Soap", 4)});
    EXPECT_EQ(screen->body()->currentWidget(), screen->listView());
    EXPECT_EQ(rows(), (QStringList{s("# Bakery"), s("bread"), s("# Dairy"), s("Milk"), s("cheese"), s("# Other"), s("Soap")}));
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Weekly shop"));
    EXPECT_EQ(screen->header()->secondLineLabel()->text(), s("Tesco · Weekly"));
    EXPECT_EQ(screen->state()->items().front().name, s("Milk")) << "items by sortOrder";

    // A–Z, collapsing and reorder are the list screen's.
    screen->sortButton()->click();
    // Pressing a group header collapses it: its two items vanish from the rows and the header
    // shows their number, "Dairy (2)".
    screen->pressAt(rowCentre(s("Dairy")));
    EXPECT_EQ(rows(), (QStringList{s("# Bakery"), s("bread"), s("# Dairy (2)"), s("# Other"), s("Soap")}));
    screen->reorderButton()->click();
    EXPECT_EQ(screen->reorderButton()->toolTip(), s("Reordering groups (tap to finish)"));
    EXPECT_EQ(rows().front(), s("hint"));
    // The template's order is the shop's: the lists of Tesco read it too.
    screen->dragBlock(rowCentre(s("Bakery")), rowCentre(s("Soap")));
    settle();
    EXPECT_TRUE(w->calls.contains(s("save Tesco [d,,b]"))) << w->calls.join(s("; ")).toStdString();
}

TEST_F(TemplateScreenTest, ALoadFailureIsSilentAndLeavesTheItemsUngrouped)
{
    w->groupsFail = true;
    open();
    deliver({item("1", "milk", 1), item("2", "bread", 2)});
    // Without groups there are no headers at all, not even Other; the items still show in their
    // own order.
    EXPECT_EQ(rows(), (QStringList{s("milk"), s("bread")}));
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(TemplateScreenTest, AnEmptyTemplateOffersTheProductGroupImport)
{
    open();
    // An empty delivery is an answer, so the body moves from the spinner to the empty state;
    // before it, the screen could not tell empty from still loading.
    deliver({});
    EXPECT_EQ(screen->body()->currentWidget(), screen->emptyState());
    ASSERT_NE(screen->emptyImportButton(), nullptr);
    EXPECT_EQ(screen->emptyImportButton()->text(), s("Import from product group"));
    // The hint spans the page and shows every line it wraps to.
    QLabel* hint = nullptr;
    for (QLabel* label : screen->emptyState()->findChildren<QLabel*>())
        if (label->text() == s("Tap + to add items, or import from a product group"))
            hint = label;
    ASSERT_NE(hint, nullptr);
    // Three times the width open() gives the screen, so a hint that kept a narrow column would
    // fail the half-width check below.
    screen->resize(1260, 700);
    settle();
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GE(hint->width(), screen->emptyState()->width() / 2);
    QStringList labels;
    // Separators are turned into "-", so the comparison covers their place in the menu as well as
    // the order of the actions.
    for (QAction* action : screen->importMenu()->actions())
        labels << (action->isSeparator() ? s("-") : action->text());
    EXPECT_EQ(labels, (QStringList{s("From product group"), s("From shopping list"), s("Paste text"), s("Import from CSV"),
                          s("-"), s("Export as CSV")}));
    EXPECT_EQ(screen->createListButton()->toolTip(), s("Create active list from template"));
    EXPECT_EQ(screen->editButton()->toolTip(), s("Edit template details"));
}

TEST_F(TemplateScreenTest, RowsOpenTheTemplateDialogsAndAPlainPressDoesNothing)
{
    open();
    deliver({item("1", "milk", 1), item("2", "bread", 2)});
    const QRect row = rowRect(s("milk"));
    ShoppingItemTileData tile = screen->model()->tileAt(screen->listView()->indexAt(row.center()).row());
    EXPECT_TRUE(tile.templateRow);
    // This first press hits the middle of the row, outside the edit and remove areas. It must
    // leave no trace, so dialogs holds exactly the two entries made by the presses after it.
    screen->pressAt(row.center());
    screen->pressAt(ShoppingItemTile::editRect(row, tile).center());
    screen->pressAt(ShoppingItemTile::removeRect(row, tile).center());
    settle();
    EXPECT_EQ(dialogs, (QStringList{s("edit 1 in T1"), s("delete 1")}));

    // A held press selects; the bar's buttons act on the selection in its order.
    screen->longPressAt(rowCentre(s("bread")));
    screen->pressAt(rowCentre(s("milk")));
    EXPECT_TRUE(screen->selectionBar()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->header()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->fab()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->bulkCategoryButton()->isEnabled());
    // Ids come in the order of pressing: bread (2) was held first and milk (1) added by a plain
    // press, while the list itself shows milk first.
    EXPECT_EQ(screen->state()->selectedIds(), (QStringList{s("2"), s("1")}));
    ASSERT_EQ(screen->state()->selectedItems().size(), 2u);
    EXPECT_EQ(screen->state()->selectedItems()[0].name, s("bread"));
    screen->selectionClose()->click();
    EXPECT_FALSE(screen->state()->selectionMode());
    EXPECT_TRUE(screen->fab()->isVisibleTo(screen.get()));
}

TEST_F(TemplateScreenTest, CreatingAListProposesShopAndPeriodAndMakesAPersonalListFromTheTemplate)
{
    open();
    AppDialog* dialog = openDetails(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), s("Create list from template"));
    auto* name = dialog->findChild<QLineEdit*>(s("nameField"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), s("Tesco Weekly"));
    EXPECT_EQ(dialog->findChild<ShopPickerField*>()->shopName(), s("Tesco"));
    auto* period = dialog->findChild<QComboBox*>(s("periodField"));
    // Period and name are both changed from the proposal, so the create call below shows that the
    // dialog's entries are written and not the template's values.
    period->setCurrentIndex(period->findText(s("Monthly")));
    name->setText(s("  Big shop "));
    confirmOf(dialog)->click();
    settle();
    // The spaces typed around the name are gone, and "-" for household and group shows that the
    // list is tied to neither.
    EXPECT_TRUE(w->calls.contains(s("create Big shop|monthly|Tesco template=T1 household=- group=-")))
        << w->calls.join(s("; ")).toStdString();
    EXPECT_EQ(screen->openDialog(), nullptr);
    // The opened list combines the id returned by the backend with the trimmed name and chosen
    // period of the dialog.
    EXPECT_EQ(opened, (QStringList{s("NEW|Big shop|Tesco|monthly")}));
}

TEST_F(TemplateScreenTest, BlankEntriesWriteNothingAndKeepTheDialogOpen)
{
    open();
    struct Case {
        bool creating;
        const char* name;
        const char* shop;
    };
    // The blanks differ by case: plain spaces, a space with a no-break space, and U+FEFF. Qt does
    // not class the last as a space, so QString::trimmed() alone would keep it and take the field
    // for filled.
    for (const Case& c : {Case{false, "  ", "Tesco"}, Case{false, "Weekly", " \u00a0"}, Case{true, "\ufeff", "Tesco"}}) {
        SCOPED_TRACE(c.name);
        AppDialog* dialog = openDetails(c.creating);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(s("nameField"))->setText(s(c.name));
        dialog->findChild<ShopPickerField*>()->setShopName(s(c.shop));
        confirmOf(dialog)->click();
        settle();
        // Compared by pointer: it has to be the same dialog still open, not a new one put in its
        // place.
        EXPECT_EQ(screen->openDialog(), dialog);
        EXPECT_TRUE(confirmOf(dialog)->isEnabled());
        // Closed by hand, since a refused confirm leaves it open and the next case needs a dialog
        // of its own.
        cancelOf(dialog)->click();
        settle();
    }
    EXPECT_EQ(w->calls.filter(s("update")).size() + w->calls.filter(s("create")).size(), 0);
    EXPECT_TRUE(banners.isEmpty());
}

// "Save" and "Create" are held while the write runs, so a second press
// writes nothing twice; a failed write is reported and the dialog stays
// with its entries for another try.
TEST_F(TemplateScreenTest, SaveAndCreateAreHeldWhileWritingAndReportAFailure)
{
    open();
    for (const bool creating : {false, true}) {
        SCOPED_TRACE(creating ? "create" : "save");
        // Both rounds share one fixture, so banners and calls left from saving would spoil the
        // counts for creating.
        banners.clear();
        w->calls.clear();
        w->gate = std::make_shared<testing_support::TestGate>();
        w->writeFails = true;
        AppDialog* dialog = openDetails(creating);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(s("nameField"))->setText(s("Renamed"));
        confirmOf(dialog)->click();
        settle();
        EXPECT_FALSE(confirmOf(dialog)->isEnabled());
        EXPECT_FALSE(cancelOf(dialog)->isEnabled());
        EXPECT_FALSE(dialog->isDismissible());
        // A second press during the held write. The button is disabled, so click() does nothing;
        // had it started another write, that would have failed too and the single banner expected
        // below would be two.
        confirmOf(dialog)->click();
        w->gate->open();
        settle();
        ASSERT_EQ(banners.size(), 1);
        EXPECT_EQ(banners.front(),
            (creating ? s("Could not create list: ") : s("Could not save template: ")) + s("permission-denied"));
        EXPECT_EQ(screen->openDialog(), dialog);
        EXPECT_TRUE(confirmOf(dialog)->isEnabled());
        EXPECT_TRUE(dialog->isDismissible());
        EXPECT_EQ(dialog->findChild<QLineEdit*>(s("nameField"))->text(), s("Renamed"));
        EXPECT_TRUE(opened.isEmpty());

        // Confirmed again once the store takes it: one write, and the dialog closes.
        w->gate.reset();
        // Now the write passes wait() at once and is recorded. The failed attempt was never
        // recorded, so a count of 1 means exactly one successful write.
        w->writeFails = false;
        confirmOf(dialog)->click();
        settle();
        EXPECT_EQ(screen->openDialog(), nullptr);
        EXPECT_EQ(w->calls.filter(creating ? s("create Renamed") : s("update T1 Renamed Tesco weekly")).size(), 1)
            << w->calls.join(s("; ")).toStdString();
    }
    // The screen keeps what it was opened with.
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Weekly shop"));
    // A reopened edit dialog starts from the arguments the screen was built with, so it proposes
    // "Weekly shop" although "Renamed" was just written.
    AppDialog* again = openDetails(false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLineEdit*>(s("nameField"))->text(), s("Weekly shop"));
    cancelOf(again)->click();
    settle();
}

TEST_F(TemplateScreenTest, AListCreatedAfterTheScreenClosedOpensNothing)
{
    open();
    w->gate = std::make_shared<testing_support::TestGate>();
    AppDialog* dialog = openDetails(true);
    ASSERT_NE(dialog, nullptr);
    confirmOf(dialog)->click();
    settle();
    // The screen is destroyed while its create call still waits at the gate. Opening the gate
    // afterwards resumes the call, and openList must not run; opened belongs to the fixture, so a
    // late call would show up there.
    screen.reset();
    w->gate->open();
    settle();
    EXPECT_TRUE(opened.isEmpty());
}

// The home opens a template card and "Product Groups" through these routes.
TEST(ShoppingTemplateRoutes, TheTemplateAndProductGroupScreensAreBuiltFromTheirRoutes)
{
    // The registry can build only routes that are registered, so this comes before both build
    // calls.
    registerShoppingFeature();
    QVariantMap params;
    params.insert(s("templateId"), s("T9"));
    params.insert(s("templateName"), s("Party"));
    params.insert(s("shopName"), s("Aldi"));
    // Routes carry the period by its name; the screen's arguments hold it as the enum again,
    // checked below.
    params.insert(s("period"), s("monthly"));
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kShoppingTemplateDetail, params));
    auto* screen = qobject_cast<ShoppingTemplateDetailScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->args().templateId, s("T9"));
    EXPECT_EQ(screen->args().templateName, s("Party"));
    EXPECT_EQ(screen->args().shopName, s("Aldi"));
    EXPECT_EQ(screen->args().period, ShoppingPeriod::monthly);
    std::unique_ptr<QWidget> groups(ScreenRegistry::instance().build(screens::kProductGroups));
    EXPECT_NE(qobject_cast<ProductGroupsScreen*>(groups.get()), nullptr);
}

} // namespace shopping_template_detail_test
