/*
 * Holds the rules for which detail fields an item type has and what they are called, converts a
 * stored record to form text and back, and draws the record as a read-only card. The show
 * functions are the gate: build() copies a form field into the record when the matching function
 * allows it for the type, so text belonging to another type is dropped. prefill() goes the other
 * way and adds defaults for one type. cardRows() works from the stored record alone, and the
 * card's constructor hands its rows to the shared row builder under a shared frame.
 */
#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"

#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/validators.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

using AssetDetailsItemType = NetWorthItemType;

bool assetDetailsIsVehicle(AssetDetailsItemType type) { return type == AssetDetailsItemType::car || type == AssetDetailsItemType::campervan; }

// Blank text becomes no value rather than an empty string. That is what lets isEmpty() recognise a
// record whose fields were all cleared.
std::optional<QString> assetDetailsTrimmed(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString assetDetailsMoney(double amount) { return netWorthCcyFull(QStringLiteral("£"), amount); }

} // namespace

namespace asset_details {

QString title(AssetDetailsItemType type)
{
    if (type == AssetDetailsItemType::businessEquity)
        return QStringLiteral("Business Details");
    if (assetDetailsIsVehicle(type))
        return QStringLiteral("Vehicle Details");
    return QStringLiteral("Account Details");
}

QString addLabel(AssetDetailsItemType type)
{
    if (type == AssetDetailsItemType::businessEquity)
        return QStringLiteral("Add business details");
    if (assetDetailsIsVehicle(type))
        return QStringLiteral("Add vehicle details");
    return QStringLiteral("Add account details");
}

// A vehicle has no provider whatever netWorthItemTypeHasAssetDetails() answers for it; for the
// other types that call decides.
bool showProvider(AssetDetailsItemType type) { return netWorthItemTypeHasAssetDetails(type) && !assetDetailsIsVehicle(type); }

bool showAccountNumber(AssetDetailsItemType type)
{
    return type == AssetDetailsItemType::pension || type == AssetDetailsItemType::isa || type == AssetDetailsItemType::nsAndI || type == AssetDetailsItemType::shares
        || type == AssetDetailsItemType::cash;
}

// Vehicles share the growth field with the five account types. rateLabel() then calls the same
// stored number a depreciation rate.
bool showGrowth(AssetDetailsItemType type) { return showAccountNumber(type) || assetDetailsIsVehicle(type); }

bool showRegistration(AssetDetailsItemType type) { return assetDetailsIsVehicle(type); }

bool showIsaType(AssetDetailsItemType type) { return type == AssetDetailsItemType::isa; }

QString providerLabel(AssetDetailsItemType type)
{
    switch (type) {
    case AssetDetailsItemType::businessEquity:
        return QStringLiteral("Business Name");
    case AssetDetailsItemType::shares:
        return QStringLiteral("Platform / Broker");
    case AssetDetailsItemType::cash:
        return QStringLiteral("Bank / Provider");
    default:
        return QStringLiteral("Provider");
    }
}

QString accountLabel(AssetDetailsItemType type)
{
    if (type == AssetDetailsItemType::pension)
        return QStringLiteral("Policy Number");
    if (type == AssetDetailsItemType::shares)
        return QStringLiteral("Portfolio / Account No.");
    return QStringLiteral("Account Number");
}

QString rateLabel(AssetDetailsItemType type)
{
    if (assetDetailsIsVehicle(type))
        return QStringLiteral("Depreciation Rate (% p.a.)");
    if (type == AssetDetailsItemType::cash || type == AssetDetailsItemType::nsAndI)
        return QStringLiteral("Interest Rate (% p.a.)");
    return QStringLiteral("Expected Growth (% p.a.)");
}

QStringList isaTypeKeys()
{
    return {QStringLiteral("cash"), QStringLiteral("stocksAndShares"), QStringLiteral("lifetime"),
        QStringLiteral("innovativeFinance")};
}

QString isaTypeLabel(const QString& key)
{
    if (key == QLatin1String("cash"))
        return QStringLiteral("Cash ISA");
    if (key == QLatin1String("stocksAndShares"))
        return QStringLiteral("Stocks & Shares ISA");
    if (key == QLatin1String("lifetime"))
        return QStringLiteral("Lifetime ISA (LISA)");
    if (key == QLatin1String("innovativeFinance"))
        return QStringLiteral("Innovative Finance ISA");
    return key;
}

// A record that exists but equals a freshly built one counts as empty, the same as no record at
// all.
bool isEmpty(const std::optional<AssetDetails>& details) { return !details || *details == AssetDetails(); }

Form prefill(AssetDetailsItemType type, const std::optional<AssetDetails>& details, const QString& numberFormat,
    const QString& nsAndIWebAddress)
{
    const AssetDetails stored = details.value_or(AssetDetails());
    Form form;
    // The default name stands in for an unset field, not just for a new record. build() stores a
    // blank provider as unset, so after clearing and saving it the form opens with the default
    // name again.
    form.provider = stored.provider.value_or(
        type == AssetDetailsItemType::nsAndI ? QStringLiteral("National Savings & Investments") : QString());
    form.providerUrl = stored.providerUrl.value_or(type == AssetDetailsItemType::nsAndI ? nsAndIWebAddress.trimmed() : QString());
    form.accountNumber = stored.accountNumber.value_or(QString());
    form.vrn = stored.vrn.value_or(QString());
    form.isaType = stored.isaType;
    // The text is written in the caller's number format, and build() must be given the same format
    // to read it back, or the decimal and grouping signs could be taken for each other. An unset
    // rate leaves the field blank.
    if (stored.expectedGrowthPercent) {
        form.rate = netWorthAmountFieldText(*stored.expectedGrowthPercent, numberFormat);
    }
    return form;
}

AssetDetails build(AssetDetailsItemType type, const Form& form, const QString& numberFormat)
{
    AssetDetails details;
    if (showProvider(type)) {
        details.provider = assetDetailsTrimmed(form.provider);
        details.providerUrl = assetDetailsTrimmed(form.providerUrl);
    }
    if (showAccountNumber(type))
        details.accountNumber = assetDetailsTrimmed(form.accountNumber);
    // Blank text is skipped before parsing. Text that cannot be parsed ends up as no rate without
    // any message, which is why the sheet runs the same parse before it calls this.
    if (showGrowth(type) && !form.rate.trimmed().isEmpty())
        details.expectedGrowthPercent = parseAmountInput(form.rate.trimmed(), numberFormat);
    if (showRegistration(type)) {
        // Surrounding spaces go and letters are raised, so " ab12 cde " is stored as "AB12 CDE".
        // Spaces inside the text stay.
        if (const std::optional<QString> vrn = assetDetailsTrimmed(form.vrn))
            details.vrn = vrn->toUpper();
    }
    if (showIsaType(type))
        details.isaType = form.isaType;
    return details;
}

std::vector<Row> cardRows(const NetWorthItem& item)
{
    std::vector<Row> rows;
    const AssetDetails details = item.assetDetails.value_or(AssetDetails());
    const AssetDetailsItemType type = item.type;
    const auto add = [&rows](QString label, QString value) { rows.push_back(Row{std::move(label), std::move(value)}); };
    // From here on a row appears because its field is set, not because the type would offer it.
    // The order of these blocks is the order on the card.
    if (details.provider)
        add(providerLabel(type), *details.provider);
    if (details.providerUrl)
        add(QStringLiteral("Website"), *details.providerUrl);
    if (details.isaType)
        add(QStringLiteral("ISA type"), isaTypeLabel(*details.isaType));
    if (details.accountNumber)
        add(accountLabel(type), *details.accountNumber);
    if (details.expectedGrowthPercent) {
        // Two decimals with a point, whatever number format the sheet uses: 4.5 reads "4.50%".
        add(rateLabel(type), QString::number(*details.expectedGrowthPercent, 'f', 2) + u'%');
        // The confirmed value and the estimate explain the rate, so an item without a rate gets
        // neither row.
        add(QStringLiteral("Last confirmed"),
            assetDetailsMoney(item.currentValue) + QStringLiteral("  ·  as at ")
                + netWorthDayText(item.updatedAt));
        // With no projection to show, the card ends this group at the confirmed value.
        if (const std::optional<double> projected = item.projectedCurrentValue()) {
            const double difference = *projected - item.currentValue;
            Row estimate{QStringLiteral("Estimated today"), assetDetailsMoney(*projected)};
            // The plus sign is put in by hand for a gain and for no change; a loss gets no sign
            // here and relies on the money text. With 10000 confirmed and 10250 projected, the
            // note is "+" and the text for 250; with 9800 projected it is the text for -200 alone.
            estimate.note = (difference >= 0 ? QStringLiteral("+") : QString()) + assetDetailsMoney(difference)
                + QStringLiteral(" since last confirmation");
            // Zero difference falls on the gain side here as well, so the sign and the colour
            // agree: green from zero up, orange below.
            estimate.noteColour = QColor(difference >= 0 ? 0xFF388E3C : 0xFFEF6C00);
            rows.push_back(std::move(estimate));
        }
    }
    // Raised again for display, so a registration stored in small letters by some other route
    // still reads like one saved through build().
    if (details.vrn)
        add(QStringLiteral("Registration"), details.vrn->toUpper());
    return rows;
}

} // namespace asset_details

