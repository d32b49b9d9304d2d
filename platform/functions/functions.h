#pragma once

#include "platform/core/service_error.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <functional>

namespace platform {

// The failure of a server function. code() is "not-found" (no such
// function), "unavailable" (the function's outside service is not set up or
// not reachable), "permission-denied", "unauthenticated", "invalid-argument"
// or "internal"; message() is shown to the user as it is.
class FunctionsError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// Who is calling: the signed-in account of this app, or nobody.
struct CallContext {
    QString uid; // empty when nobody is signed in
    QString email;
    bool emailVerified = false;
    bool signedIn() const { return !uid.isEmpty(); }
};

using FunctionHandler = std::function<QCoro::Task<QVariantMap>(CallContext context, QVariantMap data)>;

// Named operations that need rights or services the app does not hold
// itself (account clean-up, category sync across a household, the
// assistant, the vehicle registry, payments, administration).
class Functions {
public:
    virtual ~Functions() = default;

    // Calls `name` with `data` and completes with its answer. The data and
    // the answer travel as JSON would: only JSON values arrive.
    virtual QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data = {}) = 0;

    // Registers (or replaces) the handler of `name`; the subsystem that owns
    // a function registers it at start-up. While any setting in
    // `requiredSettings` is missing or empty the function answers
    // "unavailable" without running the handler.
    virtual void registerHandler(const QString& name, FunctionHandler handler, QStringList requiredSettings = {}) = 0;
};

} // namespace platform
