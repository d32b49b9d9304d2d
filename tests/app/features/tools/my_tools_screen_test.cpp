/*
 * Drives the My Tools hub through its widgets, pushed by the Navigator onto a real page stack as
 * in the app. Tests store a layout first if they need one, push the hub, wait for the layout to
 * load, then click cards, header actions and editor rows or send keys. Results are read back from
 * widgets found by object name, from the hub's state and from the stored layout. Tapped cards only
 * record a screen name. Cards and editor replace each other, so widgets are looked up again after
 * each switch.
 */
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/tools/hub_live_cards.h"
#include "app/features/tools/my_tools_screen.h"
#include "app/features/tools/tools_feature.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/count_chip.h"
#include "tests/app/features/tools/tools_fixture.h"
#include "tests/support/page_column.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_tools_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// The order counts: these are the tools in default order, and shownCards is compared with it item
// by item.
const QStringList kAllTools = toolIds(
    {"finance", "vehicles", "todo", "shopping", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"});

class MyToolsScreenTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        stack_.resize(520, 900);
        stack_.addWidget(new QLabel(u"home"_s));
        // The Navigator is a single shared instance, so what is attached here has to be detached
        // in TearDown.
        Navigator::instance().attach(&stack_);
        stack_.show();
    }

    void TearDown() override
    {
        // The stack is a member and dies after TearDown; detaching it first keeps the shared
        // Navigator from holding a pointer to it.
        Navigator::instance().attach(nullptr);
        // The condition is false by design: the call just lets pending events run for a moment, so
        // that work left over from a popped page ends before the base fixture is taken down.
        waitUntil([] { return false; }, 20);
        ToolsTest::TearDown();
    }

    // The hub pushed over the home page, as the dashboard opens it.
    QPointer<MyToolsScreen> push()
    {
        // The page belongs to the navigation once pushed, so callers get a QPointer, which turns
        // null when the page is deleted. The wait uses EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        auto* screen = new MyToolsScreen;
        screen->state().setOpenScreen([this](const QString& name) { opened << name; });
        runPush(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
        return screen;
    }

    // Starts the push without waiting for it to complete. The page is a parameter and not a
    // capture: the lambda is a temporary that is gone after this statement, while a suspended
    // coroutine keeps its parameters.
    static void runPush(QWidget* page)
    {
        [](QWidget* p) -> QCoro::Task<> { static_cast<void>(co_await Navigator::instance().push(p)); }(page);
    }

    static QStringList shownCards(const MyToolsScreen& screen)
    {
        QStringList out;
        for (const QWidget* w : screen.content()->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.startsWith(u"toolCard_"))
                out << name.mid(9);
        }
        return out;
    }

    // Gives an empty string when the card or its title is missing, so that a comparison fails
    // instead of crashing.
    static QString cardTitle(const MyToolsScreen& screen, const QString& id)
    {
        const QWidget* card = screen.card(id);
        const QLabel* title = card ? card->findChild<QLabel*>(u"hubCardTitle"_s) : nullptr;
        return title ? title->text() : QString();
    }

    // Tooltips in header order; actions that are not tool buttons are passed over.
    static QStringList actionTips(const MyToolsScreen& screen)
    {
        QStringList out;
        for (const QWidget* action : screen.header()->state().options().actions)
            if (const auto* button = qobject_cast<const QToolButton*>(action))
                out << button->toolTip();
        return out;
    }

    // Finds an action by its tooltip. A missing one is reported by name with ADD_FAILURE, since
    // FAIL would need a void function.
    static QToolButton* action(const MyToolsScreen& screen, const QString& tip)
    {
        for (QWidget* action : screen.header()->state().options().actions)
            if (auto* button = qobject_cast<QToolButton*>(action); button && button->toolTip() == tip)
                return button;
        ADD_FAILURE() << "no header action " << tip.toStdString();
        return nullptr;
    }

    // Null when no tile is hidden, as the hub then has no such button.
    static QToolButton* restoreButton(const MyToolsScreen& screen)
    {
        return screen.content()->findChild<QToolButton*>(u"hiddenTilesLink"_s);
    }

    // Null outside the editor and for an id that has no row.
    static QWidget* editRow(const MyToolsScreen& screen, const QString& id)
    {
        return screen.content()->findChild<QWidget*>(u"editRow_"_s + id);
    }

    QStackedWidget stack_;
    // Screen names in the order of the taps, filled by the callback that push() installs.
    QStringList opened;
};

} // namespace

