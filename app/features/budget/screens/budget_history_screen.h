#pragma once

#include "app/features/budget/screens/budget_history_screen_state.h"

#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class BudgetMonthHistoryCard;
class Spinner;

// The closed months of the budget, newest first, each expandable to its
// categories. Reads only.
class BudgetHistoryScreen : public QWidget {
    Q_OBJECT
public:
    BudgetHistoryScreen(std::optional<QString> householdId, QString currencySymbol, QWidget* parent = nullptr);
    ~BudgetHistoryScreen() override;

    BudgetHistoryScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* helpButton() const { return help_; }
    Spinner* spinner() const { return spinner_; }
    QWidget* emptyState() const { return empty_; }
    // The cards in the order shown.
    QList<BudgetMonthHistoryCard*> monthCards() const;
    // Tests and screenshots feed the state themselves: the screen then
    // starts no load when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();

    BudgetHistoryScreenState* state_ = nullptr;
    QString symbol_;
    AppHeader* header_ = nullptr;
    QToolButton* help_ = nullptr;
    QWidget* spinnerHolder_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

} // namespace orvello
