#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

// The profile screen's three account actions. Each shows its dialogs over
// `screen` and stops showing anything once it is gone.
namespace account_actions {

// Asks for the current and the new password (twice), re-authenticates and
// sets the new one; `setBusy` is called with true while it runs and with
// false at the end.
QCoro::Task<> changePassword(QPointer<QWidget> screen, std::function<void(bool)> setBusy);
// Signs out after a confirmation and shows the landing page.
QCoro::Task<> signOut(QPointer<QWidget> screen);
// After its confirmation removes the account and what the user alone owns,
// then shows the landing page, even when signing out fails.
QCoro::Task<> deleteAccount(QPointer<QWidget> screen);

} // namespace account_actions

} // namespace orvello
