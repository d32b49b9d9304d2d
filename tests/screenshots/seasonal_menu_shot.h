/*
 * Builds widgets for three screenshots of the cocktail book: the autumn menu, the same menu under
 * its link dialog, and the inspiration page. Each factory returns a callable that installs the
 * platform services, applies the light theme and fills the document store and object storage
 * before it makes the screen, because the screen reads its data from there. It then shows the
 * widget at 1280 by 800 and waits until the loaded data can be seen in the screen's own state. The
 * waits count what the sample data holds, so the tables and the numbers in the wait conditions
 * must change together.
 */
#pragma once

// The cocktail book's seasonal menus: the autumn menu as a publisher sees
// it, with some drinks linked to published cocktails (one of them since
// taken back to private), and the inspiration page with its four cards.

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/inspiration_tab.h"
#include "app/features/cookbook/screens/seasonal_menu_detail_screen.h"
#include "app/features/cookbook/services/seasonal_links_service.h"
#include "app/features/cookbook/services/seasonal_menus.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "platform/storage/object_storage.h"
#include "tests/screenshots/shot_support.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace seasonal_menu_shot {

using shot_support::await;
using shot_support::spinUntil;

// A cover of two colours with a round glass in the middle.
inline QByteArray coverPng(QColor top, QColor bottom)
{
    // A new QImage has undefined pixels; the gradient below fills the whole rectangle, so none of
    // them survive into the PNG.
    QImage image(160, 160, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 160);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    // An alpha of 150 out of 255 lets the gradient show through the glass.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(80, 70), 34, 34);
    // The bowl is a circle of radius 34 around (80, 70) and so ends at y 104; the stem starts at
    // 100 to overlap it and ends at 134, inside the foot that spans 130 to 136. All three are
    // centred on x 80.
    p.fillRect(QRectF(76, 100, 8, 34), QColor(255, 255, 255, 150));
    p.fillRect(QRectF(58, 130, 44, 6), QColor(255, 255, 255, 150));
    // The painter has to be finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    // The buffer writes into bytes and doesn't own it, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One row of the sample table. The pointers refer to string literals, so nothing is owned or
// freed; id and level are read as Latin-1, title and spirit as UTF-8.
struct ShotCocktail {
    const char* id;
    const char* title;
    const char* spirit;
    const char* level;
    QColor top;
    QColor bottom;
};

// Made once: the shots share one store.
inline void sampleCocktails(platform::HostContext& ctx)
{
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    const auto storage = ctx.registry->get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage));
    // Signing in comes first because the user id becomes the owner of each cocktail and a part of
    // each image path. It also happens when the samples already exist.
    const QString me = shot_support::signInSample(ctx, QStringLiteral("cleo@example.org"));
    // The coroutine takes its inputs as parameters and captures nothing: parameters are copied
    // into the coroutine frame, while captures would live in the temporary lambda object.
    await([](std::shared_ptr<docstore::DocumentStore> st, std::shared_ptr<platform::ObjectStorage> files, QString uid) -> QCoro::Task<> {
        // The first cocktail doubles as the marker for the whole set. When it exists, neither the
        // cocktails nor the links document are written again, so an edit to the tables below shows
        // only in a store that doesn't hold it yet.
        const docstore::DocumentReference marker = st->doc(QStringLiteral("cocktails/shotSeasonPear"));
        const docstore::DocumentSnapshot existing = co_await marker.get();
        if (existing.exists())
            co_return;
        // The ids must match those in the season links further down. Autumn Punch is the one
        // private row, yet the autumn menu links to it, which gives the case of a drink whose
        // cocktail is no longer published.
        const std::vector<ShotCocktail> cocktails = {
            {"shotSeasonPear", "Pear & Ginger Collins", "Gin", "published", QColor(0xE8, 0xB0, 0x4B), QColor(0x9C, 0x5B, 0x1E)},
            {"shotSeasonOldFashioned", "Spiced Old Fashioned", "Whisky", "published", QColor(0xC2, 0x6A, 0x2E), QColor(0x5A, 0x2A, 0x12)},
            {"shotSeasonMule", "Apple Cider Mule", "Vodka", "published", QColor(0xD9, 0x4F, 0x3D), QColor(0x7A, 0x1F, 0x1A)},
            {"shotSeasonSmash", "Maple Lemon Smash", "Non-alcoholic", "published", QColor(0xF2, 0xD4, 0x6B), QColor(0xB8, 0x86, 0x2C)},
            {"shotSeasonPunch", "Autumn Punch", "Non-alcoholic", "private", QColor(0xB3, 0x4A, 0x2F), QColor(0x4E, 0x1C, 0x10)},
            {"shotSeasonSpritz", "Elderflower Spritz", "Wine-based", "published", QColor(0xE9, 0xF2, 0xC4), QColor(0x8F, 0xB3, 0x5A)},
            {"shotSeasonFizz", "Rhubarb Gin Fizz", "Gin", "published", QColor(0xF4, 0xA6, 0xB8), QColor(0xC0, 0x45, 0x6A)},
            {"shotSeasonDaiquiri", "Strawberry Daiquiri", "Rum", "published", QColor(0xF0, 0x5A, 0x6E), QColor(0x9E, 0x12, 0x2E)},
            {"shotSeasonGarden", "Garden Collins", "Gin", "published", QColor(0xB5, 0xE0, 0xA0), QColor(0x3E, 0x7D, 0x3A)},
            {"shotSeasonCooler", "Cucumber Mint Cooler", "Non-alcoholic", "published", QColor(0xCF, 0xF0, 0xD8), QColor(0x4F, 0x9E, 0x6A)},
            {"shotSeasonMojito", "Mojito", "Rum", "published", QColor(0xD8, 0xF5, 0xB0), QColor(0x5B, 0xA3, 0x3B)},
            {"shotSeasonMartini", "Espresso Martini", "Vodka", "published", QColor(0x8A, 0x5A, 0x3C), QColor(0x2B, 0x17, 0x0E)},
        };
        // Counts down by one for each row, so no two cocktails share an update time and the table
        // order is newest first: the first row gets 1765000000, the twelfth 1764999989.
        qint64 updated = 1765000000;
        for (const ShotCocktail& c : cocktails) {
            const QString id = QString::fromLatin1(c.id);
            const QString path = QStringLiteral("cocktail_images/%1/%2/cover.png").arg(uid, id);
            // The upload has to finish before the download address is asked for, and the address
            // has to be known before the document that stores it is written.
            static_cast<void>(co_await files->putData(path, coverPng(c.top, c.bottom), QStringLiteral("image/png")));
            const QString address = co_await files->downloadUrl(path);
            // The level sits in a nested map under "access", not at the top of the document.
            docstore::Map access;
            access[QStringLiteral("level")] = docstore::Value(QString::fromLatin1(c.level));
            docstore::Map data;
            data[QStringLiteral("ownerId")] = docstore::Value(uid);
            data[QStringLiteral("title")] = docstore::Value(QString::fromUtf8(c.title));
            // The spirit is stored as cuisineType; there is no separate field for it.
            data[QStringLiteral("cuisineType")] = docstore::Value(QString::fromUtf8(c.spirit));
            data[QStringLiteral("coverImageUrl")] = docstore::Value(address);
            data[QStringLiteral("access")] = docstore::Value(access);
            data[QStringLiteral("updatedAt")] = docstore::Value(docstore::Timestamp {updated--, 0});
            const docstore::DocumentReference doc = st->doc(QStringLiteral("cocktails/") + id);
            co_await doc.set(std::move(data));
        }
        // Turns pairs of drink name and cocktail id into one map value. The drink name is the key,
        // so a name given twice in a season would keep only the last id, while several names may
        // share one id.
        const auto season = [](std::initializer_list<std::pair<const char*, const char*>> links) {
            docstore::Map m;
            for (const auto& [drink, id] : links)
                m[QString::fromUtf8(drink)] = docstore::Value(QString::fromLatin1(id));
            return docstore::Value(m);
        };
        docstore::Map links;
        // Five links, the private one included; menuShot waits for exactly this number, so adding
        // or removing a drink here means changing that condition too.
        links[QStringLiteral("autumn")] = season({{"Pear & Ginger Collins", "shotSeasonPear"},
            {"Spiced Old Fashioned", "shotSeasonOldFashioned"}, {"Apple Cider Mule", "shotSeasonMule"},
            {"Maple Lemon Smash", "shotSeasonSmash"}, {"Autumn Punch", "shotSeasonPunch"}});
        // Eight drinks lead to five cocktails: for example, Elderflower Spritz and Elderflower
        // Fizz both point to shotSeasonSpritz.
        links[QStringLiteral("spring")] = season({{"Elderflower Spritz", "shotSeasonSpritz"}, {"Rhubarb Gin Fizz", "shotSeasonFizz"},
            {"Strawberry Daiquiri", "shotSeasonDaiquiri"}, {"Garden Collins", "shotSeasonGarden"},
            {"Elderflower Fizz", "shotSeasonSpritz"}, {"Strawberry Lemon Spritz", "shotSeasonDaiquiri"},
            {"Cucumber Mint Cooler", "shotSeasonCooler"}, {"Rhubarb Spritz", "shotSeasonFizz"}});
        links[QStringLiteral("summer")] = season({{"Mojito", "shotSeasonMojito"}, {"Virgin Mojito", "shotSeasonMojito"}});
        links[QStringLiteral("winter")] = season({{"Espresso Martini", "shotSeasonMartini"}});
        // All four seasons share one document, written last so that every id in it already has its
        // cocktail.
        const docstore::DocumentReference linksDoc = st->doc(orvello::SeasonalLinksService::documentPath());
        co_await linksDoc.set(std::move(links));
    }(store, storage, me));
}

