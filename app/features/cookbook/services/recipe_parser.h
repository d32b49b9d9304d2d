#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// A whole recipe as read from text or a web page: not stored, not yet a
// Recipe. Lists keep the order of the text.
class ParsedRecipe {
public:
    std::optional<QString> title {};
    // Up to three introductory lines joined by one blank.
    std::optional<QString> description {};
    // 4 when the text names none.
    int servings = 4;
    std::optional<int> prepMinutes {};
    std::optional<int> cookMinutes {};
    // "Easy", "Medium" or "Hard".
    std::optional<QString> difficulty {};
    // The cuisine, or the base spirit of a cocktail.
    std::optional<QString> cuisineType {};
    QStringList tags {};
    // As written.
    QStringList dietaryFlags {};
    // Note lines joined by line breaks.
    std::optional<QString> notes {};
    std::optional<QString> source {};
    std::vector<ParsedIngredient> ingredients {};
    std::vector<QString> steps {};
    // Problems to show the user; not carried into the recipe.
    QStringList warnings {};

    // A new, unsaved, private recipe of `ownerId` ("Imported Recipe" when
    // the text named no title).
    Recipe toRecipe(const QString& ownerId) const;
};

// Reads recipe text by fixed rules, with no state between calls.
class RecipeParser {
public:
    // Never fails: what cannot be read ends as warnings.
    static ParsedRecipe parseText(const QString& text);
    // A page's HTML (already decoded) and its address: the page's schema.org
    // Recipe when it carries one as JSON-LD, else its plain text parsed.
    static ParsedRecipe fromHtml(const QString& html, const QString& address);

    // None when the line holds no ingredient name ("", "200 g").
    static std::optional<ParsedIngredient> parseIngredientLine(
        const QString& line, const std::optional<QString>& section = std::nullopt);

    // A quantity field's text as a number: "0.25", "1/2", "1 1/2", "½",
    // "1½". None for an empty text, words, a range, a division by zero or
    // anything left over after the number.
    static std::optional<double> parseQuantity(const QString& text);
};

} // namespace orvello
