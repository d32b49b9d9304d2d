#pragma once

#include "app/features/net_worth/models/loan_details.h"
#include "app/shared/models/relationship.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <array>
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

enum class NetWorthCategory { asset, debt, potentialLiability };

QString netWorthItemTypeName(NetWorthItemType type);
// Exact names only ("Car" is not "car"); anything else is otherAsset.
NetWorthItemType netWorthItemTypeFromFirestore(const QString& name);
// Every type in stored order, for pickers and grouping.
const std::array<NetWorthItemType, 24>& allNetWorthItemTypes();
// What every screen shows for a type.
QString netWorthItemTypeLabel(NetWorthItemType type);
// The type's glyph name in the icon font (app/shared/utils/icons.h).
QString netWorthItemTypeIcon(NetWorthItemType type);
NetWorthCategory netWorthItemTypeCategory(NetWorthItemType type);
bool netWorthItemTypeIsAsset(NetWorthItemType type);
// The types whose detail screen offers account or vehicle details; only
// these are projected at a growth rate.
bool netWorthItemTypeHasAssetDetails(NetWorthItemType type);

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

// One entry of netWorthItems/{id}/history: the item's value after a change.
class NetWorthHistoryEntry {
public:
    QString id;
    double value = 0;
    std::optional<QString> notes;
    QDateTime recordedAt;

    // Never throws; a missing "recordedAt" (a fresh write whose server time
    // is still pending) reads as now.
    static NetWorthHistoryEntry fromJson(const QString& id, const docstore::Map& map);

    friend bool operator==(const NetWorthHistoryEntry&, const NetWorthHistoryEntry&) = default;
};

// The changes NetWorthItem::copyWith makes: a set field replaces, a clear
// flag empties (and wins over the field it clears).
struct NetWorthItemChanges {
    std::optional<QString> name{};
    std::optional<NetWorthItemType> type{};
    std::optional<double> currentValue{};
    std::optional<QString> notes{};
    std::optional<QString> coOwnerUid{};
    std::optional<QString> coOwnerEmail{};
    std::optional<double> ownerShare{};
    std::optional<Relationship> coOwnerRelationship{};
    std::optional<QString> coOwnerStatus{};
    std::optional<LoanDetails> loanDetails{};
    std::optional<AssetDetails> assetDetails{};
    bool clearNotes = false;
    // Also drops the link to the co-owner's copy: share 100, not mirrored.
    bool clearCoOwner = false;
    bool clearLoanDetails = false;
    bool clearAssetDetails = false;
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

    // The working copy a screen keeps after a write. id, userId and
    // createdAt stay, updatedAt becomes now; coOwnerMirrored and
    // linkedItemId change only through clearCoOwner.
    NetWorthItem copyWith(const NetWorthItemChanges& changes) const;

    bool isCoOwnershipPending() const;
    bool isCoOwnershipRejected() const;
    bool isAsset() const;
    bool isDebt() const;
    bool isPotentialLiability() const;
    // Loan details count only on a debt or potential liability.
    bool hasLoanSchedule() const;

    // The value grown at the asset's expected rate for the whole days since
    // updatedAt (over 365.25 a year); none without a rate, on a type without
    // asset details, or before a whole day has passed.
    std::optional<double> projectedCurrentValue() const;
    // What totals and lists count: the loan balance for a loan-carrying debt,
    // else the projection, else the stored value.
    double effectiveCurrentValue() const;
    // `uid`'s part of the effective value: all of it without a co-owner,
    // ownerShare for userId, the rest for anybody else.
    double effectiveValueFor(const QString& uid) const;

    friend bool operator==(const NetWorthItem&, const NetWorthItem&) = default;
};

} // namespace orvello
