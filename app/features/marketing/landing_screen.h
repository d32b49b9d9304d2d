#pragma once

#include <QWidget>

#include <algorithm>

class QStackedWidget;
class QTabBar;

namespace orvello {

// The widths at which the landing page changes its layout.
namespace landing {
// Wide pages put the hero text beside the logo, four feature cards in a row
// and the benefits side by side.
constexpr int kWideFrom = 700;
inline bool isWide(int width) { return width >= kWideFrom; }
inline int sideMargin(int width) { return isWide(width) ? 64 : 24; }
// The side margin that keeps a band's content within `limit` on a window
// wider than that, while the band itself spans the window.
inline int boundedMargin(int width, int limit) { return std::max(sideMargin(width), (width - limit) / 2); }
inline int gridColumns(int width) { return isWide(width) ? 4 : 2; }
// How many times as wide as high a feature card is.
inline double cellAspect(int width) { return isWide(width) ? 1.6 : 1.4; }
} // namespace landing

// The page shown while nobody is signed in: the app in three tabs (Home,
// Features, About), with the ways in: sign-in and registration.
class LandingScreen : public QWidget {
    Q_OBJECT
public:
    explicit LandingScreen(QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabBar_; }
    // Whether the page is laid out in its wide form.
    bool isWideLayout() const { return wide_; }

    // What the buttons do; also reachable for tests.
    void openSignIn();
    void openRegistration();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth(int width);

    QTabBar* tabBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    bool wide_ = true;
    int laidOutWidth_ = -1;
};

} // namespace orvello
