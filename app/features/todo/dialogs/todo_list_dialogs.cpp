#include "app/features/todo/dialogs/todo_list_dialogs.h"

#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// One 32-point circle of the palette.
class ColorCircle : public QAbstractButton {
public:
    ColorCircle(qint64 argb, QWidget* parent)
        : QAbstractButton(parent)
        , argb_(argb)
    {
        setCheckable(true);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QColor::fromRgba(static_cast<QRgb>(argb)).name());
    }
    qint64 argb() const { return argb_; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(static_cast<QRgb>(argb_)));
        const QRectF r = QRectF(rect());
        p.drawEllipse(r);
        if (!isChecked())
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppThemes::current().colors.onSurface, 3));
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Qt::white);
        p.setFont(iconFont(18));
        p.drawText(r, Qt::AlignCenter, iconGlyph(u"check"_s));
    }

private:
    qint64 argb_;
};

QCoro::Task<> runConfirm(QPointer<AppDialog> dialog, QPointer<TodoListDialogState> state,
    QPointer<TodoListDialogForm> form, std::shared_ptr<bool> busy)
{
    if (!dialog || !state || !form || *busy)
        co_return;
    *busy = true; // a second press while the write runs would write twice
    const QString name = form->nameField()->text();
    const QString description = form->descriptionField()->text();
    bool written = false;
    try {
        written = co_await state->confirm(name, description);
    } catch (const std::exception& e) {
        // The dialog stays open and says nothing; the person may retry.
        log::logFailure(log::ui(), u"TodoListDialog.confirm", e);
    }
    *busy = false;
    if (written && dialog)
        dialog->finishWith(true);
}

} // namespace

// ---- State ----

TodoListDialogState::TodoListDialogState(TodoListDialogContext context, std::optional<TodoList> list, QObject* parent)
    : QObject(parent)
    , context_(std::move(context))
    , list_(std::move(list))
{
    if (context_.householdId && context_.householdId->isEmpty())
        context_.householdId.reset();
    if (list_) {
        color_ = list_->colorValue;
        template_ = list_->isTemplate;
        groupId_ = list_->linkedGroupId;
    }
}

QString TodoListDialogState::title() const { return isEdit() ? u"Edit list"_s : u"New list"_s; }
QString TodoListDialogState::confirmText() const { return isEdit() ? u"Save"_s : u"Create"_s; }

void TodoListDialogState::setColor(qint64 argb)
{
    color_ = argb;
    emit changed();
}

void TodoListDialogState::setTemplate(bool on)
{
    template_ = on;
    emit changed();
}

void TodoListDialogState::pickGroup(const std::optional<PickedGroup>& group)
{
    if (!group)
        return;
    groupId_ = group->id;
    groupName_ = group->name;
    groupMembers_ = group->members;
    emit changed();
}

void TodoListDialogState::clearGroup()
{
    groupId_.reset();
    groupName_.reset();
    groupMembers_.reset();
    emit changed();
}

QCoro::Task<bool> TodoListDialogState::confirm(QString name, QString description)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    const std::optional<QString> about = trimmedOrNone(description);
    const TodoRepository repository = repository_;
    if (!list_) {
        std::optional<QStringList> members;
        if (context_.householdId)
            members = context_.householdMemberIds;
        else if (groupMembers_)
            members = *groupMembers_;
        TodoListOptions options;
        options.description = about;
        options.householdId = context_.householdId;
        options.isTemplate = template_;
        const std::optional<QString> group = context_.householdId ? std::nullopt : groupId_;
        static_cast<void>(co_await repository.createList(trimmed, color_, members, group, options));
        co_return true;
    }
    const TodoList list = *list_;
    const std::optional<QString> groupId = groupId_;
    const std::optional<QStringList> groupMembers = groupMembers_;
    const bool isTemplate = template_;
    const qint64 color = color_;
    co_await repository.updateList(list.id, trimmed, about, color, isTemplate);
    // The link changes only for a group picked here, or a chip removed.
    if (groupId && groupId != list.linkedGroupId && groupMembers) {
        co_await repository.linkGroup(list.id, *groupId, *groupMembers);
    } else if (!groupId && list.linkedGroupId) {
        const QString me = signedInUserId();
        co_await repository.unlinkGroup(list.id, me);
    }
    co_return true;
}

// ---- Colour picker ----

TodoColorPicker::TodoColorPicker(qint64 chosen, QWidget* parent)
    : QWidget(parent)
    , chosen_(chosen)
{
    setObjectName(u"todoColorPicker"_s);
    // One row: the dialog is never narrower than the eight circles, and a
    // wrapping row would make the dialog ask for the height of eight rows.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (qint64 argb : kTodoListPalette) {
        auto* circle = new ColorCircle(argb, this);
        circle->setObjectName(u"colour_"_s + QString::number(argb, 16));
        connect(circle, &QAbstractButton::clicked, this, [this, argb] {
            setChosen(argb);
            emit picked(argb);
        });
        row->addWidget(circle);
        circles_ << circle;
    }
    row->addStretch(1);
    setChosen(chosen);
}

void TodoColorPicker::setChosen(qint64 argb)
{
    chosen_ = argb;
    for (QAbstractButton* circle : circles_)
        circle->setChecked(static_cast<ColorCircle*>(circle)->argb() == argb);
}

QAbstractButton* TodoColorPicker::tickedCircle() const
{
    for (QAbstractButton* circle : circles_)
        if (circle->isChecked())
            return circle;
    return nullptr;
}

// ---- Form ----

