/*
 * Two functions here each return a callable that builds one screen for a screenshot. The callable
 * installs the platform services and the light theme, then creates the screen over a backend that
 * answers with empty or fixed values and stores nothing. Both backends ignore their stream
 * handlers, so the sample data goes straight into the screen's state object after show(). The
 * event loop is then spun for a fixed time, so queued work can run before the widget is returned.
 * The screens are created without a parent, so whoever calls the callable has to own the result.
 */
#pragma once

// A shopping template grouped by aisle, and the product groups with one
// group open while a name is typed, both fed without a store.

#include "app/features/shopping/screens/product_groups_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>

namespace shopping_templates_shot {

class TemplateBackend : public orvello::ShoppingTemplateDetailBackend {
public:
    docstore::ListenerRegistration streamTemplateItems(
        QString, orvello::ShoppingRepository::TemplateItemsHandler, orvello::ShoppingRepository::ErrorHandler) override
    {
        // Neither handler is kept or called, so this stream delivers no items. What the screen
        // holds comes from the applyItems call in templateShot.
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override { co_return QStringList(); }
    QCoro::Task<std::vector<orvello::ProductGroup>> getMyGroups() override { co_return std::vector<orvello::ProductGroup>(); }
    QCoro::Task<std::vector<orvello::ShoppingList>> getMyAllLists() override { co_return std::vector<orvello::ShoppingList>(); }
    QCoro::Task<QStringList> getShopLayout(QString) override { co_return QStringList(); }
    QCoro::Task<> saveShopLayout(QString, QStringList) override { co_return; }
    QCoro::Task<> updateTemplate(QString, QString, QString, orvello::ShoppingPeriod) override { co_return; }
    QCoro::Task<QString> createList(QString, orvello::ShoppingPeriod, QString, orvello::ShoppingListOptions) override
    {
        co_return QString();
    }
};

class GroupsBackend : public orvello::ProductGroupsBackend {
public:
    // Drops both handlers in the same way. productGroupsShot supplies the groups through
    // applyGroups.
    docstore::ListenerRegistration streamMyGroups(
        orvello::ProductGroupRepository::GroupsHandler, orvello::ProductGroupRepository::ErrorHandler) override
    {
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override
    {
        // Four of these names begin with "Ba", the text that productGroupsShot types: Baby wipes,
        // Bacon, Baked beans and Bananas. Bananas is also already a product of the "fruit" group
        // there, so the sample holds both a name that is in the group and names that are not.
        co_return QStringList{QStringLiteral("Apples"), QStringLiteral("Baby wipes"), QStringLiteral("Bacon"),
            QStringLiteral("Baked beans"), QStringLiteral("Bananas"), QStringLiteral("Carrots"), QStringLiteral("Croissants"),
            QStringLiteral("Milk"), QStringLiteral("Sourdough loaf")};
    }
    QCoro::Task<> addItemToGroup(QString, QString) override { co_return; }
    QCoro::Task<> removeItemFromGroup(QString, QString) override { co_return; }
    QCoro::Task<QString> addCustomGroup(QString) override { co_return QString(); }
    QCoro::Task<> deleteGroup(QString) override { co_return; }
    QCoro::Task<> resetToSystemDefaults() override { co_return; }
};

// Keeps processing events until ms milliseconds have passed, with no condition to end early. The
// 20 caps one pass in milliseconds, so the wait can overrun slightly. With ms at zero or below, no
// events are processed at all.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Fills in only the id, name and order. Count, size, unit and notes keep their defaults unless the
// caller sets them afterwards.
inline orvello::ShoppingTemplateItem item(const char* id, const char* name, qint64 order)
{
    orvello::ShoppingTemplateItem i;
    i.id = QString::fromLatin1(id);
    i.name = QString::fromUtf8(name);
    i.sortOrder = order;
    return i;
}

inline std::function<QWidget*(platform::HostContext&)> templateShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using orvello::ProductGroup;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::ShoppingTemplateArgs args{QStringLiteral("shotTemplate"), QStringLiteral("Weekly essentials"),
            QStringLiteral("Tesco"), orvello::ShoppingPeriod::weekly};
        auto* screen = new orvello::ShoppingTemplateDetailScreen(args, std::make_unique<TemplateBackend>());
        // Has to precede show(), which is the event this setting is about.
        screen->setStartsOnShow(false);
        screen->resize(480, 820);
        screen->setAutoFillBackground(true);
        screen->show();
        orvello::ShoppingTemplateDetailState* state = screen->state();
        // Six of the seven items below have their name in one of these groups, in lower case.
        // "Washing-up liquid" is in none of them, and "lemons" has no item, so the sample has a
        // leftover on each side.
        state->replaceGroups({
            ProductGroup(QStringLiteral("fruit"), QStringLiteral("Fruit & Veg"), 1,
                {QStringLiteral("bananas"), QStringLiteral("carrots"), QStringLiteral("lemons")}, false),
            ProductGroup(QStringLiteral("dairy"), QStringLiteral("Dairy"), 2,
                {QStringLiteral("milk"), QStringLiteral("butter"), QStringLiteral("cheddar")}, false),
            ProductGroup(QStringLiteral("bakery"), QStringLiteral("Bakery"), 3, {QStringLiteral("sourdough loaf")}, false),
        });
        // The items differ in which quantity fields they set: Bananas only a count, Butter and
        // Carrots only a size with its unit, Milk both, and Sourdough loaf neither.
        orvello::ShoppingTemplateItem bananas = item("t1", "Bananas", 1);
        bananas.itemCount = 6;
        orvello::ShoppingTemplateItem milk = item("t2", "Milk", 2);
        milk.itemCount = 2;
        // Together with the count above this describes two of 2 l each. The size means little
        // without the unit set next to it.
        milk.size = 2;
        milk.sizeUnit = QStringLiteral("l");
        milk.notes = QStringLiteral("semi-skimmed");
        orvello::ShoppingTemplateItem bread = item("t3", "Sourdough loaf", 3);
        orvello::ShoppingTemplateItem butter = item("t4", "Butter", 4);
        butter.size = 250;
        butter.sizeUnit = QStringLiteral("g");
        orvello::ShoppingTemplateItem carrots = item("t5", "Carrots", 5);
        carrots.size = 1;
        carrots.sizeUnit = QStringLiteral("kg");
        orvello::ShoppingTemplateItem soap = item("t6", "Washing-up liquid", 6);
        orvello::ShoppingTemplateItem cheddar = item("t7", "Cheddar", 7);
        state->applyItems({bananas, milk, bread, butter, carrots, soap, cheddar});
        // This flips the current setting instead of setting a given one, so a second call would
        // undo it.
        state->grouping()->toggleSortAZ();
        settle(300);
        return screen;
    };
}

inline std::function<QWidget*(platform::HostContext&)> productGroupsShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using orvello::ProductGroup;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::ProductGroupsScreen(std::make_unique<GroupsBackend>());
        screen->resize(480, 820);
        screen->setAutoFillBackground(true);
        screen->show();
        orvello::ProductGroupsState* state = screen->state();
        // The last group has no products, so an empty group is drawn beside filled ones. It is
        // also the one group built with false as its last argument.
        state->applyGroups({
            ProductGroup(QStringLiteral("fruit"), QStringLiteral("Fruit & Veg"), 1,
                {QStringLiteral("Apples"), QStringLiteral("Bananas"), QStringLiteral("Carrots")}, true),
            ProductGroup(QStringLiteral("dairy"), QStringLiteral("Dairy"), 2, {QStringLiteral("Milk")}, true),
            ProductGroup(QStringLiteral("bakery"), QStringLiteral("Bakery"), 3,
                {QStringLiteral("Sourdough loaf"), QStringLiteral("Croissants")}, true),
            ProductGroup(QStringLiteral("party"), QStringLiteral("Party supplies"), 4, {}, false),
        });
        // Lets events raised by applyGroups and show() run before a card is looked up.
        settle(50);
        // The card is found by group id, not by title. If there is none, the shot goes on with no
        // group opened and no text typed.
        if (orvello::ProductGroupCard* fruit = screen->card(QStringLiteral("fruit"))) {
            fruit->setExpanded(true);
            fruit->addField()->setText(QStringLiteral("Ba"));
        }
        // A second, longer wait, because opening the card and typing come after the first one.
        settle(300);
        return screen;
    };
}

} // namespace shopping_templates_shot
