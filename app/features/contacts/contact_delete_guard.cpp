/*
 * Decides whether a contact may be deleted and runs the dialogs around that decision.
 * checkContactDeletable reads the balance with the linked user and hands it to refusalForBalance,
 * while a failed read becomes a refusal of its own. The two dialog coroutines check nothing
 * themselves, so a caller has to run the check first and ask for confirmation only when it
 * returned none.
 */
#include "app/features/contacts/contact_delete_guard.h"

#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"

#include <cmath>
#include <exception>

namespace orvello {

namespace {

const QString kRefusedTitle = QStringLiteral("Cannot delete contact");

ContactDeleteRefusal unreadBalanceRefusal(const QString& error)
{
    return ContactDeleteRefusal {kRefusedTitle, QStringLiteral("Could not check the balance: ") + error};
}

} // namespace

// The comparison is negated so that NaN, which fails it, goes on to isfinite and is refused there.
// 0.004 and -0.004 pass; 0.01, -25 and infinity are refused.
std::optional<ContactDeleteRefusal> refusalForBalance(const QString& name, double balance)
{
    // Half a cent of floating-point noise is not money owed.
    if (!(std::abs(balance) >= 0.01) && std::isfinite(balance))
        return std::nullopt;
    return ContactDeleteRefusal {kRefusedTitle,
        name + QStringLiteral(" has an outstanding balance. Please settle all balances before deleting.")};
}

// Both arguments are taken by value so that the coroutine frame still holds them after the await.
QCoro::Task<std::optional<ContactDeleteRefusal>> checkContactDeletable(ContactRepository repository, Contact contact)
{
    if (!contact.linkedUid || contact.linkedUid->isEmpty())
        co_return std::nullopt;
    double balance = 0;
    std::optional<QString> failure;
    try {
        balance = co_await repository.getContactBalance(*contact.linkedUid);
    } catch (...) {
        failure = log::describe(std::current_exception());
    }
    if (failure) {
        co_return unreadBalanceRefusal(*failure);
    }
    co_return refusalForBalance(contact.displayName, balance);
}

QCoro::Task<bool> confirmContactDelete(QString displayName, QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Delete contact");
    options.message = QStringLiteral("Remove %1 from your contacts?").arg(displayName);
    options.confirmText = QStringLiteral("Delete");
    options.destructive = true;
    options.parent = parent;
    // A dialog that ends without an answer counts as a no.
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
    co_return answer.value_or(false);
}

QCoro::Task<> showContactDeleteRefusal(ContactDeleteRefusal refusal, QWidget* parent)
{
    auto* dialog = new AppDialog(refusal.title, defaultDialogParent(parent));
    dialog->setMessage(refusal.message);
    dialog->addResultButton(QStringLiteral("OK"), ButtonVariant::text, std::nullopt);
    const std::optional<QVariant> ignored = co_await dialog->showAndWait();
    Q_UNUSED(ignored);
}

} // namespace orvello
