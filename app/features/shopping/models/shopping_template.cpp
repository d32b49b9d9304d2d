/*
 * Builds templates and their items from stored documents, by the same steps as lists and list
 * items. Required texts are tested first, the optional fields are read next, and ok() is asked
 * last so that it covers them all. A failed test gives no record instead of a partly filled one.
 */
#include "app/features/shopping/models/shopping_template.h"

#include "app/features/shopping/models/shopping_record_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

std::optional<ShoppingTemplate> ShoppingTemplate::fromJson(const QString& id, const docstore::Map& data)
{
    shopping::StrictFields f(data);
    const std::optional<QString> name = f.text("name");
    const std::optional<QString> shopName = f.text("shopName");
    const std::optional<QString> createdBy = f.text("createdBy");
    if (!name || !shopName || !createdBy)
        return std::nullopt;

    ShoppingTemplate tmpl;
    tmpl.id = id;
    tmpl.name = *name;
    tmpl.shopName = *shopName;
    tmpl.period = shoppingPeriodFromName(f.text("period").value_or(QString()));
    tmpl.householdId = f.text("householdId");
    // A creation time that is not there yet reads as the present moment, which makes the template
    // count as the newest.
    tmpl.createdAt = f.time("createdAt").value_or(Clock::now());
    if (!f.ok())
        return std::nullopt;
    return tmpl;
}

std::optional<ShoppingTemplateItem> ShoppingTemplateItem::fromJson(const QString& id, const docstore::Map& data)
{
    shopping::StrictFields f(data);
    const std::optional<QString> name = f.text("name");
    if (!name)
        return std::nullopt;

    ShoppingTemplateItem item;
    item.id = id;
    item.name = *name;
    // The older `quantity` text is looked at only when all three parts are null, so newer fields
    // win over it.
    const ShoppingItemQty qty = f.quantity();
    item.itemCount = qty.itemCount;
    item.size = qty.size;
    item.sizeUnit = qty.sizeUnit;
    item.notes = f.text("notes");
    item.barcode = f.text("barcode");
    item.sortOrder = f.whole("sortOrder").value_or(0);
    item.imageUrl = f.text("imageUrl");
    if (!f.ok())
        return std::nullopt;
    return item;
}

std::optional<QString> ShoppingTemplateItem::quantityLabel() const
{
    return shoppingQuantityLabel(itemCount, size, sizeUnit);
}

} // namespace orvello
