#pragma once

#include "app/features/countdown/repositories/countdown_repository.h"
#include "app/features/countdown/screens/countdown_screen_state.h"
#include "app/shared/widgets/app_dialog.h"

#include <qcoro/qcorotask.h>

#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orvello {

// Adds or edits one countdown event. Add/Save does nothing until there is a
// name and a date; it closes the dialog once the write is done, and a write
// that fails leaves the dialog open as it was (the failure is logged).
class CountdownEventDialog : public AppDialog {
    Q_OBJECT
public:
    static inline const QDate kFirstDate {2000, 1, 1};
    static inline const QDate kLastDate {2100, 1, 1};

    CountdownEventDialog(CountdownEventForm form, CountdownRepository repository, QWidget* parent = nullptr);

    const CountdownEventForm& form() const { return form_; }

    QLineEdit* nameField() const { return name_; }
    const std::vector<QToolButton*>& emojiTiles() const { return emojiTiles_; }
    const std::vector<QAbstractButton*>& colourSwatches() const { return swatches_; }
    QToolButton* dateField() const { return date_; }
    QToolButton* timeField() const { return time_; }
    QToolButton* clearTimeButton() const { return clearTime_; }
    QPushButton* confirmButton() const { return confirm_; }

    // What the buttons and fields do.
    QCoro::Task<> save();
    QCoro::Task<> pickDate();
    QCoro::Task<> pickTime();
    void clearTime();

private:
    QWidget* buildBody();
    void showChoices();
    void showDate();
    void showTime();

    CountdownEventForm form_;
    CountdownRepository repository_;
    bool saving_ = false;
    QLineEdit* name_ = nullptr;
    std::vector<QToolButton*> emojiTiles_;
    std::vector<QAbstractButton*> swatches_;
    QToolButton* date_ = nullptr;
    QToolButton* time_ = nullptr;
    QToolButton* clearTime_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Opens the dialog; true once the event was written.
QCoro::Task<bool> showCountdownEventDialog(
    CountdownEventForm form, CountdownRepository repository, QWidget* parent = nullptr);

// "Delete event" / "Delete \"<name>\"?"; true when the user chose Delete.
QCoro::Task<bool> confirmCountdownEventDelete(QString name, QWidget* parent = nullptr);

} // namespace orvello
