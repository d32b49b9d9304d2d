/*
 * Tests the state behind the My Tools hub without its widgets: how a stored layout becomes the
 * shown one, and what the editor changes, stores or drops. open() loads whatever is stored at that
 * moment, so layouts are stored first. An edit works on its own copy of order and hidden ids; Done
 * and a confirmed reset write to the store, while cancel and the back request throw the copy away.
 * Dialogs are answered by handlers set up before the reset is awaited.
 */
#include "app/features/tools/my_tools_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "tests/app/features/tools/tools_fixture.h"

#include <QPointer>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_tools_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

// Default order; the expected lists below follow from it, since tools missing from a stored order
// are added in this sequence.
const QStringList kDefaults = toolIds(
    {"finance", "vehicles", "todo", "shopping", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"});

class MyToolsStateTest : public ToolsTest {
protected:
    // Loads to the end before returning, so tests can read the layout at once. The caller owns the
    // state and may destroy it in the middle of an operation.
    std::unique_ptr<MyToolsScreenState> open()
    {
        auto state = std::make_unique<MyToolsScreenState>();
        state->setOpenScreen([this](const QString& screen) { opened << screen; });
        await(state->loadConfig());
        EXPECT_FALSE(state->loading());
        return state;
    }

    QStringList opened;
};

} // namespace

TEST_F(MyToolsStateTest, StoredOrdersShowEveryToolOnceInStoredThenDefaultOrder)
{
    // The expected lists rest on this order, so the test stops here if the defaults change.
    ASSERT_EQ(defaultMyToolsOrder(), kDefaults);
    struct Case {
        const char* name;
        // No value means that nothing was written for this user; an empty list is stored as such.
        // Both have to end in the default order.
        std::optional<QStringList> stored;
        QStringList shown;
    } cases[] = {
        {"a new user", std::nullopt, kDefaults},
        // The onboarding's layout lacks the two tools added after it.
        {"the onboarding's order",
            toolIds({"finance", "todo", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"}),
            toolIds({"finance", "todo", "ideas", "travel_tracker", "kitchen_shopping", "manage_users", "vehicles",
                "shopping"})},
        {"another hub's id and a repeat", toolIds({"budget", "ideas", "ideas", "todo"}),
            toolIds({"ideas", "todo", "finance", "vehicles", "shopping", "travel_tracker", "kitchen_shopping",
                "manage_users"})},
        {"an empty list", QStringList {}, kDefaults},
    };
    // The new user comes first, before anything is stored.
    for (const Case& c : cases) {
        if (c.stored)
            storeLayout(c.stored, std::nullopt);
        const auto state = open();
        EXPECT_EQ(state->order(), c.shown) << c.name;
        // Nothing is hidden in these cases, so the visible tools are the entire order.
        EXPECT_EQ(state->visibleTools(), c.shown) << c.name;
        EXPECT_TRUE(state->hiddenText().isEmpty()) << c.name;
    }
}

TEST_F(MyToolsStateTest, AnUnknownStoredIdStaysStoredUntilDoneOrReset)
{
    storeLayout(toolIds({"budget", "todo"}), QStringList {});
    auto state = open();
    EXPECT_FALSE(state->order().contains(u"budget"_s));
    // Loading filters the unknown id for display only and does not write the cleaned order back.
    EXPECT_EQ(stored("myToolsOrder"), toolIds({"budget", "todo"}));

    // Entering and leaving the editor writes nothing.
    state->startEdit();
    state->cancelEdit();
    EXPECT_EQ(stored("myToolsOrder"), toolIds({"budget", "todo"}));

    state->startEdit();
    await(state->saveEdit());
    EXPECT_EQ(stored("myToolsOrder"),
        toolIds({"todo", "finance", "vehicles", "shopping", "ideas", "travel_tracker", "kitchen_shopping",
            "manage_users"}));

    storeLayout(toolIds({"budget"}), QStringList {});
    state = open();
    state->startEdit();
    // The handler must exist before the reset starts, because the reset waits for the dialog to be
    // answered.
    ToolsDialogs dialogs([](AppDialog& d) { pressDialogButton(d, u"Reset"_s); });
    await(state->resetToDefault());
    EXPECT_EQ(stored("myToolsOrder"), kDefaults);
}

TEST_F(MyToolsStateTest, TheRestoreTextCountsEveryHiddenIdAsStored)
{
    struct Case {
        const char* name;
        QStringList hidden;
        QStringList visible;
        QString text;
    } cases[] = {
        {"one tool", toolIds({"ideas"}),
            toolIds({"finance", "vehicles", "todo", "shopping", "travel_tracker", "kitchen_shopping", "manage_users"}),
            u"1 tile hidden \u00b7 tap to restore"_s},
        {"all eight", kDefaults, {}, u"8 tiles hidden \u00b7 tap to restore"_s},
        // An id of no tool hides nothing but still counts.
        {"an unknown id", toolIds({"ghost"}), kDefaults, u"1 tile hidden \u00b7 tap to restore"_s},
        {"a tool and an unknown id", toolIds({"ghost", "todo"}),
            toolIds({"finance", "vehicles", "shopping", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"}),
            u"2 tiles hidden \u00b7 tap to restore"_s},
    };
    for (const Case& c : cases) {
        storeLayout(std::nullopt, c.hidden);
        const auto state = open();
        EXPECT_EQ(state->visibleTools(), c.visible) << c.name;
        EXPECT_EQ(state->hiddenText(), c.text) << c.name;
    }
}

TEST_F(MyToolsStateTest, AnUnknownHiddenIdHasNoRowAndDoneWritesItBack)
{
    storeLayout(std::nullopt, toolIds({"ghost", "vehicles"}));
    const auto state = open();
    state->startEdit();
    EXPECT_EQ(state->editOrder(), kDefaults);
    // The unknown id is carried through the edit although no row shows it, so that Done can write
    // it back.
    EXPECT_TRUE(state->editHidden().contains(u"ghost"_s));

    state->toggleHidden(u"vehicles"_s);
    state->toggleHidden(u"ideas"_s);
    await(state->saveEdit());
    EXPECT_FALSE(state->editing());
    // Vehicles was shown again and ideas hidden. Ghost was stored first but comes out after the
    // tool.
    EXPECT_EQ(stored("myToolsHidden"), toolIds({"ideas", "ghost"}));
    // Done stores the order along with the hidden ids, even though no tile was moved.
    EXPECT_EQ(stored("myToolsOrder"), kDefaults);
    EXPECT_EQ(state->hiddenText(), u"2 tiles hidden \u00b7 tap to restore"_s);
}

TEST_F(MyToolsStateTest, DoneShowsAndStoresTheEditedLayout)
{
    const auto state = open();
    state->startEdit();
    state->moveTile(0, 3); // finance dropped below todo
    state->moveTile(7, 0); // contacts to the top
    state->toggleHidden(u"shopping"_s);
    // The shown layout waits for Done.
    EXPECT_EQ(state->order(), kDefaults);
    await(state->saveEdit());
    // Hiding leaves a tool's place alone: shopping keeps its position in the order and is missing
    // only from the visible tools.
    const QStringList edited = toolIds(
        {"manage_users", "vehicles", "todo", "finance", "shopping", "ideas", "travel_tracker", "kitchen_shopping"});
    EXPECT_EQ(state->order(), edited);
    EXPECT_FALSE(state->visibleTools().contains(u"shopping"_s));
    EXPECT_EQ(stored("myToolsOrder"), edited);
    EXPECT_EQ(stored("myToolsHidden"), toolIds({"shopping"}));
}

TEST_F(MyToolsStateTest, CancelAndTheBackRequestDropTheEditAndWriteNothing)
{
    const auto state = open();
    // Outside the editor a back request is the screen's to close.
    EXPECT_FALSE(state->handleBackRequest());

    for (const bool byBack : {false, true}) {
        state->startEdit();
        // Both parts of the layout are changed, so that order and hidden ids are each seen to
        // return to what they were.
        state->moveTile(2, 0);
        state->toggleHidden(u"finance"_s);
        if (byBack)
            EXPECT_TRUE(state->handleBackRequest());
        else
            state->cancelEdit();
        EXPECT_FALSE(state->editing()) << byBack;
        EXPECT_EQ(state->order(), kDefaults) << byBack;
        EXPECT_TRUE(state->hidden().isEmpty()) << byBack;
    }
    EXPECT_EQ(stored("myToolsOrder"), std::nullopt);
    EXPECT_EQ(stored("myToolsHidden"), std::nullopt);
}

TEST_F(MyToolsStateTest, AConfirmedResetShowsAllEightInDefaultOrderAndStoresThem)
{
    // The stored layout differs from the default in both fields and holds an unknown hidden id,
    // which a reset, unlike Done, also clears.
    storeLayout(toolIds({"ideas", "todo"}), toolIds({"finance", "ghost", "todo"}));
    const auto state = open();
    state->startEdit();
    state->moveTile(0, 5);
    ToolsDialogs dialogs([](AppDialog& d) { pressDialogButton(d, u"Reset"_s); });
    await(state->resetToDefault());
    EXPECT_EQ(dialogs.titles, QStringList {u"Reset to Default?"_s});
    EXPECT_EQ(dialogs.messages, QStringList {u"This will restore the default order and show all tiles."_s});
    EXPECT_FALSE(state->editing());
    EXPECT_EQ(state->visibleTools(), kDefaults);
    EXPECT_TRUE(state->hiddenText().isEmpty());
    EXPECT_EQ(stored("myToolsOrder"), kDefaults);
    // An empty list is written, not the absence of one: no value here would mean that the reset
    // had not stored the field.
    EXPECT_EQ(stored("myToolsHidden"), QStringList {});
}

TEST_F(MyToolsStateTest, AResetDialogLeftAnyOtherWayKeepsTheEdit)
{
    struct Case {
        const char* name;
        std::function<void(AppDialog&)> answer;
    } cases[] = {
        {"Cancel pressed", [](AppDialog& d) { pressDialogButton(d, u"Cancel"_s); }},
        {"dismissed", [](AppDialog& d) { d.dismiss(); }},
    };
    for (const Case& c : cases) {
        const auto state = open();
        state->startEdit();
        state->toggleHidden(u"ideas"_s);
        ToolsDialogs dialogs(c.answer);
        // The reset ends normally when it is not confirmed. The edit stays open with ideas still
        // hidden, and nothing is stored.
        await(state->resetToDefault());
        EXPECT_TRUE(state->editing()) << c.name;
        EXPECT_TRUE(state->editHidden().contains(u"ideas"_s)) << c.name;
        EXPECT_EQ(stored("myToolsOrder"), std::nullopt) << c.name;
    }
}

TEST_F(MyToolsStateTest, AResetConfirmedAfterTheScreenClosedChangesNothing)
{
    storeLayout(toolIds({"ideas"}), toolIds({"todo"}));
    auto state = open();
    state->startEdit();
    QPointer<AppDialog> shown;
    // This handler only remembers the dialog and leaves it open, which holds the reset at its
    // question while the state is destroyed.
    ToolsDialogs dialogs([&shown](AppDialog& d) { shown = &d; });
    bool finished = false;
    // Captures nothing on purpose: pointer and flag are parameters, so they stay with the
    // coroutine while it is suspended. The flag is a reference and has to outlive the task.
    const auto awaitReset = [](MyToolsScreenState* s, bool& done) -> QCoro::Task<> {
        co_await s->resetToDefault();
        done = true;
    };
    QCoro::Task<> reset = awaitReset(state.get(), finished);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !shown.isNull(); }));
    // The order is the point of the test: the state goes while its reset is suspended, and only
    // then does the confirmation arrive. The reset must still finish, without touching the state
    // or the store.
    state.reset();
    pressDialogButton(*shown, u"Reset"_s);
    await(std::move(reset));
    EXPECT_TRUE(finished);
    EXPECT_EQ(stored("myToolsOrder"), toolIds({"ideas"}));
    EXPECT_EQ(stored("myToolsHidden"), toolIds({"todo"}));
}

TEST_F(MyToolsStateTest, SignedOutTheDefaultsShowAndAFailedWriteKeepsTheNewLayoutOnScreen)
{
    storeLayout(toolIds({"ideas"}), toolIds({"todo"}));
    signOut();
    // The layout belongs to the user, so without one the stored order is not used and the defaults
    // appear.
    EXPECT_EQ(open()->order(), kDefaults);

    signInAsAlice();
    // Set after storeLayout, which writes to the same user and would be refused too.
    refusing_->refusedWrites.insert(userPath());
    const auto state = open();
    state->startEdit();
    state->toggleHidden(u"ideas"_s);
    await(state->saveEdit());
    EXPECT_FALSE(state->editing());
    EXPECT_EQ(state->hidden(), (QSet<QString> {u"todo"_s, u"ideas"_s}));
    EXPECT_EQ(stored("myToolsHidden"), toolIds({"todo"}));
}

TEST_F(MyToolsStateTest, ATappedToolOpensItsScreenWithoutAHousehold)
{
    const auto state = open();
    for (const QString& id : kDefaults)
        state->openTool(id);
    EXPECT_EQ(opened,
        (QStringList {screens::kFinanceAssistants, screens::kVehicles, screens::kToDoHome, screens::kShoppingHome,
            screens::kIdeasHome, screens::kTravelHome, screens::kKitchenShopping, screens::kManageContacts}));
    // No page is built here, so the names are checked against the registry to show that each tap
    // leads to a screen it knows.
    for (const QString& screen : opened)
        EXPECT_TRUE(ScreenRegistry::instance().isKnown(screen)) << screen.toStdString();
}

} // namespace my_tools_state_test
