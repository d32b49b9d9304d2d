#pragma once

#include "app/features/expense_claims/screens/expense_reports_state.h"

#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Card;
class FloatingActionButton;

// The user's claim reports by year, filtered by status; creates, opens and
// deletes reports.
class ExpenseReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseReportsScreen(QWidget* parent = nullptr);
    // For tests and screenshots: the backend the state uses.
    explicit ExpenseReportsScreen(ExpenseReportsBackend backend, QWidget* parent = nullptr);
    ~ExpenseReportsScreen() override;

    ExpenseReportsState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* filterButton() const { return filter_; }
    QToolButton* categoriesButton() const { return categories_; }
    // The filter's menu as it stands now (rebuilt on every change).
    QMenu* filterMenu() const { return filterMenu_; }
    FloatingActionButton* addButton() const { return add_; }
    QWidget* guide() const { return guide_; }
    QPushButton* guideCreateButton() const { return guideCreate_; }
    QWidget* list() const { return list_; }
    // The year headings and the cards, in the order shown.
    QStringList yearHeadings() const;
    std::vector<Card*> cards() const;
    // The colour the filter icon is drawn in now.
    QColor filterIconColour() const { return filterColour_; }

    // Tests and screenshots feed the state themselves: the screen then
    // starts neither the live query nor the category load.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    void openCreateDialog();
    void openDeleteDialog(const ExpenseReport& report);
    void openCategories();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildGettingStarted(QWidget* parent);
    void rebuildFilterMenu();
    void redraw();
    // Runs one flow at a time: a second press while a dialog is open would
    // make a second report.
    void runFlow(std::function<QCoro::Task<>()> flow, QString where);

    ExpenseReportsState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* filter_ = nullptr;
    QMenu* filterMenu_ = nullptr;
    QColor filterColour_;
    QToolButton* categories_ = nullptr;
    QWidget* guide_ = nullptr;
    QPushButton* guideCreate_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    FloatingActionButton* add_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
    bool flowRunning_ = false;
};

} // namespace orvello
