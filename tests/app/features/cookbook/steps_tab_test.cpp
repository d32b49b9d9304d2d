// The method tab: numbering on add, remove and move; what the timer field
// stores (minutes, m:ss, an untouched field keeping the stored seconds);
// links chosen only while a step is edited, and links to ingredients that
// are gone dropped on update.
#include "app/features/cookbook/screens/steps_tab.h"
#include "app/features/cookbook/screens/steps_tab_state.h"
#include "tests/app/features/cookbook/recipe_editor_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace steps_tab_test {

using namespace orvello;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Order and timer are stored as given, so a case can start from any numbering or from a timer of
// zero.
RecipeStep step(const char* id, int order, const char* text, std::optional<int> timer = std::nullopt,
                QStringList links = {})
{
    RecipeStep out;
    out.id = s(id);
    out.order = order;
    out.text = s(text);
    out.timerSeconds = timer;
    out.ingredientIds = std::move(links);
    return out;
}

RecipeIngredient ingredient(const char* id, const char* name)
{
    RecipeIngredient item;
    item.id = s(id);
    item.ingredientName = s(name);
    return item;
}

// Prints each step's own order field and not its place in the list, so a step that moved without
// being renumbered shows up.
QStringList ordered(const std::vector<RecipeStep>& steps)
{
    QStringList out;
    for (const RecipeStep& st : steps)
        out << s("%1. %2").arg(st.order).arg(st.text);
    return out;
}

using Handed = recipe_editor_test_support::Handed<RecipeStep>;

} // namespace

TEST(StepsTabState, AddedStepsAreNumberedAndRemovingRenumbers)
{
    // The state passes its whole list to the callback on a change. Handed keeps the last list and
    // counts the calls, and an unchanged count is how the tests see that nothing was handed over.
    Handed handed;
    StepsTabState state({}, {}, handed.callback());
    for (const char* text : {"Boil", "Chop", "Serve"}) {
        state.setInstructionText(s(text));
        ASSERT_TRUE(state.addOrUpdate());
        // A successful add empties the field, ready for the next step.
        EXPECT_TRUE(state.instructionText().isEmpty());
    }
    EXPECT_EQ(ordered(handed.last), (QStringList {s("1. Boil"), s("2. Chop"), s("3. Serve")}));
    EXPECT_EQ(handed.last[0].ingredientIds, QStringList {});
    EXPECT_FALSE(handed.last[0].imageUrl);
    // New steps get their ids from the state, and two steps must never share one.
    EXPECT_NE(handed.last[0].id, handed.last[1].id);

    // Takes a place counted from 0, so 1 is "Chop"; "Serve" then goes from number 3 to 2.
    state.remove(1);
    EXPECT_EQ(ordered(handed.last), (QStringList {s("1. Boil"), s("2. Serve")}));

    // An empty instruction adds nothing.
    const int calls = handed.calls;
    // Blanks and line breaks alone count as empty; the refusal is the return value, and the
    // callback is not called.
    state.setInstructionText(s("  \n "));
    EXPECT_FALSE(state.addOrUpdate());
    EXPECT_EQ(handed.calls, calls);
}

TEST(StepsTabState, AMoveGivesTheTwoStepsTheNumbersOfTheirNewPlaces)
{
    Handed handed;
    StepsTabState state({step("a", 1, "One"), step("b", 2, "Two"), step("c", 3, "Three")}, {}, handed.callback());
    // Places count from 0: the third step changes places with the second, and both take the number
    // of their new place.
    state.moveUp(2);
    EXPECT_EQ(ordered(handed.last), (QStringList {s("1. One"), s("2. Three"), s("3. Two")}));
    state.moveDown(0);
    EXPECT_EQ(ordered(handed.last), (QStringList {s("1. Three"), s("2. One"), s("3. Two")}));
    // The first step cannot go up nor the last one down; such a call changes nothing and must not
    // report a change either.
    const int calls = handed.calls;
    state.moveUp(0);
    state.moveDown(2);
    EXPECT_EQ(handed.calls, calls);
}

