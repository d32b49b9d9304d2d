#pragma once

#include "app/shared/models/group_type.h"
#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <optional>

namespace orvello {

// A group the cost of a trip can be handed to, as "Complete shopping"
// offers it.
struct ShoppingExpenseGroup {
    QString id;
    QString name;
    GroupType type = GroupType::other;
    QStringList currencies;
    std::map<QString, double> exchangeRates;

    // Nothing for a group that is archived (`archived` true, or an
    // `archivedAt` that is set).
    static std::optional<ShoppingExpenseGroup> fromDocument(const QString& id, const docstore::Map& data);

    friend bool operator==(const ShoppingExpenseGroup&, const ShoppingExpenseGroup&) = default;
};

// What "Complete & archive" hands on.
struct ShoppingCompletionAnswer {
    std::optional<double> cost;
    std::optional<ShoppingExpenseGroup> group;
    bool moveRemainder = false;
    QString newListName;
};

// The texts and readings of completing a trip, without widgets.
namespace shopping_completion {

// "Weekly shop – remaining".
QString remainderName(const QString& listName);
// The typed name, trimmed, or the remainder name when nothing is left.
QString newListName(const QString& typed, const QString& listName);
// "Move 3 unticked items to a new list".
QString moveRemainderLabel(int count);
// "The cost will be added as an expense to Flat 3 for splitting."
QString groupNote(const QString& groupName);

// The cost field in the user's number format ("ukUs": 1,234.50;
// "european": 1.234,50). Outer nothing: the text is refused (a decimal
// separator of the other format, a currency sign, a negative amount);
// inner nothing: the field is blank.
std::optional<std::optional<double>> readCost(const QString& text, const QString& numberFormat);
// Two decimals with the format's decimal separator: "42.50", "42,50".
QString formatCost(double cost, const QString& numberFormat);

// Whether the answer leads to the expense offer: a group and a cost.
bool offersExpense(const ShoppingCompletionAnswer& answer);
// "Shopping complete! Add £42.50 to Flat 3?"
QString offerText(const QString& currencySymbol, double cost, const QString& groupName, const QString& numberFormat);
// The add-expense screen's parameters: the group, "Tesco Weekly shop", the
// cost and the user's currency as the one to start in; no group name.
QVariantMap expenseParams(const ShoppingExpenseGroup& group, double cost, const QString& shopName,
    const QString& listName, const QString& currencyCode);

} // namespace shopping_completion

} // namespace orvello
