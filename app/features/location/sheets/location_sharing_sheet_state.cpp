/*
 * Holds the choices of the sharing form and runs its slow steps: consent, permission, date and
 * time pickers, and the save. Setters change a field and emit changed(), and the view reads
 * everything back through the getters. The slow steps are coroutines that may outlive the object,
 * so after a wait they test a QPointer to it before touching a member. They also call local copies
 * of the service functions, because the originals are destroyed with the object. Choices stay in
 * memory until save() hands them to the callbacks in args_.
 */
#include "app/features/location/sheets/location_sharing_sheet_state.h"

#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QPointer>

#include <exception>

namespace orvello {

namespace {

// In seconds, the unit QDateTime::addSecs() takes.
constexpr qint64 kHour = 3600;
// The custom end may lie at most this far ahead.
constexpr qint64 kCustomRangeSeconds = 30 * 24 * kHour;
// The start picker opens a minute into the past, so "now" stays pickable
// however long the sheet has been open on the day it began.
constexpr qint64 kStartSlackSeconds = 60;

// Whatever is not plus1h or plus2h yields 4, so applyQuickUntil() first maps such presets to
// plus4h to keep the lit chip and the hours in agreement.
qint64 quickHours(LocationSharingSheetState::EndPreset preset)
{
    switch (preset) {
    case LocationSharingSheetState::EndPreset::plus1h:
        return 1;
    case LocationSharingSheetState::EndPreset::plus2h:
        return 2;
    default:
        return 4;
    }
}

} // namespace

// Starts from the member's stored record where there is one. The switch follows the stored flag
// alone, even when the stored window has ended.
LocationSharingSheetState::LocationSharingSheetState(
    LocationSharingSheetArgs args, LocationSharingSheetServices services, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , services_(std::move(services))
{
    const QDateTime current = now();
    const std::optional<MemberLocation>& own = args_.own;
    enabled_ = own && own->sharingEnabled;
    if (own)
        selectedUids_ = own->shareWithUids;
    // The stored start is not reused: a new window starts now.
    shareFrom_ = current;
    // Opened at 14:00, a stored end of 16:30 is kept and no chip is lit. A stored end of 13:00 is
    // dropped for 18:00 with "+4h" lit, as is the case without a record.
    if (own && own->shareUntil > current) {
        shareUntil_ = own->shareUntil;
        endPreset_ = EndPreset::none;
    } else {
        // The chip follows the end it stands for, so a defaulted end always
        // shows as "+4h".
        shareUntil_ = current.addSecs(4 * kHour);
        endPreset_ = EndPreset::plus4h;
    }
}

QDateTime LocationSharingSheetState::now() const { return services_.now ? services_.now() : Clock::now(); }

void LocationSharingSheetState::showBanner(const QString& text) const
{
    if (services_.banner)
        services_.banner(text);
    else
        BannerQueue::instance().show(text);
}

// Turning on passes through consent, then permission, and sets enabled_ only after both. Each way
// out of the waiting part that still has the object clears turningOn_, or the switch could not be
// turned on again.
QCoro::Task<> LocationSharingSheetState::setSharing(bool on)
{
    if (!on) {
        enabled_ = false;
        emit changed();
        co_return;
    }
    if (enabled_ || turningOn_)
        co_return;
    QPointer<LocationSharingSheetState> self(this);
    turningOn_ = true;
    // Copies: a call still waiting keeps its callable when the sheet goes.
    const std::function<QCoro::Task<bool>()> askConsent = services_.askConsent;
    const std::function<QCoro::Task<>(QString)> recordConsent = services_.recordConsent;
    const std::function<QCoro::Task<LocationPermission>()> requestPermission = services_.requestPermission;
    try {
        // Called directly, without a local copy, because it returns at once and nothing has been
        // awaited yet.
        if (!services_.hasConsented(args_.groupId)) {
            const bool agreed = co_await askConsent();
            if (!self)
                co_return;
            if (!agreed) {
                turningOn_ = false;
                emit changed();
                co_return;
            }
            // Stored before the permission is asked for, so a person who agrees but lacks the
            // permission is not asked for consent again next time. If storing fails, the exception
            // leaves the switch off.
            co_await recordConsent(args_.groupId);
            if (!self)
                co_return;
        }
        const LocationPermission permission = co_await requestPermission();
        if (!self)
            co_return;
        turningOn_ = false;
        if (isGranted(permission))
            enabled_ = true;
        else
            showBanner(permissionRequiredMessage());
        emit changed();
    } catch (...) {
        // Not caught for good: the caller logs it. The switch stays off.
        if (self) {
            turningOn_ = false;
            emit changed();
        }
        throw;
    }
}

void LocationSharingSheetState::selectEveryone()
{
    selectedUids_.clear();
    emit changed();
}

// removeOne() returns false when the uid was not in the list, and only then is it appended. From
// [a, b], toggling a leaves [b]; toggling b as well leaves an empty list, which means everyone.
void LocationSharingSheetState::toggleMember(const QString& uid)
{
    if (!selectedUids_.removeOne(uid))
        selectedUids_.append(uid);
    emit changed();
}

// Counts from now, not from the previous end: "+2h" tapped at 14:10 gives 16:10, and tapped again
// at 14:15 gives 16:15.
void LocationSharingSheetState::applyQuickUntil(EndPreset preset)
{
    if (preset != EndPreset::plus1h && preset != EndPreset::plus2h)
        preset = EndPreset::plus4h;
    shareUntil_ = now().addSecs(quickHours(preset) * kHour);
    endPreset_ = preset;
    emit changed();
}

// Converted to local time before the date is taken, since the day may differ. At 23:30 UTC in a
// UTC+2 zone it is already 01:30 the next day, and the end belongs to that day.
void LocationSharingSheetState::applyEndOfDay()
{
    shareUntil_ = QDateTime(now().toLocalTime().date(), QTime(23, 59));
    endPreset_ = EndPreset::endOfDay;
    emit changed();
}

// Both answers are collected before any field is written, so a cancel in the second dialog leaves
// the earlier end and its chip intact.
QCoro::Task<> LocationSharingSheetState::pickCustomUntil()
{
    QPointer<LocationSharingSheetState> self(this);
    const auto pickDate = services_.pickDate;
    const auto pickTime = services_.pickTime;
    const QDateTime current = now().toLocalTime();
    const QDateTime end = shareUntil_.toLocalTime();
    DatePickerOptions dateOptions;
    dateOptions.initial = end.date();
    dateOptions.first = current.date();
    dateOptions.last = current.addSecs(kCustomRangeSeconds).date();
    const std::optional<QDate> date = co_await pickDate(std::move(dateOptions));
    if (!self || !date)
        co_return;
    TimePickerOptions timeOptions;
    // Seconds are cut off here and again on the result, so a chosen end falls on a whole minute.
    timeOptions.initial = QTime(end.time().hour(), end.time().minute());
    const std::optional<QTime> time = co_await pickTime(std::move(timeOptions));
    if (!self || !time)
        co_return;
    shareUntil_ = QDateTime(*date, QTime(time->hour(), time->minute()));
    endPreset_ = EndPreset::custom;
    emit changed();
}

QCoro::Task<> LocationSharingSheetState::pickShareFrom()
{
    QPointer<LocationSharingSheetState> self(this);
    const auto pickDate = services_.pickDate;
    const auto pickTime = services_.pickTime;
    const QDateTime start = shareFrom_.toLocalTime();
    DatePickerOptions dateOptions;
    dateOptions.initial = start.date();
    // The slack matters just after midnight. For a sheet opened at 23:59:40 and a picker opened at
    // 00:00:20, the minute taken off gives 23:59:20, so the day of the current start can still be
    // chosen.
    dateOptions.first = now().addSecs(-kStartSlackSeconds).toLocalTime().date();
    dateOptions.last = shareUntil_.toLocalTime().date();
    const std::optional<QDate> date = co_await pickDate(std::move(dateOptions));
    if (!self || !date)
        co_return;
    TimePickerOptions timeOptions;
    timeOptions.initial = QTime(start.time().hour(), start.time().minute());
    const std::optional<QTime> time = co_await pickTime(std::move(timeOptions));
    if (!self || !time)
        co_return;
    shareFrom_ = QDateTime(*date, QTime(time->hour(), time->minute()));
    emit changed();
}

// Compares the switch with the stored record: on means a save, off after stored sharing means a
// stop, and off otherwise just closes. save() takes the disable path for both of the last two.
QString LocationSharingSheetState::buttonLabel() const
{
    if (enabled_)
        return QStringLiteral("Save & start sharing");
    if (args_.own && args_.own->sharingEnabled)
        return QStringLiteral("Stop sharing");
    return QStringLiteral("Close");
}

// The position is included only when the switch is on and the fix passes isUsableFix(); the
// choices and the time are filled in either way.
MemberLocation LocationSharingSheetState::buildRecord(const std::optional<DevicePositionFix>& fix) const
{
    MemberLocation record;
    // Empty: the repository writes the signed-in member's own document.
    record.uid = QString();
    // Without a real fix the record carries no position at all, so the
    // stored one (if any) stays rather than becoming 0, 0.
    if (enabled_ && fix && isUsableFix(fix->latitude, fix->longitude, fix->accuracy)) {
        record.lat = fix->latitude;
        record.lng = fix->longitude;
        record.accuracy = fix->accuracy;
        record.hasPosition = true;
    }
    record.sharingEnabled = enabled_;
    record.shareWithUids = selectedUids_;
    record.shareFrom = shareFrom_;
    record.shareUntil = shareUntil_;
    record.updatedAt = now();
    return record;
}

// saving_ turns a second press away while the first is in progress. A missing position does not
// stop the save, since buildRecord() accepts an empty fix.
QCoro::Task<> LocationSharingSheetState::save()
{
    if (saving_)
        co_return;
    QPointer<LocationSharingSheetState> self(this);
    saving_ = true;
    emit changed();
    const std::function<QCoro::Task<std::optional<DevicePositionFix>>()> currentPosition = services_.currentPosition;
    // Kept until after the try block so that success and failure share the same ending, which
    // clears saving_.
    std::exception_ptr failure;
    try {
        if (enabled_) {
            const std::optional<DevicePositionFix> fix = co_await currentPosition();
            if (!self)
                co_return;
            const MemberLocation record = buildRecord(fix);
            const std::function<QCoro::Task<>(MemberLocation, bool)> saveAction = args_.save;
            co_await saveAction(record, true);
        } else {
            const std::function<QCoro::Task<>()> disableAction = args_.disable;
            co_await disableAction();
        }
        if (!self)
            co_return;
        emit closeRequested();
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again because a slot on closeRequested() may have led to this object's destruction. A
    // failure that arrives after the sheet is gone is dropped here, without a log entry or banner.
    if (!self)
        co_return;
    if (failure) {
        log::logFailure(log::ui(), u"LocationSharingSheetState.save", failure);
        showBanner(saveFailedPrefix() + log::shownText(failure));
    }
    saving_ = false;
    emit changed();
}

QString LocationSharingSheetState::dateText(const QDateTime& when)
{
    return LocationSharingService::dateTimeText(when);
}

QString LocationSharingSheetState::permissionRequiredMessage()
{
    return QStringLiteral("Location permission is required. Please enable it in Settings.");
}

// Ends in a colon and a space because save() appends the error text directly.
QString LocationSharingSheetState::saveFailedPrefix() { return QStringLiteral("Failed to save location settings: "); }

} // namespace orvello