// Finds a menu by id and returns a reference into the seasonalMenus() collection, not a copy. An
// unknown id gives the first menu, so a misspelt id shows up as the wrong picture and not as an
// error; the collection must not be empty.
inline const orvello::SeasonalMenu& shotMenu(const char* id)
{
    for (const orvello::SeasonalMenu& m : orvello::seasonalMenus())
        if (m.id == QLatin1String(id))
            return m;
    return orvello::seasonalMenus().front();
}

// Only builds the callable; services, sample data and the screen come into being when it is called
// with a host context.
inline std::function<QWidget*(platform::HostContext&)> menuShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        sampleCocktails(ctx);
        // The collection and image folder names are the ones sampleCocktails writes to; with
        // others the repository would look past the samples.
        auto* screen = new orvello::SeasonalMenuDetailScreen(
            shotMenu("autumn"), true, orvello::RecipeRepository(QStringLiteral("cocktails"), QStringLiteral("cocktail_images")));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Links and cocktails are awaited together, because the links alone don't show that the
        // cocktail data has arrived.
        spinUntil([screen] { return screen->state().seasonLinks().size() == 5 && !screen->state().publishedCocktails().empty(); });
        // The condition is never true, so this is a fixed pause of 400 ms for whatever is still
        // being drawn.
        spinUntil([] { return false; }, 400);
        return screen;
    };
}

