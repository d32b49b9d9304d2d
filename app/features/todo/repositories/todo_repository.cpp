#include "app/features/todo/repositories/todo_repository.h"

#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/repositories/todo_paths.h"
#include "app/shared/models/document_fields.h"
#include "platform/docstore/field_value.h"

#include <utility>

namespace orvello {

namespace {

docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Map newListFields(const QString& name, qint64 colorValue, const QStringList& members,
    const std::optional<QString>& linkedGroupId, const TodoListOptions& options, const QString& uid,
    qint64 sortOrder)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), orNull(options.description)},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("householdId"), orNull(options.householdId)},
        {QStringLiteral("members"), fields::stringArray(members)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("linkedGroupId"), orNull(linkedGroupId)},
        {QStringLiteral("isTemplate"), options.isTemplate},
    };
}

docstore::Array openStatusNames()
{
    return {docstore::Value(todoStatusStoredName(TodoStatus::notStarted)),
        docstore::Value(todoStatusStoredName(TodoStatus::inProgress))};
}

} // namespace

TodoRepository::TodoRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<QString> TodoRepository::createList(QString name, qint64 colorValue, std::optional<QStringList> memberIds,
    std::optional<QString> linkedGroupId, TodoListOptions options) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.createList", currentUserId_);
    const docstore::Query mine = todo::lists().where(QStringLiteral("createdBy"), docstore::Op::Equal, uid);
    const qint64 owned = co_await mine.count();
    const QStringList members = memberIds ? *memberIds : QStringList{uid};
    const docstore::DocumentReference doc = todo::lists().doc();
    const docstore::Map fields = newListFields(name, colorValue, members, linkedGroupId, options, uid, owned);
    co_await doc.set(fields);
    co_return doc.id();
}

QCoro::Task<int> TodoRepository::getOpenTaskCount(QString listId) const
{
    const docstore::Query open = todo::tasks(listId).where(
        QStringLiteral("status"), docstore::Op::In, docstore::Value(openStatusNames()));
    const qint64 count = co_await open.count();
    co_return int(count);
}

} // namespace orvello
