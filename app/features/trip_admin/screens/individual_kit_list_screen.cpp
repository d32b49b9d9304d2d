/*
 * Shows the person's own kit and the suggested list as two tabs under one header. Clicks start
 * coroutines on the state, and its signals make the show methods redraw; rows are rebuilt whole
 * instead of being updated in place. build() has to run before the signals are connected and the
 * show methods are first called, since these use the widgets it creates. The paste and add buttons
 * serve both tabs and pick their action from the state's current tab. The add button lies outside
 * the layouts and is placed by hand.
 */
#include "app/features/trip_admin/screens/individual_kit_list_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The empty space under a list's last card, so the floating button covers
// nothing.
constexpr int kIndividualKitListTail = 80;

// Empties a section layout before its rows are built again. takeAt hands over the layout item but
// not its widget, so the two are disposed of separately.
void clearIndividualKitLayout(QVBoxLayout* layout)
{
    // Later: the button that caused the change may be inside.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A widget waiting for deleteLater stays a visible child until the event loop runs,
            // and would be painted together with the new rows.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Shown at once: a layout would show a row added to a page already on
// screen only once the event loop next runs, a frame without it.
void addIndividualKitRow(QVBoxLayout* layout, QWidget* row)
{
    layout->addWidget(row);
    row->show();
}

// Builds a page with a large icon over a text. The page takes over the label, so callers may
// create it without a parent and keep a pointer to it.
QWidget* individualKitEmptyState(const QString& iconName, QLabel* text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(12);
    // With the stretch of 2 at the end, the content sits above the middle: of 300 spare pixels,
    // 100 go above it and 200 below.
    column->addStretch(1);
    QLabel* glyph = iconLabel(iconName, 64, AppThemes::current().colors.outline, page);
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    text->setParent(page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextStyle(text, TextRole::bodyLarge);
    setTextTone(text, TextTone::muted);
    column->addWidget(text);
    column->addStretch(2);
    return page;
}

QWidget* individualKitWaiting(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(u"kitWaiting"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 48, 24, 24);
    column->addWidget(new Spinner(page), 0, Qt::AlignHCenter | Qt::AlignTop);
    // Takes up the remaining height, so the spinner stays near the top.
    column->addStretch(1);
    return page;
}

QToolButton* individualKitRowButton(const QString& iconName, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, color));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as the name a screen reader
    // speaks.
    button->setAccessibleName(tip);
    return button;
}

// The item's title over its notes, which are left out when empty; the
// title, for the caller to mark.
QLabel* addIndividualKitTexts(
    QHBoxLayout* row, const QString& titleText, const std::optional<QString>& notesText, QWidget* parent)
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(titleText, parent);
    title->setObjectName(u"kitItemTitle"_s);
    // Titles are typed by people; as plain text, something like "<b>" is shown as written and not
    // read as markup. The same holds for the notes below.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    if (notesText && !notesText->isEmpty()) {
        auto* notes = new QLabel(*notesText, parent);
        notes->setObjectName(u"kitItemNotes"_s);
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        setTextStyle(notes, TextRole::bodySmall);
        setTextTone(notes, TextTone::muted);
        texts->addWidget(notes);
    }
    // The stretch gives the texts the spare width, which pushes whatever is added to the row later
    // to its end.
    row->addLayout(texts, 1);
    return title;
}

// Edit and a red bin at the row's end, which also stand in the row's menu,
// the bin on the Delete key. `context` ends the clicks' calls with it.
void addIndividualKitEditRemove(QHBoxLayout* row, QWidget* parent, QObject* context, const std::function<void()>& onEdit,
    const std::function<void()>& onRemove)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QToolButton* edit = individualKitRowButton(u"edit"_s, u"Edit"_s, colors.onSurfaceVariant, parent);
    edit->setObjectName(u"kitEditButton"_s);
    QObject::connect(edit, &QToolButton::clicked, context, onEdit);
    row->addWidget(edit);
    QToolButton* remove = individualKitRowButton(u"delete_outline"_s, u"Remove"_s, colors.error, parent);
    remove->setObjectName(u"kitDeleteButton"_s);
    QObject::connect(remove, &QToolButton::clicked, context, onRemove);
    row->addWidget(remove);
    // Made after both buttons exist, since it is handed the buttons themselves.
    auto* actions = new RowActions(parent);
    actions->addButton(edit);
    actions->addButton(remove, RowActions::Button{QKeySequence(QKeySequence::Delete), true});
}

} // namespace

