#pragma once

#include "app/shared/help/help_section.h"

#include <QWidget>

#include <vector>

namespace orvello {

class AppHeader;
class LiveHubCard;

// "My Kitchen and Shopping Assistants": the hub of the household-supply
// features. It keeps no state of its own: each card counts its feature's
// records while the hub is on screen, and a tap opens that feature's home
// screen on top.
class KitchenShoppingScreen : public QWidget {
    Q_OBJECT
public:
    explicit KitchenShoppingScreen(QWidget* parent = nullptr);

    static std::vector<HelpSection> helpSections();

    AppHeader* header() const { return header_; }
    // In order: shopping, cook book, cocktail book, menu planner.
    const std::vector<LiveHubCard*>& cards() const { return cards_; }

private:
    AppHeader* header_ = nullptr;
    std::vector<LiveHubCard*> cards_;
};

} // namespace orvello
