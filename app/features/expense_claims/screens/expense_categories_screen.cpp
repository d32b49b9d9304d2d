/*
 * Shows the claim categories as a column of cards under a mileage rate banner, and turns clicks,
 * drags and two dialogs into calls on ExpenseCategoriesState. The state owns the data: a row only
 * signals what was asked for, the screen passes it on with the row's current position, and the
 * state's changed() signal leads to redraw(), which refreshes the page, the banner and the rows.
 * Loading begins at the first show, and a spinner page stands in until it succeeds. The dialogs
 * are coroutines that check that the screen still exists before they touch the state.
 */
#include "app/features/expense_claims/screens/expense_categories_screen.h"

#include "app/shared/widgets/toggle_switch.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/keyed_card_column.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The banner's blues, as the help text calls it "the blue banner".
const QColor kExpenseCategoriesBannerBackground(0xE3, 0xF2, 0xFD);
const QColor kExpenseCategoriesBannerText(0x15, 0x65, 0xC0);
// Fixed rather than taken from the theme: it colours the glyph of a category that is switched off,
// and the drag handle.
const QColor kExpenseCategoriesGrey(0x9E, 0x9E, 0x9E);
const QColor kExpenseCategoriesLightGrey(0xEE, 0xEE, 0xEE);

// The button shows only an icon, so the tip also serves as its accessible name; without it a
// screen reader would have no text to read.
QToolButton* expenseCategoriesRowButton(const QString& objectName, const QString& iconName, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Capitalises each word as it is typed, as the field is asked to: a letter
// typed at the start of a word becomes a capital. Pasted text is kept as it
// is, and so is a letter the person goes back to change.
void expenseCategoriesCapitaliseWords(QLineEdit* field)
{
    // textEdited comes from the person's edits and not from setText(), so the correction made
    // below does not call this handler again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        // Only the character just before the cursor counts. Typing the f of "hotel f" leaves the
        // cursor at 7, so `at` is 6, and the space at 5 makes it the start of a word: the text
        // becomes "hotel F". After pasting "hotel" the character is the l, which follows another
        // letter, so nothing changes.
        const int at = field->cursorPosition() - 1;
        if (at < 0 || at >= text.size() || !text[at].isLower())
            return;
        if (at > 0 && !text[at - 1].isSpace())
            return;
        QString capitalised = text;
        capitalised[at] = text[at].toUpper();
        field->setText(capitalised);
        // setText() moves the cursor to the end; this puts it back behind the new capital, so that
        // typing in the middle of a name goes on from there.
        field->setCursorPosition(at + 1);
    });
}

// The mileage banner: a light blue band that opens the rate dialog on a
// click, Enter or Space, its height that of what it holds.
class ExpenseCategoriesBanner : public QAbstractButton {
public:
    explicit ExpenseCategoriesBanner(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The width may grow with the page, while the fixed vertical policy keeps the height at
        // what sizeHint() gives.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The layout is installed after construction, so a fixed size answers until then; afterwards
    // the icons, the text and their margins decide.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 44); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline appears only with the focus, which shows keyboard users where they are.
        p.setPen(hasFocus() ? QPen(kExpenseCategoriesBannerText, 2) : QPen(Qt::NoPen));
        p.setBrush(isDown() ? kExpenseCategoriesBannerBackground.darker(105) : kExpenseCategoriesBannerBackground);
        // The inset makes room for the focus outline: a pen 2 wide is centred on the edge, so an
        // edge at 1 is painted from 0 to 2 and is not cut off by the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
};

QLabel* expenseCategoriesFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"fieldLabel"_s);
    return label;
}

} // namespace

// ---- A row ----

