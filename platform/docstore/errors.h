#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace docstore {

// The failure of a store operation. code() is one of the platform's codes:
// "not-found", "already-exists", "invalid-argument", "failed-precondition",
// "aborted", "permission-denied", "unavailable", "deadline-exceeded",
// "internal", "data-loss".
class StoreError : public std::exception {
public:
    StoreError(QString code, QString message)
        : code_(std::move(code))
        , message_(std::move(message))
        , what_((code_ + QStringLiteral(": ") + message_).toUtf8())
    {
    }

    QString code() const { return code_; }
    QString message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

    static StoreError notFound(const QString& m) { return {QStringLiteral("not-found"), m}; }
    static StoreError alreadyExists(const QString& m) { return {QStringLiteral("already-exists"), m}; }
    static StoreError invalidArgument(const QString& m) { return {QStringLiteral("invalid-argument"), m}; }
    static StoreError failedPrecondition(const QString& m) { return {QStringLiteral("failed-precondition"), m}; }
    static StoreError aborted(const QString& m) { return {QStringLiteral("aborted"), m}; }
    static StoreError unavailable(const QString& m) { return {QStringLiteral("unavailable"), m}; }
    static StoreError internal(const QString& m) { return {QStringLiteral("internal"), m}; }
    static StoreError dataLoss(const QString& m) { return {QStringLiteral("data-loss"), m}; }

private:
    QString code_;
    QString message_;
    QByteArray what_;
};

} // namespace docstore
