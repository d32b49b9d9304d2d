// The to-do home's rules without a store: the merge of own and shared lists,
// the hiding of lists whose group is gone, the hold during a drag, the move
// arithmetic, the card counts and the import banner.
#include "app/features/todo/screens/todo_home_state.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using namespace orvello;

namespace {

// Day and group are the parts a test varies: createdDay settles ties in sortOrder, and a group id
// makes the list subject to the hiding of gone groups. Without one the list is a plain personal
// list.
TodoList homeList(const char* id, qint64 order, int createdDay = 1, std::optional<QString> group = std::nullopt)
{
    TodoList list;
    list.id = QString::fromLatin1(id);
    list.name = QStringLiteral("List ") + list.id;
    list.createdBy = QStringLiteral("ada");
    list.members = {QStringLiteral("ada")};
    list.sortOrder = order;
    list.createdAt = QDateTime(QDate(2025, 3, createdDay), QTime(9, 0));
    list.linkedGroupId = std::move(group);
    return list;
}

QStringList homeIds(const QList<TodoList>& lists)
{
    QStringList ids;
    for (const TodoList& list : lists)
        ids << list.id;
    return ids;
}

// Drains what is already queued, with several rounds for events that post further ones. It does
// not wait for timers that are not yet due, which the drag test below relies on.
void homeSettle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(TodoHomeMerge, OwnAndSharedJoinOnceEachSortedByOrderThenCreation)
{
    const QList<TodoList> own = {homeList("b", 1, 2), homeList("a", 0), homeList("both", 1, 1)};
    // The shared copy differs in name and in order. If it won over the own copy, "both" would land
    // last with 9 instead of third with 1.
    TodoList sharedCopy = homeList("both", 9);
    sharedCopy.name = QStringLiteral("shared copy");
    const QList<TodoList> shared = {sharedCopy, homeList("c", 0, 5)};

    // By order and then day the keys are a (0, day 1), c (0, day 5), both (1, day 1) and b (1, day
    // 2). The empty set of active groups hides nothing.
    const QList<TodoList> merged = TodoHomeState::mergeLists(own, shared, {});

    // "both" keeps its own-list copy; ties in sortOrder go by createdAt.
    EXPECT_EQ(homeIds(merged), (QStringList{"a", "c", "both", "b"}));
    EXPECT_EQ(merged[2].name, QStringLiteral("List both"));
}

// An empty set of active groups cannot tell "not loaded yet" from "none left", so it hides
// nothing. As soon as one group is active, lists of other groups go, while a list without a group
// stays in every case.
TEST(TodoHomeMerge, ListsOfGoneGroupsHideOnlyWhileAnActiveGroupExists)
{
    const QList<TodoList> own
        = {homeList("plain", 0), homeList("live", 1, 1, QStringLiteral("g1")), homeList("gone", 2, 1, QStringLiteral("g2"))};
    struct Case {
        const char* name;
        QSet<QString> active;
        QStringList shown;
    };
    const Case cases[] = {
        {"groups not arrived or none left", {}, {"plain", "live", "gone"}},
        {"g2 deleted or left", {QStringLiteral("g1")}, {"plain", "live"}},
        {"only an unrelated group", {QStringLiteral("g9")}, {"plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(homeIds(TodoHomeState::mergeLists(own, {}, c.active)), c.shown) << c.name;
}

TEST(TodoHomeMerge, ACardIsLabelledWithItsGroupsNameItsIdOrTheHousehold)
{
    TodoHomeGroups groups;
    groups.names = {{QStringLiteral("g1"), QStringLiteral("Old flat")}, {QStringLiteral("g2"), QStringLiteral("Trip")}};
    // g1 has a name but is not active: its card must still carry the name, so labels look at the
    // names and not at the active ids.
    groups.activeIds = {QStringLiteral("g2")};

    TodoHomeState state(std::nullopt);
    state.applyGroups(groups);
    EXPECT_EQ(state.labelOf(homeList("x", 0, 1, QStringLiteral("g1"))), QStringLiteral("Old flat"));
    // A group without a known name falls back to its raw id.
    EXPECT_EQ(state.labelOf(homeList("x", 0, 1, QStringLiteral("unknown"))), QStringLiteral("unknown"));
    TodoList household = homeList("h", 0);
    household.householdId = QStringLiteral("hh");
    // No household name has been loaded into this state, so the general label stands in for it.
    EXPECT_EQ(state.labelOf(household), QStringLiteral("My Household"));
    EXPECT_TRUE(TodoHomeState::labelIsHousehold(household));
    EXPECT_EQ(state.labelOf(homeList("p", 0)), QString());
}

TEST(TodoHomeMove, DropPositionsCountPlacesBeforeTheCardIsTakenOut)
{
    const QList<TodoList> lists = {homeList("a", 0), homeList("b", 1), homeList("c", 2), homeList("d", 3), homeList("e", 4)};
    struct Case {
        int from, to;
        QStringList order;
    };
    const Case cases[] = {
        {2, 4, {"a", "b", "d", "c", "e"}}, // one step down is i + 2
        {2, 1, {"a", "c", "b", "d", "e"}}, // one step up is i - 1
        {0, 5, {"b", "c", "d", "e", "a"}}, // dropped after the last
        {4, 0, {"e", "a", "b", "c", "d"}},
    };
    // The target counts places with the card still in its row, so it drops by one when it lies
    // beyond the start. For 2->4, "c" is taken out, 4 becomes 3, and inserting there gives a, b,
    // d, c, e. For 2->1 the target stays 1. The largest target is the size of the list, here 5.
    for (const Case& c : cases)
        EXPECT_EQ(homeIds(TodoHomeState::movedLists(lists, c.from, c.to)), c.order) << c.from << "->" << c.to;
}

// Replaces the outside world with recording prompts: banners and previews are noted, task handlers
// are kept so that a test can play the store, and picked and previewAnswer decide what the dialogs
// reply.
class TodoHomeStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TodoHomePrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request; };
        prompts.streamTasks = [this](QString listId, TodoRepository::TasksHandler onTasks) {
            // Kept by list id; calling the stored handler later delivers a snapshot for that card,
            // and an entry appearing here means that a query was opened.
            taskHandlers[listId] = std::move(onTasks);
            return docstore::ListenerRegistration();
        };
        prompts.pickCsv = [this]() -> QCoro::Task<std::optional<TodoImportResult>> {
            // While picked is unset the answer is empty, which stands for a cancelled file choice.
            auto answer = picked;
            co_return answer;
        };
        prompts.previewImport = [this](QString listName, TodoImportResult) -> QCoro::Task<bool> {
            previewedFor << listName;
            const bool answer = previewAnswer;
            co_return answer;
        };
        state.setPrompts(std::move(prompts));
    }

    void showOwn(QList<TodoList> lists)
    {
        state.applyOwnLists(std::move(lists));
        homeSettle();
    }

    TodoHomeState state{std::nullopt};
    QList<BannerRequest> banners;
    QHash<QString, TodoRepository::TasksHandler> taskHandlers;
    std::optional<TodoImportResult> picked;
    bool previewAnswer = true;
    QStringList previewedFor;
};

TEST_F(TodoHomeStateTest, TheViewFollowsTheListsAndTheWelcomeFlag)
{
    EXPECT_EQ(state.view(), TodoHomeView::noLists);
    showOwn({homeList("a", 0)});
    EXPECT_EQ(state.view(), TodoHomeView::cards); // welcome counts as seen until read
    showOwn({});
    EXPECT_EQ(state.view(), TodoHomeView::noLists);
}

TEST_F(TodoHomeStateTest, AChangeDuringADragWaitsUntilTheDragSettles)
{
    showOwn({homeList("a", 0), homeList("b", 1)});
    state.dragStarted();
    // Arrives in mid-drag with a new order and a new list, so showing it at once would be noticed
    // in both the ids and the count.
    showOwn({homeList("b", 0), homeList("a", 1), homeList("new", 2)});
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"a", "b"}));
    EXPECT_TRUE(state.hasHeldBack());

    // Released without moving: nothing is written, the held change shows
    // once the settle timer has run.
    state.moveList(0, 1);
    state.dragEnded();
    homeSettle();
    // Still the old order after the release: the held lists wait for the timer, not just for the
    // event loop.
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"a", "b"}));
    // The timer needs real time, so this polls for up to 2000 ms until the third list shows.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.shownLists().size() == 3; }, 2000));
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"b", "a", "new"}));
    EXPECT_FALSE(state.isDragging());
}

