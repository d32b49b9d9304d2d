#pragma once

#include "app/features/trip_admin/models/trip_booking.h"
#include "app/features/trip_admin/screens/trip_bookings_backend.h"
#include "app/shared/utils/file_share.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// Members a booking can be assigned to, as (uid, display name), in the
// order they are offered.
using TripMemberNames = std::vector<std::pair<QString, QString>>;

// What the bookings screen asks the booking form to do: a member's own
// booking (memberUid), or a group booking (allMembers given); an existing
// booking to edit, or a copy with an empty id to create.
struct BookingEditRequest {
    QString groupId;
    std::optional<QString> memberUid;
    std::optional<TripBooking> existing;
    std::optional<TripMemberNames> allMembers;
};

// The twelve text fields of the form.
enum class BookingTextField {
    title,
    reference,
    details,
    vehicleNumber,
    from,
    to,
    iataFrom,
    iataTo,
    seatNumber,
    hotelName,
    address,
    bookingUrl,
};
inline constexpr int kBookingTextFieldCount = 12;

// What the form asks of the person; the dialog fills it with the file
// picker, the banner queue and the document viewer, tests answer directly.
struct BookingEditPrompts {
    // One file among pdf, jpg, jpeg and png; none when cancelled.
    std::function<QCoro::Task<std::optional<PickedFile>>()> pickDocument;
    std::function<void(QString text)> showBanner;
    std::function<QCoro::Task<>(QString path)> viewDocument;
};

// The booking form without its widgets: the values, which fields the
// chosen kind shows, the upload and the save. Uploaded files are tracked so
// that a file nothing refers to never stays behind: a replaced upload goes
// at once, the booking's earlier file once the booking is saved with the
// new one, and every upload of a form that is cancelled with it.
class BookingEditState : public QObject {
    Q_OBJECT
public:
    static inline const QString kMembersRequiredText
        = QStringLiteral("Select at least one member for this group booking.");
    static inline const QString kSaveFailedPrefix = QStringLiteral("Error saving: ");
    static inline const QString kUploadFailedPrefix = QStringLiteral("Could not upload the document: ");
    static const QStringList& documentExtensions();
    // The days the date picker offers, unless the booking already lies
    // outside them.
    static QDate firstPickableDate() { return QDate(2020, 1, 1); }
    static QDate lastPickableDate() { return QDate(2100, 12, 31); }

    BookingEditState(BookingEditRequest request, TripBookingsBackend backend, QObject* parent = nullptr);
    ~BookingEditState() override;

    void setPrompts(BookingEditPrompts prompts) { prompts_ = std::move(prompts); }

    bool isGroupMode() const { return request_.allMembers.has_value(); }
    bool isEditing() const { return request_.existing.has_value(); }
    QString dialogTitle() const;
    QString saveText() const;
    const TripMemberNames& members() const;

    BookingType type() const { return type_; }
    TransportMode mode() const { return mode_; }
    QString text(BookingTextField field) const { return texts_[static_cast<int>(field)]; }
    std::optional<QDate> date() const { return date_; }
    std::optional<QDate> endDate() const { return endDate_; }
    std::optional<QTime> departure() const { return departure_; }
    std::optional<QTime> arrival() const { return arrival_; }
    QString documentPath() const { return documentPath_; }
    const QStringList& selectedMembers() const { return selected_; }
    bool isBusy() const { return busy_; }

    // Whether the current kind shows the field, and under which label.
    bool isShown(BookingTextField field) const;
    bool showsTransportFields() const { return type_ == BookingType::transport; }
    QString label(BookingTextField field) const;
    QString dateLabel() const;
    QString endDateLabel() const;
    // Whether every listed member is selected ("Deselect all").
    bool allMembersSelected() const;

    void setType(BookingType type);
    void setMode(TransportMode mode);
    void setText(BookingTextField field, const QString& text);
    void setDate(const QDate& date);
    void setEndDate(const QDate& date);
    void setDeparture(const QTime& time);
    void setArrival(const QTime& time);
    void toggleMember(const QString& uid);
    // "Select all" adds every listed member; "Deselect all" clears the
    // whole selection, also members the list does not show.
    void toggleAllMembers();

    // "Attach document" and "Replace".
    QCoro::Task<> uploadDocument();
    QCoro::Task<> viewDocument();
    // The booking's id (empty for a new one) once stored; empty when
    // nothing was stored (a missing title or date, no member, a failure).
    QCoro::Task<std::optional<QString>> save();
    // The form closes without saving: its own uploads are removed.
    void discard();

    // The booking the form stands for now.
    TripBooking bookingFromForm() const;

    // "7:5" and "07:05" read as 07:05; anything that is not two whole
    // numbers of a time of day reads as no time (the tile shows "—").
    static std::optional<QTime> parseTime(const QString& text);
    static QString formatTime(const QTime& time);
    // The name an upload is stored under: never the name of an earlier
    // upload, so that replacing a file cannot destroy one a saved booking
    // still refers to.
    static QString uploadFileName(const QString& bookingId, qint64 stamp, const QString& extension);
    static QString vehicleLabel(TransportMode mode);

signals:
    void changed();

private:
    void fill(const TripBooking& booking);
    void setBusy(bool busy);
    void removeInBackground(const QString& path);

    BookingEditRequest request_;
    TripBookingsBackend backend_;
    BookingEditPrompts prompts_;
    BookingType type_ = BookingType::transport;
    TransportMode mode_ = TransportMode::flight;
    std::array<QString, kBookingTextFieldCount> texts_;
    std::optional<QDate> date_;
    std::optional<QDate> endDate_;
    std::optional<QTime> departure_;
    std::optional<QTime> arrival_;
    // A stored time this form cannot read: kept as stored unless a time is
    // picked, so that opening and saving the booking loses nothing.
    std::optional<QString> unreadDeparture_;
    std::optional<QString> unreadArrival_;
    QString documentPath_;
    // The file the booking referred to when the form opened.
    QString originalPath_;
    // What this form uploaded and nothing saved refers to yet.
    QStringList ownUploads_;
    QStringList selected_;
    qint64 lastStamp_ = 0;
    bool busy_ = false;
    bool saving_ = false;
    // Saved or cancelled: the uploads are settled.
    bool finished_ = false;
};

} // namespace orvello
