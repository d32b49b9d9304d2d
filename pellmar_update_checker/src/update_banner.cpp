/*
 * Turns the update service's status, forced flag, progress and error into either a coloured strip
 * or a modal dialog. Each change signal runs rebuild(), which empties the strip, asks
 * UpdateBannerView::of() what to show and builds the widgets anew, so no widget state carries over
 * from one change to the next. A forced update hides the strip and opens the dialog from the event
 * loop; while that dialog is open, later forced rebuilds refill it in place. Both buttons start
 * performUpdate(), whose effects come back through the same signal.
 */
#include "update_banner.h"

#include "update_service.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pellmar {

using namespace Qt::StringLiterals;

namespace {

// The package stands apart from the app's themes: the strip has fixed
// colours, and its icons come from the icon font when the app has loaded it.
constexpr QRgb kUpdateBlue = 0xFF1565C0;
constexpr QRgb kUpdateRed = 0xFFC62828;
constexpr char32_t kSystemUpdateGlyph = 0xE62A;
constexpr char32_t kErrorGlyph = 0xE000;

// Takes the first installed family whose name starts with "Material Icons"; without one the label
// stays blank but is still returned, so callers need no null check.
QLabel* updateIconLabel(char32_t codePoint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(u"updateIcon"_s);
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.startsWith(u"Material Icons"_s)) {
            QFont font(family);
            font.setPixelSize(22);
            label->setFont(font);
            // The length is needed: a single code point has no terminator for fromUcs4() to stop
            // at.
            label->setText(QString::fromUcs4(&codePoint, 1));
            break;
        }
    }
    label->setStyleSheet(u"color: white;"_s);
    return label;
}

// The forced dialog ignores Escape: the update is the only way on.
class ForcedUpdateDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // Accepting Escape keeps it from travelling on to a parent; other keys keep QDialog's
    // handling, so Enter still presses the default button.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // QDialog's close event also goes through reject() and is ignored if the dialog is still
    // visible afterwards, so this blocks a close request from the window system too.
    void reject() override { }
};

} // namespace

QString UpdateBannerView::statusMessage(UpdateStatus status)
{
    // There is no default case, so a compiler can warn when a new status lacks a text; the last
    // return covers values outside the enum.
    switch (status) {
    case UpdateStatus::upToDate:
        return {};
    case UpdateStatus::webRefresh:
        return u"A new version is available."_s;
    case UpdateStatus::androidUpdate:
    case UpdateStatus::windowsUpdate:
        return u"A new version is available to install."_s;
    case UpdateStatus::appStoreUpdate:
        return u"A new version is available on the App Store."_s;
    }
    return {};
}

QString UpdateBannerView::actionLabelFor(UpdateStatus status)
{
    switch (status) {
    case UpdateStatus::upToDate:
        return {};
    case UpdateStatus::webRefresh:
        return u"Refresh"_s;
    case UpdateStatus::androidUpdate:
    case UpdateStatus::windowsUpdate:
        return u"Update"_s;
    case UpdateStatus::appStoreUpdate:
        return u"Open App Store"_s;
    }
    return {};
}

QString UpdateBannerView::percentText(double progress)
{
    // Rounds to the nearest whole percent, halves away from zero: 0.374 gives "37%" and 0.375
    // gives "38%". Nothing is clamped.
    return QString::number(static_cast<long long>(std::llround(progress * 100))) + u"%"_s;
}

// The order of the tests sets the priority: up to date beats everything, even an error, and forced
// beats the strip. For windowsUpdate, not forced, with progress 0.37 and no error, the result is a
// strip with the install message, "37%" and an empty action label.
UpdateBannerView UpdateBannerView::of(UpdateStatus status, bool forced, const std::optional<double>& progress,
    const std::optional<QString>& error)
{
    UpdateBannerView view;
    if (status == UpdateStatus::upToDate)
        return view;
    if (forced) {
        view.kind = Kind::forcedDialog;
        view.actionLabel = progress ? QString() : actionLabelFor(status);
        view.progressText = progress ? percentText(*progress) : QString();
        return view;
    }
    view.isError = error.has_value();
    view.message = error ? *error : statusMessage(status);
    // An error that is present but empty gives no text, and so no strip.
    if (view.message.isEmpty())
        return view;
    view.kind = Kind::strip;
    if (progress)
        view.progressText = percentText(*progress);
    else
        view.actionLabel = view.isError ? u"Retry"_s : actionLabelFor(status);
    return view;
}

UpdateBanner::UpdateBanner(QWidget* parent, UpdateService* service)
    : QWidget(parent)
    , service_(service ? service : &UpdateService::instance())
{
    setObjectName(u"UpdateBanner"_s);
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 8, 8, 8);
    row_->setSpacing(12);
    connect(service_, &UpdateService::changed, this, &UpdateBanner::rebuild);
    rebuild();
}

UpdateBanner::~UpdateBanner()
{
    // The dialog is a child of the window, not of this banner, so it would otherwise stay open
    // after the banner has gone.
    if (dialog_)
        dialog_->deleteLater();
}

bool UpdateBanner::forcedDialogOpen() const { return !dialog_.isNull(); }

QDialog* UpdateBanner::forcedDialog() const { return dialog_.data(); }

