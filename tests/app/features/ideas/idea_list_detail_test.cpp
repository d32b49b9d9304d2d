/*
 * Tests an idea list from the inside out: first the state object, then the painted cards, then the
 * whole screen with its dialogs. State and screen run over a fake backend that writes each request
 * into a record the test also holds, so a test acts, waits for the coroutines to finish and reads
 * the record and the banners. Ideas travel the other way: subscribing leaves handlers in the
 * record, and a test calls them as the store would. Those handlers exist only once the state has
 * started or the screen is open, while flags in the record hold or fail a call halfway.
 */
#include "app/features/ideas/screens/idea_card_delegate.h"
#include "app/features/ideas/screens/idea_list_detail_screen.h"
#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The fake's signed-in user, the list's creator and the card model's current user are all this id,
// so a reaction carrying it counts as one's own.
const QString kMe = u"alice"_s;

// Records what the screen asks; holds a call while its flag is up, as a
// slow store would.
class RecordingIdeaBackend final : public IdeaListDetailBackend {
public:
    // The arguments of one addIdea call. The optionals stay optional, so a test can tell a value
    // left out from a blank one.
    struct Added {
        QString listId, idea;
        std::optional<QString> context, tag;
        QString author;
    };
    struct Task {
        QString listId, title;
        std::optional<QString> description;
    };
    struct Mark {
        QString listId, ideaId, taskListId, taskId;
    };

    // The state owns the backend, so the test could not reach into it later. This record is shared
    // between the two instead, and a test may change it while a call is running.
    struct Shared {
        QString uid = kMe;
        std::optional<User> user;
        bool holdUser = false;
        int userCalls = 0;
        // While true, addIdea polls every 5 ms and records nothing; clearing it lets the call go
        // on.
        bool holdAdd = false;
        bool failAdd = false;
        std::vector<Added> added;
        QStringList storedTags;
        std::optional<IdeaList> stored;
        QList<TodoListSummary> todoLists;
        std::vector<Task> tasks;
        std::vector<Mark> marks;
        std::vector<std::pair<QString, bool>> reactions;
        std::vector<QString> deleted;
        int updates = 0;
        std::optional<QString> updatedContext;
        // Counts subscriptions, so a test can see when the state subscribes again.
        int streams = 0;
        // The handlers of the latest subscription; a new one replaces them.
        IdeasHandler onIdeas;
        ErrorHandler onError;
    };
    explicit RecordingIdeaBackend(std::shared_ptr<Shared> shared)
        : s(std::move(shared))
    {
    }

    QString currentUserId() const override { return s->uid; }
    // The call is counted before it is held, so userCalls also includes lookups still waiting.
    QCoro::Task<std::optional<User>> currentUser() override
    {
        // The coroutine keeps its own hold on the record, because the backend may be destroyed
        // while the loop below is suspended.
        const std::shared_ptr<Shared> shared = s;
        ++shared->userCalls;
        while (shared->holdUser)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        std::optional<User> user = shared->user;
        co_return user;
    }
    QCoro::Task<std::optional<IdeaList>> getList(QString) override
    {
        std::optional<IdeaList> list = s->stored;
        co_return list;
    }
    // The registration returned is empty, so dropping it does not stop the handlers; they work for
    // as long as the record keeps them.
    docstore::ListenerRegistration streamIdeas(QString, IdeasHandler onIdeas, ErrorHandler onError) override
    {
        ++s->streams;
        s->onIdeas = std::move(onIdeas);
        s->onError = std::move(onError);
        return {};
    }
    // Joins the preset tags with those of the ideas added so far, without duplicates and sorted.
    // With "food" preset and an idea tagged "outings" added, the answer is food, outings.
    QCoro::Task<QStringList> getTagsForList(QString) override
    {
        QStringList tags = s->storedTags;
        for (const Added& a : s->added)
            if (a.tag && !tags.contains(*a.tag))
                tags.append(*a.tag);
        tags.sort();
        co_return tags;
    }
    // Holds first, then fails, then records. A failing call throws before the push, so the added
    // list contains successful saves only.
    QCoro::Task<QString> addIdea(QString listId, QString idea, std::optional<QString> context,
        std::optional<QString> tag, QString addedByName) override
    {
        const std::shared_ptr<Shared> shared = s;
        while (shared->holdAdd)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (shared->failAdd)
            throw docstore::StoreError::unavailable(u"offline"_s);
        shared->added.push_back({listId, idea, context, tag, addedByName});
        co_return u"new"_s;
    }
    // Keeps the number of calls and the last context; the other arguments are dropped.
    QCoro::Task<> updateIdea(QString, QString, QString, std::optional<QString> context, std::optional<QString>) override
    {
        ++s->updates;
        s->updatedContext = context;
        co_return;
    }
    QCoro::Task<> deleteIdea(QString, QString ideaId) override
    {
        s->deleted.push_back(ideaId);
        co_return;
    }
    QCoro::Task<> toggleReaction(QString, QString ideaId, bool thumbsUp) override
    {
        s->reactions.emplace_back(ideaId, thumbsUp);
        co_return;
    }
    QCoro::Task<> markConverted(QString listId, QString ideaId, QString taskListId, QString taskId) override
    {
        s->marks.push_back({listId, ideaId, taskListId, taskId});
        co_return;
    }
    QCoro::Task<QList<TodoListSummary>> getTodoLists() override
    {
        QList<TodoListSummary> lists = s->todoLists;
        co_return lists;
    }
    // Hands out the fixed id "task1", which the marks are compared with. Because of the check
    // below, a test that converts more than once has to clear the marks in between.
    QCoro::Task<QString> createTask(QString listId, QString title, std::optional<QString> description) override
    {
        // The task exists before the idea is marked.
        EXPECT_TRUE(s->marks.empty());
        s->tasks.push_back({listId, title, description});
        co_return u"task1"_s;
    }

