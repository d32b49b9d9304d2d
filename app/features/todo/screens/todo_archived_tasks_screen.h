#pragma once

#include "app/features/todo/screens/todo_archived_tasks_state.h"
#include "app/shared/help/help_section.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// One list's archived tasks and those waiting out their 14 days.
class TodoArchivedTasksScreen : public QWidget {
    Q_OBJECT
public:
    TodoArchivedTasksScreen(QString listId, QString listName, QWidget* parent = nullptr);
    // Tests and screenshots hand their own backend.
    TodoArchivedTasksScreen(
        QString listId, QString listName, std::unique_ptr<TodoArchiveBackend> backend, QWidget* parent = nullptr);
    ~TodoArchivedTasksScreen() override;

    TodoArchivedTasksState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    // The page of each tab: 0 archived, 1 recently deleted.
    QStackedWidget* tabPages() const { return pages_; }

    static std::vector<HelpSection> helpSections();
    // The view's dialogs and banners; tests replace them.
    TodoArchivePrompts prompts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Tab {
        QStackedWidget* stack = nullptr; // spinner, empty state, cards
        QWidget* cards = nullptr;
        QVBoxLayout* cardColumn = nullptr;
    };
    Tab buildTab(bool deletedTab, QWidget* parent);
    void fill(Tab& tab, bool loaded, const QList<TodoTask>& tasks, bool deletedTab);
    QWidget* card(const TodoTask& task, bool deletedTab);

    TodoArchivedTasksState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    Tab archivedTab_;
    Tab deletedTab_;
    bool started_ = false;
};

} // namespace orvello
