#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/screens/ideas_home_state.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class AppDialog;

// The eight colour swatches; the chosen one is ringed and ticked.
class IdeaColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit IdeaColorPicker(qint64 chosen, QWidget* parent = nullptr);
    void setChosen(qint64 argb);
    qint64 chosen() const { return chosen_; }
    QList<QAbstractButton*> swatches() const { return swatches_; }
    // The swatch drawn ticked, or null when the colour is not in the palette.
    QAbstractButton* tickedSwatch() const;

signals:
    void picked(qint64 argb);

private:
    qint64 chosen_;
    QList<QAbstractButton*> swatches_;
};

// The form both list dialogs show.
class IdeaListDialogForm : public QWidget {
    Q_OBJECT
public:
    IdeaListDialogForm(IdeaListDialogState* state, QWidget* parent = nullptr);

    IdeaListDialogState* state() const { return state_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    IdeaColorPicker* colorPicker() const { return picker_; }
    QPushButton* selectGroupButton() const { return selectGroup_; }
    QWidget* groupChip() const { return chip_; }
    QLabel* groupChipLabel() const { return chipLabel_; }
    QAbstractButton* groupChipClose() const { return chipClose_; }

private:
    void updateGroup();

    IdeaListDialogState* state_;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    IdeaColorPicker* picker_ = nullptr;
    QPushButton* selectGroup_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    QAbstractButton* chipClose_ = nullptr;
};

// The dialog as it opens (an edit dialog starts reading its group's name),
// for the home, tests and screenshots; the caller shows it. It closes by
// its confirm button once the writes are done, by "Cancel" or dismissed; a
// failed write leaves it open with its contents, silently.
AppDialog* buildIdeaListDialog(IdeaListDialogContext context, std::optional<IdeaList> list);

} // namespace orvello
