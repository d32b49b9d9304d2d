#pragma once

#include "app/features/net_worth/models/loan_details.h"
#include "app/shared/models/relationship.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// In stored order: assets (primaryResidence to otherAsset), debts
// (mortgagePrimary to otherDebt), then potential liabilities.
enum class NetWorthItemType {
    primaryResidence,
    secondProperty,
    car,
    campervan,
    pension,
    isa,
    nsAndI,
    shares,
    cash,
    collectables,
    businessEquity,
    otherAsset,
    mortgagePrimary,
    mortgageSecondary,
    carFinance,
    personalLoan,
    creditCard,
    studentLoan,
    otherDebt,
    personalGuarantee,
    pendingLegal,
    taxLiability,
    contingentLiability,
    otherPotential,
};

QString netWorthItemTypeName(NetWorthItemType type);
// Exact names only ("Car" is not "car"); anything else is otherAsset.
NetWorthItemType netWorthItemTypeFromFirestore(const QString& name);

// Account or vehicle details of an item.
class AssetDetails {
public:
    std::optional<QString> provider;
    std::optional<QString> providerUrl;
    std::optional<QString> accountNumber;
    std::optional<double> expectedGrowthPercent;
    std::optional<QString> vrn;
    std::optional<QString> isaType;

    static AssetDetails fromJson(const docstore::Map& map);
    // Only the set fields.
    docstore::Map toJson() const;

    friend bool operator==(const AssetDetails&, const AssetDetails&) = default;
};

// One thing a user counts in their net worth, netWorthItems/{id}, owned by
// `userId` and possibly held with one co-owner. Only the repository writes
// these documents, each operation the keys it changes, so there is no
// converter back to a map.
class NetWorthItem {
public:
    QString id;
    QString userId;
    QString name;
    NetWorthItemType type = NetWorthItemType::otherAsset;
    double currentValue = 0;
    std::optional<QString> notes;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> coOwnerUid;
    std::optional<QString> coOwnerEmail;
    double ownerShare = 100;
    Relationship coOwnerRelationship = Relationship::other;
    std::optional<QString> coOwnerStatus;
    bool coOwnerMirrored = false;
    std::optional<QString> linkedItemId;
    std::optional<LoanDetails> loanDetails;
    std::optional<AssetDetails> assetDetails;

    // Never throws: a missing key, or one holding a value of the wrong kind,
    // takes its default (the times: the reading time), so that a damaged
    // document still lists and can be repaired.
    static NetWorthItem fromJson(const QString& id, const docstore::Map& map);

    friend bool operator==(const NetWorthItem&, const NetWorthItem&) = default;
};

} // namespace orvello
