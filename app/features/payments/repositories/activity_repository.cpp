/*
 * Writes entries to one group's activity collection and reads the latest ones back. Both methods
 * reach the store through activity(), so groupId_ alone decides whose trail is touched.
 */
#include "app/features/payments/repositories/activity_repository.h"

#include "app/shared/services/ledger_paths.h"

namespace orvello {

docstore::CollectionReference ActivityRepository::activity() const
{
    return ledger::activity(groupId_);
}

QCoro::Task<docstore::DocumentReference> ActivityRepository::addActivity(GroupActivity activity) const
{
    const docstore::CollectionReference target = this->activity();
    co_return co_await target.add(activity.toFirestore());
}

QCoro::Task<std::vector<GroupActivity>> ActivityRepository::getRecentActivities() const
{
    // The store does the sorting and cutting, so at most kRecentLimit documents are fetched; a
    // shorter trail gives fewer, an empty one an empty vector.
    const docstore::QuerySnapshot snapshot = co_await activity()
                                                 .orderBy(QStringLiteral("timestamp"), docstore::Direction::Descending)
                                                 .limit(kRecentLimit)
                                                 .get();
    std::vector<GroupActivity> out;
    out.reserve(snapshot.docs().size());
    // The id is passed beside the fields because it belongs to the document, not its data.
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(GroupActivity::fromFirestore(doc.id(), doc.data()));
    co_return out;
}

} // namespace orvello
