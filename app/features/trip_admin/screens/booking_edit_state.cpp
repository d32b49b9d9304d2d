/*
 * Holds the values behind a booking form and carries out its document upload and its save, without
 * any widgets. The constructor fills the values from an existing booking, the setters change them,
 * and bookingFromForm() turns them back into the TripBooking that save() hands to the backend.
 * Upload and save are coroutines that check busy_ on entry and look at a QPointer after waiting,
 * since the form may be closed meanwhile. They share ownUploads_: an upload adds its path, a
 * successful save clears the list of a form still open, and discard() deletes what is left in it.
 */
#include "app/features/trip_admin/screens/booking_edit_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/content_type.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

namespace {

// Blank text becomes no value, so "  " is stored like a field that was left empty, while " AB12 "
// is stored as "AB12".
std::optional<QString> bookingEditTrimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The day is taken in local time, so it can differ from the stored one: 22:30 UTC on 1 May is
// already 2 May where clocks are two hours ahead. An invalid date counts as none.
std::optional<QDate> bookingEditDay(const std::optional<QDateTime>& at)
{
    if (!at || !at->isValid())
        return std::nullopt;
    return at->toLocalTime().date();
}

// The reverse of bookingEditDay(): this QDateTime is in local time too, so a day that is saved and
// read back in the same time zone stays the same day.
std::optional<QDateTime> bookingEditMidnight(const std::optional<QDate>& day)
{
    if (!day || !day->isValid())
        return std::nullopt;
    return QDateTime(*day, QTime(0, 0));
}

} // namespace

