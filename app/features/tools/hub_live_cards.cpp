/*
 * Builds the hub cards whose chips count records kept by other features. A card names its queries
 * in the call to the LiveHubCard constructor, adds its chips in its own constructor and fills them
 * in showCounts(), which runs when LiveCounts reports a change. Counting starts with the first
 * show event, not with construction. The shopping and recipe cards keep pointers to their chips;
 * the others find them again by label, so the label given to addChip() and the one used in
 * showCounts() must stay the same.
 */
#include "app/features/tools/hub_live_cards.h"

#include "app/shared/widgets/count_chip.h"

#include <QShowEvent>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The values read 0xAARRGGBB, but QColor's QRgb constructor ignores the alpha byte and makes the
// colour opaque, so changing the leading FF would not make a chip translucent.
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

// Takes the result of chip() as it comes, null included. A label that finds no chip is skipped
// without a message, and the chip that was meant keeps its old figure.
void setLiveCardChip(CountChip* chip, int count)
{
    if (chip)
        chip->setCount(count);
}

// Has to name all the queries KitchenLiveCard::showCounts() reads. Their order here is free, since
// the figures are fetched by name.
QStringList kitchenCounts()
{
    return live_counts::recipeBookCounts(u"recipes"_s) + live_counts::recipeBookCounts(u"cocktails"_s)
        + QStringList {live_counts::kMyMenuPlans};
}

// Adds up one book's queries. The names come from the same recipeBookCounts() call that
// kitchenCounts() uses to open them, so what is opened and what is summed stay in step. Totals of
// 4, 2 and 3 give 9.
int bookTotal(const LiveCounts& counts, const QString& collection)
{
    int total = 0;
    for (const QString& name : live_counts::recipeBookCounts(collection))
        total += counts.total(name);
    return total;
}

} // namespace

// ---- LiveHubCard ----

LiveHubCard::LiveHubCard(
    const QString& iconName, const QString& title, const QStringList& counts, std::function<void()> onTap, QWidget* parent)
    : HubCard(iconName, title, parent)
    , counts_(new LiveCounts(counts, {}, this))
{
    // An empty onTap is allowed and leaves the card without an action.
    connect(this, &Card::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // showCounts() is pure virtual here, so it must not run before the subclass is built. That
    // holds because the queries are started from showEvent(), after the subclass constructor has
    // added its chips.
    connect(counts_, &LiveCounts::changed, this, [this] { showCounts(*counts_); });
}

LiveHubCard::~LiveHubCard() = default;

// Matches on the object name, countChip_ followed by the label, so a chip named otherwise is not
// found. The label has to match in case and spacing too.
CountChip* LiveHubCard::chip(const QString& label) const { return findChild<CountChip*>(u"countChip_"_s + label); }

void LiveHubCard::showEvent(QShowEvent* event)
{
    HubCard::showEvent(event);
    // Shown again (the hub came back from a feature screen): the counts are
    // still open and current.
    counts_->start();
}

// ---- TodoLiveCard ----

TodoLiveCard::TodoLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"check_box"_s, u"My To Do Lists"_s, {live_counts::kMyTodoTasks}, std::move(onTap), parent)
{
    setObjectName(u"todoLiveCard"_s);
    addChip(u"Not Started"_s, kLiveCardGrey);
    addChip(u"In Progress"_s, kLiveCardAmber);
    addChip(u"Completed"_s, kLiveCardGreen);
}

// The second argument picks one figure out of the single task query: 0 is not started, 1 in
// progress, 2 completed. Those positions must agree with the order in which the query delivers its
// figures.
void TodoLiveCard::showCounts(const LiveCounts& counts)
{
    setLiveCardChip(chip(u"Not Started"_s), counts.count(live_counts::kMyTodoTasks, 0));
    setLiveCardChip(chip(u"In Progress"_s), counts.count(live_counts::kMyTodoTasks, 1));
    setLiveCardChip(chip(u"Completed"_s), counts.count(live_counts::kMyTodoTasks, 2));
}

// ---- ShoppingLiveCard ----

ShoppingLiveCard::ShoppingLiveCard(std::function<void()> onTap, QWidget* parent)
    : ShoppingLiveCard(ShoppingCardForm::myTools, std::move(onTap), parent)
{
}

// The form changes the icon and the first chip's label; the two queries are the same for both
// faces.
ShoppingLiveCard::ShoppingLiveCard(ShoppingCardForm form, std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(form == ShoppingCardForm::kitchen ? u"shopping_basket"_s : u"shopping_cart"_s, u"My Shopping Lists"_s,
          {live_counts::kMyShoppingLists, live_counts::kMyShoppingTemplates}, std::move(onTap), parent)
{
    setObjectName(u"shoppingLiveCard"_s);
    // Kept as a pointer because the label depends on the form, which is not stored; a lookup by
    // text in showCounts() would need it again.
    lists_ = addChip(form == ShoppingCardForm::kitchen ? u"Lists"_s : u"Active"_s, kLiveCardBlue);
    templates_ = addChip(u"Templates"_s, kLiveCardPurple);
}

void ShoppingLiveCard::showCounts(const LiveCounts& counts)
{
    // No null check is needed: the constructor sets both pointers before the card can be shown and
    // its counts started.
    lists_->setCount(counts.count(live_counts::kMyShoppingLists));
    templates_->setCount(counts.count(live_counts::kMyShoppingTemplates));
}

// ---- KitchenLiveCard ----

KitchenLiveCard::KitchenLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"shopping_basket"_s, u"My Kitchen and Shopping Assistants"_s, kitchenCounts(), std::move(onTap), parent)
{
    setObjectName(u"kitchenLiveCard"_s);
    addChip(u"Recipes"_s, kLiveCardOrange);
    addChip(u"Cocktails"_s, kLiveCardPurple);
    addChip(u"Plans"_s, kLiveCardTeal);
}

