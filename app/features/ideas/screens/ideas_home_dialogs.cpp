#include "app/features/ideas/screens/ideas_home_dialogs.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

IdeaColorPicker::IdeaColorPicker(qint64 chosen, QWidget* parent)
    : ListColorPicker(kIdeaListPalette, chosen, parent)
{
    setObjectName(u"ideaColorPicker"_s);
}

IdeaListDialogForm::IdeaListDialogForm(IdeaListDialogState* state, QWidget* parent)
    : ListDialogForm(state, state->initialName(), state->initialDescription(), u"IdeaListDialog"_s, parent)
    , state_(state)
{
    picker_ = new IdeaColorPicker(state->color(), this);
    addColorSection(picker_);
    column()->addSpacing(4);
    addGroupSection(state->context().pickGroup);
    // The chip's name in the chip's own colour, as its icon.
    groupChipLabel()->setStyleSheet(
        u"color: %1;"_s.arg(AppThemes::current().colors.onSecondaryContainer.name()));
}

AppDialog* buildIdeaListDialog(IdeaListDialogContext context, std::optional<IdeaList> list)
{
    QWidget* parent = defaultDialogParent(context.parent);
    const bool creating = !list.has_value();
    auto* state = new IdeaListDialogState(std::move(context), std::move(list));
    auto* dialog = new AppDialog(state->title(), parent);
    dialog->setObjectName(creating ? u"newIdeaListDialog"_s : u"editIdeaListDialog"_s);
    dialog->setMinimumWidth(420);
    state->setParent(dialog);
    auto* form = new IdeaListDialogForm(state, dialog);
    addListDialogButtons(dialog, form, state->confirmText(), creating);
    if (!creating)
        runInBackground(state->loadGroupName(), u"IdeaListDialogState.loadGroupName"_s);
    return dialog;
}

} // namespace orvello
