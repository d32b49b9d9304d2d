#pragma once

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/pending_result.h"

#include <QDialog>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace orvello {

// A modal dialog whose result is awaited: an optional icon, a title, a
// message, any body, and a row of buttons. It closes with a value
// (finishWith) or with nothing (dismiss, Escape, the window's close button);
// a dialog that is not dismissible ignores Escape and the close button, the
// desktop form of "tapping outside does not close it". It deletes itself
// once closed.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppDialog(const QString& title, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    void setMessage(const QString& text);
    // Placed between the message and the buttons; the dialog takes it.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    // Buttons appear left to right in the order added, aligned right.
    QPushButton* addButton(const QString& text, ButtonVariant variant, std::function<void()> onClick);
    // A button that closes the dialog with `value`, or with nothing when
    // `value` is empty.
    QPushButton* addResultButton(const QString& text, ButtonVariant variant, std::optional<QVariant> value);

    void setDismissible(bool dismissible);
    bool isDismissible() const { return dismissible_; }

    void finishWith(QVariant value);
    void dismiss();

    // Shows the dialog (application-modal) and resolves when it closes.
    QCoro::Task<std::optional<QVariant>> showAndWait();

    QString title() const;
    QLabel* messageLabel() const { return message_; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void finish(std::optional<QVariant> value);
    void fitHeightToContent();

    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QVBoxLayout* bodySlot_ = nullptr;
    QWidget* body_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    bool dismissible_ = true;
    PendingResult<QVariant> result_;
};

// Test seam: while a responder is set, showAndWait hands each dialog to it
// instead of showing it. The responder answers as a person would: it fills
// the dialog's fields and presses its buttons, or calls finishWith or
// dismiss, at once or later; a dialog it leaves open waits, unseen, until
// something closes it. An empty responder shows dialogs again.
using AppDialogResponder = std::function<void(AppDialog& dialog)>;
void setAppDialogResponder(AppDialogResponder responder);

// Shows `dialog` and converts its value to T (empty when dismissed or when
// the value is not a T).
template <typename T>
QCoro::Task<std::optional<T>> showAppDialog(AppDialog* dialog)
{
    const std::optional<QVariant> value = co_await dialog->showAndWait();
    if (!value || !value->canConvert<T>())
        co_return std::nullopt;
    co_return value->value<T>();
}

struct ConfirmDialogOptions {
    QString title;
    QString message;
    QString confirmText = QStringLiteral("OK");
    QString cancelText = QStringLiteral("Cancel");
    // The confirm button in the error colour ("Delete", "Sign out").
    bool destructive = false;
    bool dismissible = true;
    QString iconName;
    QWidget* parent = nullptr; // the navigator's window when null
};

// true for the confirm button, false for the cancel button, empty when the
// dialog was dismissed.
QCoro::Task<std::optional<bool>> showConfirmDialog(ConfirmDialogOptions options);

struct TextInputDialogOptions {
    QString title;
    QString message;
    QString label;
    QString initialText;
    QString placeholder;
    QString confirmText = QStringLiteral("OK");
    QString cancelText = QStringLiteral("Cancel");
    QString iconName;
    int maxLength = 0; // 0: no limit
    bool password = false;
    bool dismissible = true;
    QWidget* parent = nullptr;
};

// The field's text exactly as typed (Enter confirms), or empty when
// cancelled or dismissed.
QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogOptions options);

// The dialog parent to use when a caller gives none.
QWidget* defaultDialogParent(QWidget* parent);

} // namespace orvello
