#pragma once

#include "app/features/ideas/models/idea.h"
#include "app/features/ideas/models/idea_list.h"
#include "app/shared/services/store_access.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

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

    // Live: every list that has the signed-in user among its members, in no
    // order (sort with listsFromSnapshot). Empty registration when signed out.
    docstore::ListenerRegistration streamMyLists(SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    // Live: the household's lists that have the signed-in user among their
    // members. Nothing is delivered (an empty registration) when nobody is
    // signed in.
    docstore::ListenerRegistration streamHouseholdLists(
        QString householdId, SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    // By sortOrder, ties by createdAt; a document of the wrong shape reads
    // with the defaults.
    static std::vector<IdeaList> listsFromSnapshot(const docstore::QuerySnapshot& snapshot);

    // Live: the list's ideas that are not deleted.
    docstore::ListenerRegistration streamIdeas(
        QString listId, SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    // Newest first.
    static std::vector<Idea> ideasFromSnapshot(const docstore::QuerySnapshot& snapshot);
    // The distinct tags of the list's ideas that are not deleted, by
    // character code ("A" before "a").
    QCoro::Task<QStringList> getTagsForList(QString listId) const;

    // Every change below first checks that the signed-in user is one of the
    // list's members and otherwise fails with "Not authorised to modify this
    // list" (code "permission-denied"), writing nothing.
    QCoro::Task<> updateList(QString listId, QString name, std::optional<QString> description, qint64 colorValue) const;
    QCoro::Task<> linkGroup(QString listId, QString groupId, QStringList members) const;
    // Leaves `uid` as the only member.
    QCoro::Task<> unlinkGroup(QString listId, QString uid) const;
    // One batch: each list's sortOrder becomes its position.
    QCoro::Task<> reorderLists(QStringList listIds) const;
    // The list and every idea below it, deleted ones too.
    QCoro::Task<> deleteList(QString listId) const;
    QCoro::Task<> addMember(QString listId, QString uid) const;
    QCoro::Task<> removeMember(QString listId, QString uid) const;
    QCoro::Task<> syncMembersFromGroup(QString listId, QStringList members) const;

    // Returns the new idea's id. Empty context or tag are stored as null.
    QCoro::Task<QString> addIdea(QString listId, QString idea, std::optional<QString> context,
        std::optional<QString> tag, QString addedByName) const;
    QCoro::Task<> updateIdea(
        QString listId, QString ideaId, QString idea, std::optional<QString> context, std::optional<QString> tag) const;
    // Soft: the idea leaves every stream but stays until its list goes.
    QCoro::Task<> deleteIdea(QString listId, QString ideaId) const;
    // At most one reaction per user: the same one again withdraws it, the
    // other one switches to it.
    QCoro::Task<> toggleReaction(QString listId, QString ideaId, bool thumbsUp) const;
    QCoro::Task<> markConverted(QString listId, QString ideaId, QString taskListId, QString taskId) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
