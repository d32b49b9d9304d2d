/*
 * Builds and runs the form that edits a recipe, or starts from none, on four tabbed pages. Edits
 * go straight from the widgets into one CookbookRecipeEditState, and that state's signals drive
 * showTab() and the refresh methods, so the state is the authority and the widgets only mirror it.
 * open() pushes the screen and waits; a successful save closes it with the recipe, which travels
 * back through the navigator as a QVariant. Saving, picking a cover and loading the stored one are
 * coroutines that can outlast the screen, so each checks a QPointer after its wait before touching
 * a member.
 */
#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/shared/utils/cover_fit.h"

#include "app/features/cookbook/screens/ingredients_tab.h"
#include "app/features/cookbook/screens/steps_tab.h"
#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Used for both the fixed height and the size hint, so the two cannot disagree.
constexpr int kRecipeEditCoverHeight = 200;

// The cover picture, or the invitation to add one, across the form's width.
class RecipeEditCoverArea final : public QAbstractButton {
public:
    // As a QAbstractButton it gets clicks and keyboard activation from Qt, but that base draws
    // nothing, so paintEvent() has to paint the whole area.
    explicit RecipeEditCoverArea(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"recipeEditCover"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRecipeEditCoverHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(u"Tap to add cover photo"_s);
        setAccessibleName(u"Cover photo"_s);
    }

    // A null picture is allowed and brings the invitation back. The widget repaints on the next
    // pass of the event loop, not inside this call.
    void setPicture(QPixmap picture)
    {
        picture_ = std::move(picture);
        update();
    }
    bool showsPicture() const { return !picture_.isNull(); }

