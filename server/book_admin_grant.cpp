/*
 * Grants the admin role of a recipe book to the account with a given e-mail address. The entry
 * point opens the engine and blocks on a coroutine that picks the book's role document, looks the
 * address up among the users and merges the account's id into the document's admins. Bad input is
 * refused before the store is queried. Errors travel up as exceptions to the entry point, which
 * turns them into a line on stderr and exit code 1.
 */
#include "server/book_admin_grant.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"
#include "server/server_options.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace orvello::server {

namespace {

docstore::Map grantedAdmin(const QString& uid)
{
    // arrayUnion adds the id beside those already listed, so granting twice leaves no duplicate.
    docstore::Map fields;
    fields[QStringLiteral("admins")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(uid)});
    return fields;
}

} // namespace

QString bookRolesDocument(const QString& book)
{
    if (book == u"cookbook")
        return QStringLiteral("app_config/cookbook_roles");
    if (book == u"cocktailbook")
        return QStringLiteral("app_config/cocktailbook_roles");
    return {};
}

// The book and address are taken by value so that they live in the coroutine's frame across its
// waits; the store is a reference, which the caller must keep alive until the task ends.
QCoro::Task<QString> grantBookAdmin(docstore::DocumentStore& store, QString book, QString email)
{
    const QString path = bookRolesDocument(book);
    if (path.isEmpty())
        throw docstore::StoreError::invalidArgument(
            QStringLiteral("Unknown book \"%1\": give cookbook or cocktailbook.").arg(book));
    const QString wanted = email.trimmed().toLower();
    if (wanted.isEmpty())
        throw docstore::StoreError::invalidArgument(QStringLiteral("No e-mail address given."));
    const docstore::Query query = store.collection(QStringLiteral("users"))
                                      .where(docstore::FieldPath(QStringLiteral("emailNormalised")), docstore::Op::Equal, docstore::Value(wanted))
                                      .limit(1);
    const docstore::QuerySnapshot found = co_await query.get();
    if (found.empty())
        throw docstore::StoreError::notFound(
            QStringLiteral("No account has the e-mail address %1; its owner signs up in the app first.").arg(wanted));
    const QString uid = found.docs().front().id();
    const docstore::DocumentReference roles = store.doc(path);
    // Named, not temporaries of the co_await (GCC 12 may destroy those twice).
    docstore::Map grant = grantedAdmin(uid);
    // Without merge the set would replace the whole role document, and the admins already in it
    // would be lost.
    const docstore::SetOptions merge = docstore::SetOptions::merge();
    co_await roles.set(std::move(grant), merge);
    co_return uid;
}

int runGrantBookAdmin(const ServerOptions& options)
{
    // The coroutine fills both through references; they outlive it because waitFor blocks here
    // until it ends.
    std::optional<QString> uid;
    std::exception_ptr failure;
    try {
        const auto store = std::make_shared<docstore::DocumentStore>(openEngine(options));
        // waitFor never returns from a task that throws once suspended, so
        // the failure is carried out by hand.
        QCoro::waitFor([](std::shared_ptr<docstore::DocumentStore> s, QString book, QString email,
                           std::optional<QString>& out, std::exception_ptr& error) -> QCoro::Task<> {
            try {
                out = co_await grantBookAdmin(*s, std::move(book), std::move(email));
            } catch (...) {
                error = std::current_exception();
            }
        }(store, options.grantBook, options.grantEmail, uid, failure));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !uid) {
        // Printed only when there is neither an id nor an exception to explain it.
        QString why = QStringLiteral("the grant did not finish");
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const platform::ServiceError& e) {
            why = e.message();
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        std::fprintf(stderr, "orvello-server: %s\n", qPrintable(why));
        return 1;
    }
    // Any name but cookbook means cocktailbook by now, as grantBookAdmin has thrown for the rest.
    std::printf("%s (%s) is an admin of the %s.\n", qPrintable(options.grantEmail.trimmed().toLower()), qPrintable(*uid),
        options.grantBook == u"cookbook" ? "cookbook" : "cocktail book");
    return 0;
}

} // namespace orvello::server
