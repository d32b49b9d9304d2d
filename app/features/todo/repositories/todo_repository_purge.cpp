// The removal of deleted tasks whose 14 days in the recycle bin are over.
#include "app/features/todo/repositories/todo_repository.h"

#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository_access.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace orvello {

namespace {

struct ExpiredInList {
    int tasks = 0;
    QStringList recordings;
};

// Removes one list's deleted tasks whose `expiresAt` lies before `now`,
// each task's comments before it, so an interrupted purge leaves no comment
// without its task and the next start finishes the job.
QCoro::Task<ExpiredInList> purgeList(QString listId, QDateTime now, std::shared_ptr<platform::ObjectStorage> storage)
{
    const docstore::Query binned
        = todo::tasks(listId).where(QStringLiteral("deleted"), docstore::Op::Equal, true);
    const docstore::QuerySnapshot tasks = co_await binned.get();
    ExpiredInList found;
    std::vector<docstore::DocumentReference> doomed;
    for (const docstore::DocumentSnapshot& task : tasks.docs()) {
        // A task without a readable end was never given one: it waits for
        // someone to remove it by hand rather than going on a guess.
        const std::optional<QDateTime> expires = fields::optTimestamp(task.data(), "expiresAt");
        if (!expires || *expires >= now)
            continue;
        const docstore::CollectionReference comments = todo::comments(listId, task.id());
        const docstore::QuerySnapshot commentDocs = co_await comments.get();
        for (const docstore::DocumentSnapshot& comment : commentDocs.docs()) {
            doomed.push_back(comment.reference());
            const std::optional<QString> audio = fields::optString(comment.data(), "audioUrl");
            if (audio && storage) {
                if (const std::optional<QString> object = todo::voiceNoteObject(*storage, *audio, listId))
                    found.recordings << *object;
            }
        }
        doomed.push_back(task.reference());
        ++found.tasks;
    }
    co_await todo::removeAll(std::move(doomed));
    co_return found;
}

} // namespace

QCoro::Task<int> TodoRepository::purgeExpiredTasks() const
{
    const QString uid = signedInUserId(currentUserId_);
    if (uid.isEmpty())
        co_return 0;
    // Only the lists the user may change: the store refuses the rest, and
    // their own members' starts purge them.
    const docstore::Query shared = todo::lists().where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    const docstore::QuerySnapshot lists = co_await shared.get();
    const QDateTime now = Clock::now();
    const std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);

    int removed = 0;
    QStringList recordings;
    std::exception_ptr failure;
    for (const docstore::DocumentSnapshot& list : lists.docs()) {
        // One list that cannot be purged (gone meanwhile, unreachable) must
        // not keep the others' expired tasks; its failure is passed on last.
        try {
            QCoro::Task<ExpiredInList> purge = purgeList(list.id(), now, storage);
            const ExpiredInList done = co_await std::move(purge);
            removed += done.tasks;
            recordings << done.recordings;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The documents are gone; a recording that cannot be removed only takes
    // space, so it is logged rather than failing the purge.
    recordings.removeDuplicates();
    for (const QString& object : std::as_const(recordings)) {
        try {
            co_await storage->remove(object);
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::store(), u"TodoRepository.purgeExpiredTasks", e);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return removed;
}

} // namespace orvello
