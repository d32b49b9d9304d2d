#pragma once

#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// What the archive screen asks of the world outside it. The app's one goes
// to the repository and the reminder services; tests record.
class TodoArchiveBackend {
public:
    virtual ~TodoArchiveBackend() = default;

    virtual docstore::ListenerRegistration streamArchivedTasks(QString listId, TodoRepository::TasksHandler onTasks) = 0;
    virtual docstore::ListenerRegistration streamDeletedTasks(QString listId, TodoRepository::TasksHandler onTasks) = 0;
    virtual QCoro::Task<> unarchiveTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> deleteTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> restoreDeletedTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> permanentlyDeleteTask(QString listId, QString taskId) = 0;
    virtual QCoro::Task<> scheduleForTask(TodoTask task) = 0;
    virtual QCoro::Task<> cancelForTask(QString taskId) = 0;
    virtual QCoro::Task<> unmuteTask(QString taskId) = 0;
};

std::unique_ptr<TodoArchiveBackend> makeTodoArchiveBackend();

// The screen's questions; an empty answer is a dialog closed without one.
struct TodoArchivePrompts {
    std::function<QCoro::Task<std::optional<bool>>(TodoTask task)> confirmSoftDelete;
    std::function<QCoro::Task<std::optional<bool>>(TodoTask task)> confirmPermanentDelete;
    std::function<void(QString text)> showBanner;
};

// One list's archived tasks and its recycle bin, without widgets.
class TodoArchivedTasksState : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRecycleBinSeconds = 1'209'600;

    TodoArchivedTasksState(QString listId, QString listName, std::unique_ptr<TodoArchiveBackend> backend,
        QObject* parent = nullptr);
    ~TodoArchivedTasksState() override;

    void setPrompts(TodoArchivePrompts prompts) { prompts_ = std::move(prompts); }
    // Follows both queries; called once.
    void start();

    const QString& listId() const { return listId_; }
    const QString& listName() const { return listName_; }
    // Each tab shows its spinner until its first snapshot.
    bool archivedLoaded() const { return archivedLoaded_; }
    bool deletedLoaded() const { return deletedLoaded_; }
    const QList<TodoTask>& archivedTasks() const { return archived_; }
    const QList<TodoTask>& deletedTasks() const { return deleted_; }

    // The rules, for the view and for tests.
    // Archived and not deleted, newest first.
    static QList<TodoTask> archivedTabTasks(QList<TodoTask> tasks);
    // Most recently deleted first; those without `deletedAt` last.
    static QList<TodoTask> deletedTabTasks(QList<TodoTask> tasks);
    // "Expiring soon", "1 day left", "5 days left"; none without `deletedAt`.
    static std::optional<QString> countdownText(const std::optional<QDateTime>& deletedAt, const QDateTime& now);
    // Open and dated: what a task back in the list needs reminders for.
    static bool needsReminders(const TodoTask& task);

    // The four actions; each stops quietly once the screen has gone.
    QCoro::Task<> unarchiveTask(TodoTask task);
    QCoro::Task<> softDeleteArchivedTask(TodoTask task);
    QCoro::Task<> restoreDeletedTask(TodoTask task);
    QCoro::Task<> permanentDeleteDialog(TodoTask task);

    // Test seams: snapshots as if the store had sent them.
    void applyArchivedSnapshot(const QList<TodoTask>& tasks);
    void applyDeletedSnapshot(const QList<TodoTask>& tasks);

signals:
    void archivedChanged();
    void deletedChanged();

private:
    void banner(const QString& text);

    QString listId_;
    QString listName_;
    // Shared with the actions under way, so their writes finish even when
    // the screen closes first.
    std::shared_ptr<TodoArchiveBackend> backend_;
    TodoArchivePrompts prompts_;
    bool archivedLoaded_ = false;
    bool deletedLoaded_ = false;
    QList<TodoTask> archived_;
    QList<TodoTask> deleted_;
    docstore::ListenerRegistration archivedListener_;
    docstore::ListenerRegistration deletedListener_;
    bool started_ = false;
};

} // namespace orvello
