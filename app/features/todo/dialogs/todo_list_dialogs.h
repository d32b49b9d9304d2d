#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/widgets/group_picker_dialog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class AppDialog;

// The accent colours a list can take, in the picker's order (ARGB).
inline constexpr std::array<qint64, 8> kTodoListPalette = {
    0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFFF44336, 0xFF9C27B0, 0xFF009688, 0xFFE91E63, 0xFFFFC107};

// What the list dialogs need from the home screen that opens them.
struct TodoListDialogContext {
    QWidget* parent = nullptr;
    // In a household's home: new lists go to it, with its members, and no
    // group can be linked.
    std::optional<QString> householdId;
    QStringList householdMemberIds;
    // The group picker; showGroupPickerDialog when empty.
    std::function<QCoro::Task<std::optional<PickedGroup>>(QWidget* over)> pickGroup;
};

// The working values of one New list or Edit list dialog and its write,
// without widgets.
class TodoListDialogState : public QObject {
    Q_OBJECT
public:
    // Without a list: the New list dialog.
    TodoListDialogState(TodoListDialogContext context, std::optional<TodoList> list, QObject* parent = nullptr);

    bool isEdit() const { return list_.has_value(); }
    QString title() const;
    QString confirmText() const;
    bool showsGroupSection() const { return !context_.householdId; }
    const TodoListDialogContext& context() const { return context_; }
    const std::optional<TodoList>& list() const { return list_; }

    QString initialName() const { return list_ ? list_->name : QString(); }
    QString initialDescription() const { return list_ ? list_->description.value_or(QString()) : QString(); }
    qint64 color() const { return color_; }
    bool isTemplate() const { return template_; }
    const std::optional<QString>& groupId() const { return groupId_; }
    const std::optional<QString>& groupName() const { return groupName_; }
    const std::optional<QStringList>& groupMembers() const { return groupMembers_; }
    // The chip's text: the group's name, or its id while no name is known.
    QString groupChipText() const { return groupName_.value_or(groupId_.value_or(QString())); }

    void setColor(qint64 argb);
    void setTemplate(bool on);
    // A group from the picker; none keeps the current choice.
    void pickGroup(const std::optional<PickedGroup>& group);
    void clearGroup();

    // The confirm button: true once written (the dialog then closes); false
    // for a blank name, which writes nothing. A failed write throws, and
    // what was written before it stays.
    QCoro::Task<bool> confirm(QString name, QString description);

signals:
    void changed();

private:
    TodoListDialogContext context_;
    std::optional<TodoList> list_;
    TodoRepository repository_;
    qint64 color_ = TodoList::kDefaultColorValue;
    bool template_ = false;
    std::optional<QString> groupId_;
    std::optional<QString> groupName_;
    std::optional<QStringList> groupMembers_;
};

// The eight colour circles; the chosen one is ringed and ticked.
class TodoColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit TodoColorPicker(qint64 chosen, QWidget* parent = nullptr);
    void setChosen(qint64 argb);
    qint64 chosen() const { return chosen_; }
    QList<QAbstractButton*> circles() const { return circles_; }
    // The circle drawn ticked, or null when the colour is not in the palette.
    QAbstractButton* tickedCircle() const;

signals:
    void picked(qint64 argb);

private:
    qint64 chosen_;
    QList<QAbstractButton*> circles_;
};

// The form both dialogs show.
class TodoListDialogForm : public QWidget {
    Q_OBJECT
public:
    TodoListDialogForm(TodoListDialogState* state, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    TodoColorPicker* colorPicker() const { return picker_; }
    QCheckBox* templateSwitch() const { return template_; }
    // Null without a group section.
    QPushButton* selectGroupButton() const { return selectGroup_; }
    QWidget* groupChip() const { return chip_; }
    QLabel* groupChipLabel() const { return chipLabel_; }
    QAbstractButton* groupChipClose() const { return chipClose_; }

private:
    void updateGroup();

    TodoListDialogState* state_;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    TodoColorPicker* picker_ = nullptr;
    QCheckBox* template_ = nullptr;
    QPushButton* selectGroup_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    QAbstractButton* chipClose_ = nullptr;
};

// The dialogs themselves: they return when closed, whether by the confirm
// button after its write, by "Cancel" or by dismissing. A failed write
// leaves the dialog open, silently.
QCoro::Task<> showCreateListDialog(TodoListDialogContext context);
QCoro::Task<> showEditListDialog(TodoListDialogContext context, TodoList list);

// The dialog as it opens, for tests and screenshots; the caller shows it.
AppDialog* buildTodoListDialog(TodoListDialogContext context, std::optional<TodoList> list);

} // namespace orvello
