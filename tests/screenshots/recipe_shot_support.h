#pragma once

// What the recipe book's screenshot builders share: a pause for the event
// loop, and sample ingredients and steps from a line of text each.

#include "app/features/cookbook/models/recipe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <optional>

namespace recipe_shot_support {

inline void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// An empty `unit`, `prep` or `section` is none.
inline orvello::RecipeIngredient ingredient(const char* id, std::optional<double> qty, const char* unit,
    const char* name, const char* prep, const char* section, int sortOrder, bool optional = false)
{
    orvello::RecipeIngredient i;
    i.id = QString::fromUtf8(id);
    i.quantity = qty;
    if (*unit)
        i.unit = QString::fromUtf8(unit);
    i.ingredientName = QString::fromUtf8(name);
    if (*prep)
        i.prep = QString::fromUtf8(prep);
    if (*section)
        i.section = QString::fromUtf8(section);
    i.optional = optional;
    i.sortOrder = sortOrder;
    return i;
}

inline orvello::RecipeStep step(const char* id, int order, const char* text, std::optional<int> timer,
    QStringList ingredientIds = {})
{
    orvello::RecipeStep s;
    s.id = QString::fromUtf8(id);
    s.order = order;
    s.text = QString::fromUtf8(text);
    s.timerSeconds = timer;
    s.ingredientIds = std::move(ingredientIds);
    return s;
}

} // namespace recipe_shot_support
