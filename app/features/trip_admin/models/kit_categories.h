#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// The twelve kit categories in the order the item dialogs offer them and
// the suggested list groups its sections by.
const QStringList& kitCategories();

// The category a typed or pasted text stands for, spelt as in
// kitCategories(), or none. Case is ignored; an exact name wins over a
// prefix, and among prefixes the earlier category wins, so "f" is
// "First Aid" and "documents folder" is "Documents".
std::optional<QString> matchKitCategory(const QString& text);

// The section an item is listed under: its category, or "General" when it
// has none. "General" is only ever shown, never stored.
QString kitSectionName(const std::optional<QString>& category);

} // namespace orvello
