#pragma once

#include "app/features/countdown/screens/countdown_screen_state.h"
#include "app/shared/help/help_section.h"

#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class CountdownEventCard;
class FloatingActionButton;

// The countdown feature's one screen: the user's countdown events, the
// app-wide timer and the stopwatch, one tab each. The timer and stopwatch
// go on when it closes.
class CountdownScreen : public QWidget {
    Q_OBJECT
public:
    explicit CountdownScreen(QWidget* parent = nullptr);
    // Tests hand in a state of their own (the screen takes it).
    explicit CountdownScreen(CountdownScreenState* state, QWidget* parent = nullptr);
    ~CountdownScreen() override;

    static std::vector<HelpSection> helpSections();

    CountdownScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    QWidget* tabPage(CountdownScreenState::Tab tab) const { return pages_[std::size_t(tab)]; }
    FloatingActionButton* addButton() const { return fab_; }
    // The Events tab's spinner, empty state and list page.
    QWidget* eventsSpinner() const { return spinner_; }
    QWidget* eventsEmptyState() const { return empty_; }
    QWidget* eventsList() const { return listPage_; }
    QWidget* currentEventsView() const;
    // In the order shown.
    std::vector<CountdownEventCard*> eventCards() const;

    QCoro::Task<> editEvent(CountdownEvent event);
    QCoro::Task<> addEvent();
    QCoro::Task<> deleteEvent(CountdownEvent event);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // The one place each tab's page is made.
    QWidget* makeTab(int index);
    void showTab();
    void showEvents();
    void refreshEvents();
    void placeFab();

    CountdownScreenState* state_;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* body_ = nullptr;
    std::array<QWidget*, 3> pages_ {};
    QStackedWidget* events_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* listPage_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    std::vector<CountdownEventCard*> cards_;
    FloatingActionButton* fab_ = nullptr;
};

} // namespace orvello
