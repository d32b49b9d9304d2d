#include "app/features/expense_claims/models/expense_category.h"

namespace orvello {

std::optional<ExpenseCategory> ExpenseCategory::fromJson(const docstore::Map&) { return std::nullopt; }
docstore::Map ExpenseCategory::toJson() const { return {}; }
ExpenseCategory ExpenseCategory::copyWith(std::optional<bool>, std::optional<int>) const { return *this; }
QString ExpenseCategory::icon() const { return iconFor(id); }
QString ExpenseCategory::iconFor(const QString&) { return QStringLiteral("receipt_long"); }
std::vector<ExpenseCategory> ExpenseCategory::builtIn() { return {}; }
QString expenseCategoryName(const std::vector<ExpenseCategory>&, const QString& id) { return id; }

} // namespace orvello
