// The to-do export file on its own: the text it writes, its dates, the
// files it refuses, and every value an import checks before writing.
#include "app/features/todo/services/todo_export_file.h"

#include "platform/docstore/field_value.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace todo_export_file_test {

using namespace orvello;

namespace {

// Whatever fraction of a second t carries is overwritten, with zero by default. Tests pass the
// fraction through nanos, since QDateTime itself stops at milliseconds.
docstore::Timestamp exportFileMoment(const QDateTime& t, qint32 nanos = 0)
{
    docstore::Timestamp moment = docstore::Timestamp::fromDateTime(t);
    moment.nanoseconds = nanos;
    return moment;
}

// Success returns a marker text instead of an empty string, so it cannot be confused with an error
// whose message is empty. Exceptions of another type are not caught and fail the test.
QString exportFileFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TodoExportFileError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

// The fragment is wrapped in an object so that a bare text or number can be tested as a list
// element too. A fragment that is not valid JSON yields an undefined value, not an error, so
// typing mistakes in a case show up only in the check that follows.
QJsonValue exportFileJson(const char* text)
{
    const QByteArray wrapped = QByteArray("{\"v\": ") + text + "}";
    return QJsonDocument::fromJson(wrapped).object().value(QLatin1String("v"));
}

TEST(TodoExportFile, WritesItsKeysInOrderWithTwoSpacesAndLeavesOutWhatIsNotItsOwn)
{
    // The source mixes exported keys with ones that must not appear: who created the list, its
    // household and template flag, and the task's assignee, tracked time and comment count. The
    // subtask has an assignee of its own, so the filtering is tested at that level as well.
    TodoExportSource list;
    list.list = {{QStringLiteral("name"), QStringLiteral("Chores \"home\"")},
        {QStringLiteral("createdBy"), QStringLiteral("ada")}, {QStringLiteral("colorValue"), qint64(4283215696)},
        {QStringLiteral("householdId"), QStringLiteral("h1")}, {QStringLiteral("isTemplate"), true}};
    list.tasks.push_back({{QStringLiteral("title"), QStringLiteral("Bins")},
        {QStringLiteral("status"), QStringLiteral("in_progress")}, {QStringLiteral("priority"), QStringLiteral("asap")},
        {QStringLiteral("sortOrder"), qint64(2)}, {QStringLiteral("trackedSeconds"), qint64(60)},
        {QStringLiteral("assignedTo"), QStringLiteral("bob")}, {QStringLiteral("commentCount"), qint64(3)},
        {QStringLiteral("subtasks"),
            docstore::Array{docstore::Map{{QStringLiteral("id"), QStringLiteral("s1")},
                {QStringLiteral("title"), QStringLiteral("Lid")}, {QStringLiteral("assignedTo"), QStringLiteral("bob")}}}},
        {QStringLiteral("recurrence"),
            docstore::Map{{QStringLiteral("type"), QStringLiteral("weekly")}, {QStringLiteral("interval"), qint64(1)},
                {QStringLiteral("weekdays"), docstore::Array{qint64(1)}}}}});
    const TodoExportFile file
        = buildTodoExportFile({list}, exportFileMoment(QDateTime(QDate(2025, 3, 6), QTime(9, 15, 2), QTimeZone::utc()), 123'000'000));

    // The comparison is on the raw text, since parsing it into a QJsonObject would lose the key
    // order and the spacing. Unset values differ by key: description and estimatedMinutes are
    // written as null, sortOrder as 0 and the flags as false, while the two task dates are left
    // out entirely. The text ends with a line feed.
    const QByteArray expected = R"({
  "version": 1,
  "exportedAt": "2025-03-06T09:15:02.123Z",
  "todoLists": [
    {
      "name": "Chores \"home\"",
      "description": null,
      "colorValue": 4283215696,
      "sortOrder": 0,
      "tasks": [
        {
          "title": "Bins",
          "description": null,
          "status": "in_progress",
          "priority": "asap",
          "sortOrder": 2,
          "archived": false,
          "estimatedMinutes": null,
          "subtasks": [
            {
              "id": "s1",
              "title": "Lid",
              "completed": false,
              "sortOrder": 0
            }
          ],
          "recurrence": {
            "type": "weekly",
            "interval": 1,
            "weekdays": [
              1
            ]
          }
        }
      ]
    }
  ]
}
)";
    EXPECT_EQ(file.json.toStdString(), std::string(expected));
    EXPECT_EQ(file.listCount, 1);
    EXPECT_EQ(file.taskCount, 1);
}

