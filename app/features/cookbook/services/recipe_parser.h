#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QString>

#include <optional>

namespace orvello {

// One ingredient line as read from text people wrote ("2-3 cloves garlic,
// crushed"): not yet part of any recipe.
class ParsedIngredient {
public:
    // The amount; the lower end of a range.
    std::optional<double> qty {};
    // The upper end of a range ("2-3"), else none.
    std::optional<double> qtyMax {};
    // A canonical unit ("tbsp", "cloves"), never an alias.
    std::optional<QString> unit {};
    // Never empty.
    QString name {};
    // What followed the first comma ("finely chopped").
    std::optional<QString> notes {};
    bool optional = false;
    // The sub-heading the line stood under ("For the sauce").
    std::optional<QString> section {};

    // "2–3 cloves Garlic, crushed (optional)": one preview line.
    QString displaySummary() const;
    // An unsaved ingredient at `index`; a range keeps only its lower end.
    RecipeIngredient toRecipeIngredient(int index) const;
};

// Reads recipe text by fixed rules, with no state between calls.
class RecipeParser {
public:
    // None when the line holds no ingredient name ("", "200 g").
    static std::optional<ParsedIngredient> parseIngredientLine(
        const QString& line, const std::optional<QString>& section = std::nullopt);

    // A quantity field's text as a number: "0.25", "1/2", "1 1/2", "½",
    // "1½". None for an empty text, words, a range, a division by zero or
    // anything left over after the number.
    static std::optional<double> parseQuantity(const QString& text);
};

} // namespace orvello
