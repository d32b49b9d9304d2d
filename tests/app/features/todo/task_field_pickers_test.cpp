/*
 * Checks the to-do dialog's field pickers on two levels. Plain state objects and duration
 * functions are driven by direct calls, while the widgets are driven by simulated keys, clicks and
 * emitted signals. Widget callbacks write what they report into locals of the test, which the
 * assertions then read. Tests share only constant data and helpers, but the steps inside a test
 * build on one another, so reordering or removing one changes what later assertions see.
 */
#include "app/features/todo/dialogs/task_field_pickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace task_field_pickers_test {

using namespace orvello;

namespace {

using testing_support::s;

// The title is derived from the id, so "a" gives "Step a", and the inline edit test relies on
// that. Leaving out the assignee makes an unassigned subtask.
TodoSubtask subtask(const char* id, qint64 order, std::optional<QString> assignee = std::nullopt)
{
    TodoSubtask item;
    item.id = s(id);
    item.title = s("Step ") + s(id);
    item.sortOrder = order;
    item.assignedTo = std::move(assignee);
    return item;
}

// Keeps list position, so one comparison covers both the sort numbers and the sequence the rows
// stand in.
QList<qint64> orders(const QList<TodoSubtask>& items)
{
    QList<qint64> out;
    for (const TodoSubtask& item : items)
        out << item.sortOrder;
    return out;
}

QStringList ids(const QList<TodoSubtask>& items)
{
    QStringList out;
    for (const TodoSubtask& item : items)
        out << item.id;
    return out;
}

// The first string is the id stored in assignedTo, the second the text shown. The assignee picker
// test relies on ada coming before ben, at entries 1 and 2 below "No one".
const TodoMemberLabels kTwo = {{s("ada"), s("Ada (You)")}, {s("ben"), s("Ben")}};

TEST(SubtaskEditorState, AddIgnoresBlanksAndAppendsAfterTheOthers)
{
    SubtaskEditorState state({subtask("a", 0)});
    EXPECT_FALSE(state.add(s("   ")));
    EXPECT_EQ(state.items().size(), 1);

    // The surrounding spaces must be gone from the stored title, which is checked below.
    ASSERT_TRUE(state.add(s("  Buy paint ")));
    ASSERT_TRUE(state.add(s("Paint")));
    const QList<TodoSubtask>& items = state.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].title, s("Buy paint"));
    EXPECT_EQ(items[1].sortOrder, 1);
    EXPECT_EQ(items[2].sortOrder, 2);
    EXPECT_FALSE(items[1].completed);
    EXPECT_FALSE(items[1].assignedTo.has_value());
    // Two adds in one clock tick still get ids of their own, so removing
    // one leaves the other.
    EXPECT_NE(items[1].id, items[2].id);
    // toLongLong clears the flag when the text is no 64-bit decimal number, so this requires
    // generated ids to be numeric strings.
    bool numeric = false;
    items[1].id.toLongLong(&numeric);
    EXPECT_TRUE(numeric);
    ASSERT_TRUE(state.remove(items[1].id));
    EXPECT_EQ(state.items().size(), 2);
}

TEST(SubtaskEditorState, RemoveKeepsOrdersAndMovesRenumber)
{
    SubtaskEditorState state({subtask("a", 0), subtask("b", 1), subtask("c", 2)});
    // Removal does not renumber: taking out "b" leaves 0 and 2 with a gap between them.
    ASSERT_TRUE(state.remove(s("b")));
    EXPECT_EQ(orders(state.items()), (QList<qint64>{0, 2}));

    // Moves take row positions, not sort numbers. With two rows left, position 1 is the last one
    // although its sort number is 2. A refused move must also leave the gap as it was.
    EXPECT_FALSE(state.moveUp(0));
    EXPECT_FALSE(state.moveDown(1));
    EXPECT_EQ(orders(state.items()), (QList<qint64>{0, 2}));
    // A move that succeeds renumbers the whole list from 0, so a(0), c(2) becomes c(0), a(1) and
    // the gap closes.
    ASSERT_TRUE(state.moveDown(0));
    EXPECT_EQ(ids(state.items()), (QStringList{s("c"), s("a")}));
    EXPECT_EQ(orders(state.items()), (QList<qint64>{0, 1}));
    ASSERT_TRUE(state.moveUp(1));
    EXPECT_EQ(ids(state.items()), (QStringList{s("a"), s("c")}));
}

