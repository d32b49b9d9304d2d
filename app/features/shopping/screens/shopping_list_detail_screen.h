#pragma once

#include "app/features/shopping/models/shopping_period.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// What the list screen is opened with; fixed for its life.
struct ShoppingListArgs {
    QString listId;
    QString listName;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
    std::optional<QString> householdId;
};

// One shopping list while the user shops: open items grouped by product
// group in the shop's order, the basket below, the quick-add bar.
class ShoppingListDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingListDetailScreen(ShoppingListArgs args, QWidget* parent = nullptr);
    ~ShoppingListDetailScreen() override;

    const ShoppingListArgs& args() const { return args_; }

private:
    ShoppingListArgs args_;
};

} // namespace orvello
