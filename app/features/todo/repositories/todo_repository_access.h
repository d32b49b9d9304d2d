#pragma once

// What the list and the task operations of TodoRepository share: the
// member check every write runs, and the readers that skip a damaged
// document with one log line instead of failing a whole query.

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_task.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace platform {
class ObjectStorage;
}

namespace orvello::todo {

// The refusal of a write by someone outside the list's `members`.
docstore::StoreError notAuthorised();

// The list's document once the signed-in user `uid` is among its `members`
// (an absent key lists nobody: the creator alone is no member). Throws
// notAuthorised() otherwise, a missing list included.
QCoro::Task<docstore::DocumentSnapshot> requireListMember(QString listId, QString uid);

// The stored `members` of a list document, its texts only.
QStringList storedMembers(const docstore::Map& data);

QList<TodoList> listsFrom(const docstore::QuerySnapshot& snapshot, QStringView where);
QList<TodoTask> tasksFrom(
    const docstore::QuerySnapshot& snapshot, QStringView where, const std::optional<QString>& listId = std::nullopt);
QList<TodoComment> commentsFrom(const docstore::QuerySnapshot& snapshot, QStringView where);

// The object a voice note of this list was recorded into, when `audioUrl`
// names one in the app's own storage. Only the list's own recordings
// (todo_voice_notes/{uid}/{listId}/…) qualify, so a comment pointing at
// some other object (a photo, another list's note) never gets it deleted.
std::optional<QString> voiceNoteObject(
    const platform::ObjectStorage& storage, const QString& audioUrl, const QString& listId);

// Deletes `docs` in batches the store accepts, in order.
QCoro::Task<> removeAll(std::vector<docstore::DocumentReference> docs);

} // namespace orvello::todo
