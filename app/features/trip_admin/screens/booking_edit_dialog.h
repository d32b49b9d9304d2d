#pragma once

#include "app/features/trip_admin/screens/booking_edit_state.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPointer>

#include <array>
#include <map>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace orvello {

class Chip;
class Spinner;
class WrapRow;

// The form a trip booking is added or edited in: the kind's fields, the
// dates and times, the members of a group booking and the attached
// document. "Cancel", Escape and the window's close button close it with
// nothing; a save closes it with the booking's id.
class BookingEditDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kMaxHeight = 640;

    BookingEditDialog(BookingEditRequest request, TripBookingsBackend backend, QWidget* parent = nullptr);

    BookingEditState* state() const { return state_; }
    // Replaces the file picker, the banner queue and the viewer (tests).
    void setPrompts(BookingEditPrompts prompts);

    Chip* typeChip(BookingType type) const;
    Chip* modeChip(TransportMode mode) const;
    QWidget* modeRow() const { return modeRow_; }
    // The field of `field`: a QLineEdit, or a QPlainTextEdit for the two
    // multi-line ones.
    QWidget* field(BookingTextField field) const { return fields_[static_cast<int>(field)]; }
    // The visible caption of `field`.
    QLabel* fieldLabel(BookingTextField field) const { return labels_[static_cast<int>(field)]; }
    QPushButton* dateTile() const { return date_; }
    QPushButton* endDateTile() const { return endDate_; }
    QPushButton* departureTile() const { return departure_; }
    QPushButton* arrivalTile() const { return arrival_; }
    QWidget* membersBox() const { return membersBox_; }
    QPushButton* toggleAllButton() const { return toggleAll_; }
    Chip* memberChip(const QString& uid) const;
    QPushButton* attachButton() const { return attach_; }
    QPushButton* viewButton() const { return view_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* closeButton() const { return close_; }

    // The tiles' pickers, so that tests can choose without the dialogs.
    QCoro::Task<> pickDate(bool end);
    QCoro::Task<> pickTime(bool arrival);
    // The save button: closes the dialog with the id once stored.
    QCoro::Task<> save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* addTextRow(QWidget* parent, BookingTextField field, bool multiLine);
    void refresh();

    BookingEditState* state_ = nullptr;
    std::map<BookingType, Chip*> typeChips_;
    std::map<TransportMode, Chip*> modeChips_;
    QWidget* modeRow_ = nullptr;
    std::array<QWidget*, kBookingTextFieldCount> fields_ {};
    std::array<QLabel*, kBookingTextFieldCount> labels_ {};
    std::array<QWidget*, kBookingTextFieldCount> rows_ {};
    QLabel* dateCaption_ = nullptr;
    QLabel* endDateCaption_ = nullptr;
    QPushButton* date_ = nullptr;
    QPushButton* endDate_ = nullptr;
    QWidget* timesRow_ = nullptr;
    QPushButton* departure_ = nullptr;
    QPushButton* arrival_ = nullptr;
    QWidget* membersBox_ = nullptr;
    QPushButton* toggleAll_ = nullptr;
    std::map<QString, Chip*> memberChips_;
    QPushButton* attach_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Spinner* saving_ = nullptr;
    QToolButton* close_ = nullptr;
};

// Shows the booking form over `parent` and resolves with the saved
// booking's id (empty for a new one), or nothing when it was closed.
QCoro::Task<std::optional<QString>> showBookingEditDialog(
    QWidget* parent, BookingEditRequest request, TripBookingsBackend backend = defaultTripBookingsBackend());

// The file picker, the banner queue and the shared document viewer.
BookingEditPrompts defaultBookingEditPrompts(QWidget* context, TripBookingsBackend backend);

} // namespace orvello