TEST_F(TodoHomeStateTest, ADropShowsTheHeldBackListsWhenAnyArrivedElseTheMovedOrder)
{
    showOwn({homeList("a", 0), homeList("b", 1), homeList("c", 2)});
    state.dragStarted();
    // Target 3 is the place after the last card; with "a" taken out it becomes 2, giving b, c, a.
    // The drop itself ends the drag, without a call to dragEnded().
    state.moveList(0, 3);
    homeSettle();
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"b", "c", "a"}));
    EXPECT_FALSE(state.isDragging());

    state.dragStarted();
    showOwn({homeList("x", 0)});
    // On its own this move would turn b, c, a into c, b, a. The lists that came during the drag
    // take precedence, so only "x" is shown.
    state.moveList(0, 2);
    homeSettle();
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"x"}));
    EXPECT_FALSE(state.hasHeldBack());
}

TEST_F(TodoHomeStateTest, ArrowsAtTheEndsDoNothing)
{
    showOwn({homeList("a", 0), homeList("b", 1), homeList("c", 2)});
    state.moveUp(0);
    state.moveDown(2);
    homeSettle();
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"a", "b", "c"}));
    // A move that is possible, to show that the calls above were refused because of their
    // position: "b" goes down one place and the order becomes a, c, b.
    state.moveDown(1);
    homeSettle();
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"a", "c", "b"}));
}

