#pragma once

#include "app/features/expense_claims/screens/expense_categories_state.h"
#include "app/shared/widgets/card.h"

#include <QWidget>

#include <functional>

class QLabel;
class QAbstractButton;
class QStackedWidget;
class QToolButton;

namespace orvello {

class AppHeader;
class AppDialog;
class KeyedCardColumn;
class Spinner;
class ToggleSwitch;

// One category of the list: its avatar, name and "Mileage" line, the switch
// that turns it on or off and the handle that drags it. Moving it up or down
// comes with the pointer or the focus and stays in its right-click menu.
class ExpenseCategoryRow : public Card {
    Q_OBJECT
public:
    explicit ExpenseCategoryRow(QWidget* parent = nullptr);

    void setCategory(const ExpenseCategory& category, bool first, bool last);

    QLabel* dragHandle() const { return handle_; }
    QLabel* avatar() const { return avatar_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* mileageLabel() const { return mileage_; }
    ToggleSwitch* activeSwitch() const { return switch_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    const QString& categoryId() const { return id_; }

signals:
    void toggleRequested();
    void moveUpRequested();
    void moveDownRequested();

private:
    QString id_;
    QLabel* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* mileage_ = nullptr;
    ToggleSwitch* switch_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLabel* handle_ = nullptr;
};

// The user's claim categories (switched, ordered, added) and mileage rate.
class ExpenseCategoriesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseCategoriesScreen(QWidget* parent = nullptr);
    // For tests and screenshots: the repository the state uses.
    explicit ExpenseCategoriesScreen(ExpenseRepository repository, QWidget* parent = nullptr);
    ~ExpenseCategoriesScreen() override;

    ExpenseCategoriesState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    Spinner* spinner() const { return spinner_; }
    QAbstractButton* mileageBanner() const { return banner_; }
    QLabel* mileageBannerLabel() const { return bannerText_; }
    QLabel* hint() const { return hint_; }
    QToolButton* addButton() const { return add_; }
    std::vector<ExpenseCategoryRow*> rows() const;
    // Tests and screenshots drive the state themselves: the screen then does
    // not load when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    // The two dialogs; each resolves once its result is applied.
    QCoro::Task<> editMileageRate();
    QCoro::Task<> addCustomCategory();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    ExpenseCategoryRow* makeRow();

    ExpenseCategoriesState* state_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* add_ = nullptr;
    QAbstractButton* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* column_ = nullptr;
    KeyedCardColumn* cards_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

} // namespace orvello
