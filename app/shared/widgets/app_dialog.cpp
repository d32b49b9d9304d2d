/*
 * Builds modal dialogs whose outcome a coroutine awaits, without a blocking exec. The constructor
 * stacks icon, title, message, body slot and buttons, the setters fill them, and showAndWait hands
 * the dialog to the responder if one is set, or else shows it. Result buttons and a permitted
 * Escape or window close end in finish, which resolves result_ once, closes the dialog and
 * schedules its deletion. A dialog therefore has to live on the heap and must not be used once it
 * has finished. The confirm and text input dialogs at the end are assembled from these same parts.
 */
#include "app/shared/widgets/app_dialog.h"

#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvello {

namespace {

// While this is empty, showAndWait shows dialogs on screen; setting an empty responder brings that
// back.
AppDialogResponder& dialogResponder()
{
    static AppDialogResponder responder;
    return responder;
}

} // namespace

void setAppDialogResponder(AppDialogResponder responder)
{
    dialogResponder() = std::move(responder);
}

// A nested widget is replaced by the window it sits in. When there is no parent, host or active
// window the result is null and the dialog opens without a parent.
QWidget* defaultDialogParent(QWidget* parent)
{
    if (parent)
        return parent->window();
    if (QWidget* host = Navigator::instance().hostWindow())
        return host;
    return QApplication::activeWindow();
}

AppDialog::AppDialog(const QString& title, QWidget* parent)
    : QDialog(defaultDialogParent(parent))
{
    setObjectName(QStringLiteral("AppDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("dialogIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFont(iconFont(24));
    setTextTone(icon_, TextTone::muted);
    icon_->hide();
    layout->addWidget(icon_);

    // Titles and messages are built from other people's names and texts:
    // never let a name holding markup render as markup (or load an image).
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    setTextStyle(title_, TextRole::headlineSmall);
    title_->setVisible(!title.isEmpty());
    layout->addWidget(title_);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("dialogMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    setTextStyle(message_, TextRole::bodyMedium);
    setTextTone(message_, TextTone::muted);
    message_->hide();
    layout->addWidget(message_);

    // Stays empty until setBody and keeps the body's place between the message and the buttons.
    bodySlot_ = new QVBoxLayout;
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bodySlot_);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    buttons_->addStretch(1);
    layout->addLayout(buttons_);

    // A dialog whose parent goes away closes with nothing.
    connect(this, &QObject::destroyed, this, [r = result_]() mutable { r.resolve(std::nullopt); });
}

void AppDialog::setIconName(const QString& name)
{
    icon_->setText(iconGlyph(name));
    icon_->setVisible(!icon_->text().isEmpty());
    if (icon_->isVisible())
        title_->setAlignment(Qt::AlignCenter);
}

void AppDialog::setMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void AppDialog::setBody(QWidget* body)
{
    // deleteLater lets a body be replaced from one of its own signal handlers. Adding the new one
    // to the layout makes it a child of the dialog; null just removes the old one.
    if (body_)
        body_->deleteLater();
    body_ = body;
    if (body)
        bodySlot_->addWidget(body);
}

QPushButton* AppDialog::addButton(const QString& text, ButtonVariant variant, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, this);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field could
    // then press one of them, even Cancel.
    button->setAutoDefault(false);
    setButtonVariant(button, variant);
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    buttons_->addWidget(button);
    return button;
}

// A value, even QVariant(false), counts as an answer, while nullopt gives the same outcome as
// closing the dialog. dismiss does not look at dismissible_, so such a button also works where
// Escape is refused.
QPushButton* AppDialog::addResultButton(const QString& text, ButtonVariant variant, std::optional<QVariant> value)
{
    return addButton(text, variant, [this, value] {
        if (value)
            finishWith(*value);
        else
            dismiss();
    });
}

void AppDialog::setDismissible(bool dismissible)
{
    dismissible_ = dismissible;
}

void AppDialog::finishWith(QVariant value)
{
    finish(std::move(value));
}

void AppDialog::dismiss()
{
    finish(std::nullopt);
}

// QDialog::reject is deliberately not called: finish does the closing, and with dismissing
// switched off the dialog simply stays open.
void AppDialog::reject()
{
    // Escape and the window's close button arrive here.
    if (dismissible_)
        finish(std::nullopt);
}

void AppDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitHeightToContent();
}

