#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/vehicles/models/renewal_alert.h"
#include "app/features/vehicles/models/vehicle_entry.h"
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/shared/help/help_section.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What a status pill's colour tells.
enum class VehicleStatusColour {
    grey, // nothing to show
    green, // in order, more than 30 days left
    amber, // 30 days or fewer left
    red, // expired, untaxed or not valid
    orange, // declared off the road
};

QColor vehicleStatusColour(VehicleStatusColour colour);

// Whole days from `now` to `date`, truncated toward zero: anything under 24
// hours either side is 0.
qint64 vehicleDayCount(const QDateTime& now, const QDateTime& date);

QString vehicleMotPillLabel(const VehicleEntry& vehicle);
VehicleStatusColour vehicleMotPillColour(const VehicleEntry& vehicle, const QDateTime& now);
QString vehicleTaxPillLabel(const VehicleEntry& vehicle);
VehicleStatusColour vehicleTaxPillColour(const VehicleEntry& vehicle, const QDateTime& now);
// The tile's title: the registry's make, else the nickname, else the
// registration.
QString vehicleTileTitle(const VehicleEntry& vehicle);
// One line of the renewal banner ("AB12CDE · MOT expires in 3 days").
QString vehicleAlertLine(const RenewalAlert& alert);

// Opens the detail screen and resolves when it closes. The screen pushes it
// through the registry; tests hand in their own.
using VehicleDetailOpener =
    std::function<QCoro::Task<>(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId)>;

// The vehicles screen's data: the net-worth cars and campervans that carry
// a registration, the standalone vehicle records, the records linked to
// net-worth items, and the renewal alerts of both kinds. Both live lists
// are followed until the state closes; a failing stream leaves the lists as
// they were, without a message.
class VehiclesScreenState : public QObject {
    Q_OBJECT
public:
    explicit VehiclesScreenState(NetWorthRepository netWorth = {}, VehicleRepository vehicles = {},
        QObject* parent = nullptr);
    ~VehiclesScreenState() override;

    // Both subscriptions; once.
    void start();
    void close();

    void setDetailOpener(VehicleDetailOpener opener) { detailOpener_ = std::move(opener); }

    const std::vector<NetWorthItem>& netWorthVehicles() const { return netWorthVehicles_; }
    const std::vector<VehicleEntry>& standaloneVehicles() const { return standalone_; }
    const QHash<QString, VehicleEntry>& linkedRecords() const { return linked_; }
    const std::vector<RenewalAlert>& alerts() const { return alerts_; }

    bool isEmpty() const { return netWorthVehicles_.empty() && standalone_.empty(); }
    // "My Vehicles" heads the standalone section only under the net-worth one.
    bool showsStandaloneHeading() const { return !netWorthVehicles_.empty() && !standalone_.empty(); }

    // A delivery of either stream. Tests and screenshots feed them directly.
    void applyItems(const std::vector<NetWorthItem>& items);
    void applyVehicles(const std::vector<VehicleEntry>& vehicles);

    // The in-memory record a net-worth vehicle is shown and checked through.
    VehicleEntry syntheticEntry(const NetWorthItem& item) const;

    // A tile or banner line was chosen. Each resolves once the detail screen
    // has closed (at once when there is nothing to open).
    QCoro::Task<> openStandalone(VehicleEntry vehicle);
    // Opens the item's linked record as stored, or a fresh in-memory entry
    // when it has none yet; a failed read of the record ends the action
    // silently.
    QCoro::Task<> openNetWorth(NetWorthItem item);
    QCoro::Task<> openFromAlert(RenewalAlert alert);

    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    void rebuildAlerts();
    QCoro::Task<> openDetail(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId);

    NetWorthRepository netWorth_;
    VehicleRepository vehicles_;
    VehicleDetailOpener detailOpener_;
    std::vector<NetWorthItem> netWorthVehicles_;
    std::vector<VehicleEntry> standalone_;
    QHash<QString, VehicleEntry> linked_;
    std::vector<RenewalAlert> alerts_;
    NetWorthItemsStream itemsSubscription_;
    docstore::ListenerRegistration vehiclesSubscription_;
    bool started_ = false;
    bool closed_ = false;
};

} // namespace orvello
