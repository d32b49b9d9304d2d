// The JSON export and import screen on a real store: a file written and
// read back, refused files, counts, a failure half-way and its retry, a
// pick during an import, and what the screen shows.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_self_export_import_screen.h"
#include "app/features/todo/screens/todo_self_export_import_state.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/pending_result.h"

#include "tests/support/app_fixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace todo_self_export_import_test {

using namespace orvello;
using testing_support::await;

namespace {

// The store's backend, with a list write that can fail or wait.
struct SelfExportControl {
    // Counts the list writes that got past the gate, the failed one included. It runs on for the
    // whole test, across every import and every state that shares this struct.
    int writes = 0;
    // Writes are numbered from 0, so -1 matches none of them.
    int failWrite = -1; // this write (from 0) fails once
    // While this is null, writes go straight through.
    std::shared_ptr<PendingResult<bool>> gate; // writes wait for it
};

// Hands every call to the real backend, so the documents the tests read back are the ones the app
// would store. Only writeList is altered: it can be held at the gate or made to fail before it
// reaches the store.
class ControlledSelfExportBackend : public TodoSelfExportBackend {
public:
    explicit ControlledSelfExportBackend(std::shared_ptr<SelfExportControl> control)
        : inner_(makeTodoSelfExportBackend())
        , control_(std::move(control))
    {
    }
    QString currentUserId() const override { return inner_->currentUserId(); }
    QCoro::Task<std::vector<TodoExportSource>> ownListsWithTasks(QString userId) override
    {
        return inner_->ownListsWithTasks(std::move(userId));
    }
    QCoro::Task<qint64> countOwnLists(QString userId) override { return inner_->countOwnLists(std::move(userId)); }
    QCoro::Task<> writeList(docstore::Map list, std::vector<docstore::Map> tasks) override
    {
        // Held by the coroutine itself, so the counters stay alive across the wait below. inner_
        // is still reached through this object, so the backend has to outlive the write.
        const std::shared_ptr<SelfExportControl> control = control_;
        if (control->gate) {
            // A copy of its own keeps the awaited result alive even if the test swaps
            // control->gate during the wait.
            const std::shared_ptr<PendingResult<bool>> gate = control->gate;
            static_cast<void>(co_await gate->wait());
        }
        // The number is taken before the failure check, so a failed write uses one up. With
        // failWrite = 1, "A" is write 0, "B" fails as write 1, and the retry of "B" is write 2.
        const int n = control->writes++;
        if (n == control->failWrite) {
            control->failWrite = -1;
            // Thrown before the inner backend is called, so a failed list leaves neither itself
            // nor any of its tasks in the store.
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        }
        co_await inner_->writeList(std::move(list), std::move(tasks));
    }

private:
    std::unique_ptr<TodoSelfExportBackend> inner_;
    // Shared with the fixture, which lets a test set a gate or a failure after the backend has
    // been moved into a state.
    std::shared_ptr<SelfExportControl> control_;
};

// Runs each test on the store set up by the base fixture, with the clock stopped and both file
// dialogs replaced: shares are recorded in `shared`, and picks answer with whatever `nextPick`
// holds.
class SelfExportImportTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The export file's name is built from this time, so it has to be fixed for the name to be
        // checked. No zone is given, which makes it local time.
        Clock::setFixed(QDateTime(QDate(2025, 3, 6), QTime(10, 0)));
        // Setting a handler returns the one it replaces, which TearDown needs. Returning true
        // tells the screen's code that the share went through.
        previousShare = setShareHandler([this](const ShareRequest& request) {
            shared.push_back(request);
            return true;
        });
        // nextPick is not used up by a pick: the same file is offered again until a test changes
        // it. An empty one stands for a cancelled dialog.
        previousPick = setPickHandler([this](const QStringList& extensions) -> std::optional<PickedFile> {
            pickedExtensions = extensions;
            return nextPick;
        });
    }
    void TearDown() override
    {
        // Both handlers hold a pointer to this fixture, so they must be taken out before it is
        // destroyed, or the next share or pick would call into a dead object.
        setShareHandler(previousShare);
        setPickHandler(previousPick);
        Clock::reset();
        AppFixture::TearDown();
    }

    // Each state gets a backend of its own but the same control, so a gate, a failure or the write
    // count applies to all states of one test.
    std::unique_ptr<TodoSelfExportImportState> makeState()
    {
        return std::make_unique<TodoSelfExportImportState>(std::make_unique<ControlledSelfExportBackend>(control));
    }
    // Sets what the next pick returns. The content is handed over in memory, so no file is made on
    // disk for it.
    void offer(const QByteArray& bytes, const QString& name = QStringLiteral("todo_export.json"))
    {
        nextPick = PickedFile{name, QString(), bytes};
    }
    // Reads the file of the latest share, so a test must have exported at least once before. It
    // also proves that the file still exists after the export has finished.
    QByteArray sharedBytes() const
    {
        QFile file(shared.back().path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // The user's lists by sortOrder, with the title of each task.
    QList<std::pair<TodoList, QList<TodoTask>>> ownLists(const QString& uid)
    {
        // Asks the store directly, by creator and not by member, so a list that someone else
        // shares with this user is left out.
        const docstore::QuerySnapshot snapshot = await(
            store().collection(QStringLiteral("todoLists")).where(QStringLiteral("createdBy"), docstore::Op::Equal, uid).get());
        QList<std::pair<TodoList, QList<TodoTask>>> out;
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            const std::optional<TodoList> list = TodoList::fromJson(doc.id(), doc.data());
            EXPECT_TRUE(list.has_value()) << doc.id().toStdString();
            QList<TodoTask> tasks = await(TodoRepository().getTasksForList(doc.id()));
            // Sorted here, and the lists below likewise, so that tests can pick entries by
            // position.
            std::sort(tasks.begin(), tasks.end(), [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; });
            out.append({*list, tasks});
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.sortOrder < b.first.sortOrder; });
        return out;
    }
    // Joins name and position into one text, such as "Trips@1", so a single comparison checks both
    // which lists exist and how they were numbered.
    static QStringList namesOf(const QList<std::pair<TodoList, QList<TodoTask>>>& lists)
    {
        QStringList names;
        for (const auto& [list, tasks] : lists)
            names << QStringLiteral("%1@%2").arg(list.name).arg(list.sortOrder);
        return names;
    }

    std::shared_ptr<SelfExportControl> control = std::make_shared<SelfExportControl>();
    std::vector<ShareRequest> shared;
    std::optional<PickedFile> nextPick;
    QStringList pickedExtensions;
    ShareHandler previousShare;
    PickHandler previousPick;
};

