/*
 * Reads a quantity text into a size with an optional unit, and turns quantities into field maps
 * for storage and labels for display. ShoppingItemQty::fromString deals with the absent text
 * itself and hands the rest to shopping::sizeFromText, which the record reader also uses for the
 * older text form. shoppingQuantityLabel decides which parts are worth showing and leaves the
 * digits to shoppingSizeText.
 */
#include "app/features/shopping/models/shopping_item_qty.h"

#include <QRegularExpression>

#include <cmath>

namespace orvello {

namespace shopping {

std::optional<ShoppingItemQty> sizeFromText(const QString& text)
{
    // The anchors make the whole text count: "1,5 kg" is captured as "1,5" and "kg", while "2 x
    // 500g" fails because nothing may follow the letters.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+(?:[.,]\\d+)?)\\s*([a-zA-Z]*)$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // \d also takes digits of other scripts, which toDouble refuses: those
    // texts carry no quantity rather than a wrong one.
    const double size = match.captured(1).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(size))
        return std::nullopt;
    ShoppingItemQty qty;
    qty.size = size;
    const QString unit = match.captured(2);
    // Without letters the unit stays unset rather than becoming an empty string.
    if (!unit.isEmpty())
        qty.sizeUnit = unit;
    return qty;
}

} // namespace shopping

std::optional<ShoppingItemQty> ShoppingItemQty::fromString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return shopping::sizeFromText(*text);
}

docstore::Map ShoppingItemQty::toFields() const
{
    return {
        {QStringLiteral("itemCount"), itemCount ? docstore::Value(*itemCount) : docstore::Value(nullptr)},
        {QStringLiteral("size"), size ? docstore::Value(*size) : docstore::Value(nullptr)},
        {QStringLiteral("sizeUnit"), sizeUnit ? docstore::Value(*sizeUnit) : docstore::Value(nullptr)},
    };
}

QString shoppingSizeText(double size)
{
    if (std::isfinite(size) && size == std::floor(size))
        return QString::number(size, 'f', 0);
    // One decimal is kept even when it rounds to zero: 2.04 is not whole, so it gives "2.0".
    return QString::number(size, 'f', 1);
}

std::optional<QString> shoppingQuantityLabel(
    const std::optional<qint64>& itemCount, const std::optional<double>& size, const std::optional<QString>& sizeUnit)
{
    // Infinity would pass the test for being above 0, so finiteness is tested as well.
    const bool hasSize = size && std::isfinite(*size) && *size > 0;
    const bool hasCount = itemCount && *itemCount >= 1;
    if (!hasSize && !hasCount)
        return std::nullopt;
    if (!hasSize)
        return QString::number(*itemCount);
    QString sizeText = shoppingSizeText(*size);
    if (sizeUnit && !sizeUnit->isEmpty())
        sizeText += *sizeUnit;
    if (!hasCount)
        return sizeText;
    return QString::number(*itemCount) + QStringLiteral(" \u00D7 ") + sizeText;
}

} // namespace orvello
