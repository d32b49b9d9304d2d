#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QWidget;

namespace orvello {

class AppDialog;

// Which list a paste dialog fills: the lists take the same lines, but a
// group item's second field is a quantity rather than a category.
enum class KitPasteTarget { personal, suggested, group };

// What a paste dialog shows for the text typed so far.
struct KitPastePreview {
    // One per item: its name, or for a group item its name and quantity.
    QStringList rows;
    // "2 items ready to add:"; empty when the text gives no item.
    QString countLine() const;
    // "Add 2 items", or "Add items" when there is nothing to add.
    QString addText() const;
    bool canAdd() const { return !rows.isEmpty(); }
};

KitPastePreview kitPastePreview(KitPasteTarget target, const QString& text);

// The dialog's worked example of the format: help text only, never put in
// the field.
QString kitPasteSample(KitPasteTarget target);

// The dialog as it opens, for the screens, tests and screenshots. It
// closes with the text its items were parsed from (a QString) when "Add"
// is pressed, with nothing on "Cancel" or dismissed. Its field is named
// "kitPasteField", its add button "kitPasteAddButton".
AppDialog* buildKitPasteDialog(KitPasteTarget target, QWidget* parent);

// The items a person pasted, in line order; nothing when they cancelled.
// Nothing is stored: the caller writes what comes back.
QCoro::Task<std::optional<std::vector<PersonalKitItem>>> pastePersonalKitItems(QWidget* parent);
QCoro::Task<std::optional<std::vector<SuggestedKitItem>>> pasteSuggestedKitItems(QWidget* parent);
// Each item's addedBy is `userId`.
QCoro::Task<std::optional<std::vector<GroupKitItem>>> pasteGroupKitItems(QWidget* parent, QString userId);

} // namespace orvello
