#pragma once

#include "platform/auth/auth.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace orvello {

// Proves again who is signed in, for an operation the account service
// refused without a recent sign-in: asks for the password (with `reason`
// as the dialog's text) and, when the account has a second factor, for the
// code of its first authenticator app. True once proven; false when the
// person cancels (or `parent` closes meanwhile). A wrong password or code
// throws the service's AuthError.
QCoro::Task<bool> reauthenticate(std::shared_ptr<platform::Auth> auth, QString reason, QWidget* parent);

// Proves `password` again for the signed-in account at `email`, asking for
// the authenticator code when the account has a second factor. True once
// proven, false when the code dialog is cancelled; a refusal throws.
QCoro::Task<bool> reauthenticateWithPassword(
    std::shared_ptr<platform::Auth> auth, QString email, QString password, QWidget* parent);

// Whether `error` is the account service asking for a recent sign-in.
bool needsRecentSignIn(const platform::AuthError& error);

} // namespace orvello