// The state is created without a parent here; the constructor delegated to adopts it.
IndividualKitListScreen::IndividualKitListScreen(QString groupId, QString groupName, bool isAdmin, QWidget* parent)
    : IndividualKitListScreen(new IndividualKitListState(std::move(groupId), std::move(groupName), isAdmin), parent)
{
}

// Takes ownership of the state by becoming its parent, so a caller must not delete it or pass it
// to a second screen.
IndividualKitListScreen::IndividualKitListScreen(IndividualKitListState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(u"IndividualKitListScreen"_s);
    state_->setParent(this);
    state_->setPrompts(defaultIndividualKitListPrompts(this));
    build();
    connect(state_, &IndividualKitListState::tabChanged, this, &IndividualKitListScreen::showTab);
    connect(state_, &IndividualKitListState::personalChanged, this, &IndividualKitListScreen::showPersonal);
    // The packed toggle leads to the same method as a change of items, because showPersonal draws
    // both the toggle's look and the rows.
    connect(state_, &IndividualKitListState::packedToBottomChanged, this, &IndividualKitListScreen::showPersonal);
    connect(state_, &IndividualKitListState::suggestedChanged, this, &IndividualKitListScreen::showSuggested);
    connect(state_, &IndividualKitListState::loadErrorChanged, this, &IndividualKitListScreen::showLoadError);
    // Signals report later changes alone, so the state as it stands now is drawn once by hand.
    // showTab comes last and also places the add button.
    showPersonal();
    showSuggested();
    showLoadError();
    showTab();
}

IndividualKitListScreen::~IndividualKitListScreen() = default;

// A button's slot can't await a coroutine, so the task is handed on here, with a label that names
// the call it came from.
void IndividualKitListScreen::run(QCoro::Task<> task, const QString& where)
{
    runInBackground(std::move(task), where);
}

void IndividualKitListScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tab bar and the two action buttons are made without a parent and go to the header
    // through its options below.
    tabs_ = new QTabBar;
    tabs_->setObjectName(u"kitListTabs"_s);
    tabs_->addTab(u"My Kit"_s);
    tabs_->addTab(u"Suggested"_s);
    tabs_->setExpanding(true);
    tabs_->setDocumentMode(true);

    packedToggle_ = headerActionButton(u"vertical_align_bottom"_s, state_->packedToggleTooltip(), u"kitPackedToggle"_s);
    connect(packedToggle_, &QToolButton::clicked, this,
        [this] { run(state_->togglePackedToBottom(), u"IndividualKitListState.togglePackedToBottom"_s); });
    paste_ = headerActionButton(u"content_paste"_s, u"Paste items"_s, u"kitPasteButton"_s);
    paste_->setAccessibleName(u"Paste items"_s);
    connect(paste_, &QToolButton::clicked, this, [this] {
        // The tab is read at the click, not when the connection is made, so one button serves both
        // lists.
        if (state_->tab() == IndividualKitListState::Tab::myKit)
            run(state_->pastePersonalItems(), u"IndividualKitListState.pastePersonalItems"_s);
        else
            run(state_->pasteSuggestedItems(), u"IndividualKitListState.pasteSuggestedItems"_s);
    });

    AppHeaderOptions options;
    options.title = IndividualKitListState::titleText(state_->groupName());
    options.bottom = tabs_;
    options.actions = {packedToggle_, paste_};
    options.helpSections = IndividualKitListState::helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    loadError_ = new QLabel(this);
    loadError_->setObjectName(u"kitLoadError"_s);
    loadError_->setWordWrap(true);
    loadError_->setContentsMargins(16, 8, 16, 8);
    setTextTone(loadError_, TextTone::error);
    layout->addWidget(loadError_);

    pages_ = new QStackedWidget(this);
    // The pages are added in the order of the tabs, because showTab uses the same number as the
    // index into both.
    pages_->addWidget(buildPersonalTab());
    pages_->addWidget(buildSuggestedTab());
    layout->addWidget(pages_, 1);

    // A child of the screen itself and in no layout, so that it can float over the pages; placeFab
    // gives it its position.
    fab_ = new FloatingActionButton(u"add"_s, u"Add Item"_s, this);
    fab_->setObjectName(u"kitAddButton"_s);
    connect(fab_, &QAbstractButton::clicked, this, [this] {
        // nullopt asks for a new suggested item; the edit button of a suggested row passes its
        // item to the same call.
        if (state_->tab() == IndividualKitListState::Tab::myKit)
            run(state_->addPersonalItem(), u"IndividualKitListState.addPersonalItem"_s);
        else
            run(state_->addOrEditSuggested(std::nullopt), u"IndividualKitListState.addOrEditSuggested"_s);
    });

    // Connected after the tabs were added: the first tab added to a QTabBar becomes current and
    // emits currentChanged, which would otherwise reach the state during construction.
    connect(tabs_, &QTabBar::currentChanged, this,
        [this](int index) { state_->setTab(IndividualKitListState::Tab(index)); });
}