TEST(TodoExportFile, ListsAndTasksGoBySortOrderWithoutDeletedTasks)
{
    const auto listOf = [](const char* name, qint64 order) {
        TodoExportSource s;
        s.list = {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("sortOrder"), order}};
        return s;
    };
    // A missing order leaves the key out of the map, which is a different input from an order of
    // zero.
    const auto taskOf = [](const char* title, std::optional<qint64> order, bool deleted, bool archived) {
        docstore::Map t = {{QStringLiteral("title"), QString::fromLatin1(title)}, {QStringLiteral("deleted"), deleted},
            {QStringLiteral("archived"), archived}};
        if (order)
            t[QStringLiteral("sortOrder")] = *order;
        return t;
    };
    TodoExportSource second = listOf("Second", 5);
    TodoExportSource first = listOf("First", 0);
    // Task "a" has no order and counts as 0, so it moves ahead of "b" at 2 and "c" at 3. The
    // deleted task would come second if it were kept, whereas the archived one belongs in the
    // file.
    first.tasks = {taskOf("c", 3, false, false), taskOf("gone", 1, true, false), taskOf("a", std::nullopt, false, false),
        taskOf("b", 2, false, true)};
    TodoExportSource unordered;
    unordered.list = {{QStringLiteral("name"), QStringLiteral("Unordered")}};
    // The lists arrive with orders 5, 0 and none. The missing one counts as 0 and ties with
    // "First", so the expected names also need a sort that is stable.
    const TodoExportFile file = buildTodoExportFile({second, first, unordered}, docstore::Timestamp{});

    const QJsonArray lists = QJsonDocument::fromJson(file.json).object().value(QLatin1String("todoLists")).toArray();
    QStringList names;
    for (const QJsonValue& l : lists)
        names << l.toObject().value(QLatin1String("name")).toString();
    // Equal orders keep the order the lists came in.
    EXPECT_EQ(names, (QStringList{QStringLiteral("First"), QStringLiteral("Unordered"), QStringLiteral("Second")}));
    QStringList titles;
    for (const QJsonValue& t : lists[0].toObject().value(QLatin1String("tasks")).toArray())
        titles << t.toObject().value(QLatin1String("title")).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Index 1 is task "b", the archived one. It has neither a start date nor a recurrence, and
    // both keys are absent rather than null.
    const QJsonObject archived = lists[0].toObject().value(QLatin1String("tasks")).toArray()[1].toObject();
    EXPECT_TRUE(archived.value(QLatin1String("archived")).toBool());
    EXPECT_FALSE(archived.contains(QLatin1String("startByDate")));
    EXPECT_FALSE(archived.contains(QLatin1String("recurrence")));
    // The count covers the tasks written, so the deleted one is not in it.
    EXPECT_EQ(file.taskCount, 3);
}

TEST(TodoExportFile, AStoredValueOfTheWrongKindFailsTheExportNamingListAndTask)
{
    TodoExportSource list;
    list.list = {{QStringLiteral("name"), QStringLiteral("Chores")}};
    list.tasks.push_back(
        {{QStringLiteral("title"), QStringLiteral("Bins")}, {QStringLiteral("completeByDate"), QStringLiteral("soon")}});
    // A text sits where a timestamp belongs. The export stops with an error instead of leaving the
    // date out, and the message gives the list and task so that the value can be found.
    EXPECT_EQ(exportFileFailure([&] { buildTodoExportFile({list}, docstore::Timestamp{}); }),
        QStringLiteral("List \"Chores\", task \"Bins\": \"completeByDate\" is not a date."));
}