    std::shared_ptr<Shared> s;
};

// One member and no linked group, so a list read in full from the record can be told apart from
// this one.
IdeaList ideaListFixture()
{
    IdeaList list;
    list.id = u"list1"_s;
    list.name = u"Trip Ideas"_s;
    list.createdBy = kMe;
    list.members = {kMe};
    return list;
}

// The fixed date and author make the card's meta line predictable. Context, tag, reactions and
// conversion are left for the test to set.
Idea ideaFixture(const QString& id, const QString& text)
{
    Idea idea;
    idea.id = id;
    idea.idea = text;
    idea.addedByName = u"Ana"_s;
    idea.createdAt = QDateTime(QDate(2025, 3, 4), QTime(12, 0));
    return idea;
}

// The display name is set separately because it may be absent, which is not the same as blank.
User userNamed(std::optional<QString> name, QString email)
{
    User user(kMe, email, email.toLower());
    user.displayName = std::move(name);
    return user;
}

// Holds the record and the scripted answers to the prompts. The prompts read these members when
// they are called, so a test can change an answer between two actions.
class IdeaListDetailStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shared = std::make_shared<RecordingIdeaBackend::Shared>();
        shared->user = userNamed(u"Ana"_s, u"ana@example.com"_s);
    }

    // Returns the state before start(), so a test can still prepare it. Passing false for complete
    // says that the list at hand holds only part of its fields, which makes fullList() read the
    // stored one.
    std::unique_ptr<IdeaListDetailState> make(bool complete = true)
    {
        auto state = std::make_unique<IdeaListDetailState>(
            ideaListFixture(), complete, std::make_unique<RecordingIdeaBackend>(shared));
        IdeaListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners.push_back(std::move(request)); };
        prompts.pickTodoList = [this](Idea, QList<TodoListSummary> lists) -> QCoro::Task<std::optional<TodoListSummary>> {
            // Noted before choosing, so a cancelled prompt also leaves a trace of what it offered.
            offered = lists;
            std::optional<TodoListSummary> chosen;
            // An index outside the lists, such as -1, leaves the choice empty and so plays
            // "Cancel".
            if (pickIndex >= 0 && pickIndex < lists.size())
                chosen = lists.at(pickIndex);
            co_return chosen;
        };
        prompts.confirmRemove = [this](Idea) -> QCoro::Task<bool> { co_return confirmRemoval; };
        // Plays the edit dialog: submits the scripted edits one after another, waits for each
        // answer and carries on after a refusal, as a person correcting the text would.
        prompts.editIdea = [this](Idea, std::function<QCoro::Task<bool>(IdeaEdit)> save) -> QCoro::Task<> {
            for (const IdeaEdit& edit : edits)
                editResults.push_back(co_await save(edit));
        };
        state->setPrompts(std::move(prompts));
        return state;
    }

    std::shared_ptr<RecordingIdeaBackend::Shared> shared;
    std::vector<BannerRequest> banners;
    // Unset until the list prompt is called, which tells "no dialog opened" from "opened with no
    // lists".
    std::optional<QList<TodoListSummary>> offered;
    int pickIndex = 0;
    bool confirmRemoval = true;
    std::vector<IdeaEdit> edits;
    std::vector<bool> editResults;
};

TEST_F(IdeaListDetailStateTest, AnIdeaOfBlanksIsNotSavedAndSaysNothing)
{
    auto state = make();
    state->start();
    // Nothing, spaces, and a mix of line break, tab and space: all three are empty once trimmed.
    for (const QString& blank : {u""_s, u"   "_s, u"\n\t "_s}) {
        state->setIdeaText(blank);
        EXPECT_FALSE(await(state->save())) << blank.toStdString();
        EXPECT_FALSE(state->isSaving());
    }
    EXPECT_TRUE(shared->added.empty());
    EXPECT_TRUE(banners.empty());
}

