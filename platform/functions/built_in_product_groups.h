#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <vector>

namespace platform {

// One of the ten built-in aisles as systemProductGroups stores it.
struct BuiltInProductGroup {
    QString id;
    // `name`, `sortOrder`, `items` and `isSystem` (true).
    docstore::Map document;
};

// The built-in set with its 499 product names, in order. The app seeds it
// and the server accepts exactly these documents under exactly these ids,
// so both read it from here.
const std::vector<BuiltInProductGroup>& builtInProductGroups();

} // namespace platform