void UpdateBanner::rebuild()
{
    // takeAt() hands over the layout item but does not delete its widget, so each is disposed of
    // separately.
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the click that led here may belong to this widget.
            w->hide();
            // Detached at once, so the old widgets are no longer children of the banner while
            // their deletion waits for the event loop.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (!service_)
        return;
    const UpdateBannerView view
        = UpdateBannerView::of(service_->status(), service_->forced(), service_->progress(), service_->error());
    if (view.kind == UpdateBannerView::Kind::forcedDialog) {
        hide();
        // After the current frame, so a rebuild never opens it twice.
        QTimer::singleShot(0, this, &UpdateBanner::maybeShowForcedDialog);
        // An open dialog is refilled here, since maybeShowForcedDialog() returns early for it.
        if (dialog_)
            fillDialog();
        return;
    }
    if (view.kind == UpdateBannerView::Kind::nothing) {
        hide();
        return;
    }
    // The selector matches the object name set in the constructor, which keeps the background off
    // the child labels and the button.
    setStyleSheet(u"#UpdateBanner { background-color: %1; }"_s.arg(QColor(view.isError ? kUpdateRed : kUpdateBlue).name()));
    row_->addWidget(updateIconLabel(view.isError ? kErrorGlyph : kSystemUpdateGlyph, this));
    auto* message = new QLabel(view.message, this);
    message->setObjectName(u"updateMessage"_s);
    message->setWordWrap(true);
    message->setStyleSheet(u"color: white;"_s);
    row_->addWidget(message, 1);
    if (!view.progressText.isEmpty()) {
        auto* busy = new QProgressBar(this);
        // An empty range makes the bar a busy indicator; the label beside it carries the figure.
        busy->setRange(0, 0);
        busy->setFixedSize(16, 16);
        busy->setTextVisible(false);
        row_->addWidget(busy);
        auto* percent = new QLabel(view.progressText, this);
        percent->setObjectName(u"updateProgress"_s);
        percent->setStyleSheet(u"color: white;"_s);
        row_->addWidget(percent);
    } else {
        auto* action = new QPushButton(view.actionLabel, this);
        action->setObjectName(u"updateAction"_s);
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setStyleSheet(u"QPushButton { color: white; background: transparent; font-weight: 700; border: none; padding: 4px 8px; }"_s);
        const QPointer<UpdateService> service = service_;
        // The pointer is passed on as an argument because a coroutine copies its parameters into
        // its frame, while a lambda's captures are lost once the temporary lambda is gone.
        connect(action, &QPushButton::clicked, this, [service] {
            if (service)
                [](QPointer<UpdateService> s) -> QCoro::Task<> {
                    if (s)
                        co_await s->performUpdate();
                }(service);
        });
        row_->addWidget(action);
    }
    show();
}

void UpdateBanner::maybeShowForcedDialog()
{
    // Several rebuilds may have queued this call before it runs: the first opens the dialog and
    // the others stop here. The forced flag is read again because it may have been cleared
    // meanwhile.
    if (dialog_ || !service_ || !service_->forced())
        return;
    auto* dialog = new ForcedUpdateDialog(window());
    dialog->setObjectName(u"forcedUpdateDialog"_s);
    dialog->setWindowTitle(u"Update required"_s);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Set before filling, because fillDialog() works on dialog_ and returns when it is null.
    dialog_ = dialog;
    fillDialog();
    // show() returns at once, where exec() would run a nested event loop inside the timer's call.
    dialog->show();
}

void UpdateBanner::fillDialog()
{
    if (!dialog_ || !service_)
        return;
    if (QLayout* old = dialog_->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // The button being clicked may be among these, as performUpdate() can emit
                // changed() before it returns, so deletion is put off.
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // A widget accepts a new layout only when it has none, so the old one must go first.
        delete old;
    }
    auto* column = new QVBoxLayout(dialog_);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* title = new QLabel(u"Update required"_s, dialog_);
    title->setObjectName(u"forcedTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    title->setFont(bold);
    column->addWidget(title);
    auto* text = new QLabel(u"This version is no longer supported. Please update to continue."_s, dialog_);
    text->setObjectName(u"forcedMessage"_s);
    text->setWordWrap(true);
    column->addWidget(text);
    const std::optional<double> progress = service_->progress();
    // While a download runs there is no button, so a second update cannot be started from here.
    if (progress) {
        auto* downloading = new QLabel(u"Downloading\u2026 "_s + UpdateBannerView::percentText(*progress), dialog_);
        downloading->setObjectName(u"forcedProgress"_s);
        downloading->setContentsMargins(8, 8, 8, 8);
        column->addWidget(downloading, 0, Qt::AlignCenter);
    } else {
        auto* action = new QPushButton(UpdateBannerView::actionLabelFor(service_->status()), dialog_);
        action->setObjectName(u"forcedAction"_s);
        action->setDefault(true);
        const QPointer<UpdateService> service = service_;
        connect(action, &QPushButton::clicked, dialog_, [service] {
            if (service)
                [](QPointer<UpdateService> s) -> QCoro::Task<> {
                    if (s)
                        co_await s->performUpdate();
                }(service);
        });
        column->addWidget(action, 0, Qt::AlignRight);
    }
}

} // namespace pellmar
