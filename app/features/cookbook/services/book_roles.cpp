/*
 * Reads and changes the admin and editor lists kept in one store document, and looks up users for
 * showing or choosing them. loadRoles() is the base and throws when the roles cannot be read;
 * canPublish() and isAdmin() build on it and turn a failure into a plain no. The four add and
 * remove methods go through change(), which puts the caller to isAdmin() before it writes. The two
 * functions at the end read the users collection and work without the class.
 */
#include "app/features/cookbook/services/book_roles.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/models/user.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

QStringList bookRoleIds(const docstore::DocumentSnapshot& snapshot, const char* key, const QString& logName)
{
    // A missing field is an ordinary empty list and passes silently. A field of another type is
    // logged and also read as empty, so one malformed list does not take the other down with it.
    const docstore::Value value = snapshot.get(key);
    if (value.isNull())
        return {};
    if (!value.isArray()) {
        log::logFailure(platform::log::store(), logName, QStringLiteral("%1.%2 is not a list; read as empty").arg(snapshot.reference().path(), QString::fromLatin1(key)));
        return {};
    }
    return fields::strings(value.toArray());
}

BookRoles bookRolesOf(const docstore::DocumentSnapshot& snapshot, const QString& logName)
{
    BookRoles roles;
    if (!snapshot.exists())
        return roles;
    roles.admins = bookRoleIds(snapshot, "admins", logName);
    roles.editors = bookRoleIds(snapshot, "editors", logName);
    return roles;
}

// A role change is the merge of one array union or remove, written in a
// plain function because a coroutine body may not hold a braced map.
docstore::Map bookRoleChange(const QString& list, const QString& uid, bool add)
{
    // Only the one uid is sent, not the whole list, so changes made to other members in the
    // meantime are not overwritten.
    docstore::Array one {docstore::Value(uid)};
    docstore::Map fields;
    fields[list] = add ? docstore::FieldValue::arrayUnion(std::move(one)) : docstore::FieldValue::arrayRemove(std::move(one));
    return fields;
}

// Turns the exception of checkId() into a yes or no; only a StoreError counts as no, and other
// exceptions pass through.
bool bookRoleIdNamesProfile(const QString& uid)
{
    try {
        checkId(uid);
        return true;
    } catch (const docstore::StoreError&) {
        return false;
    }
}

} // namespace

BookRoleDocument::BookRoleDocument(QString documentPath, QString logName)
    : path_(std::move(documentPath))
    , logName_(std::move(logName))
{
}

QString BookRoleDocument::unauthorisedMessage() { return QStringLiteral("Unauthorised: caller is not an admin."); }

QCoro::Task<BookRoles> BookRoleDocument::loadRoles() const
{
    // Held in a local so that the store stays alive while the coroutine is suspended on the read.
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = store->doc(path_);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // Away from the server, this computer's copy may never have held the
    // roles: a document missing there is not known to be missing, and an
    // empty list would tell an admin the book has none.
    if (!snapshot.exists() && snapshot.metadata().isFromCache)
        throw docstore::StoreError::unavailable(QStringLiteral("The book's roles cannot be read while the server is out of reach."));
    co_return bookRolesOf(snapshot, logName_ + QStringLiteral(".loadRoles"));
}

QCoro::Task<bool> BookRoleDocument::canPublish(QString uid) const
{
    // An empty uid is turned down without a read.
    if (uid.isEmpty())
        co_return false;
    try {
        const BookRoles roles = co_await loadRoles();
        co_return roles.admins.contains(uid) || roles.editors.contains(uid);
    } catch (...) {
        // The caller gets the same false for a failed read as for a user without a role; only the
        // log tells them apart.
        log::logFailure(platform::log::store(), logName_ + QStringLiteral(".canPublish"), std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> BookRoleDocument::isAdmin(QString uid) const
{
    if (uid.isEmpty())
        co_return false;
    try {
        const BookRoles roles = co_await loadRoles();
        // Editors do not count here, so they may publish but not change the roles.
        co_return roles.admins.contains(uid);
    } catch (...) {
        log::logFailure(platform::log::store(), logName_ + QStringLiteral(".isAdmin"), std::current_exception());
        co_return false;
    }
}

QCoro::Task<> BookRoleDocument::change(QString callerUid, QString uid, QString list, bool add) const
{
    // A failed read counts as no admins: the check refuses rather than lets
    // a write through that the store would refuse anyway.
    const bool allowed = co_await isAdmin(callerUid);
    // The caller is checked before the arguments, so someone who is not an admin gets this error
    // even when no user is given.
    if (!allowed)
        throw docstore::StoreError::failedPrecondition(unauthorisedMessage());
    if (uid.isEmpty())
        throw docstore::StoreError::invalidArgument(QStringLiteral("No user given"));
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = store->doc(path_);
    docstore::Map fields = bookRoleChange(list, uid, add);
    // Without the merge, set() would replace the whole document and lose the other role list with
    // it.
    const docstore::SetOptions merge = docstore::SetOptions::merge();
    co_await doc.set(std::move(fields), merge);
}

QCoro::Task<> BookRoleDocument::addAdmin(QString callerUid, QString uid) const
{
    // Not a coroutine itself: it hands on the task of change(), which takes its strings by value
    // and so keeps them for as long as it runs.
    return change(std::move(callerUid), std::move(uid), QStringLiteral("admins"), true);
}

QCoro::Task<> BookRoleDocument::removeAdmin(QString callerUid, QString uid) const
{
    return change(std::move(callerUid), std::move(uid), QStringLiteral("admins"), false);
}

QCoro::Task<> BookRoleDocument::addEditor(QString callerUid, QString uid) const
{
    return change(std::move(callerUid), std::move(uid), QStringLiteral("editors"), true);
}

QCoro::Task<> BookRoleDocument::removeEditor(QString callerUid, QString uid) const
{
    return change(std::move(callerUid), std::move(uid), QStringLiteral("editors"), false);
}

// Gives the first of the profile's name, its e-mail address and the uid itself, so there is
// something to show even for a user without a profile. A failed read is not caught and reaches the
// caller.
QCoro::Task<QString> bookRoleDisplayName(QString uid)
{
    // An id that checkId() refuses cannot name a document, so it is shown as it stands and not
    // looked up.
    if (!bookRoleIdNamesProfile(uid))
        co_return uid;
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = store->collection(QStringLiteral("users")).doc(uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return uid;
    // The profile's own reader: its name is kept as displayName, and as
    // full_name by older profiles; a blank one counts as none.
    const User user = User::fromJson(snapshot.data(), uid);
    if (user.displayName)
        co_return *user.displayName;
    if (!user.email.isEmpty())
        co_return user.email;
    co_return uid;
}

// The address is normalised in the same way before it is compared with the stored emailNormalised,
// so the match is exact on that form. An address that normalises to nothing ends without a query,
// and no match gives none; a store error goes on to the caller.
QCoro::Task<std::optional<QString>> bookRoleUidByEmail(QString email)
{
    const QString wanted = normaliseEmail(email);
    if (wanted.isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::Query query = store->collection(QStringLiteral("users"))
                                      .where(docstore::FieldPath(QStringLiteral("emailNormalised")), docstore::Op::Equal, docstore::Value(wanted))
                                      .limit(1);
    const docstore::QuerySnapshot found = co_await query.get();
    if (found.empty())
        co_return std::nullopt;
    // A profile's document id is the user's uid, the same key bookRoleDisplayName() reads by.
    co_return found.docs().front().id();
}

} // namespace orvello
