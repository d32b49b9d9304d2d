/*
 * Drives the product groups screen and its state object against a fake backend and checks widgets,
 * the backend's call log and the banner texts. The fixture and the fake share one World: a test
 * sets up answers and failures there and reads back what was written. Groups travel one way, from
 * a test through deliver() and the handler the screen subscribed with, so open() has to run first.
 * Writes travel the other way, from a card or a state method into the fake, which logs them or
 * throws but changes no group itself. A changed group therefore shows up on screen after another
 * deliver().
 */
#include "app/features/shopping/screens/product_groups_screen.h"

#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/page_width.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace product_groups_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;

// Held by shared pointer because the screen takes ownership of the backend; the test keeps this
// handle on what the backend sees.
struct World {
    // In call order: "load" for a read of all items, otherwise the write's name and its detail, as
    // in "delete mine". A write that fails leaves no entry.
    QStringList calls;
    // Empty until the screen subscribes, which is the condition open() waits for.
    ProductGroupRepository::GroupsHandler onGroups;
    // Copied when a load runs, so a test that needs suggestions fills it before open().
    QStringList allItems;
    // The write that fails, by its name ("add", "create", "delete", "reset").
    QString failing;
    // Text of the thrown error. The state puts its own prefix before it, giving "Could not add
    // item: permission-denied".
    QString failure = s("permission-denied");
    // While set, "add" waits until it changes its object name.
    std::shared_ptr<testing_support::TestGate> gate;
};

