/*
 * Declares the kit list widget, which draws from and acts through an IndividualKitListState. That
 * state holds the items, tab, packed order and load error, and emits a signal when one of them
 * changes. The state is either built from a group's details or handed in ready made. In the second
 * case setStartsOnShow(false) belongs before the first show.
 */
#pragma once

#include "app/features/trip_admin/screens/individual_kit_list_state.h"

#include <QString>
#include <QWidget>

// Forward declarations are enough here because these types appear only as pointers; code that
// calls their members needs the full headers.
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;

// A trip group's kit lists for the signed-in member: their own packing
// list ("My Kit") and the group's suggested list ("Suggested").
class IndividualKitListScreen : public QWidget {
    Q_OBJECT
public:
    // The admin flag also guards the state's own methods for changing the suggested list, so
    // hiding a button is not the only check.
    IndividualKitListScreen(QString groupId, QString groupName, bool isAdmin, QWidget* parent = nullptr);
    // Takes a state made elsewhere (tests, screenshots).
    explicit IndividualKitListScreen(IndividualKitListState* state, QWidget* parent = nullptr);
    ~IndividualKitListScreen() override;

    IndividualKitListState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabs() const { return tabs_; }
    QToolButton* packedToggle() const { return packedToggle_; }
    QToolButton* pasteButton() const { return paste_; }
    FloatingActionButton* addButton() const { return fab_; }
    QPushButton* acceptButton() const { return accept_; }
    // Tests and screenshots feed the state themselves: the screen then
    // never starts its streams.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    // Qt sends a show event each time the widget is shown again, not just once; the state's
    // start() ignores repeated calls.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildPersonalTab();
    QWidget* buildSuggestedTab();
    void showTab();
    void showPersonal();
    void showSuggested();
    void showLoadError();
    void placeFab();
    QWidget* personalCard(const PersonalKitItem& item, QWidget* parent);
    QWidget* suggestedTile(const SuggestedKitItem& item, QWidget* parent);
    QLabel* sectionHeading(const QString& name, QWidget* parent);
    void run(QCoro::Task<> task, const QString& where);

    IndividualKitListState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QToolButton* packedToggle_ = nullptr;
    QToolButton* paste_ = nullptr;
    QLabel* loadError_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* personalStack_ = nullptr;
    QWidget* personalWaiting_ = nullptr;
    QWidget* personalEmpty_ = nullptr;
    QWidget* personalList_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QVBoxLayout* personalSections_ = nullptr;
    QWidget* personalSectionsHost_ = nullptr;
    QPushButton* accept_ = nullptr;
    QLabel* adminInfo_ = nullptr;
    QWidget* suggestedWaiting_ = nullptr;
    QWidget* suggestedEmpty_ = nullptr;
    QLabel* suggestedEmptyText_ = nullptr;
    QWidget* suggestedSectionsHost_ = nullptr;
    QVBoxLayout* suggestedSections_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    // On by default, so a caller has to opt out explicitly.
    bool startsOnShow_ = true;
};

} // namespace orvello