ExpenseCategoryRow::ExpenseCategoryRow(QWidget* parent)
    : Card(parent)
{
    // Lets the card itself take the focus by Tab or click, apart from the buttons it holds.
    setFocusPolicy(Qt::StrongFocus);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 8, 8);
    line->setSpacing(12);

    avatar_ = new QLabel(this);
    avatar_->setObjectName(u"categoryAvatar"_s);
    avatar_->setFixedSize(40, 40);
    avatar_->setAlignment(Qt::AlignCenter);
    // The label draws an icon as a character of the icon font, so setCategory() gives it a glyph
    // as its text.
    avatar_->setFont(iconFont(18));
    line->addWidget(avatar_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    name_ = new QLabel(this);
    name_->setObjectName(u"categoryName"_s);
    // The name is typed by the person; as plain text, a name such as "<b>Food</b>" is shown as
    // written and not read as markup.
    name_->setTextFormat(Qt::PlainText);
    setTextStyle(name_, TextRole::bodyLarge);
    texts->addWidget(name_);
    mileage_ = new QLabel(u"Mileage"_s, this);
    mileage_->setObjectName(u"categoryMileage"_s);
    mileage_->setStyleSheet(u"font-size: 11px;"_s);
    setTextTone(mileage_, TextTone::muted);
    texts->addWidget(mileage_);
    // The stretch gives the texts all the spare width, which keeps the buttons, the switch and the
    // handle lined up at the right edge whatever the length of the name.
    line->addLayout(texts, 1);

    up_ = expenseCategoriesRowButton(u"moveUpButton"_s, u"keyboard_arrow_up"_s, u"Move up"_s, this);
    down_ = expenseCategoriesRowButton(u"moveDownButton"_s, u"keyboard_arrow_down"_s, u"Move down"_s, this);
    line->addWidget(up_);
    line->addWidget(down_);
    // The row does not know its own position, so it passes clicks on as signals, and makeRow()
    // connects them to code that looks the position up.
    connect(up_, &QToolButton::clicked, this, &ExpenseCategoryRow::moveUpRequested);
    connect(down_, &QToolButton::clicked, this, &ExpenseCategoryRow::moveDownRequested);
    auto* actions = new RowActions(this);
    actions->addButton(up_);
    actions->addButton(down_);

    switch_ = new ToggleSwitch(this);
    switch_->setObjectName(u"categorySwitch"_s);
    line->addWidget(switch_);
    // The state decides; the switch shows what it decided on the redraw.
    connect(switch_, &QAbstractButton::clicked, this, &ExpenseCategoryRow::toggleRequested);

    handle_ = iconLabel(u"drag_handle"_s, 22, kExpenseCategoriesGrey, this);
    handle_->setObjectName(u"dragHandle"_s);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->setToolTip(u"Drag to reorder"_s);
    line->addWidget(handle_);
}

// Fills the row from the category and may run many times on the same row, so it sets both outcomes
// of each choice: a row switched back on must lose its grey again. `first` and `last` describe the
// row's place in the list.
void ExpenseCategoryRow::setCategory(const ExpenseCategory& category, bool first, bool last)
{
    id_ = category.id;
    setObjectName(u"categoryRow_"_s + category.id);
    const ColorScheme& colors = AppThemes::current().colors;
    const QColor glyph = category.isActive ? colors.primary : kExpenseCategoriesGrey;
    const QColor disc = category.isActive ? colors.primaryContainer : kExpenseCategoriesLightGrey;
    avatar_->setText(iconGlyph(category.icon()));
    // The radius is half of the avatar's fixed 40 by 40 size, which makes the background a full
    // circle. The selector uses the object name given in the constructor, so the two must stay the
    // same.
    avatar_->setStyleSheet(u"QLabel#categoryAvatar { color: %1; background: %2; border-radius: 20px; }"_s.arg(
        cssColor(glyph), cssColor(disc)));
    name_->setText(category.name);
    setTextTone(name_, category.isActive ? TextTone::normal : TextTone::muted);
    mileage_->setVisible(category.isMileage);
    // A click has already flipped the switch by itself; this sets it to what the state holds.
    // setChecked() does not emit clicked, so no new toggle request follows from a redraw.
    switch_->setChecked(category.isActive);
    // The text names what a click will do, not the present state: an active category called Hotel
    // reads "Turn off Hotel".
    const QString onOff = category.isActive ? u"Turn off "_s : u"Turn on "_s;
    switch_->setToolTip(onOff + category.name);
    switch_->setAccessibleName(onOff + category.name);
    // The ends of the list have nowhere further to go; a list of one category gets both buttons
    // disabled.
    up_->setEnabled(!first);
    down_->setEnabled(!last);
}