NetWorthAssetDetailsCard::NetWorthAssetDetailsCard(const NetWorthItem& item, bool editable, QWidget* parent)
    : QWidget(parent)
{
    // The card is a snapshot: its rows are made once from the item as passed in, and nothing here
    // updates them later. A changed item needs a new card.
    setObjectName(QStringLiteral("netWorthAssetDetailsCard"));
    NetWorthCardFrameOptions options;
    options.frameName = QStringLiteral("assetDetailsFrame");
    options.iconName = QStringLiteral("info");
    options.title = asset_details::title(item.type);
    options.titleName = QStringLiteral("assetDetailsTitle");
    options.editable = editable;
    options.editName = QStringLiteral("editAssetDetailsButton");
    options.removeName = QStringLiteral("removeAssetDetailsButton");
    options.removeText = QStringLiteral("Remove details");
    const NetWorthCardFrame parts = buildNetWorthCardFrame(this, options);
    // The frame builder leaves both button pointers null on a read-only card, so connecting them
    // outside this check would give connect() a null sender.
    if (editable) {
        connect(parts.edit, &QPushButton::clicked, this, &NetWorthAssetDetailsCard::editRequested);
        connect(parts.remove, &QToolButton::clicked, this, &NetWorthAssetDetailsCard::removeRequested);
    }
    // The frame's column already holds the title line and the divider, so the rows land below them
    // in the order cardRows() gives.
    for (const asset_details::Row& row : asset_details::cardRows(item))
        addNetWorthCardRow(parts.column, row, parts.frame);
}

} // namespace orvello
