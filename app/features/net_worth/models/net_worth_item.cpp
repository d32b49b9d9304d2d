/*
 * Reads net worth items, their asset details and their history entries from stored maps, and works
 * out what an item is worth now. The type decides much of this: its position in the enum gives its
 * stored name, label, icon and category, and whether a growth rate applies. effectiveCurrentValue
 * chooses between the loan balance, the projection and the stored value, and effectiveValueFor
 * then takes one person's share of the result. copyWith makes a changed item without touching the
 * one it is called on.
 */
#include "app/features/net_worth/models/net_worth_item.h"

#include "app/features/net_worth/models/loan_calculator.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <array>
#include <cmath>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Indexed by the enum's value, as is the table of facts below. A new type must take the same
// position in the enum and in both tables, and the size 24 must grow wherever it appears, the
// header included. Names already stored in documents must stay as they are, since an unknown name
// reads as otherAsset.
constexpr std::array<const char*, 24> kTypeNames{"primaryResidence", "secondProperty", "car", "campervan", "pension",
    "isa", "nsAndI", "shares", "cash", "collectables", "businessEquity", "otherAsset", "mortgagePrimary",
    "mortgageSecondary", "carFinance", "personalLoan", "creditCard", "studentLoan", "otherDebt", "personalGuarantee",
    "pendingLegal", "taxLiability", "contingentLiability", "otherPotential"};

// What the screens need to know of a type; the stored name is kept apart in kTypeNames.
struct NetWorthTypeFacts {
    const char* label;
    const char* icon;
    // Whether the type can be projected at a growth rate. In the table below this holds only for
    // assets, though not for each of them: a car has it, a primary residence has not.
    bool hasAssetDetails;
};

// In stored order. The icon font has one style only, so the outlined
// variants are its plain glyphs.
constexpr std::array<NetWorthTypeFacts, 24> kNetWorthTypeFacts{{
    {"Primary Residence", "home", false},
    {"Second Property", "home_work", false},
    {"Car", "directions_car", true},
    {"Campervan / Motorhome", "rv_hookup", true},
    {"Pension", "elderly", true},
    {"ISA", "savings", true},
    {"NS&I / Premium Bonds", "account_balance", true},
    {"Shares / Investments", "show_chart", true},
    {"Cash / Savings", "account_balance_wallet", true},
    {"Collectables", "diamond", false},
    {"Business Equity", "business", true},
    {"Other Asset", "add_box", false},
    {"Mortgage (Primary)", "real_estate_agent", false},
    {"Mortgage (Second Property)", "real_estate_agent", false},
    {"Car Finance / Loan", "car_crash", false},
    {"Personal Loan", "money_off", false},
    {"Credit Card", "credit_card", false},
    {"Student Loan", "school", false},
    {"Other Debt", "remove_circle_outline", false},
    {"Personal Guarantee", "handshake", false},
    {"Pending Legal Claim", "gavel", false},
    {"Tax Liability", "receipt", false},
    {"Contingent Liability", "warning_amber", false},
    {"Other Potential Liability", "help_outline", false},
}};

// The category follows from the position alone, so these two are the borders between the three
// groups: 0 to 11 are assets, 12 to 18 debts, 19 to 23 potential liabilities. A type inserted in
// the wrong group would be counted on the wrong side.
constexpr size_t kFirstDebtType = size_t(NetWorthItemType::mortgagePrimary);
constexpr size_t kFirstPotentialType = size_t(NetWorthItemType::personalGuarantee);

void putIf(docstore::Map& map, const char* name, const std::optional<QString>& value)
{
    if (value)
        map[key(name)] = *value;
}

} // namespace

QString netWorthItemTypeName(NetWorthItemType type) { return QString::fromLatin1(kTypeNames[size_t(type)]); }

NetWorthItemType netWorthItemTypeFromFirestore(const QString& name)
{
    // Searches for the exact name and turns its position into the type: "car" is found at 2 and
    // gives NetWorthItemType::car.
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
    // Written here by hand because this file's putIf takes only strings.
    if (expectedGrowthPercent)
        m[key("expectedGrowthPercent")] = *expectedGrowthPercent;
    putIf(m, "vrn", vrn);
    putIf(m, "isaType", isaType);
    return m;
}