// Three lists with 2, 1 and 0 tasks, 3 in all. "C" has no "tasks" key at all, which must read as
// an empty list and not as an error.
const char* kSelfExportThreeLists = R"({"version": 1, "todoLists": [
    {"name": "A", "tasks": [{"title": "a1"}, {"title": "a2"}]},
    {"name": "B", "tasks": [{"title": "b1"}]},
    {"name": "C"}
]})";

// Takes lists through the whole round trip: create, export, pick the very same bytes, import, then
// compare the copies with the stored originals.
TEST_F(SelfExportImportTest, ExportedListsComeBackWithTheirTasksAndWallClockDates)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    const QString chores = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    const QString trips = await(repository.createList(QStringLiteral("Trips"), 0xFF9C27B0));
    TodoTaskFields full;
    full.priority = TodoPriority::makeItQuick;
    full.startByDate = QDateTime(QDate(2025, 3, 6), QTime(0, 0));
    // Seconds and milliseconds are set so that a format that rounds to minutes or seconds would
    // fail the comparison.
    full.completeByDate = QDateTime(QDate(2025, 3, 9), QTime(18, 30, 15, 250));
    full.estimatedMinutes = 45;
    full.recurrence = TodoRecurrence{RecurrenceType::weekly, 2, {5, 1}};
    // Given with position 1 ahead of position 0, so that order matters in the comparison further
    // down.
    full.subtasks = {TodoSubtask{QStringLiteral("s2"), QStringLiteral("Lid"), true, 1, std::nullopt},
        TodoSubtask{QStringLiteral("s1"), QStringLiteral("Wheel"), false, 0, std::nullopt}};
    const QString bins = await(repository.createTask(chores, QStringLiteral("Bins"), QStringLiteral("Both"), full));
    await(repository.updateTaskStatus(chores, TodoStatus::inProgress, bins));
    const QString old = await(repository.createTask(chores, QStringLiteral("Old"), std::nullopt));
    // Archived tasks belong in the export and deleted ones do not. That leaves "Bins", "Old" and
    // "Pack", the 3 tasks the message counts.
    await(repository.archiveTask(chores, old));
    const QString gone = await(repository.createTask(chores, QStringLiteral("Gone"), std::nullopt));
    await(repository.deleteTask(chores, gone));
    await(repository.createTask(trips, QStringLiteral("Pack"), std::nullopt));
    // A list someone else made and shares with ada stays out of her file.
    signOut();
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    // ada is a member here but not the creator, which is what has to keep the list out of her
    // export.
    const QString bobs = await(repository.createList(QStringLiteral("Bob's"), 0xFF2196F3, QStringList{bob, ada}));
    await(repository.createTask(bobs, QStringLiteral("Not mine"), std::nullopt));
    signOut();
    // The export works for whoever is signed in, so ada has to be back before it starts.
    signIn(QStringLiteral("ada@example.org"));

    const auto state = makeState();
    await(state->exportLists());
    EXPECT_EQ(state->exportMessage(), QStringLiteral("Exported 2 lists, 3 tasks."));
    EXPECT_FALSE(state->exportIsError());
    EXPECT_FALSE(state->exporting());
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].mimeType, QStringLiteral("application/json"));
    EXPECT_EQ(shared[0].subject, QStringLiteral("todo_export.json"));
    // A name a person can read: the local date and time, not milliseconds.
    EXPECT_TRUE(shared[0].path.endsWith(QStringLiteral("/todo_export_2025-03-06_10-00-00.json"))) << shared[0].path.toStdString();
    const QByteArray file = sharedBytes();
    EXPECT_FALSE(file.contains("Gone"));
    EXPECT_FALSE(file.contains("Not mine"));
    // The date carries neither "Z" nor an offset, so 18:30 stays 18:30 in whatever zone the file
    // is read. The space after the colon is part of the match, so the JSON layout matters too.
    EXPECT_TRUE(file.contains("\"completeByDate\": \"2025-03-09T18:30:15.250\""));

    offer(file);
    await(state->pickFile());
    EXPECT_EQ(pickedExtensions, QStringList{QStringLiteral("json")});
    EXPECT_EQ(state->pickedFileName(), QStringLiteral("todo_export.json"));
    EXPECT_EQ(state->previewSummary(), QStringLiteral("2 lists  ·  3 tasks"));
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 2 lists and 3 tasks."));
    // A finished import drops the preview and the file name, so the same file is not left ready to
    // go in a second time.
    EXPECT_FALSE(state->preview().has_value());
    EXPECT_TRUE(state->pickedFileName().isEmpty());

    const auto lists = ownLists(ada);
    // The copies come after ada's two lists, in the file's order.
    ASSERT_EQ(namesOf(lists),
        (QStringList{QStringLiteral("Chores@0"), QStringLiteral("Trips@1"), QStringLiteral("Chores@2"),
            QStringLiteral("Trips@3")}));
    const TodoList& copy = lists[2].first;
    // An import adds new lists beside the old ones: the copy must have its own id, or it would
    // overwrite the original.
    EXPECT_NE(copy.id, chores);
    EXPECT_EQ(copy.colorValue, 0xFF4CAF50);
    EXPECT_EQ(copy.members, QStringList{ada});
    EXPECT_FALSE(copy.householdId.has_value());
    const QList<TodoTask>& originals = lists[0].second;
    const QList<TodoTask>& copies = lists[2].second;
    ASSERT_EQ(copies.size(), 2);
    // Looked up by id, as the test makes no claim about where "Bins" stands among the originals.
    const TodoTask& original = *std::find_if(originals.begin(), originals.end(), [&](const TodoTask& t) { return t.id == bins; });
    const TodoTask& binsCopy = copies[0];
    EXPECT_EQ(binsCopy.title, QStringLiteral("Bins"));
    EXPECT_EQ(binsCopy.description, QStringLiteral("Both"));
    EXPECT_EQ(binsCopy.status, TodoStatus::inProgress);
    EXPECT_EQ(binsCopy.priority, TodoPriority::makeItQuick);
    // Compared with what the store holds and not with `full`, so a change made when the task was
    // first saved does not count as an export error.
    EXPECT_EQ(binsCopy.startByDate, original.startByDate);
    EXPECT_EQ(binsCopy.completeByDate, QDateTime(QDate(2025, 3, 9), QTime(18, 30, 15, 250)));
    EXPECT_EQ(binsCopy.estimatedMinutes, 45);
    EXPECT_EQ(binsCopy.recurrence, full.recurrence);
    EXPECT_EQ(binsCopy.subtasks, original.subtasks);
    EXPECT_EQ(binsCopy.trackedSeconds, 0);
    EXPECT_FALSE(binsCopy.completedAt.has_value());
    EXPECT_EQ(copies[1].title, QStringLiteral("Old"));
    EXPECT_TRUE(copies[1].archived);
    // "Old" never had a start date. A missing date must stay missing and not turn into the day of
    // the import.
    EXPECT_FALSE(copies[1].startByDate.has_value());
}

