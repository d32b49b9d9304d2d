/*
 * Draws the step list and the entry form for a StepsTabState and passes the user's input back to
 * it. Typing and clicks call the state's methods; the state answers with listChanged, which
 * rebuilds the rows, or formChanged, which brings the fields, buttons and link chips into line.
 * Steps are not edited here directly. The constructor makes the widgets, connects them and then
 * draws both halves once itself, since the state emits nothing while it is constructed.
 */
#include "app/features/cookbook/screens/steps_tab.h"

#include "app/features/cookbook/screens/steps_tab_state.h"
#include "app/features/cookbook/screens/recipe_editor_list.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A small icon and a text in one colour, for the row's timer and links.
QWidget* stepsTabDetail(const char* name, const QString& iconName, const QString& text, const QColor& colour,
                        QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    auto* glyph = new QLabel(box);
    glyph->setPixmap(icon(iconName, colour).pixmap(14, 14));
    line->addWidget(glyph);
    auto* label = new QLabel(text, box);
    label->setObjectName(u"detailText"_s);
    setTextStyle(label, TextRole::bodySmall);
    label->setStyleSheet(u"color: %1;"_s.arg(cssColor(colour)));
    line->addWidget(label);
    return box;
}

} // namespace

// Plain pointers that own nothing; the widgets belong to their Qt parents. The chip row is
// replaced on each showForm() and its pointer is null while there is none.
struct StepsTab::Ui {
    QScrollArea* listArea = nullptr;
    QWidget* listContent = nullptr;
    QPlainTextEdit* instruction = nullptr;
    QLineEdit* timer = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* submit = nullptr;
    QWidget* links = nullptr;
    WrapRow* chips = nullptr;
};

