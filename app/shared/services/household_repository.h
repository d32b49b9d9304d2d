#pragma once

#include "app/shared/models/household.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// households/{id} and the household link in the creator's user document.
// A light object on the app's store: make one where it is needed. The
// signed-in user is asked of the account service at every call, and every
// operation fails without one.
class HouseholdRepository {
public:
    HouseholdRepository() = default;

    // Writes a new household with the signed-in user as its creator and only
    // member, then links it from users/{uid}.householdId (merged, with
    // updatedAt). The name is stored as given. Returns the new id.
    QCoro::Task<QString> createHousehold(QString name) const;

    // None when the document does not exist. A read failure, a malformed id
    // and a field stored with the wrong type are thrown as store errors.
    QCoro::Task<std::optional<Household>> getHousehold(QString id) const;
};

} // namespace orvello
