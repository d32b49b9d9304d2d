#include "app/features/tools/hub_live_cards.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/tools/hub_live_counts.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/count_chip.h"

#include <QShowEvent>

#include <numeric>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kLiveCardBlue(0xFF1E88E5);
const QColor kLiveCardAmber(0xFFFFA000);
const QColor kLiveCardGreen(0xFF43A047);
const QColor kLiveCardPurple(0xFF8E24AA);
const QColor kLiveCardOrange(0xFFF57C00);
const QColor kLiveCardTeal(0xFF00897B);
const QColor kLiveCardGrey(0xFF757575);

// The travel chips take the tracker's own default status colours.
const QColor kLiveCardVisited(0xFF4CAF50);
const QColor kLiveCardWishList(0xFF009688);
const QColor kLiveCardBucketList(0xFF2196F3);

QString imageFolderOfBook(const QString& collection)
{
    return collection == u"cocktails" ? u"cocktail_images"_s : u"recipe_images"_s;
}

QStringList todoListIds(const QList<TodoList>& lists)
{
    QStringList ids;
    for (const TodoList& list : lists)
        ids << list.id;
    return ids;
}

// A failing query keeps the card's last counts; the line says why.
template <typename Error>
std::function<void(const Error&)> logLiveCardFailure(QStringView where)
{
    return [where](const Error& error) { log::logFailure(log::ui(), where, error); };
}

void setLiveCardChip(CountChip* chip, int count)
{
    if (chip)
        chip->setCount(count);
}

} // namespace

// ---- LiveHubCard ----

LiveHubCard::LiveHubCard(const QString& iconName, const QString& title, std::function<void()> onTap, QWidget* parent)
    : HubCard(iconName, title, parent)
{
    connect(this, &Card::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

LiveHubCard::~LiveHubCard() = default;

CountChip* LiveHubCard::chip(const QString& label) const { return findChild<CountChip*>(u"countChip_"_s + label); }

void LiveHubCard::showEvent(QShowEvent* event)
{
    HubCard::showEvent(event);
    // Shown again (the hub came back from a feature screen): the queries
    // are still open and the counts current.
    if (live_)
        return;
    live_ = true;
    openQueries();
}

void LiveHubCard::keep(QStringView where, const std::function<docstore::ListenerRegistration()>& open)
{
    try {
        listeners_.push_back(open());
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), where, e);
    }
}

// ---- TodoLiveCard ----

TodoLiveCard::TodoLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"check_box"_s, u"My To Do Lists"_s, std::move(onTap), parent)
    , recount_(new TodoTaskRecount({}, this))
{
    setObjectName(u"todoLiveCard"_s);
    CountChip* notStarted = addChip(u"Not Started"_s, kLiveCardGrey);
    CountChip* inProgress = addChip(u"In Progress"_s, kLiveCardAmber);
    CountChip* completed = addChip(u"Completed"_s, kLiveCardGreen);
    connect(recount_, &TodoTaskRecount::counted, this, [this, notStarted, inProgress, completed] {
        const TodoTaskCounts& counts = recount_->counts();
        notStarted->setCount(counts.notStarted);
        inProgress->setCount(counts.inProgress);
        completed->setCount(counts.completed);
    });
}

void TodoLiveCard::openQueries()
{
    const TodoRepository todos;
    keep(u"TodoLiveCard.streamMyLists", [&] {
        return todos.streamMyLists([this](const QList<TodoList>& lists) { recount_->setMyLists(todoListIds(lists)); },
            logLiveCardFailure<docstore::StoreError>(u"TodoLiveCard.streamMyLists"));
    });
    keep(u"TodoLiveCard.streamSharedLists", [&] {
        return todos.streamSharedLists(
            [this](const QList<TodoList>& lists) { recount_->setSharedLists(todoListIds(lists)); },
            logLiveCardFailure<docstore::StoreError>(u"TodoLiveCard.streamSharedLists"));
    });
}

// ---- ShoppingLiveCard ----

