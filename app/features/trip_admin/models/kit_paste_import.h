#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// One line of pasted kit text that names an item: "Name | second | Notes".
// The second field is a category for personal and suggested items and a
// quantity for group items; it is empty when the line has none.
struct KitPasteLine {
    QString name;
    QString second;
    std::optional<QString> notes;
    friend bool operator==(const KitPasteLine&, const KitPasteLine&) = default;
};

// The lines of a pasted text that name an item, in order. Nothing in the
// text is an error: blank lines, comment lines (starting with "#") and
// lines without a name are left out, fields after the third are ignored,
// and CRLF reads like LF. Repeats are kept: the text is not compared with
// itself or with any list.
std::vector<KitPasteLine> splitKitPaste(const QString& text);

// A typed or pasted quantity: a whole number of at least 1. Anything that
// is not an optionally signed run of digits within 64 bits reads as 1, and
// so does a number below 1.
qint64 readKitQuantity(const QString& text);

// How a group item reads in a one-line preview: "Tent" alone for fewer
// than two, else "Tent ×2".
QString kitQuantityTitleLine(const QString& title, qint64 quantity);

// The items of a pasted text, in line order, ready to be added: no id,
// sortOrder 0 (the repository places them), unpacked, not provided. The
// second field is matched to a kit category (an unmatched one gives none)
// or, for group items, read as a quantity.
std::vector<PersonalKitItem> parsePersonalPaste(const QString& text);
std::vector<SuggestedKitItem> parseSuggestedPaste(const QString& text);
// `userId` becomes each item's addedBy.
std::vector<GroupKitItem> parseGroupKitPaste(const QString& text, const QString& userId);

// "1 item", "5 items".
QString kitItemCount(qsizetype count);

} // namespace orvello
