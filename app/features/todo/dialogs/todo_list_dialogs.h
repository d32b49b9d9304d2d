#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/widgets/group_picker_dialog.h"
#include "app/shared/widgets/list_color_picker.h"
#include "app/shared/widgets/list_dialog_form.h"
#include "app/shared/widgets/list_dialog_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;

namespace orvello {

class AppDialog;

// The accent colours a list can take, in the picker's order (ARGB).
inline constexpr const auto& kTodoListPalette = kListAccentPalette;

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
class TodoListDialogState : public ListDialogState {
    Q_OBJECT
public:
    // Without a list: the New list dialog.
    TodoListDialogState(TodoListDialogContext context, std::optional<TodoList> list, QObject* parent = nullptr);

    QString title() const;
    bool showsGroupSection() const { return !context_.householdId; }
    const TodoListDialogContext& context() const { return context_; }
    const std::optional<TodoList>& list() const { return list_; }

    QString initialName() const { return list_ ? list_->name : QString(); }
    QString initialDescription() const { return list_ ? list_->description.value_or(QString()) : QString(); }
    bool isTemplate() const { return template_; }

    void setTemplate(bool on);

protected:
    QCoro::Task<> write(QString name, std::optional<QString> description) override;

private:
    TodoListDialogContext context_;
    std::optional<TodoList> list_;
    TodoRepository repository_;
    bool template_ = false;
};

// The eight colour circles.
class TodoColorPicker : public ListColorPicker {
    Q_OBJECT
public:
    explicit TodoColorPicker(qint64 chosen, QWidget* parent = nullptr);
    QList<QAbstractButton*> circles() const { return swatches(); }
    // The circle drawn ticked, or null when the colour is not in the palette.
    QAbstractButton* tickedCircle() const { return tickedSwatch(); }
};

// The form both dialogs show.
class TodoListDialogForm : public ListDialogForm {
    Q_OBJECT
public:
    TodoListDialogForm(TodoListDialogState* state, QWidget* parent = nullptr);

    TodoColorPicker* colorPicker() const { return picker_; }
    QCheckBox* templateSwitch() const { return template_; }

private:
    TodoColorPicker* picker_ = nullptr;
    QCheckBox* template_ = nullptr;
};

// The dialogs themselves: they return when closed, whether by the confirm
// button after its write, by "Cancel" or by dismissing. A failed write
// leaves the dialog open, silently.
QCoro::Task<> showCreateListDialog(TodoListDialogContext context);
QCoro::Task<> showEditListDialog(TodoListDialogContext context, TodoList list);

// The dialog as it opens, for tests and screenshots; the caller shows it.
AppDialog* buildTodoListDialog(TodoListDialogContext context, std::optional<TodoList> list);

} // namespace orvello
