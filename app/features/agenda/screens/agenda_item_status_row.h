#pragma once

#include "app/features/agenda/screens/agenda_item_section_context.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QToolButton;

namespace orvello {

class AgendaStatusChip;
class Chip;

inline const QString kAgendaSetStatusTooltip = QStringLiteral("Set status");
inline const QString kAgendaAgreeEntryText = QStringLiteral("Set Agreed – Pending Booking");
inline const QString kAgendaConfirmEntryText = QStringLiteral("Confirm");
inline const QString kAgendaCancelEntryText = QStringLiteral("Cancel");
inline const QString kAgendaNoTodoListsText =
    QStringLiteral("No to-do lists found. Create a list in the Tasks section first.");
inline constexpr int kAgendaNoTodoListsMs = 4000;

// Where an administrator may move an item from its status. Nothing leads
// back to proposed, and only a proposed item can be agreed.
enum class AgendaStatusMove { agree, confirm, cancel };
struct AgendaStatusMenuEntry {
    AgendaStatusMove move;
    QString text;
    friend bool operator==(const AgendaStatusMenuEntry&, const AgendaStatusMenuEntry&) = default;
};
std::vector<AgendaStatusMenuEntry> agendaStatusMenuEntries(AgendaStatus status);

// The to-do task that hands an agreed item's booking to someone.
struct AgendaBookingTaskText {
    QString title;
    std::optional<QString> description;
};
AgendaBookingTaskText agendaBookingTaskText(const AgendaItem& item);

// What the status changes read and write, so that tests run them on fakes.
// defaultAgendaStatusBackend() is the app's, over the agenda and to-do
// repositories of the signed-in user.
struct AgendaStatusBackend {
    // The signed-in user's own lists, in their order.
    std::function<QCoro::Task<QList<TodoListSummary>>()> getLists;
    // The new task's id.
    std::function<QCoro::Task<QString>(
        QString listId, QString title, std::optional<QString> description, TodoTaskFields fields)>
        createTask;
    std::function<QCoro::Task<>(QString listId, QString taskId)> completeTask;
    std::function<QCoro::Task<>(QString listId, QString taskId)> deleteTask;
    std::function<QCoro::Task<>(QString itemId, AgendaStatus status)> updateStatus;
    std::function<QCoro::Task<>(QString itemId, QString listId, QString taskId)> setAgreedWithTask;
};
AgendaStatusBackend defaultAgendaStatusBackend(AgendaRepository repository);

// Who books an agreed item, and in which of the administrator's lists.
struct AgendaAgreeChoice {
    std::optional<QString> assigneeId;
    QString listId;
    friend bool operator==(const AgendaAgreeChoice&, const AgendaAgreeChoice&) = default;
};

// Confirmed, and the linked task (when the item has one) completed. A
// failure leaves the earlier step done and reaches the caller.
QCoro::Task<> agendaConfirmItem(AgendaStatusBackend backend, AgendaItem item);
// Cancelled; a linked task stays as it is.
QCoro::Task<> agendaCancelItem(AgendaStatusBackend backend, AgendaItem item);
// Creates the booking task in the chosen list and records the agreement.
// When the agreement cannot be recorded the task is deleted again (so that
// completing it cannot confirm an item nobody agreed) and the agreement's
// failure reaches the caller.
QCoro::Task<> agendaAgreeItem(AgendaStatusBackend backend, QString groupId, AgendaItem item, AgendaAgreeChoice choice);

inline const QString kAgendaAgreeDialogTitle = QStringLiteral("Set Agreed – Pending Booking");
inline const QString kAgendaCreateTaskText = QStringLiteral("Create Task");

// The agree dialog's body: who gets the booking task (one chip per member,
// one always chosen once any member was loaded) and in which list.
class AgendaAgreeForm : public QWidget {
    Q_OBJECT
public:
    // The first member and the first list come preselected.
    AgendaAgreeForm(std::vector<User> members, QList<TodoListSummary> lists, QWidget* parent = nullptr);

    AgendaAgreeChoice choice() const;
    // The member chips, in member order.
    const std::vector<Chip*>& memberChips() const { return chips_; }
    QComboBox* listBox() const { return listBox_; }

private:
    void choose(int index);

    std::vector<User> members_;
    QList<TodoListSummary> lists_;
    std::vector<Chip*> chips_;
    QComboBox* listBox_ = nullptr;
    int chosen_ = -1;
};

// Opens the agree dialog; nothing when it is cancelled or dismissed.
QCoro::Task<std::optional<AgendaAgreeChoice>> askAgendaAgreeChoice(
    QPointer<QWidget> parent, std::vector<User> members, QList<TodoListSummary> lists);

// The status chip and, for the group's administrators, the "Set status"
// menu button with the moves the item's status allows.
class AgendaItemStatusRow : public QWidget {
    Q_OBJECT
public:
    AgendaItemStatusRow(AgendaItemSectionContext context, QWidget* parent = nullptr);
    // Tests give their own backend.
    AgendaItemStatusRow(AgendaItemSectionContext context, AgendaStatusBackend backend, QWidget* parent = nullptr);

    void setContext(AgendaItemSectionContext context);

    AgendaStatusChip* chip() const { return chip_; }
    // Null for a member who is not an administrator.
    QToolButton* menuButton() const { return menuButton_; }
    // The menu's texts for the current status, in order; none for a member
    // who is not an administrator.
    QStringList menuTexts() const;

    // What the menu's entries do.
    QCoro::Task<> runMove(AgendaStatusMove move);

private:
    void rebuild();

    AgendaItemSectionContext context_;
    AgendaStatusBackend backend_;
    AgendaStatusChip* chip_ = nullptr;
    QToolButton* menuButton_ = nullptr;
};

} // namespace orvello