TEST(SubtaskEditorState, InlineEditConfirmsCancelsAndMoves)
{
    SubtaskEditorState state({subtask("a", 0, s("ben")), subtask("b", 1)});
    state.startEdit(0);
    EXPECT_EQ(state.editText(), s("Step a"));
    state.setEditText(s("   "));
    EXPECT_FALSE(state.confirmEdit()); // a blank edit is a cancel
    EXPECT_FALSE(state.editingRow().has_value());
    EXPECT_EQ(state.items()[0].title, s("Step a"));

    state.startEdit(0);
    state.setEditText(s("unconfirmed"));
    state.startEdit(1); // editing moves and drops the other row's text
    EXPECT_EQ(state.editingRow(), 1);
    EXPECT_EQ(state.editText(), s("Step b"));
    state.cancelEdit();
    // The text typed for row 0 lived only in the edit buffer, so neither the jump to row 1 nor the
    // cancel may have written it to the item.
    EXPECT_EQ(state.items()[0].title, s("Step a"));

    state.startEdit(0);
    state.setEditText(s(" Sand "));
    ASSERT_TRUE(state.confirmEdit());
    // Confirming replaces the title, trimmed, and nothing else: id, assignee and sort number have
    // to survive.
    const TodoSubtask& edited = state.items()[0];
    EXPECT_EQ(edited.title, s("Sand"));
    EXPECT_EQ(edited.id, s("a"));
    EXPECT_EQ(edited.assignedTo, s("ben"));
    EXPECT_EQ(edited.sortOrder, 0);

    ASSERT_TRUE(state.assign(1, s("ada")));
    EXPECT_EQ(state.items()[1].assignedTo, s("ada"));
    ASSERT_TRUE(state.assign(0, std::nullopt));
    EXPECT_FALSE(state.items()[0].assignedTo.has_value());
}

TEST(RecurrencePickerState, SwitchTypesAndDaysReportAsTheRuleSays)
{
    RecurrencePickerState state;
    // Off means no rule at all, yet the type already reads as weekly, so switching on gives a
    // complete rule at once.
    EXPECT_FALSE(state.value().has_value());
    EXPECT_EQ(state.type(), RecurrenceType::weekly);
    state.setOn(true);
    // Weekly with no day selected is still a weekly rule.
    ASSERT_TRUE(state.value().has_value());
    EXPECT_EQ(state.value()->type, RecurrenceType::weekly);
    EXPECT_TRUE(state.value()->weekdays.isEmpty());

    // Days are toggled out of order, and 3 goes on and off again. The rule lists what remains in
    // ascending order: 1, 5.
    state.toggleDay(5);
    state.toggleDay(1);
    state.toggleDay(3);
    state.toggleDay(3);
    EXPECT_EQ(state.value()->weekdays, (QList<int>{1, 5}));
    // A monthly rule reports no weekdays, but the selection is kept in the state and comes back
    // with the weekly type.
    state.setType(RecurrenceType::monthly);
    EXPECT_TRUE(state.value()->weekdays.isEmpty());
    state.setType(RecurrenceType::weekly);
    EXPECT_EQ(state.value()->weekdays, (QList<int>{1, 5}));

    state.setIntervalText(s("3"));
    state.setOn(false);
    EXPECT_FALSE(state.value().has_value());
    state.setOn(true);
    EXPECT_EQ(state.value()->interval, 3);
    EXPECT_EQ(state.value()->weekdays, (QList<int>{1, 5}));

    // Text that is not a whole number of at least 1 is ignored and the last good interval, 3,
    // stays. The empty text matters because a field is empty while its number is being retyped.
    for (const char* text : {"0", "-2", "two", "", "1.5"}) {
        state.setIntervalText(s(text));
        EXPECT_EQ(state.interval(), 3) << text;
    }

    TodoRecurrence given;
    given.type = RecurrenceType::daily;
    given.interval = 2;
    state.take(given);
    EXPECT_EQ(state.value(), given);
    state.take(std::nullopt);
    EXPECT_FALSE(state.value().has_value());
}

