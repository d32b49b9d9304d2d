#pragma once

#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace orvello {

class AppDialog;

// What the item dialog's fields hold when "Add" or "Save" is pressed.
struct KitItemDialogFields {
    QString name;
    // One of the kit categories, or empty for "— None —".
    QString category;
    QString notes;
};

// The item the dialog hands back, or nothing while the name is blank (the
// dialog then stays open). An existing item keeps its id, packed state,
// source and place; a new one is unpacked, the member's own, placed by the
// repository.
std::optional<PersonalKitItem> personalKitItemFrom(
    const std::optional<PersonalKitItem>& existing, const KitItemDialogFields& fields);
std::optional<SuggestedKitItem> suggestedKitItemFrom(
    const std::optional<SuggestedKitItem>& existing, const KitItemDialogFields& fields);

// The dialogs as they open, for the screen, tests and screenshots. Field
// names: "kitItemNameField", "kitItemCategoryField", "kitItemNotesField";
// buttons "kitItemCancelButton", "kitItemConfirmButton". Confirmed, they
// put the item in `result` and close with true; otherwise they close with
// nothing and leave `result` alone.
AppDialog* buildPersonalKitItemDialog(
    QWidget* parent, std::optional<PersonalKitItem> item, std::shared_ptr<std::optional<PersonalKitItem>> result);
AppDialog* buildSuggestedKitItemDialog(
    QWidget* parent, std::optional<SuggestedKitItem> item, std::shared_ptr<std::optional<SuggestedKitItem>> result);

QCoro::Task<std::optional<PersonalKitItem>> editPersonalKitItem(QWidget* parent, std::optional<PersonalKitItem> item);
QCoro::Task<std::optional<SuggestedKitItem>> editSuggestedKitItem(
    QWidget* parent, std::optional<SuggestedKitItem> item);

} // namespace orvello
