#pragma once

#include "app/shared/models/group_activity.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// The audit trail of one group, groups/{groupId}/activity. Entries are only
// ever added.
class ActivityRepository {
public:
    static constexpr int kRecentLimit = 20;

    explicit ActivityRepository(QString groupId)
        : groupId_(std::move(groupId))
    {
    }

    // The record's id and time are not used: the store assigns both.
    QCoro::Task<docstore::DocumentReference> addActivity(GroupActivity activity) const;
    // The newest kRecentLimit entries, newest first.
    QCoro::Task<std::vector<GroupActivity>> getRecentActivities() const;

private:
    docstore::CollectionReference activity() const;
    QString groupId_;
};

} // namespace orvello
