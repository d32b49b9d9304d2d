#pragma once

#include "app/shared/widgets/hub_card.h"
#include "platform/docstore/document_store.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QShowEvent;

namespace orvello {

class CountChip;
class TodoTaskRecount;

// A hub card whose chips count another feature's records while it is on
// screen: its live queries open the first time it is shown and end with
// it, so nothing is kept between two visits. A query that fails leaves the
// counts it had (the failure is logged); a tap runs the hub's action.
class LiveHubCard : public HubCard {
    Q_OBJECT
public:
    LiveHubCard(const QString& iconName, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
    ~LiveHubCard() override;

    // Whether the queries have been opened.
    bool isLive() const { return live_; }
    // The chip with that label, or null.
    CountChip* chip(const QString& label) const;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void openQueries() = 0;
    // Keeps the subscription `open` makes for as long as the card lives;
    // one that cannot be opened (nobody signed in) is logged under `where`.
    void keep(QStringView where, const std::function<docstore::ListenerRegistration()>& open);

private:
    bool live_ = false;
    std::vector<docstore::ListenerRegistration> listeners_;
};

// "My To Do Lists": the tasks of the user's own lists and of those shared
// with them, by status.
class TodoLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit TodoLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;

    TodoTaskRecount* recount_ = nullptr;
};

// The two faces of the shopping card: My Tools counts "Active" lists under
// a cart, the kitchen hub "Lists" under a basket.
enum class ShoppingCardForm { myTools, kitchen };

// "My Shopping Lists": the active lists and the templates the user created.
class ShoppingLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit ShoppingLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);
    ShoppingLiveCard(ShoppingCardForm form, std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;

    CountChip* lists_ = nullptr;
    CountChip* templates_ = nullptr;
};

// "My Kitchen and Shopping Assistants": recipes and cocktails (the user's
// own, shared with them and published, each query counted on its own, so a
// published recipe of the user's counts twice) and the user's menu plans.
class KitchenLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit KitchenLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;
    void showCount(std::size_t query, int count);

    // Recipes (mine, shared, published), cocktails likewise, then plans.
    std::array<int, 7> counts_ {};
};

// One recipe book, as the hub names it: one chip adding up the book's
// three queries (mine, shared with me, published).
class RecipeLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    RecipeLiveCard(std::function<void()> onTap, const QString& title, const QString& iconName, QString collection,
        const QString& chipLabel, const QColor& chipColour, QWidget* parent = nullptr);

private:
    void openQueries() override;

    QString collection_;
    CountChip* total_ = nullptr;
    std::array<int, 3> counts_ {};
};

// "My Menu Planner": the user's plans.
class MenuPlannerLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit MenuPlannerLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;
};

// "My Contacts": accepted contacts always; pending ones and those without a
// request only when there are some.
class ContactsLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit ContactsLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;
};

// "My Travel Tracker": countries visited (lived and worked in included), on
// the wish list and on the bucket list.
class TravelLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit TravelLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void openQueries() override;
};

} // namespace orvello
