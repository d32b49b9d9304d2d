#include "app/features/ideas/repositories/idea_repository.h"

#include "app/features/ideas/repositories/idea_paths.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <exception>
#include <utility>

namespace orvello {

namespace {

docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Map newListFields(const QString& name, qint64 colorValue, const QStringList& members,
    const std::optional<QString>& linkedGroupId, const std::optional<QString>& description,
    const std::optional<QString>& householdId, const QString& uid, qint64 sortOrder)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("members"), fields::stringArray(members)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("updatedAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("linkedGroupId"), orNull(linkedGroupId)},
        {QStringLiteral("householdId"), orNull(householdId)},
    };
}

} // namespace

IdeaRepository::IdeaRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<QString> IdeaRepository::createList(QString name, qint64 colorValue, std::optional<QStringList> members,
    std::optional<QString> linkedGroupId, std::optional<QString> description, std::optional<QString> householdId) const
{
    const QString uid = requireSignedInUser(u"IdeaRepository.createList", currentUserId_);
    // The new list goes after every list the user sees, shared ones
    // included, since that is the order the ideas home shows.
    const docstore::Query seen = ideas::lists().where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    const qint64 count = co_await seen.count();
    const QStringList memberIds = members ? *members : QStringList{uid};
    const docstore::DocumentReference doc = ideas::lists().doc();
    const docstore::Map fields
        = newListFields(name, colorValue, memberIds, linkedGroupId, description, householdId, uid, count);
    co_await doc.set(fields);
    co_return doc.id();
}

QCoro::Task<std::optional<IdeaList>> IdeaRepository::getList(QString listId) const
{
    try {
        const docstore::DocumentReference doc = ideas::list(listId);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        co_return IdeaList::fromJson(snapshot.id(), snapshot.data());
    } catch (const std::exception& e) {
        log::logFailure(platform::log::store(), u"IdeaRepository.getList", e);
    }
    co_return std::nullopt;
}

docstore::ListenerRegistration IdeaRepository::streamHouseholdLists(
    QString householdId, SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    const QString uid = signedInUserId(currentUserId_);
    if (uid.isEmpty())
        return {};
    const docstore::Query household = ideas::lists()
                                          .where(QStringLiteral("householdId"), docstore::Op::Equal, householdId)
                                          .where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    return household.listen(std::move(onSnapshot), std::move(onError));
}

} // namespace orvello
