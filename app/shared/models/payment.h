#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace orvello {

// One payment from one member to another, in the currency it was made in.
class Payment {
public:
    Payment() = default;
    Payment(QString id, QString houseId, QString fromUserId, QString toUserId, double amount, QDateTime date,
        std::map<QString, double> allocations = {}, std::optional<QString> paymentMethod = std::nullopt,
        std::optional<QString> receiptStoragePath = std::nullopt,
        std::optional<QString> receiptContentType = std::nullopt, std::optional<QString> currency = std::nullopt);

    QString id;
    QString houseId;
    QString fromUserId;
    QString toUserId;
    double amount = 0;
    QDateTime date;
    // How much of the payment settles each of the payee's expenses, by id.
    std::map<QString, double> allocations;
    std::optional<QString> paymentMethod;
    std::optional<QString> receiptStoragePath;
    std::optional<QString> receiptContentType;
    // The display currency of whoever recorded it. Older payments have none;
    // they count in the group's first currency.
    std::optional<QString> currency;

    static Payment fromFirestore(const QString& id, const docstore::Map& data);
    // The whole document: an update rewrites it, so cleared fields disappear.
    docstore::Map toFirestore() const;
};

} // namespace orvello
