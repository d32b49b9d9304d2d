#pragma once

#include "app/features/todo/models/todo_member_labels.h"
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/services/todo_io_service.h"
#include "app/shared/models/user.h"
#include "app/shared/widgets/banner_queue.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

enum class TaskSortMode { defaultOrder, startDate, dueDate, priority, status };
inline constexpr std::array<TaskSortMode, 5> kTaskSortModes = {TaskSortMode::defaultOrder, TaskSortMode::startDate,
    TaskSortMode::dueDate, TaskSortMode::priority, TaskSortMode::status};
QString taskSortModeLabel(TaskSortMode mode);
QString taskSortModeIcon(TaskSortMode mode);

struct MuteChoice {
    std::chrono::seconds duration;
    QString label;
};
// "1 hour" … "Until further notice" (3,650 days), in the picker's order.
const std::vector<MuteChoice>& muteChoices();

// One chip of the status filter bar: "All (3)", "Completed (1)", …
struct StatusFilterChip {
    QString label;
    std::optional<TodoStatus> status;
    int count = 0;
    bool selected = false;
    QString text() const { return label + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"); }
};

// Everything the screen asks of the world outside it. The app's one
// forwards to the repository and the reminder services; tests record.
class TodoListDetailBackend {
public:
    virtual ~TodoListDetailBackend() = default;

    virtual QString currentUserId() const = 0;
    virtual docstore::ListenerRegistration streamTasks(QString listId, TodoRepository::TasksHandler onTasks) = 0;
    virtual QCoro::Task<std::optional<TodoList>> getList(QString listId) = 0;
    virtual QCoro::Task<QStringList> groupMemberIds(QString groupId) = 0;
    virtual QCoro::Task<std::vector<User>> usersByIds(QStringList ids) = 0;
    // A mute that cannot be read is none.
    virtual QCoro::Task<std::optional<QDateTime>> storedTaskMuteEnd(QString taskId) = 0;
    virtual QCoro::Task<std::optional<QDateTime>> globalMuteEnd() = 0;
    virtual QCoro::Task<> requestPermissions() = 0;

    virtual QCoro::Task<> updateTaskStatus(QString listId, TodoStatus status, QString taskId) = 0;
    virtual QCoro::Task<> startTimer(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> stopTimer(qint64 seconds, QString listId, QString taskId) = 0;
    virtual QCoro::Task<> reorderTasks(QString listId, QStringList taskIds) = 0;
    virtual QCoro::Task<> updateSubtasks(QString listId, QList<TodoSubtask> subtasks, QString taskId) = 0;
    virtual QCoro::Task<QString> createTask(
        QString listId, QString title, std::optional<QString> description, TodoTaskFields fields) = 0;
    virtual QCoro::Task<QList<TodoListSummary>> getLists() = 0;
    virtual QCoro::Task<> moveTask(QString sourceListId, QString taskId, QString targetListId) = 0;
    virtual QCoro::Task<> archiveTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> unarchiveTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> deleteTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> scheduleNextRecurrence(QString listId, TodoTask completed) = 0;
    virtual QCoro::Task<> confirmAgendaItem(QString groupId, QString itemId) = 0;

    virtual QCoro::Task<> scheduleForTask(TodoTask task) = 0;
    virtual QCoro::Task<> cancelForTask(QString taskId) = 0;
    virtual QCoro::Task<> replanAll() = 0;
    virtual QCoro::Task<> muteTask(QString taskId, std::chrono::seconds duration) = 0;
    virtual QCoro::Task<> unmuteTask(QString taskId) = 0;
    virtual QCoro::Task<std::optional<QDateTime>> taskMuteEnd(QString taskId) = 0;
    virtual QCoro::Task<> muteGlobally(std::chrono::seconds duration) = 0;
    virtual QCoro::Task<> unmuteGlobally() = 0;
};

// The backend of the running app.
std::unique_ptr<TodoListDetailBackend> makeTodoListDetailBackend();

// What the screen asks the person; the view shows sheets and dialogs, tests
// answer directly. An empty answer is a sheet or dialog closed without one.
struct TodoListDetailPrompts {
    std::function<QCoro::Task<std::optional<std::chrono::seconds>>()> pickMute;
    std::function<QCoro::Task<std::optional<QString>>(QList<TodoListSummary> targets)> pickMoveTarget;
    std::function<QCoro::Task<std::optional<bool>>(TodoTask task)> confirmDelete;
    std::function<QCoro::Task<std::optional<bool>>(QDateTime end)> confirmUnmuteAll;
    std::function<void(BannerRequest request)> showBanner;
    // The import preview; true to import. Unset: nothing is imported.
    std::function<QCoro::Task<bool>(QString listName, TodoImportResult result)> confirmImport;
};

// The list screen's data and what it does to tasks, without widgets.
class TodoListDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDropSettleMs = 400;
    static constexpr qint64 kMaxTimerStopSeconds = 86400;