// ---- The screen ----

ExpenseCategoriesScreen::ExpenseCategoriesScreen(QWidget* parent)
    : ExpenseCategoriesScreen(ExpenseRepository(), parent)
{
}

// The order matters: the widgets must exist before redraw() fills them, and the last call shows
// the loading page before the state has sent any signal. The state is a child of the screen and is
// deleted with it.
ExpenseCategoriesScreen::ExpenseCategoriesScreen(ExpenseRepository repository, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"expenseCategoriesScreen"_s);
    state_ = new ExpenseCategoriesState(repository, this);
    build();
    connect(state_, &ExpenseCategoriesState::changed, this, &ExpenseCategoriesScreen::redraw);
    redraw();
}

ExpenseCategoriesScreen::~ExpenseCategoriesScreen() = default;

void ExpenseCategoriesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, so the flag limits loading to the first
    // one. setStartsOnShow(false) has to be called before that to have an effect.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

// Creates the widgets once; redraw() later changes only their contents. The loading page must be
// added first and the content page second, because redraw() selects them by the indexes 0 and 1.
void ExpenseCategoriesScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    // While loading: the progress indicator alone, without the header.
    auto* loading = new QWidget(pages_);
    auto* loadingLayout = new QVBoxLayout(loading);
    spinner_ = new Spinner(loading);
    spinner_->setObjectName(u"expenseCategoriesSpinner"_s);
    loadingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(loading);

    auto* content = new QWidget(pages_);
    pages_->addWidget(content);
    add_ = headerActionButton(u"add"_s, u"Add category"_s, u"addCategoryButton"_s);
    // The handlers below hold this guarded pointer, which turns null when the screen is destroyed,
    // and test it before use.
    const QPointer<ExpenseCategoriesScreen> self(this);
    connect(add_, &QToolButton::clicked, this, [self] {
        if (self)
            runInBackground(self->addCustomCategory(), u"ExpenseCategoriesScreen.addCustomCategory"_s);
    });
    AppHeaderOptions options;
    options.title = u"Expense Categories"_s;
    options.actions = {add_};
    options.helpSections = ExpenseCategoriesState::helpSections();
    header_ = new AppHeader(std::move(options), content);
    const ScrollPage page = makeScrollPage(content, header_, QMargins(16, 12, 16, 24), 8, PageWidth::List);

    banner_ = new ExpenseCategoriesBanner(page.content);
    banner_->setObjectName(u"mileageRateBanner"_s);
    banner_->setToolTip(u"Change the mileage rate"_s);
    banner_->setAccessibleName(u"Mileage rate"_s);
    auto* bannerLine = new QHBoxLayout(banner_);
    bannerLine->setContentsMargins(16, 10, 12, 10);
    bannerLine->setSpacing(10);
    QLabel* car = iconLabel(u"directions_car"_s, 20, kExpenseCategoriesBannerText, banner_);
    bannerLine->addWidget(car);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(u"mileageRateText"_s);
    bannerText_->setStyleSheet(u"color: %1; font-size: 13px; background: transparent;"_s.arg(
        cssColor(kExpenseCategoriesBannerText)));
    bannerLine->addWidget(bannerText_, 1);
    QLabel* edit = iconLabel(u"edit"_s, 16, kExpenseCategoriesBannerText, banner_);
    bannerLine->addWidget(edit);
    // Mouse events pass through the icons and the text to the banner beneath, so the whole band
    // acts as one button.
    for (QLabel* part : {car, bannerText_, edit})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(banner_, &QAbstractButton::clicked, this, [self] {
        if (self)
            runInBackground(self->editMileageRate(), u"ExpenseCategoriesScreen.editMileageRate"_s);
    });
    page.column->addWidget(banner_);

    hint_ = new QLabel(u"Drag to reorder · Toggle to enable/disable"_s, page.content);
    hint_->setObjectName(u"expenseCategoriesHint"_s);
    hint_->setStyleSheet(u"font-size: 12px;"_s);
    setTextTone(hint_, TextTone::muted);
    hint_->setContentsMargins(4, 4, 0, 4);
    page.column->addWidget(hint_);

    column_ = new QWidget(page.content);
    column_->setObjectName(u"expenseCategoriesList"_s);
    auto* cardsLayout = new QVBoxLayout(column_);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(8);
    page.column->addWidget(column_);
    page.column->addStretch(1);
    cards_ = new KeyedCardColumn(column_, cardsLayout, page.scroll);
    // Both positions go to reorder() unchanged, so `to` has to be counted with the dragged row
    // still in place, as reorder() expects.
    cards_->setOnDrop([self](int from, int to) {
        if (self)
            self->state_->reorder(from, to);
    });
}