    // The width is only a preference, since the horizontal policy lets the layout stretch the
    // area.
    QSize sizeHint() const override { return {480, kRecipeEditCoverHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppThemes::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // Has to come before the first fill: the background, the picture and the hover tint all
        // rely on this clip for their rounded corners.
        p.setClipPath(clip);
        p.fillRect(rect(), theme.colors.primaryContainer);
        if (!picture_.isNull()) {
            // Fills the area, cut to its shape, as a cover does.
            p.drawPixmap(coverFitRect(picture_.size(), QRectF(rect())), picture_, QRectF(picture_.rect()));
        } else {
            const QColor ink = theme.colors.onPrimaryContainer;
            p.setPen(ink);
            p.setFont(iconFont(48));
            // The two lines are placed around the middle. At a height of 200 the icon's band runs
            // from 48 to 104 and the text's from 108 to 132, which leaves 4 pixels between them.
            p.drawText(QRect(0, height() / 2 - 52, width(), 56), Qt::AlignCenter, iconGlyph(u"add_a_photo"_s));
            p.setFont(theme.text.bodyMedium.font());
            p.drawText(QRect(0, height() / 2 + 8, width(), 24), Qt::AlignCenter, u"Tap to add cover photo"_s);
        }
        // Painted last so that it tints the picture as well as the empty area. Focus counts like
        // hovering, so someone using the keyboard sees where they are.
        if (underMouse() || hasFocus()) {
            p.fillRect(rect(), withAlpha(theme.colors.onSurface, 0.06));
        }
    }
    // paintEvent() reads underMouse(), so entering and leaving each need a repaint for the tint to
    // come and go.
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QPixmap picture_;
};

QLabel* recipeEditHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

// A label over its field.
QWidget* recipeEditLabelled(const QString& label, QWidget* field, QWidget* parent, QLabel* below = nullptr)
{
    // The field may have been created with another parent; adding it to this column moves it, and
    // the line below it, into the box. The caller places the returned box, not the field.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    setTextStyle(caption, TextRole::labelMedium);
    // Ties the caption to its field, so a mnemonic in the caption would focus it.
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    if (below)
        column->addWidget(below);
    return box;
}

QLineEdit* recipeEditLine(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    return field;
}

// Digits only; the keyboard of a desktop has no number pad to bring up.
QLineEdit* recipeEditNumber(const QString& objectName, const QString& text, QWidget* parent)
{
    QLineEdit* field = recipeEditLine(objectName, text, parent);
    // Zero to five digits, so the field can be emptied and holds at most 99999 when typed into. Qt
    // applies a validator to what the user enters, not to text set from code, so the initial text
    // is shown as it came. The field owns the validator.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,5}"_s), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

QPlainTextEdit* recipeEditLines(const QString& objectName, const QString& text, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(objectName);
    // Tab moves on to the next field instead of typing a tab character, which would trap keyboard
    // users in the text.
    field->setTabChangesFocus(true);
    const QFontMetrics metrics(field->font());
    // Room for the given number of text lines, the document's margin above and below, and 8 pixels
    // to spare. With a line spacing of 16 and a margin of 4, three lines give 48 + 8 + 8 = 64.
    // Longer text scrolls inside this height.
    field->setFixedHeight(metrics.lineSpacing() * lines + 2 * int(field->document()->documentMargin()) + 8);
    return field;
}

// A tab of its own making in the form's column, clear of the tab bar.
QWidget* recipeEditTabPage(QWidget* tab)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(tab);
    return boundedColumn(holder, PageWidth::Form);
}

QComboBox* recipeEditChoiceBox(const QString& objectName, const std::vector<CookbookRecipeEditChoice>& choices,
    const std::optional<QString>& current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    // Long entries end in an ellipsis instead of widening the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stays 0 when no choice equals the current value, so the first entry is then shown. Should
    // two choices carry the same value, the later one wins.
    int index = 0;
    for (const CookbookRecipeEditChoice& choice : choices) {
        // A choice without a value is stored as an invalid QVariant, which recipeEditChosen()
        // turns back into nullopt. An empty string would still be a valid QVariant, so the two
        // stay distinct.
        box->addItem(choice.label, choice.value ? QVariant(*choice.value) : QVariant());
        // Gives the full label back where the box had to shorten it.
        box->setItemData(box->count() - 1, choice.label, Qt::ToolTipRole);
        if (choice.value == current)
            index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    return box;
}

// The inverse of how recipeEditChoiceBox() stores its values. A box with no current entry also
// yields nullopt, because its current data is invalid.
std::optional<QString> recipeEditChosen(const QComboBox* box)
{
    const QVariant data = box->currentData();
    return data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
}

} // namespace

// The order matters: build() reads the state, so that has to exist first, and the refresh methods
// use widgets that build() creates. The state is a child of the screen and is destroyed with it.
CookbookRecipeEditScreen::CookbookRecipeEditScreen(
    std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"CookbookRecipeEditScreen"_s);
    state_ = new CookbookRecipeEditState(std::move(recipe), std::move(repo), isCocktail, this);
    build();
    connect(state_, &CookbookRecipeEditState::currentTabChanged, this, &CookbookRecipeEditScreen::showTab);
    connect(state_, &CookbookRecipeEditState::changed, this, &CookbookRecipeEditScreen::refreshChips);
    connect(state_, &CookbookRecipeEditState::coverChanged, this, &CookbookRecipeEditScreen::refreshCover);
    connect(state_, &CookbookRecipeEditState::savingChanged, this, &CookbookRecipeEditScreen::refreshSaving);
    connect(state_, &CookbookRecipeEditState::titleErrorChanged, this, &CookbookRecipeEditScreen::refreshTitleError);
    // The signals only tell of later changes, so the starting look is set once by hand. Without
    // this the spinner would show beside the save button and the chips would ignore the recipe's
    // own tags.
    refreshChips();
    refreshSaving(false);
    refreshTitleError();
    // The coroutine starts running inside this call and goes on until its first wait, so cover_
    // must already exist. Until the picture arrives, or if there is no address, the area shows its
    // invitation.
    if (const std::optional<QString> address = state_->coverUrl(); address && !address->isEmpty())
        runInBackground(loadCover(*address), u"CookbookRecipeEditScreen.loadCover"_s, log::recipes());
}

CookbookRecipeEditScreen::~CookbookRecipeEditScreen() = default;

// Waits until the navigator is done with the screen. The result is the recipe that runSave() hands
// to close(); no result, or one that is not a Recipe, becomes nullopt, so a caller can read
// nullopt as nothing to take over. The screen itself is not touched after the wait.
QCoro::Task<std::optional<Recipe>> CookbookRecipeEditScreen::open(
    std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail)
{
    auto* screen = new CookbookRecipeEditScreen(std::move(recipe), std::move(repo), isCocktail);
    const std::optional<QVariant> result = co_await Navigator::instance().push(screen);
    if (!result || !result->canConvert<Recipe>())
        co_return std::nullopt;
    co_return result->value<Recipe>();
}

