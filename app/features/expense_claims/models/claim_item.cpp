/*
 * Converts a claim item between its stored document and ExpenseItem, refusing bad data instead of
 * repairing it. Small helpers share the work: one finds a field, one insists on it, others check
 * its type, and the first problem met throws a ClaimItemFormatError. The id comes from the caller
 * and is not written into the map.
 */
#include "app/features/expense_claims/models/claim_item.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

namespace orvello::claims {

namespace {

QString claimItemKey(const char* name) { return QString::fromLatin1(name); }

[[noreturn]] void claimItemRefuse(const QString& id, const char* field, const char* problem)
{
    // Id "a1" with field "amount" gives "Claim item a1: amount is missing". The three texts go in
    // with one arg call, so a percent marker inside the id is not replaced.
    throw ClaimItemFormatError(QStringLiteral("Claim item %1: %2 %3").arg(id, QLatin1String(field), QLatin1String(problem))
                                   .toStdString());
}

// Null stands for "not there": the store writes it for a cleared field.
const docstore::Value* claimItemField(const docstore::Map& data, const char* field)
{
    // The pointer returned leads into `data` and is good only while that map lives and keeps the
    // entry.
    const auto it = data.find(claimItemKey(field));
    if (it == data.end() || it->second.isNull())
        return nullptr;
    return &it->second;
}

const docstore::Value& claimItemRequired(const QString& id, const docstore::Map& data, const char* field)
{
    const docstore::Value* v = claimItemField(data, field);
    if (!v)
        claimItemRefuse(id, field, "is missing");
    return *v;
}

double claimItemNumber(const QString& id, const docstore::Value& v, const char* field)
{
    if (!v.isNumber())
        claimItemRefuse(id, field, "is not a number");
    return v.toDouble();
}

// Absent or null gives none, but a value of another type still throws.
std::optional<double> claimItemOptionalNumber(const QString& id, const docstore::Map& data, const char* field)
{
    const docstore::Value* v = claimItemField(data, field);
    if (!v)
        return std::nullopt;
    return claimItemNumber(id, *v, field);
}

QDateTime claimItemTime(const QString& id, const docstore::Value& v, const char* field)
{
    const std::optional<docstore::Timestamp> t = v.asTimestamp();
    if (!t)
        claimItemRefuse(id, field, "is not a timestamp");
    return fields::fromTimestamp(*t);
}

} // namespace

ExpenseItem ExpenseItem::fromJson(const QString& id, const docstore::Map& data)
{
    ExpenseItem item;
    item.id = id;

    // Presence and type are all that is checked: an empty category id passes, as does a negative
    // amount further down.
    const docstore::Value& category = claimItemRequired(id, data, "categoryId");
    if (!category.isString())
        claimItemRefuse(id, "categoryId", "is not a text");
    item.categoryId = category.toString();

    if (const docstore::Value* description = claimItemField(data, "description")) {
        if (!description->isString())
            claimItemRefuse(id, "description", "is not a text");
        item.description = description->toString();
    }

    item.date = claimItemTime(id, claimItemRequired(id, data, "date"), "date");
    item.amount = claimItemNumber(id, claimItemRequired(id, data, "amount"), "amount");
    item.mileage = claimItemOptionalNumber(id, data, "mileage");
    item.mileageRatePence = claimItemOptionalNumber(id, data, "mileageRatePence");

    if (const docstore::Value* urls = claimItemField(data, "receiptUrls")) {
        if (!urls->isArray())
            claimItemRefuse(id, "receiptUrls", "is not a list");
        // One entry that is not a text refuses the whole item, so a receipt is not dropped
        // unnoticed.
        for (const docstore::Value& url : urls->toArray()) {
            if (!url.isString())
                claimItemRefuse(id, "receiptUrls", "holds something that is not a text");
            item.receiptUrls << url.toString();
        }
    }

    const docstore::Value* created = claimItemField(data, "createdAt");
    // An item without a creation time takes the moment of reading, so reading it again later gives
    // a different value.
    item.createdAt = created ? claimItemTime(id, *created, "createdAt") : Clock::now();
    return item;
}

docstore::Map ExpenseItem::toFirestore() const
{
    docstore::Map map;
    map[claimItemKey("categoryId")] = categoryId;
    map[claimItemKey("description")] = description;
    map[claimItemKey("date")] = fields::timestamp(date);
    map[claimItemKey("amount")] = amount;
    // An unset mileage or rate leaves its key out, which fromJson() reads back as unset.
    if (mileage)
        map[claimItemKey("mileage")] = *mileage;
    if (mileageRatePence)
        map[claimItemKey("mileageRatePence")] = *mileageRatePence;
    map[claimItemKey("receiptUrls")] = fields::stringArray(receiptUrls);
    // The member createdAt is not written; the server's time takes its place. An item saved and
    // read back therefore need not compare equal to the one in memory.
    map[claimItemKey("createdAt")] = docstore::FieldValue::serverTimestamp();
    return map;
}

} // namespace orvello::claims
