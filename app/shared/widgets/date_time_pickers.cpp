/*
 * Each of the two coroutines builds an AppDialog around one Qt input widget and stays suspended
 * until the dialog yields a result. The confirm button passes the widget's value to finishWith(),
 * while the cancel button carries std::nullopt, so the awaiting caller gets a filled or an empty
 * optional.
 */
#include "app/shared/widgets/date_time_pickers.h"

#include "app/shared/widgets/app_dialog.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTimeEdit>

namespace orvello {

QCoro::Task<std::optional<QDate>> showAppDatePicker(DatePickerOptions options)
{
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // An invalid limit leaves the calendar's own range in place. With first on 10 May and initial
    // on 3 May, the calendar opens on 10 May; the fallback to today is limited in the same way.
    if (options.first.isValid())
        calendar->setMinimumDate(options.first);
    if (options.last.isValid())
        calendar->setMaximumDate(options.last);
    // The calendar keeps the initial date inside the limits.
    calendar->setSelectedDate(options.initial.isValid() ? options.initial : QDate::currentDate());
    dialog->setBody(calendar);
    dialog->addResultButton(options.cancelText, ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(options.confirmText, ButtonVariant::filled,
                      [dialog, calendar] { dialog->finishWith(calendar->selectedDate()); })
        ->setObjectName(QStringLiteral("confirmButton"));
    // A double click or Enter on a day confirms at once; a single click only selects it.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog](QDate date) { dialog->finishWith(date); });
    co_return co_await showAppDialog<QDate>(dialog);
}

QCoro::Task<std::optional<QTime>> showAppTimePicker(TimePickerOptions options)
{
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(QStringLiteral("timePickerDialog"));
    auto* edit = new QTimeEdit;
    edit->setObjectName(QStringLiteral("timePickerEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    QTime initial = options.initial.isValid() ? options.initial : QTime::currentTime();
    // Seconds are dropped because the HH:mm display would hide them: 14:05:37 starts as 14:05:00.
    edit->setTime(QTime(initial.hour(), initial.minute()));
    QFont big = edit->font();
    big.setPixelSize(32);
    edit->setFont(big);
    edit->setAlignment(Qt::AlignCenter);
    dialog->setBody(edit);
    dialog->addResultButton(options.cancelText, ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(options.confirmText, ButtonVariant::filled, [dialog, edit] {
               // Rebuilt from hour and minute, so the result has zero seconds and milliseconds.
               const QTime t = edit->time();
               dialog->finishWith(QTime(t.hour(), t.minute()));
           })
        ->setObjectName(QStringLiteral("confirmButton"));
    co_return co_await showAppDialog<QTime>(dialog);
}

} // namespace orvello
