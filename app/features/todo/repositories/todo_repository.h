#pragma once

#include "app/shared/services/store_access.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// What TodoRepository::createList takes beyond its positional values.
struct TodoListOptions {
    std::optional<QString> description;
    std::optional<QString> householdId;
    bool isTemplate = false;
};

// The one gateway to todoLists and everything below it. Cheap: whoever
// needs one makes their own. Nothing is caught here: every failure,
// "unauthenticated" when nobody is signed in included, reaches the caller.
class TodoRepository {
public:
    explicit TodoRepository(CurrentUserId currentUserId = {});

    // A new list owned by the signed-in user, after the lists they already
    // own. Without `memberIds` the owner is its only member; given ids are
    // taken as they are, so a caller that wants the owner in passes them
    // too. Every key is written, absent ones as null. Returns the new id.
    QCoro::Task<QString> createList(QString name, qint64 colorValue, std::optional<QStringList> memberIds = std::nullopt,
        std::optional<QString> linkedGroupId = std::nullopt, TodoListOptions options = {}) const;

    // The tasks still to do (not started or in progress), archived and
    // deleted ones included, counted by the store without reading them.
    QCoro::Task<int> getOpenTaskCount(QString listId) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
