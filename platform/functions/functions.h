#pragma once

#include "platform/core/service_error.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace platform {

// The failure of a server function. code() is "not-found" (no such
// function), "unavailable" (the function's outside service is not set up or
// not reachable), "permission-denied", "unauthenticated", "invalid-argument"
// or "internal"; message() is shown to the user as it is.
class FunctionsError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// Named operations that need rights or services the app does not hold
// itself (account clean-up, category sync across a household, the
// assistant, the vehicle registry, payments, administration).
class Functions {
public:
    virtual ~Functions() = default;

    // Calls `name` with `data` and completes with its answer. The data and
    // the answer travel as JSON would: only JSON values arrive.
    virtual QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data = {}) = 0;
};

} // namespace platform