TEST(StepsTabState, TheTimerFieldTakesMinutesOrMinutesAndSeconds)
{
    struct Case {
        const char* typed;
        std::optional<int> seconds;
    };
    // A bare number is minutes, so " 12 " is trimmed and gives 12 * 60 = 720. With a colon, "2:05"
    // gives 2 * 60 + 5 = 125. "1:75" is not carried over into minutes, since the seconds must stay
    // below 60.
    const std::vector<Case> cases {
        {"5", 300},
        {" 12 ", 720},
        {"", std::nullopt},
        {"1:30", 90},
        {"0:45", 45},
        {"2:05", 125},
        {"1:75", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Handed handed;
        StepsTabState state({}, {}, handed.callback());
        state.setInstructionText(s("Simmer"));
        state.setTimerText(s(c.typed));
        // Text that is not a time does not hold the step back; it is added without a timer.
        ASSERT_TRUE(state.addOrUpdate());
        EXPECT_EQ(handed.last.front().timerSeconds, c.seconds);
    }
    EXPECT_EQ(step("a", 1, "x", 300).timerLabel(), std::optional<QString>(s("5 min")));
}

TEST(StepsTabState, AnUntouchedTimerKeepsItsSecondsAndAnEmptiedOneIsRemoved)
{
    // Minutes with seconds, whole minutes, less than a minute, 59:59, and zero, which must stay a
    // timer of 0 and not turn into no timer.
    for (const int stored : {90, 300, 45, 3599, 0}) {
        SCOPED_TRACE(stored);
        Handed handed;
        StepsTabState state({step("a", 1, "Rest", stored)}, {}, handed.callback());
        state.startEdit(0);
        // The field's text must parse back to the stored seconds, or saving an edit of the wording
        // alone would change the timer: 90 is shown as "1:30" and read as 90 again.
        EXPECT_EQ(StepsTabState::parseTimer(state.timerText()), std::optional<int>(stored));
        ASSERT_TRUE(state.addOrUpdate());
        EXPECT_EQ(handed.last.front().timerSeconds, std::optional<int>(stored));
    }
    EXPECT_EQ(StepsTabState::timerFieldText(90), s("1:30"));
    EXPECT_EQ(StepsTabState::timerFieldText(300), s("5"));
    EXPECT_EQ(StepsTabState::timerFieldText(std::nullopt), QString());

    Handed handed;
    StepsTabState state({step("a", 1, "Rest", 300)}, {}, handed.callback());
    state.startEdit(0);
    // An emptied field means no timer, unlike a zero. The update changes the step in place, so its
    // id and number stay.
    state.setTimerText(QString());
    ASSERT_TRUE(state.addOrUpdate());
    EXPECT_FALSE(handed.last.front().timerSeconds);
    EXPECT_EQ(handed.last.front().id, s("a"));
    EXPECT_EQ(handed.last.front().order, 1);
}

TEST(StepsTabState, LinksAreChosenOnlyWhileEditingAndLinksToRemovedIngredientsGoOnUpdate)
{
    Handed handed;
    StepsTabState state({step("s", 1, "Mix", std::nullopt, {s("a"), s("gone")})},
        {ingredient("a", "flour"), ingredient("b", "water")}, handed.callback());
    EXPECT_FALSE(state.showsLinkChips());
    // Outside an edit there is no step to link to, so the toggle is ignored.
    state.toggleLink(s("b"));
    EXPECT_TRUE(state.chosenIngredientIds().isEmpty());

    state.startEdit(0);
    EXPECT_TRUE(state.showsLinkChips());
    // Starting an edit takes the links as stored, "gone" included; only the update drops ids that
    // are not among the ingredients.
    EXPECT_EQ(state.chosenIngredientIds(), (QStringList {s("a"), s("gone")}));
    state.toggleLink(s("b"));
    ASSERT_TRUE(state.addOrUpdate());
    EXPECT_EQ(handed.last.front().ingredientIds, (QStringList {s("a"), s("b")}));
    EXPECT_FALSE(state.showsLinkChips());

    state.startEdit(0);
    // Toggling a chosen ingredient takes it out again, leaving only "b".
    state.toggleLink(s("a"));
    ASSERT_TRUE(state.addOrUpdate());
    EXPECT_EQ(handed.last.front().ingredientIds, (QStringList {s("b")}));

    // Without ingredients there is nothing to link.
    StepsTabState bare({step("s", 1, "Mix")}, {}, {});
    bare.startEdit(0);
    EXPECT_FALSE(bare.showsLinkChips());
    EXPECT_EQ(StepsTabState::linkCountLabel(1), s("1 ingredient"));
    EXPECT_EQ(StepsTabState::linkCountLabel(2), s("2 ingredients"));
}

TEST(StepsTabState, RemovingTheEditedStepCancelsTheEdit)
{
    Handed handed;
    // The edited step has a timer, so both form fields are filled before the removal and their
    // being empty afterwards means something.
    StepsTabState state({step("a", 1, "One", 60), step("b", 2, "Two")}, {}, handed.callback());
    state.startEdit(0);
    state.remove(0);
    // If the edit went on, place 0 would now be "Two", and an update would write the removed
    // step's text over it.
    EXPECT_FALSE(state.editingIndex());
    EXPECT_TRUE(state.instructionText().isEmpty());
    EXPECT_TRUE(state.timerText().isEmpty());
    EXPECT_EQ(ordered(handed.last), (QStringList {s("1. Two")}));
}

// ---- what a person sees ----

using recipe_editor_test_support::visibleTexts;

TEST(StepsTab, RowsShowNumberTimerAndLinksAndTheFormFollowsAnEdit)
{
    StepsTab tab({step("a", 1, "Boil water", 300, {s("x")}), step("b", 2, "Add pasta", 90)},
        {ingredient("x", "water"), ingredient("y", "pasta")}, {});
    tab.resize(700, 600);
    // The tab has to be shown, because isVisible() is false for any child of a hidden parent.
    tab.show();
    EXPECT_EQ(visibleTexts(&tab, "stepTitle"), (QStringList {s("1. Boil water"), s("2. Add pasta")}));
    // One flat list over both rows: the first two texts belong to step 1, the last to step 2,
    // which has no links and so no count. The row writes 90 seconds as "1m 30s", the field as
    // "1:30".
    EXPECT_EQ(visibleTexts(&tab, "detailText"), (QStringList {s("5 min"), s("1 ingredient"), s("1m 30s")}));

    auto* submit = tab.findChild<QPushButton*>(s("addButton"));
    auto* cancel = tab.findChild<QPushButton*>(s("cancelButton"));
    auto* links = tab.findChild<QWidget*>(s("linkChips"));
    EXPECT_EQ(submit->text(), s("Add Step"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(links->isVisible());

    // Opens the second row. It has no links yet, but the chips appear because the recipe has
    // ingredients to choose from.
    tab.findChildren<QToolButton*>(s("editButton")).at(1)->click();
    EXPECT_EQ(submit->text(), s("Update"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(links->isVisible());
    EXPECT_EQ(tab.findChild<QLineEdit*>(s("timerField"))->text(), s("1:30"));
    EXPECT_EQ(tab.findChild<QPlainTextEdit*>(s("instructionField"))->toPlainText(), s("Add pasta"));

    // Cancelling returns the form to adding and empties the timer, so the old value cannot end up
    // in a new step.
    cancel->click();
    EXPECT_EQ(submit->text(), s("Add Step"));
    EXPECT_FALSE(links->isVisible());
    EXPECT_TRUE(tab.findChild<QLineEdit*>(s("timerField"))->text().isEmpty());
}

TEST(StepsTab, LettersCannotBeTypedIntoTheTimer)
{
    std::vector<RecipeStep> handed;
    StepsTab tab({}, {}, [&handed](const std::vector<RecipeStep>& steps) { handed = steps; });
    tab.show();
    EXPECT_EQ(visibleTexts(&tab, "emptyLabel"), (QStringList {s("No steps yet.")}));
    auto* timer = tab.findChild<QLineEdit*>(s("timerField"));
    // Sent as key presses, because a validator on a line edit does not hold back text given
    // through setText(). The "a" and the "x" are dropped and the other keys still arrive.
    QTest::keyClicks(timer, s("1a:3x0"));
    EXPECT_EQ(timer->text(), s("1:30"));
    QTest::keyClicks(tab.findChild<QPlainTextEdit*>(s("instructionField")), s("Rest"));
    tab.findChild<QPushButton*>(s("addButton"))->click();
    ASSERT_EQ(handed.size(), 1u);
    // The typed "1:30" reaches the callback as 60 + 30 = 90 seconds.
    EXPECT_EQ(handed.front().timerSeconds, std::optional<int>(90));
}

} // namespace steps_tab_test
