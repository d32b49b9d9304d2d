#pragma once

#include "platform/core/service_error.h"

namespace docstore {

// The failure of a store operation. code() is one of the platform's codes:
// "not-found", "already-exists", "invalid-argument", "failed-precondition",
// "aborted", "permission-denied", "unavailable", "deadline-exceeded",
// "internal", "data-loss".
class StoreError : public platform::ServiceError {
public:
    using ServiceError::ServiceError;

    static StoreError notFound(const QString& m) { return {QStringLiteral("not-found"), m}; }
    static StoreError alreadyExists(const QString& m) { return {QStringLiteral("already-exists"), m}; }
    static StoreError invalidArgument(const QString& m) { return {QStringLiteral("invalid-argument"), m}; }
    static StoreError failedPrecondition(const QString& m) { return {QStringLiteral("failed-precondition"), m}; }
    static StoreError aborted(const QString& m) { return {QStringLiteral("aborted"), m}; }
    static StoreError unavailable(const QString& m) { return {QStringLiteral("unavailable"), m}; }
    static StoreError internal(const QString& m) { return {QStringLiteral("internal"), m}; }
    static StoreError dataLoss(const QString& m) { return {QStringLiteral("data-loss"), m}; }
};

} // namespace docstore