class FakeBackend : public ProductGroupsBackend {
public:
    explicit FakeBackend(std::shared_ptr<World> w)
        : w_(std::move(w))
    {
    }
    docstore::ListenerRegistration streamMyGroups(
        ProductGroupRepository::GroupsHandler onGroups, ProductGroupRepository::ErrorHandler) override
    {
        // Kept so that deliver() can play the live query. The error handler is dropped, so the
        // stream cannot report a failure in these tests.
        w_->onGroups = std::move(onGroups);
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override
    {
        w_->calls << s("load");
        auto answer = w_->allItems;
        co_return answer;
    }
    QCoro::Task<> addItemToGroup(QString groupId, QString name) override
    {
        // The coroutine holds its own reference to the gate. The adding test opens the gate and at
        // once resets World::gate, and without this copy the object being waited on could be
        // destroyed too early.
        std::shared_ptr<testing_support::TestGate> gate = w_->gate;
        if (gate)
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        // The brackets make stray blanks visible: a trimmed name logs as "add dairy [Milk]", an
        // untrimmed one would show its blanks inside them.
        write(s("add"), groupId + s(" [") + name + s("]"));
    }
    QCoro::Task<> removeItemFromGroup(QString groupId, QString name) override
    {
        write(s("remove"), groupId + s(" ") + name);
        co_return;
    }
    QCoro::Task<QString> addCustomGroup(QString name) override
    {
        write(s("create"), name);
        co_return s("g-new");
    }
    QCoro::Task<> deleteGroup(QString groupId) override
    {
        write(s("delete"), groupId);
        co_return;
    }
    QCoro::Task<> resetToSystemDefaults() override
    {
        write(s("reset"), {});
        co_return;
    }

private:
    // Throws before it logs, so a failed write cannot be mistaken for a done one. The callers are
    // coroutines, so the exception surfaces where their task is awaited.
    void write(const QString& what, const QString& detail)
    {
        // An empty `failing` matches no write, which makes success the default.
        if (w_->failing == what)
            throw std::runtime_error(w_->failure.toStdString());
        // Without a detail the name stands alone, so a reset logs as "reset" with no trailing
        // blank.
        w_->calls << (detail.isEmpty() ? what : what + s(" ") + detail);
    }
    std::shared_ptr<World> w_;
};

// Handling one event may post another, as when a resumed coroutine updates a widget, so several
// rounds are run. The number is fixed: use waitUntil where there is a condition to wait for.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// `system` marks a built-in group, whose card gets no delete button. The third constructor
// argument is 0 for all groups made here.
ProductGroup group(const char* id, const char* name, QStringList items, bool system)
{
    return ProductGroup(s(id), s(name), 0, std::move(items), system);
}

TEST(ProductGroupsRules, CountsAndSuggestions)
{
    struct Count {
        qsizetype n;
        const char* text;
    };
    for (const Count& c : {Count{0, "0 items"}, Count{1, "1 item"}, Count{2, "2 items"}})
        EXPECT_EQ(ProductGroupsState::countLabel(c.n), s(c.text));

    // Eight of the nine names contain "app" in some letter case, "bread" being the exception.
    // Typing "APP" yields the first six of them in list order, so the cap leaves out "Snapple" and
    // "zapple".
    const QStringList all{s("Apple juice"), s("Apples"), s("Applesauce pots"), s("bread"), s("Crab apple"), s("Grapple"),
        s("pineapple"), s("Snapple"), s("zapple")};
    struct Case {
        const char* typed;
        QStringList expected;
    };
    // An empty text must offer nothing, although as a plain substring it would match the whole
    // list.
    const Case cases[] = {
        {"APP", {s("Apple juice"), s("Apples"), s("Applesauce pots"), s("Crab apple"), s("Grapple"), s("pineapple")}},
        {"sauce", {s("Applesauce pots")}},
        {"", {}},
        // As typed, not trimmed: the blank is part of what is looked for.
        {" apple", {s("Crab apple")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProductGroupsState::suggestions(s(c.typed), all), c.expected);
    }
}

class ProductGroupsTest : public ::testing::Test {
protected:
    void open()
    {
        screen = std::make_unique<ProductGroupsScreen>(std::make_unique<FakeBackend>(w));
        // Set before the screen is shown, so banners raised during start-up are caught as well.
        screen->state()->setBannerSink([this](BannerRequest request) { banners << request.text; });
        screen->resize(420, 800);
        screen->show();
        ASSERT_TRUE(testing_support::waitUntil([this] { return bool(w->onGroups); }));
        settle();
    }
    // One delivery is the complete set of groups, not a change to the last one: a group left out
    // loses its card. Call open() first, as the handler is empty until then.
    void deliver(const std::vector<ProductGroup>& groups)
    {
        w->onGroups(groups);
        settle();
    }
    ProductGroupsState* state() const { return screen->state(); }

    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<ProductGroupsScreen> screen;
    QStringList banners;
};

// On a 1920 px window the group cards read in a centred column of the list
// width, while the scroll area spans the window.
TEST_F(ProductGroupsTest, TheCardsStayInABoundedColumnOnAWideWindow)
{
    open();
    screen->resize(1920, 1080);
    deliver({group("dairy", "Dairy", {s("Milk")}, true), group("mine", "Party", {}, false)});
    QApplication::processEvents();
    const ProductGroupCard* card = screen->card(s("dairy"));
    ASSERT_NE(card, nullptr);
    QWidget* column = card->parentWidget();
    // The helper checks the bound and the centring within the scroll area's room; the equality
    // after it also rules out a column that is merely narrower than the bound.
    EXPECT_TRUE(testing_support::boundedAndCentred(column, testing_support::scrollRoomOf(column), kListPageWidth));
    EXPECT_EQ(column->width(), kListPageWidth);
}

TEST_F(ProductGroupsTest, ShowsTheGroupsAsTheLiveQueryDeliversThem)
{
    open();
    // Before the first delivery the screen cannot know whether there are groups, so it spins. An
    // empty delivery is an answer and brings up the empty state instead.
    EXPECT_EQ(screen->body()->currentWidget(), screen->spinnerPage());
    deliver({});
    EXPECT_EQ(screen->body()->currentWidget(), screen->emptyState());
    EXPECT_EQ(screen->loadDefaultsButton()->text(), s("Load default groups"));

    deliver({group("dairy", "Dairy", {s("Milk")}, true), group("mine", "Party", {}, false)});
    EXPECT_EQ(screen->body()->currentWidget(), screen->groupList());
    ProductGroupCard* dairy = screen->card(s("dairy"));
    ProductGroupCard* party = screen->card(s("mine"));
    ASSERT_TRUE(dairy && party);
    EXPECT_EQ(dairy->countLabel()->text(), s("1 item"));
    EXPECT_EQ(party->countLabel()->text(), s("0 items"));
    EXPECT_EQ(dairy->deleteButton(), nullptr) << "a built-in group cannot be deleted";
    ASSERT_NE(party->deleteButton(), nullptr);
    EXPECT_EQ(party->deleteButton()->toolTip(), s("Delete group"));

    // A card stays open across updates of its group.
    dairy->expandButton()->click();
    deliver({group("dairy", "Dairy", {s("Milk"), s("Eggs")}, true), group("mine", "Party", {}, false)});
    // The same object, not an equal one: the card is found again by its group's id, and that keeps
    // it expanded.
    EXPECT_EQ(screen->card(s("dairy")), dairy);
    EXPECT_TRUE(dairy->isExpanded());
    EXPECT_EQ(dairy->countLabel()->text(), s("2 items"));
    EXPECT_EQ(dairy->removeButtons().size(), 2u);
    deliver({group("dairy", "Dairy", {s("Milk"), s("Eggs")}, true)});
    EXPECT_EQ(screen->card(s("mine")), nullptr);

    // The buttons follow the items' order, so index 1 is Eggs.
    dairy->removeButtons()[1]->click();
    settle();
    EXPECT_TRUE(w->calls.contains(s("remove dairy Eggs")));
    // A removal is followed by a fresh load of all items.
    EXPECT_EQ(w->calls.last(), s("load"));
}

TEST_F(ProductGroupsTest, AddingTrimsHoldsTheRowWhileSavingAndReportsAFailure)
{
    w->allItems = {s("Apples"), s("Applesauce pots"), s("Milk")};
    open();
    deliver({group("dairy", "Dairy", {}, true)});
    ProductGroupCard* card = screen->card(s("dairy"));
    card->expandButton()->click();
    // "app" matches Apples and Applesauce pots but not Milk, so index 1 below is Applesauce pots.
    card->addField()->setText(s("app"));
    EXPECT_EQ(card->suggestionList()->count(), 2);
    card->suggestionList()->itemClicked(card->suggestionList()->item(1));
    EXPECT_EQ(card->addField()->text(), s("Applesauce pots"));
    EXPECT_EQ(card->suggestionList()->count(), 0) << "a tapped suggestion fills the field without adding";
    EXPECT_FALSE(w->calls.join(s(";")).contains(s("add")));

    card->addField()->setText(s("  Milk \t"));
    // Must be in place before submit(), because the fake picks up the gate at the start of the
    // call. The write then hangs, and the saving state can be observed.
    w->gate = std::make_shared<testing_support::TestGate>();
    card->submit();
    settle();
    EXPECT_TRUE(state()->isSaving(s("dairy")));
    EXPECT_FALSE(card->addButton()->isVisibleTo(card));
    card->submit(); // ignored while saving
    w->gate->open();
    w->gate.reset();
    settle();
    // One entry proves two things: the second submit() was dropped, and the name was trimmed of
    // blanks and the tab.
    EXPECT_EQ(w->calls.filter(s("add")), (QStringList{s("add dairy [Milk]")}));
    EXPECT_TRUE(card->addField()->text().isEmpty());
    EXPECT_TRUE(card->addButton()->isVisibleTo(card));

    // Blanks alone trim to nothing, so the count of adds stays at the one from before.
    card->addField()->setText(s("   "));
    card->submit();
    settle();
    EXPECT_EQ(w->calls.filter(s("add")).size(), 1);

    w->failing = s("add");
    card->addField()->setText(s("Cheese"));
    card->submit();
    settle();
    EXPECT_EQ(banners, (QStringList{s("Could not add item: permission-denied")}));
    // After a failure the text stays for another try, whereas the successful add above emptied the
    // field.
    EXPECT_EQ(card->addField()->text(), s("Cheese"));
    EXPECT_FALSE(state()->isSaving(s("dairy")));
}

// Each item's red "remove" and a custom group's bin come with the pointer;
// at rest the card shows the group's name, count and items.
TEST_F(ProductGroupsTest, TheRedButtonsComeWithThePointerAndStayInTheRowsMenu)
{
    open();
    deliver({group("mine", "Party", {s("Balloons"), s("Candles")}, false)});
    ProductGroupCard* card = screen->card(s("mine"));
    ASSERT_NE(card, nullptr);
    // The card has to be open first. In a closed card the remove buttons would be invisible
    // anyway, and the checks on resting buttons would prove nothing.
    card->expandButton()->click();
    settle();
    const std::vector<QToolButton*> removes = card->removeButtons();
    ASSERT_EQ(removes.size(), 2u);
    EXPECT_FALSE(card->deleteButton()->isVisible());
    EXPECT_FALSE(removes[0]->isVisible());
    EXPECT_TRUE(card->findChild<QLabel*>(s("groupName"))->isVisible());

    QWidget* row = removes[1]->parentWidget();
    // Enter and Leave are sent straight to the row, so the test does not depend on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(removes[1]->isVisible());
    EXPECT_FALSE(removes[0]->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(removes[1]->isVisible());

    const QPoint at = row->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &click);
    RowActions* actions = RowActions::of(row);
    ASSERT_NE(actions, nullptr);
    ASSERT_NE(actions->openMenu(), nullptr);
    // The menu offers the same removal without hovering, and its entry names the item it acts on.
    ASSERT_EQ(actions->openMenu()->actions().size(), 1);
    EXPECT_EQ(actions->openMenu()->actions().front()->text(), s("Remove Candles"));
    actions->openMenu()->actions().front()->trigger();
    actions->openMenu()->close();
    settle();
    EXPECT_TRUE(w->calls.join(s(";")).contains(s("Candles"))) << w->calls.join(s(";")).toStdString();
}

TEST_F(ProductGroupsTest, GroupWritesReportWhatTheyShould)
{
    open();
    deliver({group("mine", "Party", {s("Balloons")}, false)});

    // The no-break space counts as a blank too, so this name is empty after trimming and is
    // refused.
    EXPECT_FALSE(await(state()->createGroup(s(" \u00a0 "))));
    EXPECT_TRUE(await(state()->createGroup(s("  Snacks "))));
    w->failing = s("create");
    EXPECT_FALSE(await(state()->createGroup(s("Drinks"))));
    EXPECT_TRUE(banners.isEmpty()) << "a failed create leaves the dialog open, unreported";

    // A custom group goes whatever it holds.
    w->failing.clear();
    await(state()->deleteGroup(s("mine")));
    EXPECT_TRUE(w->calls.contains(s("delete mine")));
    w->failing = s("delete");
    // The same id can be deleted twice because the fake keeps no groups. The exact list below also
    // shows that the first, successful delete raised no banner.
    await(state()->deleteGroup(s("mine")));
    EXPECT_EQ(banners, (QStringList{s("Error deleting group: permission-denied")}));

    banners.clear();
    w->failing.clear();
    // Emptied so that the comparison shows the whole sequence: the reset, then one load after it.
    w->calls.clear();
    await(state()->resetToDefaults());
    EXPECT_EQ(w->calls, (QStringList{s("reset"), s("load")}));
    EXPECT_EQ(banners, (QStringList{s("Product groups reset to defaults")}));

    // A reset that cannot lay the defaults down again is an error, never
    // announced as done.
    banners.clear();
    w->failing = s("reset");
    w->failure = s("The built-in product groups could not be read.");
    await(state()->resetToDefaults());
    // Comparing the full list shows that the success banner did not appear next to the error.
    EXPECT_EQ(banners, (QStringList{s("Error resetting groups: The built-in product groups could not be read.")}));
}

TEST_F(ProductGroupsTest, TheHeaderOffersResetAndHelpsOnlyWithWhatTheScreenDoes)
{
    open();
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Product Groups"));
    EXPECT_EQ(screen->header()->secondLineLabel()->text(), s("Manage your shopping product list"));
    ASSERT_EQ(screen->menu()->actions().size(), 1);
    EXPECT_EQ(screen->menu()->actions().front()->text(), s("Reset to defaults"));

    const std::vector<HelpSection>& help = *screen->header()->state().options().helpSections;
    QStringList titles;
    QString texts;
    for (const HelpSection& section : help) {
        titles << section.title;
        // The line break keeps a phrase from matching across the end of one section and the start
        // of the next.
        texts += section.body + s("\n");
    }
    EXPECT_FALSE(titles.contains(s("Importing from a List")));
    // Phrases for things the screen does not do. The last one would contradict the delete rule, as
    // a custom group can be deleted while it still holds items.
    for (const char* untrue : {"renamed", "Import from shopping list", "Drag the handle", "when they contain no items"})
        EXPECT_FALSE(texts.contains(s(untrue))) << untrue;
}

} // namespace product_groups_screen_test
