#include "app/features/profile/account_actions.h"

namespace orvello::account_actions {

QCoro::Task<> changePassword(QPointer<QWidget>, std::function<void(bool)>) { co_return; }
QCoro::Task<> signOut(QPointer<QWidget>) { co_return; }
QCoro::Task<> deleteAccount(QPointer<QWidget>) { co_return; }

} // namespace orvello::account_actions
