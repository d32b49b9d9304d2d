// The list screen's state over the app's own repositories and a real store:
// what a save and a conversion leave in the documents.
#include "app/features/ideas/ideas_detail_routes.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/idea_list_detail_screen.h"
#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "tests/support/app_fixture.h"

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Runs the list state over the real repositories, so the tests check stored documents and streamed
// results instead of recorded calls.
class IdeaListDetailStoreTest : public AppFixture {
protected:
    // The order counts: the profile document is named after the uid that signing up returns, and
    // the list is created once that user is signed in. The local copy of the list is filled in by
    // hand with the id, name and members only.
    void SetUp() override
    {
        AppFixture::SetUp();
        uid = signUp(u"ana@example.com"_s).uid;
        put(u"users/"_s + uid, {{u"displayName"_s, u"Ana Lopez"_s}, {u"email"_s, u"ana@example.com"_s}});
        list.id = await(ideas.createList(u"Trip Ideas"_s, IdeaList::kDefaultColorValue));
        list.name = u"Trip Ideas"_s;
        list.members = {uid};
    }

    // Prompts are set before start(), so nothing the state does can run without them. The banner
    // prompt captures the fixture, so the returned state must not outlive the test.
    std::unique_ptr<IdeaListDetailState> open()
    {
        auto state = std::make_unique<IdeaListDetailState>(list, true, makeIdeaListDetailBackend());
        IdeaListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners.append(request.text); };
        prompts.pickTodoList = [](Idea, QList<TodoListSummary> lists) -> QCoro::Task<std::optional<TodoListSummary>> {
            // value(0) gives a default-built summary when the list is empty, so this prompt
            // answers with a list even then and cannot play a cancel.
            std::optional<TodoListSummary> first = lists.value(0);
            co_return first;
        };
        state->setPrompts(std::move(prompts));
        state->start();
        return state;
    }

    QString uid;
    IdeaList list;
    IdeaRepository ideas;
    QStringList banners;
};

TEST_F(IdeaListDetailStoreTest, ASavedIdeaComesBackOnTopUnderTheAuthorsName)
{
    static_cast<void>(
        await(ideas.addIdea(list.id, u"Older idea"_s, std::nullopt, std::nullopt, u"Ana Lopez"_s)));
    auto state = open();
    // Waiting for the first idea to stream in means that the later count of two can only come from
    // the save.
    ASSERT_TRUE(waitUntil([&] { return state->ideas().size() == 1; }));

    state->setIdeaText(u"Kayak on the lake"_s);
    state->setTagText(u"outings"_s);
    ASSERT_TRUE(await(state->save()));
    ASSERT_TRUE(waitUntil([&] { return state->ideas().size() == 2; }));
    EXPECT_EQ(state->ideas().front().idea, u"Kayak on the lake"_s);
    EXPECT_EQ(state->ideas().front().addedByName, u"Ana Lopez"_s);
    // The new tag may reach the suggestions after save() has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return state->tagSuggestions().contains(u"outings"_s); }));
}

TEST_F(IdeaListDetailStoreTest, ConvertingWritesTheTaskAndMarksTheIdea)
{
    const TodoRepository todo;
    const QString todoList = await(todo.createList(u"Errands"_s, 0xFF4CAF50));
    const QString ideaId
        = await(ideas.addIdea(list.id, u"Book the ferry"_s, u"Before Friday"_s, std::nullopt, u"Ana Lopez"_s));
    auto state = open();
    ASSERT_TRUE(waitUntil([&] { return state->ideas().size() == 1; }));

    await(state->convert(state->ideas().front()));
    // Read straight from the store, so the check does not depend on what the state has streamed so
    // far.
    const docstore::Map idea = read(u"ideaLists/"_s + list.id + u"/ideas/"_s + ideaId);
    EXPECT_EQ(idea.at(u"convertedToTaskListId"_s).toString(), todoList);
    const QString taskId = idea.at(u"convertedToTaskId"_s).toString();
    // The task's path is built from this id, so an empty one has to stop the test here.
    ASSERT_FALSE(taskId.isEmpty());
    const docstore::Map task = read(u"todoLists/"_s + todoList + u"/tasks/"_s + taskId);
    EXPECT_EQ(task.at(u"title"_s).toString(), u"Book the ferry"_s);
    EXPECT_EQ(task.at(u"description"_s).toString(), u"Before Friday"_s);
    EXPECT_EQ(banners, QStringList{u"Added to \"Errands\" \u2713"_s});
    // The mark returns to the state through the idea stream, which may lag behind the finished
    // conversion.
    EXPECT_TRUE(waitUntil([&] { return state->ideas().front().isConverted(); }));
}

// The group list hands the id, name and colour only; the members screen
// still gets the whole list, read once.
TEST_F(IdeaListDetailStoreTest, OpenedWithTheGroupListsParamsTheMembersScreenGetsTheWholeList)
{
    // Bob and the group g1 are stored here but left out of the parameters below, so the members
    // screen can only get them from a read of the stored list.
    const QString groupList = await(
        ideas.createList(u"Lisbon Ideas"_s, IdeaList::kDefaultColorValue, QStringList{uid, u"bob"_s}, u"g1"_s));
    registerIdeasDetailRoutes();
    QVariantMap params;
    params.insert(u"listId"_s, groupList);
    params.insert(u"listName"_s, u"Lisbon Ideas"_s);
    params.insert(u"colorValue"_s, IdeaList::kDefaultColorValue);
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kIdeaListDetail, params));
    // The registry is one shared instance, so the builder is emptied once the screen exists; later
    // tests would find it otherwise.
    ScreenRegistry::instance().setBuilder(screens::kIdeaListDetail, {});
    auto* screen = qobject_cast<IdeaListDetailScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"Lisbon Ideas"_s);

    QStackedWidget stack;
    stack.addWidget(new QLabel);
    Navigator::instance().attach(&stack);
    QVariantMap seen;
    ScreenRegistry::instance().setBuilder(screens::kIdeaListMembers, [&seen](const QVariantMap& p) -> QWidget* {
        seen = p;
        return new QLabel;
    });
    auto* members = screen->header()->findChild<QToolButton*>(u"manageMembersButton"_s);
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->toolTip(), u"Manage members"_s);
    members->click();
    // The result is kept, not asserted at once: a failed assertion leaves the function, and the
    // shared registry and navigator would still refer to the local map and stack. Both are reset
    // first.
    const bool pushed = waitUntil([&] { return !seen.isEmpty(); });
    ScreenRegistry::instance().setBuilder(screens::kIdeaListMembers, {});
    Navigator::instance().attach(nullptr);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(seen.value(u"listId"_s).toString(), groupList);
    EXPECT_EQ(seen.value(u"name"_s).toString(), u"Lisbon Ideas"_s);
    EXPECT_EQ(seen.value(u"createdBy"_s).toString(), uid);
    EXPECT_EQ(seen.value(u"members"_s).toStringList(), (QStringList{uid, u"bob"_s}));
    EXPECT_EQ(seen.value(u"linkedGroupId"_s).toString(), u"g1"_s);
}

} // namespace