ShoppingLiveCard::ShoppingLiveCard(std::function<void()> onTap, QWidget* parent)
    : ShoppingLiveCard(ShoppingCardForm::myTools, std::move(onTap), parent)
{
}

ShoppingLiveCard::ShoppingLiveCard(ShoppingCardForm form, std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(form == ShoppingCardForm::kitchen ? u"shopping_basket"_s : u"shopping_cart"_s, u"My Shopping Lists"_s,
          std::move(onTap), parent)
{
    setObjectName(u"shoppingLiveCard"_s);
    lists_ = addChip(form == ShoppingCardForm::kitchen ? u"Lists"_s : u"Active"_s, kLiveCardBlue);
    templates_ = addChip(u"Templates"_s, kLiveCardPurple);
}

void ShoppingLiveCard::openQueries()
{
    const ShoppingRepository shopping;
    keep(u"ShoppingLiveCard.streamMyActiveLists", [&] {
        return shopping.streamMyActiveLists(
            [this](const std::vector<ShoppingList>& lists) { lists_->setCount(int(lists.size())); },
            logLiveCardFailure<docstore::StoreError>(u"ShoppingLiveCard.streamMyActiveLists"));
    });
    keep(u"ShoppingLiveCard.streamMyTemplates", [&] {
        return shopping.streamMyTemplates(
            [this](const std::vector<ShoppingTemplate>& templates) { templates_->setCount(int(templates.size())); },
            logLiveCardFailure<docstore::StoreError>(u"ShoppingLiveCard.streamMyTemplates"));
    });
}

// ---- KitchenLiveCard ----

KitchenLiveCard::KitchenLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"shopping_basket"_s, u"My Kitchen and Shopping Assistants"_s, std::move(onTap), parent)
{
    setObjectName(u"kitchenLiveCard"_s);
    addChip(u"Recipes"_s, kLiveCardOrange);
    addChip(u"Cocktails"_s, kLiveCardPurple);
    addChip(u"Plans"_s, kLiveCardTeal);
}

void KitchenLiveCard::showCount(std::size_t query, int count)
{
    counts_[query] = count;
    setLiveCardChip(chip(u"Recipes"_s), counts_[0] + counts_[1] + counts_[2]);
    setLiveCardChip(chip(u"Cocktails"_s), counts_[3] + counts_[4] + counts_[5]);
    setLiveCardChip(chip(u"Plans"_s), counts_[6]);
}

void KitchenLiveCard::openQueries()
{
    const auto counter = [this](std::size_t query) {
        return [this, query](const auto& records) { showCount(query, int(records.size())); };
    };
    const auto failed = logLiveCardFailure<QString>(u"KitchenLiveCard.query");
    std::size_t query = 0;
    for (const QString& collection : {u"recipes"_s, u"cocktails"_s}) {
        const RecipeRepository book(collection, imageFolderOfBook(collection));
        keep(u"KitchenLiveCard.streamMyRecipes", [&] { return book.streamMyRecipes(counter(query), failed); });
        keep(u"KitchenLiveCard.streamSharedWithMe", [&] { return book.streamSharedWithMe(counter(query + 1), failed); });
        keep(u"KitchenLiveCard.streamPublished", [&] { return book.streamPublished(counter(query + 2), failed); });
        query += 3;
    }
    keep(u"KitchenLiveCard.streamMyPlans", [&] { return MenuPlannerRepository().streamMyPlans(counter(6), failed); });
}

// ---- RecipeLiveCard ----

RecipeLiveCard::RecipeLiveCard(std::function<void()> onTap, const QString& title, const QString& iconName,
    QString collection, const QString& chipLabel, const QColor& chipColour, QWidget* parent)
    : LiveHubCard(iconName, title, std::move(onTap), parent)
    , collection_(std::move(collection))
{
    setObjectName(u"recipeLiveCard_"_s + collection_);
    total_ = addChip(chipLabel, chipColour);
}

