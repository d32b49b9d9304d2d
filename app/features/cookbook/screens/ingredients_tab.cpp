/*
 * Draws a recipe's ingredient list and its entry form, and turns typing and clicks into calls on
 * an IngredientsTabState. Data goes round in a circle: a field or button changes the state, the
 * state emits listChanged or formChanged, and rebuildList, refreshSections or showForm redraw from
 * the state. Since showForm writes into the very fields that feed the state, it skips equal text
 * and blocks signals where an echo is not wanted. The paste and conversion dialogs share one flag
 * so that only one of them runs at a time, and code that resumes after a dialog first checks that
 * the tab still exists.
 */
#include "app/features/cookbook/screens/ingredients_tab.h"

#include "app/features/cookbook/screens/conversion_dialog.h"
#include "app/features/cookbook/screens/ingredient_paste_dialog.h"
#include "app/features/cookbook/screens/ingredients_tab_state.h"
#include "app/features/cookbook/screens/recipe_editor_list.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/icon_tool_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Opens the unit suggestions when the field gains the focus, so that an
// empty field offers the common units before anything is typed.
class IngredientsTabUnitFocus : public QObject {
public:
    // The field is the parent, so this filter lives exactly as long as the field it watches and
    // needs no other owner.
    IngredientsTabUnitFocus(QLineEdit* field, QCompleter* completer)
        : QObject(field), field_(field), completer_(completer)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The focus comes back from the closing pop-up itself (Escape, a
        // click elsewhere) and from another window: opening it again then
        // would keep it from ever closing.
        if (watched == field_ && event->type() == QEvent::FocusIn && field_->text().isEmpty()
            && opensSuggestions(static_cast<QFocusEvent*>(event)->reason())) {
            // The call is queued so that the pop-up opens after the field has finished handling
            // its focus event. The completer may be deleted in between, hence the guarded pointer.
            QPointer<QCompleter> completer(completer_);
            QMetaObject::invokeMethod(this, [completer] {
                if (completer)
                    completer->complete();
            }, Qt::QueuedConnection);
        }
        // False lets the field handle the event as well; returning true would swallow its own
        // focus handling.
        return false;
    }

private:
    static bool opensSuggestions(Qt::FocusReason reason)
    {
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    }

    QLineEdit* field_;
    QCompleter* completer_;
};

} // namespace

// Plain pointers to widgets that belong to their Qt parents, so destroying this struct deletes
// none of them.
struct IngredientsTab::Ui {
    QScrollArea* listArea = nullptr;
    // The content widget of the present rows; rebuildList hands it to beginRecipeEditorList each
    // time, so no pointer to a row should be kept across a rebuild.
    QWidget* listContent = nullptr;
    QLineEdit* quantity = nullptr;
    QLabel* quantityError = nullptr;
    QLineEdit* unit = nullptr;
    QCompleter* unitCompleter = nullptr;
    // Holds only the words that match the unit typed so far, since the completer itself does no
    // filtering.
    QStringListModel* unitModel = nullptr;
    QToolButton* convert = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* prep = nullptr;
    QCheckBox* optional = nullptr;
    QComboBox* section = nullptr;
    QToolButton* newSection = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* submit = nullptr;
    // True while the paste or the conversion dialog runs. Both check it before opening, and both
    // clear it once they return to a tab that still exists.
    bool dialogOpen = false;
};

