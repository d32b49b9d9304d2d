/*
 * Stands in for the shopping backend, so that a list detail state or screen can be tested without
 * a store. FakeBackend and the test share one World, so a test can change an answer or switch on a
 * failure after the backend has been handed over, and the next read sees it. Items arrive only
 * when the test calls the handlers kept from streamListItems. Fill the World before makeState,
 * because starting the state already reads the groups, lists, layout and templates; items() works
 * only after that start.
 */
#pragma once

// The list screen's world as a fake: it answers the supporting reads from
// its fields, hands the item query's callbacks to the test and writes down
// every write it is asked for.

#include "app/features/shopping/screens/shopping_list_detail_state.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace shopping_detail_test {

using namespace orvello;

struct World {
    // One text per logged call, in call order, compared by tests as whole entries. The history,
    // group, list and template-item reads leave no entry.
    QStringList calls;
    // Empty until streamListItems has run, so a test can use it as the sign that the item query is
    // open.
    ShoppingRepository::ItemsHandler onItems;
    ShoppingRepository::ErrorHandler onError;

    QStringList history;
    std::vector<ProductGroup> groups;
    std::vector<ShoppingList> lists;
    QStringList layout;
    // No value is the answer for a household that does not exist, which differs from one with an
    // empty member list.
    std::optional<QStringList> members;
    std::vector<ShoppingTemplate> templates;
    QHash<QString, std::vector<ShoppingTemplateItem>> templateItems;
    QHash<QString, QByteArray> images;

    // Looked up at the moment of each call, so a test can let one load succeed and the next one
    // fail.
    bool groupsFail = false;
    bool householdFails = false;
    bool templateItemsFail = false;
    bool addFails = false;
};

class FakeBackend : public ShoppingListDetailBackend {
public:
    explicit FakeBackend(std::shared_ptr<World> w)
        : w_(std::move(w))
    {
    }

    docstore::ListenerRegistration streamListItems(
        QString listId, ShoppingRepository::ItemsHandler onItems, ShoppingRepository::ErrorHandler onError) override
    {
        w_->calls << QStringLiteral("stream ") + listId;
        w_->onItems = std::move(onItems);
        w_->onError = std::move(onError);
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override
    {
        auto answer = w_->history;
        co_return answer;
    }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override
    {
        if (w_->groupsFail)
            throw std::runtime_error("unavailable");
        auto answer = w_->groups;
        co_return answer;
    }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override
    {
        auto answer = w_->lists;
        co_return answer;
    }
    QCoro::Task<QStringList> getShopLayout(QString shopName) override
    {
        w_->calls << QStringLiteral("layout ") + shopName;
        auto answer = w_->layout;
        co_return answer;
    }
    QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) override
    {
        // Entries are joined by bare commas, so an empty one shows as two commas in a row: "b", ""
        // and "d" are logged for Tesco as "save Tesco [b,,d]".
        w_->calls << QStringLiteral("save ") + shopName + QStringLiteral(" [") + groupOrder.join(QLatin1Char(','))
                + QStringLiteral("]");
        co_return;
    }
    QCoro::Task<std::optional<QStringList>> householdMembers(QString householdId) override
    {
        // Logged before the failure switch is looked at, so a failing household read still leaves
        // its entry; a failing add leaves none.
        w_->calls << QStringLiteral("household ") + householdId;
        if (w_->householdFails)
            throw std::runtime_error("permission-denied");
        auto answer = w_->members;
        co_return answer;
    }
    QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString> householdId) override
    {
        // A read without a household is logged as "templates -", which tells it apart from one for
        // a household.
        w_->calls << QStringLiteral("templates ") + householdId.value_or(QStringLiteral("-"));
        auto answer = w_->templates;
        co_return answer;
    }
    QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString templateId) override
    {
        if (w_->templateItemsFail)
            throw std::runtime_error("unavailable");
        // An id without an entry gives an empty vector, so a template needs no items set up.
        auto answer = w_->templateItems.value(templateId);
        co_return answer;
    }
    QCoro::Task<QString> addListItem(QString listId, ShoppingItemFields fields) override
    {
        if (w_->addFails)
            throw std::runtime_error("unavailable");
        // Lets the log show whether anything beyond the name was written. A lone name gives "add
        // L1 bread"; with a size it would be "add L1 bread +fields", which no longer equals the
        // plain entry.
        const bool bare = !fields.itemCount && !fields.size && !fields.sizeUnit && !fields.notes && !fields.barcode;
        w_->calls << QStringLiteral("add ") + listId + QStringLiteral(" ") + fields.name
                + (bare ? QString() : QStringLiteral(" +fields"));
        co_return QStringLiteral("new");
    }
    QCoro::Task<> tickListItem(QString itemId, QString listId, bool ticked) override
    {
        w_->calls << QStringLiteral("tick %1 %2 %3").arg(itemId, listId, ticked ? QStringLiteral("on") : QStringLiteral("off"));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString imageUrl) override
    {
        w_->calls << QStringLiteral("image ") + imageUrl;
        // An address missing from the map answers with no value, while a known one answers with
        // its bytes, even if these are no picture.
        std::optional<QByteArray> answer;
        if (w_->images.contains(imageUrl))
            answer = w_->images.value(imageUrl);
        co_return answer;
    }