// Checks the singular and plural wording, first in the helper alone, then in the export, preview,
// button and import texts.
TEST_F(SelfExportImportTest, CountsSayListAndTaskOnlyForOne)
{
    struct Case {
        int n;
        const char* word;
        const char* text;
    };
    // Zero takes the plural, and the word keeps its capital, which the button text relies on:
    // "Import 1 List".
    for (const Case& c : std::vector<Case>{{0, "list", "0 lists"}, {1, "list", "1 list"}, {2, "task", "2 tasks"},
             {1, "List", "1 List"}})
        EXPECT_EQ(TodoSelfExportImportState::counted(c.n, QString::fromLatin1(c.word)), QString::fromLatin1(c.text));

    signUp(QStringLiteral("ada@example.org"));
    const auto state = makeState();
    await(state->exportLists());
    EXPECT_EQ(state->exportMessage(), QStringLiteral("Exported 0 lists, 0 tasks."));
    // With no lists, an export still shares a file, holding an empty array.
    EXPECT_TRUE(sharedBytes().contains("\"todoLists\": []"));

    const TodoRepository repository;
    const QString one = await(repository.createList(QStringLiteral("One"), 0xFF4CAF50));
    await(repository.createTask(one, QStringLiteral("Only"), std::nullopt));
    await(state->exportLists());
    EXPECT_EQ(state->exportMessage(), QStringLiteral("Exported 1 list, 1 task."));
    await(repository.createList(QStringLiteral("Two"), 0xFF4CAF50));
    await(state->exportLists());
    EXPECT_EQ(state->exportMessage(), QStringLiteral("Exported 2 lists, 1 task."));

    // This file has no "version" key and is still accepted. An import of nothing ends as a success
    // with zero counts.
    offer(R"({"todoLists": []})");
    await(state->pickFile());
    EXPECT_EQ(state->previewSummary(), QStringLiteral("0 lists  ·  0 tasks"));
    EXPECT_EQ(state->importButtonText(), QStringLiteral("Import 0 Lists"));
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 0 lists and 0 tasks."));
    // A task without even a title is counted and imported, not refused.
    offer(R"({"todoLists": [{"name": "X", "tasks": [{}]}]})");
    await(state->pickFile());
    EXPECT_EQ(state->importButtonText(), QStringLiteral("Import 1 List"));
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 1 list and 1 task."));
}

