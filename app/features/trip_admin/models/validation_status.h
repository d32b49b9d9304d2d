#pragma once

#include "platform/docstore/value.h"

#include <QString>

namespace orvello {

// Who entered a section of a trip member record, stored by name as the
// values of its `dataValidation` map.
enum class ValidationStatus {
    // The member entered it; also what a section without an entry counts as.
    selfEntered,
    // A group admin entered it on the member's behalf; it waits for the
    // member's confirmation.
    adminEntered,
    // The member confirmed what an admin entered.
    memberValidated,
};

QString validationStatusName(ValidationStatus status);
// Any value but the names of the other two, null included, reads as
// selfEntered.
ValidationStatus validationStatusFrom(const docstore::Value& value);

} // namespace orvello