const QStringList& BookingEditState::documentExtensions()
{
    static const QStringList extensions {
        QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    return extensions;
}

BookingEditState::BookingEditState(BookingEditRequest request, TripBookingsBackend backend, QObject* parent)
    : QObject(parent)
    , request_(std::move(request))
    , backend_(std::move(backend))
{
    // A member's own booking starts with that member selected. A group booking starts with nobody,
    // until fill() takes over the members of an existing one.
    if (request_.memberUid && !isGroupMode())
        selected_.append(*request_.memberUid);
    if (request_.existing)
        fill(*request_.existing);
}

// Members are destroyed only after this body has run, so discard() can still use backend_ to start
// its deletions.
BookingEditState::~BookingEditState()
{
    // Closed by any other way than save or cancel (the window going away):
    // the same as cancel, unless a save is still storing the file's path.
    if (!saving_)
        discard();
}

QString BookingEditState::dialogTitle() const
{
    return isEditing() ? QStringLiteral("Edit Booking") : QStringLiteral("Add Booking");
}

QString BookingEditState::saveText() const
{
    return isEditing() ? QStringLiteral("Save") : QStringLiteral("Add Booking");
}

// Without a member list this returns a shared empty one, so callers can loop over the reference
// without asking isGroupMode() first.
const TripMemberNames& BookingEditState::members() const
{
    static const TripMemberNames none;
    return request_.allMembers ? *request_.allMembers : none;
}

// Writes the members directly rather than through the setters: it runs in the constructor, before
// anything can be connected to changed().
void BookingEditState::fill(const TripBooking& booking)
{
    type_ = booking.type;
    // A booking without a transport mode still gets one here, so that switching its type to
    // transport finds a mode to show.
    mode_ = booking.transportMode.value_or(TransportMode::flight);
    // Each text sits at the index of its enumerator, so BookingTextField must keep counting from 0
    // and kBookingTextFieldCount must keep up with it. A missing value becomes an empty string,
    // which bookingFromForm() turns back into no value.
    const auto put = [this](BookingTextField field, const std::optional<QString>& value) {
        texts_[static_cast<int>(field)] = value.value_or(QString());
    };
    texts_[static_cast<int>(BookingTextField::title)] = booking.title;
    put(BookingTextField::reference, booking.reference);
    put(BookingTextField::details, booking.details);
    put(BookingTextField::vehicleNumber, booking.vehicleNumber);
    put(BookingTextField::from, booking.from);
    put(BookingTextField::to, booking.to);
    put(BookingTextField::iataFrom, booking.iataFrom);
    put(BookingTextField::iataTo, booking.iataTo);
    put(BookingTextField::seatNumber, booking.seatNumber);
    put(BookingTextField::hotelName, booking.hotelName);
    put(BookingTextField::address, booking.address);
    put(BookingTextField::bookingUrl, booking.bookingUrl);
    date_ = bookingEditDay(booking.date);
    endDate_ = bookingEditDay(booking.endDate);
    departure_ = booking.departureTime ? parseTime(*booking.departureTime) : std::nullopt;
    arrival_ = booking.arrivalTime ? parseTime(*booking.arrivalTime) : std::nullopt;
    // A stored "9.30" has no colon, so parseTime() gives nothing and the text is kept here to be
    // written back as it was. Blank text is not worth keeping and is dropped.
    if (booking.departureTime && !departure_ && !booking.departureTime->trimmed().isEmpty())
        unreadDeparture_ = booking.departureTime;
    if (booking.arrivalTime && !arrival_ && !booking.arrivalTime->trimmed().isEmpty())
        unreadArrival_ = booking.arrivalTime;
    documentPath_ = booking.documentStoragePath.value_or(QString());
    // documentPath_ moves on with each upload while this one stays, so that save() can tell
    // whether the booking's earlier file was replaced.
    originalPath_ = documentPath_;
    if (isGroupMode())
        selected_ = booking.memberUids;
}

// Decides only what is visible. The text of a hidden field stays in texts_ and bookingFromForm()
// still writes it, so switching the type away and back loses nothing.
bool BookingEditState::isShown(BookingTextField field) const
{
    switch (field) {
    case BookingTextField::title:
    case BookingTextField::reference:
    case BookingTextField::bookingUrl:
    case BookingTextField::details:
        return true;
    case BookingTextField::vehicleNumber:
    case BookingTextField::from:
    case BookingTextField::to:
    case BookingTextField::seatNumber:
        return type_ == BookingType::transport;
    case BookingTextField::iataFrom:
    case BookingTextField::iataTo:
        return type_ == BookingType::transport && mode_ == TransportMode::flight;
    case BookingTextField::hotelName:
    case BookingTextField::address:
        return type_ == BookingType::accommodation;
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new field is missing from the switch.
    return false;
}

QString BookingEditState::vehicleLabel(TransportMode mode)
{
    switch (mode) {
    case TransportMode::flight:
        return QStringLiteral("Flight number");
    case TransportMode::train:
        return QStringLiteral("Train number / service");
    case TransportMode::bus:
    case TransportMode::coach:
        return QStringLiteral("Service / route number");
    case TransportMode::ferry:
        return QStringLiteral("Crossing / service name");
    // Leaves the switch for the general wording below, which also serves a value outside the enum.
    case TransportMode::other:
        break;
    }
    return QStringLiteral("Vehicle / service number");
}

QString BookingEditState::label(BookingTextField field) const
{
    switch (field) {
    case BookingTextField::title:
        return QStringLiteral("Title *");
    case BookingTextField::reference:
        return QStringLiteral("Reference / booking number");
    case BookingTextField::details:
        return QStringLiteral("Additional details");
    case BookingTextField::vehicleNumber:
        return vehicleLabel(mode_);
    case BookingTextField::from:
        return QStringLiteral("From");
    case BookingTextField::to:
        return QStringLiteral("To");
    case BookingTextField::iataFrom:
        return QStringLiteral("IATA departure code");
    case BookingTextField::iataTo:
        return QStringLiteral("IATA arrival code");
    case BookingTextField::seatNumber:
        return QStringLiteral("Seat / coach number");
    case BookingTextField::hotelName:
        return QStringLiteral("Hotel / property name");
    case BookingTextField::address:
        return QStringLiteral("Address");
    case BookingTextField::bookingUrl:
        return QStringLiteral("Booking link (URL)");
    }
    return {};
}

QString BookingEditState::dateLabel() const
{
    return type_ == BookingType::accommodation ? QStringLiteral("Check-in date *") : QStringLiteral("Date *");
}

QString BookingEditState::endDateLabel() const
{
    return type_ == BookingType::accommodation ? QStringLiteral("Check-out date") : QStringLiteral("End / return date");
}

// Looks only at the listed members: a selected uid that is not in the list makes no difference.
// For an empty list all_of gives true.
bool BookingEditState::allMembersSelected() const
{
    const TripMemberNames& listed = members();
    return std::all_of(listed.begin(), listed.end(), [this](const auto& m) { return selected_.contains(m.first); });
}

// Setting the same type again emits nothing, so a view that writes the value back while handling
// changed() does not set off an endless loop.
void BookingEditState::setType(BookingType type)
{
    if (type_ == type)
        return;
    type_ = type;
    emit changed();
}

void BookingEditState::setMode(TransportMode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit changed();
}

void BookingEditState::setText(BookingTextField field, const QString& text)
{
    // The fields keep their own text; only the state's copy follows, so the
    // view is not told to redraw what the person is typing.
    texts_[static_cast<int>(field)] = text;
}

// An invalid date is ignored and the earlier one stays, so date_ is either empty or valid.
void BookingEditState::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    date_ = date;
    emit changed();
}

void BookingEditState::setEndDate(const QDate& date)
{
    if (!date.isValid())
        return;
    endDate_ = date;
    emit changed();
}

// Seconds are cut off because formatTime() stores hours and minutes only: 14:05:37 is held as
// 14:05, the same value the form reads back later.
void BookingEditState::setDeparture(const QTime& time)
{
    if (!time.isValid())
        return;
    departure_ = QTime(time.hour(), time.minute());
    emit changed();
}

void BookingEditState::setArrival(const QTime& time)
{
    if (!time.isValid())
        return;
    arrival_ = QTime(time.hour(), time.minute());
    emit changed();
}

// removeOne() reports whether the uid was there, so one call both tests and removes. The list
// therefore holds a uid at most once if it started without duplicates.
void BookingEditState::toggleMember(const QString& uid)
{
    if (!selected_.removeOne(uid))
        selected_.append(uid);
    emit changed();
}

void BookingEditState::toggleAllMembers()
{
    if (allMembersSelected()) {
        selected_.clear();
    } else {
        // Members already selected are skipped, which avoids duplicates and keeps their place:
        // with B selected and A, B, C listed, the order becomes B, A, C.
        for (const auto& [uid, name] : members())
            if (!selected_.contains(uid))
                selected_.append(uid);
    }
    emit changed();
}

// Emits only on a real change. Listeners run inside this call, so set the other members they may
// read before calling it.
void BookingEditState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

// Splitting must give exactly two parts, so "07:05:00" and "0705" are refused. Spaces around
// either number are allowed, and the range check turns down "24:00" and "12:60".
std::optional<QTime> BookingEditState::parseTime(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk || !QTime::isValid(hour, minute, 0))
        return std::nullopt;
    return QTime(hour, minute);
}