// Builds the form once and then connects it. The state emits nothing while it is constructed, so
// the first rows and the first form contents are drawn by the explicit calls at the end.
IngredientsTab::IngredientsTab(std::vector<RecipeIngredient> items,
                               std::function<void(const std::vector<RecipeIngredient>&)> onChanged,
                               QWidget* parent)
    : QWidget(parent)
    , state_(std::make_unique<IngredientsTabState>(std::move(items), std::move(onChanged)))
    , ui_(std::make_unique<Ui>())
{
    setObjectName(u"ingredientsTab"_s);
    const RecipeEditorTabParts parts = makeRecipeEditorTabParts(this, u"ingredientList"_s, 300);
    ui_->listArea = parts.listArea;
    QWidget* form = parts.form;
    QVBoxLayout* formColumn = parts.formColumn;

    auto* pasteRow = new QHBoxLayout;
    pasteRow->addStretch(1);
    auto* paste = new QPushButton(icon(u"content_paste"_s), u"Paste list"_s, form);
    paste->setObjectName(u"pasteListButton"_s);
    setButtonVariant(paste, ButtonVariant::text);
    pasteRow->addWidget(paste);
    formColumn->addLayout(pasteRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    ui_->quantity = new QLineEdit(form);
    ui_->quantity->setObjectName(u"quantityField"_s);
    ui_->quantity->setPlaceholderText(u"Qty"_s);
    ui_->quantity->setAccessibleName(u"Qty"_s);
    ui_->quantity->setFixedWidth(80);
    grid->addWidget(ui_->quantity, 0, 0);
    ui_->unit = new QLineEdit(form);
    ui_->unit->setObjectName(u"unitField"_s);
    ui_->unit->setPlaceholderText(u"Unit"_s);
    ui_->unit->setAccessibleName(u"Unit"_s);
    ui_->unit->setFixedWidth(120);
    // An empty text yields the common units, which is what the pop-up offers until something is
    // typed.
    ui_->unitModel = new QStringListModel(IngredientsTabState::unitSuggestions(QString()), this);
    ui_->unitCompleter = new QCompleter(ui_->unitModel, this);
    // The model already holds the matching words; the pop-up shows them all.
    ui_->unitCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    ui_->unitCompleter->setMaxVisibleItems(6);
    ui_->unit->setCompleter(ui_->unitCompleter);
    new IngredientsTabUnitFocus(ui_->unit, ui_->unitCompleter);
    grid->addWidget(ui_->unit, 0, 1);
    ui_->convert = new QToolButton(form);
    ui_->convert->setObjectName(u"convertButton"_s);
    ui_->convert->setAutoRaise(true);
    ui_->convert->setCursor(Qt::PointingHandCursor);
    grid->addWidget(ui_->convert, 0, 2);
    ui_->name = new QLineEdit(form);
    ui_->name->setObjectName(u"nameField"_s);
    ui_->name->setPlaceholderText(u"Ingredient *"_s);
    ui_->name->setAccessibleName(u"Ingredient"_s);
    grid->addWidget(ui_->name, 0, 3);
    grid->setColumnStretch(3, 1);
    ui_->quantityError = new QLabel(u"Quantity not understood"_s, form);
    ui_->quantityError->setObjectName(u"quantityError"_s);
    setTextStyle(ui_->quantityError, TextRole::bodySmall);
    setTextTone(ui_->quantityError, TextTone::error);
    ui_->quantityError->setVisible(false);
    // The message sits in the row under the fields and spans three columns, so it can be wider
    // than the narrow quantity field.
    grid->addWidget(ui_->quantityError, 1, 0, 1, 3);
    formColumn->addLayout(grid);

    auto* prepRow = new QHBoxLayout;
    ui_->prep = new QLineEdit(form);
    ui_->prep->setObjectName(u"prepField"_s);
    ui_->prep->setPlaceholderText(u"Prep (e.g. chopped)"_s);
    ui_->prep->setAccessibleName(u"Prep"_s);
    prepRow->addWidget(ui_->prep, 1);
    ui_->optional = new QCheckBox(u"Optional"_s, form);
    ui_->optional->setObjectName(u"optionalBox"_s);
    prepRow->addWidget(ui_->optional);
    formColumn->addLayout(prepRow);

    auto* sectionRow = new QHBoxLayout;
    sectionRow->addWidget(new QLabel(u"Section:"_s, form));
    ui_->section = new QComboBox(form);
    ui_->section->setObjectName(u"sectionBox"_s);
    ui_->section->setPlaceholderText(u"None"_s);
    ui_->section->setMinimumWidth(180);
    sectionRow->addWidget(ui_->section);
    ui_->newSection = makeIconToolButton("newSectionButton", u"add_circle_outline"_s, u"New section"_s,
        QColor(), form);
    sectionRow->addWidget(ui_->newSection);
    sectionRow->addStretch(1);
    formColumn->addLayout(sectionRow);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const RecipeEditorFormButtons buttons = addRecipeEditorFormButtons(buttonRow, u"Add"_s, form);
    ui_->cancel = buttons.cancel;
    ui_->submit = buttons.submit;
    formColumn->addLayout(buttonRow);

    // setItems resets this object in place and never replaces it, so the raw pointer captured
    // below stays valid for as long as the tab has its state.
    IngredientsTabState* state = state_.get();
    // textEdited reports typing only, so text written by showForm does not come back here as a
    // change.
    connect(ui_->quantity, &QLineEdit::textEdited, this, [this, state](const QString& text) {
        state->setQuantityText(text);
        refreshConvert();
    });
    // Unlike the other fields this one listens to textChanged: a unit picked from the completer or
    // set by showForm is not reported by textEdited, yet it must reach the state and the
    // suggestions.
    connect(ui_->unit, &QLineEdit::textChanged, this, [this, state](const QString& text) {
        state->setUnitText(text);
        // Changing the model while the completer writes a choice into the
        // field would reset the pop-up under it; the choice is a word of the
        // list already.
        const QStringList suggestions = IngredientsTabState::unitSuggestions(text.trimmed());
        if (ui_->unitModel->stringList() != suggestions)
            ui_->unitModel->setStringList(suggestions);
        refreshConvert();
    });
    // Only typing opens the pop-up here; a choice written by the completer does not open it again.
    // Without a matching word there is nothing to show.
    connect(ui_->unit, &QLineEdit::textEdited, this, [this](const QString&) {
        if (!ui_->unitModel->stringList().isEmpty())
            ui_->unitCompleter->complete();
    });
    // The name takes part in finding conversion targets, so typing it can switch the convert
    // button on or off.
    connect(ui_->name, &QLineEdit::textEdited, this, [this, state](const QString& text) {
        state->setNameText(text);
        refreshConvert();
    });
    connect(ui_->prep, &QLineEdit::textEdited, state, &IngredientsTabState::setPrepText);
    connect(ui_->optional, &QCheckBox::toggled, state, &IngredientsTabState::setOptional);
    // refreshSections fills the box from the same availableSections call, in the same order, so an
    // index in the box is an index into these choices. Entry 0 is the choice without a section.
    connect(ui_->section, &QComboBox::activated, state, [state](int index) {
        const std::vector<std::optional<QString>> choices = state->availableSections();
        if (index >= 0 && index < int(choices.size()))
            state->setSection(choices[std::size_t(index)]);
    });
    connect(ui_->name, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(ui_->submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(ui_->cancel, &QPushButton::clicked, state, &IngredientsTabState::cancelEdit);
    connect(ui_->convert, &QToolButton::clicked, this, [this] { showConversionDialog(); });
    connect(paste, &QPushButton::clicked, this, [this] { showPasteDialog(); });
    connect(ui_->newSection, &QToolButton::clicked, this,
        [this] { runInBackground(promptNewSection(), u"IngredientsTab.promptNewSection"_s); });
    // A section can appear or vanish with an ingredient, so a changed list refreshes the section
    // box as well as the rows.
    connect(state, &IngredientsTabState::listChanged, this, [this] {
        rebuildList();
        refreshSections();
    });
    connect(state, &IngredientsTabState::formChanged, this, [this] { showForm(); });

    rebuildList();
    showForm();
}

IngredientsTab::~IngredientsTab() = default;

void IngredientsTab::setItems(std::vector<RecipeIngredient> items) { state_->reset(std::move(items)); }

IngredientsTabState& IngredientsTab::state() { return *state_; }

// After a successful add or update the focus returns to the name, ready for the next ingredient. A
// refused quantity takes the focus to its field; an empty name alone leaves the focus where it is.
void IngredientsTab::submit()
{
    if (state_->addOrUpdate())
        ui_->name->setFocus();
    else if (state_->quantityNotUnderstood())
        ui_->quantity->setFocus();
}

// Builds all rows anew from the state instead of patching them. Every listChanged ends up here,
// including those that only start or end an edit, because the highlighted row changes then too.
void IngredientsTab::rebuildList()
{
    const ColorScheme& colors = AppThemes::current().colors;
    const RecipeEditorListContent list = beginRecipeEditorList(this, ui_->listContent, u"ingredientListContent"_s);
    QWidget* content = list.content;

    const std::vector<RecipeIngredient>& items = state_->items();
    if (items.empty()) {
        showRecipeEditorEmptyList(list, u"No ingredients yet."_s, ui_->listArea);
        return;
    }

    const std::optional<int> editing = state_->editingIndex();
    IngredientsTabState* state = state_.get();
    for (const IngredientEntry& entry : state_->entries()) {
        // A header entry carries index -1, so it has to be finished before the index is used to
        // look up an ingredient.
        if (entry.isHeader) {
            // Ingredients without a section get the heading "General" once at least one other
            // ingredient has a section; with no sections at all, entries() yields no headers.
            auto* header = new QLabel(entry.section.value_or(u"General"_s), content);
            header->setObjectName(u"ingredientSectionHeader"_s);
            setTextStyle(header, TextRole::labelMedium);
            header->setStyleSheet(u"QLabel { font-weight: 700; background: %1; color: %2; padding: 4px 12px; }"_s
                                      .arg(cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
            list.rows->addWidget(header);
            continue;
        }
        // The position in the state's list, not the place on screen: grouping by section can show
        // item 2 directly under item 0.
        const int index = entry.index;
        const RecipeIngredient& item = items[std::size_t(index)];

        RecipeEditorRowParts rowParts;
        rowParts.objectName = u"ingredientRow"_s;
        // Without a running edit the optional is empty and equals no index, so no row is marked.
        rowParts.edited = editing == index;
        rowParts.canMoveUp = state_->canMoveUp(index);
        rowParts.canMoveDown = state_->canMoveDown(index);
        // The ingredient is captured by reference, so this may run only while the list is
        // unchanged. The actions below outlive this loop and therefore capture the index by value.
        rowParts.fillTexts = [&item](QFrame* row, QVBoxLayout* texts) {
            auto* title = new QLabel(item.displayText(), row);
            title->setObjectName(u"ingredientTitle"_s);
            title->setWordWrap(true);
            texts->addWidget(title);
            if (item.optional) {
                auto* optional = new QLabel(u"optional"_s, row);
                optional->setObjectName(u"optionalLabel"_s);
                setTextStyle(optional, TextRole::bodySmall);
                setTextTone(optional, TextTone::muted);
                optional->setStyleSheet(u"font-style: italic;"_s);
                texts->addWidget(optional);
            }
        };
        rowParts.context = state;
        // The captured index matches the list these rows were built from. Each change to the list
        // emits listChanged, which replaces the rows together with their indices.
        rowParts.moveUp = [state, index] { state->moveUp(index); };
        rowParts.moveDown = [state, index] { state->moveDown(index); };
        rowParts.edit = [state, index] { state->startEdit(index); };
        rowParts.remove = [state, index] { state->remove(index); };
        QFrame* row = makeRecipeEditorRow(rowParts, content);
        row->setAccessibleName(item.displayText());
        list.rows->addWidget(row);
    }
    list.rows->addStretch(1);
    ui_->listArea->setWidget(content);
    // If the focus was inside the old list, for example on a row's button, it moves to the name
    // field rather than being lost with the replaced rows.
    if (list.hadFocus)
        ui_->name->setFocus();
}

// Copies the state's form into the widgets. It runs on every formChanged, also in answer to the
// user's own typing, so it must not disturb a field that is already right.
void IngredientsTab::showForm()
{
    const IngredientForm& form = state_->form();
    // setText moves the cursor to the end, so a field that already shows the text is left alone.
    const auto put = [](QLineEdit* field, const QString& text) {
        if (field->text() != text) {
            const QSignalBlocker quiet(field);
            field->setText(text);
        }
    };
    put(ui_->quantity, form.quantity);
    put(ui_->name, form.name);
    put(ui_->prep, form.prep);
    // Signals stay on here: textChanged has to renew the suggestions for the new unit. The echo
    // into the state only stores the text it already has.
    if (ui_->unit->text() != form.unit) {
        ui_->unit->setText(form.unit);
    }
    {
        // Blocked so that toggled does not write back the value just read from the state.
        const QSignalBlocker quiet(ui_->optional);
        ui_->optional->setChecked(form.optional);
    }
    refreshSections();
    const bool editing = state_->editingIndex().has_value();
    ui_->cancel->setVisible(editing);
    ui_->submit->setText(editing ? u"Update"_s : u"Add"_s);
    ui_->quantityError->setVisible(state_->quantityNotUnderstood());
    refreshConvert();
}

void IngredientsTab::refreshSections()
{
    // The choices follow the list as well as the form: a section goes with
    // its last ingredient.
    const QSignalBlocker quiet(ui_->section);
    ui_->section->clear();
    // A match is always found: availableSections starts with the empty choice and adds the form's
    // own section when it has one.
    int current = -1;
    const std::vector<std::optional<QString>> choices = state_->availableSections();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        ui_->section->addItem(choices[i].value_or(u"None"_s));
        if (choices[i] == state_->form().section)
            current = int(i);
    }
    ui_->section->setCurrentIndex(current);
}

// Follows the quantity, unit and name, since all three decide whether a conversion is possible. It
// can hide the quantity error but never shows it; that is left to showForm, after a refused
// submit.
void IngredientsTab::refreshConvert()
{
    const bool can = state_->canConvert();
    const ColorScheme& colors = AppThemes::current().colors;
    ui_->convert->setEnabled(can);
    ui_->convert->setIcon(icon(u"swap_horiz"_s, can ? colors.primary : QColor(0xbd, 0xbd, 0xbd)));
    ui_->convert->setToolTip(can ? u"Convert unit"_s : QString());
    ui_->convert->setAccessibleName(u"Convert unit"_s);
    if (!state_->quantityNotUnderstood())
        ui_->quantityError->setVisible(false);
}

void IngredientsTab::showPasteDialog()
{
    if (ui_->dialogOpen)
        return;
    ui_->dialogOpen = true;
    // Only real section names are passed on, because the dialog puts its own "None" in front of
    // them.
    QStringList choices;
    for (const std::optional<QString>& section : state_->availableSections()) {
        if (section)
            choices.append(*section);
    }
    // The dialog is modal and processes events while it runs, so the tab can be deleted before ask
    // returns.
    QPointer<IngredientsTab> self(this);
    const std::optional<IngredientPasteResult> result =
        IngredientPasteDialog::ask(this, int(state_->items().size()), state_->form().section, choices);
    // Must come before any use of ui_ or state_, which are gone together with the tab.
    if (!self)
        return;
    ui_->dialogOpen = false;
    // A cancelled dialog gives no result and leaves the list as it was.
    if (result)
        state_->applyPaste(result->replace, result->toAdd);
}

void IngredientsTab::showConversionDialog()
{
    // Read again here instead of relying on the button's enabled state; both values are needed to
    // open the dialog.
    const std::optional<double> quantity = state_->formQuantity();
    const QStringList targets = state_->conversionTargets();
    if (!quantity || targets.isEmpty() || ui_->dialogOpen)
        return;
    ui_->dialogOpen = true;
    QPointer<IngredientsTab> self(this);
    const std::optional<ConversionResult> result = ConversionDialog::ask(
        this, *quantity, state_->form().unit.trimmed(), state_->form().name.trimmed(), targets);
    if (!self)
        return;
    ui_->dialogOpen = false;
    // The converted values go into the form only; the ingredient itself changes when the form is
    // submitted.
    if (result)
        state_->applyConversion(result->qty, result->unit);
}

// Runs as a coroutine, so control returns to the event loop while the prompt is open, and the tab
// may be deleted meanwhile. The guarded pointer lives in the coroutine's frame and can still be
// tested afterwards.
QCoro::Task<> IngredientsTab::promptNewSection()
{
    QPointer<IngredientsTab> self(this);
    TextInputDialogOptions options;
    options.title = u"New section"_s;
    options.placeholder = u"e.g. Additional Toppings"_s;
    options.confirmText = u"Add"_s;
    options.cancelText = u"Cancel"_s;
    options.parent = this;
    const std::optional<QString> text = co_await showTextInputDialog(std::move(options));
    if (!self || !text)
        co_return;
    // Selects the section in the form; it becomes part of the list once an ingredient is submitted
    // with it.
    state_->addNewSection(*text);
}

} // namespace orvello