StepsTab::StepsTab(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients,
                   std::function<void(const std::vector<RecipeStep>&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(std::make_unique<StepsTabState>(std::move(steps), std::move(ingredients), std::move(onChanged)))
    , ui_(std::make_unique<Ui>())
{
    setObjectName(u"stepsTab"_s);
    const RecipeEditorTabParts parts = makeRecipeEditorTabParts(this, u"stepList"_s, 320);
    ui_->listArea = parts.listArea;
    QWidget* form = parts.form;
    QVBoxLayout* formColumn = parts.formColumn;

    ui_->instruction = new QPlainTextEdit(form);
    ui_->instruction->setObjectName(u"instructionField"_s);
    ui_->instruction->setPlaceholderText(u"Step instruction *"_s);
    ui_->instruction->setAccessibleName(u"Step instruction"_s);
    // Tab moves on to the next field, so the form can be filled from the keyboard; no tab
    // character can be typed into a step.
    ui_->instruction->setTabChangesFocus(true);
    {
        // Room for two to three lines of text, plus 16 pixels: with a line spacing of 18 the field
        // is between 52 and 70 pixels high.
        const int line = QFontMetrics(ui_->instruction->font()).lineSpacing();
        ui_->instruction->setMinimumHeight(2 * line + 16);
        ui_->instruction->setMaximumHeight(3 * line + 16);
    }
    formColumn->addWidget(ui_->instruction);

    auto* timerRow = new QHBoxLayout;
    timerRow->addWidget(new QLabel(u"Timer (mins)"_s, form));
    ui_->timer = new QLineEdit(form);
    ui_->timer->setObjectName(u"timerField"_s);
    ui_->timer->setPlaceholderText(u"optional"_s);
    ui_->timer->setAccessibleName(u"Timer (mins)"_s);
    ui_->timer->setFixedWidth(90);
    // Whole minutes, or minutes and seconds as m:ss.
    ui_->timer->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,5}(:\\d{0,2})?"_s), ui_->timer));
    timerRow->addWidget(ui_->timer);
    timerRow->addStretch(1);
    const RecipeEditorFormButtons buttons = addRecipeEditorFormButtons(timerRow, u"Add Step"_s, form);
    ui_->cancel = buttons.cancel;
    ui_->submit = buttons.submit;
    formColumn->addLayout(timerRow);

    ui_->links = new QWidget(form);
    ui_->links->setObjectName(u"linkChips"_s);
    auto* linksColumn = new QVBoxLayout(ui_->links);
    linksColumn->setContentsMargins(0, 0, 0, 0);
    linksColumn->setSpacing(4);
    linksColumn->addWidget(new QLabel(u"Link ingredients to this step:"_s, ui_->links));
    formColumn->addWidget(ui_->links);

    StepsTabState* state = state_.get();
    // QPlainTextEdit has no signal for typing alone, so this one also fires when the text is set
    // from code; showForm() blocks it for that reason.
    connect(ui_->instruction, &QPlainTextEdit::textChanged, this,
        [this, state] { state->setInstructionText(ui_->instruction->toPlainText()); });
    // textEdited, unlike textChanged, is not emitted by setText(), so only the user's own typing
    // arrives here.
    connect(ui_->timer, &QLineEdit::textEdited, state, &StepsTabState::setTimerText);
    // A line edit with a validator emits returnPressed only for text the validator accepts. The
    // pattern accepts an empty field, so Enter also submits a step without a timer.
    connect(ui_->timer, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(ui_->submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(ui_->cancel, &QPushButton::clicked, state, &StepsTabState::cancelEdit);
    connect(state, &StepsTabState::listChanged, this, [this] { rebuildList(); });
    connect(state, &StepsTabState::formChanged, this, [this] { showForm(); });

    rebuildList();
    showForm();
}

StepsTab::~StepsTab() = default;

void StepsTab::setLists(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients)
{
    // No redraw is needed here: reset() emits listChanged and formChanged, which are connected to
    // rebuildList() and showForm().
    state_->reset(std::move(steps), std::move(ingredients));
}

StepsTabState& StepsTab::state() { return *state_; }

void StepsTab::submit()
{
    // Focus returns to the instruction only when a step was taken, ready for the next one; with a
    // blank instruction the focus stays where it is.
    if (state_->addOrUpdate())
        ui_->instruction->setFocus();
}

// Makes all rows anew for the current list. The row buttons capture positions, which hold only for
// the list they were drawn from, so any change of order or length must be followed by another
// rebuild.
void StepsTab::rebuildList()
{
    const ColorScheme& colors = AppThemes::current().colors;
    const RecipeEditorListContent list = beginRecipeEditorList(this, ui_->listContent, u"stepListContent"_s);
    QWidget* content = list.content;

    const std::vector<RecipeStep>& steps = state_->items();
    if (steps.empty()) {
        showRecipeEditorEmptyList(list, u"No steps yet."_s, ui_->listArea);
        return;
    }

    const std::optional<int> editing = state_->editingIndex();
    StepsTabState* state = state_.get();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const RecipeStep& step = steps[i];
        const int index = int(i);

        RecipeEditorRowParts rowParts;
        rowParts.objectName = u"stepRow"_s;
        // While nothing is edited the optional is empty and equals no index, so no row is marked.
        rowParts.edited = editing == index;
        // The first row cannot go up and the last cannot go down, so a single step offers neither;
        // the state's own guards draw the same limits.
        rowParts.canMoveUp = index > 0;
        rowParts.canMoveDown = index + 1 < int(steps.size());
        rowParts.textSpacing = 2;
        // Holds the step by reference, so it must run before the list changes. The button handlers
        // below run much later and therefore capture the index by value.
        rowParts.fillTexts = [&step, &colors](QFrame* row, QVBoxLayout* texts) {
            auto* title = new QLabel(u"%1. %2"_s.arg(step.order).arg(step.text), row);
            title->setObjectName(u"stepTitle"_s);
            title->setWordWrap(true);
            // Plain text keeps a step such as "add <b>salt</b>" as typed; a label would otherwise
            // guess whether it is rich text.
            title->setTextFormat(Qt::PlainText);
            texts->addWidget(title);
            row->setAccessibleName(title->text());
            const std::optional<QString> timer = step.timerLabel();
            if (timer || !step.ingredientIds.isEmpty()) {
                auto* details = new QHBoxLayout;
                details->setSpacing(12);
                if (timer)
                    details->addWidget(stepsTabDetail("timerDetail", u"timer"_s, *timer, colors.primary, row));
                if (!step.ingredientIds.isEmpty())
                    details->addWidget(stepsTabDetail("linkDetail", u"link"_s,
                        StepsTabState::linkCountLabel(int(step.ingredientIds.size())), kRecipeEditorBlueGrey, row));
                details->addStretch(1);
                texts->addLayout(details);
            }
        };
        rowParts.context = state;
        rowParts.moveUp = [state, index] { state->moveUp(index); };
        rowParts.moveDown = [state, index] { state->moveDown(index); };
        rowParts.edit = [state, index] { state->startEdit(index); };
        rowParts.remove = [state, index] { state->remove(index); };
        list.rows->addWidget(makeRecipeEditorRow(rowParts, content));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list.rows->addStretch(1);
    // The scroll area takes ownership of the content, and deletes any widget it still holds from
    // before.
    ui_->listArea->setWidget(content);
    if (list.hadFocus)
        ui_->instruction->setFocus();
}

void StepsTab::showForm()
{
    // Set only when different: setPlainText() moves the cursor to the start and clears the undo
    // history, which would disturb a half-typed instruction each time a chip is clicked.
    if (ui_->instruction->toPlainText() != state_->instructionText()) {
        // Keeps the state's own text from coming back to it through textChanged.
        const QSignalBlocker quiet(ui_->instruction);
        ui_->instruction->setPlainText(state_->instructionText());
    }
    if (ui_->timer->text() != state_->timerText()) {
        const QSignalBlocker quiet(ui_->timer);
        ui_->timer->setText(state_->timerText());
    }
    const bool editing = state_->editingIndex().has_value();
    ui_->cancel->setVisible(editing);
    ui_->submit->setText(editing ? u"Update"_s : u"Add Step"_s);

    // The call may come from a click on one of these chips, by way of toggleLink() and
    // formChanged. Deleting the row at once would destroy the chip while its signal is still being
    // delivered, so it is hidden now and deleted from the event loop.
    if (ui_->chips) {
        ui_->chips->hide();
        ui_->chips->deleteLater();
        ui_->chips = nullptr;
    }
    ui_->links->setVisible(state_->showsLinkChips());
    if (!state_->showsLinkChips())
        return;
    ui_->chips = new WrapRow(6, ui_->links);
    ui_->chips->setObjectName(u"linkChipRow"_s);
    StepsTabState* state = state_.get();
    for (const RecipeIngredient& ingredient : state_->ingredients()) {
        auto* chip = new FilterChip(ingredient.ingredientName);
        chip->setObjectName(u"linkChip"_s);
        chip->setSelected(state_->chosenIngredientIds().contains(ingredient.id));
        // A copy, as the loop's reference points into the state's ingredient list, which
        // setLists() may replace before the chip is clicked.
        const QString id = ingredient.id;
        // The state is the context object, so the connection ends when the state is destroyed,
        // which is before QWidget deletes the child widgets.
        connect(chip, &Chip::clicked, state, [state, id] { state->toggleLink(id); });
        ui_->chips->add(chip);
    }
    ui_->links->layout()->addWidget(ui_->chips);
}

} // namespace orvello