// Depends on neither the recipe nor the state, so a cocktail gets the same words as any other
// recipe. build() hands the list to the header.
std::vector<HelpSection> CookbookRecipeEditScreen::helpSections()
{
    return {
        {u"info"_s, u"Overview Tab"_s,
            u"Set the recipe title, number of servings, prep time, cook time, difficulty level, and cuisine type. "
            u"Tap the cover image area to add or replace a photo."_s},
        {u"format_list_bulleted"_s, u"Ingredients Tab"_s,
            u"Add ingredients one at a time using the form at the bottom. Tap \"Paste list\" to import a bulk list "
            u"\u2014 paste multiple lines of ingredient text and the app parses them automatically. Drag the handle "
            u"to reorder; swipe left to delete."_s},
        {u"format_list_numbered"_s, u"Method Tab"_s,
            u"Add step-by-step instructions. Each step can include an optional timer duration. Drag the handle to "
            u"reorder steps; swipe left to delete."_s},
        {u"eco"_s, u"Dietary & Allergens Tab"_s,
            u"Tag the recipe as vegetarian, vegan, gluten-free, dairy-free, nut-free, and more. These tags allow "
            u"others to filter the Global Cookbook by dietary requirements."_s},
        {u"save"_s, u"Saving"_s,
            u"Tap the tick (\u2713) in the header to save all changes across every tab. You can switch freely "
            u"between tabs before saving \u2014 unsaved changes are preserved while you navigate."_s},
    };
}

// Null for a label that has no chip. The label must match exactly, as it is the map's key.
Chip* CookbookRecipeEditScreen::tagChip(const QString& label) const
{
    const auto it = tagChips_.find(label);
    return it == tagChips_.end() ? nullptr : it->second;
}

// Like tagChip(), for the dietary chips that buildSettings() registers; null for an unknown label.
Chip* CookbookRecipeEditScreen::dietaryChip(const QString& label) const
{
    const auto it = dietaryChips_.find(label);
    return it == dietaryChips_.end() ? nullptr : it->second;
}

// Like tagChip(), for the allergen chips that buildSettings() registers; null for an unknown
// label.
Chip* CookbookRecipeEditScreen::allergenChip(const QString& label) const
{
    const auto it = allergenChips_.find(label);
    return it == allergenChips_.end() ? nullptr : it->second;
}

// Called once, from the constructor, after state_ is set. The pages are added in the order of the
// tab titles, because the same index selects the tab, the page and the state's Tab value; a new
// tab has to be put in the same place in all three.
void CookbookRecipeEditScreen::build()
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    saveButton_ = headerTextButton(u"check"_s, u"Save"_s, u"recipeEditSave"_s, actions);
    QFont bold = saveButton_->font();
    bold.setBold(true);
    saveButton_->setFont(bold);
    connect(saveButton_, &QToolButton::clicked, this, &CookbookRecipeEditScreen::save);
    row->addWidget(saveButton_);
    // Shares the row with the save button; refreshSaving() shows one and hides the other.
    savingSpinner_ = new Spinner(actions, 20);
    savingSpinner_->setObjectName(u"recipeEditSaving"_s);
    savingSpinner_->setColor(Qt::white);
    savingSpinner_->setToolTip(u"Saving"_s);
    row->addWidget(savingSpinner_);

    tabs_ = new QTabBar;
    tabs_->setObjectName(u"recipeEditTabs"_s);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    for (const QString& title : {u"Overview"_s, u"Ingredients"_s, u"Method"_s, u"Settings"_s})
        tabs_->addTab(title);
    // Connected only after the tabs are added: the first addTab() moves the current index from -1
    // to 0 and would otherwise report a tab change while the pages do not exist yet.
    connect(tabs_, &QTabBar::currentChanged, this,
        [this](int index) { state_->setCurrentTab(static_cast<CookbookRecipeEditState::Tab>(index)); });

    AppHeaderOptions options;
    options.title = state_->titleText();
    options.actions = {actions};
    options.bottom = tabs_;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(u"recipeEditPages"_s);
    layout->addWidget(pages_, 1);
    pages_->addWidget(buildOverview());

    // The tabs hand back their whole list after every change; they are
    // given the current lists again each time they are shown.
    QPointer<CookbookRecipeEditState> state(state_);
    // The callback holds a guarded pointer rather than the screen, so a call that comes while the
    // screen's children are being torn down finds null and does nothing.
    ingredients_ = new IngredientsTab(state_->ingredientList(), [state](const std::vector<RecipeIngredient>& items) {
        if (state)
            state->setIngredients(items);
    });
    pages_->addWidget(recipeEditTabPage(ingredients_));
    // Takes the ingredients along with the steps, but its callback hands back the steps alone.
    steps_ = new StepsTab(state_->stepList(), state_->ingredientList(), [state](const std::vector<RecipeStep>& steps) {
        if (state)
            state->setSteps(steps);
    });
    pages_->addWidget(recipeEditTabPage(steps_));
    pages_->addWidget(buildSettings());
    pages_->setCurrentIndex(CookbookRecipeEditState::overview);
}

