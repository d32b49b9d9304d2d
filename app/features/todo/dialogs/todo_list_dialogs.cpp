#include "app/features/todo/dialogs/todo_list_dialogs.h"

#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

// ---- State ----

TodoListDialogState::TodoListDialogState(TodoListDialogContext context, std::optional<TodoList> list, QObject* parent)
    : ListDialogState(list.has_value(), list ? list->colorValue : TodoList::kDefaultColorValue,
          list ? list->linkedGroupId : std::nullopt, parent)
    , context_(std::move(context))
    , list_(std::move(list))
{
    // An empty id is treated as no household. Left set, it would hide the group section and be
    // passed to createList as the household.
    if (context_.householdId && context_.householdId->isEmpty())
        context_.householdId.reset();
    // Reads list_ because the parameter has already been moved from. A new list keeps the default
    // of false.
    if (list_)
        template_ = list_->isTemplate;
}

QString TodoListDialogState::title() const { return isEdit() ? u"Edit list"_s : u"New list"_s; }

void TodoListDialogState::setTemplate(bool on)
{
    template_ = on;
    emit changed();
}

QCoro::Task<> TodoListDialogState::write(QString name, std::optional<QString> about)
{
    // The repository and the values used after a co_await are copied into locals first, so changes
    // to this object while the coroutine is suspended do not alter what is being written.
    const TodoRepository repository = repository_;
    if (!list_) {
        // Household members win over group members; with neither, members stays empty and the
        // choice is left to createList.
        std::optional<QStringList> members;
        if (context_.householdId)
            members = context_.householdMemberIds;
        else if (groupMembers_)
            members = *groupMembers_;
        TodoListOptions options;
        options.description = about;
        options.householdId = context_.householdId;
        options.isTemplate = template_;
        // A household list never carries a group, even if groupId_ holds one.
        const std::optional<QString> group = context_.householdId ? std::nullopt : groupId_;
        static_cast<void>(co_await repository.createList(name, color_, members, group, options));
        co_return;
    }
    const TodoList list = *list_;
    // Compares the group the list was opened with to the current choice; when it is neither link
    // nor unlink, only the fields are saved.
    const ListGroupLinkChange link = groupLinkChange(list.linkedGroupId);
    const bool isTemplate = template_;
    const qint64 color = color_;
    // The fields are written before the group link, so an exception here leaves the link
    // untouched.
    co_await repository.updateList(list.id, name, about, color, isTemplate);
    if (link.kind == ListGroupLinkChange::Kind::link) {
        co_await repository.linkGroup(list.id, link.groupId, link.members);
    } else if (link.kind == ListGroupLinkChange::Kind::unlink) {
        const QString me = signedInUserId();
        co_await repository.unlinkGroup(list.id, me);
    }
}

// ---- Colour picker ----

TodoColorPicker::TodoColorPicker(qint64 chosen, QWidget* parent)
    : ListColorPicker(kTodoListPalette, chosen, parent)
{
    setObjectName(u"todoColorPicker"_s);
}

// ---- Form ----

TodoListDialogForm::TodoListDialogForm(TodoListDialogState* state, QWidget* parent)
    : ListDialogForm(state, state->initialName(), state->initialDescription(), u"TodoListDialog"_s, parent)
{
    picker_ = new TodoColorPicker(state->color(), this);
    addColorSection(picker_);

    auto* switchRow = new QWidget(this);
    switchRow->setObjectName(u"templateRow"_s);
    auto* line = new QHBoxLayout(switchRow);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* switchTitle = new QLabel(u"Template list"_s, switchRow);
    setTextStyle(switchTitle, TextRole::bodyLarge);
    texts->addWidget(switchTitle);
    auto* switchSubtitle = new QLabel(u"Tasks appear first in quick-add autocomplete"_s, switchRow);
    setTextStyle(switchSubtitle, TextRole::bodySmall);
    setTextTone(switchSubtitle, TextTone::muted);
    texts->addWidget(switchSubtitle);
    // The stretch factor gives the texts all spare width and pushes the switch to the right edge.
    line->addLayout(texts, 1);
    template_ = new QCheckBox(switchRow);
    template_->setObjectName(u"templateSwitch"_s);
    // The check box has no text of its own, so assistive tools need the label given here.
    template_->setAccessibleName(u"Template list"_s);
    // Set before the connection is made, so showing the initial value does not call setTemplate
    // and emit changed().
    template_->setChecked(state->isTemplate());
    connect(template_, &QCheckBox::toggled, state, &TodoListDialogState::setTemplate);
    line->addWidget(template_);
    column()->addWidget(switchRow);

    if (state->showsGroupSection())
        addGroupSection(state->context().pickGroup);
}

// ---- The dialogs ----

AppDialog* buildTodoListDialog(TodoListDialogContext context, std::optional<TodoList> list)
{
    // Taken out before the context is moved into the state on the next line.
    QWidget* parent = context.parent;
    auto* state = new TodoListDialogState(std::move(context), std::move(list));
    return buildListDialog(state, state->title(), state->isEdit() ? u"editListDialog"_s : u"newListDialog"_s, parent,
        [state](AppDialog* d) { return new TodoListDialogForm(state, d); });
}

QCoro::Task<> showCreateListDialog(TodoListDialogContext context)
{
    AppDialog* dialog = buildTodoListDialog(std::move(context), std::nullopt);
    // The returned value is dropped because the state's write() does the saving, leaving the
    // caller nothing to act on.
    static_cast<void>(co_await dialog->showAndWait());
}

QCoro::Task<> showEditListDialog(TodoListDialogContext context, TodoList list)
{
    AppDialog* dialog = buildTodoListDialog(std::move(context), std::move(list));
    static_cast<void>(co_await dialog->showAndWait());
}

} // namespace orvello
