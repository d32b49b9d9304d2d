#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace platform {

// The failure of a platform service call. code() is a short, stable token
// the app can branch on ("invalid-credential", "not-found", "unavailable" …);
// message() is a sentence a person can read. Services derive their own error
// class from this one so callers can catch either the service's kind or any.
class ServiceError : public std::exception {
public:
    ServiceError(QString code, QString message)
        : code_(std::move(code))
        , message_(std::move(message))
        , what_((code_ + QStringLiteral(": ") + message_).toUtf8())
    {
    }

    QString code() const { return code_; }
    QString message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    QString message_;
    QByteArray what_;
};

} // namespace platform
