/*
 * Gives callers the document store and the signed-in user, looked up through PlatformServices
 * again on every call, so nothing is cached here. The user's id comes from the caller's
 * CurrentUserId function or else from the account service; signedInUserId makes that choice, and
 * requireSignedInUser turns an empty id into an exception. waitForSignedInUser covers a sign-in
 * that has not completed yet, and checkId guards ids used in paths.
 */
#include "app/shared/services/store_access.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/plugin_names.h"

#include <QObject>
#include <QTimer>

namespace orvello {

std::shared_ptr<docstore::DocumentStore> defaultStore()
{
    auto store = PlatformServices::get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    if (!store)
        throw docstore::StoreError::unavailable(QStringLiteral("the document store is not available"));
    return store;
}

NoUserLoggedInError::NoUserLoggedInError(QString message)
    : StoreError(QStringLiteral("unauthenticated"), message)
    , text_(message.toUtf8())
{
}

std::optional<platform::AuthUser> signedInAccount()
{
    const auto auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    if (!auth)
        return std::nullopt;
    std::optional<platform::AuthUser> user = auth->currentUser();
    // An account without an id counts as signed out, so a returned user has a usable uid.
    if (user && user->uid.isEmpty())
        return std::nullopt;
    return user;
}

QString signedInUserId(const CurrentUserId& source)
{
    // A given source has the last word: when it answers with an empty id, the account service is
    // not asked instead.
    if (source)
        return source();
    const std::optional<platform::AuthUser> user = signedInAccount();
    return user ? user->uid : QString();
}

QString requireSignedInUser(QStringView where, const CurrentUserId& source)
{
    QString uid = signedInUserId(source);
    if (uid.isEmpty())
        throw NoUserLoggedInError(where.toString() + QStringLiteral(": nobody is signed in"));
    return uid;
}

QCoro::Task<std::optional<platform::AuthUser>> waitForSignedInUser(
    std::shared_ptr<platform::Auth> auth, std::chrono::milliseconds timeout)
{
    if (!auth)
        co_return std::nullopt;
    if (std::optional<platform::AuthUser> now = auth->currentUser())
        co_return now;
    PendingResult<platform::AuthUser> result;
    // Owns the connections and the timer; gone when the wait ends.
    auto context = std::make_unique<QObject>();
    // A raw pointer is enough for the lambda, because the `auth` parameter keeps the service alive
    // in the coroutine frame until the wait is over.
    platform::Auth* source = auth.get();
    // A signal that arrives while there is still no current user resolves nothing, so the wait
    // goes on until a user appears or the timer fires.
    auto check = [source, result]() mutable {
        if (std::optional<platform::AuthUser> user = source->currentUser())
            result.resolve(std::move(user));
    };
    QObject::connect(source, &platform::Auth::authStateChanged, context.get(), check);
    QObject::connect(source, &platform::Auth::readyChanged, context.get(), check);
    QTimer::singleShot(timeout, context.get(), [result]() mutable { result.resolve(std::nullopt); });
    std::optional<platform::AuthUser> user = co_await result.wait();
    co_return user;
}

void checkId(const QString& id)
{
    docstore::DocumentStore::checkSegment(id);
    // A dot would make memberRates.<id> address a nested field of another key.
    if (id.contains(u'.'))
        throw docstore::StoreError::invalidArgument(QStringLiteral("an id may not contain \".\": ") + id);
}

} // namespace orvello