private:
    std::shared_ptr<World> w_;
};

inline ShoppingListItem item(const char* id, const char* name, qint64 sortOrder = 0, bool ticked = false)
{
    ShoppingListItem i;
    i.id = QString::fromUtf8(id);
    i.name = QString::fromUtf8(name);
    i.sortOrder = sortOrder;
    i.ticked = ticked;
    return i;
}

inline ProductGroup group(const char* id, const char* name, int sortOrder, QStringList items)
{
    return ProductGroup(QString::fromUtf8(id), QString::fromUtf8(name), sortOrder, std::move(items), false);
}

// The logged calls carry these values, so expectations such as "tick 1 L1 on" and "layout Tesco"
// depend on them. Without a household id the list is a personal one.
inline ShoppingListArgs listArgs(std::optional<QString> householdId = std::nullopt)
{
    ShoppingListArgs args;
    args.listId = QStringLiteral("L1");
    args.listName = QStringLiteral("Big shop");
    args.shopName = QStringLiteral("Tesco");
    args.period = ShoppingPeriod::weekly;
    args.householdId = std::move(householdId);
    return args;
}

// What the rows show, one text per row: "progress 1 / 3", "# Dairy",
// "milk", "basket In basket (1)", "[x] eggs" for a basket item.
inline QStringList rowTexts(const ShoppingListDetailState& state)
{
    QStringList out;
    for (const ShoppingRow& row : state.rows()) {
        switch (row.kind) {
        case ShoppingRow::Kind::progress:
            out << QStringLiteral("progress ") + state.progressText();
            break;
        case ShoppingRow::Kind::allTicked:
            out << QStringLiteral("all ticked");
            break;
        case ShoppingRow::Kind::reorderHint:
            out << QStringLiteral("hint");
            break;
        // Adds no text, so the length of the result can be smaller than the number of rows.
        case ShoppingRow::Kind::divider:
            break;
        case ShoppingRow::Kind::groupHeader:
            out << QStringLiteral("# ") + row.text;
            break;
        case ShoppingRow::Kind::basketHeader:
            out << QStringLiteral("basket ") + row.text;
            break;
        case ShoppingRow::Kind::item:
            out << (row.inBasket ? QStringLiteral("[x] ") : QString()) + row.item->name;
            break;
        }
    }
    return out;
}

// Handling one event may post another, so the loop is run five times. It does not wait for time to
// pass; whatever hangs on a timer needs waitUntil instead.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A started state on the fake, its banners and dialog calls kept.
class ShoppingDetailStateTest : public ::testing::Test {
protected:
    // The prompts are set before start, so a banner raised by the first load is already caught in
    // banners.
    void makeState(std::optional<QString> householdId = std::nullopt)
    {
        state = std::make_unique<ShoppingListDetailState>(listArgs(std::move(householdId)), std::make_unique<FakeBackend>(w));
        ShoppingListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        prompts.addItem = [this](ShoppingItemDialogContext context) -> QCoro::Task<> {
            dialogs << QStringLiteral("add ") + context.containerId;
            co_return;
        };
        prompts.editItem = [this](ShoppingItemDialogContext, ShoppingListItem i) -> QCoro::Task<> {
            dialogs << QStringLiteral("edit ") + i.id;
            co_return;
        };
        prompts.deleteItem = [this](ShoppingItemDialogContext, ShoppingListItem i) -> QCoro::Task<> {
            dialogs << QStringLiteral("delete ") + i.id;
            co_return;
        };
        state->setPrompts(std::move(prompts));
        state->start();
        settle();
    }
    void items(const std::vector<ShoppingListItem>& all)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(w->onItems);
        w->onItems(all);
    }

    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<ShoppingListDetailState> state;
    QStringList banners;
    QStringList dialogs;
};

} // namespace shopping_detail_test