// The link dialog over the menu, for an unlinked cocktail.
inline std::function<QWidget*(platform::HostContext&)> linkDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        // Makes the menu callable and runs it at once, so the menu behind the dialog is already
        // loaded.
        QWidget* window = menuShot()(ctx);
        // The cast is unchecked and holds only as long as menuShot returns a
        // SeasonalMenuDetailScreen.
        auto* screen = static_cast<orvello::SeasonalMenuDetailScreen*>(window);
        // This name is not a key in the autumn links above, so the dialog opens without a linked
        // cocktail.
        orvello::AppDialog* dialog = screen->makeLinkDialog(QStringLiteral("Maple Whiskey Sour"));
        // The task waits on the dialog, and nobody closes it here, so it runs in the background;
        // waiting for it in place would keep the shot from returning.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// Shares the sample data with the menu shots; whichever shot runs first on a store creates it.
inline std::function<QWidget*(platform::HostContext&)> inspirationShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        sampleCocktails(ctx);
        auto* tab = new orvello::InspirationTab(
            true, orvello::RecipeRepository(QStringLiteral("cocktails"), QStringLiteral("cocktail_images")));
        tab->setAutoFillBackground(true);
        tab->resize(1280, 800);
        tab->show();
        // Twelve is the number of different cocktails the seasons link to: five in autumn, five in
        // spring, one in summer and one in winter. Drinks that share a cocktail share its cover
        // and don't add to the count.
        spinUntil([tab] { return tab->imageCache().size() >= 12; });
        spinUntil([] { return false; }, 400);
        return tab;
    };
}

} // namespace seasonal_menu_shot
