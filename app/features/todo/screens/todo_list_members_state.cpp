/*
 * Supplies the shared list-members state with what is particular to to-do lists: a backend that
 * reads the stored members of one list document, a subject built from the list's own fields, and
 * rules that leave every default but the log name.
 */
#include "app/features/todo/screens/todo_list_members_state.h"

#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/app_list_members_backend.h"

#include <utility>

namespace orvello {

namespace {

class AppTodoListMembersBackend : public RepositoryListMembersBackend<TodoRepository> {
public:
    QCoro::Task<std::optional<QStringList>> storedMembers(QString listId) override
    {
        checkId(listId);
        const docstore::DocumentReference doc = todo::list(listId);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        // A missing document gives nullopt, which a caller can tell apart from an existing list
        // without members, an empty QStringList.
        if (!snapshot.exists())
            co_return std::nullopt;
        QStringList members = fields::stringList(snapshot.data(), "members");
        co_return members;
    }
};

ListMembersSubject subjectOf(const TodoList& list)
{
    return {list.id, list.name, list.createdBy, list.linkedGroupId, list.members};
}

ListMembersRules todoRules()
{
    ListMembersRules rules;
    rules.logName = QStringLiteral("TodoListMembersState");
    return rules;
}

} // namespace

std::unique_ptr<TodoListMembersBackend> makeTodoListMembersBackend()
{
    return std::make_unique<AppTodoListMembersBackend>();
}

// The base class is initialised before list_, so subjectOf reads the list before std::move takes
// its contents.
TodoListMembersState::TodoListMembersState(
    TodoList list, std::unique_ptr<TodoListMembersBackend> backend, QObject* parent)
    : ListMembersState(subjectOf(list), todoRules(), std::move(backend), parent)
    , list_(std::move(list))
{
}

} // namespace orvello