TEST_F(MyToolsScreenTest, TheToolsKeepAListsCentredColumnOnAWideWindow)
{
    stack_.resize(1920, 1080);
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    // The window changes size while the hub stays open, so the column has to be bounded again on
    // resize and not just when the page is built.
    for (const int width : {1920, 1280}) {
        stack_.resize(width, 900);
        testing_support::expectBoundedPage(screen, PageWidth::List, "my tools");
    }
}

TEST_F(MyToolsScreenTest, ANewUserSeesTheEightToolsAndOnlyTheCustomiseAction)
{
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"My Tools"_s);
    EXPECT_EQ(actionTips(*screen), QStringList {u"Customise"_s});
    EXPECT_TRUE(screen->header()->starButton());
    EXPECT_EQ(shownCards(*screen), kAllTools);
    EXPECT_EQ(restoreButton(*screen), nullptr);

    EXPECT_EQ(cardTitle(*screen, u"finance"_s), u"My Finance Assistants"_s);
    EXPECT_EQ(cardTitle(*screen, u"kitchen_shopping"_s), u"My Kitchen and Shopping Assistants"_s);
    const QLabel* subtitle = screen->card(u"vehicles"_s)->findChild<QLabel*>(u"hubCardSubtitle"_s);
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text(), u"MOT, tax and insurance renewals for your vehicles"_s);

    // Every card opens its own tool, live cards as much as plain ones.
    for (const QString& id : kAllTools)
        QTest::mouseClick(screen->card(id), Qt::LeftButton);
    // The whole list is compared, so a tap that opened nothing, or two screens, fails as well as a
    // wrong name. Ids and screens do not always match by name: manage_users opens the contacts
    // screen.
    EXPECT_EQ(opened,
        (QStringList {screens::kFinanceAssistants, screens::kVehicles, screens::kToDoHome, screens::kShoppingHome,
            screens::kIdeasHome, screens::kTravelHome, screens::kKitchenShopping, screens::kManageContacts}));
}

TEST_F(MyToolsScreenTest, FiveToolsCountLiveAndTheEditorEndsTheirCardsUntilItCloses)
{
    // An active list has to exist first: a chip starts at 0, so only a count of 1 proves that the
    // card is reading the store.
    static_cast<void>(testing_support::await(
        ShoppingRepository().createList(u"Saturday"_s, ShoppingPeriod::adhoc, u"Coop"_s, ShoppingListOptions {})));
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    for (const char* id : {"todo", "shopping", "travel_tracker", "kitchen_shopping", "manage_users"})
        EXPECT_TRUE(qobject_cast<LiveHubCard*>(screen->card(QString::fromLatin1(id)))) << id;
    // The remaining three have nothing to count and must be plain cards.
    for (const char* id : {"finance", "vehicles", "ideas"})
        EXPECT_FALSE(qobject_cast<LiveHubCard*>(screen->card(QString::fromLatin1(id)))) << id;
    // Looks the card up on each call, because entering and leaving the editor destroys it and
    // builds another. A missing card or chip gives -1.
    const auto activeLists = [&] {
        const auto* card = qobject_cast<LiveHubCard*>(screen->card(u"shopping"_s));
        const CountChip* chip = card ? card->chip(u"Active"_s) : nullptr;
        return chip ? chip->count() : -1;
    };
    EXPECT_TRUE(waitUntil([&] { return activeLists() == 1; }));

    const QPointer<QWidget> before = screen->card(u"shopping"_s);
    screen->state().startEdit();
    // Objects released with deleteLater go only when their deferred delete event is delivered.
    // Sending those events here makes the check on the old card certain instead of a matter of
    // timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    screen->state().cancelEdit();
    ASSERT_TRUE(screen->card(u"shopping"_s));
    // The new card has to subscribe and count for itself, so the figure is waited for again.
    EXPECT_TRUE(waitUntil([&] { return activeLists() == 1; }));
}

