#pragma once

#include "app/shared/models/user.h"

#include <QString>

namespace orvello {

// What one viewer may see of a profile, by the owner's sharing mode,
// exclusions and per-field visibility. A pure function of its inputs.
class ProfileProjectionService {
public:
    // The owner viewing their own profile gets the same projection as anyone.
    static User project(const User& user, const QString& viewerUid);
};

} // namespace orvello
