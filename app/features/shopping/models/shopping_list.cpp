/*
 * Builds a ShoppingList from a stored document and derives the key under which a shop's layout is
 * kept. The reader first requires the texts no list can do without, then reads the optional
 * fields, and asks the strict reader at the end whether one of them had the wrong kind.
 */
#include "app/features/shopping/models/shopping_list.h"

#include "app/features/shopping/models/shopping_record_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

std::optional<ShoppingList> ShoppingList::fromJson(const QString& id, const docstore::Map& data)
{
    shopping::StrictFields f(data);
    const std::optional<QString> name = f.text("name");
    const std::optional<QString> shopName = f.text("shopName");
    const std::optional<QString> createdBy = f.text("createdBy");
    // `createdBy` is required but not copied into the list; it only decides whether the document
    // is readable.
    if (!name || !shopName || !createdBy)
        return std::nullopt;

    ShoppingList list;
    list.id = id;
    list.name = *name;
    list.shopName = *shopName;
    list.period = shoppingPeriodFromName(f.text("period").value_or(QString()));
    list.status = f.text("status").value_or(QStringLiteral("active"));
    list.groupName = f.text("groupName");
    list.householdId = f.text("householdId");
    list.totalCost = f.number("totalCost");
    list.itemCount = f.whole("itemCount").value_or(0);
    list.tickedCount = f.whole("tickedCount").value_or(0);
    // A fresh write's server time may not be known yet: such a list is the
    // newest one.
    list.createdAt = f.time("createdAt").value_or(Clock::now());
    list.archivedAt = f.time("archivedAt");
    // Read for their kind alone: the results are dropped, but a wrong one still shows in ok()
    // below.
    f.text("templateId");
    f.text("groupId");
    if (!f.ok())
        return std::nullopt;
    return list;
}

QString shopLayoutKey(const QString& shopName)
{
    QString key;
    // Walking code points gives a character outside the 16-bit range one "_" instead of two. "Café
    // 24" becomes "caf__24".
    for (const char32_t c : shopName.toLower().toUcs4()) {
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            key += QChar(char16_t(c));
        else
            key += u'_';
    }
    return key;
}

} // namespace orvello
