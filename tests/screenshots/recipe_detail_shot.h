#pragma once

// A recipe's detail as its owner sees it: the cook book's soup without a
// cover (the placeholder band), its facts, two sections with one ingredient
// ticked, the nutrition estimate and the method; and a cocktail with a
// cover read from the object storage.

#include "app/features/cookbook/screens/cookbook_recipe_detail_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/image_picker.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"
#include "tests/screenshots/recipe_edit_shot.h"
#include "tests/screenshots/recipe_shot_support.h"
#include "tests/screenshots/shot_support.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <QScrollArea>

#include <functional>

namespace recipe_detail_shot {

using recipe_shot_support::settle;
using recipe_shot_support::step;

// A tall glass of something red on a dark bar, drawn.
inline QByteArray cocktailCoverJpeg()
{
    QImage image(900, 500, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bar(0, 0, 0, 500);
    bar.setColorAt(0, QColor(0x2C, 0x2C, 0x34));
    bar.setColorAt(1, QColor(0x12, 0x12, 0x16));
    p.fillRect(image.rect(), bar);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 40));
    p.drawRoundedRect(QRectF(380, 120, 140, 300), 18, 18);
    QLinearGradient drink(0, 200, 0, 410);
    drink.setColorAt(0, QColor(0xE5, 0x39, 0x35));
    drink.setColorAt(1, QColor(0x8E, 0x1B, 0x1B));
    p.setBrush(drink);
    p.drawRoundedRect(QRectF(390, 200, 120, 210), 12, 12);
    p.setBrush(QColor(0xFF, 0xA7, 0x26));
    p.drawEllipse(QPointF(500, 190), 34, 34);
    p.end();
    return orvello::fitJpeg(image, orvello::ImagePickOptions {1200, 1200, 85});
}

inline orvello::Recipe soup(const QString& owner)
{
    orvello::Recipe r = recipe_edit_shot::soup();
    r.ownerId = owner;
    r.cookedCount = 3;
    r.rating = 4.5;
    r.version = 2;
    r.createdAt = QDateTime(QDate(2025, 3, 7), QTime(18, 30));
    r.updatedAt = QDateTime(QDate(2025, 4, 12), QTime(9, 10));
    r.ingredients.push_back(
        recipe_edit_shot::ingredient("i9", 1, "tbsp", "chives", "snipped", "Croutons", 8));
    r.ingredients.back().optional = true;
    return r;
}

inline orvello::Recipe negroni(const QString& owner, std::optional<QString> cover)
{
    orvello::Recipe r = recipe_edit_shot::negroni();
    r.ownerId = owner;
    r.coverImageUrl = std::move(cover);
    r.cookedCount = 7;
    r.createdAt = QDateTime(QDate(2025, 1, 24), QTime(20, 0));
    r.notes = QStringLiteral("Swap the gin for bourbon and it is a Boulevardier.");
    r.steps = {
        step("n1", 1, "Fill a mixing glass with ice and pour in the gin, Campari and vermouth.", std::nullopt),
        step("n2", 2, "Stir until well chilled.", 30),
        step("n3", 3, "Strain over a large ice cube and garnish with a twist of orange.", std::nullopt),
    };
    return r;
}

// `scrollToNutrition`: the cook book's recipe scrolled down to its
// ingredients and nutrition table, which the first screenful does not reach.
inline std::function<QWidget*(platform::HostContext&)> screenShot(bool cocktail, bool scrollToNutrition = false)
{
    return [cocktail, scrollToNutrition](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const QString me = shot_support::signInSample(ctx, QStringLiteral("ada@example.org"));
        QWidget* screenWidget = nullptr;
        if (cocktail) {
            const RecipeRepository repo(QStringLiteral("cocktails"), QStringLiteral("cocktail_images"));
            std::optional<QString> cover;
            if (auto storage = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage)) {
                const QString path = repo.coverPath(me, QStringLiteral("shotNegroni"));
                QString address;
                shot_support::await(
                    [](std::shared_ptr<platform::ObjectStorage> s, QString at, QString* out) -> QCoro::Task<> {
                        const QByteArray jpeg = cocktailCoverJpeg();
                        static_cast<void>(co_await s->putData(at, jpeg, QStringLiteral("image/jpeg")));
                        *out = co_await s->downloadUrl(at);
                    }(storage, path, &address));
                if (!address.isEmpty())
                    cover = address;
            }
            screenWidget = new CookbookRecipeDetailScreen(negroni(me, cover), repo, true);
        } else {
            auto* screen = new CookbookRecipeDetailScreen(
                soup(me), RecipeRepository(QStringLiteral("recipes"), QStringLiteral("recipe_images")), false);
            screen->state().toggleTick(QStringLiteral("i2"));
            screenWidget = screen;
        }
        screenWidget->setAutoFillBackground(true);
        screenWidget->resize(1280, 800);
        screenWidget->show();
        settle(500);
        if (scrollToNutrition) {
            auto* area = screenWidget->findChild<QScrollArea*>();
            auto* panel = screenWidget->findChild<QWidget*>(QStringLiteral("recipeNutrition"));
            if (area && panel) {
                // The panel's foot at the window's foot, the ingredients above it.
                area->ensureWidgetVisible(panel, 0, 24);
                settle(100);
            }
        }
        return screenWidget;
    };
}

} // namespace recipe_detail_shot