// Each field is given its text before its signal is connected, so filling the form does not write
// back into the state as if the user had typed.
QWidget* CookbookRecipeEditScreen::buildOverview()
{
    auto* page = new QWidget;
    page->setObjectName(u"recipeEditOverview"_s);
    // The fields belong in the scrolling content and its column; page is only the outer widget
    // that goes into the stack.
    const ScrollPage scroll = makeScrollPage(page, QMargins(16, 16, 16, 24), 14, PageWidth::Form);
    QWidget* content = scroll.content;
    QVBoxLayout* column = scroll.column;
    const CookbookRecipeEditTexts& texts = state_->texts();

    cover_ = new RecipeEditCoverArea(content);
    connect(cover_, &QAbstractButton::clicked, this, &CookbookRecipeEditScreen::pickCover);
    column->addWidget(cover_);

    title_ = recipeEditLine(u"recipeEditTitle"_s, texts.title, content);
    titleError_ = new QLabel(content);
    titleError_->setObjectName(u"recipeEditTitleError"_s);
    setTextStyle(titleError_, TextRole::bodySmall);
    setTextTone(titleError_, TextTone::error);
    connect(title_, &QLineEdit::textChanged, state_, &CookbookRecipeEditState::setTitle);
    column->addWidget(recipeEditLabelled(u"Title *"_s, title_, content, titleError_));

    description_ = recipeEditLines(u"recipeEditDescription"_s, texts.description, 3, content);
    // QPlainTextEdit's signal carries no text, unlike QLineEdit's, so the lambda reads the whole
    // text back from the field.
    connect(description_, &QPlainTextEdit::textChanged, this,
        [this] { state_->setDescription(description_->toPlainText()); });
    column->addWidget(recipeEditLabelled(u"Description"_s, description_, content));

    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    servings_ = recipeEditNumber(u"recipeEditServings"_s, texts.servings, content);
    connect(servings_, &QLineEdit::textChanged, state_, &CookbookRecipeEditState::setServings);
    numbers->addWidget(recipeEditLabelled(u"Servings"_s, servings_, content), 1);
    prep_ = recipeEditNumber(u"recipeEditPrep"_s, texts.prepMinutes, content);
    connect(prep_, &QLineEdit::textChanged, state_, &CookbookRecipeEditState::setPrepMinutes);
    numbers->addWidget(recipeEditLabelled(u"Prep (mins)"_s, prep_, content), 1);
    // A cocktail has no cook time to show; a stored one is saved unchanged.
    if (!state_->isCocktail()) {
        // Assigned for food recipes only, so code that uses cook_ has to allow for a cocktail,
        // where no such field is made.
        cook_ = recipeEditNumber(u"recipeEditCook"_s, texts.cookMinutes, content);
        connect(cook_, &QLineEdit::textChanged, state_, &CookbookRecipeEditState::setCookMinutes);
        numbers->addWidget(recipeEditLabelled(u"Cook (mins)"_s, cook_, content), 1);
    }
    column->addLayout(numbers);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    cuisine_ = recipeEditChoiceBox(u"recipeEditCuisine"_s, state_->cuisineChoices(), state_->cuisine(), content);
    connect(cuisine_, &QComboBox::currentIndexChanged, this, [this] { state_->setCuisine(recipeEditChosen(cuisine_)); });
    choices->addWidget(recipeEditLabelled(state_->cuisineLabel(), cuisine_, content), 1);
    difficulty_ = recipeEditChoiceBox(
        u"recipeEditDifficulty"_s, state_->difficultyChoices(), state_->difficulty(), content);
    connect(difficulty_, &QComboBox::currentIndexChanged, this,
        [this] { state_->setDifficulty(recipeEditChosen(difficulty_)); });
    choices->addWidget(recipeEditLabelled(u"Difficulty"_s, difficulty_, content), 1);
    column->addLayout(choices);

    source_ = recipeEditLine(u"recipeEditSource"_s, texts.source, content);
    connect(source_, &QLineEdit::textChanged, state_, &CookbookRecipeEditState::setSource);
    column->addWidget(recipeEditLabelled(u"Source / URL"_s, source_, content));

    notes_ = recipeEditLines(u"recipeEditNotes"_s, texts.notes, 4, content);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { state_->setNotes(notes_->toPlainText()); });
    column->addWidget(recipeEditLabelled(u"Notes"_s, notes_, content));

    column->addWidget(recipeEditHeading(state_->tagHeading(), content));
    auto* tagRow = new WrapRow(8, content);
    for (const QString& label : state_->tagChips()) {
        auto* chip = new FilterChip(label);
        chip->setCheckable(true);
        // Uses clicked() because Qt does not send it when a button's checked state is set from
        // code, so such a change does not come back as another toggle. The label is captured by
        // value, since the loop's reference ends here.
        connect(chip, &QAbstractButton::clicked, this, [this, label] { state_->toggleTag(label); });
        tagRow->add(chip);
        tagChips_[label] = chip;
    }
    column->addWidget(tagRow);
    column->addStretch(1);
    return page;
}

