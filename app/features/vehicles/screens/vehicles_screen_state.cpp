/*
 * Holds the data behind the vehicles screen and the rules that turn a record into pill labels,
 * colours, titles and alert lines. start() subscribes to two streams; each delivery replaces what
 * came before, rebuilds the alerts and emits changed(). Records linked to a net-worth item are
 * kept by item id and merged into that item by syntheticEntry() instead of being listed on their
 * own. The open methods are coroutines that may resume after the state is gone, so they work with
 * guarded pointers and copies. Once close() has run, deliveries are ignored and start() does
 * nothing.
 */
#include "app/features/vehicles/screens/vehicles_screen_state.h"

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"

#include <QPointer>
#include <QVariant>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

bool vehiclesScreenIsVehicleItem(const NetWorthItem& item)
{
    // Any registration counts, the empty one included: the item says it is
    // a vehicle, and the detail screen is where it gets a proper one.
    return (item.type == NetWorthItemType::car || item.type == NetWorthItemType::campervan) && item.assetDetails
        && item.assetDetails->vrn.has_value();
}

// In whole days, 31 is green, 30 and 0 are amber, and -1 is red. Since vehicleDayCount()
// truncates, a date 30 days and 23 hours ahead is already amber, and one that passed 23 hours ago
// counts as 0 and is still amber.
VehicleStatusColour vehiclesScreenByDays(qint64 days)
{
    if (days > 30)
        return VehicleStatusColour::green;
    if (days >= 0)
        return VehicleStatusColour::amber;
    return VehicleStatusColour::red;
}

// The opener used unless setDetailOpener() replaces it. Parameters are taken by value because the
// coroutine frame then owns them across the suspension. For a standalone vehicle the item id key
// is left out of the map entirely.
QCoro::Task<> vehiclesScreenPushDetail(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> itemId)
{
    QVariantMap params {
        {u"vehicle"_s, QVariant::fromValue(vehicle)},
        {u"isNetWorthLinked"_s, isNetWorthLinked},
    };
    if (itemId)
        params.insert(u"netWorthItemId"_s, *itemId);
    static_cast<void>(co_await ScreenRegistry::instance().push(screens::kVehicleDetail, std::move(params)));
}

} // namespace