TEST(DurationPicker, FieldsReadAsMinutesAndFillFromAnEstimate)
{
    struct Case {
        const char* hours;
        const char* minutes;
        std::optional<qint64> total;
    };
    // Text that can't be read counts as nothing, so "x" with "45" gives 45, and so do twenty
    // digits, which overflow 64 bits. Minutes may pass 59: 2 * 60 + 90 = 210. A negative hour is
    // not skipped like "x", or "-1" with "30" would give 30 instead of no estimate. A total of
    // zero is no estimate either.
    const Case cases[] = {
        {"1", "", 60},
        {"", "", std::nullopt},
        {"0", "0", std::nullopt},
        {"2", "90", 210},
        {"x", "45", 45},
        {"-1", "30", std::nullopt},
        {"99999999999999999999", "5", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(durationFromTexts(s(c.hours), s(c.minutes)), c.total) << c.hours << " h " << c.minutes << " min";

    // 125 splits into 2 hours and 5 minutes. A zero part becomes an empty text, not "0", as 60
    // shows.
    EXPECT_EQ(durationTexts(125), std::make_pair(s("2"), s("5")));
    EXPECT_EQ(durationTexts(60), std::make_pair(s("1"), QString()));
    EXPECT_EQ(durationTexts(std::nullopt), std::make_pair(QString(), QString()));

    // Starts at a value no assertion expects, so the 150 below can only have come from the
    // callback.
    std::optional<qint64> reported = -1;
    DurationPicker picker(s("Estimated time (optional)"), 125, [&reported](std::optional<qint64> m) { reported = m; });
    EXPECT_EQ(picker.hoursField()->text(), s("2"));
    EXPECT_EQ(picker.minutesField()->text(), s("5"));
    picker.minutesField()->clear();
    QTest::keyClicks(picker.minutesField(), s("30"));
    // The untouched hours field still counts: 2 * 60 + 30 = 150.
    EXPECT_EQ(reported, 150);
    // The dialog handing back what was reported leaves the typing alone;
    // another value (a suggestion) refills the fields.
    picker.setMinutes(150);
    EXPECT_EQ(picker.minutesField()->text(), s("30"));
    picker.setMinutes(60);
    EXPECT_EQ(picker.hoursField()->text(), s("1"));
    EXPECT_TRUE(picker.minutesField()->text().isEmpty());
}

TEST(SubtaskEditorWidget, ButtonsFollowTheRowsAndTheMembers)
{
    QList<TodoSubtask> reported;
    int reports = 0;
    const auto onChanged = [&](QList<TodoSubtask> items) {
        reported = items;
        ++reports;
    };
    // One subtask for each case: assigned to a member, assigned to an id without a label, and
    // unassigned.
    const QList<TodoSubtask> given = {subtask("a", 0, s("ben")), subtask("b", 1, s("stranger")), subtask("c", 2)};

    {
        // One member label: no assign buttons, but an assignee who is among
        // the labels is still shown.
        SubtaskEditor editor(given, {{s("ben"), s("Ben")}}, onChanged);
        EXPECT_TRUE(editor.findChildren<QToolButton*>(s("subtaskAssignButton")).isEmpty());
        EXPECT_EQ(editor.findChildren<QWidget*>(s("subtaskAssignee")).size(), 1);
    }

    SubtaskEditor editor(given, kTwo, onChanged);
    // The list index is used as the row number below, so the buttons have to be created in row
    // order.
    const QList<QToolButton*> ups = editor.findChildren<QToolButton*>(s("subtaskUpButton"));
    const QList<QToolButton*> downs = editor.findChildren<QToolButton*>(s("subtaskDownButton"));
    ASSERT_EQ(ups.size(), 3);
    EXPECT_FALSE(ups[0]->isEnabled());
    EXPECT_TRUE(ups[1]->isEnabled());
    EXPECT_TRUE(downs[1]->isEnabled());
    EXPECT_FALSE(downs[2]->isEnabled());
    // Ben is a member and shown; the stranger's line is left out, though the
    // assign button shows the subtask as assigned.
    EXPECT_EQ(editor.findChildren<QWidget*>(s("subtaskAssignee")).size(), 1);
    const QList<QToolButton*> assigns = editor.findChildren<QToolButton*>(s("subtaskAssignButton"));
    ASSERT_EQ(assigns.size(), 3);
    EXPECT_TRUE(assigns[1]->property("assigned").toBool());
    EXPECT_FALSE(assigns[2]->property("assigned").toBool());
    EXPECT_EQ(assigns[0]->toolTip(), s("Assign"));

    QTest::keyClicks(editor.newSubtaskField(), s("   "));
    QTest::keyClick(editor.newSubtaskField(), Qt::Key_Return);
    // Zero also shows that building the editors reported nothing, since both share this counter.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(editor.newSubtaskField()->text(), s("   "));
    // Without clearing, the new text would be typed behind the three spaces that the refused
    // Return left in the field.
    editor.newSubtaskField()->clear();
    QTest::keyClicks(editor.newSubtaskField(), s("Varnish"));
    QTest::keyClick(editor.newSubtaskField(), Qt::Key_Return);
    ASSERT_EQ(reports, 1);
    ASSERT_EQ(reported.size(), 4);
    EXPECT_EQ(reported[3].title, s("Varnish"));
    EXPECT_EQ(reported[3].sortOrder, 3);
    EXPECT_TRUE(editor.newSubtaskField()->text().isEmpty());

    // A list from the dialog that is the one reported is not taken again;
    // another one replaces the rows.
    editor.setSubtasks(reported);
    EXPECT_EQ(editor.state().items(), reported);
    editor.setSubtasks({subtask("z", 0)});
    EXPECT_EQ(ids(editor.state().items()), QStringList{s("z")});
}

TEST(DatePickerRowWidget, ShowsTheLabelAloneUntilADateIsSet)
{
    int picks = 0;
    int clears = 0;
    DatePickerRow row(s("To be started by"), [&picks] { ++picks; }, [&clears] { ++clears; });
    // isVisible() is true only once the parent is shown as well, so without this the visibility
    // check after setDate would fail.
    row.show();
    EXPECT_EQ(row.button()->text(), s("To be started by"));
    EXPECT_FALSE(row.clearButton()->isVisible());
    row.setDate(QDateTime(QDate(2025, 3, 3), QTime(0, 0)));
    EXPECT_EQ(row.button()->text(), s("To be started by: 3 Mar 2025"));
    EXPECT_TRUE(row.clearButton()->isVisible());
    EXPECT_GE(row.clearButton()->minimumWidth(), 32);
    row.button()->click();
    row.clearButton()->click();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(clears, 1);
}

TEST(ChoicePickers, PriorityAndAssigneeEntriesInTheirOrder)
{
    // Starts with a value set, so that finding it empty later proves the callback ran.
    std::optional<TodoPriority> priority = TodoPriority::asap;
    PriorityPicker priorities([&priority](std::optional<TodoPriority> p) { priority = p; });
    QStringList labels;
    for (int i = 0; i < priorities.box()->count(); ++i)
        labels << priorities.box()->itemText(i);
    EXPECT_EQ(labels, (QStringList{s("None"), s("Yesterday"), s("ASAP"), s("Make it Quick"), s("When I can"),
                          s("If I can be bothered"), s("Unlikely but hey!")}));
    priorities.setPriority(TodoPriority::whenICan);
    EXPECT_EQ(priorities.box()->currentText(), s("When I can"));
    // Qt sends activated() for a choice by the user, not for a change made in code, so the test
    // emits it. Emitting does not move the current entry, so the picker has to go by the index it
    // is given: 0 is "None", 3 is "Make it Quick".
    emit priorities.box()->activated(0);
    EXPECT_FALSE(priority.has_value());
    emit priorities.box()->activated(3);
    EXPECT_EQ(priority, TodoPriority::makeItQuick);

    std::optional<QString> assignee = s("x");
    AssigneePicker people(kTwo, [&assignee](std::optional<QString> uid) { assignee = uid; });
    ASSERT_EQ(people.box()->count(), 3);
    EXPECT_EQ(people.box()->itemText(0), s("No one"));
    EXPECT_EQ(people.box()->itemText(2), s("Ben"));
    people.setAssignee(s("ben"));
    EXPECT_EQ(people.box()->currentText(), s("Ben"));
    // An unknown id must not leave the earlier "Ben" standing.
    people.setAssignee(s("gone")); // not among the labels
    EXPECT_EQ(people.box()->currentText(), s("No one"));
    emit people.box()->activated(1);
    EXPECT_EQ(assignee, s("ada"));
    emit people.box()->activated(0);
    EXPECT_FALSE(assignee.has_value());
}

TEST(RecurrencePickerWidget, ShowsTheDaysOnlyForWeeklyRules)
{
    std::optional<TodoRecurrence> reported;
    int reports = 0;
    RecurrencePicker picker(std::nullopt, [&](std::optional<TodoRecurrence> r) {
        reported = r;
        ++reports;
    });
    picker.show();
    auto* on = picker.findChild<QAbstractButton*>(s("recurrenceSwitch"));
    ASSERT_NE(on, nullptr);
    auto* days = picker.findChild<QToolButton*>(s("weekdayButton_1"));
    ASSERT_NE(days, nullptr);
    // The button exists while the rule is off and is only hidden. The test holds this pointer to
    // the end, so the picker must show and hide its day buttons, not rebuild them.
    EXPECT_FALSE(days->isVisible());
    on->click();
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(reported.has_value());
    EXPECT_TRUE(days->isVisible());
    days->click();
    EXPECT_EQ(reported->weekdays, QList<int>{1});
    EXPECT_TRUE(days->property("selected").toBool());

    auto* type = picker.findChild<QComboBox*>(s("recurrenceTypeBox"));
    QStringList names;
    for (int i = 0; i < type->count(); ++i)
        names << type->itemText(i);
    EXPECT_EQ(names, (QStringList{s("Daily"), s("Weekly"), s("Monthly"), s("Yearly")}));
    // Index 2 is "Monthly" in the order checked above. The day selected earlier must disappear
    // from view with the type change.
    emit type->activated(2);
    EXPECT_EQ(reported->type, RecurrenceType::monthly);
    EXPECT_FALSE(days->isVisible());

    auto* every = picker.findChild<QLineEdit*>(s("recurrenceIntervalField"));
    every->clear();
    QTest::keyClicks(every, s("0"));
    EXPECT_EQ(reported->interval, 1); // reported, but the interval stays
    every->clear();
    QTest::keyClicks(every, s("4"));
    EXPECT_EQ(reported->interval, 4);
}

} // namespace

} // namespace task_field_pickers_test
