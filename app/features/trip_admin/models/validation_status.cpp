/*
 * Converts a validation status to its stored name and back, falling back to selfEntered for
 * whatever it cannot match.
 */
#include "app/features/trip_admin/models/validation_status.h"

#include "app/shared/models/document_fields.h"

#include <array>

namespace orvello {

namespace {
// Paired with the enumerators by position, so both lists must keep one order: adminEntered is at
// index 1 in each.
constexpr std::array<const char*, 3> kNames {"selfEntered", "adminEntered", "memberValidated"};
} // namespace

QString validationStatusName(ValidationStatus status) { return fields::enumName(kNames, status); }

ValidationStatus validationStatusFrom(const docstore::Value& value)
{
    if (!value.isString())
        return ValidationStatus::selfEntered;
    return fields::enumFromName<ValidationStatus>(kNames, value.toString()).value_or(ValidationStatus::selfEntered);
}

} // namespace orvello