TEST_F(IdeaListDetailStateTest, ASaveStoresTheTrimmedTextsClearsTheFormAndSuggestsTheNewTag)
{
    shared->storedTags = {u"food"_s};
    auto state = make();
    state->start();
    // The preset tag has to be in place first, so that the later change in the suggestions is due
    // to the save.
    ASSERT_TRUE(waitUntil([&] { return !state->tagSuggestions().isEmpty(); }));
    // Expanded on purpose: the form can then show that the save folds it up again.
    state->expand();
    state->setIdeaText(u"  Book the boat trip \n"_s);
    state->setContextText(u"  ask Ben first "_s);
    state->setTagText(u" outings "_s);

    ASSERT_TRUE(await(state->save()));
    ASSERT_EQ(shared->added.size(), 1u);
    const RecordingIdeaBackend::Added& added = shared->added.front();
    EXPECT_EQ(added.listId, u"list1"_s);
    EXPECT_EQ(added.idea, u"Book the boat trip"_s);
    EXPECT_EQ(added.context, u"ask Ben first"_s);
    EXPECT_EQ(added.tag, u"outings"_s);
    EXPECT_TRUE(state->ideaText().isEmpty());
    EXPECT_TRUE(state->contextText().isEmpty());
    EXPECT_TRUE(state->tagText().isEmpty());
    EXPECT_FALSE(state->isExpanded());
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners.front().text, u"Idea saved \u2713"_s);
    EXPECT_EQ(banners.front().duration, std::chrono::milliseconds(2000));
    EXPECT_TRUE(waitUntil([&] { return state->tagSuggestions() == QStringList({u"food"_s, u"outings"_s}); }));

    // Empty context and tag are left out, not stored as blanks.
    state->setIdeaText(u"Picnic"_s);
    state->setContextText(u"   "_s);
    ASSERT_TRUE(await(state->save()));
    EXPECT_FALSE(shared->added.back().context.has_value());
    // No tag was typed for this idea. It would carry "outings" if the first save had left the tag
    // field filled.
    EXPECT_FALSE(shared->added.back().tag.has_value());
}

TEST_F(IdeaListDetailStateTest, AFailedSaveKeepsWhatWasTypedAndSaysNothing)
{
    shared->failAdd = true;
    auto state = make();
    state->start();
    state->expand();
    state->setIdeaText(u"Museum day"_s);
    state->setTagText(u"culture"_s);
    // The fake throws a store error here. save() has to turn it into false, end the saving state
    // and leave the form as it was, so the user can try again.
    EXPECT_FALSE(await(state->save()));
    EXPECT_FALSE(state->isSaving());
    EXPECT_EQ(state->ideaText(), u"Museum day"_s);
    EXPECT_EQ(state->tagText(), u"culture"_s);
    EXPECT_TRUE(state->isExpanded());
    EXPECT_TRUE(banners.empty());
}

TEST_F(IdeaListDetailStateTest, OneCaptureGivesOneIdeaWhileTheSaveRuns)
{
    shared->holdAdd = true;
    auto state = make();
    state->start();
    state->setIdeaText(u"Kayaking"_s);
    // The state is passed as a parameter, not captured. The lambda is a temporary that is gone
    // after this statement, while parameters live on in the suspended coroutine.
    auto first = testing_support::startAwaiting(
        [](IdeaListDetailState* s) -> QCoro::Task<std::optional<bool>> { co_return co_await s->save(); }(state.get()));
    // True without any event processing, because the coroutine runs up to its first suspension
    // when it is called.
    EXPECT_TRUE(state->isSaving());
    // Turned away at once, not queued behind the first.
    auto second = testing_support::startAwaiting(
        [](IdeaListDetailState* s) -> QCoro::Task<std::optional<bool>> { co_return co_await s->save(); }(state.get()));
    QCoreApplication::processEvents();
    // The first save is still held at this point, so a second one that waited its turn could not
    // be done yet.
    EXPECT_TRUE(second->done);
    EXPECT_EQ(second->value, std::optional<bool>(false));
    shared->holdAdd = false;
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, std::optional<bool>(true));
    // Counted after the first save has finished, when a queued second one would have begun to
    // show.
    EXPECT_EQ(shared->added.size(), 1u);
    EXPECT_FALSE(state->isSaving());
}

