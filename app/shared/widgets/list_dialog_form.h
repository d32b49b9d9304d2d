#pragma once

#include "app/shared/widgets/group_picker_dialog.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class ListColorPicker;
class ListDialogState;

// The form of a coloured list's create or edit dialog: name, description,
// colour, and (where the feature adds it) the group to link, with the
// feature's own rows between them.
class ListDialogForm : public QWidget {
    Q_OBJECT
public:
    using GroupPicker = std::function<QCoro::Task<std::optional<PickedGroup>>(QWidget* over)>;

    ListDialogState* listState() const { return listState_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    // Null without a group section.
    QPushButton* selectGroupButton() const { return selectGroup_; }
    QWidget* groupChip() const { return chip_; }
    QLabel* groupChipLabel() const { return chipLabel_; }
    QAbstractButton* groupChipClose() const { return chipClose_; }
    // Where the dialog's failures are logged, "TodoListDialog" for example.
    const QString& logName() const { return logName_; }

protected:
    // Lays out the name and description fields, filled with `name` and
    // `description`.
    ListDialogForm(ListDialogState* state, const QString& name, const QString& description, QString logName,
        QWidget* parent);

    QVBoxLayout* column() const { return column_; }
    // A field's caption above it.
    QLabel* caption(const QString& text);
    // "Colour" and `picker`, which then sets the state's colour.
    void addColorSection(ListColorPicker* picker);
    // "Group (optional)": "Select group" asks `pick` (the shared group
    // picker when empty); the chosen group shows as a chip that removes it.
    void addGroupSection(GroupPicker pick);

private:
    void updateGroup();

    ListDialogState* listState_;
    QString logName_;
    QVBoxLayout* column_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QPushButton* selectGroup_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    QAbstractButton* chipClose_ = nullptr;
};

// A list's create or edit dialog over `parent` (see defaultDialogParent),
// named `objectName`: it owns `state`, its body is the form `makeForm`
// lays out inside it, and under it stand "Cancel" and the confirm button.
// Return in the name field presses that, and a press runs the state's
// confirm, one at a time, closing the dialog once written; a failed write
// leaves the dialog open with its contents and is only logged. A create
// dialog starts in the name field. The caller shows it.
AppDialog* buildListDialog(ListDialogState* state, const QString& title, const QString& objectName, QWidget* parent,
    const std::function<ListDialogForm*(AppDialog* dialog)>& makeForm);

} // namespace orvello