void RecipeLiveCard::openQueries()
{
    const auto counter = [this](std::size_t query) {
        return [this, query](const std::vector<Recipe>& recipes) {
            counts_[query] = int(recipes.size());
            total_->setCount(std::accumulate(counts_.begin(), counts_.end(), 0));
        };
    };
    const auto failed = logLiveCardFailure<QString>(u"RecipeLiveCard.query");
    const RecipeRepository book(collection_, imageFolderOfBook(collection_));
    keep(u"RecipeLiveCard.streamMyRecipes", [&] { return book.streamMyRecipes(counter(0), failed); });
    keep(u"RecipeLiveCard.streamSharedWithMe", [&] { return book.streamSharedWithMe(counter(1), failed); });
    keep(u"RecipeLiveCard.streamPublished", [&] { return book.streamPublished(counter(2), failed); });
}

// ---- MenuPlannerLiveCard ----

MenuPlannerLiveCard::MenuPlannerLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"calendar_month"_s, u"My Menu Planner"_s, std::move(onTap), parent)
{
    setObjectName(u"menuPlannerLiveCard"_s);
    addChip(u"Plans"_s, kLiveCardTeal);
}

void MenuPlannerLiveCard::openQueries()
{
    CountChip* plans = chip(u"Plans"_s);
    keep(u"MenuPlannerLiveCard.streamMyPlans", [&] {
        return MenuPlannerRepository().streamMyPlans(
            [plans](const std::vector<MealPlan>& all) { plans->setCount(int(all.size())); },
            logLiveCardFailure<QString>(u"MenuPlannerLiveCard.streamMyPlans"));
    });
}

// ---- ContactsLiveCard ----

ContactsLiveCard::ContactsLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"contacts"_s, u"My Contacts"_s, std::move(onTap), parent)
{
    setObjectName(u"contactsLiveCard"_s);
    addChip(u"Active"_s, kLiveCardGreen);
    addChip(u"Pending"_s, kLiveCardAmber)->hide();
    addChip(u"Local"_s, kLiveCardGrey)->hide();
}

void ContactsLiveCard::openQueries()
{
    CountChip* active = chip(u"Active"_s);
    CountChip* pending = chip(u"Pending"_s);
    CountChip* local = chip(u"Local"_s);
    keep(u"ContactsLiveCard.streamContacts", [&] {
        return ContactRepository().streamContacts(
            [active, pending, local](const std::vector<Contact>& contacts) {
                const ContactCounts counts = countContacts(contacts);
                active->setCount(counts.active);
                pending->setCount(counts.pending);
                pending->setVisible(counts.pending > 0);
                local->setCount(counts.local);
                local->setVisible(counts.local > 0);
            },
            logLiveCardFailure<docstore::StoreError>(u"ContactsLiveCard.streamContacts"));
    });
}

// ---- TravelLiveCard ----

TravelLiveCard::TravelLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"travel_explore"_s, u"My Travel Tracker"_s, std::move(onTap), parent)
{
    setObjectName(u"travelLiveCard"_s);
    addChip(u"Visited"_s, kLiveCardVisited);
    addChip(u"Wish List"_s, kLiveCardWishList);
    addChip(u"Bucket List"_s, kLiveCardBucketList);
}

void TravelLiveCard::openQueries()
{
    CountChip* visited = chip(u"Visited"_s);
    CountChip* wishList = chip(u"Wish List"_s);
    CountChip* bucketList = chip(u"Bucket List"_s);
    keep(u"TravelLiveCard.streamEntries", [&] {
        return TravelRepository().streamEntries(
            [visited, wishList, bucketList](const std::vector<TravelEntry>& entries) {
                const TravelCounts counts = countTravel(entries);
                visited->setCount(counts.visited);
                wishList->setCount(counts.wishList);
                bucketList->setCount(counts.bucketList);
            },
            logLiveCardFailure<QString>(u"TravelLiveCard.streamEntries"));
    });
}

} // namespace orvello
