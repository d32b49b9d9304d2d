#pragma once

#include "app/features/location/models/member_location.h"
#include "app/features/location/services/location_sharing_service.h"
#include "app/features/location/sheets/location_sharing_sheet.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace orvello {

// What the sheet asks of the device, the preferences and the person, so
// tests can answer without a position source or a dialog on screen.
struct LocationSharingSheetServices {
    std::function<QCoro::Task<LocationPermission>()> requestPermission;
    std::function<QCoro::Task<std::optional<DevicePositionFix>>()> currentPosition;
    // Both for the signed-in user: one account's agreement on a shared
    // computer does not speak for another's.
    std::function<bool(const QString& groupId)> hasConsented;
    std::function<QCoro::Task<>(QString groupId)> recordConsent;
    // True only for "I agree".
    std::function<QCoro::Task<bool>()> askConsent;
    std::function<QCoro::Task<std::optional<QDate>>(DatePickerOptions options)> pickDate;
    std::function<QCoro::Task<std::optional<QTime>>(TimePickerOptions options)> pickTime;
    // A short banner in the window's banner area.
    std::function<void(const QString& text)> banner;
    std::function<QDateTime()> now;

    // The device's position source, the stored consent, the app's dialogs
    // over `dialogParent` and the banner queue.
    static LocationSharingSheetServices standard(QWidget* dialogParent = nullptr);
};

// "My location sharing" without widgets: the switch, who may see the
// position, the window, and the press of the button. Nothing is written
// before the button is pressed.
class LocationSharingSheetState : public QObject {
    Q_OBJECT
public:
    // Which end chip shows as selected; it says nothing more about the end.
    enum class EndPreset { none, plus1h, plus2h, plus4h, endOfDay, custom };

    LocationSharingSheetState(LocationSharingSheetArgs args, LocationSharingSheetServices services,
        QObject* parent = nullptr);

    const QString& groupId() const { return args_.groupId; }
    const QList<std::pair<QString, QString>>& otherMembers() const { return args_.otherMembers; }
    bool showsShareWith() const { return !args_.otherMembers.isEmpty(); }

    bool isEnabled() const { return enabled_; }
    // Switching on asks for consent (once per group and user) and for the
    // location permission; switching off is at once.
    QCoro::Task<> setSharing(bool on);

    // Empty for everyone; otherwise in the order the members were picked.
    const QStringList& selectedUids() const { return selectedUids_; }
    bool isSelected(const QString& uid) const { return selectedUids_.contains(uid); }
    void selectEveryone();
    void toggleMember(const QString& uid);

    const QDateTime& shareFrom() const { return shareFrom_; }
    const QDateTime& shareUntil() const { return shareUntil_; }
    EndPreset endPreset() const { return endPreset_; }
    // "+1h", "+2h", "+4h": counted from the time of the tap, however often
    // the chip is tapped.
    void applyQuickUntil(EndPreset preset);
    // Today at 23:59 local time.
    void applyEndOfDay();
    // A date within the next 30 days, then a time; a cancel at either step
    // changes nothing. An end already past is accepted.
    QCoro::Task<> pickCustomUntil();
    // A date from yesterday-ish to the end, then a time. The end is not
    // checked here: the save refuses an end before the start.
    QCoro::Task<> pickShareFrom();

    bool isSaving() const { return saving_; }
    QString buttonLabel() const;
    // Hands the record to the screen (switch on) or stops sharing (switch
    // off). Closes the sheet on success; otherwise a banner says why and
    // every choice stays.
    QCoro::Task<> save();
    // The record a save with the switch on hands over, given the fix.
    MemberLocation buildRecord(const std::optional<DevicePositionFix>& fix) const;

    static QString dateText(const QDateTime& when);
    static QString permissionRequiredMessage();
    static QString saveFailedPrefix();

signals:
    void changed();
    void closeRequested();

private:
    QDateTime now() const;
    void showBanner(const QString& text) const;

    LocationSharingSheetArgs args_;
    LocationSharingSheetServices services_;
    bool enabled_ = false;
    QStringList selectedUids_;
    QDateTime shareFrom_;
    QDateTime shareUntil_;
    EndPreset endPreset_ = EndPreset::none;
    bool saving_ = false;
    // A switch-on waiting for its dialog or permission; a second press
    // while it waits would ask twice.
    bool turningOn_ = false;
};

} // namespace orvello
