#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/screens/ideas_home_state.h"
#include "app/shared/widgets/list_color_picker.h"
#include "app/shared/widgets/list_dialog_form.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

class AppDialog;

// The eight colour swatches.
class IdeaColorPicker : public ListColorPicker {
    Q_OBJECT
public:
    explicit IdeaColorPicker(qint64 chosen, QWidget* parent = nullptr);
};

// The form both list dialogs show.
class IdeaListDialogForm : public ListDialogForm {
    Q_OBJECT
public:
    IdeaListDialogForm(IdeaListDialogState* state, QWidget* parent = nullptr);

    IdeaListDialogState* state() const { return state_; }
    IdeaColorPicker* colorPicker() const { return picker_; }

private:
    IdeaListDialogState* state_;
    IdeaColorPicker* picker_ = nullptr;
};

// The dialog as it opens (an edit dialog starts reading its group's name),
// for the home, tests and screenshots; the caller shows it. It closes by
// its confirm button once the writes are done, by "Cancel" or dismissed; a
// failed write leaves it open with its contents, silently.
AppDialog* buildIdeaListDialog(IdeaListDialogContext context, std::optional<IdeaList> list);

} // namespace orvello