TEST_F(IdeaListDetailStateTest, ASaveWaitsForTheAuthorsNameAndNeverStoresAPlaceholder)
{
    struct Case {
        const char* what;
        std::optional<User> user;
        QString stored;
    };
    const Case cases[] = {
        {"display name", userNamed(u"Ana Lopez"_s, u"ana@example.com"_s), u"Ana Lopez"_s},
        {"blank display name", userNamed(u"  "_s, u"ana@example.com"_s), u"ana@example.com"_s},
        {"no display name", userNamed(std::nullopt, u"ana@example.com"_s), u"ana@example.com"_s},
        {"neither", userNamed(std::nullopt, QString()), u"Unknown"_s},
        {"nobody", std::nullopt, u"Unknown"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh record, so its count of added ideas starts from zero.
        shared = std::make_shared<RecordingIdeaBackend::Shared>();
        shared->user = c.user;
        // Set before start(), so the name lookup is already held when the save needs it.
        shared->holdUser = true;
        auto state = make();
        state->start();
        state->setIdeaText(u"Night market"_s);
        auto saving = testing_support::startAwaiting(
            [](IdeaListDetailState* s) -> QCoro::Task<std::optional<bool>> { co_return co_await s->save(); }(
                state.get()));
        // The name has not come: nothing is written yet.
        QTest::qWait(30);
        // The wait of 30 ms covers about six polls of the held lookup, so a save that did not wait
        // for the name would have written by now.
        EXPECT_TRUE(shared->added.empty());
        EXPECT_TRUE(state->isSaving());
        shared->holdUser = false;
        ASSERT_TRUE(waitUntil([&] { return saving->done; }));
        ASSERT_EQ(shared->added.size(), 1u);
        EXPECT_EQ(shared->added.front().author, c.stored);
        EXPECT_NE(shared->added.front().author, u"Me"_s);
    }
}

TEST_F(IdeaListDetailStateTest, ANameLoadedAtTheStartIsNotAskedForAgain)
{
    auto state = make();
    state->start();
    // Only once the name has arrived can the save show that it uses the loaded one.
    ASSERT_TRUE(waitUntil([&] { return state->authorName().has_value(); }));
    state->setIdeaText(u"Zoo"_s);
    ASSERT_TRUE(await(state->save()));
    // The single call is the one made at the start; the save added none.
    EXPECT_EQ(shared->userCalls, 1);
    EXPECT_EQ(shared->added.front().author, u"Ana"_s);
}

TEST_F(IdeaListDetailStateTest, ConvertingCreatesTheTaskFromTheIdeaThenMarksIt)
{
    shared->todoLists = {{0xFF2196F3, u"t1"_s, u"Errands"_s}, {0xFF4CAF50, u"t2"_s, u"Home"_s}};
    // Picks "Home", the second list, so code that simply took the first would fail.
    pickIndex = 1;
    struct Case {
        std::optional<QString> context;
        std::optional<QString> description;
    };
    // An empty context counts as none: "" gives a task without a description, just as an unset one
    // does, while real text is passed on unchanged.
    const Case cases[] = {
        {u"Call the harbour"_s, u"Call the harbour"_s},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    auto state = make();
    state->start();
    for (const Case& c : cases) {
        shared->tasks.clear();
        // The fake expects no marks when a task is created, so those of the previous case must go
        // first.
        shared->marks.clear();
        banners.clear();
        Idea idea = ideaFixture(u"i7"_s, u"Boat trip"_s);
        idea.context = c.context;
        await(state->convert(idea));
        ASSERT_TRUE(offered.has_value());
        EXPECT_EQ(offered->size(), 2);
        ASSERT_EQ(shared->tasks.size(), 1u);
        EXPECT_EQ(shared->tasks.front().listId, u"t2"_s);
        EXPECT_EQ(shared->tasks.front().title, u"Boat trip"_s);
        EXPECT_EQ(shared->tasks.front().description, c.description);
        ASSERT_EQ(shared->marks.size(), 1u);
        EXPECT_EQ(shared->marks.front().listId, u"list1"_s);
        EXPECT_EQ(shared->marks.front().ideaId, u"i7"_s);
        // The mark must carry the id of the chosen list and the id that createTask returned, since
        // together they lead from the idea to its task.
        EXPECT_EQ(shared->marks.front().taskListId, u"t2"_s);
        EXPECT_EQ(shared->marks.front().taskId, u"task1"_s);
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners.front().text, u"Added to \"Home\" \u2713"_s);
    }

    // "Cancel" creates nothing.
    shared->tasks.clear();
    shared->marks.clear();
    pickIndex = -1;
    await(state->convert(ideaFixture(u"i8"_s, u"Other"_s)));
    EXPECT_TRUE(shared->tasks.empty());
    EXPECT_TRUE(shared->marks.empty());
}

TEST_F(IdeaListDetailStateTest, WithoutToDoListsTheUserIsToldAndNoDialogOpens)
{
    auto state = make();
    state->start();
    await(state->convert(ideaFixture(u"i1"_s, u"Boat trip"_s)));
    // Still unset, so the prompt was not called; an empty list would mean that a dialog had opened
    // with nothing to choose.
    EXPECT_FALSE(offered.has_value());
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners.front().text, u"No to-do lists found \u2014 create one first."_s);
    EXPECT_EQ(banners.front().duration, std::chrono::milliseconds(4000));
    EXPECT_TRUE(shared->tasks.empty());

    // A converted idea is never converted again.
    shared->todoLists = {{0xFF2196F3, u"t1"_s, u"Errands"_s}};
    Idea converted = ideaFixture(u"i2"_s, u"Done one"_s);
    // A to-do list exists by now, so this id is the only thing left to stop the conversion.
    converted.convertedToTaskListId = u"t1"_s;
    await(state->convert(converted));
    EXPECT_FALSE(offered.has_value());
    EXPECT_TRUE(shared->tasks.empty());
}

