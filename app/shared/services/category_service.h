#pragma once

#include "app/shared/models/spending_category.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// Questions about the fixed two-level category table. Ids compare exactly.
class CategoryService {
public:
    // The 87 rows, grouped by parent in the parents' order.
    static const std::vector<SpendingCategory>& all();
    // The 13 parent ids with their labels, in order.
    static const std::vector<std::pair<QString, QString>>& parents();

    static std::optional<SpendingCategory> byId(const QString& id);
    // The label; an unknown id is shown as itself.
    static QString displayName(const QString& id);
    // "OTHER" for an unknown id.
    static QString parentIdFor(const QString& categoryId);
    // "Other" for a text that is not a parent id.
    static QString parentLabel(const QString& parentId);
    static QString parentNameFor(const QString& categoryId);
    static std::vector<SpendingCategory> childrenOf(const QString& parentId);
};

} // namespace orvello
