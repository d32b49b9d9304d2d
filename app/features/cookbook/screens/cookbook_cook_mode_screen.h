#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/cookbook_cook_mode_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class WrapRow;

// Guides the cook through a recipe one step at a time, full screen, with a
// timer per step; finishing records one cooking.
//
// While it is the navigator's top page the app's window is full screen; it
// goes back to the state it had (maximised, normal…) once another page is on
// top or cook mode closes. Steps change only by the buttons.
class CookbookCookModeScreen : public QWidget {
    Q_OBJECT
public:
    // The recipe as stored (not scaled by the detail screen).
    CookbookCookModeScreen(Recipe recipe, RecipeRepository repo, QWidget* parent = nullptr);
    ~CookbookCookModeScreen() override;

    CookbookCookModeState& state() { return *state_; }

    // What both "Finish" buttons run: records the cooking and, when that
    // worked and cook mode is still open, shows the closing dialog; its
    // "Done" closes cook mode.
    QCoro::Task<> finish();
    // The closing dialog, not shown; "Done" finishes it with true.
    AppDialog* makeCompleteDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildTopBar();
    QWidget* buildTimersBar();
    QWidget* buildNavBar();
    QWidget* buildStepArea();
    void buildStep();
    QWidget* buildTimerPanel(QWidget* parent);
    QWidget* ingredientRow(const RecipeIngredient& ingredient, QWidget* parent);

    void refresh();
    void refreshTimersBar();
    void refreshTimerPanel();
    void refreshIngredients();
    void refreshNav();

    void followNavigator(QWidget* top);
    void enterFullScreen();
    void leaveFullScreen();
    void closeCookMode();

    CookbookCookModeState* state_ = nullptr;

    QFrame* timersBar_ = nullptr;
    WrapRow* timerEntries_ = nullptr;
    QHBoxLayout* timerEntriesRow_ = nullptr;
    QStringList shownTimerIds_;
    QProgressBar* progress_ = nullptr;
    QWidget* stepContent_ = nullptr;
    QVBoxLayout* stepColumn_ = nullptr;

    QFrame* timerPanel_ = nullptr;
    QLabel* timerIcon_ = nullptr;
    QLabel* timerText_ = nullptr;
    QPushButton* timerStart_ = nullptr;
    QToolButton* timerPause_ = nullptr;
    QToolButton* timerPlay_ = nullptr;
    QToolButton* timerReset_ = nullptr;

    QPushButton* navBack_ = nullptr;
    QLabel* navPosition_ = nullptr;
    QPushButton* navNext_ = nullptr;
    QPushButton* navFinish_ = nullptr;

    bool started_ = false;
    QPointer<QWidget> fullScreenWindow_;
    Qt::WindowStates windowStateBefore_;
};

} // namespace orvello
