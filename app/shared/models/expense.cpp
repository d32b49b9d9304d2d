/*
 * Converts an expense to and from its stored document, which has camelCase keys, and writes a
 * smaller snake_case map through toJson(). Reading replaces missing or wrongly typed values with
 * defaults, while writing leaves out optional fields that are not set. `detailsWithheld` is only
 * read; neither writer puts it in its map.
 */
#include "app/shared/models/expense.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/models/spending_category.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

namespace orvello {

Expense::Expense(QString id, QString houseId, QString title, double totalAmount, QString paidBy, QDateTime expenseDate,
    RoundingPolicy roundingPolicy, QString currencyCode, std::optional<double> exchangeRate, QString category,
    RecurrenceRule recurrence, std::optional<QDateTime> nextDueDate, bool isPrivate,
    std::optional<QString> receiptStoragePath, std::optional<QString> receiptContentType, std::optional<QString> notes)
    : id(std::move(id))
    , houseId(std::move(houseId))
    , title(std::move(title))
    , totalAmount(totalAmount)
    , paidBy(std::move(paidBy))
    , expenseDate(std::move(expenseDate))
    , roundingPolicy(roundingPolicy)
    , currencyCode(std::move(currencyCode))
    , exchangeRate(exchangeRate)
    , category(std::move(category))
    , recurrence(recurrence)
    , nextDueDate(std::move(nextDueDate))
    , isPrivate(isPrivate)
    , receiptStoragePath(std::move(receiptStoragePath))
    , receiptContentType(std::move(receiptContentType))
    , notes(std::move(notes))
{
}

// The id comes from the caller, since toFirestore() does not store it among the fields.
Expense Expense::fromFirestore(const QString& id, const docstore::Map& data)
{
    Expense e;
    e.id = id;
    e.houseId = fields::string(data, "houseId");
    e.title = fields::string(data, "title");
    e.totalAmount = fields::number(data, "totalAmount");
    e.paidBy = fields::string(data, "paidBy");
    // Asked only when missing: reading the clock consults the time zone
    // database, which would dominate the read of a large ledger.
    std::optional<QDateTime> expenseDate = fields::optDateTime(data, "expenseDate");
    // Without a usable date the expense counts as made now, so reading the same document later
    // gives a different date.
    e.expenseDate = expenseDate ? std::move(*expenseDate) : Clock::now();
    e.roundingPolicy = roundingPolicyFromName(fields::string(data, "roundingPolicy", QStringLiteral("payer")));
    e.currencyCode = fields::string(data, "currencyCode", QStringLiteral("GBP"));
    e.exchangeRate = fields::optDouble(data, "exchangeRate");
    // Passed as an optional, so that migrate() can tell an absent category from an empty one.
    e.category = SpendingCategory::migrate(fields::optString(data, "category"));
    e.recurrence = recurrenceRuleFromName(fields::string(data, "recurrence", QStringLiteral("none")));
    // Accepts only a timestamp, whereas expenseDate above also takes ISO-8601 text.
    e.nextDueDate = fields::optTimestamp(data, "nextDueDate");
    // A value that is not a boolean, such as the text "false", makes the expense private; absent
    // or null leaves it shared.
    e.isPrivate = fields::privacyFlag(data, "isPrivate");
    e.receiptStoragePath = fields::optString(data, "receiptStoragePath");
    e.receiptContentType = fields::optString(data, "receiptContentType");
    e.notes = fields::optString(data, "notes");
    e.detailsWithheld = fields::boolean(data, "detailsWithheld");
    return e;
}

docstore::Map Expense::toFirestore() const
{
    docstore::Map m;
    m[QStringLiteral("houseId")] = houseId;
    m[QStringLiteral("title")] = title;
    m[QStringLiteral("totalAmount")] = totalAmount;
    m[QStringLiteral("paidBy")] = paidBy;
    m[QStringLiteral("expenseDate")] = fields::timestamp(expenseDate);
    m[QStringLiteral("roundingPolicy")] = roundingPolicyName(roundingPolicy);
    m[QStringLiteral("currencyCode")] = currencyCode;
    // No key is written for an unset rate, so fromFirestore() gives nullopt again instead of a
    // number that looks like a real rate. The other optional fields below follow the same rule.
    if (exchangeRate)
        m[QStringLiteral("exchangeRate")] = *exchangeRate;
    m[QStringLiteral("category")] = category;
    m[QStringLiteral("recurrence")] = recurrenceRuleName(recurrence);
    if (nextDueDate)
        m[QStringLiteral("nextDueDate")] = fields::timestamp(*nextDueDate);
    m[QStringLiteral("isPrivate")] = isPrivate;
    if (receiptStoragePath)
        m[QStringLiteral("receiptStoragePath")] = *receiptStoragePath;
    if (receiptContentType)
        m[QStringLiteral("receiptContentType")] = *receiptContentType;
    if (notes)
        m[QStringLiteral("notes")] = *notes;
    // A placeholder that the server replaces with its own time on writing. Every map made here
    // carries it, so writing one over an existing document sets createdAt anew.
    m[QStringLiteral("createdAt")] = docstore::FieldValue::serverTimestamp();
    return m;
}

// Unlike toFirestore(), includes the id and leaves out category, recurrence, privacy, receipt and
// exchange rate.
docstore::Map Expense::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("id")] = id;
    m[QStringLiteral("house_id")] = houseId;
    m[QStringLiteral("title")] = title;
    m[QStringLiteral("total_amount")] = totalAmount;
    m[QStringLiteral("paid_by")] = paidBy;
    // Text with milliseconds rather than a timestamp value. Qt adds no UTC offset for a local
    // time, which is what fromFirestore() produces from a stored date.
    m[QStringLiteral("expense_date")] = expenseDate.toString(Qt::ISODateWithMs);
    m[QStringLiteral("currency_code")] = currencyCode;
    if (notes)
        m[QStringLiteral("notes")] = *notes;
    return m;
}

} // namespace orvello
