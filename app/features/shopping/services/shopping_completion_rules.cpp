/*
 * Turns stored group documents, typed text and amounts into the values and wording needed to
 * finish a shopping trip. A document becomes a ShoppingExpenseGroup or nothing, and the cost text
 * becomes a number, a blank or a refusal. When an answer holds both a group and a cost, offerText
 * and expenseParams supply the question and the parameters that follow from it. The functions keep
 * no state between calls. In readCost and formatCost, "european" is the one special format name;
 * any other string means a decimal point.
 */
#include "app/features/shopping/services/shopping_completion_rules.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/money_format.h"

#include <QRegularExpression>

#include <cmath>

namespace orvello {

std::optional<ShoppingExpenseGroup> ShoppingExpenseGroup::fromDocument(const QString& id, const docstore::Map& data)
{
    // A value that is not a boolean is ignored here, so a text "true" does not archive the group.
    const auto archived = data.find(QStringLiteral("archived"));
    if (archived != data.end() && archived->second.isBool() && archived->second.toBool())
        return std::nullopt;
    // Any value other than null counts, whatever its type, so a group with `archived` false but
    // `archivedAt` set is still left out.
    const auto archivedAt = data.find(QStringLiteral("archivedAt"));
    if (archivedAt != data.end() && !archivedAt->second.isNull())
        return std::nullopt;
    ShoppingExpenseGroup group;
    group.id = id;
    group.name = fields::optString(data, "name").value_or(QString());
    group.type = GroupTypeX::fromFirestore(fields::optString(data, "type"));
    group.currencies = GroupRepository::currenciesFromData(data);
    group.exchangeRates = GroupRepository::exchangeRatesFromData(data);
    return group;
}

namespace shopping_completion {

QString remainderName(const QString& listName) { return listName + QStringLiteral(" – remaining"); }

QString newListName(const QString& typed, const QString& listName)
{
    // Trimmed before the test, so a name typed as blanks falls back to the remainder name too.
    const QString name = trimBlanks(typed);
    return name.isEmpty() ? remainderName(listName) : name;
}

QString moveRemainderLabel(int count)
{
    return QStringLiteral("Move ") + QString::number(count) + QStringLiteral(" unticked item")
        + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to a new list");
}

QString groupNote(const QString& groupName)
{
    return QStringLiteral("The cost will be added as an expense to ") + groupName + QStringLiteral(" for splitting.");
}

std::optional<std::optional<double>> readCost(const QString& text, const QString& numberFormat)
{
    // Blank text returns a filled outer optional around an empty inner one; returning std::nullopt
    // here would mean "refused" instead.
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return std::optional<double>();
    const bool european = numberFormat == QLatin1String("european");
    const QChar decimal = european ? QLatin1Char(',') : QLatin1Char('.');
    const QChar thousands = european ? QLatin1Char('.') : QLatin1Char(',');
    // Digits, grouped by threes or not at all, and an optional decimal part:
    // a separator of the other format is never taken for this one's.
    const QString d = QRegularExpression::escape(QString(decimal));
    // Escaped because a bare point in the pattern would match any character.
    const QString t = QRegularExpression::escape(QString(thousands));
    // With a decimal point, "1,234.50" matches as "1", ",234" and ".50", while "12,34" fails
    // because a group needs three digits. "5." and ".5" fit, a lone "." does not. "1.234" is 1.234
    // in that format but 1234 in the european one.
    const QRegularExpression shape(QStringLiteral("^(?:(?:[0-9]+|[0-9]{1,3}(?:%1[0-9]{3})+)(?:%2[0-9]*)?|%2[0-9]+)$").arg(t, d));
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    QString plain = trimmed;
    // The thousands separators must go first. European "1.234,50" becomes "1234,50" and then
    // "1234.50"; in the other order both points would be removed, leaving 123450.
    plain.remove(thousands);
    plain.replace(decimal, QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // A run of digits too long for a double fits the pattern but is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::optional<double>(value);
}

QString formatCost(double cost, const QString& numberFormat)
{
    // No thousands separators are added: 1234.5 becomes "1234,50" in the european format, which
    // readCost accepts again under that format.
    QString text = QString::number(cost, 'f', 2);
    if (numberFormat == QLatin1String("european"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Tests presence, not size, so an entered cost of 0 still leads to the offer.
bool offersExpense(const ShoppingCompletionAnswer& answer) { return answer.group.has_value() && answer.cost.has_value(); }

QString offerText(const QString& currencySymbol, double cost, const QString& groupName, const QString& numberFormat)
{
    return QStringLiteral("Shopping complete! Add ") + formatMoney(currencySymbol, cost, numberFormat) + QStringLiteral(" to ")
        + groupName + QStringLiteral("?");
}

QVariantMap expenseParams(const ShoppingExpenseGroup& group, double cost, const QString& shopName,
    const QString& listName, const QString& currencyCode)
{
    QVariantMap rates;
    for (const auto& [code, rate] : group.exchangeRates)
        rates.insert(code, rate);
    QVariantMap params;
    params.insert(QStringLiteral("groupId"), group.id);
    params.insert(QStringLiteral("type"), GroupTypeX::name(group.type));
    params.insert(QStringLiteral("initialTitle"), shopName + QStringLiteral(" ") + listName);
    params.insert(QStringLiteral("initialAmount"), cost);
    params.insert(QStringLiteral("currencies"), group.currencies);
    params.insert(QStringLiteral("exchangeRates"), rates);
    params.insert(QStringLiteral("baseCurrency"), currencyCode);
    return params;
}

} // namespace shopping_completion

} // namespace orvello
