/*
 * Shows one shopping list with product groups and ticked items, either in normal use or while its
 * groups are being reordered. The screen is built on a backend that answers with empty results,
 * except for thumbnails, and is kept from starting by itself, so its content comes from the groups
 * and items applied to its state here. Groups go in before items, and the reorder mode is switched
 * on last, over a filled list.
 */
#pragma once

// One shopping list grouped by aisle with a basket, as it shops and while
// its groups are reordered, fed without a store.

#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <functional>

namespace shopping_list_detail_shot {

// Answers the thumbnails; everything else the shot hands the screen itself.
class ShotBackend : public orvello::ShoppingListDetailBackend {
public:
    // Neither handler is called, so no update from a stream can replace the items that listShot
    // applies; the empty registration has nothing to stop.
    docstore::ListenerRegistration streamListItems(
        QString, orvello::ShoppingRepository::ItemsHandler, orvello::ShoppingRepository::ErrorHandler) override
    {
        return {};
    }
    // Like the other empty answers below, this completes without waiting on anything.
    QCoro::Task<QStringList> getMyAllItems() override { co_return QStringList(); }
    QCoro::Task<std::vector<orvello::ProductGroup>> getMyGroups() override { co_return std::vector<orvello::ProductGroup>(); }
    QCoro::Task<std::vector<orvello::ShoppingList>> getMyAllLists() override { co_return std::vector<orvello::ShoppingList>(); }
    QCoro::Task<QStringList> getShopLayout(QString) override { co_return QStringList(); }
    // The new group order is accepted and dropped, so reordering in the picture leaves no trace.
    QCoro::Task<> saveShopLayout(QString, QStringList) override { co_return; }
    // No value means no member list at all, which is not the same as an empty one.
    QCoro::Task<std::optional<QStringList>> householdMembers(QString) override { co_return std::nullopt; }
    QCoro::Task<std::vector<orvello::ShoppingTemplate>> getTemplatesForContext(std::optional<QString>) override
    {
        co_return std::vector<orvello::ShoppingTemplate>();
    }
    QCoro::Task<std::vector<orvello::ShoppingTemplateItem>> getTemplateItems(QString) override
    {
        co_return std::vector<orvello::ShoppingTemplateItem>();
    }
    // Returns an empty id, since no item is stored.
    QCoro::Task<QString> addListItem(QString, orvello::ShoppingItemFields) override { co_return QString(); }
    QCoro::Task<> tickListItem(QString, QString, bool) override { co_return; }
    // Draws the same small loaf for any address, which is why the address in listShot needs no
    // real image behind it.
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString) override
    {
        QImage picture(80, 80, QImage::Format_RGB32);
        picture.fill(QColor(0xF4, 0xE3, 0xB5));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xD9, 0x8E, 0x2B));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(14, 20, 52, 40));
        // Painting must end before the picture is encoded.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 85);
        std::optional<QByteArray> answer = bytes;
        co_return answer;
    }
};

// Runs events for the full time, which also lets a thumbnail that is requested during painting
// arrive and be drawn.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Order is the item's place in the list and ticked puts it in the basket; counts, sizes and notes
// are added by the caller where wanted.
inline orvello::ShoppingListItem item(const char* id, const char* name, qint64 order, bool ticked = false)
{
    orvello::ShoppingListItem i;
    i.id = QString::fromLatin1(id);
    i.name = QString::fromUtf8(name);
    i.sortOrder = order;
    i.ticked = ticked;
    return i;
}

// Reorder is captured by value, so one function yields both pictures from identical data.
inline std::function<QWidget*(platform::HostContext&)> listShot(bool reorder)
{
    return [reorder](platform::HostContext& ctx) -> QWidget* {
        using orvello::ProductGroup;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::ShoppingListArgs args;
        args.listId = QStringLiteral("shotList");
        args.listName = QStringLiteral("Big weekly shop");
        args.shopName = QStringLiteral("Tesco");
        args.period = orvello::ShoppingPeriod::weekly;
        // The screen takes ownership of the backend, so the shot keeps no pointer to it.
        auto* screen = new orvello::ShoppingListDetailScreen(args, std::make_unique<ShotBackend>());
        // Set before show(), or the screen could start loading from the backend, whose answers are
        // empty.
        screen->setStartsOnShow(false);
        screen->resize(480, 820);
        screen->setAutoFillBackground(true);
        screen->show();
        orvello::ShoppingListDetailState* state = screen->state();
        // The group entries are lower case while the items below are capitalised, as in "bananas"
        // and "Bananas", so finding an item's group must not depend on case.
        state->replaceGroups({
            ProductGroup(QStringLiteral("fruit"), QStringLiteral("Fruit & Veg"), 1,
                {QStringLiteral("bananas"), QStringLiteral("spinach"), QStringLiteral("lemons")}, false),
            ProductGroup(QStringLiteral("dairy"), QStringLiteral("Dairy"), 2,
                {QStringLiteral("milk"), QStringLiteral("greek yoghurt"), QStringLiteral("cheddar")}, false),
            ProductGroup(QStringLiteral("bakery"), QStringLiteral("Bakery"), 3,
                {QStringLiteral("sourdough loaf"), QStringLiteral("croissants")}, false),
        });
        orvello::ShoppingListItem bananas = item("i1", "Bananas", 1);
        bananas.itemCount = 6;
        orvello::ShoppingListItem milk = item("i2", "Milk", 2);
        milk.itemCount = 2;
        milk.size = 2;
        milk.sizeUnit = QStringLiteral("l");
        milk.notes = QStringLiteral("semi-skimmed");
        orvello::ShoppingListItem bread = item("i3", "Sourdough loaf", 3);
        // Only this item has an image address, so a row with a thumbnail stands beside rows
        // without one.
        bread.imageUrl = QStringLiteral("shot://sourdough");
        orvello::ShoppingListItem yoghurt = item("i4", "Greek yoghurt", 4);
        yoghurt.size = 500;
        yoghurt.sizeUnit = QStringLiteral("g");
        // Kitchen foil is in none of the three groups and shows how an ungrouped item is placed.
        orvello::ShoppingListItem foil = item("i5", "Kitchen foil", 5);
        // Spinach and lemons are ticked and fill the basket; both belong to Fruit & Veg, which
        // leaves bananas as its only open item.
        orvello::ShoppingListItem spinach = item("i6", "Spinach", 6, true);
        orvello::ShoppingListItem lemons = item("i7", "Lemons", 7, true);
        lemons.itemCount = 3;
        orvello::ShoppingListItem cheddar = item("i8", "Cheddar", 8);
        state->applyItems({bananas, milk, bread, yoghurt, foil, spinach, lemons, cheddar});
        if (reorder) {
            // The id must be that of a group above. Both calls are toggles, so they rely on the
            // fresh state having the group open and the reorder mode off.
            state->toggleCollapsed(QStringLiteral("dairy"));
            state->toggleReorder();
        }
        // Leaves time for the layout and the one thumbnail before the screen is returned.
        settle(300);
        return screen;
    };
}

} // namespace shopping_list_detail_shot