TodoListDialogForm::TodoListDialogForm(TodoListDialogState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const auto caption = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        setTextStyle(label, TextRole::labelLarge);
        return label;
    };

    column->addWidget(caption(u"List name *"_s));
    name_ = new QLineEdit(state->initialName(), this);
    name_->setObjectName(u"listNameField"_s);
    name_->setAccessibleName(u"List name *"_s);
    column->addWidget(name_);
    column->addWidget(caption(u"Description (optional)"_s));
    description_ = new QLineEdit(state->initialDescription(), this);
    description_->setObjectName(u"listDescriptionField"_s);
    description_->setAccessibleName(u"Description (optional)"_s);
    column->addWidget(description_);

    column->addSpacing(4);
    column->addWidget(caption(u"Colour"_s));
    picker_ = new TodoColorPicker(state->color(), this);
    connect(picker_, &TodoColorPicker::picked, state, &TodoListDialogState::setColor);
    column->addWidget(picker_);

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
    line->addLayout(texts, 1);
    template_ = new QCheckBox(switchRow);
    template_->setObjectName(u"templateSwitch"_s);
    template_->setAccessibleName(u"Template list"_s);
    template_->setChecked(state->isTemplate());
    connect(template_, &QCheckBox::toggled, state, &TodoListDialogState::setTemplate);
    line->addWidget(template_);
    column->addWidget(switchRow);

    if (state->showsGroupSection()) {
        column->addWidget(caption(u"Group (optional)"_s));
        selectGroup_ = new QPushButton(icon(u"group_add"_s), u"Select group"_s, this);
        selectGroup_->setObjectName(u"selectGroupButton"_s);
        setButtonVariant(selectGroup_, ButtonVariant::outlined);
        column->addWidget(selectGroup_, 0, Qt::AlignLeft);
        connect(selectGroup_, &QPushButton::clicked, this, [this] {
            const QPointer<TodoListDialogForm> form(this);
            auto picker = state_->context().pickGroup;
            runInBackground(
                [](QPointer<TodoListDialogForm> f, decltype(picker) pick) -> QCoro::Task<> {
                    if (!f)
                        co_return;
                    QWidget* over = f->window();
                    std::optional<PickedGroup> group;
                    if (pick)
                        group = co_await pick(over);
                    else
                        group = co_await showGroupPickerDialog(over);
                    if (f)
                        f->state_->pickGroup(group);
                }(form, std::move(picker)),
                u"TodoListDialog.pickGroup"_s);
        });

        chip_ = new QFrame(this);
        chip_->setObjectName(u"groupChip"_s);
        const ColorScheme& colors = AppThemes::current().colors;
        chip_->setStyleSheet(u"#groupChip { border: 1px solid %1; border-radius: 8px; background: %2; }"_s.arg(
            colors.outlineVariant.name(), colors.secondaryContainer.name()));
        auto* chipLine = new QHBoxLayout(chip_);
        chipLine->setContentsMargins(8, 4, 4, 4);
        chipLine->setSpacing(6);
        chipLine->addWidget(iconLabel(u"group"_s, 18, colors.onSecondaryContainer, chip_));
        chipLabel_ = new QLabel(chip_);
        chipLabel_->setObjectName(u"groupChipLabel"_s);
        chipLine->addWidget(chipLabel_);
        auto* close = new QToolButton(chip_);
        close->setObjectName(u"groupChipClose"_s);
        close->setIcon(icon(u"close"_s, colors.onSecondaryContainer));
        close->setIconSize(QSize(16, 16));
        close->setAutoRaise(true);
        close->setToolTip(u"Remove group"_s);
        connect(close, &QToolButton::clicked, state, &TodoListDialogState::clearGroup);
        chipLine->addWidget(close);
        chipClose_ = close;
        column->addWidget(chip_, 0, Qt::AlignLeft);
        connect(state, &TodoListDialogState::changed, this, &TodoListDialogForm::updateGroup);
        updateGroup();
    }
}

void TodoListDialogForm::updateGroup()
{
    const bool chosen = state_->groupId().has_value();
    selectGroup_->setVisible(!chosen);
    chip_->setVisible(chosen);
    chipLabel_->setText(state_->groupChipText());
}

// ---- The dialogs ----

AppDialog* buildTodoListDialog(TodoListDialogContext context, std::optional<TodoList> list)
{
    QWidget* parent = defaultDialogParent(context.parent);
    const bool creating = !list.has_value();
    auto* state = new TodoListDialogState(std::move(context), std::move(list));
    auto* dialog = new AppDialog(state->title(), parent);
    dialog->setObjectName(creating ? u"newListDialog"_s : u"editListDialog"_s);
    dialog->setMinimumWidth(420);
    state->setParent(dialog);
    auto* form = new TodoListDialogForm(state, dialog);
    dialog->setBody(form);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    QPushButton* confirm = dialog->addButton(state->confirmText(), ButtonVariant::filled, {});
    confirm->setObjectName(u"confirmButton"_s);
    const auto busy = std::make_shared<bool>(false);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<TodoListDialogState>(state),
            f = QPointer<TodoListDialogForm>(form), busy] {
            runInBackground(runConfirm(d, s, f, busy), u"TodoListDialog.confirm"_s);
        });
    QObject::connect(form->nameField(), &QLineEdit::returnPressed, confirm, &QPushButton::click);
    if (creating)
        form->nameField()->setFocus();
    return dialog;
}

QCoro::Task<> showCreateListDialog(TodoListDialogContext context)
{
    AppDialog* dialog = buildTodoListDialog(std::move(context), std::nullopt);
    static_cast<void>(co_await dialog->showAndWait());
}

QCoro::Task<> showEditListDialog(TodoListDialogContext context, TodoList list)
{
    AppDialog* dialog = buildTodoListDialog(std::move(context), std::move(list));
    static_cast<void>(co_await dialog->showAndWait());
}

} // namespace orvello
