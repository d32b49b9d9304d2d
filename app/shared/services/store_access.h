#pragma once

// How every feature reaches the app's document store and learns who is
// signed in. Repositories ask at each call, never once at construction, so
// a sign-in or sign-out between two calls is seen by the second.

#include "platform/auth/auth.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// The app's document store; throws "unavailable" when the host (or a test)
// registered none, so a repository call fails instead of crashing.
std::shared_ptr<docstore::DocumentStore> defaultStore();

// Who is signed in, as a repository sees it: the user's id, empty when
// nobody is. Repositories take one of these so that a test can choose the
// user without an account service; an empty function means the account
// service's current user.
using CurrentUserId = std::function<QString()>;

// What every operation that needs a signed-in user throws without one. Its
// code is "unauthenticated", as for any refused call; what() is the message
// alone, because screens show it to the user as it is.
class NoUserLoggedInError : public docstore::StoreError {
public:
    explicit NoUserLoggedInError(QString message = QStringLiteral("No user logged in"));
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

// The signed-in account, none when nobody is signed in or there is no
// account service.
std::optional<platform::AuthUser> signedInAccount();

// `source`'s user when one is given, else the signed-in account's id; empty
// when nobody is signed in.
QString signedInUserId(const CurrentUserId& source = {});

// As signedInUserId(), but throws NoUserLoggedInError naming `where` (a
// "Class.method") when nobody is signed in.
QString requireSignedInUser(QStringView where, const CurrentUserId& source = {});

// The first signed-in user `auth` reports: at once when one is signed in,
// else when a sign-in completes, or none after `timeout`.
QCoro::Task<std::optional<platform::AuthUser>> waitForSignedInUser(
    std::shared_ptr<platform::Auth> auth, std::chrono::milliseconds timeout);

// Throws "invalid-argument" unless `id` can name one document and one key
// of a dotted field path.
void checkId(const QString& id);

// A field map from key, value pairs, for coroutine bodies, which may not
// hold a braced map (see app/shared/utils/async.h).
inline void addFields(docstore::Map&) { }
template <typename V, typename... Rest>
void addFields(docstore::Map& map, QString key, V&& value, Rest&&... rest)
{
    map[std::move(key)] = docstore::Value(std::forward<V>(value));
    addFields(map, std::forward<Rest>(rest)...);
}
template <typename... Pairs>
docstore::Map fieldsOf(Pairs&&... pairs)
{
    docstore::Map map;
    addFields(map, std::forward<Pairs>(pairs)...);
    return map;
}

} // namespace orvello