QWidget* IndividualKitListScreen::buildPersonalTab()
{
    // A stack of three pages, waiting, empty and list, of which showPersonal picks one. The
    // waiting page is added first and so is current to begin with.
    personalStack_ = new QStackedWidget;
    personalStack_->setObjectName(u"kitPersonalTab"_s);
    auto* emptyText = new QLabel(IndividualKitListState::personalEmptyText());
    emptyText->setObjectName(u"kitPersonalEmptyText"_s);
    personalWaiting_ = individualKitWaiting(personalStack_);
    personalStack_->addWidget(personalWaiting_);
    personalEmpty_ = individualKitEmptyState(u"backpack"_s, emptyText, personalStack_);
    personalStack_->addWidget(personalEmpty_);

    personalList_ = new QWidget(personalStack_);
    const ScrollPage page = makeScrollPage(personalList_, QMargins(16, 12, 16, 0), 8, PageWidth::List);
    page.scroll->setObjectName(u"kitPersonalScroll"_s);
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(12);
    progress_ = new QProgressBar(page.content);
    progress_->setObjectName(u"kitPackedProgress"_s);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    // Counts in thousandths, so the bar moves in finer steps than whole percents; showPersonal
    // scales its value to match.
    progress_->setRange(0, 1000);
    progressRow->addWidget(progress_, 1);
    progressText_ = new QLabel(page.content);
    progressText_->setObjectName(u"kitPackedText"_s);
    setTextStyle(progressText_, TextRole::labelLarge);
    progressRow->addWidget(progressText_);
    page.column->addLayout(progressRow);
    // The rows have a host and layout of their own, so clearing them leaves the progress row and
    // the space at the end untouched.
    personalSectionsHost_ = new QWidget(page.content);
    personalSections_ = new QVBoxLayout(personalSectionsHost_);
    personalSections_->setContentsMargins(0, 0, 0, 0);
    personalSections_->setSpacing(6);
    page.column->addWidget(personalSectionsHost_);
    page.column->addSpacing(kIndividualKitListTail);
    // Takes the spare height of a short list, so its rows keep together at the top.
    page.column->addStretch(1);
    personalStack_->addWidget(personalList_);
    return personalStack_;
}

// Unlike the personal tab, this is one scrolling column whose parts are shown or hidden by
// showSuggested, so the accept button and the note for administrators can stand above any of them.
QWidget* IndividualKitListScreen::buildSuggestedTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(u"kitSuggestedTab"_s);
    const ScrollPage page = makeScrollPage(tab, QMargins(16, 12, 16, 0), 8, PageWidth::List);
    page.scroll->setObjectName(u"kitSuggestedScroll"_s);
    accept_ = new QPushButton(
        icon(u"playlist_add"_s, AppThemes::current().colors.onPrimary), u"Accept all to my kit list"_s, page.content);
    accept_->setObjectName(u"kitAcceptButton"_s);
    accept_->setMinimumHeight(40);
    connect(accept_, &QPushButton::clicked, this,
        [this] { run(state_->acceptSuggestedList(), u"IndividualKitListState.acceptSuggestedList"_s); });
    page.column->addWidget(accept_);
    adminInfo_ = new QLabel(u"Members can accept this list to add items to their personal kit."_s, page.content);
    adminInfo_->setObjectName(u"kitAdminInfo"_s);
    adminInfo_->setWordWrap(true);
    setTextStyle(adminInfo_, TextRole::bodySmall);
    setTextTone(adminInfo_, TextTone::muted);
    // Set once, here; showSuggested doesn't touch this note again.
    adminInfo_->setVisible(state_->isAdmin());
    page.column->addWidget(adminInfo_);
    suggestedEmptyText_ = new QLabel(IndividualKitListState::suggestedEmptyText(state_->isAdmin()));
    suggestedEmptyText_->setObjectName(u"kitSuggestedEmptyText"_s);
    suggestedWaiting_ = individualKitWaiting(page.content);
    page.column->addWidget(suggestedWaiting_);
    suggestedEmpty_ = individualKitEmptyState(u"checklist"_s, suggestedEmptyText_, page.content);
    page.column->addWidget(suggestedEmpty_);
    suggestedSectionsHost_ = new QWidget(page.content);
    suggestedSections_ = new QVBoxLayout(suggestedSectionsHost_);
    suggestedSections_->setContentsMargins(0, 0, 0, 0);
    suggestedSections_->setSpacing(4);
    page.column->addWidget(suggestedSectionsHost_);
    page.column->addSpacing(kIndividualKitListTail);
    page.column->addStretch(1);
    return tab;
}