NetWorthItem NetWorthItem::fromJson(const QString& id, const docstore::Map& map)
{
    // One reading of the clock serves both times below, so an item lacking both gets equal ones.
    const QDateTime now = Clock::now();
    NetWorthItem item;
    // The id comes from the document's own name, not from a key in the map.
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
    // Without a stored share the owner holds the whole, hence 100 and not 0.
    item.ownerShare = fields::number(map, "ownerShare", 100);
    item.coOwnerRelationship = relationshipFromFirestore(fields::optString(map, "coOwnerRelationship"));
    item.coOwnerStatus = fields::optString(map, "coOwnerStatus");
    item.coOwnerMirrored = fields::boolean(map, "coOwnerMirrored");
    item.linkedItemId = fields::optString(map, "linkedItemId");
    // A null pointer means no usable map, and the item keeps no loan details. That differs from an
    // empty map, which gives details at their defaults.
    if (const docstore::Map* loan = fields::optMap(map, "loanDetails"))
        item.loanDetails = LoanDetails::fromJson(*loan);
    if (const docstore::Map* asset = fields::optMap(map, "assetDetails"))
        item.assetDetails = AssetDetails::fromJson(*asset);
    return item;
}

const std::array<NetWorthItemType, 24>& allNetWorthItemTypes()
{
    // Filled once, at the first call, by casting each position to its type. The reference returned
    // stays valid for the life of the program.
    static const std::array<NetWorthItemType, 24> types = [] {
        std::array<NetWorthItemType, 24> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = NetWorthItemType(i);
        return all;
    }();
    return types;
}

QString netWorthItemTypeLabel(NetWorthItemType type)
{
    return QString::fromUtf8(kNetWorthTypeFacts[size_t(type)].label);
}

QString netWorthItemTypeIcon(NetWorthItemType type)
{
    return QString::fromLatin1(kNetWorthTypeFacts[size_t(type)].icon);
}

NetWorthCategory netWorthItemTypeCategory(NetWorthItemType type)
{
    // The higher border is tested first, because a potential liability also lies past the border
    // of the debts: taxLiability at 21 passes both tests, creditCard at 16 only the second.
    if (size_t(type) >= kFirstPotentialType)
        return NetWorthCategory::potentialLiability;
    if (size_t(type) >= kFirstDebtType)
        return NetWorthCategory::debt;
    return NetWorthCategory::asset;
}

bool netWorthItemTypeIsAsset(NetWorthItemType type)
{
    return netWorthItemTypeCategory(type) == NetWorthCategory::asset;
}

bool netWorthItemTypeHasAssetDetails(NetWorthItemType type) { return kNetWorthTypeFacts[size_t(type)].hasAssetDetails; }

NetWorthHistoryEntry NetWorthHistoryEntry::fromJson(const QString& id, const docstore::Map& map)
{
    NetWorthHistoryEntry entry;
    entry.id = id;
    entry.value = fields::number(map, "value");
    entry.notes = fields::optString(map, "notes");
    // The clock is read only as a stand-by, and anew for each entry.
    entry.recordedAt = fields::optTimestamp(map, "recordedAt").value_or(Clock::now());
    return entry;
}