TEST_F(SelfExportImportTest, RefusedFilesShowWhyAndACancelledPickDropsThePreview)
{
    signUp(QStringLiteral("ada@example.org"));
    const auto state = makeState();
    offer(kSelfExportThreeLists, QStringLiteral("mine.json"));
    await(state->pickFile());
    ASSERT_TRUE(state->preview().has_value());

    // From here on the pick is a cancelled one. The earlier preview goes away, and no error is
    // shown, since cancelling is not a failure.
    nextPick.reset();
    await(state->pickFile());
    EXPECT_FALSE(state->preview().has_value());
    EXPECT_TRUE(state->pickedFileName().isEmpty());
    EXPECT_TRUE(state->fileError().isEmpty());

    struct Case {
        const char* file;
        const char* error;
    };
    // All cases run on one state, so each refusal must also replace the error of the one before.
    const std::vector<Case> cases = {
        {R"({"version": 1})", "Could not parse file: Not a valid export file — missing \"todoLists\" key."},
        {R"([{"todoLists": []}])", "Could not parse file: Not a valid export file — the file holds a list, not an object."},
        {R"({"todoLists": "all"})",
            "Could not parse file: Not a valid export file — \"todoLists\" is the text \"all\", not a list."},
    };
    for (const Case& c : cases) {
        offer(c.file);
        await(state->pickFile());
        // The expected texts hold a long dash outside Latin-1, so they must be decoded as UTF-8.
        EXPECT_EQ(state->fileError(), QString::fromUtf8(c.error)) << c.file;
        EXPECT_FALSE(state->preview().has_value());
    }
}

