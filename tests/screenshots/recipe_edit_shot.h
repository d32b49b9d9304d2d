#pragma once

// The recipe editor on a filled-in recipe: a cover, two groups of
// ingredients and a method with timers; and the cocktail editor's first
// tab. Nothing is saved.

#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/image_picker.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/recipe_shot_support.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTabBar>

#include <functional>

namespace recipe_edit_shot {

using recipe_shot_support::settle;
using recipe_shot_support::step;

// A bowl of soup on a wooden table, drawn, as a picked cover.
inline QByteArray coverJpeg()
{
    QImage image(800, 450, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wood(0, 0, 800, 450);
    wood.setColorAt(0, QColor(0x8D, 0x5B, 0x3A));
    wood.setColorAt(1, QColor(0x5D, 0x3A, 0x22));
    p.fillRect(image.rect(), wood);
    p.setBrush(QColor(0xF5, 0xF0, 0xE6));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(400, 225), 210, 170);
    QRadialGradient soup(QPointF(390, 215), 160);
    soup.setColorAt(0, QColor(0x9C, 0xCC, 0x65));
    soup.setColorAt(1, QColor(0x55, 0x8B, 0x2F));
    p.setBrush(soup);
    p.drawEllipse(QPointF(400, 225), 160, 125);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 200));
    p.drawEllipse(QPointF(440, 200), 30, 14);
    p.end();
    return orvello::fitJpeg(image, orvello::ImagePickOptions {1200, 1200, 85});
}

// With its stored line, as a recipe read back has it.
inline orvello::RecipeIngredient ingredient(const char* id, std::optional<double> qty, const char* unit,
    const char* name, const char* prep, const char* section, int order)
{
    orvello::RecipeIngredient i = recipe_shot_support::ingredient(id, qty, unit, name, prep, section, order);
    i.originalText = i.displayText();
    return i;
}
inline orvello::Recipe soup()
{
    orvello::Recipe r;
    r.id = QStringLiteral("shotLeekSoup");
    r.ownerId = QStringLiteral("shotAdaUid7f3k");
    r.title = QStringLiteral("Leek and potato soup with crispy croutons");
    r.description = QStringLiteral("A thick, comforting soup for cold evenings; freezes well.");
    r.servings = 4;
    r.prepMinutes = 15;
    r.cookMinutes = 35;
    r.cuisineType = QStringLiteral("British");
    r.difficulty = QStringLiteral("Easy");
    r.tags = {QStringLiteral("Dinner"), QStringLiteral("Soup"), QStringLiteral("quick")};
    r.source = QStringLiteral("https://example.com/recipes/leek-potato-soup");
    r.notes = QStringLiteral("Blend only half for a chunkier soup.");
    r.dietaryFlags = {QStringLiteral("Vegetarian")};
    r.allergens = {QStringLiteral("Milk"), QStringLiteral("Gluten"), QStringLiteral("Celery")};
    r.ingredients = {
        ingredient("i1", 3, "", "leeks", "sliced", "Soup", 0),
        ingredient("i2", 500, "g", "floury potatoes", "peeled and diced", "Soup", 1),
        ingredient("i3", 1.25, "l", "vegetable stock", "", "Soup", 2),
        ingredient("i4", 2, "tbsp", "butter", "", "Soup", 3),
        ingredient("i5", 100, "ml", "double cream", "", "Soup", 4),
        ingredient("i6", 2, "slice", "sourdough bread", "cubed", "Croutons", 5),
        ingredient("i7", 1, "tbsp", "olive oil", "", "Croutons", 6),
        ingredient("i8", std::nullopt, "", "salt and pepper", "", "Croutons", 7),
    };
    r.steps = {
        step("s1", 1, "Melt the butter in a large pan and soften the leeks gently without colouring.", 480,
            {QStringLiteral("i1"), QStringLiteral("i4")}),
        step("s2", 2, "Add the potatoes and stock, bring to the boil and simmer until the potatoes are tender.", 1200,
            {QStringLiteral("i2"), QStringLiteral("i3")}),
        step("s3", 3, "Toss the bread in the oil and bake at 200 \u00b0C until golden.", 90),
        step("s4", 4, "Blend, stir in the cream and season. Serve topped with the croutons.", std::nullopt),
    };
    return r;
}

inline orvello::Recipe negroni()
{
    orvello::Recipe r;
    r.id = QStringLiteral("shotNegroni");
    r.ownerId = QStringLiteral("shotAdaUid7f3k");
    r.title = QStringLiteral("Negroni");
    r.description = QStringLiteral("Equal parts, stirred, bitter and bright.");
    r.servings = 1;
    r.prepMinutes = 3;
    r.cuisineType = QStringLiteral("Gin");
    r.difficulty = QStringLiteral("Easy");
    r.tags = {QStringLiteral("Cocktail")};
    r.ingredients = {ingredient("c1", 25, "ml", "gin", "", "", 0), ingredient("c2", 25, "ml", "Campari", "", "", 1),
        ingredient("c3", 25, "ml", "sweet vermouth", "", "", 2)};
    return r;
}

// `tab`: 0 Overview, 1 Ingredients, 2 Method, 3 Settings.
inline std::function<QWidget*(platform::HostContext&)> screenShot(bool cocktail, int tab)
{
    return [cocktail, tab](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const orvello::RecipeRepository repo = cocktail
            ? orvello::RecipeRepository(QStringLiteral("cocktails"), QStringLiteral("cocktail_images"))
            : orvello::RecipeRepository(QStringLiteral("recipes"), QStringLiteral("recipe_images"));
        auto* screen = new orvello::CookbookRecipeEditScreen(cocktail ? negroni() : soup(), repo, cocktail);
        if (!cocktail)
            screen->state()->setPickedCover(coverJpeg());
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        screen->tabBar()->setCurrentIndex(tab);
        settle(300);
        return screen;
    };
}

} // namespace recipe_edit_shot
