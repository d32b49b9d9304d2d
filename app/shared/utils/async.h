#pragma once

// The house rules for asynchronous work, in one place.
//
// 1. Every operation that may wait returns a QCoro::Task<T>. Its parameters
//    are values (QString, not const QString&): the coroutine may outlive the
//    caller's arguments. A view parameter is fine only for a literal with
//    static storage, such as a u"Class.method" name.
//
// 2. A screen's state co_awaits the task and, because the screen may have
//    been closed while it waited, touches itself only while it still exists.
//    QPointer gives that check, after every co_await:
//
//        QCoro::Task<> ProfileScreenState::load()
//        {
//            QPointer<ProfileScreenState> self(this);
//            const User user = co_await repository_.getCurrentUser();
//            if (!self)            // the screen closed while we waited
//                co_return;
//            user_ = user;
//            emit changed();
//        }
//
// 3. Work whose result nobody waits for ("without waiting") goes through
//    runInBackground(): its failure is logged, never thrown into the event
//    loop.
//
// 4. A task whose result says whether something happened (a bool of a
//    repository operation, a count of repaired records) is [[nodiscard]]:
//    the compiler then refuses a call that is never awaited. An awaited
//    result is not checked, so a caller that has no use for it says so:
//        static_cast<void>(co_await groups.cleanupPhantomMembers(id));
//
// 5. GCC 12's coroutines have three faults the code steps around:
//    - A temporary inside a co_await expression may be destroyed twice. What
//      owns something (a shared_ptr, a callable with captures, a reference
//      that keeps a store alive) is made a named local first, and awaited
//      or passed by name:
//          const docstore::DocumentReference doc = userDoc(uid);
//          const docstore::DocumentSnapshot snapshot = co_await doc.get();
//      An awaiter keeps a plain pointer to shared state (PendingResult), and
//      the store's runTransaction refuses a temporary callable that owns
//      captures.
//    - A braced initializer list (a braced map of string literals) inside a
//      coroutine body is rejected: build the map with fieldsOf() from
//      app/shared/services/store_access.h, or in a plain function.
//    - Both branches of a conditional inside a co_await expression are
//      evaluated: compute the value into a local before the co_await. And
//      a co_await inside a conditional (`ok ? co_await f() : QString()`)
//      may free its result before it is copied out: await in an if instead.
//    The platform's document_store.h states the same for platform code,
//    which cannot include the app.
//
// 6. `co_return x;` moves from x whenever x is a non-const lvalue (QCoro's
//    promise takes it as a forwarding reference and moves), not only when x
//    is a local. A member, a dereferenced pointer or shared state is
//    returned through a local copy:
//        AuthUser user = *current_;
//        co_return user;

#include "app/shared/utils/log.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace orvello {

// Starts `task` without waiting for it. Its failure is logged under `where`,
// a "Class.method" name, in the area `category` (or dropped silently when
// `where` is empty).
inline void runInBackground(QCoro::Task<> task, QString where, const QLoggingCategory& category = log::ui())
{
    [](QCoro::Task<> t, QString at, const QLoggingCategory& area) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            if (!at.isEmpty())
                log::logFailure(area, at, std::current_exception());
        }
    }(std::move(task), std::move(where), category);
}

// Awaits `task` into `out`, keeping the first failure instead of throwing,
// so that reads started together are all awaited before one failure ends
// the caller (which then rethrows `failure`).
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, T& out, std::exception_ptr& failure)
{
    try {
        out = co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace orvello