    TodoListDetailState(QString listId, QString listName, qint64 listColor,
        std::unique_ptr<TodoListDetailBackend> backend, QObject* parent = nullptr);
    ~TodoListDetailState() override;

    void setPrompts(TodoListDetailPrompts prompts) { prompts_ = std::move(prompts); }
    // Loads the members, follows the tasks, reads the global mute.
    void start();

    const QString& listId() const { return listId_; }
    const QString& listName() const { return listName_; }
    qint64 listColor() const { return listColor_; }
    const QList<TodoTask>& visibleTasks() const { return visible_; }
    // Sorted, then filtered.
    QList<TodoTask> shownTasks() const;
    TaskSortMode sortMode() const { return sortMode_; }
    std::optional<TodoStatus> statusFilter() const { return filter_; }
    const std::optional<QDateTime>& globalMuteEnd() const { return globalMuteEnd_; }
    const QHash<QString, std::optional<QDateTime>>& taskMuteEnds() const { return taskMutes_; }
    bool isEffectivelyMuted(const QString& taskId) const;
    bool selectionMode() const { return selectionMode_; }
    const QStringList& selectedIds() const { return selected_; }
    bool isSelected(const QString& taskId) const { return selected_.contains(taskId); }
    const TodoMemberLabels& memberLabels() const { return memberLabels_; }
    bool isDragging() const { return dragging_; }
    bool reorderOffered() const;
    // TaskMove flags of the shown task at `row`.
    int movesAt(int row) const;
    QList<StatusFilterChip> filterChips() const;
    bool showsFilterBar() const { return !visible_.isEmpty(); }
    // "No tasks yet", the no-match text of the filter, or empty when tasks show.
    QString emptyTitle() const;
    QString headerTitle() const;

    // The Part's rules, for the view and for tests.
    static QList<TodoTask> sortedTasks(QList<TodoTask> tasks, TaskSortMode mode);
    static QList<TodoTask> filteredTasks(QList<TodoTask> tasks, std::optional<TodoStatus> filter);
    // A reorderable list's drop: `to` counts places before the item is
    // taken out, so one step down is from + 2.
    template <typename T>
    static QList<T> moved(QList<T> items, int from, int to);
    // The ids in the order a completion writes: open ones, earlier
    // completed ones, then the task itself.
    static QStringList completionOrder(const QList<TodoTask>& visible, const QString& taskId);
    // Whole seconds a timer stop adds, kept within 0 to 86,400.
    static qint64 timerSeconds(const QDateTime& startedAt, const QDateTime& now);
    static QList<TodoSubtask> copiedSubtasks(const QList<TodoSubtask>& subtasks, qint64 micros);
    static TodoMemberLabels buildMemberLabels(const std::vector<User>& users, const QString& currentUserId);
    static QString moveBannerText(int count, const QString& targetName);

