#pragma once

#include "app/features/todo/dialogs/task_dialogs.h"
#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/bounded_view.h"

#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;

// The task list: drags start only from a card's handle (the delegate asks),
// and a drop reports the old row and the new one, counted before the
// dragged row is taken out.
class TaskListView : public BoundedView<QListView> {
    Q_OBJECT
public:
    explicit TaskListView(QWidget* parent = nullptr);
    void startRowDrag(int row);
    // A card may have changed its height (subtasks, select mode).
    void relayout() { scheduleDelayedItemsLayout(); }
    // Room under the last card, so the add button hides none.
    void setBottomRoom(int pixels)
    {
        const QMargins sides = viewportMargins();
        setViewportMargins(sides.left(), 0, sides.right(), pixels);
    }
    // Where a drop at `pos` lands, in the convention above.
    int dropPosition(const QPoint& pos) const;

signals:
    void dragBegan();
    void dragFinished();
    void rowDropped(int from, int to);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The sheet that picks how long reminders stay quiet.
class MutePickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit MutePickerSheet(QWidget* parent = nullptr);
    QList<QPushButton*> rows() const { return rows_; }

private:
    QList<QPushButton*> rows_;
};

// The sheet that picks the list tasks move to.
class MoveToListSheet : public QWidget {
    Q_OBJECT
public:
    explicit MoveToListSheet(const QList<TodoListSummary>& targets, QWidget* parent = nullptr);
    QList<QPushButton*> rows() const { return rows_; }

private:
    QList<QPushButton*> rows_;
};

// One to-do list's tasks, with everything done to them.
class TodoListDetailScreen : public QWidget {
    Q_OBJECT
public:
    TodoListDetailScreen(QString listId, QString listName, qint64 listColor, QWidget* parent = nullptr);
    // Tests and screenshots hand their own backend.
    TodoListDetailScreen(QString listId, QString listName, qint64 listColor,
        std::unique_ptr<TodoListDetailBackend> backend, QWidget* parent = nullptr);
    ~TodoListDetailScreen() override;

    TodoListDetailState* state() const { return state_; }
    TodoTaskListModel* model() const { return model_; }
    TaskListView* listView() const { return list_; }
    TaskCardDelegate* delegate() const { return delegate_; }
    AppHeader* header() const { return header_; }
    QWidget* filterBar() const { return filterBar_; }
    QList<QAbstractButton*> filterChips() const { return chips_; }
    QLabel* emptyTitleLabel() const { return emptyTitle_; }
    QLabel* emptyHintLabel() const { return emptyHint_; }
    FloatingActionButton* addButton() const { return fab_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QPushButton* moveButton() const { return moveButton_; }
    QToolButton* sortButton() const { return sortButton_; }
    QToolButton* muteButton() const { return muteButton_; }
    QToolButton* exportButton() const { return exportButton_; }

    static std::vector<HelpSection> helpSections();

    // The view's answers to the state's questions; tests replace them.
    TodoListDetailPrompts prompts();
    // A card's action on the shown row.
    void runCardAction(int row, TaskCardAction action);
    void openAddTask();
    // The list's file actions (the export menu); failures show as red
    // banners, a cancelled file choice does nothing.
    QCoro::Task<> importCsv();
    QCoro::Task<> exportCsv();
    QCoro::Task<> exportPdf();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void rebuildHeader();
    void updateChrome();
    void updateBody();
    void placeFab();
    QCoro::Task<> addTask();
    QCoro::Task<> editTask(TodoTask task);
    TaskDialogContext dialogContext();

    TodoListDetailState* state_ = nullptr;
    TodoTaskListModel* model_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerKey_;
    QWidget* filterBar_ = nullptr;
    QList<QAbstractButton*> chips_;
    QStackedWidget* body_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    TaskListView* list_ = nullptr;
    TaskCardDelegate* delegate_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QPushButton* moveButton_ = nullptr;
    QPointer<QToolButton> sortButton_;
    QPointer<QToolButton> muteButton_;
    QPointer<QToolButton> exportButton_;
    bool started_ = false;
    bool addOpen_ = false;
};

} // namespace orvello