TEST(TodoExportFile, DatesKeepTheirMicrosecondsAndTheirWallClockTime)
{
    // Built without a zone, so this is midnight in local time. The local form writes that clock
    // time with no suffix.
    const QDateTime local(QDate(2025, 3, 6), QTime(0, 0));
    EXPECT_EQ(todoExportLocalText(exportFileMoment(local)), QStringLiteral("2025-03-06T00:00:00.000"));
    // The fraction has three digits when whole milliseconds suffice and grows to six when
    // microseconds are present.
    EXPECT_EQ(todoExportLocalText(exportFileMoment(local, 123'456'000)), QStringLiteral("2025-03-06T00:00:00.123456"));
    // Five million nanoseconds are 5 milliseconds, so the fraction must be padded to ".005";
    // unpadded it would read as half a second.
    EXPECT_EQ(todoExportUtcText(exportFileMoment(QDateTime(QDate(2025, 3, 6), QTime(9, 15, 2), QTimeZone::utc()), 5'000'000)),
        QStringLiteral("2025-03-06T09:15:02.005Z"));

    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
        qint32 nanos = 0;
    };
    // Text without a suffix is read as local time, while a Z or an offset fixes the moment:
    // 11:15:02 at +02:00 is 09:15:02 UTC. A date alone is not enough here, unlike in the CSV
    // columns, and month 13, hour 24 and an offset of 25 hours are refused rather than rolled
    // over.
    const std::vector<Case> cases = {
        {"2025-03-06T00:00:00.000", local},
        {"2025-03-06T00:00:00", local},
        {"2025-03-06T00:00:00.123456", local, 123'456'000},
        {"2025-03-06T09:15:02.123Z", QDateTime(QDate(2025, 3, 6), QTime(9, 15, 2), QTimeZone::utc()), 123'000'000},
        {"2025-03-06T11:15:02+02:00", QDateTime(QDate(2025, 3, 6), QTime(9, 15, 2), QTimeZone::utc())},
        {"2025-03-06", std::nullopt},
        {"2025-13-06T00:00:00", std::nullopt},
        {"2025-03-06T24:00:00", std::nullopt},
        {"06/03/2025 09:00", std::nullopt},
        {"2025-03-06T00:00:00+25:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<docstore::Timestamp> parsed = parseTodoExportDate(QString::fromLatin1(c.text));
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            // There is no value to look into for a refused text, so the checks below are passed
            // over.
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // Comparing seconds since the epoch makes the zone in which each side was written
        // irrelevant.
        EXPECT_EQ(parsed->seconds, c.expected->toSecsSinceEpoch()) << c.text;
        EXPECT_EQ(parsed->nanoseconds, c.nanos) << c.text;
    }
}

TEST(TodoExportFile, RefusesFilesThatAreNoExport)
{
    struct Case {
        const char* file;
        const char* reason; // empty: accepted
    };
    // The accepted rows carry no version, so that key is not required. The last row passes
    // although its first element is a number: this step checks only the outer shape, and
    // checkTodoImportList judges each element.
    const std::vector<Case> cases = {
        {R"([{"todoLists": []}])", "Not a valid export file — the file holds a list, not an object."},
        {R"({"version": 1, "lists": []})", "Not a valid export file — missing \"todoLists\" key."},
        {R"({"todoLists": {"name": "x"}})", "Not a valid export file — \"todoLists\" is an object, not a list."},
        {R"({"todoLists": null})", "Not a valid export file — \"todoLists\" is null, not a list."},
        {R"({"todoLists": [)", "Not JSON"},
        {"", "Not JSON"},
        {"\xEF\xBB\xBF{\"todoLists\": []}", ""},
        {R"({"todoLists": [1, {"name": "x"}]})", ""},
    };
    for (const Case& c : cases) {
        const QString failure = exportFileFailure([&] { readTodoExportFile(QByteArray(c.file)); });
        // Every text starts with an empty one, so without this branch an accepted file would pass
        // the prefix check even if it had been refused.
        if (QByteArray(c.reason).isEmpty())
            EXPECT_EQ(failure, QStringLiteral("(no failure)")) << c.file;
        else
            EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.reason))) << c.file << " gave " << failure.toStdString();
    }
}