std::vector<ExpenseCategoryRow*> ExpenseCategoriesScreen::rows() const { return cards_->cards<ExpenseCategoryRow>(); }

// Creates an empty row and connects it; redraw() fills it through setCategory(). The handlers hold
// the row and ask for its position at the click, because a row is kept while the list around it is
// reordered, and a position stored here would go stale.
ExpenseCategoryRow* ExpenseCategoriesScreen::makeRow()
{
    auto* row = new ExpenseCategoryRow(column_);
    const QPointer<ExpenseCategoriesScreen> self(this);
    const QPointer<ExpenseCategoryRow> card(row);
    connect(row, &ExpenseCategoryRow::toggleRequested, this, [self, card] {
        if (self && card)
            self->state_->toggleActive(self->cards_->rowOf(card));
    });
    connect(row, &ExpenseCategoryRow::moveUpRequested, this, [self, card] {
        if (!self || !card)
            return;
        const int at = self->cards_->rowOf(card);
        // A move towards the front needs no correction: row 2 asks for 1 and lands at 1. From row
        // 0 the target is -1, which reorder() ignores.
        self->state_->reorder(at, at - 1);
    });
    connect(row, &ExpenseCategoryRow::moveDownRequested, this, [self, card] {
        if (!self || !card)
            return;
        const int at = self->cards_->rowOf(card);
        // The target is counted before the row is taken out, so one step down is 2 more: row 1
        // asks for 3, and reorder() turns that into 2. With 1 more the row would stay where it is.
        self->state_->reorder(at, at + 2);
    });
    return row;
}

// Brings the widgets in line with the state after every change. While loading the list is still
// empty, so the column gets no rows.
void ExpenseCategoriesScreen::redraw()
{
    pages_->setCurrentIndex(state_->isLoading() ? 0 : 1);
    bannerText_->setText(state_->mileageBannerText());
    // Rows are kept by id; a damaged stored list may hold an id twice, and
    // each copy still needs a row of its own.
    using Keyed = std::pair<QString, ExpenseCategory>;
    std::vector<Keyed> keyed;
    QHash<QString, int> seen;
    for (const ExpenseCategory& category : state_->categories()) {
        // A new id starts at 0 and keeps its plain form, and later copies get a number: three
        // entries with the id "food" become "food", "food#1" and "food#2".
        const int copy = seen[category.id]++;
        keyed.emplace_back(copy ? category.id + u'#' + QString::number(copy) : category.id, category);
    }
    cards_->update(
        keyed, [](const Keyed& item) { return item.first; }, [this](const Keyed&) { return makeRow(); },
        [](ExpenseCategoryRow* row, const Keyed& item, bool first, bool last) { row->setCategory(item.second, first, last); });
}

