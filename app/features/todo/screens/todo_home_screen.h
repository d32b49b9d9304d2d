#pragma once

#include "app/features/todo/screens/todo_home_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/home_body.h"

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class TaskListView;
class TodoHomeListModel;
class TodoListCardDelegate;

// Every to-do list the user sees, or a household's lists, as hand-ordered
// cards.
class ToDoHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ToDoHomeScreen(std::optional<QString> householdId = std::nullopt, QWidget* parent = nullptr);
    ~ToDoHomeScreen() override;

    TodoHomeState* state() const { return state_; }
    TodoHomeListModel* model() const { return model_; }
    TaskListView* listView() const { return list_; }
    TodoListCardDelegate* delegate() const { return delegate_; }
    AppHeader* header() const { return header_; }
    // Null while the view has none.
    QToolButton* calendarButton() const { return calendarButton_->isHidden() ? nullptr : calendarButton_; }
    QToolButton* menuButton() const { return menuButton_->isHidden() ? nullptr : menuButton_; }
    FloatingActionButton* addButton() const { return fab_; }
    // The guide on show, or null while the cards show.
    EmptyStateGuide* guide() const { return body_->guide(); }
    bool fabIsDraggable() const { return body_->buttonDraggable(); }

    // Tests and screenshots feed the state themselves: the screen then
    // never starts its queries.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    static std::vector<HelpSection> helpSections();
    static EmptyStateGuideOptions guideOptions();
    static FavouriteConfig favourite();

    // The header menu's entries and a card's menu entries.
    void runHeaderEntry(const QString& value);
    void runCardAction(int row, TodoListAction action);
    void openCreateDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildHeader();
    void updateHeader();
    void updateView();
    void openList(int row);

    TodoHomeState* state_ = nullptr;
    TodoHomeListModel* model_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* calendarButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    // Listed in the menu only for operators.
    QAction* adminSeparator_ = nullptr;
    QAction* adminEntry_ = nullptr;
    HomeBody* body_ = nullptr;
    TaskListView* list_ = nullptr;
    TodoListCardDelegate* delegate_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    bool started_ = false;
    bool startsOnShow_ = true;
    bool createOpen_ = false;
};

} // namespace orvello