TEST_F(TodoHomeStateTest, CardCountsSkipDeletedAndArchivedAndStayWithTheirListWhenItMoves)
{
    showOwn({homeList("a", 0), homeList("b", 1)});
    ASSERT_TRUE(taskHandlers.contains(QStringLiteral("a")));
    QList<TodoTask> tasks;
    const auto add = [&](TodoStatus status, bool deleted = false, bool archived = false) {
        TodoTask task;
        // The current size serves as the id, so the six tasks get "0" to "5" and none can stand
        // for another.
        task.id = QString::number(tasks.size());
        task.status = status;
        task.deleted = deleted;
        task.archived = archived;
        tasks << task;
    };
    add(TodoStatus::notStarted);
    add(TodoStatus::notStarted);
    add(TodoStatus::inProgress);
    add(TodoStatus::completed);
    add(TodoStatus::completed, true);
    add(TodoStatus::inProgress, false, true);
    taskHandlers[QStringLiteral("a")](tasks);
    homeSettle();
    // The counts are not started, in progress and completed. Of the six tasks the deleted
    // completed one and the archived one in progress drop out, leaving 2, 1 and 1.
    EXPECT_EQ(state.countsOf(QStringLiteral("a")), (TodoListCounts{2, 1, 1}));
    // No snapshot came for "b", so its counts are absent, which is different from three zeros.
    EXPECT_FALSE(state.countsOf(QStringLiteral("b")).has_value());

    // Emptied so that any query opened by the move would leave a fresh entry behind.
    taskHandlers.clear();
    state.moveDown(0);
    homeSettle();
    EXPECT_EQ(homeIds(state.shownLists()), (QStringList{"b", "a"}));
    EXPECT_TRUE(taskHandlers.isEmpty()); // no query started again
    EXPECT_EQ(state.countsOf(QStringLiteral("a")), (TodoListCounts{2, 1, 1}));

    // Once "a" is no longer shown its counts are forgotten, instead of being kept for a card that
    // is gone.
    showOwn({homeList("b", 0)});
    EXPECT_FALSE(state.countsOf(QStringLiteral("a")).has_value());
}

