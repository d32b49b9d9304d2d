/*
 * Builds the shopping create, copy and edit dialogs over plain state objects that hold the entries
 * and do the write. A builder lays out the shared rows, adds its own, then wires the buttons;
 * edits go into the state's setters, and the state's changed signal brings the widgets and the
 * saving look back in step. Confirming runs the state's create or copy, and what it made closes
 * the dialog as its result. The details dialog has no state object: it reads its fields on each
 * press and leaves the write to the callback it is given.
 */
#include "app/features/shopping/dialogs/shopping_create_dialogs.h"

#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/spinner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

QString shoppingTemplateEntryText(const ShoppingTemplate& item)
{
    return item.name + u" ("_s + item.shopName + u")"_s;
}

// ---- New shopping list ----

ShoppingNewListState::ShoppingNewListState(ShoppingRepository repository, std::optional<QString> householdId,
    std::optional<QString> workingHouseholdId, std::vector<ShoppingTemplate> templates,
    std::vector<ShoppingGroupChoice> groups, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
    , workingHouseholdId_(std::move(workingHouseholdId))
    , templates_(std::move(templates))
    , groups_(std::move(groups))
    , householdId_(std::move(householdId))
{
}

// Equal text returns without a signal. This ends the round trip in which changed makes the dialog
// compare its field with the state and write it back. The text is kept untrimmed here; create()
// trims it.
void ShoppingNewListState::setListName(const QString& text)
{
    if (listName_ == text)
        return;
    listName_ = text;
    emit changed();
}

void ShoppingNewListState::setShopName(const QString& text)
{
    if (shopName_ == text)
        return;
    shopName_ = text;
    emit changed();
}

void ShoppingNewListState::setPeriod(ShoppingPeriod period)
{
    if (period_ == period)
        return;
    period_ = period;
    emit changed();
}

// Turning the switch off drops only the chosen template, so the list is created without a template
// id. Texts and period that the template filled in stay as they are.
void ShoppingNewListState::setLoadFromTemplate(bool on)
{
    loadFromTemplate_ = on;
    if (!on)
        chosen_.reset();
    emit changed();
}

// An unknown id changes nothing and emits nothing. The whole template is copied into chosen_, not
// referenced.
void ShoppingNewListState::chooseTemplate(const QString& templateId)
{
    const auto it = std::find_if(templates_.begin(), templates_.end(),
        [&](const ShoppingTemplate& t) { return t.id == templateId; });
    if (it == templates_.end())
        return;
    chosen_ = *it;
    // Only empty texts are filled. With both texts empty, a template for Tesco gives the shop
    // "Tesco" and the list name "Tesco" plus a space and the period's label. Choosing a second
    // template then keeps both texts and changes only the period and the template id.
    if (shopName_.isEmpty())
        shopName_ = it->shopName;
    if (listName_.isEmpty())
        listName_ = it->shopName + u" "_s + shoppingPeriodLabel(it->period);
    period_ = it->period;
    emit changed();
}

// The dialog may start on a household passed to the constructor, but a press of "Household" takes
// workingHouseholdId_. "Personal" is stored as no household.
void ShoppingNewListState::chooseHousehold(bool household)
{
    householdId_ = household ? workingHouseholdId_ : std::nullopt;
    emit changed();
}

// Both fields are cleared first, so none and an id that is not in groups_ end the same way: no
// group. A group with an empty name keeps its id but leaves groupName_ unset.
void ShoppingNewListState::chooseGroup(const std::optional<QString>& groupId)
{
    groupId_.reset();
    groupName_.reset();
    if (groupId) {
        const auto it = std::find_if(
            groups_.begin(), groups_.end(), [&](const ShoppingGroupChoice& g) { return g.id == *groupId; });
        if (it != groups_.end()) {
            groupId_ = it->id;
            if (!it->name.isEmpty())
                groupName_ = it->name;
        }
    }
    emit changed();
}

// Checks the entries, marks the state as saving, then writes from local copies. After the co_await
// the state may have been destroyed with its dialog, so members are touched there only behind
// `self`. On success saving_ stays true, because the dialog is about to close.
QCoro::Task<std::optional<ShoppingCreated>> ShoppingNewListState::create()
{
    const QPointer<ShoppingNewListState> self(this);
    const QString name = listName_.trimmed();
    const QString shop = shopName_.trimmed();
    // Names are judged after trimming, so "  " counts as blank. saving_ turns away a second call
    // while the first write is still running.
    if (name.isEmpty() || shop.isEmpty() || saving_)
        co_return std::nullopt;
    saving_ = true;
    // Emitted before the write starts, so the buttons are disabled and the spinner shows while it
    // is awaited.
    emit changed();
    // The options are gathered before the co_await, so later changes to the state do not reach
    // this write.
    ShoppingListOptions options;
    options.templateId = chosen_ ? std::optional<QString>(chosen_->id) : std::nullopt;
    options.groupId = groupId_;
    options.groupName = groupName_;
    options.householdId = householdId_;
    const ShoppingRepository repository = repository_;
    const ShoppingPeriod period = period_;
    ShoppingCreated created;
    try {
        created.id = co_await repository.createList(name, period, shop, options);
    } catch (...) {
        // The dialog stays open with its buttons working again.
        log::logFailure(log::ui(), u"ShoppingNewListState.create", std::current_exception());
        if (self) {
            saving_ = false;
            emit self->changed();
        }
        co_return std::nullopt;
    }
    // The result is put together from the locals that were written, not from members, which may be
    // gone or changed by now.
    created.name = name;
    created.shopName = shop;
    created.period = period;
    created.householdId = options.householdId;
    co_return created;
}

// ---- New template ----

ShoppingNewTemplateState::ShoppingNewTemplateState(ShoppingRepository repository,
    std::optional<QString> householdId, std::optional<QString> workingHouseholdId, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
    , workingHouseholdId_(std::move(workingHouseholdId))
    , householdId_(std::move(householdId))
{
}

// Works as in the new list state: equal text stops here, so updating the widgets from the state
// cannot go round in circles.
void ShoppingNewTemplateState::setTemplateName(const QString& text)
{
    if (templateName_ == text)
        return;
    templateName_ = text;
    emit changed();
}

void ShoppingNewTemplateState::setShopName(const QString& text)
{
    if (shopName_ == text)
        return;
    shopName_ = text;
    emit changed();
}

void ShoppingNewTemplateState::setPeriod(ShoppingPeriod period)
{
    if (period_ == period)
        return;
    period_ = period;
    emit changed();
}

void ShoppingNewTemplateState::chooseHousehold(bool household)
{
    householdId_ = household ? workingHouseholdId_ : std::nullopt;
    emit changed();
}

// Follows the same steps as the list's create(): trim and check, set saving, copy what the write
// needs, await. A failure is logged and returned as nothing, so the caller sees no exception.
QCoro::Task<std::optional<ShoppingCreated>> ShoppingNewTemplateState::create()
{
    const QPointer<ShoppingNewTemplateState> self(this);
    const QString name = templateName_.trimmed();
    const QString shop = shopName_.trimmed();
    if (name.isEmpty() || shop.isEmpty() || saving_)
        co_return std::nullopt;
    saving_ = true;
    emit changed();
    const ShoppingRepository repository = repository_;
    const ShoppingPeriod period = period_;
    const std::optional<QString> household = householdId_;
    ShoppingCreated created;
    try {
        created.id = co_await repository.createTemplate(name, shop, period, household);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingNewTemplateState.create", std::current_exception());
        // The state belongs to its dialog and can be destroyed during the await; `self` is null
        // then and no member may be touched.
        if (self) {
            saving_ = false;
            emit self->changed();
        }
        co_return std::nullopt;
    }
    created.name = name;
    created.shopName = shop;
    created.period = period;
    created.householdId = household;
    co_return created;
}

// ---- Copy template ----

ShoppingCopyTemplateState::ShoppingCopyTemplateState(ShoppingRepository repository, ShoppingTemplate source,
    std::optional<QString> userHouseholdId, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
    , source_(std::move(source))
    , userHouseholdId_(std::move(userHouseholdId))
    , templateName_(source_.name + u" (copy)"_s)
    , shopName_(source_.shopName)
    , period_(source_.period)
    , target_(!source_.householdId && userHouseholdId_ ? Target::household : Target::personal)
{
}

void ShoppingCopyTemplateState::setTemplateName(const QString& text)
{
    if (templateName_ == text)
        return;
    templateName_ = text;
    emit changed();
}

void ShoppingCopyTemplateState::setShopName(const QString& text)
{
    if (shopName_ == text)
        return;
    shopName_ = text;
    emit changed();
}

void ShoppingCopyTemplateState::setPeriod(ShoppingPeriod period)
{
    if (period_ == period)
        return;
    period_ = period;
    emit changed();
}

// Refusing the household target without a household keeps a rule: target_ is household only when
// userHouseholdId_ is set. The constructor follows it too, starting on household only for a
// personal source and a user who has one.
void ShoppingCopyTemplateState::setTarget(Target target)
{
    if (target == Target::household && !userHouseholdId_)
        return;
    target_ = target;
    emit changed();
}

// Writes the copy under the edited name, shop and period, passing the source template's id to the
// repository. It guards against blank entries, double presses and a destroyed state in the same
// way as the two create() methods.
QCoro::Task<std::optional<ShoppingCreated>> ShoppingCopyTemplateState::copy()
{
    const QPointer<ShoppingCopyTemplateState> self(this);
    const QString name = templateName_.trimmed();
    const QString shop = shopName_.trimmed();
    if (name.isEmpty() || shop.isEmpty() || saving_)
        co_return std::nullopt;
    saving_ = true;
    emit changed();
    const ShoppingRepository repository = repository_;
    const ShoppingPeriod period = period_;
    // The copy goes to the user's own household or to none; the source's household is never
    // carried over.
    const std::optional<QString> household = target_ == Target::household ? userHouseholdId_ : std::nullopt;
    const QString sourceId = source_.id;
    ShoppingCreated created;
    try {
        created.id = co_await repository.copyTemplate(name, period, shop, sourceId, household);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingCopyTemplateState.copy", std::current_exception());
        if (self) {
            saving_ = false;
            emit self->changed();
        }
        co_return std::nullopt;
    }
    created.name = name;
    created.shopName = shop;
    created.period = period;
    created.householdId = household;
    co_return created;
}

// ---- The forms ----

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// The caption is a separate label, so the field is given the same text as its accessible name for
// screen readers.
QLineEdit* nameField(const QString& label, const QString& text, QVBoxLayout* column, QWidget* parent)
{
    column->addWidget(caption(label, parent));
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(u"nameField"_s);
    field->setAccessibleName(label);
    column->addWidget(field);
    return field;
}

ShopPickerField* shopPicker(const QString& text, QVBoxLayout* column, QWidget* parent)
{
    auto* picker = new ShopPickerField(parent);
    picker->setObjectName(u"shopPicker"_s);
    picker->setShopName(text);
    column->addWidget(picker);
    return picker;
}

// Each entry carries its period as an int in the item data, and readers convert that back instead
// of relying on the entry's position.
QComboBox* periodField(ShoppingPeriod chosen, QVBoxLayout* column, QWidget* parent)
{
    column->addWidget(caption(u"Period"_s, parent));
    auto* box = new QComboBox(parent);
    box->setObjectName(u"periodField"_s);
    box->setAccessibleName(u"Period"_s);
    for (const ShoppingPeriod period : kShoppingPeriods) {
        box->addItem(icon(shoppingPeriodIcon(period), shoppingPeriodColour(period)), shoppingPeriodLabel(period),
            static_cast<int>(period));
        // The entry just added is the last one, so its index is count() - 1: after the third
        // addItem the count is 3 and the index 2.
        if (period == chosen)
            box->setCurrentIndex(box->count() - 1);
    }
    column->addWidget(box);
    return box;
}

// findData gives -1 for a period the box does not list, and the box is then left alone. Setting
// the index from code does not emit activated, so this does not call the state's setter.
void showPeriod(QComboBox* box, ShoppingPeriod period)
{
    const int index = box->findData(static_cast<int>(period));
    if (index >= 0 && box->currentIndex() != index)
        box->setCurrentIndex(index);
}

// "Personal" / "Household" as two joined toggles.
QButtonGroup* householdChoice(bool household, QVBoxLayout* column, QWidget* parent)
{
    // The row owns the button group and both buttons. The ids are what callers test: 0 is personal
    // and 1 is household.
    auto* row = new QWidget(parent);
    row->setObjectName(u"householdChoice"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    const auto add = [&](const QString& iconName, const QString& text, const QString& name, int id) {
        auto* button = new QPushButton(icon(iconName), text, row);
        button->setObjectName(name);
        button->setCheckable(true);
        setButtonVariant(button, ButtonVariant::outlined);
        // The outlined look alone would not show which one is chosen.
        const ColorScheme& colors = AppThemes::current().colors;
        // The rule is appended to the sheet that setButtonVariant has just set, so it must come
        // after that call; replacing the sheet would lose the outlined look.
        button->setStyleSheet(button->styleSheet()
            + u" QPushButton:checked { background: %1; color: %2; }"_s.arg(
                colors.secondaryContainer.name(), colors.onSecondaryContainer.name()));
        group->addButton(button, id);
        line->addWidget(button, 1);
    };
    add(u"person"_s, u"Personal"_s, u"personalButton"_s, 0);
    add(u"home"_s, u"Household"_s, u"householdButton"_s, 1);
    // The starting choice is checked before the caller connects to the group, and idClicked
    // reports only clicks, so opening the dialog does not alter the state.
    group->button(household ? 1 : 0)->setChecked(true);
    column->addWidget(row);
    return group;
}

// While saving both buttons are disabled and the confirm button spins.
void showSaving(QPushButton* confirm, QPushButton* cancel, Spinner* spinner, const QString& text, bool saving)
{
    // Disabling the button also stops Enter in the name field, since click() does nothing on a
    // disabled button.
    confirm->setEnabled(!saving);
    if (cancel)
        cancel->setEnabled(!saving);
    confirm->setText(saving ? QString() : text);
    spinner->setVisible(saving);
    // The spinner is a child of the confirm button, so the position is relative to it. A button 88
    // wide with a spinner 18 wide puts it at x = (88 - 18) / 2 = 35. It is worked out on each
    // showing because the button's size can change.
    if (saving)
        spinner->move((confirm->width() - spinner->width()) / 2, (confirm->height() - spinner->height()) / 2);
}

// Plain pointers without ownership, copied by value into the handlers. They are valid only as long
// as the dialog is.
struct Buttons {
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
    Spinner* spinner = nullptr;
};

// The confirm button gets an empty action here; the caller connects its click afterwards. Its
// minimum width keeps room for the spinner while the text is blank.
Buttons addButtons(AppDialog* dialog, const QString& confirmText)
{
    Buttons b;
    b.cancel = dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    b.cancel->setObjectName(u"cancelButton"_s);
    b.confirm = dialog->addButton(confirmText, ButtonVariant::filled, {});
    b.confirm->setObjectName(u"confirmButton"_s);
    b.confirm->setMinimumWidth(88);
    b.spinner = new Spinner(b.confirm, 18);
    b.spinner->setObjectName(u"confirmSpinner"_s);
    b.spinner->hide();
    return b;
}

// Connects the confirm button to the state's create or copy, given as a member pointer. The button
// is looked up by object name, so addButtons must have run before.
template <typename State>
void finishOnCreated(AppDialog* dialog, State* state, QCoro::Task<std::optional<ShoppingCreated>> (State::*run)(),
    const QString& where)
{
    QObject::connect(dialog->findChild<QPushButton*>(u"confirmButton"_s), &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<State>(state), run, where] {
            if (!s)
                return;
            // The lambda captures nothing and takes its values as parameters, because parameters
            // are kept in the coroutine's frame while captures would die with the temporary
            // lambda. The task is started in the click itself, so saving is already set when the
            // handler returns.
            runInBackground(
                [](QPointer<AppDialog> dialog, QCoro::Task<std::optional<ShoppingCreated>> task) -> QCoro::Task<> {
                    const std::optional<ShoppingCreated> created = co_await std::move(task);
                    // Nothing created, from blank entries or a failed write, leaves the dialog
                    // open. If the dialog has gone meanwhile, there is nothing left to finish.
                    if (created && dialog)
                        dialog->finishWith(QVariant::fromValue(*created));
                }(d, (s.data()->*run)()),
                where);
        });
}

// The create and copy dialogs open alike: a name, a shop and a period that write straight into
// their state; each then adds rows of its own to the column.
struct DetailRows {
    // The rows are children of body, which is created under the dialog; this struct only points to
    // them. Builders add their own rows to column before finishCreateDialog places the body.
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
    QLineEdit* name = nullptr;
    ShopPickerField* shop = nullptr;
    QComboBox* period = nullptr;
};

template <typename State>
DetailRows addDetailRows(AppDialog* dialog, State* state, const QString& nameLabel, const QString& name,
    void (State::*setName)(const QString&))
{
    dialog->setMinimumWidth(440);
    // The dialog takes ownership of the state here, so the state lives no longer than the dialog
    // and callers must not delete it themselves.
    state->setParent(dialog);
    DetailRows rows;
    rows.body = new QWidget(dialog);
    rows.column = new QVBoxLayout(rows.body);
    rows.column->setContentsMargins(0, 0, 0, 0);
    rows.column->setSpacing(8);

    rows.name = nameField(nameLabel, name, rows.column, rows.body);
    // textEdited reports only the user's typing, not setText, so filling the field from the state
    // does not come back as an edit.
    QObject::connect(rows.name, &QLineEdit::textEdited, state, setName);
    rows.shop = shopPicker(state->shopName(), rows.column, rows.body);
    QObject::connect(rows.shop, &ShopPickerField::shopNameChanged, state, &State::setShopName);
    QComboBox* period = periodField(state->period(), rows.column, rows.body);
    rows.period = period;
    // activated fires only on a choice by the user, so showPeriod can move the box without calling
    // setPeriod again.
    QObject::connect(period, &QComboBox::activated, state,
        [state, period](int index) { state->setPeriod(static_cast<ShoppingPeriod>(period->itemData(index).toInt())); });
    return rows;
}

// ... and close alike: the buttons, kept in step with the state (`syncRows` first, then the saving
// look), confirming through `run` and finishing with what it created.
template <typename State, typename SyncRows>
void finishCreateDialog(AppDialog* dialog, State* state, const DetailRows& rows, const QString& confirmText,
    SyncRows syncRows, QCoro::Task<std::optional<ShoppingCreated>> (State::*run)(), const QString& where)
{
    dialog->setBody(rows.body);
    const Buttons buttons = addButtons(dialog, confirmText);
    // Everything is captured by value, because this runs on later signals, after the builder has
    // returned. The pointers stay usable since the connection below ends with the dialog.
    const auto sync = [state, buttons, confirmText, syncRows] {
        syncRows();
        showSaving(buttons.confirm, buttons.cancel, buttons.spinner, confirmText, state->isSaving());
    };
    QObject::connect(state, &State::changed, dialog, sync);
    // Run once by hand, as no signal has been emitted yet: it hides the spinner and puts the rows
    // in their starting state.
    sync();
    finishOnCreated(dialog, state, run, where);
    QObject::connect(rows.name, &QLineEdit::returnPressed, buttons.confirm, &QPushButton::click);
    rows.name->setFocus();
}

} // namespace

AppDialog* buildNewShoppingListDialog(ShoppingNewListState* state, QWidget* parent)
{
    auto* dialog = new AppDialog(u"New shopping list"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"newShoppingListDialog"_s);
    const DetailRows rows
        = addDetailRows(dialog, state, u"List name *"_s, state->listName(), &ShoppingNewListState::setListName);
    QWidget* body = rows.body;
    QVBoxLayout* column = rows.column;

    // These three are set together or stay null together, so testing fromTemplate alone is enough
    // in syncRows.
    QCheckBox* fromTemplate = nullptr;
    QLabel* templateCaption = nullptr;
    QComboBox* templateBox = nullptr;
    if (state->showsTemplateSwitch()) {
        fromTemplate = new QCheckBox(u"Load from template"_s, body);
        fromTemplate->setObjectName(u"templateSwitch"_s);
        column->addWidget(fromTemplate);
        templateCaption = caption(u"Template"_s, body);
        column->addWidget(templateCaption);
        templateBox = new QComboBox(body);
        templateBox->setObjectName(u"templateField"_s);
        templateBox->setAccessibleName(u"Template"_s);
        templateBox->setPlaceholderText(u"Choose template"_s);
        for (const ShoppingTemplate& t : state->templates())
            templateBox->addItem(icon(shoppingPeriodIcon(t.period), shoppingPeriodColour(t.period)),
                shoppingTemplateEntryText(t), t.id);
        // Index -1 means no template is chosen yet, and the box shows its placeholder.
        templateBox->setCurrentIndex(-1);
        column->addWidget(templateBox);
        QObject::connect(fromTemplate, &QCheckBox::toggled, state, &ShoppingNewListState::setLoadFromTemplate);
        QObject::connect(templateBox, &QComboBox::activated, state,
            [state, templateBox](int index) { state->chooseTemplate(templateBox->itemData(index).toString()); });
    }

    if (state->showsHouseholdChoice()) {
        QButtonGroup* choice = householdChoice(state->householdId().has_value(), column, body);
        QObject::connect(choice, &QButtonGroup::idClicked, state, [state](int id) { state->chooseHousehold(id == 1); });
    }

    if (state->showsGroupField()) {
        column->addWidget(caption(u"Split with group (optional)"_s, body));
        auto* groupBox = new QComboBox(body);
        groupBox->setObjectName(u"groupField"_s);
        groupBox->setAccessibleName(u"Split with group (optional)"_s);
        groupBox->setPlaceholderText(u"None"_s);
        // "None" carries an invalid QVariant, which the handler turns into no group. It also
        // shifts the groups by one, the first group being at index 1, so the handler goes by item
        // data and not by position.
        groupBox->addItem(u"None"_s, QVariant());
        for (const ShoppingGroupChoice& g : state->groups())
            groupBox->addItem(icon(u"group"_s), g.name, g.id);
        column->addWidget(groupBox);
        QObject::connect(groupBox, &QComboBox::activated, state, [state, groupBox](int index) {
            const QVariant id = groupBox->itemData(index);
            state->chooseGroup(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
        });
    }
    // Choosing a template fills in the name, shop and period.
    const auto syncRows = [state, rows, fromTemplate, templateCaption, templateBox] {
        // Written only when it differs. While the user types, field and state already agree, and a
        // needless setText would move the cursor to the end.
        if (rows.name->text() != state->listName())
            rows.name->setText(state->listName());
        if (rows.shop->shopName() != state->shopName())
            rows.shop->setShopName(state->shopName());
        showPeriod(rows.period, state->period());
        if (fromTemplate) {
            // setChecked emits toggled only on a real change, so a sync caused by the switch
            // itself stops here.
            fromTemplate->setChecked(state->loadFromTemplate());
            templateCaption->setVisible(state->loadFromTemplate());
            templateBox->setVisible(state->loadFromTemplate());
            // Turning the switch off clears the chosen template, which gives -1 here. Turning it
            // on again therefore starts from the placeholder.
            const int index = state->chosenTemplate() ? templateBox->findData(state->chosenTemplate()->id) : -1;
            if (templateBox->currentIndex() != index)
                templateBox->setCurrentIndex(index);
        }
    };
    finishCreateDialog(dialog, state, rows, u"Create"_s, syncRows, &ShoppingNewListState::create,
        u"ShoppingNewListState.create"_s);
    return dialog;
}

AppDialog* buildNewShoppingTemplateDialog(ShoppingNewTemplateState* state, QWidget* parent)
{
    auto* dialog = new AppDialog(u"New template"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"newShoppingTemplateDialog"_s);
    const DetailRows rows = addDetailRows(
        dialog, state, u"Template name *"_s, state->templateName(), &ShoppingNewTemplateState::setTemplateName);
    QWidget* body = rows.body;
    QVBoxLayout* column = rows.column;
    if (state->showsHouseholdChoice()) {
        QButtonGroup* choice = householdChoice(state->householdId().has_value(), column, body);
        QObject::connect(choice, &QButtonGroup::idClicked, state, [state](int id) { state->chooseHousehold(id == 1); });
    }
    // No extra row syncing is passed: this state changes its texts and period only through the
    // user's own edits, so the widgets already show them.
    finishCreateDialog(dialog, state, rows, u"Create"_s, [] {}, &ShoppingNewTemplateState::create,
        u"ShoppingNewTemplateState.create"_s);
    return dialog;
}

AppDialog* buildCopyShoppingTemplateDialog(ShoppingCopyTemplateState* state, QWidget* parent)
{
    auto* dialog = new AppDialog(u"Copy template"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"copyShoppingTemplateDialog"_s);
    const DetailRows rows = addDetailRows(
        dialog, state, u"Template name *"_s, state->templateName(), &ShoppingCopyTemplateState::setTemplateName);
    QWidget* body = rows.body;
    QVBoxLayout* column = rows.column;

    column->addWidget(caption(u"Save to"_s, body));
    auto* target = new QComboBox(body);
    target->setObjectName(u"saveToField"_s);
    target->setAccessibleName(u"Save to"_s);
    target->addItem(icon(u"person"_s), u"My personal templates"_s, u"personal"_s);
    if (state->offersHousehold())
        target->addItem(icon(u"home"_s), u"My household templates"_s, u"household"_s);
    // Index 1 exists only when the household entry was added above. A household target implies
    // that the user has a household, so the two conditions agree.
    target->setCurrentIndex(state->target() == ShoppingCopyTemplateState::Target::household ? 1 : 0);
    QObject::connect(target, &QComboBox::activated, state, [state, target](int index) {
        state->setTarget(target->itemData(index).toString() == u"household"
                ? ShoppingCopyTemplateState::Target::household
                : ShoppingCopyTemplateState::Target::personal);
    });
    column->addWidget(target);
    finishCreateDialog(
        dialog, state, rows, u"Copy"_s, [] {}, &ShoppingCopyTemplateState::copy, u"ShoppingCopyTemplateState.copy"_s);
    return dialog;
}

// The dialog finishes with a ShoppingCreated wrapped in a QVariant, which is why the type is
// declared as a metatype in the header; here it comes back typed, or as nothing.
QCoro::Task<std::optional<ShoppingCreated>> showShoppingCreateDialog(AppDialog* dialog)
{
    co_return co_await showAppDialog<ShoppingCreated>(dialog);
}

// The entries go to `confirm` exactly as typed, without trimming or a blank check, so those are up
// to the callback. The form's values are only the starting contents.
AppDialog* buildShoppingDetailsDialog(ShoppingDetailsForm form, ShoppingDetailsConfirm confirm, QWidget* parent)
{
    auto* dialog = new AppDialog(form.title, defaultDialogParent(parent));
    dialog->setObjectName(u"shoppingDetailsDialog"_s);
    dialog->setMinimumWidth(440);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLineEdit* name = nameField(form.nameLabel, form.name, column, body);
    ShopPickerField* shop = shopPicker(form.shopName, column, body);
    QComboBox* period = periodField(form.period, column, body);
    dialog->setBody(body);

    const Buttons buttons = addButtons(dialog, form.confirmText);
    const QString confirmText = form.confirmText;
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), name, shop, period, buttons, confirmText, confirm] {
            if (!buttons.confirm->isEnabled())
                return;
            showSaving(buttons.confirm, buttons.cancel, buttons.spinner, confirmText, true);
            // Nor does Escape close it while the write runs: its outcome is shown here.
            d->setDismissible(false);
            // The call to `confirm` is an argument, so the fields are read during the click, after
            // the saving look is shown. As above, the coroutine takes parameters instead of
            // captures so that they outlive the lambda.
            runInBackground(
                [](QPointer<AppDialog> dialog, Buttons b, QString text, QCoro::Task<bool> run) -> QCoro::Task<> {
                    bool done = false;
                    try {
                        done = co_await std::move(run);
                    } catch (...) {
                        log::logFailure(log::ui(), u"buildShoppingDetailsDialog.confirm", std::current_exception());
                    }
                    // This check must come before any use of the buttons: they are the dialog's
                    // children, and their plain pointers dangle once it is destroyed.
                    if (!dialog)
                        co_return;
                    dialog->setDismissible(true);
                    // Only true closes the dialog. False and a thrown exception, which leaves
                    // `done` false, both fall through to restoring the buttons, with the entries
                    // untouched for another try.
                    if (done) {
                        dialog->finishWith(true);
                        co_return;
                    }
                    showSaving(b.confirm, b.cancel, b.spinner, text, false);
                }(d, buttons, confirmText,
                    confirm(name->text(), shop->shopName(), static_cast<ShoppingPeriod>(period->currentData().toInt()))),
                u"buildShoppingDetailsDialog"_s);
        });
    QObject::connect(name, &QLineEdit::returnPressed, buttons.confirm, &QPushButton::click);
    name->setFocus();
    return dialog;
}

} // namespace orvello