TEST_F(IdeaListDetailStateTest, AnEditOfBlanksKeepsTheDialogAndEmptyContextIsStoredAsNothing)
{
    auto state = make();
    // The first edit has a context but only blanks for the idea, and is refused. The second has a
    // usable idea and a blank context, so it is stored with no context at all.
    edits = {{u"   "_s, u"x"_s, u""_s}, {u" Boat trip at dawn "_s, u"  "_s, u"outings"_s}};
    await(state->edit(ideaFixture(u"i1"_s, u"Boat trip"_s)));
    EXPECT_EQ(editResults, (std::vector<bool>{false, true}));
    // One update for two submissions: the refused edit did not reach the backend.
    EXPECT_EQ(shared->updates, 1);
    EXPECT_FALSE(shared->updatedContext.has_value());
}

TEST_F(IdeaListDetailStateTest, RemovingAsksFirst)
{
    auto state = make();
    confirmRemoval = false;
    await(state->remove(ideaFixture(u"i1"_s, u"Boat trip"_s)));
    EXPECT_TRUE(shared->deleted.empty());
    confirmRemoval = true;
    // The same idea again, with only the answer changed, so the confirmation alone decides.
    await(state->remove(ideaFixture(u"i1"_s, u"Boat trip"_s)));
    EXPECT_EQ(shared->deleted, std::vector<QString>{u"i1"_s});
}

TEST_F(IdeaListDetailStateTest, AStreamErrorSubscribesAgainAfterThreeSecondsKeepingTheIdeas)
{
    auto state = make();
    state->start();
    ASSERT_EQ(shared->streams, 1);
    // The handler is called directly, standing in for a first snapshot from the store.
    shared->onIdeas({ideaFixture(u"i1"_s, u"Boat trip"_s)});
    shared->onError(u"unavailable"_s);
    // A second error arrives while the state is already waiting to subscribe again; it must
    // neither shorten the wait nor drop the ideas.
    shared->onError(u"unavailable"_s);
    // Looks 500 ms before the delay ends, when there must still be one subscription. The 2000 ms
    // allowed below then reach about 1500 ms past the delay.
    QTest::qWait(IdeaListDetailState::kResubscribeMs - 500);
    EXPECT_EQ(shared->streams, 1);
    EXPECT_EQ(state->ideas().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return shared->streams == 2; }, 2000));
    EXPECT_EQ(state->ideas().size(), 1u);
}

TEST_F(IdeaListDetailStateTest, ThePartialListIsReadInFullForTheMembersScreen)
{
    IdeaList stored = ideaListFixture();
    // The stored name differs on purpose. The result takes the members and the group from the
    // store but keeps the name the state was opened with.
    stored.name = u"Renamed since"_s;
    stored.members = {kMe, u"bob"_s};
    stored.linkedGroupId = u"g1"_s;
    shared->stored = stored;
    auto state = make(false);
    const IdeaList full = await(state->fullList());
    EXPECT_EQ(full.members, (QStringList{kMe, u"bob"_s}));
    EXPECT_EQ(full.linkedGroupId, u"g1"_s);
    EXPECT_EQ(full.name, u"Trip Ideas"_s);
}

// ---- The cards ----

class IdeaCardTest : public ::testing::Test {
protected:
    // The model holds one idea at a time, so row 0 is the idea passed in.
    QModelIndex indexOf(const Idea& idea)
    {
        model.setCurrentUserId(kMe);
        model.setIdeas({idea});
        return model.index(0);
    }
    // The rectangle gives a width of 720 and no height, because the layout works out the height
    // from the content.
    IdeaCardLayout layoutOf(const Idea& idea)
    {
        return IdeaCardDelegate::layoutFor(QRect(0, 0, 720, 0), IdeaCardDelegate::contentOf(indexOf(idea)));
    }
    // How many pixels of the primary colour the rectangle holds once the
    // card is painted.
    int primaryPixels(const Idea& idea, IdeaCardAction button)
    {
        const QModelIndex index = indexOf(idea);
        IdeaCardDelegate delegate;
        QStyleOptionViewItem option;
        const IdeaCardLayout l = layoutOf(idea);
        // QRect::bottom() is the last row inside, so the height is one more: a card ending at row
        // 99 needs 100 rows.
        option.rect = QRect(0, 0, 720, l.card.bottom() + 1);
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // A known background, so pixels the card leaves unpainted are not counted by chance.
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        painter.end();
        const QColor primary = AppThemes::current().colors.primary;
        // The button has to be part of the card's layout, since the result of find() is used
        // directly.
        const QRect area = l.find(button)->rect;
        int count = 0;
        // Both bounds are inclusive, as right() and bottom() still belong to the rectangle.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels and accepts less than 40, to allow
                // for blended edges. Being off by 10 in each gives 30 and counts; 15 in each gives
                // 45 and does not.
                if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                        + std::abs(c.blue() - primary.blue())
                    < 40)
                    ++count;
            }
        return count;
    }
    IdeaListModel model;
};

