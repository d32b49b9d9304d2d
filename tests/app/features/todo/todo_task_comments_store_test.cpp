// Comments on a real store with three accounts: who hears of a comment, who
// may delete it, and what a voice note leaves in the object storage.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_task_comments_state.h"

#include "tests/support/app_fixture.h"
#include "tests/support/fake_media.h"

#include <QFile>

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

class CommentsStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        // Runs first because the sign-ups and the repository need the services it prepares.
        AppFixture::SetUp();
        bea = signUp(QStringLiteral("bea@example.org")).uid;
        cy = signUp(QStringLiteral("cy@example.org")).uid;
        // Signed up last, so ada is the one signed in when a test begins and creates the list and
        // task.
        ada = signUp(QStringLiteral("ada@example.org")).uid;
        listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50, QStringList{ada, bea, cy}));
        taskId = await(repository.createTask(listId, QStringLiteral("Bins"), std::nullopt));
    }

    // Starts a state as the screen would, for whoever is signed in. The member list given here is
    // only what this state is told; the stored list keeps all three members. It returns without
    // waiting for the first comments.
    std::unique_ptr<TodoTaskCommentsState> open(QStringList memberIds)
    {
        TodoCommentsArgs args{listId, QStringLiteral("Chores"), std::move(memberIds), taskId, QStringLiteral("Bins")};
        auto state = std::make_unique<TodoTaskCommentsState>(std::move(args), makeTodoCommentsBackend(),
            TodoCommentsMedia{media.recorder(), media.player(), media.recogniser()});
        TodoCommentsPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        prompts.confirmDelete = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
        state->setPrompts(std::move(prompts));
        state->start();
        return state;
    }

    // Counts the notification documents stored under one user, which is where a notice ends up.
    int inboxSize(const QString& uid)
    {
        return static_cast<int>(await(store().collection(QStringLiteral("users/") + uid + QStringLiteral("/notifications")).get()).size());
    }
    QString commentPath(const QString& id) const
    {
        return QStringLiteral("todoLists/%1/tasks/%2/comments/%3").arg(listId, taskId, id);
    }
    // Reads the counter kept on the task document and does not count the comments themselves, so
    // the tests see whether adding and deleting keep it in step.
    qint64 commentCount()
    {
        return read(QStringLiteral("todoLists/%1/tasks/%2").arg(listId, taskId)).at(QStringLiteral("commentCount")).toInteger();
    }

    TodoRepository repository;
    testing_support::FakeMedia media;
    QStringList banners;
    QString ada, bea, cy, listId, taskId;
};

