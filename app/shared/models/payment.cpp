/*
 * Converts a payment between its object form and its stored document. Reading takes the id from
 * the caller and everything else from the map, filling gaps with defaults rather than rejecting
 * the document. Writing leaves out the id and any optional part that is absent, so a missing key
 * and an unset member mean the same in both directions.
 */
#include "app/shared/models/payment.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

Payment::Payment(QString id, QString houseId, QString fromUserId, QString toUserId, double amount, QDateTime date,
    std::map<QString, double> allocations, std::optional<QString> paymentMethod,
    std::optional<QString> receiptStoragePath, std::optional<QString> receiptContentType,
    std::optional<QString> currency)
    : id(std::move(id))
    , houseId(std::move(houseId))
    , fromUserId(std::move(fromUserId))
    , toUserId(std::move(toUserId))
    , amount(amount)
    , date(std::move(date))
    , allocations(std::move(allocations))
    , paymentMethod(std::move(paymentMethod))
    , receiptStoragePath(std::move(receiptStoragePath))
    , receiptContentType(std::move(receiptContentType))
    , currency(std::move(currency))
{
}

Payment Payment::fromFirestore(const QString& id, const docstore::Map& data)
{
    Payment p;
    p.id = id;
    p.houseId = fields::string(data, "houseId");
    p.fromUserId = fields::string(data, "fromUserId");
    p.toUserId = fields::string(data, "toUserId");
    p.amount = fields::number(data, "amount");
    // When no date can be read, the current clock time stands in. Reading such a document twice
    // can therefore give two different dates, and saving the result stores the one that was read.
    p.date = fields::optDateTime(data, "date").value_or(Clock::now());
    // Entries are filtered one by one: {"e1": 12.5, "e2": "x"} keeps only e1 with 12.5. The sum is
    // not compared with `amount` here.
    if (const docstore::Map* allocations = fields::optMap(data, "allocations")) {
        for (const auto& [expenseId, value] : *allocations) {
            // An entry that is not a number cannot say how much it settles.
            if (value.isNumber())
                p.allocations[expenseId] = value.toDouble();
        }
    }
    p.paymentMethod = fields::optString(data, "paymentMethod");
    p.receiptStoragePath = fields::optString(data, "receiptStoragePath");
    p.receiptContentType = fields::optString(data, "receiptContentType");
    p.currency = fields::optString(data, "currency");
    // An empty text counts as no currency, so the payment is treated like an older one without the
    // field, and the next write drops the key.
    if (p.currency && p.currency->isEmpty())
        p.currency.reset();
    return p;
}

docstore::Map Payment::toFirestore() const
{
    docstore::Map m;
    m[QStringLiteral("houseId")] = houseId;
    m[QStringLiteral("fromUserId")] = fromUserId;
    m[QStringLiteral("toUserId")] = toUserId;
    m[QStringLiteral("amount")] = amount;
    m[QStringLiteral("date")] = fields::timestamp(date);
    // An empty map is left out altogether; reading a document without the key gives an empty map
    // again.
    if (!allocations.empty()) {
        docstore::Map a;
        for (const auto& [expenseId, value] : allocations)
            a[expenseId] = value;
        m[QStringLiteral("allocations")] = std::move(a);
    }
    // Tests presence, not content: an empty but set text is still written. The same holds for the
    // optional fields below.
    if (paymentMethod)
        m[QStringLiteral("paymentMethod")] = *paymentMethod;
    if (receiptStoragePath)
        m[QStringLiteral("receiptStoragePath")] = *receiptStoragePath;
    if (receiptContentType)
        m[QStringLiteral("receiptContentType")] = *receiptContentType;
    if (currency)
        m[QStringLiteral("currency")] = *currency;
    return m;
}

} // namespace orvello
