#pragma once

// An archived group is read-only: whatever would add to its ledger (an
// expense, a payment) is refused, whichever screen or out-of-date link
// asked for it.

#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QString>

namespace orvello {

// What a write into an archived group throws. Its code is
// "failed-precondition"; what() is the message alone, as screens show it.
class ArchivedGroupError : public docstore::StoreError {
public:
    ArchivedGroupError();
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

// Whether a group document says the group is archived; a flag of the wrong
// type reads as not archived, as an absent one does.
bool isArchivedGroup(const docstore::Map& groupData);

// Throws ArchivedGroupError when the group document says it is archived.
void requireGroupNotArchived(const docstore::Map& groupData);

} // namespace orvello
