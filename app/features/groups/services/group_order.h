#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace orvello {

// Each member keeps their own order of the group list. It is stored on the
// group under `sortOrders.<uid>` so that one member's moves never reorder
// another's list; the shared `sortOrder` of older documents is read only as
// the fallback of a member who has never moved a group.
namespace group_order {

inline constexpr const char* kField = "sortOrders";
inline constexpr const char* kLegacyField = "sortOrder";

// The position of the group in `uid`'s list; 0 when none is stored.
int sortOrderFor(const docstore::Map& groupData, const QString& uid);

// Writes position = index for every listed group in one batch, each under
// the caller's own key only.
QCoro::Task<> saveOrder(QString uid, QStringList groupIds);

} // namespace group_order

} // namespace orvello
