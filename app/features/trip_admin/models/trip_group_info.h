#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// What every member of a trip group should know: who leads it, how the
// group keeps in touch, and what to do in an emergency. One document per
// group (trip_info/data), so it has no id of its own.
class TripGroupInfo {
public:
    std::optional<QString> groupLeadUid;
    std::optional<QString> groupLeaderName;
    std::optional<QString> groupLeaderPhone;
    std::optional<QString> groupLeaderEmail;
    std::optional<QString> groupLeaderWhatsApp;
    std::optional<QString> roomSharing;
    // Each a location or a description.
    QStringList emergencyMeetingPoints;
    std::optional<QString> whatsappGroup;
    std::optional<QString> communicationPlan;
    std::optional<QString> localEmbassy;
    std::optional<QString> powerAdapterType;
    std::optional<int> headcount;

    // Unset fields write no key; the meeting points are always written.
    // The record replaces the stored document, so what is unset here is
    // removed there.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as
    // unset (no meeting points).
    static TripGroupInfo fromMap(const docstore::Map& map);

    friend bool operator==(const TripGroupInfo&, const TripGroupInfo&) = default;
};

} // namespace orvello
