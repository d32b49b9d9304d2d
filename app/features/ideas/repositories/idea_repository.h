#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/shared/services/store_access.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// The only writer of ideaLists and the ideas below them. Cheap: each screen
// makes its own. Writes pass every failure to the caller.
class IdeaRepository {
public:
    using SnapshotHandler = std::function<void(const docstore::QuerySnapshot&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    explicit IdeaRepository(CurrentUserId currentUserId = {});

    // A new list of the signed-in user ("unauthenticated" without one),
    // sorted after every list they already see. Without `members` the
    // creator is its only member. Returns the new id.
    QCoro::Task<QString> createList(QString name, qint64 colorValue, std::optional<QStringList> members = std::nullopt,
        std::optional<QString> linkedGroupId = std::nullopt, std::optional<QString> description = std::nullopt,
        std::optional<QString> householdId = std::nullopt) const;

    // Never fails: a missing list, a bad id or a failed read (logged) give
    // nothing.
    QCoro::Task<std::optional<IdeaList>> getList(QString listId) const;

    // Live: the household's lists that have the signed-in user among their
    // members. Nothing is delivered (an empty registration) when nobody is
    // signed in.
    docstore::ListenerRegistration streamHouseholdLists(
        QString householdId, SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