// Pads both numbers, so a booking stored with "7:5" is written back as "07:05" on its next save.
QString BookingEditState::formatTime(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

// For id "b1", stamp 1700 and "pdf" the name is "bookings/b1_1700.pdf"; a new booking has no id
// yet and gives "bookings/1700.pdf". The name is only as unique as the stamp, which
// uploadDocument() keeps rising within a form.
QString BookingEditState::uploadFileName(const QString& bookingId, qint64 stamp, const QString& extension)
{
    QString name = QStringLiteral("bookings/");
    if (!bookingId.isEmpty())
        name += bookingId + u'_';
    return name + QString::number(stamp) + u'.' + extension;
}

// Builds a new booking from the form instead of changing the existing one, of which only the id is
// taken over directly. A field added to TripBooking has to be carried through both fill() and this
// method, or saving an edited booking drops it.
TripBooking BookingEditState::bookingFromForm() const
{
    TripBooking booking;
    if (request_.existing)
        booking.id = request_.existing->id;
    booking.type = type_;
    // An accommodation is stored without a mode, although mode_ still holds one.
    if (type_ == BookingType::transport)
        booking.transportMode = mode_;
    booking.title = text(BookingTextField::title).trimmed();
    booking.reference = bookingEditTrimmedOrNone(text(BookingTextField::reference));
    booking.details = bookingEditTrimmedOrNone(text(BookingTextField::details));
    booking.vehicleNumber = bookingEditTrimmedOrNone(text(BookingTextField::vehicleNumber));
    booking.from = bookingEditTrimmedOrNone(text(BookingTextField::from));
    booking.to = bookingEditTrimmedOrNone(text(BookingTextField::to));
    booking.iataFrom = bookingEditTrimmedOrNone(text(BookingTextField::iataFrom));
    booking.iataTo = bookingEditTrimmedOrNone(text(BookingTextField::iataTo));
    booking.seatNumber = bookingEditTrimmedOrNone(text(BookingTextField::seatNumber));
    booking.hotelName = bookingEditTrimmedOrNone(text(BookingTextField::hotelName));
    booking.address = bookingEditTrimmedOrNone(text(BookingTextField::address));
    booking.bookingUrl = bookingEditTrimmedOrNone(text(BookingTextField::bookingUrl));
    booking.date = bookingEditMidnight(date_);
    booking.endDate = bookingEditMidnight(endDate_);
    // A picked time wins over the unread text. If there is neither, the booking gets no time.
    booking.departureTime = departure_ ? std::optional<QString>(formatTime(*departure_)) : unreadDeparture_;
    booking.arrivalTime = arrival_ ? std::optional<QString>(formatTime(*arrival_)) : unreadArrival_;
    if (!documentPath_.isEmpty())
        booking.documentStoragePath = documentPath_;
    // Left empty for a member's own booking, whose owner save() passes to the backend as a
    // separate uid.
    if (isGroupMode())
        booking.memberUids = selected_;
    return booking;
}

// Starts the deletion without waiting for it, which lets the destructor use it through discard().
// An empty path or a backend without a delete function is passed over.
void BookingEditState::removeInBackground(const QString& path)
{
    if (path.isEmpty() || !backend_.deleteTripDocument)
        return;
    runInBackground(backend_.deleteTripDocument(path), QStringLiteral("BookingEditState.removeDocument"));
}

QCoro::Task<> BookingEditState::uploadDocument()
{
    if (busy_ || !prompts_.pickDocument || !backend_.uploadTripDocument)
        co_return;
    // The form can be destroyed while the picker is open or the file is going up. The coroutine
    // goes on regardless, so self has to be tested after each wait before a member is touched.
    QPointer<BookingEditState> self(this);
    std::optional<PickedFile> picked;
    try {
        QCoro::Task<std::optional<PickedFile>> pick = prompts_.pickDocument();
        picked = co_await std::move(pick);
    } catch (...) {
        log::logFailure(log::ui(), u"BookingEditState.uploadDocument", std::current_exception());
        if (self && prompts_.showBanner)
            prompts_.showBanner(kUploadFailedPrefix + log::shownText(std::current_exception()));
        co_return;
    }
    if (!self || !picked)
        co_return;
    QByteArray bytes;
    try {
        bytes = pickedFileContent(*picked);
    } catch (...) {
        // A failed read is only logged here; bytes stays empty, so it ends at the same check as an
        // empty file.
        log::logFailure(log::ui(), u"BookingEditState.uploadDocument", std::current_exception());
    }
    if (bytes.isEmpty())
        co_return;
    // Only the part after the last dot counts: "scan.v2.PDF" gives "PDF", which passes because
    // case is ignored. A name without a dot gives an empty extension, which is not in the list and
    // is refused.
    const qsizetype dot = picked->name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : picked->name.mid(dot + 1);
    if (!documentExtensions().contains(extension, Qt::CaseInsensitive)) {
        if (prompts_.showBanner)
            prompts_.showBanner(kUploadFailedPrefix + QStringLiteral("only PDF, JPEG and PNG files can be attached."));
        co_return;
    }

    setBusy(true);
    // Keeps stamps rising even when two uploads fall in the same millisecond or the clock is set
    // back: after 5000, a clock reading 4990 gives 5001. Without this, a replacement could get the
    // name of the file it replaces.
    lastStamp_ = std::max(Clock::now().toMSecsSinceEpoch(), lastStamp_ + 1);
    const QString bookingId = request_.existing ? request_.existing->id : QString();
    const QString fileName = uploadFileName(bookingId, lastStamp_, extension);
    // The bytes decide: a PNG renamed ".pdf" is still a PNG, and the
    // repository refuses what is neither a picture nor a PDF.
    const QString contentType = contentTypeOf(bytes, picked->name);
    const QString folder = isGroupMode() ? QStringLiteral("group") : request_.memberUid.value_or(QString());
    // A copy in the coroutine's own frame, so the callable stays alive during the upload even if
    // the form and its backend_ are destroyed.
    const auto upload = backend_.uploadTripDocument;
    QString path;
    QString failure;
    try {
        QCoro::Task<QString> task = upload(std::move(bytes), contentType, fileName, request_.groupId, folder);
        path = co_await std::move(task);
    } catch (...) {
        log::logFailure(log::ui(), u"BookingEditState.uploadDocument", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    if (!self) {
        // Closed while the file went up: nothing will ever refer to it.
        if (!path.isEmpty() && backend_.deleteTripDocument)
            runInBackground(backend_.deleteTripDocument(path), QStringLiteral("BookingEditState.removeDocument"));
        co_return;
    }
    if (!path.isEmpty()) {
        // A file this form put up and then replaced is referred to by
        // nothing; the booking's own earlier file waits for the save.
        if (ownUploads_.removeOne(documentPath_))
            removeInBackground(documentPath_);
        // Set only after the replaced path was looked up above, which needs the old value. As a
        // replaced upload leaves ownUploads_, the list holds at most one path.
        documentPath_ = path;
        ownUploads_.append(path);
    } else if (!failure.isEmpty() && prompts_.showBanner) {
        prompts_.showBanner(kUploadFailedPrefix + failure);
    }
    setBusy(false);
    emit changed();
}

QCoro::Task<> BookingEditState::viewDocument()
{
    if (busy_ || documentPath_.isEmpty() || !prompts_.viewDocument)
        co_return;
    QCoro::Task<> view = prompts_.viewDocument(documentPath_);
    co_await std::move(view);
}

// Checks the form, writes a snapshot of it and then settles the files: the replaced one goes after
// a success, while after a failure an open form keeps its upload for another try.
QCoro::Task<std::optional<QString>> BookingEditState::save()
{
    if (busy_ || finished_)
        co_return std::nullopt;
    // A title of spaces counts as missing, because bookingFromForm() trims it and would store an
    // empty one.
    if (text(BookingTextField::title).trimmed().isEmpty() || !date_)
        co_return std::nullopt;
    if (isGroupMode() && selected_.isEmpty()) {
        if (prompts_.showBanner)
            prompts_.showBanner(kMembersRequiredText);
        co_return std::nullopt;
    }
    QPointer<BookingEditState> self(this);
    setBusy(true);
    // From here the write and the cleanup work on local copies, as the form may be gone when the
    // backend answers. Text typed during the save is not part of this booking.
    const TripBooking booking = bookingFromForm();
    const QString groupId = request_.groupId;
    const TripBookingsBackend backend = backend_;
    const bool group = isGroupMode();
    const QString uid = request_.memberUid.value_or(QString());
    const QString original = originalPath_;
    const QStringList uploads = ownUploads_;
    // Tells the destructor to leave the uploads alone: the booking being written may already refer
    // to them, so this coroutine decides about them once the result is known.
    saving_ = true;
    QString failure;
    try {
        if (group) {
            QCoro::Task<QString> write = backend.saveGroupBooking(groupId, booking);
            co_await std::move(write);
        } else {
            QCoro::Task<QString> write = backend.saveBooking(groupId, uid, booking);
            co_await std::move(write);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"BookingEditState.save", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    if (failure.isEmpty()) {
        // The booking now refers to its new file only: the one it had
        // before is nobody's any more.
        const QString now = booking.documentStoragePath.value_or(QString());
        // With "a.pdf" before and "b.pdf" now, "a.pdf" is deleted; if no new file was attached the
        // two are equal and it stays. This has to wait for the write, or a failed save would leave
        // the stored booking pointing at a deleted file.
        if (!original.isEmpty() && original != now && backend.deleteTripDocument)
            runInBackground(backend.deleteTripDocument(original), QStringLiteral("BookingEditState.removeDocument"));
        if (!self)
            co_return booking.id;
        saving_ = false;
        // Must come before setBusy(false), which emits changed(): if a listener closes the form in
        // response, discard() finds it finished and does not delete the file just saved.
        finished_ = true;
        ownUploads_.clear();
        setBusy(false);
        co_return booking.id;
    }
    if (!self) {
        // Closed while the save failed: no booking refers to the uploads.
        if (backend.deleteTripDocument)
            for (const QString& path : uploads)
                runInBackground(backend.deleteTripDocument(path), QStringLiteral("BookingEditState.removeDocument"));
        co_return std::nullopt;
    }
    // ownUploads_ is left as it is, so the form can be saved again with the same file, and closing
    // it from now on deletes that file through discard().
    saving_ = false;
    setBusy(false);
    if (prompts_.showBanner)
        prompts_.showBanner(kSaveFailedPrefix + failure);
    co_return std::nullopt;
}

void BookingEditState::discard()
{
    if (finished_)
        return;
    // Set first, so that a later call, such as the one from the destructor after a cancel, returns
    // at once and no path is deleted twice.
    finished_ = true;
    for (const QString& path : std::as_const(ownUploads_))
        removeInBackground(path);
    ownUploads_.clear();
}

} // namespace orvello