QWidget* CookbookRecipeEditScreen::buildSettings()
{
    auto* page = new QWidget;
    page->setObjectName(u"recipeEditSettings"_s);
    const ScrollPage scroll = makeScrollPage(page, QMargins(16, 16, 16, 24), 12, PageWidth::Form);
    QWidget* content = scroll.content;
    QVBoxLayout* column = scroll.column;

    // Fixed light tints with dark text, readable in every theme.
    const auto group = [&](const QString& heading, const QStringList& labels, const QColor& fill, const QColor& ink,
                           std::map<QString, Chip*>& chips, void (CookbookRecipeEditState::*toggle)(const QString&)) {
        // One heading and one row of chips per call. The map and the member function pointer are
        // what tie a group to its part of the state.
        column->addWidget(recipeEditHeading(heading, content));
        auto* row = new WrapRow(8, content);
        for (const QString& label : labels) {
            auto* chip = new FilterChip(label);
            chip->setCheckable(true);
            chip->setSelectedColors(fill, ink);
            // This lambda outlives buildSettings(), so it copies the label and the member pointer;
            // capturing by reference, as the group lambda around it does, would leave them
            // dangling.
            connect(chip, &QAbstractButton::clicked, this, [this, label, toggle] { (state_->*toggle)(label); });
            row->add(chip);
            chips[label] = chip;
        }
        column->addWidget(row);
    };
    // Green for what a recipe is suited to, red for what it contains. The colours apply to a
    // selected chip.
    group(u"Dietary"_s, CookbookRecipeEditState::dietaryChips(), QColor(0xC8, 0xE6, 0xC9), QColor(0x1B, 0x5E, 0x20),
        dietaryChips_, &CookbookRecipeEditState::toggleDietary);
    column->addSpacing(8);
    group(u"Allergens (UK 14)"_s, CookbookRecipeEditState::allergenChips(), QColor(0xFF, 0xCD, 0xD2),
        QColor(0xB7, 0x1C, 0x1C), allergenChips_, &CookbookRecipeEditState::toggleAllergen);
    column->addStretch(1);
    return page;
}

// Reached from the state's currentTabChanged, whether the user clicked a tab or the state moved by
// itself. In the first case the bar already stands on the tab and only the page follows.
void CookbookRecipeEditScreen::showTab(int tab)
{
    // Refilled before the page is shown. The method tab needs this most, because the ingredients
    // may have been changed on their own tab since the steps were last shown.
    if (tab == CookbookRecipeEditState::ingredients)
        ingredients_->setItems(state_->ingredientList());
    else if (tab == CookbookRecipeEditState::method)
        steps_->setLists(state_->stepList(), state_->ingredientList());
    pages_->setCurrentIndex(tab);
    // Moving the bar sends its currentChanged, which calls the state's setCurrentTab() again with
    // the tab it already has. The check keeps the bar from being set when it is already there.
    if (tabs_->currentIndex() != tab)
        tabs_->setCurrentIndex(tab);
}

