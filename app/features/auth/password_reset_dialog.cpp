/*
 * Finishes a password reset with a mailed code, in a dialog that stays open until the account
 * service accepts the new password or the dialog is dismissed. completePasswordReset builds the
 * dialog and awaits its result; meanwhile the confirm button and Return in the password field each
 * start submit as a background task. That task checks the password, sends the request, and then
 * either closes the dialog with true or shows the error for another try. passwordResetCodeFromLink
 * gets the code out of a mailed link, ready for pre-filling.
 */
#include "app/features/auth/password_reset_dialog.h"

#include "app/features/auth/password_rules.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Guarded pointers, because a request can outlast the dialog: once the widgets are destroyed these
// read null instead of dangling.
struct ResetForm {
    QPointer<AppDialog> dialog;
    QPointer<QLineEdit> code;
    QPointer<QLineEdit> password;
    QPointer<QLabel> error;
    QPointer<QPushButton> confirm;
};

// Both parameters are taken by value so that the coroutine keeps its own copies across the
// co_await.
QCoro::Task<> submit(std::shared_ptr<platform::Auth> auth, ResetForm form)
{
    // Return in the password field arrives here without passing through the button, so the
    // button's state is the gate: while a request is running it is disabled, and a second Return
    // does nothing.
    if (!form.dialog || !form.confirm || form.confirm->isHidden() || !form.confirm->isEnabled())
        co_return;
    // The code loses surrounding whitespace, as pasting often adds some; the password is used
    // exactly as typed.
    const QString code = form.code->text().trimmed();
    const QString password = form.password->text();
    if (const std::optional<QString> weak = validatePassword(password)) {
        form.error->setText(*weak);
        form.error->show();
        co_return;
    }
    form.confirm->setEnabled(false);
    form.error->hide();
    QString failure;
    bool done = false;
    try {
        // Thrown inside the try so that a missing service ends in the error label like a rejected
        // request.
        if (!auth)
            throw platform::AuthError(QStringLiteral("unavailable"), QStringLiteral("The account service is not available."));
        co_await auth->confirmPasswordReset(code, password);
        done = true;
    } catch (const platform::AuthError& e) {
        failure = e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The dialog may have gone during the wait, and the widgets used below with it.
    if (!form.dialog)
        co_return;
    if (done) {
        form.dialog->finishWith(true);
        co_return;
    }
    form.error->setText(failure);
    form.error->show();
    // Only a failure enables the button again; after a success the dialog is finished.
    form.confirm->setEnabled(true);
}

} // namespace

std::optional<QString> passwordResetCodeFromLink(const QUrl& link)
{
    const std::optional<platform::AccountActionLink> action = platform::AccountActionLink::parse(link);
    // A link can parse and still belong to another kind of account mail, whose code is not for a
    // reset.
    if (!action || action->kind != platform::AccountMail::Kind::ResetPassword)
        return std::nullopt;
    return action->code;
}

QCoro::Task<bool> completePasswordReset(std::shared_ptr<platform::Auth> auth, QString code, QWidget* parent)
{
    // The lookup may also give null; submit then reports it in the dialog.
    if (!auth)
        auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));

    auto* dialog = new AppDialog(QStringLiteral("Set a new password"), parent);
    dialog->setObjectName(QStringLiteral("completeResetDialog"));
    dialog->setIconName(QStringLiteral("lock_reset"));
    dialog->setMessage(QStringLiteral("Enter the code from the password reset email and choose a new password."));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* codeLabel = new QLabel(QStringLiteral("Reset code"), body);
    codeLabel->setProperty("role", QStringLiteral("fieldLabel"));
    layout->addWidget(codeLabel);
    auto* codeField = new QLineEdit(code, body);
    codeField->setObjectName(QStringLiteral("resetCodeField"));
    codeField->addAction(icon(QStringLiteral("vpn_key")), QLineEdit::LeadingPosition);
    layout->addWidget(codeField);
    layout->addSpacing(6);
    auto* passwordLabel = new QLabel(QStringLiteral("New password"), body);
    passwordLabel->setProperty("role", QStringLiteral("fieldLabel"));
    layout->addWidget(passwordLabel);
    auto* passwordField = new QLineEdit(body);
    passwordField->setObjectName(QStringLiteral("newPasswordField"));
    passwordField->setEchoMode(QLineEdit::Password);
    passwordField->addAction(icon(QStringLiteral("lock")), QLineEdit::LeadingPosition);
    layout->addWidget(passwordField);
    auto* hint = new QLabel(kNewPasswordHint, body);
    hint->setWordWrap(true);
    setTextStyle(hint, TextRole::bodySmall);
    setTextTone(hint, TextTone::muted);
    layout->addWidget(hint);
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("resetError"));
    error->setWordWrap(true);
    setTextStyle(error, TextRole::bodySmall);
    setTextTone(error, TextTone::error);
    error->hide();
    layout->addWidget(error);
    dialog->setBody(body);

    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    ResetForm form{dialog, codeField, passwordField, error, nullptr};
    // The handler stays empty here because the real one needs the form, which needs this button
    // first.
    QPushButton* confirm = dialog->addButton(QStringLiteral("Set password"), ButtonVariant::filled, {});
    confirm->setObjectName(QStringLiteral("confirmButton"));
    form.confirm = confirm;
    // The lambda copies the form, so confirm must be set before this point; with a null confirm,
    // submit would return at its first check.
    const auto start = [auth, form] { runInBackground(submit(auth, form), QStringLiteral("completePasswordReset")); };
    QObject::connect(confirm, &QPushButton::clicked, dialog, start);
    QObject::connect(passwordField, &QLineEdit::returnPressed, dialog, start);
    (code.isEmpty() ? codeField : passwordField)->setFocus();

    const std::optional<bool> changed = co_await showAppDialog<bool>(dialog);
    // Cancel gives no value, which counts as not changed.
    if (!changed.value_or(false))
        co_return false;
    BannerQueue::instance().show(kPasswordChangedText);
    co_return true;
}

} // namespace orvello
