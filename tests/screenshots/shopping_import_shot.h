#pragma once

// The bulk inputs of a shopping list: the preview of a picked CSV file
// (one row without a category), the paste dialog with typed lines, and the
// combine dialog on a source list whose milk is already on the open list.
// Stand-in services answer, so nothing is written.

#include "app/features/shopping/dialogs/shopping_import_dialogs.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>

#include <functional>

namespace shopping_import_shot {

using shot_support::spinUntil;

// The optional values stay empty unless given, which is different from a zero count or size.
inline orvello::ShoppingListItem item(const char* id, const char* name, std::optional<qint64> count = std::nullopt,
    std::optional<double> size = std::nullopt, std::optional<QString> unit = std::nullopt,
    std::optional<QString> notes = std::nullopt)
{
    orvello::ShoppingListItem i;
    i.id = QString::fromUtf8(id);
    i.name = QString::fromUtf8(name);
    i.itemCount = count;
    i.size = size;
    i.sizeUnit = unit;
    i.notes = notes;
    return i;
}

// Replaces the file picker, the item lookup and the banners. The lambdas capture nothing, so they
// stay valid after this function has returned.
inline orvello::ShoppingImportServices services()
{
    orvello::ShoppingImportServices s;
    s.pickFile = [](QStringList) -> QCoro::Task<std::optional<orvello::PickedFile>> {
        orvello::PickedFile file;
        file.name = QStringLiteral("weekly.csv");
        // Each row tries another form: a count with a size (the bytes \xC3\x97 are the
        // multiplication sign in UTF-8), no quantity, a plain count, a quoted name with a comma
        // inside, and a size alone. Three rows leave the category empty, but target() lists
        // Free-range eggs and Crisps, sea salt in its groups; only Washing-up liquid is found in
        // none.
        file.bytes = QByteArray("Name,Quantity,Category,Ticked\n"
                                "Semi-skimmed milk,2 \xC3\x97 2l,Dairy & Eggs,false\n"
                                "Sourdough loaf,,Bakery,true\n"
                                "Free-range eggs,12,,false\n"
                                "\"Crisps, sea salt\",6,,false\n"
                                "Basmati rice,1kg,Pantry,false\n"
                                "Washing-up liquid,,,false\n");
        std::optional<orvello::PickedFile> picked = file;
        co_return picked;
    };
    s.getListItems = [](QString listId) -> QCoro::Task<std::vector<orvello::ShoppingListItem>> {
        std::vector<orvello::ShoppingListItem> items;
        // "weekly" is the open list from target(); any other id gets the source list. Its "milk"
        // differs from the open list's "Milk" in case, so the overlap shows only when case is
        // ignored.
        if (listId == QLatin1String("weekly"))
            items = {item("o1", "Milk"), item("o2", "Bread")};
        else
            items = {item("s1", "milk", 2, 1, QStringLiteral("l")), item("s2", "Bananas", 6),
                item("s3", "Cheddar", std::nullopt, 400, QStringLiteral("g"), QStringLiteral("mature")),
                item("s4", "Tomatoes", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("on the vine"))};
        co_return items;
    };
    // Drops every message, so no banner can cover the dialog.
    s.banner = [](orvello::BannerRequest) {};
    return s;
}

// Describes the open list, the product groups used for categories and the lists that can be
// combined into it. The window is only pointed to and must outlive the dialog.
inline orvello::ShoppingImportTarget target(QWidget* window)
{
    orvello::ShoppingImportTarget t;
    t.id = QStringLiteral("weekly");
    t.name = QStringLiteral("Weekly shop");
    t.context.screen = window;
    t.context.groups = {orvello::ProductGroup(QStringLiteral("dairy"), QStringLiteral("Dairy & Eggs"), 1,
                            {QStringLiteral("Milk"), QStringLiteral("Free-range eggs")}, false),
        orvello::ProductGroup(QStringLiteral("bakery"), QStringLiteral("Bakery"), 2, {QStringLiteral("Bread")}, false),
        orvello::ProductGroup(QStringLiteral("snacks"), QStringLiteral("Snacks"), 3, {QStringLiteral("Crisps, sea salt")}, false),
        orvello::ProductGroup(QStringLiteral("pantry"), QStringLiteral("Pantry"), 4, {QStringLiteral("Rice")}, false)};
    // The only candidate, with just an id and a name; its items come from getListItems when asked
    // for.
    orvello::ShoppingList corner;
    corner.id = QStringLiteral("corner");
    corner.name = QStringLiteral("Corner shop top-up");
    t.candidateLists = {corner};
    return t;
}

enum class Shot { csvPreview, paste, combine };

inline std::function<QWidget*(platform::HostContext&)> importShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(760, 1040);
        window->setAutoFillBackground(true);
        window->show();
        switch (shot) {
        case Shot::csvPreview:
            // The preview needs the picked file to be read first, so the shot waits for its rows,
            // for at most ten seconds. The object name has to match the one the dialog sets.
            orvello::runInBackground(orvello::importShoppingCsv(target(window), services()), QString());
            spinUntil([window] { return window->findChild<QWidget*>(QStringLiteral("previewRows")) != nullptr; }, 10000);
            break;
        case Shot::paste: {
            orvello::runInBackground(orvello::pasteShoppingItems(target(window), services()), QString());
            // Looks the field up afresh on each call, since it doesn't exist until the background
            // task has built the dialog.
            const auto field = [window] { return window->findChild<QPlainTextEdit*>(QStringLiteral("pasteField")); };
            spinUntil([&field] { return field() != nullptr; }, 10000);
            // Checked again because the wait can also end by running out of time. The lines mix a
            // dash, a bullet, "3." and "12)" as list marks with "1.5 litres water", where the
            // leading number belongs to the item.
            if (QPlainTextEdit* text = field())
                text->setPlainText(QStringLiteral("- Milk\n\u2022 Bread\n3. Free-range eggs\n1.5 litres water\n12) Washing-up liquid"));
            break;
        }
        case Shot::combine: {
            orvello::runInBackground(orvello::combineShoppingLists(target(window), services()), QString());
            const auto combo = [window] { return window->findChild<QComboBox*>(QStringLiteral("sourceCombo")); };
            spinUntil([&combo] { return combo() != nullptr; }, 10000);
            // Picks the source list explicitly, so the picture doesn't depend on what the box
            // selects at first.
            if (QComboBox* source = combo())
                source->setCurrentIndex(0);
            break;
        }
        }
        // Gives the dialog 300 ms to react to the input above before the window is handed back.
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace shopping_import_shot
