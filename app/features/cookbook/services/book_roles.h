#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Who holds a recipe book's two roles, in the stored order.
struct BookRoles {
    QStringList admins;
    QStringList editors;
};

// The one role document of a recipe book (app_config/{name}) and the user
// lookups its administration needs. The cookbook and the cocktail book each
// have one; their services are this over their own document.
class BookRoleDocument {
public:
    explicit BookRoleDocument(QString documentPath, QString logName);

    const QString& path() const { return path_; }

    // Two empty lists for a missing document or key; a read failure passes on.
    QCoro::Task<BookRoles> loadRoles() const;
    // Never fail: without an answer from the store nobody has rights.
    QCoro::Task<bool> canPublish(QString uid) const;
    QCoro::Task<bool> isAdmin(QString uid) const;

    // Each checks that `callerUid` is an admin of this book first and
    // throws "failed-precondition" ("Unauthorised: caller is not an
    // admin.") without writing otherwise. The write is a merge of one array
    // union or remove, so concurrent grants of other admins are kept.
    QCoro::Task<> addAdmin(QString callerUid, QString uid) const;
    QCoro::Task<> removeAdmin(QString callerUid, QString uid) const;
    QCoro::Task<> addEditor(QString callerUid, QString uid) const;
    QCoro::Task<> removeEditor(QString callerUid, QString uid) const;

    // The message of a refused role change.
    static QString unauthorisedMessage();

private:
    QCoro::Task<> change(QString callerUid, QString uid, QString list, bool add) const;

    QString path_;
    QString logName_;
};

// The name shown for `uid`: the profile's name when not blank (displayName,
// or full_name on older profiles), else its e-mail, else the id itself (also
// for a missing profile, or an id that cannot name one). A read failure
// passes on.
QCoro::Task<QString> bookRoleDisplayName(QString uid);

// The id of the account registered under `email`, compared as the user
// search compares addresses (trimmed, lower case, against the stored
// normalised address, so an address kept with capitals is still found);
// none when nobody has it. A query failure passes on.
QCoro::Task<std::optional<QString>> bookRoleUidByEmail(QString email);

} // namespace orvello
