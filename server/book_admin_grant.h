#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace docstore {
class DocumentStore;
}

namespace orvello::server {

struct ServerOptions;

// The role document of the recipe book `book` ("cookbook" or
// "cocktailbook"); empty for any other name.
QString bookRolesDocument(const QString& book);

// Makes the account registered under `email` an admin of `book`, writing
// straight into the store as the operators do: only an admin may grant a
// role in the app, so a book's first admin comes from here. The address is
// compared trimmed and in lower case, as the app's user search compares it.
// Returns the account's id. Throws docstore::StoreError "invalid-argument"
// for an unknown book and "not-found" when no account has the address; an
// account that is already an admin stays one, once.
QCoro::Task<QString> grantBookAdmin(docstore::DocumentStore& store, QString book, QString email);

// The command line's --grant-book-admin: the grant on the store `options`
// name, its outcome printed (stdout, or stderr on failure); the exit code.
int runGrantBookAdmin(const ServerOptions& options);

} // namespace orvello::server