TEST_F(MyToolsScreenTest, TheKitchenCardCountsWhatAnotherMemberSharesWhileTheHubIsOpen)
{
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    const auto count = [&](const QString& label) {
        const auto* card = qobject_cast<LiveHubCard*>(screen->card(u"kitchen_shopping"_s));
        const CountChip* chip = card ? card->chip(label) : nullptr;
        return chip ? chip->count() : -1;
    };
    // Seeing 0 first makes sure that the later 1 comes from a change received while the hub was
    // open.
    EXPECT_TRUE(waitUntil([&] { return count(u"Recipes"_s) == 0; }));

    // Bob's client shares a recipe and a cocktail with Alice.
    signInAsBob();
    const auto recipe = [this](const QString& path) {
        // Alice is named only as a viewer and the recipe is not published, so it can reach her
        // count through the shared recipes alone, and once.
        put(path, docstore::Map {{u"ownerId"_s, bob_}, {u"title"_s, path},
                      {u"access"_s, docstore::Map {{u"level"_s, "specific"}, {u"viewerUids"_s, testing_support::textList({alice_})}}},
                      {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}});
    };
    recipe(u"recipes/bobsStew"_s);
    recipe(u"cocktails/bobsNegroni"_s);
    EXPECT_TRUE(waitUntil([&] { return count(u"Recipes"_s) == 1 && count(u"Cocktails"_s) == 1; }));
}

TEST_F(MyToolsScreenTest, HiddenToolsLeaveTheRestoreButtonWhichOpensTheEditor)
{
    // Ideas is hidden in both cases, so the same row can be looked for in the editor each time.
    // The two texts also cover the singular and the plural.
    struct Case {
        const char* name;
        QStringList hidden;
        QStringList cards;
        QString text;
    } cases[] = {
        {"one", toolIds({"ideas"}),
            toolIds({"finance", "vehicles", "todo", "shopping", "travel_tracker", "kitchen_shopping", "manage_users"}),
            u"1 tile hidden \u00b7 tap to restore"_s},
        {"all eight", kAllTools, {}, u"8 tiles hidden \u00b7 tap to restore"_s},
    };
    for (const Case& c : cases) {
        // The layout is read when the hub loads, so it has to be stored before the push. Popping
        // to the root at the end of each pass lets the next one start with a new hub.
        storeLayout(std::nullopt, c.hidden);
        const QPointer<MyToolsScreen> screen = push();
        ASSERT_TRUE(screen);
        EXPECT_EQ(shownCards(*screen), c.cards) << c.name;
        QToolButton* restore = restoreButton(*screen);
        ASSERT_TRUE(restore) << c.name;
        EXPECT_EQ(restore->text(), c.text) << c.name;
        restore->click();
        EXPECT_TRUE(screen->state().editing()) << c.name;
        EXPECT_TRUE(editRow(*screen, u"ideas"_s)) << c.name;
        Navigator::instance().popUntilRoot();
    }
}