TEST_F(TodoHomeStateTest, CountsAnsweredAtOnceComeWithTheCardsAndLaterSnapshotsRepaintOncePerCard)
{
    QList<TodoTask> two;
    for (const TodoStatus status : {TodoStatus::notStarted, TodoStatus::completed}) {
        TodoTask task;
        task.id = QString::number(two.size());
        task.status = status;
        two << task;
    }
    TodoHomePrompts prompts;
    // "a" answers from within the call that opens its query; the others later.
    prompts.streamTasks = [&](QString listId, TodoRepository::TasksHandler onTasks) {
        // The call has to come before the handler is moved into the map, as it must not be used
        // after that.
        if (listId == u"a")
            onTasks(two);
        taskHandlers[listId] = std::move(onTasks);
        return docstore::ListenerRegistration();
    };
    // Replaces the prompts from SetUp before any list is shown, so every query in this test is
    // opened through the new one.
    state.setPrompts(std::move(prompts));
    // Filled from within listsChanged, so it holds what a view would find for "a" at the moment it
    // draws the cards.
    std::optional<TodoListCounts> drawnFirst;
    QObject::connect(&state, &TodoHomeState::listsChanged, &state,
        [&] { drawnFirst = state.countsOf(QStringLiteral("a")); });
    QStringList changed;
    QObject::connect(&state, &TodoHomeState::countsChanged, &state, [&](const QString& id) { changed << id; });

    showOwn({homeList("a", 0), homeList("b", 1), homeList("c", 2)});
    EXPECT_EQ(drawnFirst, (TodoListCounts{1, 0, 1}));
    // The counts of "a" came along with the cards, so a separate countsChanged for it would be a
    // needless second repaint.
    EXPECT_TRUE(changed.isEmpty());

    // Two snapshots of "b" before the next frame: one repaint, the newer
    // counts.
    taskHandlers[QStringLiteral("b")](two);
    // The first task alone, the one not started, so the newer counts are 1, 0, 0 where the older
    // snapshot gave 1, 0, 1.
    taskHandlers[QStringLiteral("b")](two.mid(0, 1));
    homeSettle();
    EXPECT_EQ(changed, QStringList{QStringLiteral("b")});
    EXPECT_EQ(state.countsOf(QStringLiteral("b")), (TodoListCounts{1, 0, 0}));
    EXPECT_FALSE(state.countsOf(QStringLiteral("c")).has_value());
}

TEST(TodoHomeImport, TheBannerCountsTasksWithAnSExceptForExactlyOne)
{
    EXPECT_EQ(TodoHomeState::importedText(0, QStringLiteral("Chores")), QStringLiteral("0 tasks imported into \"Chores\"."));
    EXPECT_EQ(TodoHomeState::importedText(1, QStringLiteral("Chores")), QStringLiteral("1 task imported into \"Chores\"."));
    EXPECT_EQ(TodoHomeState::importedText(3, QStringLiteral("Chores")), QStringLiteral("3 tasks imported into \"Chores\"."));
}

TEST_F(TodoHomeStateTest, ACancelledFileChoiceOrPreviewImportsNothing)
{
    const TodoList list = homeList("a", 0);
    // picked is still unset, so the import ends at the file choice and the preview is never asked.
    testing_support::await(state.importCsv(list));
    EXPECT_TRUE(previewedFor.isEmpty());

    TodoImportResult parsed;
    TodoImportTask task;
    task.title = QStringLiteral("Bins");
    parsed.tasks << task;
    picked = parsed;
    // Now the file choice succeeds and the preview is the step that refuses: it is asked once,
    // with the list's name, and no banner follows.
    previewAnswer = false;
    testing_support::await(state.importCsv(list));
    EXPECT_EQ(previewedFor, (QStringList{"List a"}));
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(TodoHomeStateTest, FailedExportsAreRedBannersAndAnEmptyHomeExportsNothing)
{
    bool wrote = false;
    TodoHomePrompts prompts;
    prompts.showBanner = [this](BannerRequest request) { banners << request; };
    // Notes only that it was called. No list has been applied, so the export of everything has to
    // stop before it gets here.
    prompts.exportAllCsv = [&wrote](QList<TodoListExport>) -> QCoro::Task<> {
        wrote = true;
        co_return;
    };
    // With no co_return or co_await in it this lambda is an ordinary function, so it throws at the
    // call itself and not when its task is awaited.
    prompts.exportCsv = [](QString, QList<TodoTask>) -> QCoro::Task<> { throw std::runtime_error("disk full"); };
    state.setPrompts(std::move(prompts));

    testing_support::await(state.exportAllToCsv());
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(banners.isEmpty());

    // Without a store the task read fails first; either way a red banner.
    testing_support::await(state.exportCsv(homeList("a", 0)));
    ASSERT_EQ(banners.size(), 1);
    // Only the beginning is compared, because the rest depends on which of the two failures was
    // met.
    EXPECT_TRUE(banners[0].text.startsWith(QStringLiteral("Export failed: "))) << banners[0].text.toStdString();
    EXPECT_TRUE(banners[0].error);
}

} // namespace
