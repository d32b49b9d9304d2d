/*
 * Builds the red alarm dialog and ties its life to the countdown service in both directions.
 * Pressing the button closes the dialog and then silences the alarm. In return, a changed() signal
 * that finds the alarm silent closes the dialog. With no service given, just the button is wired.
 */
#include "app/features/countdown/widgets/timer_alert_dialog.h"

#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Red shade 900, the alarm's colour.
const QColor kAlarmRed(0xB7, 0x1C, 0x1C);

} // namespace

AppDialog* showTimerAlertDialog(QWidget* parent, CountdownTimerService* countdown)
{
    auto* dialog = new AppDialog(QString(), parent);
    dialog->setObjectName(QStringLiteral("timerAlertDialog"));
    dialog->setDismissible(false);
    // name() gives "#b71c1c"; the single arg() puts it in both %1 places, the dialog's background
    // and the button's text.
    const QString red = kAlarmRed.name();
    // The dialog's own sheet wins over the theme's, so it stays red in
    // every theme.
    dialog->setStyleSheet(QStringLiteral("QDialog#timerAlertDialog { background-color: %1; border-radius: 16px; }"
                                         "QLabel { color: white; background: transparent; }"
                                         "QPushButton#timerAlertDismiss { background-color: white; color: %1;"
                                         " font-weight: bold; border: none; border-radius: 18px; padding: 8px 24px; }")
                              .arg(red));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("timer_off"), 28, Qt::white, body));
    auto* title = new QLabel(QStringLiteral("Timer finished!"), body);
    title->setObjectName(QStringLiteral("timerAlertTitle"));
    // font() hands out a read-only reference, so the size and weight are set on a copy that is
    // then given back to the label.
    QFont bold = title->font();
    bold.setPixelSize(22);
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title, 1);
    column->addLayout(row);
    auto* text = new QLabel(QStringLiteral("Your countdown has reached zero."), body);
    text->setObjectName(QStringLiteral("timerAlertText"));
    text->setWordWrap(true);
    column->addWidget(text);
    dialog->setBody(body);
    // The service is held through a QPointer, which turns null if the service is destroyed while
    // the dialog is open. Silencing the alarm changes the service's state, so changed() can reach
    // the handler below while the dialog is already closing; dismiss() may then run a second time.
    QPushButton* dismiss = dialog->addButton(QStringLiteral("Dismiss"), ButtonVariant::filled,
                                             [dialog, service = QPointer<CountdownTimerService>(countdown)] {
                                                 dialog->dismiss();
                                                 if (service)
                                                     service->dismissAlert();
                                             });
    dismiss->setObjectName(QStringLiteral("timerAlertDismiss"));
    // The alarm may end without the button: a sign-out silences it. The
    // dialog goes with it rather than announce an alarm no longer sounding.
    if (countdown)
        QObject::connect(countdown, &CountdownTimerService::changed, dialog, [dialog, countdown] {
            // changed() also comes with every tick, so the signal alone does not mean the alarm
            // has ended. The plain pointer is enough here: the connection ends with the service
            // that sends the signal, and with the dialog given as its context.
            if (!countdown->alerting())
                dialog->dismiss();
        });
    dialog->show();
    return dialog;
}

} // namespace orvello