TEST_F(MyToolsScreenTest, TheEditorShowsEveryToolWithItsEyeAndDoneShowsTheNewLayout)
{
    // No tool has the id ghost. It gets no row in the editor, yet it stays among the hidden ids
    // and is counted in the restore text at the end.
    storeLayout(std::nullopt, toolIds({"vehicles", "ghost"}));
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    action(*screen, u"Customise"_s)->click();
    EXPECT_EQ(actionTips(*screen), (QStringList {u"Reset"_s, u"Done"_s, u"Cancel"_s}));
    EXPECT_EQ(action(*screen, u"Reset"_s)->text(), u"Reset"_s);
    EXPECT_EQ(action(*screen, u"Done"_s)->text(), u"Done"_s);
    const QLabel* hint = screen->content()->findChild<QLabel*>(u"editHint"_s);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), u"My Tools \u00b7 drag to reorder \u00b7 tap eye to hide or show"_s);
    // No live card stays behind the editor.
    EXPECT_TRUE(shownCards(*screen).isEmpty());
    EXPECT_EQ(editRow(*screen, u"ghost"_s), nullptr);

    for (const QString& id : kAllTools) {
        QWidget* row = editRow(*screen, id);
        ASSERT_TRUE(row) << id.toStdString();
        const bool hidden = id == u"vehicles";
        // A row without an effect is fully opaque, so a null pointer here reads as 1.0. Only the
        // hidden vehicles row is expected at 0.4.
        const auto* faded = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        EXPECT_EQ(faded ? faded->opacity() : 1.0, hidden ? 0.4 : 1.0) << id.toStdString();
        EXPECT_EQ(row->findChild<QToolButton*>(u"eyeButton"_s)->toolTip(), hidden ? u"Show tile"_s : u"Hide tile"_s)
            << id.toStdString();
        EXPECT_EQ(row->findChild<QLabel*>(u"rowLabel"_s)->text(), toolById(id)->title);
    }

    editRow(*screen, u"vehicles"_s)->findChild<QToolButton*>(u"eyeButton"_s)->click();
    editRow(*screen, u"todo"_s)->findChild<QToolButton*>(u"eyeButton"_s)->click();
    EXPECT_EQ(editRow(*screen, u"todo"_s)->findChild<QToolButton*>(u"eyeButton"_s)->toolTip(), u"Show tile"_s);
    action(*screen, u"Done"_s)->click();
    // The click returns before the write has ended, so the stored value is waited for before the
    // screen is checked.
    ASSERT_TRUE(waitUntil([&] { return stored("myToolsHidden") == toolIds({"todo", "ghost"}); }));
    EXPECT_FALSE(screen->state().editing());
    EXPECT_EQ(actionTips(*screen), QStringList {u"Customise"_s});
    EXPECT_EQ(shownCards(*screen),
        toolIds({"finance", "vehicles", "shopping", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"}));
    EXPECT_EQ(restoreButton(*screen)->text(), u"2 tiles hidden \u00b7 tap to restore"_s);
}

TEST_F(MyToolsScreenTest, BackRequestsWhileEditingCancelTheEditButTheHeaderArrowCloses)
{
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    // Escape, the system back key and the mouse's back button all cancel.
    const std::function<void()> requests[] = {
        [&] { QTest::keyClick(screen.data(), Qt::Key_Escape); },
        [&] { QTest::keyClick(screen.data(), Qt::Key_Back); },
        [&] { QTest::mouseClick(screen->content(), Qt::BackButton); },
        [&] { action(*screen, u"Cancel"_s)->click(); },
    };
    for (const auto& request : requests) {
        screen->state().startEdit();
        // Position 8 is the gap after the last of the eight tiles, so finance would move to the
        // end. An edit that was kept by mistake would then show in the card order.
        screen->state().moveTile(0, 8);
        request();
        // Has to be an ASSERT: if the hub had closed, the lines below would use a page that may
        // already be deleted.
        ASSERT_EQ(Navigator::instance().top(), screen.data());
        EXPECT_FALSE(screen->state().editing());
        EXPECT_EQ(shownCards(*screen), kAllTools);
    }
    EXPECT_EQ(stored("myToolsOrder"), std::nullopt);

    screen->state().startEdit();
    screen->state().toggleHidden(u"todo"_s);
    // The arrow is clicked only once it is on screen. Unlike the requests above, it leaves the hub
    // in one step, and the toggle just made must not be stored.
    ASSERT_TRUE(waitUntil([&] { return screen->header()->backButton()->isVisible(); }));
    screen->header()->backButton()->click();
    EXPECT_NE(Navigator::instance().top(), screen.data());
    // Popping does not delete the page at once; delivering the deferred deletes lets the QPointer
    // turn null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(stored("myToolsHidden"), std::nullopt);
}

TEST_F(MyToolsScreenTest, OutsideTheEditorABackRequestClosesTheHub)
{
    const QPointer<MyToolsScreen> screen = push();
    ASSERT_TRUE(screen);
    // The same key that merely cancels an edit closes the page when no edit is open.
    QTest::keyClick(screen.data(), Qt::Key_Escape);
    EXPECT_NE(Navigator::instance().top(), screen.data());
}

TEST_F(MyToolsScreenTest, TheRegistryBuildsTheHub)
{
    registerToolsFeature();
    // The feature has to be registered first, or the registry would not know how to build this
    // screen. No page stack takes the widget, so the test owns it.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kMyTools));
    EXPECT_TRUE(qobject_cast<MyToolsScreen*>(built.get()));
}

} // namespace my_tools_screen_test
