#pragma once

#include "app/shared/widgets/app_dialog.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace orvello {

// What the password dialog hands back once its checks pass.
struct PasswordChange {
    QString current;
    QString newPassword;
};

// The first check the three fields fail, in the order a person should fix
// them (an empty field, a confirmation that differs, then the shared rule
// for new passwords), or nothing when they pass. Blanks count: the texts
// are not trimmed, since a password may start or end with a space.
std::optional<QString> checkPasswordChange(const QString& current, const QString& newPassword, const QString& confirmation);

// "Change Password": the current password and the new one twice, each
// hidden until its eye is pressed. "Change" closes it only once the checks
// pass; otherwise the failed check's message stands below the fields.
class PasswordChangeDialog : public AppDialog {
    Q_OBJECT
public:
    enum Field { current = 0, newPassword = 1, confirmation = 2 };

    explicit PasswordChangeDialog(QWidget* parent = nullptr);

    QLineEdit* field(Field which) const { return fields_[which]; }
    bool isShown(Field which) const { return shown_[which]; }
    void toggleShown(Field which);
    std::optional<QString> errorText() const { return error_; }
    // What "Change" does.
    void submit();

private:
    void refresh(Field which);

    std::array<QLineEdit*, 3> fields_{};
    std::array<QAction*, 3> eyes_{};
    std::array<bool, 3> shown_{false, false, false};
    QLabel* errorLabel_ = nullptr;
    std::optional<QString> error_;
};

// Shows the dialog; nothing when it is cancelled.
QCoro::Task<std::optional<PasswordChange>> showPasswordChangeDialog(QWidget* parent = nullptr);

} // namespace orvello