    // The view's controls.
    void setSortMode(TaskSortMode mode);
    void tapFilter(std::optional<TodoStatus> status);
    void enterSelectMode();
    void exitSelectMode();
    void toggleTaskSelection(const QString& taskId);
    void dragStarted();
    void dragEnded();

    // The task actions; each stops quietly once the screen has gone.
    QCoro::Task<> changeStatus(TodoTask task, TodoStatus status);
    QCoro::Task<> toggleTimer(TodoTask task);
    void moveTask(int from, int to);
    void moveToTop(const QString& taskId);
    void moveToBottom(const QString& taskId);
    QCoro::Task<> reorderSubtasks(TodoTask task, int from, int to);
    QCoro::Task<> toggleSubtask(TodoTask task, QString subtaskId);
    QCoro::Task<> copyTask(TodoTask task);
    QCoro::Task<> showMoveDialog(QStringList taskIds);
    QCoro::Task<> archiveTask(TodoTask task);
    QCoro::Task<> deleteTaskDialog(TodoTask task);
    QCoro::Task<> taskMuteAction(TodoTask task);
    QCoro::Task<> globalMuteAction();

    // The list's files (todo_list_detail_files.cpp): a picked CSV file's
    // tasks added after the preview, the visible tasks out as CSV or PDF.
    // Failures end in a red banner; a cancelled choice does nothing.
    QCoro::Task<> importCsv();
    QCoro::Task<> exportCsv();
    QCoro::Task<> exportPdf();

    // Test seam: a snapshot of the task query as if the store had sent it.
    void applySnapshot(const QList<TodoTask>& tasks);

signals:
    // The shown rows or their flags changed.
    void tasksChanged();
    // Header, filter bar, selection bar.
    void chromeChanged();
    void memberLabelsChanged();

private:
    QCoro::Task<> loadMembers();
    QCoro::Task<> loadGlobalMute();
    QCoro::Task<> lookUpMute(QString taskId);
    void showVisible(QList<TodoTask> tasks);
    void loadNewTaskMutes();
    void writeOrder(const QList<TodoTask>& tasks);
    void banner(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
        std::optional<BannerAction> action = std::nullopt);

    QString listId_;
    QString listName_;
    qint64 listColor_ = 0;
    // Shared with the operations under way, so that their writes finish
    // even when the screen closes first.
    std::shared_ptr<TodoListDetailBackend> backend_;
    TodoListDetailPrompts prompts_;
    QList<TodoTask> visible_;
    TaskSortMode sortMode_ = TaskSortMode::defaultOrder;
    std::optional<QDateTime> globalMuteEnd_;
    QHash<QString, std::optional<QDateTime>> taskMutes_;
    QSet<QString> lookedUp_;
    std::optional<TodoStatus> filter_;
    bool selectionMode_ = false;
    QStringList selected_;
    TodoMemberLabels memberLabels_;
    bool dragging_ = false;
    std::optional<QList<TodoTask>> held_;
    QTimer dropTimer_;
    docstore::ListenerRegistration tasksListener_;
    bool started_ = false;
    bool redrawPending_ = false;
};

template <typename T>
QList<T> TodoListDetailState::moved(QList<T> items, int from, int to)
{
    if (from < 0 || from >= items.size())
        return items;
    T item = items.takeAt(from);
    int at = to > from ? to - 1 : to;
    at = std::clamp(at, 0, static_cast<int>(items.size()));
    items.insert(at, std::move(item));
    return items;
}

// The shown tasks as rows for the task card: changed rows are updated in
// place, and only a change of which tasks show, or of their order, resets.
class TodoTaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TodoTaskListModel(TodoListDetailState* state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const TodoTask* taskAt(int row) const;

    void refresh();

private:
    struct Row {
        TodoTask task;
        bool muted = false;
        bool selected = false;
        int moves = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };
    QList<Row> rowsNow() const;

    QPointer<TodoListDetailState> state_;
    QList<Row> rows_;
    bool selectionMode_ = false;
};

} // namespace orvello