TEST(TodoExportFile, AnImportedListTakesTheDefaultsAndOnlyTheKeysOfAStoredTask)
{
    // The first task carries values that must not follow it into another account, such as its
    // completion time, tracked seconds and assignee. The second has only an order and a start
    // date, which leaves everything else to the defaults.
    const QJsonValue element = exportFileJson(R"({"tasks": [
        {"title": "Bins", "status": "completed", "completedAt": "2025-01-01T00:00:00", "trackedSeconds": 900,
         "assignedTo": "bob", "subtasks": [{"id": "s1", "title": "Lid", "assignedTo": "bob"}],
         "recurrence": {"type": "monthly"}},
        {"sortOrder": 7, "startByDate": "2025-03-06T09:00:00.000"}
    ]})");
    const TodoImportList list = checkTodoImportList(element, 0);
    EXPECT_EQ(list.name, QStringLiteral("Imported List"));
    // The user and the position come from the caller, not from the file: "ada" becomes the only
    // member, and the 3 becomes the list's sortOrder.
    const docstore::Map document = todoImportListDocument(list, QStringLiteral("ada"), 3);
    EXPECT_EQ(document.at(QStringLiteral("colorValue")).toInteger(), 4280391411);
    EXPECT_EQ(document.at(QStringLiteral("sortOrder")).toInteger(), 3);
    EXPECT_EQ(document.at(QStringLiteral("members")), docstore::Value(docstore::Array{docstore::Value("ada")}));
    EXPECT_TRUE(document.at(QStringLiteral("description")).isNull());
    // The key is missing altogether, whereas an absent description is stored as null.
    EXPECT_FALSE(document.contains(QStringLiteral("householdId")));

    ASSERT_EQ(list.tasks.size(), 2u);
    const docstore::Map& done = list.tasks[0];
    QStringList keys;
    for (const auto& [key, value] : done)
        keys << key;
    // The map gives its keys in alphabetical order, so this checks the complete set. completedAt
    // and assignedTo are gone although the file had them, and a key added to imported tasks will
    // fail here until it is listed.
    EXPECT_EQ(keys,
        (QStringList{QStringLiteral("archived"), QStringLiteral("completeByDate"), QStringLiteral("createdAt"),
            QStringLiteral("description"), QStringLiteral("estimatedMinutes"), QStringLiteral("priority"),
            QStringLiteral("recurrence"), QStringLiteral("sortOrder"), QStringLiteral("startByDate"),
            QStringLiteral("status"), QStringLiteral("subtasks"), QStringLiteral("title"),
            QStringLiteral("trackedSeconds")}));
    // The file said 900; an imported task starts again at zero.
    EXPECT_EQ(done.at(QStringLiteral("trackedSeconds")).toInteger(), 0);
    EXPECT_EQ(done.at(QStringLiteral("sortOrder")).toInteger(), 0);
    // The creation time is a transform and not a concrete timestamp, so it cannot be compared with
    // a fixed date here.
    EXPECT_TRUE(done.at(QStringLiteral("createdAt")).isTransform());
    // A subtask's assignee belongs to the other account.
    const docstore::Map subtask = done.at(QStringLiteral("subtasks")).toArray().at(0).toMap();
    EXPECT_FALSE(subtask.contains(QStringLiteral("assignedTo")));
    // The file's subtask had no completed flag and its recurrence no interval; they are filled in
    // as false and 1.
    EXPECT_EQ(subtask.at(QStringLiteral("completed")), docstore::Value(false));
    EXPECT_EQ(done.at(QStringLiteral("recurrence")).toMap().at(QStringLiteral("interval")).toInteger(), 1);

    const docstore::Map& later = list.tasks[1];
    // A task without a title is accepted with an empty one, unlike a CSV row, which is dropped.
    EXPECT_EQ(later.at(QStringLiteral("title")).toString(), QString());
    EXPECT_EQ(later.at(QStringLiteral("status")).toString(), QStringLiteral("not_started"));
    EXPECT_EQ(later.at(QStringLiteral("sortOrder")).toInteger(), 7);
    // The text has no zone suffix, so the expected moment is also built from a local QDateTime.
    EXPECT_EQ(later.at(QStringLiteral("startByDate")).asTimestamp()->seconds,
        QDateTime(QDate(2025, 3, 6), QTime(9, 0)).toSecsSinceEpoch());
    // The two missing values get different empty forms: a null recurrence, but a subtask array
    // with nothing in it.
    EXPECT_TRUE(later.at(QStringLiteral("recurrence")).isNull());
    EXPECT_TRUE(later.at(QStringLiteral("subtasks")).toArray().empty());
}

