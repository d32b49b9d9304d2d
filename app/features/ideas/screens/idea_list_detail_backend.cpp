/*
 * Connects the idea list screen's backend interface to the app's repositories. Each call is passed
 * to one repository method and its awaited result handed back; live ideas arrive through a
 * listener that turns snapshots into ideas. Nothing is caught here, so a repository's exception
 * reaches whoever awaits the call.
 */
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/services/user_repository.h"

namespace orvello {

namespace {

class AppIdeaListDetailBackend final : public IdeaListDetailBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }

    QCoro::Task<std::optional<User>> currentUser() override
    {
        // Held in the coroutine's own frame, so it stays alive until the awaited call is done.
        const UserRepository users;
        std::optional<User> user = co_await users.getCurrentUser();
        co_return user;
    }

    QCoro::Task<std::optional<IdeaList>> getList(QString listId) override
    {
        // A copy and not the member: the backend may be destroyed while the call is suspended, and
        // after that `this` must not be touched. The arguments come by value for the same reason,
        // as references could dangle. The other idea calls below follow this pattern.
        const IdeaRepository repository = ideas_;
        std::optional<IdeaList> list = co_await repository.getList(listId);
        co_return list;
    }

    // The caller gets the registration and with it the control over how long the handlers are
    // called. They are moved into the lambdas, so they don't depend on this object, and of an
    // error only the message is passed on.
    docstore::ListenerRegistration streamIdeas(QString listId, IdeasHandler onIdeas, ErrorHandler onError) override
    {
        return ideas_.streamIdeas(
            listId,
            [onIdeas = std::move(onIdeas)](
                const docstore::QuerySnapshot& snapshot) { onIdeas(IdeaRepository::ideasFromSnapshot(snapshot)); },
            [onError = std::move(onError)](const docstore::StoreError& error) { onError(error.message()); });
    }

    QCoro::Task<QStringList> getTagsForList(QString listId) override
    {
        const IdeaRepository repository = ideas_;
        QStringList tags = co_await repository.getTagsForList(listId);
        co_return tags;
    }

    QCoro::Task<QString> addIdea(QString listId, QString idea, std::optional<QString> context,
        std::optional<QString> tag, QString addedByName) override
    {
        const IdeaRepository repository = ideas_;
        QString id = co_await repository.addIdea(listId, idea, context, tag, addedByName);
        co_return id;
    }

    QCoro::Task<> updateIdea(QString listId, QString ideaId, QString idea, std::optional<QString> context,
        std::optional<QString> tag) override
    {
        const IdeaRepository repository = ideas_;
        co_await repository.updateIdea(listId, ideaId, idea, context, tag);
    }

    QCoro::Task<> deleteIdea(QString listId, QString ideaId) override
    {
        const IdeaRepository repository = ideas_;
        co_await repository.deleteIdea(listId, ideaId);
    }

    QCoro::Task<> toggleReaction(QString listId, QString ideaId, bool thumbsUp) override
    {
        const IdeaRepository repository = ideas_;
        co_await repository.toggleReaction(listId, ideaId, thumbsUp);
    }

    QCoro::Task<> markConverted(QString listId, QString ideaId, QString taskListId, QString taskId) override
    {
        const IdeaRepository repository = ideas_;
        co_await repository.markConverted(listId, ideaId, taskListId, taskId);
    }

    QCoro::Task<QList<TodoListSummary>> getTodoLists() override
    {
        const TodoRepository todo;
        QList<TodoListSummary> lists = co_await todo.getLists();
        co_return lists;
    }

    QCoro::Task<QString> createTask(QString listId, QString title, std::optional<QString> description) override
    {
        // Made for this call and kept in the frame across the await, like the user repository
        // above.
        const TodoRepository todo;
        QString id = co_await todo.createTask(listId, title, description);
        co_return id;
    }

private:
    // Used directly only to start the listener; the coroutines work on copies of it.
    IdeaRepository ideas_;
};

} // namespace

// Only the screen's registration makes this one; tests, screenshots and the
// benchmark hand the screen a backend of their own.
std::unique_ptr<IdeaListDetailBackend> makeIdeaListDetailBackend()
{
    return std::make_unique<AppIdeaListDetailBackend>();
}

} // namespace orvello