TEST_F(SelfExportImportTest, AFileWithOneBadValueWritesNothing)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const auto state = makeState();
    // The bad value sits in the second list on purpose: if lists were checked one at a time while
    // writing, "Fine" would already be in the store.
    offer(R"({"todoLists": [{"name": "Fine", "tasks": [{"title": "ok"}]},
        {"name": "Bad", "tasks": [{"title": "t", "priority": "ASAP"}]}]})");
    // The pick lets this file through with a preview; the priority is only refused once the import
    // starts.
    await(state->pickFile());
    await(state->importLists());
    EXPECT_TRUE(state->importIsError());
    // Lists and tasks are counted from 1 in the message. Only its beginning is compared, so the
    // rest may change freely.
    EXPECT_TRUE(state->importMessage().startsWith(
        QStringLiteral("Import failed: List 2 (\"Bad\"), task 1 (\"t\"): \"priority\" is \"ASAP\", not a priority name")))
        << state->importMessage().toStdString();
    EXPECT_TRUE(ownLists(ada).isEmpty());
    // Nothing was written, so both lists stay in the preview.
    EXPECT_EQ(state->preview()->size(), 2);
    EXPECT_FALSE(state->importing());
}

TEST_F(SelfExportImportTest, ARetryAfterAFailureHalfWayImportsOnlyTheListsNotYetWritten)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    // Takes position 0, so the imported lists have to start at 1. It goes through the repository
    // and not the controlled backend, so it does not count as a write.
    await(repository.createList(QStringLiteral("Mine"), 0xFF4CAF50));
    const auto state = makeState();
    offer(kSelfExportThreeLists);
    await(state->pickFile());
    // "A" is write 0 and succeeds, "B" is write 1 and fails, and "C" is not tried.
    control->failWrite = 1;
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Import failed: unavailable: the store cannot be reached"));
    EXPECT_TRUE(state->importIsError());
    // "A" went in whole, "B" not at all.
    auto lists = ownLists(ada);
    ASSERT_EQ(namesOf(lists), (QStringList{QStringLiteral("Mine@0"), QStringLiteral("A@1")}));
    EXPECT_EQ(lists[1].second.size(), 2);
    ASSERT_TRUE(state->preview().has_value());
    // The preview now holds only what is left to write: "B" with 1 task and "C" with none. This is
    // what keeps a retry from importing "A" twice.
    EXPECT_EQ(state->previewSummary(), QStringLiteral("2 lists  ·  1 task"));
    EXPECT_EQ(state->importButtonText(), QStringLiteral("Import 2 Lists"));

    // The failure was used up, so this run goes through. Positions carry on at 2 and 3, with no
    // gap for the failed attempt.
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 2 lists and 1 task."));
    lists = ownLists(ada);
    EXPECT_EQ(namesOf(lists),
        (QStringList{QStringLiteral("Mine@0"), QStringLiteral("A@1"), QStringLiteral("B@2"), QStringLiteral("C@3")}));
    EXPECT_EQ(lists[2].second.size(), 1);
    EXPECT_TRUE(lists[3].second.isEmpty());
}

