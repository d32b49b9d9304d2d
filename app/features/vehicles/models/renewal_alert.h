#pragma once

#include "app/features/vehicles/models/vehicle_entry.h"

#include <QString>

#include <vector>

namespace orvello {

enum class RenewalType { mot, tax, insurance };

// A renewal that is due within a month or has passed.
class RenewalAlert {
public:
    QString vrn;
    RenewalType type = RenewalType::mot;
    // Whole days from today's midnight to the date: 0 today, negative once
    // passed.
    int daysUntil = 0;

    friend bool operator==(const RenewalAlert&, const RenewalAlert&) = default;
};

// Every MOT expiry, road-tax due date and insurance expiry of `vehicles`
// that is 30 days or fewer away (however long ago it passed), most overdue
// first; alerts due on the same day keep the vehicles' order and, within a
// vehicle, MOT, tax, insurance. Today is the clock's local date.
std::vector<RenewalAlert> buildRenewalAlerts(const std::vector<VehicleEntry>& vehicles);

} // namespace orvello
