#pragma once

#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/shared/help/help_section.h"

#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace orvello {

class AppHeader;
class AgendaItemList;
class FloatingActionButton;


// A group's itinerary: the header with its day tabs, the day's location
// band, the strip of view modes and the view of the current mode, all fed by
// the state's one stream.
class AgendaScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgendaScreen(AgendaScreenArgs args, QDate today = QDate::currentDate(), QWidget* parent = nullptr);
    ~AgendaScreen() override;

    static std::vector<HelpSection> helpSections();

    AgendaScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    QWidget* dayBanner() const { return banner_; }
    QLabel* dayBannerText() const { return bannerText_; }
    QToolButton* modeButton(AgendaScreenState::Mode mode) const { return modeButtons_[std::size_t(mode)]; }
    QWidget* currentView() const;
    // The list of the current tab in the List mode.
    AgendaItemList* currentList() const { return list_; }
    FloatingActionButton* addButton() const { return fab_; }

    // Asks an administrator for the tab's day location and saves it.
    QCoro::Task<> editDayLocation();
    // Pushes the add form, starting on the date the mode gives.
    void addItem();
    // A fresh reading of the itinerary, the range asked for, then the file
    // handed to the save step. Two may run at once; they share nothing.
    QCoro::Task<> exportPdf();
    QCoro::Task<> exportExcel();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one place each mode's view is made.
    QWidget* makeModeView(AgendaScreenState::Mode mode);
    void showMode();
    void showList();
    void updateBanner();
    void placeFab();

    AgendaScreenState* state_;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QLabel* bannerEdit_ = nullptr;
    std::array<QToolButton*, 4> modeButtons_ {};
    QStackedWidget* body_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* listPage_ = nullptr;
    AgendaItemList* list_ = nullptr;
    std::array<QWidget*, 4> views_ {};
    FloatingActionButton* fab_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
