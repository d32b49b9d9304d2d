#pragma once

#include "platform/docstore/value.h"
#include "platform/functions/functions.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace docstore {
class DocumentStore;
}

namespace platform {

class Functions;

using FieldKeyStoreProvider = std::function<std::shared_ptr<docstore::DocumentStore>()>;

// A document as one caller may read it: whether a get of it by the caller
// is allowed, and what that get would show (none when it is missing).
struct ReadableDocument {
    bool allowed = false;
    std::optional<docstore::Map> data;
};
// Reads the document at `path` for `caller`, judged as the caller's own get
// of it would be.
using DocumentReader = std::function<QCoro::Task<ReadableDocument>(CallContext caller, QString path)>;

// Registers the two server functions behind the travellers' field
// encryption.
//
// "fieldKey" {ref}: the key one owner's encrypted fields use. ref "user" is
// the caller's own key; "group:<id>" the key of that group, handed only to
// those its document lists under `members` or as administrators (`admins`,
// else `createdBy`): someone who has left, or was archived, is refused.
// Each key is 32 random bytes made the first time it is asked for and never
// replaced, so every computer of an account, and every member of a group,
// gets the same one. Answer: {key: Base64 of the bytes}.
//
// "decryptLegacyFields" {path, fields}: the values of the document at
// `path` that were written under the operators' one key (the older
// "enc:<iv>:<ct>" form, AES-CBC) read back, from what `reader` lets the
// caller read of that document (refused when it may not read it at all). `fields` names the top-level fields (or dotted paths
// into maps) to look in; lists and maps under them are searched too.
// Answer: {values: [{stored, plain}]}, one entry per older value that
// could be read; a value that cannot be read is left out.
//
// The keys live under _server/, which no access rule reaches, and the
// operators' key in _config/encryption, which clients are refused: neither
// is ever logged or put into an error message.
void registerFieldKeyFunctions(Functions& functions, FieldKeyStoreProvider store, DocumentReader reader);

// The reader of a store without access rules (this computer's own): every
// document as stored.
DocumentReader unruledReader(FieldKeyStoreProvider store);

// Where the key of `ref` is kept ("" for a ref that names none); for
// tests and the server's own checks.
QString fieldKeyPath(const QString& ownerUid, const QString& ref);

} // namespace platform
