#pragma once

#include "app/features/todo/models/todo_task.h"
#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/shared/models/contact.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// What the live cards show, worked out from their queries' latest results,
// apart from the widgets that show it.

struct TodoTaskCounts {
    int notStarted = 0;
    int inProgress = 0;
    int completed = 0;
    friend bool operator==(const TodoTaskCounts&, const TodoTaskCounts&) = default;
};

// Deleted tasks first, then archived ones, are in no count.
TodoTaskCounts countTodoTasks(const QList<TodoTask>& tasks);

struct ContactCounts {
    int active = 0;
    int pending = 0;
    int local = 0;
    friend bool operator==(const ContactCounts&, const ContactCounts&) = default;
};

// Accepted contacts are active, pending ones pending, those without a
// request local; rejected ones count nowhere.
ContactCounts countContacts(const std::vector<Contact>& contacts);

struct TravelCounts {
    int visited = 0;
    int wishList = 0;
    int bucketList = 0;
    friend bool operator==(const TravelCounts&, const TravelCounts&) = default;
};

// Having lived or worked in a country counts as having visited it; one
// entry may add to several counts, and "never visit" adds to none.
TravelCounts countTravel(const std::vector<TravelEntry>& entries);

// The to-do card's task counts over the user's own lists and those shared
// with them. Every new result of either list query starts a recount that
// reads the tasks of every list (each once, however both queries name it)
// at the same time. A newer recount supersedes an older one still under
// way: only the latest started reports, so counts never go back to older
// figures. A list whose tasks cannot be read counts as empty.
class TodoTaskRecount : public QObject {
    Q_OBJECT
public:
    using TaskReader = std::function<QCoro::Task<QList<TodoTask>>(QString listId)>;

    // Without a reader, the tasks come from TodoRepository.
    explicit TodoTaskRecount(TaskReader reader = {}, QObject* parent = nullptr);

    void setMyLists(QStringList listIds);
    void setSharedLists(QStringList listIds);
    // The union recounted: the user's own lists first, each id once.
    QStringList listIds() const;
    const TodoTaskCounts& counts() const { return counts_; }

signals:
    void counted();

private:
    QCoro::Task<> recount();

    TaskReader reader_;
    QStringList myLists_;
    QStringList sharedLists_;
    quint64 generation_ = 0;
    TodoTaskCounts counts_;
};

} // namespace orvello