// Asks for the rate in a dialog and hands the raw text to the state, which does the checking. Text
// that is no valid rate, such as "abc", therefore closes the dialog and leaves the rate as it was.
QCoro::Task<> ExpenseCategoriesScreen::editMileageRate()
{
    QPointer<ExpenseCategoriesScreen> self(this);
    auto* dialog = new AppDialog(u"Mileage rate"_s, this);
    dialog->setObjectName(u"mileageRateDialog"_s);
    auto* body = new QWidget;
    body->setMinimumWidth(360);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(expenseCategoriesFieldLabel(u"Pence per mile"_s, body));
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* field = new QLineEdit(state_->mileageRateFieldText(), body);
    field->setObjectName(u"mileageRateField"_s);
    field->setAccessibleName(u"Pence per mile"_s);
    // This only suggests a suitable on-screen keyboard; it does not stop other characters from
    // being typed.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->addWidget(field, 1);
    auto* suffix = new QLabel(u"p/mile"_s, body);
    setTextTone(suffix, TextTone::muted);
    line->addWidget(suffix);
    column->addLayout(line);
    auto* hint = new QLabel(u"HMRC rate: 45p for first 10,000 miles"_s, body);
    hint->setObjectName(u"mileageRateHint"_s);
    setTextStyle(hint, TextRole::bodySmall);
    setTextTone(hint, TextTone::muted);
    column->addWidget(hint);
    dialog->setBody(body);
    // Cancel gives an empty result, which the check after the wait tells apart from a text, even a
    // blank one.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    dialog->addButton(u"Save"_s, ButtonVariant::filled, [dialog, field] { dialog->finishWith(field->text()); })
        ->setObjectName(u"saveButton"_s);
    connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] { dialog->finishWith(field->text()); });
    field->setFocus();
    // With the present rate selected, typing replaces it at once.
    field->selectAll();
    const std::optional<QString> text = co_await showAppDialog<QString>(dialog);
    // The screen may have been destroyed while the dialog was open, so `self` has to be tested
    // before the state is reached through it.
    if (!self || !text)
        co_return;
    co_await self->state_->editMileageRate(*text);
}

// Works like editMileageRate(), but the dialog returns two values. A blank name is not refused
// here: the dialog closes and the state adds nothing.
QCoro::Task<> ExpenseCategoriesScreen::addCustomCategory()
{
    QPointer<ExpenseCategoriesScreen> self(this);
    auto* dialog = new AppDialog(u"Add category"_s, this);
    dialog->setObjectName(u"addCategoryDialog"_s);
    auto* body = new QWidget;
    body->setMinimumWidth(360);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(expenseCategoriesFieldLabel(u"Category name *"_s, body));
    auto* name = new QLineEdit(body);
    name->setObjectName(u"categoryNameField"_s);
    name->setAccessibleName(u"Category name"_s);
    expenseCategoriesCapitaliseWords(name);
    column->addWidget(name);
    column->addSpacing(8);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(u"Mileage category"_s, body);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    auto* subtitle = new QLabel(u"Amount calculated from miles × rate"_s, body);
    setTextStyle(subtitle, TextRole::bodySmall);
    setTextTone(subtitle, TextTone::muted);
    texts->addWidget(subtitle);
    switchRow->addLayout(texts, 1);
    auto* mileage = new ToggleSwitch(body);
    mileage->setObjectName(u"mileageCategorySwitch"_s);
    mileage->setAccessibleName(u"Mileage category"_s);
    switchRow->addWidget(mileage);
    column->addLayout(switchRow);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // Shared by the Add button and the Enter key, so both give the same result. The name and the
    // switch are read when it runs, not when it is created, and the map's keys must match those
    // read after the wait.
    const auto finish = [dialog, name, mileage] {
        QVariantMap result;
        result.insert(u"name"_s, name->text());
        result.insert(u"isMileage"_s, mileage->isChecked());
        dialog->finishWith(result);
    };
    dialog->addButton(u"Add"_s, ButtonVariant::filled, finish)->setObjectName(u"addButton"_s);
    connect(name, &QLineEdit::returnPressed, dialog, finish);
    name->setFocus();
    const std::optional<QVariantMap> result = co_await showAppDialog<QVariantMap>(dialog);
    if (!self || !result)
        co_return;
    co_await self->state_->addCategory(result->value(u"name"_s).toString(), result->value(u"isMileage"_s).toBool());
}

} // namespace orvello