// Sets each chip from the state's lists instead of tracking single toggles, so it can be called at
// any time after build(). Labels are compared exactly, case included. A value without a chip is
// simply not shown; the state's list is not altered.
void CookbookRecipeEditScreen::refreshChips()
{
    const auto sync = [](const std::map<QString, Chip*>& chips, const QStringList& values) {
        for (const auto& [label, chip] : chips)
            chip->setSelected(values.contains(label));
    };
    sync(tagChips_, state_->tags());
    sync(dietaryChips_, state_->dietaryFlags());
    sync(allergenChips_, state_->allergens());
}

void CookbookRecipeEditScreen::refreshCover()
{
    // cover_ is declared in the header, which does not know the class local to this file;
    // buildOverview() puts a RecipeEditCoverArea there, and the cast relies on that.
    auto* area = static_cast<RecipeEditCoverArea*>(cover_);
    QPixmap picture;
    if (const std::optional<QByteArray>& picked = state_->pickedCover())
        picture.loadFromData(*picked);
    // Reached with a null picture when nothing was picked or the picked bytes could not be
    // decoded; the stored cover then takes its place. If that is null too, the area shows its
    // invitation.
    if (picture.isNull())
        picture = storedCover_;
    area->setPicture(picture);
}

// Hiding the button also means it cannot be clicked a second time while a save is running.
void CookbookRecipeEditScreen::refreshSaving(bool saving)
{
    saveButton_->setVisible(!saving);
    savingSpinner_->setVisible(saving);
}

void CookbookRecipeEditScreen::refreshTitleError()
{
    const QString error = state_->titleError();
    titleError_->setText(error);
    titleError_->setVisible(!error.isEmpty());
    // Only a present error takes the focus, so clearing the message does not pull the cursor away
    // from another field.
    if (!error.isEmpty())
        title_->setFocus(Qt::OtherFocusReason);
}

// Returns as soon as runSave() reaches its first wait; the save then carries on through the event
// loop.
void CookbookRecipeEditScreen::save()
{
    runInBackground(runSave(), u"CookbookRecipeEditScreen.save"_s, log::recipes());
}

void CookbookRecipeEditScreen::pickCover()
{
    runInBackground(runPickCover(), u"CookbookRecipeEditScreen.pickCover"_s, log::recipes());
}

// An empty result leaves the form open with the edits still in the state, so the user can correct
// them and try again. With a recipe it is first announced through saved() and then becomes the
// screen's result.
QCoro::Task<> CookbookRecipeEditScreen::runSave()
{
    QPointer<CookbookRecipeEditScreen> self(this);
    QPointer<CookbookRecipeEditState> state(state_);
    const std::optional<Recipe> result = co_await state->save();
    if (!self || !result)
        co_return;
    emit saved(*result);
    // Checked a second time because a slot connected to saved() runs inside the emit and may
    // delete the screen.
    if (self)
        Navigator::instance().close(this, QVariant::fromValue(*result));
}

QCoro::Task<> CookbookRecipeEditScreen::runPickCover()
{
    QPointer<CookbookRecipeEditScreen> self(this);
    ImagePickOptions options;
    options.jpegQuality = 80;
    // Nothing picked leaves the cover as it was. The screen may also be gone by the time the
    // picker returns, hence the check before state_ is used.
    const std::optional<QByteArray> picked = co_await pickImage(this, ImageSource::gallery, options);
    if (!self || !picked)
        co_return;
    // The area is not painted from here: the state's coverChanged calls refreshCover(), which
    // decodes these bytes.
    state_->setPickedCover(*picked);
}

// Takes the address by value, because the constructor's own copy is gone long before the bytes
// arrive.
QCoro::Task<> CookbookRecipeEditScreen::loadCover(QString address)
{
    QPointer<CookbookRecipeEditScreen> self(this);
    const QByteArray bytes = co_await loadAddressBytes(std::move(address));
    if (!self)
        co_return;
    QPixmap picture;
    // Empty or undecodable bytes end here, and the area keeps what it shows.
    if (!picture.loadFromData(bytes))
        co_return;
    // Kept apart from the picked picture. If the user picks one while this is loading,
    // refreshCover() still prefers theirs, so a late download does not replace it on screen.
    storedCover_ = picture;
    refreshCover();
}

} // namespace orvello