// Builds one list of 1100 tasks, "t0" to "t1099", and expects a single complete list even though
// its tasks do not fit in one write to the store.
TEST_F(SelfExportImportTest, AListWithMoreTasksThanOneWriteHoldsArrivesWhole)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    QByteArray file = R"({"todoLists": [{"name": "Big", "tasks": [)";
    // The comma goes before every task but the first, since JSON allows none after the last.
    for (int j = 0; j < 1100; ++j)
        file += (j ? ", " : "") + QStringLiteral(R"({"title": "t%1"})").arg(j).toUtf8();
    file += "]}]}";
    const auto state = makeState();
    offer(file);
    await(state->pickFile());
    await(state->importLists());
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 1 list and 1100 tasks."));
    const auto lists = ownLists(ada);
    ASSERT_EQ(lists.size(), 1);
    ASSERT_EQ(lists[0].second.size(), 1100);
    EXPECT_EQ(lists[0].second.last().title, QStringLiteral("t1099"));
    // Positions must run on through the whole list. Were they to start again with each part, the
    // last task would not stand at 1099.
    EXPECT_EQ(lists[0].second.last().sortOrder, 1099);
}

TEST_F(SelfExportImportTest, APickDuringAnImportChangesNeitherWhatItWritesNorTheNewPreview)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const auto state = makeState();
    offer(kSelfExportThreeLists);
    await(state->pickFile());
    // Must be in place before the import starts, so that it stops at its first write.
    control->gate = std::make_shared<PendingResult<bool>>();
    // Awaiting the import here would never end, as the gate is only opened further down. Run in
    // the background, it gets as far as the gate and hands control back.
    runInBackground(state->importLists(), {});
    ASSERT_TRUE(state->importing());
    EXPECT_EQ(state->importButtonText(), QStringLiteral("Importing…"));

    offer(R"({"todoLists": [{"name": "Later"}]})", QStringLiteral("later.json"));
    // Replaces the preview while the import is held. The import must go on with the lists it
    // started with.
    await(state->pickFile());
    // A result that is resolved stays so, and the writes of "B" and "C" pass the same gate without
    // being held.
    control->gate->resolve(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->importing(); }));
    EXPECT_EQ(state->importMessage(), QStringLiteral("Imported 3 lists and 3 tasks."));
    EXPECT_EQ(namesOf(ownLists(ada)), (QStringList{QStringLiteral("A@0"), QStringLiteral("B@1"), QStringLiteral("C@2")}));
    // Finishing clears the preview only if it is still the imported one. A newer pick has to
    // survive, or the user's choice would vanish.
    EXPECT_EQ(state->pickedFileName(), QStringLiteral("later.json"));
    EXPECT_EQ(state->previewSummary(), QStringLiteral("1 list  ·  0 tasks"));
}

// Without a user, export and import both return quietly: no share, no message. Picking a file
// still works, and its three lists stay in the preview.
TEST_F(SelfExportImportTest, WithNobodySignedInNeitherButtonDoesAnything)
{
    const auto state = makeState();
    await(state->exportLists());
    offer(kSelfExportThreeLists);
    await(state->pickFile());
    await(state->importLists());
    EXPECT_TRUE(shared.empty());
    EXPECT_TRUE(state->exportMessage().isEmpty());
    EXPECT_TRUE(state->importMessage().isEmpty());
    EXPECT_EQ(state->preview()->size(), 3);
}