bool AppDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // Qt posts LayoutRequest when the size needs of the contents change, for instance after a new
    // message. The base class handles it first so the layout is current; before the dialog is
    // visible, showEvent takes care of the fitting.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitHeightToContent();
    return handled;
}

void AppDialog::fitHeightToContent()
{
    // A window does not follow its layout's height-for-width (wrapping text,
    // rows of chips): without this the dialog keeps the height it opened
    // with, and a row of chips that appears later is cut off.
    QLayout* l = layout();
    if (!l || !l->hasHeightForWidth())
        return;
    // The height can grow or shrink while the width stays. Comparing with height() avoids a resize
    // when nothing changed.
    const int needed = l->totalHeightForWidth(width());
    if (needed > 0 && needed != height())
        resize(width(), needed);
}

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    // Ends the key here, before QDialog turns it into a call to reject.
    if (event->key() == Qt::Key_Escape && !dismissible_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AppDialog::finish(std::optional<QVariant> value)
{
    // The first ending wins: a second click, or a call to reject after the result is set, changes
    // nothing.
    if (result_.isResolved())
        return;
    // Resolved before done, so whatever reacts to the closing finds the outcome already set. The
    // deletion is deferred because finish can run inside the click handler of one of the dialog's
    // own buttons.
    result_.resolve(std::move(value));
    done(0);
    deleteLater();
}

QCoro::Task<std::optional<QVariant>> AppDialog::showAndWait()
{
    // The dialog can be deleted while this coroutine is suspended, so it waits on a local copy and
    // touches no member afterwards. A dialog that finished before this call is not shown.
    PendingResult<QVariant> result = result_;
    if (!result.isResolved()) {
        // Copied: the responder may replace itself while it answers.
        if (const AppDialogResponder responder = dialogResponder())
            responder(*this);
        else
            show();
    }
    co_return co_await result.wait();
}

QString AppDialog::title() const
{
    return title_->text();
}

// There are three outcomes: true from the confirm button, false from the cancel button, and no
// value when the dialog is dismissed or destroyed. Callers that treat cancelling and dismissing
// alike have to test for both.
QCoro::Task<std::optional<bool>> showConfirmDialog(ConfirmDialogOptions options)
{
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setMessage(options.message);
    dialog->setIconName(options.iconName);
    dialog->setDismissible(options.dismissible);
    dialog->addResultButton(options.cancelText, ButtonVariant::text, QVariant(false))
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addResultButton(options.confirmText,
                            options.destructive ? ButtonVariant::destructive : ButtonVariant::filled, QVariant(true))
        ->setObjectName(QStringLiteral("confirmButton"));
    co_return co_await showAppDialog<bool>(dialog);
}

QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogOptions options)
{
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(QStringLiteral("textInputDialog"));
    dialog->setMessage(options.message);
    dialog->setIconName(options.iconName);
    dialog->setDismissible(options.dismissible);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!options.label.isEmpty()) {
        auto* label = new QLabel(options.label, body);
        label->setTextFormat(Qt::PlainText);
        label->setProperty("role", QStringLiteral("fieldLabel"));
        layout->addWidget(label);
    }
    auto* field = new QLineEdit(options.initialText, body);
    field->setObjectName(QStringLiteral("dialogField"));
    field->setPlaceholderText(options.placeholder);
    // Zero or less keeps QLineEdit's own limit. A limit shorter than the initial text cuts that
    // text.
    if (options.maxLength > 0)
        field->setMaxLength(options.maxLength);
    if (options.password)
        field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    dialog->setBody(body);

    // Cancelling gives no value, which stays distinct from confirming an empty field: that gives
    // an empty string.
    dialog->addResultButton(options.cancelText, ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(options.confirmText, ButtonVariant::filled, [dialog, field] { dialog->finishWith(field->text()); })
        ->setObjectName(QStringLiteral("confirmButton"));
    // Enter confirms just like the button. Either way the text goes out as typed, neither trimmed
    // nor checked.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] { dialog->finishWith(field->text()); });
    field->setFocus();
    co_return co_await showAppDialog<QString>(dialog);
}

} // namespace orvello