QLabel* IndividualKitListScreen::sectionHeading(const QString& name, QWidget* parent)
{
    auto* heading = new QLabel(name, parent);
    heading->setObjectName(u"kitSectionHeading"_s);
    heading->setTextFormat(Qt::PlainText);
    heading->setContentsMargins(4, 10, 0, 2);
    setTextStyle(heading, TextRole::titleSmall);
    setTextTone(heading, TextTone::primary);
    return heading;
}

QWidget* IndividualKitListScreen::personalCard(const PersonalKitItem& item, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* card = new Card(Card::Variant::outlined, parent);
    card->setObjectName(u"kitPersonalCard"_s);
    // Strong focus lets the card be reached with the Tab key as well as by a click.
    card->setFocusPolicy(Qt::StrongFocus);
    card->setProperty("itemId", item.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto* box = new QCheckBox(card);
    box->setObjectName(u"kitPackedBox"_s);
    box->setAccessibleName(u"Packed: "_s + item.title);
    box->setChecked(item.isChecked);
    // The slots hold copies of the item, as the card lives on after the reference passed in. They
    // act on the item as it was when the card was built, which is why changes rebuild the cards.
    connect(box, &QCheckBox::clicked, this, [this, item, box] {
        // The box shows what the stream delivers, not the click.
        box->setChecked(item.isChecked);
        run(state_->togglePersonalItem(item), u"IndividualKitListState.togglePersonalItem"_s);
    });
    row->addWidget(box, 0, Qt::AlignTop);
    QLabel* title = addIndividualKitTexts(row, item.title, item.notes, card);
    if (item.isChecked) {
        // Starts from the label's current font, so that striking out leaves its size and weight as
        // they were.
        QFont struck = title->font();
        struck.setStrikeOut(true);
        title->setFont(struck);
        setTextTone(title, TextTone::muted);
    }
    if (item.source == PersonalKitItem::kSourceSuggested) {
        QLabel* from = iconLabel(u"group"_s, 16, colors.onSurfaceVariant, card);
        from->setObjectName(u"kitFromSuggested"_s);
        from->setToolTip(u"From the suggested list"_s);
        row->addWidget(from);
    }
    addIndividualKitEditRemove(
        row, card, this,
        [this, item] { run(state_->editPersonalItem(item), u"IndividualKitListState.editPersonalItem"_s); },
        [this, item] { run(state_->deletePersonalItem(item), u"IndividualKitListState.deletePersonalItem"_s); });
    return card;
}

QWidget* IndividualKitListScreen::suggestedTile(const SuggestedKitItem& item, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* tile = new QWidget(parent);
    tile->setObjectName(u"kitSuggestedTile"_s);
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->setProperty("itemId", item.id);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);
    row->addWidget(iconLabel(u"lens"_s, 10, colors.primary, tile), 0, Qt::AlignVCenter);
    addIndividualKitTexts(row, item.title, item.notes, tile);
    // The role is read as the tile is built; for other members the row has the texts and no
    // buttons.
    if (state_->isAdmin()) {
        addIndividualKitEditRemove(
            row, tile, this,
            [this, item] { run(state_->addOrEditSuggested(item), u"IndividualKitListState.addOrEditSuggested"_s); },
            [this, item] { run(state_->deleteSuggested(item), u"IndividualKitListState.deleteSuggested"_s); });
    }
    return tile;
}

void IndividualKitListScreen::showTab()
{
    const IndividualKitListState::Tab tab = state_->tab();
    // When the change came from the tab bar itself, the index already matches. Otherwise setting
    // it makes currentChanged call setTab again with the tab the state already has.
    if (tabs_->currentIndex() != int(tab))
        tabs_->setCurrentIndex(int(tab));
    pages_->setCurrentIndex(int(tab));
    packedToggle_->setVisible(state_->showsPackedToggle());
    paste_->setVisible(state_->showsPaste());
    fab_->setText(state_->addButtonText());
    fab_->setVisible(state_->showsAddButton());
    // The new text may change the button's width, and its right edge must keep its distance from
    // the border.
    placeFab();
}

