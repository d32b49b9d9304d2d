#pragma once

#include "app/shared/utils/clock.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvello {

// How the recipe editor's working lists of ingredients and steps find and
// name their items.

// The index of the item whose id is `id`; none without one.
template <class Item>
std::optional<int> recipeEditorIndexOf(const std::vector<Item>& items, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == *id)
            return int(i);
    }
    return std::nullopt;
}

// A new item id: the clock's milliseconds, past `lastId` and not taken in
// `items` or `alsoTaken`, so two items made within one millisecond still
// get ids of their own.
template <class Item>
QString recipeEditorNewId(qint64& lastId, const std::vector<Item>& items, const std::vector<Item>& alsoTaken = {})
{
    lastId = std::max(Clock::now().toMSecsSinceEpoch(), lastId + 1);
    const auto taken = [&lastId](const Item& item) { return item.id == QString::number(lastId); };
    while (std::any_of(items.begin(), items.end(), taken) || std::any_of(alsoTaken.begin(), alsoTaken.end(), taken))
        ++lastId;
    return QString::number(lastId);
}

} // namespace orvello
