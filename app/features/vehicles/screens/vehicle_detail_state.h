#pragma once

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/features/vehicles/models/vehicle_entry.h"
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/screens/vehicles_screen_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/banner_queue.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// Which rules a date's colour follows: the status of an MOT and of road tax
// can override the days, insurance has no status.
enum class VehicleDateKind { mot, tax, insurance };

// The colour of a renewal date on the detail screen. Unlike the list's
// pills, red covers the last seven days before the date as well; a missing
// date is grey whatever the status says.
VehicleStatusColour vehicleDetailDateColour(const std::optional<QDateTime>& date,
    const std::optional<QString>& status, VehicleDateKind kind, const QDateTime& now);

// What the insurance editor works on: copies of the five values, the cost
// as the text in its field. Nothing here is stored until the screen saves.
class VehicleInsuranceDraft {
public:
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> expiryDate;
    QString company;
    QString policyNumber;
    QString costText;

    // The cost is pre-filled in `numberFormat` (see UserRepository), so that
    // saving it unchanged keeps the amount.
    static VehicleInsuranceDraft of(const VehicleEntry& vehicle, const QString& numberFormat);

    // Where each date's picker opens: the start at the start or today; the
    // expiry at the expiry, else a year after the start, else today.
    QDate startPickerDate(const QDate& today) const;
    QDate expiryPickerDate(const QDate& today) const;
    // Picking a start while the expiry is empty also fills the expiry a year
    // on; a set expiry is left alone.
    void pickStart(const QDate& date);
    void pickExpiry(const QDate& date);

    // The range both pickers offer: 1 January ten years back to 1 January
    // ten years ahead.
    static QDate firstSelectable(const QDate& today);
    static QDate lastSelectable(const QDate& today);
    // The same month and day of the next year; a day that month lacks rolls
    // into the next one (29 February becomes 1 March).
    static QDate oneYearLater(const QDate& date);
    // The cost field's text as an amount read in `numberFormat`; empty or
    // unreadable text is no cost.
    static std::optional<double> parsedCost(const QString& text, const QString& numberFormat);
};

// The line under an MOT or road-tax title.
struct VehicleRenewalLine {
    QString text{};
    // Muted rather than in the date's colour.
    bool muted = true;
    VehicleStatusColour colour = VehicleStatusColour::grey;
    bool showsDot = false;
};

// The insurance row's texts.
struct VehicleInsuranceLines {
    // Company and policy; empty when neither is set.
    QString detailsLine{};
    // Cost and expiry; empty when neither is set.
    QString termsLine{};
    // The terms line in the expiry's colour, and the dot, only with an
    // expiry date.
    bool termsMuted = true;
    VehicleStatusColour colour = VehicleStatusColour::grey;
    bool showsDot = false;
    bool notSet = false;
    // "Edit" or "Add"; the button only for a stored record.
    QString buttonText{};
    bool showsButton = false;
};

struct VehicleInfoRow {
    QString label{};
    QString value{};

    friend bool operator==(const VehicleInfoRow&, const VehicleInfoRow&) = default;
};

// What the registry card offers beside its title.
enum class VehicleDvlaControl { busy, lookUp, refresh };

// What the screen asks of the person; the view fills these with the app's
// dialogs, banner queue and navigator, tests answer directly.
struct VehicleDetailPrompts {
    // The editor on a copy of the values; the values as the person left
    // them on "Save", empty when closed any other way.
    std::function<QCoro::Task<std::optional<VehicleInsuranceDraft>>(VehicleInsuranceDraft draft)> editInsurance{};
    // true only for the red "Delete".
    std::function<QCoro::Task<bool>(QString message)> confirmDelete{};
    std::function<void(BannerRequest request)> showBanner{};
    // Back to the vehicles screen.
    std::function<void()> closeScreen{};
};

// What the screen reads besides the repository; tests replace it to answer
// or fail a look-up.
struct VehicleDetailBackend {
    // The registry's record for a registration, as DvlaService::lookup
    // answers it.
    std::function<QCoro::Task<QVariantMap>(QString registration)> lookup{};
    // The signed-in user's number format, for the insurance cost; none
    // keeps "ukUs".
    std::function<QCoro::Task<QString>()> getNumberFormat{};
};

