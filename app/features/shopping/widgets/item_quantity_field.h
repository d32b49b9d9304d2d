#pragma once

#include "app/features/shopping/models/shopping_item_qty.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace orvello {

// Count × size and unit of one shopping item, with the twelve unit chips.
// It reports the parsed values after every edit and chip tap; the initial
// values are reported unchanged until a text is edited, so a stored 1.26
// stays 1.26 though the field shows 1.3.
class ItemQuantityField : public QWidget {
    Q_OBJECT
public:
    // "g", "kg", "ml", "l", "oz", "lb", "cup", "tbsp", "tsp", "pkt", "can", "each".
    static const QStringList& unitChoices();

    ItemQuantityField(std::optional<qint64> count, std::optional<double> size, std::optional<QString> unit,
        QWidget* parent = nullptr);
    ~ItemQuantityField() override;

    // What was last reported (at first the initial values as given).
    ShoppingItemQty value() const;

    QLineEdit* countField() const;
    QLineEdit* sizeField() const;
    QLineEdit* unitField() const;

signals:
    void quantityChanged(const orvello::ShoppingItemQty& quantity);

private:
    class Impl;
    Impl* d_;
};

} // namespace orvello
