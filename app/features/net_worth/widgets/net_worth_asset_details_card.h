#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/widgets/net_worth_card_parts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What each asset type records and how it labels it; the sheet and the card
// read the same rules so that a row is never labelled differently from the
// field it was typed into.
namespace asset_details {

QString title(NetWorthItemType type);
// "Add account details", "Add business details" or "Add vehicle details".
QString addLabel(NetWorthItemType type);
bool showProvider(NetWorthItemType type);
bool showAccountNumber(NetWorthItemType type);
bool showGrowth(NetWorthItemType type);
bool showRegistration(NetWorthItemType type);
bool showIsaType(NetWorthItemType type);
QString providerLabel(NetWorthItemType type);
QString accountLabel(NetWorthItemType type);
QString rateLabel(NetWorthItemType type);
// The label of a stored ISA key; an unknown key reads as stored.
QString isaTypeLabel(const QString& key);
// The keys in the order the sheet offers them.
QStringList isaTypeKeys();
// No field of `details` is set: the screen offers the add button instead.
bool isEmpty(const std::optional<AssetDetails>& details);

// The sheet's fields as text.
struct Form {
    QString provider{};
    QString providerUrl{};
    std::optional<QString> isaType{};
    QString accountNumber{};
    QString rate{};
    QString vrn{};
};

// What the sheet opens with for `details` (none: a new record).
// `nsAndIWebAddress` is the setting's value; empty pre-fills nothing.
Form prefill(NetWorthItemType type, const std::optional<AssetDetails>& details, const QString& numberFormat,
    const QString& nsAndIWebAddress);
// The record the form stands for, keeping only the type's own fields.
AssetDetails build(NetWorthItemType type, const Form& form, const QString& numberFormat);

// One line of the card.
using Row = NetWorthCardRow;
// The card's rows for the working copy, top to bottom.
std::vector<Row> cardRows(const NetWorthItem& item);

} // namespace asset_details

// The account or vehicle details of an item, as read-only rows under a
// title line; the owner also gets "Edit" and a remove button.
class NetWorthAssetDetailsCard : public QWidget {
    Q_OBJECT
public:
    NetWorthAssetDetailsCard(const NetWorthItem& item, bool editable, QWidget* parent = nullptr);

signals:
    void editRequested();
    void removeRequested();
};

} // namespace orvello