VehicleDetailBackend defaultVehicleDetailBackend();

// The vehicle detail screen without its widgets: the working copy, the
// busy flag, what each card shows, and the look-up, insurance save and
// delete. The record is never read live: the copy changes only after a
// look-up or a saved insurance edit.
class VehicleDetailState : public QObject {
    Q_OBJECT
public:
    VehicleDetailState(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId,
        VehicleRepository repo = {}, VehicleDetailBackend backend = defaultVehicleDetailBackend(),
        QObject* parent = nullptr);
    ~VehicleDetailState() override;

    void setPrompts(VehicleDetailPrompts prompts) { prompts_ = std::move(prompts); }

    // Once shown: reads the user's number format; registry data never
    // fetched, or older than 365 whole days, is looked up again as soon as
    // the event loop is back. Once.
    void start();

    const VehicleEntry& vehicle() const { return vehicle_; }
    bool isBusy() const { return busy_; }
    // "ukUs" until the user's own has been read.
    const QString& numberFormat() const { return numberFormat_; }
    bool isNetWorthLinked() const { return isNetWorthLinked_; }
    const std::optional<QString>& netWorthItemId() const { return netWorthItemId_; }

    // The header card.
    QString title() const { return vehicle_.vrn; }
    QString nameLine() const;
    // The nickname under a make; only for a standalone vehicle.
    std::optional<QString> nicknameLine() const;
    bool showsNetWorthBadge() const { return isNetWorthLinked_; }
    // Only a standalone vehicle can be deleted here.
    bool canDelete() const { return !isNetWorthLinked_; }

    // The renewal card.
    VehicleRenewalLine motLine() const;
    VehicleRenewalLine taxLine() const;
    VehicleInsuranceLines insuranceLines() const;

    // The registry card.
    std::optional<QString> lastUpdatedText() const;
    VehicleDvlaControl dvlaControl() const;
    bool showsDvlaHint() const { return !busy_ && !vehicle_.dvlaData; }
    std::vector<VehicleInfoRow> infoRows() const;

    QString deleteMessage() const;

    // Fetches the registry data and stores it (see the Part's rules for a
    // net-worth vehicle); a failure shows its message and changes nothing.
    // Nothing while a look-up runs.
    QCoro::Task<> lookUp();
    // Opens the editor and, on "Save", stores the five values.
    QCoro::Task<> editInsurance();
    // The editor's save: empty texts and an unreadable cost are absent. A
    // failed write leaves the copy as it was, without a message. The cost
    // is read in the user's number format.
    QCoro::Task<> saveInsurance(VehicleInsuranceDraft draft);
    // Asks, deletes the record and closes the screen.
    QCoro::Task<> deleteVehicle();

    // The rules themselves, for the view and for tests.
    static bool isStale(const std::optional<QDateTime>& fetchedAt, const QDateTime& now);
    // "5 Mar 2026".
    static QString dateText(const QDateTime& date);
    static QString formatYearMonth(const std::optional<QString>& stored);
    static std::optional<QString> motSummary(const DvlaVehicleData& data);
    static std::optional<QString> taxSummary(const DvlaVehicleData& data);
    static VehicleRenewalLine renewalLine(const VehicleEntry& vehicle, VehicleDateKind kind, const QDateTime& now);
    static VehicleInsuranceLines insuranceLines(const VehicleEntry& vehicle, const QDateTime& now);
    static std::vector<VehicleInfoRow> infoRows(const DvlaVehicleData& data);
    static std::vector<HelpSection> helpSections();

signals:
    // The copy or the busy flag changed: the cards redraw.
    void changed();

private:
    QCoro::Task<> saveInsuranceIn(VehicleInsuranceDraft draft, QString numberFormat);

    VehicleEntry vehicle_;
    bool isNetWorthLinked_ = false;
    std::optional<QString> netWorthItemId_;
    VehicleRepository repo_;
    VehicleDetailBackend backend_;
    VehicleDetailPrompts prompts_;
    QString numberFormat_ = QStringLiteral("ukUs");
    bool busy_ = false;
    bool started_ = false;
};

} // namespace orvello
