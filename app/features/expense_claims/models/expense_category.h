#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// A kind of claim item of the user's own list (users/{uid}.expenseCategories).
// The id, the name and the mileage flag never change once made.
class ExpenseCategory {
public:
    QString id;
    QString name;
    bool isMileage = false;
    bool isActive = true;
    int sortOrder = 99;

    // None when `id` or `name` is not a text; a missing isMileage is false,
    // isActive true, sortOrder 99.
    static std::optional<ExpenseCategory> fromJson(const docstore::Map& data);
    docstore::Map toJson() const;
    ExpenseCategory copyWith(std::optional<bool> isActive, std::optional<int> sortOrder) const;
    // The Material icon name of the eleven built-in ids, "receipt_long"
    // for any other.
    QString icon() const;
    static QString iconFor(const QString& categoryId);

    // The eleven built-in categories in their order, all active.
    static std::vector<ExpenseCategory> builtIn();

    friend bool operator==(const ExpenseCategory&, const ExpenseCategory&) = default;
};

// The name of the first category with that id, or the id itself.
QString expenseCategoryName(const std::vector<ExpenseCategory>& categories, const QString& id);

} // namespace orvello
