/*
 * Gives a dialog its "Cancel" and "Save" buttons and runs the write behind "Save" in the
 * background. A click asks `prepare` for the write, locks the dialog and starts the coroutine,
 * which either closes the dialog with true or reports the failure and unlocks it for another try.
 */
#include "app/features/net_worth/widgets/net_worth_sheet_save.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <memory>

namespace orvello {

namespace {

// Parameters are taken by value because the coroutine outlives the click that started it. Holding
// `write` here also keeps whatever it captured alive while its task runs.
QCoro::Task<> netWorthSheetSaveRun(QPointer<AppDialog> shown, std::function<QCoro::Task<>()> write, QString prefix,
    std::function<void(QString)> tell, std::function<void(bool)> setSaving)
{
    QString failure;
    bool failed = false;
    // Just the write is inside the try, so an exception from closing the dialog or from `tell` is
    // not taken for a failed save.
    try {
        co_await write();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("unknown error");
    }
    // setSaving holds plain pointers to the dialog and its buttons, so nothing below may run once
    // the dialog is gone.
    if (!shown)
        co_return;
    if (!failed) {
        shown->finishWith(true);
        co_return;
    }
    const QString text = prefix + failure;
    if (tell)
        tell(text);
    else
        BannerQueue::instance().show(text);
    setSaving(false);
}

} // namespace

QPushButton* addNetWorthSheetSaveButtons(AppDialog* dialog, NetWorthSheetSave save)
{
    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* saveButton = dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, {});
    saveButton->setObjectName(QStringLiteral("saveButton"));
    const bool inPlace = save.spinnerLook == NetWorthSheetSave::SpinnerLook::inPlaceOfText;
    Spinner* spinner = nullptr;
    auto* spinnerRow = new QHBoxLayout(saveButton);
    if (inPlace) {
        // The width is measured after styling and while "Save" is still the text; otherwise the
        // button would shrink when the text is cleared for the spinner.
        saveButton->ensurePolished();
        saveButton->setMinimumWidth(saveButton->sizeHint().width());
        spinner = new Spinner(saveButton, 16);
        // On the disabled button's pale fill, where white would not show.
        spinner->setColor(AppThemes::current().colors.primary);
        spinnerRow->setContentsMargins(0, 0, 0, 0);
        spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        spinner = new Spinner(saveButton, 14);
        spinner->setColor(Qt::white);
        spinnerRow->setContentsMargins(6, 0, 6, 0);
        spinnerRow->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
        spinnerRow->addStretch();
    }
    spinner->setObjectName(QStringLiteral("saveSpinner"));
    spinner->hide();

    const auto setSaving = [dialog, cancel, saveButton, spinner, inPlace](bool saving) {
        cancel->setEnabled(!saving);
        saveButton->setEnabled(!saving);
        if (inPlace)
            saveButton->setText(saving ? QString() : QStringLiteral("Save"));
        spinner->setVisible(saving);
        // Escape would close it as "Cancel" does, under a write that is
        // still going on.
        dialog->setDismissible(!saving);
    };
    auto shared = std::make_shared<NetWorthSheetSave>(std::move(save));
    QObject::connect(saveButton, &QPushButton::clicked, dialog, [=] {
        if (!shared->prepare || !saveButton->isEnabled())
            return;
        // An empty function means the input was refused; the dialog has not been locked yet, so
        // nothing needs undoing.
        std::function<QCoro::Task<>()> write = shared->prepare();
        if (!write)
            return;
        // Must come before the start: a QCoro task runs at once, and a write that fails without
        // suspending unlocks the dialog before runInBackground is even called.
        setSaving(true);
        runInBackground(netWorthSheetSaveRun(QPointer<AppDialog>(dialog), std::move(write), shared->failurePrefix,
                            shared->showError, setSaving),
            shared->taskName);
    });
    return saveButton;
}

} // namespace orvello
