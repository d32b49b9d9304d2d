#include "app/features/net_worth/models/net_worth_item.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <array>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

constexpr std::array<const char*, 24> kTypeNames{"primaryResidence", "secondProperty", "car", "campervan", "pension",
    "isa", "nsAndI", "shares", "cash", "collectables", "businessEquity", "otherAsset", "mortgagePrimary",
    "mortgageSecondary", "carFinance", "personalLoan", "creditCard", "studentLoan", "otherDebt", "personalGuarantee",
    "pendingLegal", "taxLiability", "contingentLiability", "otherPotential"};

void putIf(docstore::Map& map, const char* name, const std::optional<QString>& value)
{
    if (value)
        map[key(name)] = *value;
}

} // namespace

QString netWorthItemTypeName(NetWorthItemType type) { return QString::fromLatin1(kTypeNames[size_t(type)]); }

NetWorthItemType netWorthItemTypeFromFirestore(const QString& name)
{
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (name == QLatin1String(kTypeNames[i]))
            return NetWorthItemType(i);
    return NetWorthItemType::otherAsset;
}

AssetDetails AssetDetails::fromJson(const docstore::Map& map)
{
    AssetDetails d;
    d.provider = fields::optString(map, "provider");
    d.providerUrl = fields::optString(map, "providerUrl");
    d.accountNumber = fields::optString(map, "accountNumber");
    d.expectedGrowthPercent = fields::optDouble(map, "expectedGrowthPercent");
    d.vrn = fields::optString(map, "vrn");
    d.isaType = fields::optString(map, "isaType");
    return d;
}

docstore::Map AssetDetails::toJson() const
{
    docstore::Map m;
    putIf(m, "provider", provider);
    putIf(m, "providerUrl", providerUrl);
    putIf(m, "accountNumber", accountNumber);
    if (expectedGrowthPercent)
        m[key("expectedGrowthPercent")] = *expectedGrowthPercent;
    putIf(m, "vrn", vrn);
    putIf(m, "isaType", isaType);
    return m;
}

NetWorthItem NetWorthItem::fromJson(const QString& id, const docstore::Map& map)
{
    const QDateTime now = Clock::now();
    NetWorthItem item;
    item.id = id;
    item.userId = fields::string(map, "userId");
    item.name = fields::string(map, "name");
    item.type = netWorthItemTypeFromFirestore(fields::string(map, "type"));
    item.currentValue = fields::number(map, "currentValue");
    item.notes = fields::optString(map, "notes");
    item.createdAt = fields::optTimestamp(map, "createdAt").value_or(now);
    item.updatedAt = fields::optTimestamp(map, "updatedAt").value_or(now);
    item.coOwnerUid = fields::optString(map, "coOwnerUid");
    item.coOwnerEmail = fields::optString(map, "coOwnerEmail");
    item.ownerShare = fields::number(map, "ownerShare", 100);
    item.coOwnerRelationship = relationshipFromFirestore(fields::optString(map, "coOwnerRelationship"));
    item.coOwnerStatus = fields::optString(map, "coOwnerStatus");
    item.coOwnerMirrored = fields::boolean(map, "coOwnerMirrored");
    item.linkedItemId = fields::optString(map, "linkedItemId");
    if (const docstore::Map* loan = fields::optMap(map, "loanDetails"))
        item.loanDetails = LoanDetails::fromJson(*loan);
    if (const docstore::Map* asset = fields::optMap(map, "assetDetails"))
        item.assetDetails = AssetDetails::fromJson(*asset);
    return item;
}

} // namespace orvello

namespace orvello {

const std::array<NetWorthItemType, 24>& allNetWorthItemTypes()
{
    static const std::array<NetWorthItemType, 24> types = [] {
        std::array<NetWorthItemType, 24> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = NetWorthItemType(i);
        return all;
    }();
    return types;
}

QString netWorthItemTypeLabel(NetWorthItemType type) { return netWorthItemTypeName(type); }
QString netWorthItemTypeIcon(NetWorthItemType) { return {}; }
NetWorthCategory netWorthItemTypeCategory(NetWorthItemType) { return NetWorthCategory::asset; }
bool netWorthItemTypeIsAsset(NetWorthItemType) { return true; }
bool netWorthItemTypeHasAssetDetails(NetWorthItemType) { return false; }

NetWorthHistoryEntry NetWorthHistoryEntry::fromJson(const QString& id, const docstore::Map&)
{
    NetWorthHistoryEntry entry;
    entry.id = id;
    return entry;
}

NetWorthItem NetWorthItem::copyWith(const NetWorthItemChanges&) const { return *this; }
bool NetWorthItem::isCoOwnershipPending() const { return false; }
bool NetWorthItem::isCoOwnershipRejected() const { return false; }
bool NetWorthItem::isAsset() const { return true; }
bool NetWorthItem::isDebt() const { return false; }
bool NetWorthItem::isPotentialLiability() const { return false; }
bool NetWorthItem::hasLoanSchedule() const { return false; }
std::optional<double> NetWorthItem::projectedCurrentValue() const { return std::nullopt; }
double NetWorthItem::effectiveCurrentValue() const { return currentValue; }
double NetWorthItem::effectiveValueFor(const QString&) const { return currentValue; }

} // namespace orvello
