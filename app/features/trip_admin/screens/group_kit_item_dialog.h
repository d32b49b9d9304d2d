#pragma once

#include "app/features/trip_admin/screens/group_kit_list_state.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace orvello {

class AppDialog;

// The add or edit dialog of a group kit item, as it opens: "Add Kit Item"
// for a new item, "Edit Kit Item" with the item's fields for an existing
// one, and a tick per member under "Assigned to" when there are members.
// "Add"/"Save" (or Enter in the name field) puts what was typed in `draft`
// and closes it with true, unless the name is blank: it then stays open.
// Its fields are named "kitItemNameField", "kitItemQuantityField",
// "kitItemNotesField" and "kitItemAssignee_<uid>"; the button
// "kitItemSubmitButton".
AppDialog* buildGroupKitItemDialog(QWidget* parent, const std::optional<GroupKitItem>& item,
    const GroupKitMembers& members, std::shared_ptr<std::optional<GroupKitItemDraft>> draft);

// The same dialog shown and awaited: what was typed, or nothing when it was
// cancelled or dismissed.
QCoro::Task<std::optional<GroupKitItemDraft>> runGroupKitItemDialog(
    QPointer<QWidget> over, std::optional<GroupKitItem> item, GroupKitMembers members);

// "Remove item?": true for "Remove".
QCoro::Task<bool> confirmGroupKitItemRemoval(QPointer<QWidget> over, GroupKitItem item);

} // namespace orvello