TEST_F(IdeaCardTest, AConvertedIdeaShowsTheBadgeAndCannotBeConvertedAgain)
{
    Idea open = ideaFixture(u"i1"_s, u"Boat trip"_s);
    const IdeaCardLayout openLayout = layoutOf(open);
    EXPECT_FALSE(openLayout.badge.isValid());
    ASSERT_NE(openLayout.find(IdeaCardAction::convert), nullptr);
    EXPECT_TRUE(openLayout.find(IdeaCardAction::convert)->enabled);
    EXPECT_EQ(openLayout.find(IdeaCardAction::convert)->toolTip, u"Add to task list"_s);

    Idea converted = open;
    // The only difference from the open idea, so every change in the layout comes from this id.
    converted.convertedToTaskListId = u"t1"_s;
    const IdeaCardLayout l = layoutOf(converted);
    EXPECT_TRUE(l.badge.isValid());
    EXPECT_FALSE(l.badge.intersects(l.title));
    // The button keeps its place on a converted card and is only disabled, so its tooltip can tell
    // why.
    const IdeaCardHit* convert = l.find(IdeaCardAction::convert);
    ASSERT_NE(convert, nullptr);
    EXPECT_FALSE(convert->enabled);
    EXPECT_EQ(convert->toolTip, u"Already added to a task list"_s);
    EXPECT_TRUE(IdeaCardDelegate::shownAtRest(IdeaCardAction::convert));

    IdeaCardDelegate delegate;
    // The row's actions are a second way to the same conversion, so that entry has to be disabled
    // as well.
    const std::vector<RowAction> entries = delegate.rowActions(indexOf(converted));
    const auto entry = std::find_if(
        entries.begin(), entries.end(), [](const RowAction& a) { return a.objectName == u"ideaConvertEntry"_s; });
    ASSERT_NE(entry, entries.end());
    EXPECT_FALSE(entry->enabled);
}

TEST_F(IdeaCardTest, AnEmptyContextOrTagShowsNothing)
{
    struct Case {
        std::optional<QString> context, tag;
        bool showsContext, showsTag;
    };
    // Unset, empty and blank must look alike. An invalid rectangle means that the card reserves no
    // place for the part.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {u""_s, u""_s, false, false},
        {u"  "_s, u" "_s, false, false},
        {u"Ask Ben"_s, u"outings"_s, true, true},
    };
    for (const Case& c : cases) {
        Idea idea = ideaFixture(u"i1"_s, u"Boat trip"_s);
        idea.context = c.context;
        idea.tag = c.tag;
        const IdeaCardLayout l = layoutOf(idea);
        EXPECT_EQ(l.context.isValid(), c.showsContext) << c.context.value_or(u"-"_s).toStdString();
        EXPECT_EQ(l.tag.isValid(), c.showsTag) << c.tag.value_or(u"-"_s).toStdString();
    }
    EXPECT_EQ(ideaMetaText(ideaFixture(u"i1"_s, u"x"_s)), u"4 Mar 2025 \u00b7 Ana"_s);
}

TEST_F(IdeaCardTest, MyReactionIsDrawnInThePrimaryColour)
{
    Idea idea = ideaFixture(u"i1"_s, u"Boat trip"_s);
    // Other people's reactions come first: both buttons have a reaction, yet neither may show the
    // primary colour.
    idea.thumbsUp = {u"bob"_s};
    idea.thumbsDown = {u"carol"_s};
    EXPECT_EQ(primaryPixels(idea, IdeaCardAction::thumbsUp), 0);
    EXPECT_EQ(primaryPixels(idea, IdeaCardAction::thumbsDown), 0);
    idea.thumbsUp.append(kMe);
    // The threshold of 20 asks for a clearly drawn shape without fixing the icon's exact size.
    EXPECT_GT(primaryPixels(idea, IdeaCardAction::thumbsUp), 20);
    EXPECT_EQ(primaryPixels(idea, IdeaCardAction::thumbsDown), 0);
}

// ---- The screen ----

class IdeaListDetailScreenTest : public IdeaListDetailStateTest {
protected:
    // Unlike make(), this keeps the screen's own prompts and replaces only the banner, so dialogs
    // really open. The window is shown because isVisible() is false for the children of a hidden
    // one.
    std::unique_ptr<IdeaListDetailScreen> open()
    {
        auto screen = std::make_unique<IdeaListDetailScreen>(
            ideaListFixture(), true, std::make_unique<RecordingIdeaBackend>(shared));
        IdeaListDetailPrompts prompts = screen->prompts();
        prompts.showBanner = [this](BannerRequest request) { banners.push_back(std::move(request)); };
        screen->state()->setPrompts(std::move(prompts));
        screen->resize(1280, 800);
        screen->show();
        return screen;
    }
    // Sends the key press straight to the widget and returns once it has been handled, so the
    // result does not depend on which window is active.
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &down);
    }
};