void IndividualKitListScreen::showPersonal()
{
    // The toggle is updated ahead of the early returns below, so it is right while waiting and
    // with an empty list too.
    const bool on = state_->packedToBottom();
    const ColorScheme& colors = AppThemes::current().colors;
    // The primary colour's light tone: the bar itself is the primary colour.
    QColor off(Qt::white);
    off.setAlphaF(0.7);
    packedToggle_->setIcon(icon(u"vertical_align_bottom"_s, on ? colors.inversePrimary : off));
    packedToggle_->setProperty("on", on);
    packedToggle_->setToolTip(state_->packedToggleTooltip());
    packedToggle_->setAccessibleName(state_->packedToggleTooltip());

    const std::vector<PersonalKitItem>& items = state_->personalItems();
    if (!state_->personalLoaded()) {
        personalStack_->setCurrentWidget(personalWaiting_);
        return;
    }
    if (items.empty()) {
        // Drops the rows of the last items, which would otherwise live on, hidden, behind the
        // empty page.
        clearIndividualKitLayout(personalSections_);
        personalStack_->setCurrentWidget(personalEmpty_);
        return;
    }
    const int total = static_cast<int>(items.size());
    const int packed = state_->packedCount();
    // The empty list has returned above, so `total` is not zero. The division rounds down: 3 of 7
    // gives 428, and the full 1000 is reached only when everything is packed.
    progress_->setValue(packed * 1000 / total);
    // The bar turns from the primary colour to green once the last item is packed, and back if one
    // is unpacked.
    const QColor bar = packed == total ? QColor(0x4C, 0xAF, 0x50) : colors.primary;
    progress_->setStyleSheet(u"QProgressBar { border: none; border-radius: 4px; background: %1; }"
                             "QProgressBar::chunk { border-radius: 4px; background: %2; }"_s.arg(
                                 cssColor(colors.surfaceContainerHighest), cssColor(bar)));
    progress_->setProperty("complete", packed == total);
    progressText_->setText(IndividualKitListState::packedText(packed, total));

    clearIndividualKitLayout(personalSections_);
    for (const PersonalKitSection& section : state_->personalSections()) {
        addIndividualKitRow(personalSections_, sectionHeading(section.name, personalSectionsHost_));
        for (const PersonalKitItem& item : section.items)
            addIndividualKitRow(personalSections_, personalCard(item, personalSectionsHost_));
    }
    // Switched to after the rows are in place, so the page doesn't come up with old ones.
    personalStack_->setCurrentWidget(personalList_);
}

void IndividualKitListScreen::showSuggested()
{
    const bool loaded = state_->suggestedLoaded();
    const bool empty = state_->suggestedItems().empty();
    accept_->setVisible(!empty);
    suggestedWaiting_->setVisible(!loaded);
    // An empty list means "nothing suggested" only once it has loaded; until then the spinner
    // stands here instead, so the two are never shown together.
    suggestedEmpty_->setVisible(loaded && empty);
    clearIndividualKitLayout(suggestedSections_);
    for (const SuggestedKitSection& section : state_->suggestedSections()) {
        addIndividualKitRow(suggestedSections_, sectionHeading(section.name, suggestedSectionsHost_));
        for (const SuggestedKitItem& item : section.items)
            addIndividualKitRow(suggestedSections_, suggestedTile(item, suggestedSectionsHost_));
    }
}

void IndividualKitListScreen::showLoadError()
{
    const QString error = state_->loadError();
    loadError_->setText(error.isEmpty() ? QString() : u"Could not load the kit lists; retrying: "_s + error);
    // The label sits in the layout above the pages, so hiding it gives its space back to them.
    loadError_->setVisible(!error.isEmpty());
}

void IndividualKitListScreen::placeFab()
{
    const QSize size = fab_->sizeHint();
    // Keeps 16 pixels from the right and bottom edges: in a 400 by 700 screen, a button of 120 by
    // 48 goes to 264, 636.
    fab_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    // The pages are siblings in the same area; raising keeps the button above them, visible and
    // clickable.
    fab_->raise();
}

void IndividualKitListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The size hint can change when the button gets its final style, so the place is worked out
    // again as the screen appears.
    placeFab();
    // A widget hidden and shown again gets another show event, so start() can be called more than
    // once from here.
    if (startsOnShow_)
        state_->start();
}

void IndividualKitListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

} // namespace orvello
