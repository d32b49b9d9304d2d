#pragma once

#include <QWidget>

namespace orvello {

// The user's claim categories (switched, ordered, added) and mileage rate.
class ExpenseCategoriesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseCategoriesScreen(QWidget* parent = nullptr);
    ~ExpenseCategoriesScreen() override;
};

} // namespace orvello
