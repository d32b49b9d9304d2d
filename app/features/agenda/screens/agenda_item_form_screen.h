#pragma once

#include "app/features/agenda/screens/agenda_item_form_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Spinner;
class WrapRow;

// The form that proposes a new itinerary item or changes one. It pops with
// true once the item is stored; leaving it with unsaved input asks first,
// whether through the header's arrow or Escape.
class AddEditAgendaItemScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddEditAgendaItemScreen(AgendaItemFormArgs args, QWidget* parent = nullptr);
    // Edits the stored item `itemId`, read before the form shows.
    AddEditAgendaItemScreen(AgendaItemFormArgs args, QString itemId, QWidget* parent = nullptr);
    ~AddEditAgendaItemScreen() override;

    // Null until the item to edit is read (at once when adding).
    AgendaItemFormState* state() const { return state_; }
    AppHeader* header() const { return header_; }

    // The parts a test reaches.
    QLineEdit* titleField() const { return title_; }
    QLabel* titleError() const { return titleError_; }
    QComboBox* categoryBox() const { return category_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPushButton* dateButton() const { return date_; }
    QPushButton* clearDateButton() const { return clearDate_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* endButton() const { return end_; }
    QLineEdit* locationField() const { return location_; }
    QLineEdit* costField() const { return cost_; }
    QLabel* costError() const { return costError_; }
    QComboBox* currencyBox() const { return currency_; }
    WrapRow* memberChips() const { return chips_; }
    QPushButton* saveButton() const { return save_; }
    QToolButton* headerSaveButton() const { return headerSave_; }
    // Shown in place of the form when the item to edit cannot be read.
    QLabel* loadFailure() const { return loadFailure_; }

    // What the header asks before it leaves: true to leave.
    QCoro::Task<bool> mayLeave();

private:
    void buildHeader(bool edit);
    void buildForm();
    void refresh();
    void rebuildChips();
    QCoro::Task<> loadItem(QString itemId);
    QCoro::Task<> pickDate();
    QCoro::Task<> pickTime(bool start);
    QCoro::Task<> saveAndClose();

    AgendaItemFormArgs args_;
    AgendaItemFormState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* headerSave_ = nullptr;
    Spinner* headerSpinner_ = nullptr;
    Spinner* loading_ = nullptr;
    QLabel* loadFailure_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* titleError_ = nullptr;
    QComboBox* category_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPushButton* date_ = nullptr;
    QPushButton* clearDate_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* end_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLabel* costError_ = nullptr;
    QComboBox* currency_ = nullptr;
    QProgressBar* membersLoading_ = nullptr;
    WrapRow* chips_ = nullptr;
    QPushButton* save_ = nullptr;
    bool chipsBuilt_ = false;
};

} // namespace orvello
