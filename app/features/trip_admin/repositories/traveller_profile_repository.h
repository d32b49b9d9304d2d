#pragma once

#include "app/shared/services/store_access.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// The signed-in user's own traveller profile, users/{uid}/traveller_profile/data.
// So far only what a trip group's clean-up needs of it.
class TravellerProfileRepository {
public:
    explicit TravellerProfileRepository(CurrentUserId currentUserId = {});

    // Forgets which profile sections went to the group; other groups'
    // entries stay. Fails when nobody is signed in or the profile does not
    // exist.
    QCoro::Task<> removeGroupFromSharing(QString groupId) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
