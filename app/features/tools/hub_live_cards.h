#pragma once

#include "app/shared/services/live_counts.h"
#include "app/shared/widgets/hub_card.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QShowEvent;

namespace orvello {

class CountChip;

// A hub card whose chips show live counts of another feature's records
// while it is on screen: its counts open the first time it is shown and end
// with it, so nothing is kept between two visits. A count that fails keeps
// what it showed (the failure is logged); a tap runs the hub's action.
class LiveHubCard : public HubCard {
    Q_OBJECT
public:
    // `counts` names the live counts the chips show (live_counts.h).
    LiveHubCard(const QString& iconName, const QString& title, const QStringList& counts, std::function<void()> onTap,
        QWidget* parent = nullptr);
    ~LiveHubCard() override;

    // Whether the counts have been opened.
    bool isLive() const { return counts_->started(); }
    // The chip with that label, or null.
    CountChip* chip(const QString& label) const;
    const LiveCounts& counts() const { return *counts_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Sets the chips from the counts; run at every change.
    virtual void showCounts(const LiveCounts& counts) = 0;

private:
    LiveCounts* counts_ = nullptr;
};

// "My To Do Lists": the tasks of the user's own lists and of those shared
// with them, by status.
class TodoLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit TodoLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void showCounts(const LiveCounts& counts) override;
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
    void showCounts(const LiveCounts& counts) override;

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
    void showCounts(const LiveCounts& counts) override;
};

// One recipe book, as the hub names it: one chip adding up the book's
// three queries (mine, shared with me, published).
class RecipeLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    RecipeLiveCard(std::function<void()> onTap, const QString& title, const QString& iconName, QString collection,
        const QString& chipLabel, const QColor& chipColour, QWidget* parent = nullptr);

private:
    void showCounts(const LiveCounts& counts) override;

    CountChip* total_ = nullptr;
};

// "My Menu Planner": the user's plans.
class MenuPlannerLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit MenuPlannerLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void showCounts(const LiveCounts& counts) override;
};

// "My Contacts": accepted contacts always; pending ones and those without a
// request only when there are some.
class ContactsLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit ContactsLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void showCounts(const LiveCounts& counts) override;
};

// "My Travel Tracker": countries visited (lived and worked in included), on
// the wish list and on the bucket list.
class TravelLiveCard : public LiveHubCard {
    Q_OBJECT
public:
    explicit TravelLiveCard(std::function<void()> onTap, QWidget* parent = nullptr);

private:
    void showCounts(const LiveCounts& counts) override;
};

} // namespace orvello