void KitchenLiveCard::showCounts(const LiveCounts& counts)
{
    // Each query counts on its own, so a published recipe of the user's
    // counts twice.
    setLiveCardChip(chip(u"Recipes"_s), bookTotal(counts, u"recipes"_s));
    setLiveCardChip(chip(u"Cocktails"_s), bookTotal(counts, u"cocktails"_s));
    setLiveCardChip(chip(u"Plans"_s), counts.count(live_counts::kMyMenuPlans));
}

// ---- RecipeLiveCard ----

RecipeLiveCard::RecipeLiveCard(std::function<void()> onTap, const QString& title, const QString& iconName,
    QString collection, const QString& chipLabel, const QColor& chipColour, QWidget* parent)
    : LiveHubCard(iconName, title, live_counts::recipeBookCounts(collection), std::move(onTap), parent)
{
    // The collection is copied, not moved, into the base call above, because it is needed again
    // here. It also gives the cards of two different books different object names.
    setObjectName(u"recipeLiveCard_"_s + collection);
    total_ = addChip(chipLabel, chipColour);
}

void RecipeLiveCard::showCounts(const LiveCounts& counts)
{
    // Sums over the names this card opened, so the collection itself need not be stored. Totals of
    // 5, 1 and 2 show as 8.
    int total = 0;
    for (const QString& name : counts.names())
        total += counts.total(name);
    total_->setCount(total);
}

// ---- MenuPlannerLiveCard ----

MenuPlannerLiveCard::MenuPlannerLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"calendar_month"_s, u"My Menu Planner"_s, {live_counts::kMyMenuPlans}, std::move(onTap), parent)
{
    setObjectName(u"menuPlannerLiveCard"_s);
    addChip(u"Plans"_s, kLiveCardTeal);
}

void MenuPlannerLiveCard::showCounts(const LiveCounts& counts)
{
    setLiveCardChip(chip(u"Plans"_s), counts.count(live_counts::kMyMenuPlans));
}

// ---- ContactsLiveCard ----

ContactsLiveCard::ContactsLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"contacts"_s, u"My Contacts"_s, {live_counts::kMyContacts}, std::move(onTap), parent)
{
    setObjectName(u"contactsLiveCard"_s);
    addChip(u"Active"_s, kLiveCardGreen);
    // Hidden from the start, so that a card still waiting for its first result shows the Active
    // chip alone.
    addChip(u"Pending"_s, kLiveCardAmber)->hide();
    addChip(u"Local"_s, kLiveCardGrey)->hide();
}

void ContactsLiveCard::showCounts(const LiveCounts& counts)
{
    // Position 0 holds the active contacts, 1 the pending and 2 the local ones.
    const int pending = counts.count(live_counts::kMyContacts, 1);
    const int local = counts.count(live_counts::kMyContacts, 2);
    setLiveCardChip(chip(u"Active"_s), counts.count(live_counts::kMyContacts, 0));
    setLiveCardChip(chip(u"Pending"_s), pending);
    setLiveCardChip(chip(u"Local"_s), local);
    // Decided afresh at each change, so a chip can also disappear again: when pending goes from 1
    // to 0, its chip is hidden instead of showing a zero.
    if (CountChip* shown = chip(u"Pending"_s))
        shown->setVisible(pending > 0);
    if (CountChip* shown = chip(u"Local"_s))
        shown->setVisible(local > 0);
}

// ---- TravelLiveCard ----

TravelLiveCard::TravelLiveCard(std::function<void()> onTap, QWidget* parent)
    : LiveHubCard(u"travel_explore"_s, u"My Travel Tracker"_s, {live_counts::kMyTravel}, std::move(onTap), parent)
{
    setObjectName(u"travelLiveCard"_s);
    addChip(u"Visited"_s, kLiveCardVisited);
    addChip(u"Wish List"_s, kLiveCardWishList);
    addChip(u"Bucket List"_s, kLiveCardBucketList);
}

// Positions 0, 1 and 2 of the one travel query, in the order the chips were added.
void TravelLiveCard::showCounts(const LiveCounts& counts)
{
    setLiveCardChip(chip(u"Visited"_s), counts.count(live_counts::kMyTravel, 0));
    setLiveCardChip(chip(u"Wish List"_s), counts.count(live_counts::kMyTravel, 1));
    setLiveCardChip(chip(u"Bucket List"_s), counts.count(live_counts::kMyTravel, 2));
}

} // namespace orvello