TEST_F(IdeaListDetailScreenTest, EnterSavesAsTheButtonDoesAndShiftEnterStartsANewLine)
{
    auto screen = open();
    QPlainTextEdit* field = screen->ideaField();
    field->setFocus();
    field->setPlainText(u"Sunset walk"_s);
    // setPlainText() leaves the cursor at the start, where the line break would land in front of
    // the text.
    field->moveCursor(QTextCursor::End);
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    field->insertPlainText(u"on the pier"_s);
    EXPECT_TRUE(shared->added.empty());
    press(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shared->added.size() == 1; }));
    EXPECT_EQ(shared->added.front().idea, u"Sunset walk\non the pier"_s);
    // The first save clears the field when it finishes. Typing before that could lose the second
    // idea.
    ASSERT_TRUE(waitUntil([&] { return field->toPlainText().isEmpty(); }));

    field->setPlainText(u"Second"_s);
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shared->added.size() == 2; }));
}

TEST_F(IdeaListDetailScreenTest, WhileSavingTheButtonSpinsAndFurtherRequestsAreIgnored)
{
    shared->holdAdd = true;
    auto screen = open();
    screen->ideaField()->setPlainText(u"Kayaking"_s);
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->isSaving(); }));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->saveSpinner()->isVisible());
    // The label goes while the spinner is shown and has to be back after the save, as checked at
    // the end.
    EXPECT_TRUE(screen->saveButton()->text().isEmpty());
    // Qt has separate codes for the main Return key and the Enter key of the keypad; both would
    // start a save.
    press(screen->ideaField(), Qt::Key_Return);
    press(screen->ideaField(), Qt::Key_Enter);
    shared->holdAdd = false;
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->isSaving(); }));
    // Gives a save that had been queued behind the first one time to show itself.
    QTest::qWait(20);
    EXPECT_EQ(shared->added.size(), 1u);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(screen->saveButton()->text(), u"Save"_s);
}

TEST_F(IdeaListDetailScreenTest, TheFormExpandsOnDemandAndATagChipFillsTheTag)
{
    shared->storedTags = {u"food"_s, u"outings"_s};
    auto screen = open();
    EXPECT_TRUE(screen->addContextLink()->isVisible());
    EXPECT_FALSE(screen->tagField()->isVisible());
    screen->addContextLink()->click();
    EXPECT_FALSE(screen->addContextLink()->isVisible());
    EXPECT_TRUE(screen->tagField()->isVisible());
    EXPECT_TRUE(screen->contextField()->isVisible());
    // The tags are loaded asynchronously, so the chips can appear after the form has opened.
    ASSERT_TRUE(waitUntil([&] { return screen->suggestionRow()->findChildren<QAbstractButton*>().size() == 2; }));
    // The tags come sorted, so the second chip is "outings".
    screen->suggestionRow()->findChildren<QAbstractButton*>().at(1)->click();
    EXPECT_EQ(screen->tagField()->text(), u"outings"_s);
    // The field and the state must agree, since the state's text is what a save sends.
    EXPECT_EQ(screen->state()->tagText(), u"outings"_s);
}

TEST_F(IdeaListDetailScreenTest, TheNewestIdeaIsOnTopAndNoIdeasSaysSo)
{
    auto screen = open();
    EXPECT_TRUE(screen->emptyLabel()->isVisible());
    EXPECT_EQ(screen->emptyLabel()->text(), u"No ideas yet \u2014 capture your first one above."_s);
    shared->onIdeas({ideaFixture(u"i1"_s, u"Older"_s)});
    // A snapshot replaces the whole list. If the two were joined, the model would have three rows
    // instead of two.
    shared->onIdeas({ideaFixture(u"i2"_s, u"Newest"_s), ideaFixture(u"i1"_s, u"Older"_s)});
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
    ASSERT_EQ(screen->model()->rowCount(), 2);
    EXPECT_EQ(screen->model()->ideaAt(0)->idea, u"Newest"_s);
    EXPECT_TRUE(screen->listView()->isVisible());
}

TEST_F(IdeaListDetailScreenTest, TheCardsButtonsReachTheRightIdea)
{
    auto screen = open();
    shared->onIdeas({ideaFixture(u"i2"_s, u"Newest"_s), ideaFixture(u"i1"_s, u"Older"_s)});
    // Row 1 is the older idea i1 and row 0 the newer i2. Using the rows in reverse, with opposite
    // reactions, exposes a mixed-up row or thumb.
    screen->runCardAction(1, IdeaCardAction::thumbsUp);
    screen->runCardAction(0, IdeaCardAction::thumbsDown);
    ASSERT_TRUE(waitUntil([&] { return shared->reactions.size() == 2; }));
    EXPECT_EQ(shared->reactions[0], std::make_pair(u"i1"_s, true));
    EXPECT_EQ(shared->reactions[1], std::make_pair(u"i2"_s, false));
}

