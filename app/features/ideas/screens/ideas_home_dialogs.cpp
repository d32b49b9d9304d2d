/*
 * Assembles the dialog that creates or edits an idea list. One IdeaListDialogState holds the
 * contents and tells the two cases apart; the shared dialog builder frames a form that takes its
 * starting values from that state.
 */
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
    // Sections go in from top to bottom, so the group follows the colours. The chip's label is
    // styled after this call, which sets up the group section.
    addGroupSection(state->context().pickGroup);
    // The chip's name in the chip's own colour, as its icon.
    groupChipLabel()->setStyleSheet(
        u"color: %1;"_s.arg(AppThemes::current().colors.onSecondaryContainer.name()));
}

AppDialog* buildIdeaListDialog(IdeaListDialogContext context, std::optional<IdeaList> list)
{
    // Read before the context is moved into the state on the next line.
    QWidget* parent = context.parent;
    auto* state = new IdeaListDialogState(std::move(context), std::move(list));
    AppDialog* dialog = buildListDialog(state, state->title(),
        state->isEdit() ? u"editIdeaListDialog"_s : u"newIdeaListDialog"_s, parent,
        [state](AppDialog* d) { return new IdeaListDialogForm(state, d); });
    // An edited list may already have a group, of which the list holds just the id; the name is
    // read in the background while the dialog is returned at once.
    if (state->isEdit())
        runInBackground(state->loadGroupName(), u"IdeaListDialogState.loadGroupName"_s);
    return dialog;
}

} // namespace orvello