TEST_F(CommentsStoreTest, ACommentNoticeReachesEveryOtherMemberButNotTheAuthor)
{
    const auto state = open({ada, bea, cy});
    state->setFieldText(QStringLiteral("Bins are out"));
    await(state->sendTextComment());
    // Both notices must have arrived before ada's inbox is checked, or an empty inbox could just
    // mean that nothing was delivered yet.
    ASSERT_TRUE(testing_support::waitUntil([&] { return inboxSize(bea) == 1 && inboxSize(cy) == 1; }));
    EXPECT_EQ(inboxSize(ada), 0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->comments().size() == 1; }));
    EXPECT_EQ(state->comments().first().text, std::optional<QString>("Bins are out"));
    EXPECT_EQ(commentCount(), 1);

    // Alone on the list: the comment is saved and nobody is told.
    const auto alone = open({ada});
    alone->setFieldText(QStringLiteral("Note to self"));
    await(alone->sendTextComment());
    // Two, because the comment from the first half is still on the same task.
    ASSERT_TRUE(testing_support::waitUntil([&] { return alone->comments().size() == 2; }));
    QCoreApplication::processEvents();
    // Still the one notice from the first comment, so the second told nobody.
    EXPECT_EQ(inboxSize(bea), 1);
    EXPECT_EQ(inboxSize(ada), 0);
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(CommentsStoreTest, AVoiceNoteIsStoredUnderTheAuthorAndGoesWithItsComment)
{
    const auto state = open({ada, bea, cy});
    await(state->startRecording());
    // Noted before saving, to check afterwards that this very file is gone.
    const QString recorded = media.log->recordingPath;
    await(state->stopAndSendRecording());
    ASSERT_TRUE(banners.isEmpty()) << banners.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(recorded));
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->comments().size() == 1; }));
    const TodoComment note = state->comments().first();
    ASSERT_TRUE(note.isVoiceNote);
    // Turns the stored address back into an object path, so the object itself can be checked.
    const std::optional<QString> object = storage_->pathFromDownloadUrl(note.audioUrl.value_or(QString()));
    ASSERT_TRUE(object.has_value());
    EXPECT_TRUE(object->startsWith(QStringLiteral("todo_voice_notes/%1/%2/%3/").arg(ada, listId, taskId)));
    EXPECT_TRUE(object->endsWith(QStringLiteral(".m4a")));
    // The stored bytes match what the recorder wrote, so nothing on the way changes them.
    EXPECT_EQ(await(storage_->getData(*object)), "fake m4a bytes");
    ASSERT_TRUE(testing_support::waitUntil([&] { return inboxSize(bea) == 1 && inboxSize(cy) == 1; }));
    const docstore::QuerySnapshot inbox = await(store().collection(QStringLiteral("users/") + bea + QStringLiteral("/notifications")).get());
    EXPECT_EQ(inbox.docs().front().data().at(QStringLiteral("body")).toString(), "Voice note added");

    // One call removes the comment, its recording and its place in the task's count; the three
    // checks below cover each.
    await(repository.deleteComment(note.id, listId, taskId));
    EXPECT_FALSE(exists(commentPath(note.id)));
    EXPECT_EQ(errorCodeOf(storage_->metadata(*object)), "object-not-found");
    EXPECT_EQ(commentCount(), 0);
}

TEST_F(CommentsStoreTest, ARecordingAlreadyGoneDoesNotKeepTheCommentBack)
{
    const QString object = QStringLiteral("todo_voice_notes/%1/%2/%3/1.m4a").arg(ada, listId, taskId);
    // The object is stored directly, without the state, so that it can be removed on its own
    // later.
    await(storage_->putData(object, "bytes"));
    const QString url = await(storage_->downloadUrl(object));
    const QString id = await(repository.addVoiceNoteComment(url, listId, taskId));
    // Takes the recording away while the comment still points to it. Deleting the comment must
    // accept the missing object, or the comment could not be removed any more.
    await(storage_->remove(object));
    await(repository.deleteComment(id, listId, taskId));
    EXPECT_FALSE(exists(commentPath(id)));
}

TEST_F(CommentsStoreTest, OnlyTheAuthorMayDeleteAComment)
{
    // Makes bea the author; ada, signed in again below, is then a fellow member but not the
    // author.
    signIn(QStringLiteral("bea@example.org"));
    const QString beas = await(repository.addTextComment(listId, taskId, QStringLiteral("Mine")));
    signIn(QStringLiteral("ada@example.org"));
    EXPECT_EQ(errorCodeOf(repository.deleteComment(beas, listId, taskId)), "permission-denied");
    EXPECT_TRUE(exists(commentPath(beas)));
    // A refused deletion leaves the counter alone as well as the document.
    EXPECT_EQ(commentCount(), 1);

    // The screen offers it to nobody but the author either.
    const auto state = open({ada, bea, cy});
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->comments().size() == 1; }));
    EXPECT_FALSE(state->isOwn(state->comments().first()));

    // The same call succeeds once the author is signed in, so the refusal depended on the user and
    // not on the comment.
    signIn(QStringLiteral("bea@example.org"));
    await(repository.deleteComment(beas, listId, taskId));
    EXPECT_FALSE(exists(commentPath(beas)));
    EXPECT_EQ(commentCount(), 0);
}

} // namespace
