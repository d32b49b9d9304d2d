#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/services/todo_io_service.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orvello {

class LiveReload;

// A card's three live counts; deleted and archived tasks count nowhere.
struct TodoListCounts {
    int notStarted = 0;
    int inProgress = 0;
    int completed = 0;
    static TodoListCounts of(const QList<TodoTask>& tasks);
    friend bool operator==(const TodoListCounts&, const TodoListCounts&) = default;
};

// The user's groups as the home reads them: every group's name (deleted
// ones too) and the ids of those not deleted.
struct TodoHomeGroups {
    QHash<QString, QString> names;
    QSet<QString> activeIds;
    static TodoHomeGroups from(const docstore::QuerySnapshot& snapshot);
};

// What the home shows: nothing yet, the first-use guide, or the cards.
enum class TodoHomeView { noLists, welcome, cards };

// A card menu's entries, in the menu's order.
enum class TodoListAction { edit, members, exportPdf, exportCsv, importCsv, remove };

// Everything the home asks of the person and of the file services. The
// view fills it with dialogs and TodoIoService; tests answer directly.
struct TodoHomePrompts {
    std::function<QCoro::Task<std::optional<bool>>(TodoList list)> confirmDelete;
    std::function<void(BannerRequest request)> showBanner;
    std::function<QCoro::Task<std::optional<TodoImportResult>>()> pickCsv;
    std::function<QCoro::Task<bool>(QString listName, TodoImportResult result)> previewImport;
    std::function<QCoro::Task<>(QList<TodoListExport> lists)> exportAllCsv;
    std::function<QCoro::Task<>(QList<TodoListExport> lists)> exportAllPdf;
    std::function<QCoro::Task<>(QString listName, QList<TodoTask> tasks)> exportCsv;
    std::function<QCoro::Task<>(QString listName, QList<TodoTask> tasks)> exportPdf;
    // The task query behind a card's counts; the repository's when empty.
    std::function<docstore::ListenerRegistration(QString listId, TodoRepository::TasksHandler onTasks)> streamTasks;
};

// The app's prompts: the confirmation dialog, the banner queue and the
// file services.
TodoHomePrompts defaultTodoHomePrompts(QWidget* dialogParent);

// The to-do home's lists, counts, flags and what it does to whole lists,
// without widgets. Own, shared (or household) lists and the user's groups
// arrive from live queries; a merge decides what shows.
class TodoHomeState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDropSettleMs = 400;
    static constexpr int kRetryMs = 3000;

    explicit TodoHomeState(std::optional<QString> householdId, QObject* parent = nullptr);
    ~TodoHomeState() override;

    void setPrompts(TodoHomePrompts prompts) { prompts_ = std::move(prompts); }
    // Follows the lists and the groups, reads the welcome and admin flags
    // and, for a household, its members, read again whenever the household
    // changes. Called once.
    void start();

    const std::optional<QString>& householdId() const { return householdId_; }
    const QList<TodoList>& shownLists() const { return shown_; }
    const QStringList& householdMemberIds() const { return householdMembers_; }
    const std::optional<QString>& householdName() const { return householdName_; }
    const TodoHomeGroups& groups() const { return groups_; }
    bool welcomeSeen() const { return welcomeSeen_; }
    bool isAdmin() const { return admin_; }
    bool isDragging() const { return dragging_; }
    bool hasHeldBack() const { return heldBack_.has_value(); }
    TodoHomeView view() const;
    // None until the card's first task snapshot.
    std::optional<TodoListCounts> countsOf(const QString& listId) const;
    // The group or household name a card shows, or empty for none.
    QString labelOf(const TodoList& list) const;
    // Whether the card's label comes with a house rather than a group.
    static bool labelIsHousehold(const TodoList& list) { return list.householdId && !list.linkedGroupId; }

    // The merge: own then shared, the first of each id, lists of groups
    // that are gone dropped only while some group is left, by sortOrder
    // then createdAt.
    static QList<TodoList> mergeLists(
        const QList<TodoList>& own, const QList<TodoList>& shared, const QSet<QString>& activeGroupIds);
    // A drop's arithmetic: `to` counts places before the item is taken out.
    static QList<TodoList> movedLists(QList<TodoList> lists, int from, int to);

    // What the live queries deliver; tests call them directly.
    void applyOwnLists(QList<TodoList> lists);
    void applySharedLists(QList<TodoList> lists);
    void applyGroups(TodoHomeGroups groups);
    void applyCounts(const QString& listId, const QList<TodoTask>& tasks);
    void applyWelcomeSeen(bool seen);
    void applyAdmin(bool admin);

    // Reordering.
    void dragStarted();
    void dragEnded();
    void moveList(int from, int to);
    void moveUp(int row) { moveList(row, row - 1); }
    void moveDown(int row) { moveList(row, row + 2); }

    QCoro::Task<> dismissWelcome();
    QCoro::Task<> exportAllToCsv();
    QCoro::Task<> exportAllToPdf();
    QCoro::Task<> exportCsv(TodoList list);
    QCoro::Task<> exportPdf(TodoList list);
    QCoro::Task<> importCsv(TodoList list);
    QCoro::Task<> deleteListDialog(TodoList list);

    // "3 tasks imported into "Chores"."
    static QString importedText(int count, const QString& listName);

signals:
    // The shown lists changed (order, content or which).
    void listsChanged();
    // The welcome, admin or household values changed.
    void chromeChanged();
    void countsChanged(const QString& listId);

private:
    void subscribe();
    void followGroups();
    void followHousehold();
    void mergeAndShow();
    void show(QList<TodoList> lists);
    void followCounts();
    void banner(QString text, bool error);
    QCoro::Task<> loadWelcomeState();
    QCoro::Task<> checkAdmin();
    QCoro::Task<> loadHouseholdMembers();
    QCoro::Task<> exportAll(bool pdf);
    QCoro::Task<> exportOne(TodoList list, bool pdf);

    std::optional<QString> householdId_;
    TodoRepository repository_;
    TodoHomePrompts prompts_;
    QList<TodoList> shown_;
    QList<TodoList> own_;
    QList<TodoList> shared_;
    QStringList householdMembers_;
    std::optional<QString> householdName_;
    TodoHomeGroups groups_;
    bool welcomeSeen_ = true;
    bool admin_ = false;
    bool dragging_ = false;
    std::optional<QList<TodoList>> heldBack_;
    QTimer reorderTimer_;
    QTimer retryTimer_;
    docstore::ListenerRegistration ownListener_;
    docstore::ListenerRegistration sharedListener_;
    docstore::ListenerRegistration groupsListener_;
    std::map<QString, docstore::ListenerRegistration> countListeners_;
    // The household's name and members are read, not streamed: this reads
    // them again when another member or device changes them.
    std::unique_ptr<LiveReload> householdReload_;
    QHash<QString, TodoListCounts> counts_;
    QHash<QString, TodoListCounts> pendingCounts_;
    bool countsQueued_ = false;
    bool openingCounts_ = false;
    bool started_ = false;
};

} // namespace orvello
