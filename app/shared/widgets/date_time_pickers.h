#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace orvello {

struct DatePickerOptions {
    QDate initial;           // today when invalid
    QDate first;             // no lower limit when invalid
    QDate last;              // no upper limit when invalid
    QString title = QStringLiteral("Select date");
    QString confirmText = QStringLiteral("OK");
    QString cancelText = QStringLiteral("Cancel");
    QWidget* parent = nullptr;
};

// The chosen date, or empty when cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showAppDatePicker(DatePickerOptions options);

struct TimePickerOptions {
    QTime initial; // now, to the minute, when invalid
    QString title = QStringLiteral("Select time");
    QString confirmText = QStringLiteral("OK");
    QString cancelText = QStringLiteral("Cancel");
    QWidget* parent = nullptr;
};

// The chosen time (whole minutes), or empty when cancelled or dismissed.
QCoro::Task<std::optional<QTime>> showAppTimePicker(TimePickerOptions options);

} // namespace orvello