TEST(TodoExportFile, EveryValueIsCheckedAgainstTheStoredFormsBeforeAnythingIsWritten)
{
    struct Case {
        const char* element;
        const char* reason;
    };
    // These are the stored priority names in the order the message lists them. They are put into
    // the expected text of the one case whose reason is null, so a change to the names or their
    // order has to be made here too.
    const char* names = "yesterday, asap, make_it_quick, when_i_can, if_i_can_be_bothered, unlikely_but_hey";
    // Each message leads from the list to the task and subtask at fault, adding a name or title in
    // brackets once it is known to be a text. That is why a name of 7 gives only "List 3". Several
    // reasons stop partway through the sentence, which leaves the remaining wording unchecked.
    const std::vector<Case> cases = {
        {R"("Chores")", "List 3 is the text \"Chores\", not an object."},
        {R"({"name": 7})", "List 3: \"name\" is the number 7, not a text."},
        {R"({"name": "C", "colorValue": "blue"})", "List 3 (\"C\"): \"colorValue\" is the text \"blue\", not a colour"},
        {R"({"name": "C", "colorValue": 1.5})", "List 3 (\"C\"): \"colorValue\" is the number 1.5, not a colour"},
        {R"({"name": "C", "colorValue": 4294967296})", "List 3 (\"C\"): \"colorValue\" is the number 4294967296"},
        {R"({"name": "C", "tasks": {"title": "x"}})", "List 3 (\"C\"): \"tasks\" is an object, not a list of tasks."},
        {R"({"name": "C", "tasks": [{"title": "a"}, 5]})", "List 3 (\"C\"), task 2 is the number 5, not an object."},
        {R"({"name": "C", "tasks": [{"title": false}]})", "List 3 (\"C\"), task 1: \"title\" is false, not a text."},
        {R"({"name": "C", "tasks": [{"title": "T", "status": "done"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"status\" is \"done\", not a status name (not_started, in_progress, "
            "completed)."},
        {R"({"name": "C", "tasks": [{"title": "T", "priority": "ASAP"}]})", nullptr},
        {R"({"name": "C", "tasks": [{"title": "T", "estimatedMinutes": "30"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"estimatedMinutes\" is the text \"30\", not a whole number of minutes"},
        {R"({"name": "C", "tasks": [{"title": "T", "estimatedMinutes": 12.5}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"estimatedMinutes\" is the number 12.5"},
        {R"({"name": "C", "tasks": [{"title": "T", "estimatedMinutes": -5}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"estimatedMinutes\" is the number -5"},
        {R"({"name": "C", "tasks": [{"title": "T", "archived": "yes"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"archived\" is the text \"yes\", not true or false."},
        {R"({"name": "C", "tasks": [{"title": "T", "sortOrder": "1"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"sortOrder\" is the text \"1\", not a whole number."},
        {R"({"name": "C", "tasks": [{"title": "T", "completeByDate": "next week"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"completeByDate\" is the text \"next week\", not a date and time"},
        {R"({"name": "C", "tasks": [{"title": "T", "startByDate": 1741219200000}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"startByDate\" is the number 1741219200000, not a date and time"},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": "milk"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"subtasks\" is the text \"milk\", not a list of subtasks."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": ["milk"]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 1 is the text \"milk\", not an object."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": [{"title": "Lid"}]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 1 has no \"id\"."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": [{"id": "s", "title": "a"}, {"id": "s", "title": "b"}]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 2: the id \"s\" is used twice."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": [{"id": 1, "title": "a"}]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 1: \"id\" is the number 1, not a text."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": [{"id": "s", "title": "a", "completed": 1}]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 1: \"completed\" is the number 1, not true or false."},
        {R"({"name": "C", "tasks": [{"title": "T", "subtasks": [{"id": "s", "title": "a", "sortOrder": "2"}]}]})",
            "List 3 (\"C\"), task 1 (\"T\"), subtask 1: \"sortOrder\" is the text \"2\""},
        {R"({"name": "C", "tasks": [{"title": "T", "recurrence": "weekly"}]})",
            "List 3 (\"C\"), task 1 (\"T\"): \"recurrence\" is the text \"weekly\", not a recurrence rule."},
        {R"({"name": "C", "tasks": [{"title": "T", "recurrence": {"type": "fortnightly"}}]})",
            "List 3 (\"C\"), task 1 (\"T\"), recurrence: \"type\" is \"fortnightly\", not a repeat type"},
        {R"({"name": "C", "tasks": [{"title": "T", "recurrence": {"type": "daily", "interval": 0}}]})",
            "List 3 (\"C\"), task 1 (\"T\"), recurrence: \"interval\" is the number 0"},
        {R"({"name": "C", "tasks": [{"title": "T", "recurrence": {"type": "weekly", "weekdays": [1, 8]}}]})",
            "List 3 (\"C\"), task 1 (\"T\"), recurrence: \"weekdays\" is the number 8, not a weekday"},
    };
    for (const Case& c : cases) {
        const QJsonValue element = exportFileJson(c.element);
        // The index counts from zero and the message from one, so 2 is reported as "List 3". Tasks
        // and subtasks are numbered from one in the same way.
        const QString failure = exportFileFailure([&] { checkTodoImportList(element, 2); });
        // A null reason marks the priority case, whose text is put together here because it
        // contains the list of names.
        const QString reason = c.reason ? QString::fromUtf8(c.reason)
                                        : QStringLiteral("List 3 (\"C\"), task 1 (\"T\"): \"priority\" is \"ASAP\", not "
                                                         "a priority name (%1).")
                                              .arg(QString::fromLatin1(names));
        // Only the start has to match, so the cut-off reasons above work as well as the full ones.
        EXPECT_TRUE(failure.startsWith(reason)) << c.element << "\n gave " << failure.toStdString();
    }

    // What the forms allow passes: nulls for every optional key included.
    const QJsonValue fine = exportFileJson(R"({"name": "C", "description": null, "colorValue": 4294967295,
        "tasks": [{"title": "T", "description": null, "priority": null, "estimatedMinutes": 0, "startByDate": null,
                   "recurrence": {"type": "weekly", "interval": 2, "weekdays": [7, 1]}, "subtasks": null}]})");
    EXPECT_EQ(exportFileFailure([&] { checkTodoImportList(fine, 0); }), QStringLiteral("(no failure)"));
}

} // namespace

} // namespace todo_export_file_test
