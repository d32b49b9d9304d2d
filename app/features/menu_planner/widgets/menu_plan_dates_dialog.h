#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace orvello {

class AppDialog;

// A plan's name and days while a dialog edits them: the rules the pickers
// follow, without widgets. Dates are local midnights.
class MenuPlanDatesForm {
public:
    MenuPlanDatesForm(QString name, QDateTime start, QDateTime end);

    // The pickers' outer days. They reach far enough that a plan of any
    // year a person plans for still opens inside them.
    static QDate firstDay() { return QDate(2020, 1, 1); }
    static QDate lastDay() { return QDate(2100, 12, 31); }

    const QString& name() const { return name_; }
    QString trimmedName() const { return name_.trimmed(); }
    const QDateTime& start() const { return start_; }
    const QDateTime& end() const { return end_; }
    void setName(QString name) { name_ = std::move(name); }

    // A start past the end would leave no plan, so the end follows to a
    // week from the new start; an earlier start keeps the end.
    void pickStart(QDate day);
    // The end picker offers nothing before the start; a day before it
    // (from a caller that skipped the picker) becomes the start day.
    void pickEnd(QDate day);

    // What each picker offers, and the day it opens at (kept inside what
    // it offers, so a plan beyond the range still opens a usable picker).
    QDate startPickerFirst() const { return firstDay(); }
    QDate startPickerLast() const { return lastDay(); }
    QDate startPickerInitial() const;
    QDate endPickerFirst() const;
    QDate endPickerLast() const { return lastDay(); }
    QDate endPickerInitial() const;

    // "3 Mar 2025": English month names whatever the machine's language.
    static QString dateButtonText(const QDateTime& date);

private:
    QString name_;
    QDateTime start_;
    QDateTime end_;
};

// Resolves true once the work is done and the dialog may close; false keeps
// it open (a failed write, already reported by the action).
using MenuPlanDatesAction = std::function<QCoro::Task<bool>(QString trimmedName, QDateTime start, QDateTime end)>;

struct MenuPlanDatesDialogOptions {
    QString title;       // "New meal plan", "Duplicate plan", "Edit plan"
    QString confirmText; // "Create", "Duplicate", "Save"
    QString name;
    QDateTime start;
    QDateTime end;
    MenuPlanDatesAction onConfirm;
    // The duplicate dialog's rule: both buttons close it, and the action
    // runs after it has closed, only when the trimmed name is not empty.
    // Otherwise an empty name ignores the confirm button and the dialog
    // waits for the action, staying open when it resolves false.
    bool closeBeforeAction = false;
    QWidget* parent = nullptr; // the navigator's window when null
};

// The dialog: the "Plan name *" field (focused), the "Start" and "End"
// date buttons side by side, "Cancel" and the confirm button. It deletes
// itself once closed.
AppDialog* buildMenuPlanDatesDialog(MenuPlanDatesDialogOptions options);

// Shows the dialog; true when the confirm button ran the action to a true
// result, false when it was cancelled, dismissed or, in the closing form,
// confirmed with an empty name.
QCoro::Task<bool> showMenuPlanDatesDialog(MenuPlanDatesDialogOptions options);

} // namespace orvello
