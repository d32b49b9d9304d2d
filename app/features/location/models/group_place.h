#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// A named place of a group with an arrival radius,
// groups/{groupId}/places/{placeId}.
class GroupPlace {
public:
    static constexpr double kDefaultRadiusMetres = 200;

    // The document id; empty while not yet stored.
    QString id;
    QString name;
    double lat = 0;
    double lng = 0;
    double radiusMetres = kDefaultRadiusMetres;
    bool notifyOnArrival = true;
    QString createdBy;
    QDateTime createdAt;

    // None without a name, lat or lng, or with a value of the wrong type in
    // any key: the live list of places then leaves it out.
    static std::optional<GroupPlace> fromFirestore(const QString& documentId, const docstore::Map& data);
    // name, lat, lng, radiusMetres, notifyOnArrival, createdBy and createdAt
    // (server time); never the id or the record's own creation time.
    docstore::Map toFirestore() const;

    friend bool operator==(const GroupPlace&, const GroupPlace&) = default;
};

} // namespace orvello