TEST_F(SelfExportImportTest, TheScreenShowsThePreviewItsButtonsAndMessages)
{
    signUp(QStringLiteral("ada@example.org"));
    // The raw pointer passes the state on to the screen; the test keeps no handle and checks
    // everything through the widgets.
    TodoSelfExportImportScreen screen(makeState().release());
    // The width matters: the long file name below must not fit in the button.
    screen.resize(420, 760);
    screen.show();
    EXPECT_EQ(screen.tabBar()->tabText(0), QStringLiteral("Export"));
    EXPECT_EQ(screen.tabBar()->tabText(1), QStringLiteral("Import"));
    EXPECT_EQ(screen.exportButton()->text(), QStringLiteral("Export My Lists"));
    EXPECT_EQ(screen.fileButtonFullText(), QStringLiteral("Pick JSON file"));
    // isHidden looks at the widget's own state. isVisible would also be false for anything on a
    // tab that is not in front, and so prove nothing.
    EXPECT_TRUE(screen.previewSection()->isHidden());
    EXPECT_TRUE(screen.importButton()->isHidden());

    const QString longName = QStringLiteral("a very long name for an export file that does not fit in the button.json");
    offer(kSelfExportThreeLists, longName);
    screen.tabBar()->setCurrentIndex(1);
    screen.fileButton()->click();
    // A click only starts the pick, so the test has to wait for its result to show. The same holds
    // for the import and export clicks below.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.previewSection()->isHidden(); }));
    EXPECT_EQ(screen.fileButtonFullText(), longName);
    // The button shows a shortened name, while the full one is kept apart from it.
    EXPECT_TRUE(screen.fileButton()->text().endsWith(QStringLiteral("…")));
    EXPECT_EQ(screen.previewSummaryLabel()->text(), QStringLiteral("3 lists  ·  3 tasks"));
    EXPECT_EQ(screen.previewRowTexts(),
        (QStringList{QStringLiteral("A | 2 tasks"), QStringLiteral("B | 1 task"), QStringLiteral("C | 0 tasks")}));
    EXPECT_EQ(screen.importButton()->text(), QStringLiteral("Import 3 Lists"));

    // The very first write fails, so nothing is stored and all three lists stay in the preview,
    // with the button enabled for another try.
    control->failWrite = 0;
    screen.importButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.importMessageLabel()->isHidden(); }));
    EXPECT_EQ(screen.importMessageLabel()->text(), QStringLiteral("Import failed: unavailable: the store cannot be reached"));
    EXPECT_TRUE(screen.importButton()->isEnabled());
    EXPECT_EQ(screen.previewRowTexts().size(), 3);

    // Valid JSON with the wrong key. The refusal must also clear away what the good file had
    // shown: the preview, the import button and the name on the file button.
    offer(R"({"lists": []})");
    screen.fileButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.fileErrorLabel()->isHidden(); }));
    EXPECT_EQ(screen.fileErrorLabel()->text(),
        QStringLiteral("Could not parse file: Not a valid export file — missing \"todoLists\" key."));
    EXPECT_TRUE(screen.previewSection()->isHidden());
    EXPECT_TRUE(screen.importButton()->isHidden());
    EXPECT_EQ(screen.fileButtonFullText(), QStringLiteral("Pick JSON file"));

    screen.tabBar()->setCurrentIndex(0);
    screen.exportButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.exportMessageLabel()->isHidden(); }));
    // Zero lists also confirms that the failed import above left nothing in the store.
    EXPECT_EQ(screen.exportMessageLabel()->text(), QStringLiteral("Exported 0 lists, 0 tasks."));
    EXPECT_EQ(screen.exportButton()->text(), QStringLiteral("Export My Lists"));
}

} // namespace

} // namespace todo_self_export_import_test
