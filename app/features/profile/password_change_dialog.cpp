/*
 * Builds the password dialog, checks its three texts and hands the accepted pair to an awaiting
 * coroutine. Return in a field and the "Change" button both lead to submit(), which runs
 * checkPasswordChange(): a failure is shown and the dialog stays, a pass finishes it with a map of
 * the two texts. showPasswordChangeDialog() awaits that map and unpacks it into a PasswordChange.
 * The Field values index the field, eye and shown arrays alike, so their order has to match the
 * order in which the constructor builds the rows.
 */
#include "app/features/profile/password_change_dialog.h"

#include "app/features/auth/password_rules.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// submit() writes the result map under these keys and showPasswordChangeDialog() reads it back
// with them. A key that differed between the two would raise no error, only give an empty
// password.
const QString kCurrentKey = u"current"_s;
const QString kNewKey = u"new"_s;

} // namespace

std::optional<QString> checkPasswordChange(const QString& current, const QString& newPassword, const QString& confirmation)
{
    if (current.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty())
        return u"Please fill in all fields"_s;
    if (newPassword != confirmation)
        return u"New passwords do not match"_s;
    return validatePassword(newPassword);
}

PasswordChangeDialog::PasswordChangeDialog(QWidget* parent)
    : AppDialog(u"Change Password"_s, parent)
{
    setObjectName(u"passwordChangeDialog"_s);
    setIconName(u"lock"_s);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const std::array<QString, 3> labels = {u"Current password"_s, u"New password"_s, u"Confirm new password"_s};
    const std::array<QString, 3> names = {u"currentPasswordField"_s, u"newPasswordField"_s, u"confirmPasswordField"_s};
    // The index doubles as the Field value: 0 is the current password, 1 the new one, 2 its
    // confirmation. Reordering labels or names alone would caption one field as another.
    for (int i = 0; i < 3; ++i) {
        const auto which = static_cast<Field>(i);
        auto* field = new QLineEdit(body);
        field->setObjectName(names[i]);
        field->setPlaceholderText(labels[i]);
        field->setAccessibleName(labels[i]);
        field->setMinimumWidth(300);
        // The dots the hidden text stands behind, whatever the style draws.
        field->setStyleSheet(u"lineedit-password-character: 8226;"_s);
        auto* eye = new QAction(field);
        eye->setObjectName(names[i] + u"Eye"_s);
        field->addAction(eye, QLineEdit::TrailingPosition);
        connect(eye, &QAction::triggered, this, [this, which] { toggleShown(which); });
        connect(field, &QLineEdit::returnPressed, this, &PasswordChangeDialog::submit);
        fields_[i] = field;
        eyes_[i] = eye;
        auto* label = new QLabel(labels[i], body);
        label->setProperty("role", u"fieldLabel"_s);
        layout->addWidget(label);
        layout->addWidget(field);
        // Comes after both pointers are stored, because refresh() dereferences the field and its
        // eye. It also sets the first state: hidden text and an open eye.
        refresh(which);
    }
    errorLabel_ = new QLabel(body);
    errorLabel_->setObjectName(u"passwordChangeError"_s);
    errorLabel_->setWordWrap(true);
    setTextStyle(errorLabel_, TextRole::bodySmall);
    setTextTone(errorLabel_, TextTone::error);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    setBody(body);

    addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // Runs a callback instead of carrying a fixed result, so that a failed check can leave the
    // dialog open.
    addButton(u"Change"_s, ButtonVariant::filled, [this] { submit(); })->setObjectName(u"changeButton"_s);
    fields_[current]->setFocus();
}

void PasswordChangeDialog::toggleShown(Field which)
{
    shown_[which] = !shown_[which];
    refresh(which);
}

void PasswordChangeDialog::refresh(Field which)
{
    const bool shown = shown_[which];
    // The echo mode changes only how the text is drawn; text() gives the same characters either
    // way.
    fields_[which]->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // An open eye offers to show the text, a crossed-out one to hide it.
    eyes_[which]->setIcon(icon(shown ? u"visibility_off"_s : u"visibility"_s));
    eyes_[which]->setToolTip(shown ? u"Hide password"_s : u"Show password"_s);
    eyes_[which]->setText(eyes_[which]->toolTip());
}

void PasswordChangeDialog::submit()
{
    // In this class current, newPassword and confirmation are the enumerators that index fields_,
    // hence the different names for the local texts.
    const QString currentText = fields_[current]->text();
    const QString newText = fields_[newPassword]->text();
    // Replaced on each attempt, so errorText() tells about the latest one and is empty after a
    // pass.
    error_ = checkPasswordChange(currentText, newText, fields_[confirmation]->text());
    if (error_) {
        errorLabel_->setText(*error_);
        errorLabel_->show();
        return;
    }
    QVariantMap result;
    result.insert(kCurrentKey, currentText);
    result.insert(kNewKey, newText);
    finishWith(result);
}

QCoro::Task<std::optional<PasswordChange>> showPasswordChangeDialog(QWidget* parent)
{
    auto* dialog = new PasswordChangeDialog(defaultDialogParent(parent));
    const std::optional<QVariantMap> result = co_await showAppDialog<QVariantMap>(dialog);
    if (!result)
        co_return std::nullopt;
    PasswordChange change;
    change.current = result->value(kCurrentKey).toString();
    change.newPassword = result->value(kNewKey).toString();
    co_return change;
}

} // namespace orvello