TEST_F(IdeaListDetailScreenTest, AnIdeaEditedElsewhereGetsTheHeightOfItsNewText)
{
    auto screen = open();
    shared->onIdeas({ideaFixture(u"i1"_s, u"Boat trip"_s), ideaFixture(u"i2"_s, u"Older"_s)});
    QListView* list = screen->listView();
    // Forces the layout now, so the height taken next is a real one to compare with.
    list->doItemsLayout();
    const int before = list->visualRect(screen->model()->index(0)).height();
    ASSERT_GT(before, 0);
    // Same id with three lines in place of one, and a context added below, so the card has to
    // grow.
    Idea longer = ideaFixture(u"i1"_s, u"Boat trip\nat dawn\nwith the kids"_s);
    longer.context = u"Ask Ben"_s;
    shared->onIdeas({longer, ideaFixture(u"i2"_s, u"Older"_s)});
    // The view may lay out its rows again only later, so the height is polled.
    EXPECT_TRUE(waitUntil([&] { return list->visualRect(screen->model()->index(0)).height() > before; }));
    // The card below moved down with it.
    EXPECT_EQ(list->visualRect(screen->model()->index(1)).top(), list->visualRect(screen->model()->index(0)).bottom() + 1);
}

// The screen's own dialogs, answered as a person would.
class IdeaListDialogsTest : public IdeaListDetailScreenTest {
protected:
    // The responder is set outside the fixture and captures locals of the test by reference, so it
    // has to be removed before another test opens a dialog.
    void TearDown() override { setAppDialogResponder({}); }
};

TEST_F(IdeaListDialogsTest, TheConvertDialogOffersTheListsAndAddsToTheOneChosen)
{
    shared->todoLists = {{0xFF2196F3, u"t1"_s, u"Errands"_s}, {0xFF4CAF50, u"t2"_s, u"Home"_s}};
    QString title, quoted;
    QStringList names;
    // Set before the action, because it answers the dialog when that opens.
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        quoted = dialog.findChild<QLabel*>(u"convertIdeaText"_s)->text();
        auto* choice = dialog.findChild<QComboBox*>(u"todoListChoice"_s);
        for (int i = 0; i < choice->count(); ++i)
            names.append(choice->itemText(i));
        // The first list is preselected. Moving on to the second shows that the user's choice is
        // used and not the default.
        EXPECT_EQ(choice->currentIndex(), 0);
        choice->setCurrentIndex(1);
        dialog.findChild<QPushButton*>(u"addTaskButton"_s)->click();
    });
    auto screen = open();
    shared->onIdeas({ideaFixture(u"i1"_s, u"Boat trip"_s)});
    screen->runCardAction(0, IdeaCardAction::convert);
    // Marking the idea comes after creating the task, so once the mark is there the task can be
    // read too.
    ASSERT_TRUE(waitUntil([&] { return shared->marks.size() == 1; }));
    EXPECT_EQ(title, u"Add to task list"_s);
    EXPECT_EQ(quoted, u"\"Boat trip\""_s);
    EXPECT_EQ(names, (QStringList{u"Errands"_s, u"Home"_s}));
    EXPECT_EQ(shared->tasks.front().listId, u"t2"_s);
}

TEST_F(IdeaListDialogsTest, TheEditDialogStaysOpenOnABlankIdeaAndTheRemoveDialogNamesTheIdea)
{
    // Becomes null when the dialog is destroyed, which is how the test tells an open dialog from a
    // closed one.
    QPointer<AppDialog> edit;
    // One responder serves both dialogs and tells them apart by object name.
    setAppDialogResponder([&](AppDialog& dialog) {
        if (dialog.objectName() != u"editIdeaDialog"_s) {
            EXPECT_EQ(dialog.title(), u"Remove idea"_s);
            EXPECT_EQ(dialog.messageLabel()->text(), u"Remove \"Boat trip\"? This cannot be undone."_s);
            dialog.findChild<QPushButton*>(u"removeButton"_s)->click();
            return;
        }
        edit = &dialog;
        EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(u"editIdeaField"_s)->toPlainText(), u"Boat trip"_s);
        EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>(u"editContextField"_s)->toPlainText().isEmpty());
        // Submits blanks the first time, which must leave the dialog open with nothing stored.
        dialog.findChild<QPlainTextEdit*>(u"editIdeaField"_s)->setPlainText(u"   "_s);
        dialog.findChild<QPushButton*>(u"saveButton"_s)->click();
    });
    auto screen = open();
    shared->onIdeas({ideaFixture(u"i1"_s, u"Boat trip"_s)});
    screen->runCardAction(0, IdeaCardAction::edit);
    ASSERT_TRUE(waitUntil([&] { return !edit.isNull(); }));
    QTest::qWait(20);
    EXPECT_EQ(shared->updates, 0);
    // A closed dialog may only be waiting for its deferred deletion and would still look alive.
    // Running those deletions now makes the next check meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(edit.isNull());
    // The second attempt is made from the test itself, on the dialog that stayed open.
    edit->findChild<QPlainTextEdit*>(u"editIdeaField"_s)->setPlainText(u"Boat trip at dawn"_s);
    edit->findChild<QPushButton*>(u"saveButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return shared->updates == 1; }));
    // An accepted edit has to close the dialog and free it.
    EXPECT_TRUE(testing_support::deletedSoon(edit));

    screen->runCardAction(0, IdeaCardAction::remove);
    ASSERT_TRUE(waitUntil([&] { return shared->deleted.size() == 1; }));
}

} // namespace
