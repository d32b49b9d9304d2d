#pragma once

// The recipe import screen's three tabs: a pasted recipe, an address the
// web tab refused, and a photographed page with the text read from it.
// Nothing is fetched, recognised by the engine or stored.

#include "app/features/cookbook/screens/recipe_nlp_import_screen.h"
#include "app/features/cookbook/screens/recipe_nlp_import_state.h"
#include "app/features/cookbook/services/recipe_text_recognition.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/image_picker.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/recipe_shot_support.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTabBar>

#include <qcoro/qcorosignal.h>

#include <functional>

namespace recipe_import_shot {

using recipe_shot_support::settle;

inline QString pastedRecipe()
{
    return QStringLiteral(
        "Cheese scones\n\nLight, quick scones for afternoon tea.\n\nServings: 8\nPrep time: 10 minutes\n"
        "Cook time: 12 minutes\n\nIngredients\n225 g self-raising flour\n55 g butter, cubed\n"
        "100 g mature cheddar, grated\n150 ml milk\n1 pinch salt\n\nMethod\n"
        "Heat the oven to 220 \u00b0C and line a baking tray.\nRub the butter into the flour and salt until it "
        "looks like breadcrumbs.\nStir in most of the cheese, then the milk, to a soft dough.\n"
        "Pat out 2 cm thick, cut into rounds, top with the rest of the cheese and bake for 12 minutes.");
}

inline QString recognisedPage()
{
    return QStringLiteral(
        "Apple crumble\n\nServes 6\n\nIngredients\n6 Bramley apples, peeled and sliced\n100 g caster sugar\n"
        "1 tsp cinnamon\n200 g plain flour\n100 g cold butter\n75 g demerara sugar\n\nMethod\n"
        "Toss the apples with the sugar and cinnamon.\nRub the butter into the flour, stir in the demerara.\n"
        "Scatter over the fruit and bake at 190 C for 40 minutes.");
}

// A cookbook page lying on a table, photographed from above.
inline QByteArray pagePhoto()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(0x6D, 0x4C, 0x41));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFB, 0xF6, 0xEA));
    p.drawRoundedRect(QRectF(170, 40, 860, 720), 6, 6);
    p.setPen(QColor(0x33, 0x2B, 0x22));
    QFont title(QStringLiteral("Noto Serif"));
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(230, 70, 760, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Apple crumble"));
    QFont body(QStringLiteral("Noto Serif"));
    body.setPixelSize(24);
    p.setFont(body);
    int y = 170;
    for (const QString& line : recognisedPage().split(u'\n').mid(2)) {
        p.drawText(QRect(230, y, 760, 34), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += line.isEmpty() ? 14 : 34;
    }
    p.end();
    return orvello::fitJpeg(image, orvello::ImagePickOptions {1200, 1200, 90});
}

// `tab`: 0 paste, 1 web, 2 photo.
inline std::function<QWidget*(platform::HostContext&)> screenShot(int tab)
{
    return [tab](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::RecipeNlpImportScreen();
        orvello::RecipeNlpImportState* state = screen->state();
        state->setShowBanner([](const QString&) {});
        // The editor would open over the tab; it stays unopened and the tab
        // keeps its contents for as long as the screen is there.
        state->setOpenEditor([screen](orvello::Recipe, std::optional<orvello::RecipeRepository>, bool) -> QCoro::Task<> {
            co_await qCoro(screen, &QObject::destroyed);
        });
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        screen->tabBar()->setCurrentIndex(tab);
        if (tab == 0) {
            state->setPasteText(pastedRecipe());
        } else if (tab == 1) {
            state->setAddress(QStringLiteral("www.example.com/recipes/cheese-scones"));
            orvello::runInBackground(state->fetchUrl(), {});
        } else {
            orvello::setImagePickHandlerForTesting([](orvello::ImageSource) { return std::optional(pagePhoto()); });
            orvello::RecipeTextRecognition::setRecogniserForTesting([](const QByteArray&) { return recognisedPage(); });
            orvello::runInBackground(state->pickImage(orvello::ImageSource::gallery), {});
        }
        settle(300);
        orvello::setImagePickHandlerForTesting({});
        orvello::RecipeTextRecognition::setRecogniserForTesting({});
        return screen;
    };
}

} // namespace recipe_import_shot