QColor vehicleStatusColour(VehicleStatusColour colour)
{
    // The standard Material hues, so the pills read the same as the detail
    // screen's dates.
    switch (colour) {
    case VehicleStatusColour::grey:
        return QColor(0x9E9E9E);
    case VehicleStatusColour::green:
        return QColor(0x4CAF50);
    case VehicleStatusColour::amber:
        return QColor(0xFFC107);
    case VehicleStatusColour::red:
        return QColor(0xF44336);
    case VehicleStatusColour::orange:
        return QColor(0xFF9800);
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here.
    return QColor(0x9E9E9E);
}

// Measures elapsed time, not calendar dates. The divisor is 24 × 60 × 60 × 1000 milliseconds, so
// 36 hours ahead gives 1, 12 hours ago gives 0 and 36 hours ago gives -1.
qint64 vehicleDayCount(const QDateTime& now, const QDateTime& date)
{
    // Integer division truncates toward zero, as the count must.
    return now.msecsTo(date) / 86'400'000;
}

QString vehicleMotPillLabel(const VehicleEntry& vehicle)
{
    const std::optional<QString> status = vehicle.dvlaData ? vehicle.dvlaData->motStatus : std::nullopt;
    // An empty optional is unequal to any string, so missing data and unfamiliar statuses both
    // fall through to the dash.
    if (status == u"Valid"_s)
        return u"MOT ✓"_s;
    if (status == u"Not valid"_s)
        return u"MOT ✗"_s;
    return u"MOT –"_s;
}

// The status decides first, and the date only grades "Valid". "Not valid" is red even without a
// date, while "Valid" without a date, or a date without a status, is grey. "Valid" with 12 days
// left is amber.
VehicleStatusColour vehicleMotPillColour(const VehicleEntry& vehicle, const QDateTime& now)
{
    const std::optional<QString> status = vehicle.dvlaData ? vehicle.dvlaData->motStatus : std::nullopt;
    const std::optional<QDateTime> expiry = vehicle.dvlaData ? vehicle.dvlaData->motExpiryDate : std::nullopt;
    if (!status && !expiry)
        return VehicleStatusColour::grey;
    if (status == u"Not valid"_s)
        return VehicleStatusColour::red;
    if (status != u"Valid"_s || !expiry)
        return VehicleStatusColour::grey;
    return vehiclesScreenByDays(vehicleDayCount(now, *expiry));
}

// The dash is kept for a missing status; any text other than "SORN" or "Taxed" gets the cross.
QString vehicleTaxPillLabel(const VehicleEntry& vehicle)
{
    const std::optional<QString> status = vehicle.dvlaData ? vehicle.dvlaData->taxStatus : std::nullopt;
    if (!status)
        return u"Tax –"_s;
    if (*status == u"SORN"_s)
        return u"SORN"_s;
    if (*status == u"Taxed"_s)
        return u"Tax ✓"_s;
    return u"Tax ✗"_s;
}

// Only "Taxed" looks at the due date: 45 days ahead is green, 2 days past is red. SORN is orange
// whatever the date, and a status not named here is grey.
VehicleStatusColour vehicleTaxPillColour(const VehicleEntry& vehicle, const QDateTime& now)
{
    const std::optional<QString> status = vehicle.dvlaData ? vehicle.dvlaData->taxStatus : std::nullopt;
    const std::optional<QDateTime> due = vehicle.dvlaData ? vehicle.dvlaData->taxDueDate : std::nullopt;
    if (!status)
        return VehicleStatusColour::grey;
    if (*status == u"SORN"_s)
        return VehicleStatusColour::orange;
    if (*status == u"Untaxed"_s || *status == u"Not Taxed for on Road Use"_s)
        return VehicleStatusColour::red;
    if (*status != u"Taxed"_s || !due)
        return VehicleStatusColour::grey;
    return vehiclesScreenByDays(vehicleDayCount(now, *due));
}

// For a net-worth vehicle the nickname is the item's name, put there by syntheticEntry(), so that
// name shows only when no make is known.
QString vehicleTileTitle(const VehicleEntry& vehicle)
{
    if (vehicle.dvlaData && vehicle.dvlaData->make)
        return *vehicle.dvlaData->make;
    if (vehicle.customName)
        return *vehicle.customName;
    return vehicle.vrn;
}

QString vehicleAlertLine(const RenewalAlert& alert)
{
    QString type;
    switch (alert.type) {
    case RenewalType::mot:
        type = u"MOT"_s;
        break;
    case RenewalType::tax:
        type = u"Road Tax"_s;
        break;
    case RenewalType::insurance:
        type = u"Insurance"_s;
        break;
    }
    // The sign picks the wording, so the number is printed without it: -1 reads "expired 1 day
    // ago", 0 reads "expires in 0 days" and 5 reads "expires in 5 days".
    const int n = alert.daysUntil < 0 ? -alert.daysUntil : alert.daysUntil;
    const QString count = n == 1 ? u"1 day"_s : QString::number(n) + u" days"_s;
    if (alert.daysUntil >= 0)
        return alert.vrn + u" · "_s + type + u" expires in "_s + count;
    return alert.vrn + u" · "_s + type + u" expired "_s + count + u" ago"_s;
}

VehiclesScreenState::VehiclesScreenState(NetWorthRepository netWorth, VehicleRepository vehicles, QObject* parent)
    : QObject(parent)
    , netWorth_(std::move(netWorth))
    , vehicles_(std::move(vehicles))
    , detailOpener_(vehiclesScreenPushDetail)
{
}

VehiclesScreenState::~VehiclesScreenState() = default;

void VehiclesScreenState::start()
{
    if (started_ || closed_)
        return;
    started_ = true;
    const QPointer<VehiclesScreenState> self(this);
    // Neither stream reports its failures: the lists stay as last received.
    try {
        // Both callbacks hold a guarded pointer, so a delivery after the state is deleted does
        // nothing. Only this subscription is inside the try block: if it throws a standard
        // exception, the vehicle stream below is still subscribed and standalone vehicles still
        // appear.
        itemsSubscription_ = netWorth_.streamMyItems([self](const std::vector<NetWorthItem>& items) {
            if (self)
                self->applyItems(items);
        });
    } catch (const std::exception&) {
        // Nobody signed in: no net-worth vehicles to show.
    }
    vehiclesSubscription_ = vehicles_.streamAllVehicles([self](const std::vector<VehicleEntry>& vehicles) {
        if (self)
            self->applyVehicles(vehicles);
    });
}

void VehiclesScreenState::close()
{
    if (closed_)
        return;
    // Set before the subscriptions are cancelled, so a delivery arriving in the meantime is
    // dropped by applyItems() or applyVehicles().
    closed_ = true;
    itemsSubscription_.cancel();
    vehiclesSubscription_.remove();
}

// Each delivery counts as the full list, so a vehicle missing from it disappears. The alerts are
// rebuilt before changed() is emitted because the screen reads them while handling the signal.
void VehiclesScreenState::applyItems(const std::vector<NetWorthItem>& items)
{
    if (closed_)
        return;
    netWorthVehicles_.clear();
    for (const NetWorthItem& item : items) {
        if (vehiclesScreenIsVehicleItem(item))
            netWorthVehicles_.push_back(item);
    }
    rebuildAlerts();
    emit changed();
}

// Sorts the records by whether they name a net-worth item. A linked record whose item is not among
// netWorthVehicles_ stays in linked_ but is not listed and gives no alert.
void VehiclesScreenState::applyVehicles(const std::vector<VehicleEntry>& vehicles)
{
    if (closed_)
        return;
    standalone_.clear();
    linked_.clear();
    // The stream is newest first, so of several records naming one item the
    // oldest is entered last and stays.
    for (const VehicleEntry& vehicle : vehicles) {
        if (vehicle.linkedNetWorthItemId)
            linked_.insert(*vehicle.linkedNetWorthItemId, vehicle);
        else
            standalone_.push_back(vehicle);
    }
    rebuildAlerts();
    emit changed();
}

VehicleEntry VehiclesScreenState::syntheticEntry(const NetWorthItem& item) const
{
    // The linked record as it is, so whatever it holds reaches the pills
    // and alerts; only what the item itself owns is taken from the item.
    VehicleEntry entry;
    const auto found = linked_.constFind(item.id);
    if (found != linked_.constEnd())
        entry = found.value();
    else
        entry.createdAt = Clock::now();
    // The item's registration replaces the linked record's. It is normalised here, and
    // openFromAlert() relies on the same form when it matches an alert to an item.
    entry.vrn = normalisedRegistration(item.assetDetails && item.assetDetails->vrn ? *item.assetDetails->vrn : QString());
    entry.customName = item.name;
    entry.linkedNetWorthItemId = item.id;
    return entry;
}

// Net-worth vehicles go in as merged entries, so a linked record's data is checked under the
// item's own registration. Call this after any change to netWorthVehicles_, linked_ or
// standalone_, or the banner goes stale.
void VehiclesScreenState::rebuildAlerts()
{
    std::vector<VehicleEntry> all;
    all.reserve(netWorthVehicles_.size() + standalone_.size());
    for (const NetWorthItem& item : netWorthVehicles_)
        all.push_back(syntheticEntry(item));
    all.insert(all.end(), standalone_.begin(), standalone_.end());
    alerts_ = buildRenewalAlerts(all);
}

QCoro::Task<> VehiclesScreenState::openDetail(
    VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId)
{
    // A copy of the opener: the state may be gone by the time it resolves.
    const VehicleDetailOpener opener = detailOpener_;
    // With an empty opener the task ends at once and nothing is opened.
    if (opener)
        co_await opener(std::move(vehicle), isNetWorthLinked, std::move(netWorthItemId));
}

QCoro::Task<> VehiclesScreenState::openStandalone(VehicleEntry vehicle)
{
    const QPointer<VehiclesScreenState> self(this);
    co_await openDetail(std::move(vehicle), false, std::nullopt);
    // The lists are untouched here; the signal makes the screen redraw, which brings the day-based
    // colours up to date.
    if (self)
        emit self->changed();
}

// Reads the linked record, opens the detail screen, then reads the record again. The state may be
// deleted or closed during each wait, so self is checked before members are used again, and the
// reads go through a local copy of the repository.
QCoro::Task<> VehiclesScreenState::openNetWorth(NetWorthItem item)
{
    const QPointer<VehiclesScreenState> self(this);
    const VehicleRepository repository = vehicles_;
    const QString vrn
        = normalisedRegistration(item.assetDetails && item.assetDetails->vrn ? *item.assetDetails->vrn : QString());
    // Read rather than taken from the stream, which may not have delivered
    // yet: the detail screen gets the stored record unchanged, with the
    // record's own nickname.
    std::optional<VehicleEntry> record;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<VehicleEntry>> reading = repository.findByNetWorthItemId(item.id);
        record = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The action ends without a message; the log keeps why.
        log::logFailure(log::ui(), u"VehiclesScreen.openNetWorth", failure);
        co_return;
    }
    if (!self || self->closed_)
        co_return;
    VehicleEntry vehicle;
    // A stored record goes on as it is, unlike in syntheticEntry(), which overrides its name and
    // registration. Without one, an entry is filled in from the item; nothing is stored here.
    if (record) {
        vehicle = std::move(*record);
    } else {
        vehicle.vrn = vrn;
        vehicle.customName = item.name;
        vehicle.linkedNetWorthItemId = item.id;
        vehicle.createdAt = Clock::now();
    }
    QCoro::Task<> opening = self->openDetail(std::move(vehicle), true, item.id);
    co_await std::move(opening);
    if (!self || self->closed_)
        co_return;

    // The detail screen's first look-up may have stored the linked record.
    std::optional<VehicleEntry> again;
    try {
        QCoro::Task<std::optional<VehicleEntry>> rereading = repository.findByNetWorthItemId(item.id);
        again = co_await std::move(rereading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::logFailure(log::ui(), u"VehiclesScreen.openNetWorth", failure);
        co_return;
    }
    if (!self || self->closed_)
        co_return;
    // Entered directly so that the coming redraw shows the record without waiting for the stream,
    // whose next delivery refills linked_ anyway. If the read finds nothing, the existing entry is
    // kept.
    if (again)
        self->linked_.insert(item.id, *again);
    self->rebuildAlerts();
    emit self->changed();
}

// Looks the vehicle up by registration, standalone records first, so one of those wins if an item
// has the same registration. If the vehicle has gone since the line was drawn, the task ends
// without opening anything.
QCoro::Task<> VehiclesScreenState::openFromAlert(RenewalAlert alert)
{
    for (const VehicleEntry& vehicle : standalone_) {
        if (vehicle.vrn == alert.vrn) {
            // The vehicle is copied into the called coroutine, and co_return follows directly: the
            // list may have been replaced while the detail screen was open, so the loop must not
            // continue.
            co_await openStandalone(vehicle);
            co_return;
        }
    }
    for (const NetWorthItem& item : netWorthVehicles_) {
        // The item keeps its registration as entered, while its alert was built from the
        // normalised form, so it has to be normalised before comparing.
        if (item.assetDetails && item.assetDetails->vrn && normalisedRegistration(*item.assetDetails->vrn) == alert.vrn) {
            co_await openNetWorth(item);
            co_return;
        }
    }
}

// Static because the text depends on nothing the state holds; the screen passes it to its header
// while building.
std::vector<HelpSection> VehiclesScreenState::helpSections()
{
    return {
        {u"directions_car"_s, u"Your Vehicles"_s,
            u"All tracked vehicles are listed here. Vehicles linked from My Net Worth appear in their own section alongside any standalone vehicles you have added."_s},
        {u"label"_s, u"Status Pills"_s,
            u"Each vehicle card shows colour-coded pills for MOT, road tax, and insurance — green for current, amber for expiring within 30 days, red for expired or missing."_s},
        {u"notifications_active"_s, u"Renewal Alerts"_s,
            u"A banner at the top highlights any renewals due within the next 30 days so you never miss an important deadline."_s},
        {u"add_circle"_s, u"Adding a Vehicle"_s,
            u"Tap + to add a new standalone vehicle. Enter the registration number — DVLA data is fetched automatically — then add a nickname if you prefer."_s},
    };
}

} // namespace orvello
