#pragma once

#include "app/features/vehicles/screens/vehicles_screen_state.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;

// Every vehicle the signed-in user tracks: the net-worth cars and
// campervans with a registration, then the standalone records, each a tile
// with its MOT and tax pills, under a banner of the renewals due within a
// month or passed.
class VehiclesScreen : public QWidget {
    Q_OBJECT
public:
    explicit VehiclesScreen(QWidget* parent = nullptr);
    // For tests and screenshots: the repositories the state uses.
    VehiclesScreen(NetWorthRepository netWorth, VehicleRepository vehicles, QWidget* parent = nullptr);
    ~VehiclesScreen() override;

    VehiclesScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* alertBanner() const { return banner_; }
    FloatingActionButton* addButton() const { return add_; }
    // Tests and screenshots feed the state themselves: the screen then
    // starts no subscriptions when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void redraw();
    QWidget* buildTile(const VehicleEntry& entry, std::function<void()> open);
    QLabel* buildSectionHeader(const QString& text);
    void rebuildBanner();

    VehiclesScreenState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* banner_ = nullptr;
    QVBoxLayout* bannerLines_ = nullptr;
    FloatingActionButton* add_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

} // namespace orvello