NetWorthItem NetWorthItem::copyWith(const NetWorthItemChanges& changes) const
{
    NetWorthItem copy = *this;
    // Also the start that projectedCurrentValue counts from, so a fresh copy has no projection
    // until a whole day has passed.
    copy.updatedAt = Clock::now();
    if (changes.name)
        copy.name = *changes.name;
    if (changes.type)
        copy.type = *changes.type;
    if (changes.currentValue)
        copy.currentValue = *changes.currentValue;
    // The flag is needed because an empty optional in the changes means "leave as it is" and so
    // cannot ask for removal. The loan and asset details below work the same way.
    if (changes.clearNotes)
        copy.notes.reset();
    else if (changes.notes)
        copy.notes = changes.notes;
    // Clearing skips the else branch altogether, so co-owner fields set in the same changes are
    // ignored.
    if (changes.clearCoOwner) {
        copy.coOwnerUid.reset();
        copy.coOwnerEmail.reset();
        copy.coOwnerRelationship = Relationship::other;
        copy.coOwnerStatus.reset();
        copy.linkedItemId.reset();
        // Back to the default, so that the owner counts the whole value again.
        copy.ownerShare = 100;
        copy.coOwnerMirrored = false;
    } else {
        if (changes.coOwnerUid)
            copy.coOwnerUid = changes.coOwnerUid;
        if (changes.coOwnerEmail)
            copy.coOwnerEmail = changes.coOwnerEmail;
        if (changes.ownerShare)
            copy.ownerShare = *changes.ownerShare;
        if (changes.coOwnerRelationship)
            copy.coOwnerRelationship = *changes.coOwnerRelationship;
        if (changes.coOwnerStatus)
            copy.coOwnerStatus = changes.coOwnerStatus;
    }
    if (changes.clearLoanDetails)
        copy.loanDetails.reset();
    else if (changes.loanDetails)
        copy.loanDetails = changes.loanDetails;
    if (changes.clearAssetDetails)
        copy.assetDetails.reset();
    else if (changes.assetDetails)
        copy.assetDetails = changes.assetDetails;
    return copy;
}

// An unset status equals neither text, so an item without one is neither pending nor rejected.
bool NetWorthItem::isCoOwnershipPending() const { return coOwnerStatus == QStringLiteral("pending"); }
bool NetWorthItem::isCoOwnershipRejected() const { return coOwnerStatus == QStringLiteral("rejected"); }
bool NetWorthItem::isAsset() const { return netWorthItemTypeIsAsset(type); }
bool NetWorthItem::isDebt() const { return netWorthItemTypeCategory(type) == NetWorthCategory::debt; }

bool NetWorthItem::isPotentialLiability() const
{
    return netWorthItemTypeCategory(type) == NetWorthCategory::potentialLiability;
}

// An item changed from a debt to an asset may still carry its loan details; they are kept but have
// no effect on its value.
bool NetWorthItem::hasLoanSchedule() const { return loanDetails && !isAsset(); }

// Compound growth in fractions of a year. With a value of 1000, a rate of 5 and 366 whole days,
// years is 366 / 365.25, about 1.002, and the result about 1050.11. A negative rate shrinks the
// value in the same way.
std::optional<double> NetWorthItem::projectedCurrentValue() const
{
    if (!assetDetails || !assetDetails->expectedGrowthPercent || *assetDetails->expectedGrowthPercent == 0)
        return std::nullopt;
    if (!netWorthItemTypeHasAssetDetails(type))
        return std::nullopt;
    // Whole days, so the projection moves once a day rather than with every
    // redraw; a future updatedAt (another device's clock) gives none.
    const qint64 elapsedMs = updatedAt.msecsTo(Clock::now());
    // Integer division drops the part of a day: 47 hours count as 1 day, 23 hours as 0, which ends
    // in no projection below.
    const qint64 days = elapsedMs / (24LL * 60 * 60 * 1000);
    const double years = double(days) / 365.25;
    if (years <= 0)
        return std::nullopt;
    return currentValue * std::pow(1 + *assetDetails->expectedGrowthPercent / 100, years);
}

// The two special cases do not meet: a loan schedule needs a type that is no asset, and a
// projection needs one with asset details, which are assets only. With a loan schedule the stored
// currentValue is not used.
double NetWorthItem::effectiveCurrentValue() const
{
    if (hasLoanSchedule())
        return LoanCalculator(*loanDetails).currentBalance();
    return projectedCurrentValue().value_or(currentValue);
}

double NetWorthItem::effectiveValueFor(const QString& uid) const
{
    const double value = effectiveCurrentValue();
    if (!coOwnerUid)
        return value;
    // Shares are percentages. For a value of 200000 and an ownerShare of 60, the owner gets 120000
    // and another uid 80000. Only coOwnerUid is tested above, so the split already holds while an
    // invitation is pending.
    const double share = uid == userId ? ownerShare : 100 - ownerShare;
    return value * share / 100;
}

} // namespace orvello
