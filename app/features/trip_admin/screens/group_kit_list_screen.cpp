/*
 * Shows a group's kit list and passes what the user does on to the list state, which holds the
 * data. Both change signals of the state lead to updateView, which redoes header, cards, page and
 * progress from the state alone, so the screen keeps no copy of the items. Clicks go the other
 * way: cards, buttons and drops call the state, which asks back through the prompts for dialogs
 * and banners. The state is started by the first show event, not by the constructor, and by then
 * the prompts and widgets are in place.
 */
#include "app/features/trip_admin/screens/group_kit_list_screen.h"

#include "app/features/trip_admin/screens/group_kit_item_card.h"
#include "app/features/trip_admin/screens/group_kit_item_dialog.h"
#include "app/features/trip_admin/screens/kit_paste_dialog.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/keyed_card_column.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kGroupKitAllProvided(0x4C, 0xAF, 0x50); // green
// Room below the last card, so the floating button covers none of it.
constexpr int kGroupKitListClearance = 80;

std::vector<HelpSection> groupKitListHelp()
{
    return {
        {u"check_box"_s, u"Ticking items"_s,
            u"Tick an item once it is provided. Everyone in the group sees the tick, and the bar at the top shows "
            u"how much of the list is covered."_s},
        {u"add"_s, u"Adding items"_s,
            u"Every member can add an item with \"Add Item\": give it a name, how many are needed, notes and the "
            u"members who bring it."_s},
        {u"admin_panel_settings"_s, u"For administrators"_s,
            u"Administrators can paste many items at once, edit and remove items, and reorder the list by dragging "
            u"an item's handle or with Move up and Move down in its menu."_s},
    };
}

} // namespace

// The order matters: the state needs its prompts before anything can ask for a dialog, and
// updateView uses widgets that build makes, so the signals are connected after it. The last call
// puts up a first view before any data has been read.
GroupKitListScreen::GroupKitListScreen(
    QString groupId, QString groupName, std::unique_ptr<GroupKitListBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"GroupKitListScreen"_s);
    state_ = new GroupKitListState(std::move(groupId), std::move(groupName), std::move(backend), this);
    state_->setPrompts(prompts());
    build();
    connect(state_, &GroupKitListState::itemsChanged, this, &GroupKitListScreen::updateView);
    connect(state_, &GroupKitListState::metaChanged, this, &GroupKitListScreen::updateView);
    updateView();
}

GroupKitListScreen::~GroupKitListScreen() = default;

GroupKitListPrompts GroupKitListScreen::prompts()
{
    GroupKitListPrompts prompts;
    // The prompts belong to the state's tasks, which may call one after the screen has gone. The
    // guarded pointer is then null and the dialogs open without a parent window instead of using a
    // dead one.
    const QPointer<QWidget> self(this);
    prompts.editItem = [self](std::optional<GroupKitItem> item, GroupKitMembers members) {
        return runGroupKitItemDialog(self, std::move(item), std::move(members));
    };
    prompts.confirmRemove = [self](GroupKitItem item) { return confirmGroupKitItemRemoval(self, std::move(item)); };
    prompts.pasteItems = [self](QString uid) { return pasteGroupKitItems(self ? self->window() : nullptr, uid); };
    // Banners go to the app-wide queue, so this prompt needs no screen.
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

void GroupKitListScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Starts with a member's header; updateView swaps it once the state reports an administrator.
    placeHeader(false);

    body_ = new QWidget(this);
    // The body also changes size when the header is made again.
    body_->installEventFilter(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(body_);

    loadingPage_ = new QWidget(pages_);
    auto* loading = new QVBoxLayout(loadingPage_);
    spinner_ = new Spinner(loadingPage_);
    spinner_->setObjectName(u"groupKitSpinner"_s);
    loading->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(loadingPage_);

    errorPage_ = new QWidget(pages_);
    auto* failed = new QVBoxLayout(errorPage_);
    failed->addStretch(1);
    failed->addWidget(iconLabel(u"error_outline"_s, 48, AppThemes::current().colors.error, errorPage_), 0,
        Qt::AlignHCenter);
    error_ = new QLabel(errorPage_);
    error_->setObjectName(u"groupKitError"_s);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setMaximumWidth(pageWidthLimit(PageWidth::Form));
    setTextStyle(error_, TextRole::bodyLarge);
    failed->addWidget(error_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(u"Retry"_s, errorPage_);
    retry_->setObjectName(u"groupKitRetryButton"_s);
    connect(retry_, &QPushButton::clicked, state_, &GroupKitListState::retry);
    failed->addWidget(retry_, 0, Qt::AlignHCenter);
    failed->addStretch(2);
    pages_->addWidget(errorPage_);

    emptyPage_ = new QWidget(pages_);
    auto* none = new QVBoxLayout(emptyPage_);
    none->addStretch(1);
    QLabel* backpack = iconLabel(u"backpack"_s, 64, QColor(), emptyPage_);
    setTextTone(backpack, TextTone::muted);
    none->addWidget(backpack, 0, Qt::AlignHCenter);
    empty_ = new QLabel(u"No kit items yet.\nTap + to add the first item."_s, emptyPage_);
    empty_->setObjectName(u"groupKitEmpty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    setTextStyle(empty_, TextRole::bodyLarge);
    setTextTone(empty_, TextTone::muted);
    none->addWidget(empty_, 0, Qt::AlignHCenter);
    none->addStretch(2);
    pages_->addWidget(emptyPage_);

    listPage_ = new QWidget(pages_);
    // The bottom margin is the clearance for the floating button, so the last card can be scrolled
    // clear of it.
    const ScrollPage page = makeScrollPage(listPage_, QMargins(16, 12, 16, kGroupKitListClearance), 8, PageWidth::List);
    scroll_ = page.scroll;
    scroll_->setObjectName(u"groupKitList"_s);
    column_ = page.content;
    auto* progress = new QHBoxLayout;
    progress->setSpacing(12);
    bar_ = new QProgressBar(column_);
    bar_->setObjectName(u"providedBar"_s);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    progress->addWidget(bar_, 1);
    progressText_ = new QLabel(column_);
    progressText_->setObjectName(u"providedText"_s);
    setTextStyle(progressText_, TextRole::labelLarge);
    progress->addWidget(progressText_);
    page.column->addLayout(progress);
    page.column->addSpacing(4);
    auto* cardsLayout = new QVBoxLayout;
    cardsLayout->setSpacing(8);
    page.column->addLayout(cardsLayout);
    // Takes up the spare height, so a short list stays at the top.
    page.column->addStretch(1);
    pages_->addWidget(listPage_);
    bodyLayout->addWidget(pages_);
    layout->addWidget(body_, 1);

    // The cards have a layout of their own, apart from the progress row, so row numbers in it
    // count cards only.
    cardColumn_ = new KeyedCardColumn(column_, cardsLayout, scroll_);
    // Only administrators have a handle.
    cardColumn_->setCanDrag([this] { return state_->isAdmin(); });
    cardColumn_->setOnDrop([this](int from, int to) { state_->moveItem(from, to); });

    // Belongs to the body and not to a layout: it floats over whichever page is shown. Being made
    // after the pages puts it above them, and placeFab has to position it by hand.
    fab_ = new FloatingActionButton(u"add"_s, u"Add Item"_s, body_);
    fab_->setObjectName(u"addKitItemButton"_s);
    fab_->setToolTip(u"Add Item"_s);
    connect(fab_, &QAbstractButton::clicked, this,
        [this] { runInBackground(state_->addItem(), u"GroupKitListState.addItem"_s); });
}

std::vector<GroupKitItemCard*> GroupKitListScreen::cards() const { return cardColumn_->cards<GroupKitItemCard>(); }

GroupKitItemCard* GroupKitListScreen::cardAt(int row) const
{
    // The cast holds because makeCard is what fills this column.
    return static_cast<GroupKitItemCard*>(cardColumn_->at(row));
}

// A header's action strip is fixed when it is made, and a member's screen
// has nothing to put in it: the header is made again once the group says
// who administers it.
void GroupKitListScreen::placeHeader(bool admin)
{
    // updateView comes through here on every change, but the header is rebuilt only when the role
    // differs from the one it was made for.
    if (header_ && headerForAdmin_ == admin)
        return;
    headerForAdmin_ = admin;
    // A member's paste button hangs on the screen itself, as no header took it, so it has to be
    // deleted here. One that was given to a header is left to that header.
    if (paste_ && paste_->parentWidget() == this)
        paste_->deleteLater();
    paste_ = headerActionButton(u"content_paste"_s, u"Paste items"_s, u"pasteItemsButton"_s);
    connect(paste_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->pasteItems(), u"GroupKitListState.pasteItems"_s); });
    AppHeaderOptions options;
    options.title = state_->title();
    options.helpSections = groupKitListHelp();
    if (admin) {
        options.actions = {paste_};
    } else {
        // For a member the button is made all the same but kept as a hidden child of the screen,
        // which gives it an owner and keeps the pointer valid.
        paste_->setParent(this);
        paste_->hide();
    }
    auto* header = new AppHeader(std::move(options), this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (header_) {
        // The layout hands back the item that held the old header and no longer owns it, so it is
        // deleted here; this does not delete the header widget. That one is hidden at once and
        // deleted later, so an event it is still handling can finish.
        delete column->replaceWidget(header_, header);
        header_->hide();
        header_->deleteLater();
    } else {
        // Only on the first call, from build, when the layout is still empty; the body is added
        // below it afterwards.
        column->insertWidget(0, header);
    }
    header_ = header;
}

// Redoes the whole view from the state and can be called at any time after build. The page is
// chosen by the first case that fits: a load error, a list error before any items came, still
// loading, an empty list, and otherwise the list.
void GroupKitListScreen::updateView()
{
    placeHeader(state_->isAdmin());
    updateCards();
    const std::vector<GroupKitItem>& items = state_->items();
    QWidget* shown = listPage_;
    // A load error wins even over items that have already arrived. A list error only takes the
    // page while no list has been delivered; after that the last known items stay in view.
    if (!state_->loadError().isEmpty()) {
        error_->setText(state_->loadError());
        shown = errorPage_;
    } else if (!state_->hasItemsDelivered() && !state_->listError().isEmpty()) {
        // Not "No kit items yet": nothing is known about the list.
        error_->setText(state_->listError());
        shown = errorPage_;
    } else if (state_->isLoading() || !state_->hasItemsDelivered()) {
        // Nor before the list has been read once.
        shown = loadingPage_;
    } else if (items.empty()) {
        shown = emptyPage_;
    }
    pages_->setCurrentWidget(shown);
    if (shown == loadingPage_)
        spinner_->show();
    else
        spinner_->hide();

    const int total = static_cast<int>(items.size());
    const int provided = state_->providedCount();
    // The upper end is at least 1, because a progress bar with the range 0 to 0 turns into a
    // moving busy indicator. With 3 of 8 items provided the range is 0 to 8 and the value 3.
    bar_->setRange(0, std::max(1, total));
    bar_->setValue(provided);
    // Without the check on total an empty list would count as complete, as 0 equals 0, and turn
    // green.
    const QColor fill = total > 0 && provided == total ? kGroupKitAllProvided : AppThemes::current().colors.primary;
    bar_->setStyleSheet(u"QProgressBar { border: none; border-radius: 4px; background: %1; }"
                        u"QProgressBar::chunk { border-radius: 4px; background: %2; }"_s.arg(
                            cssColor(AppThemes::current().colors.surfaceContainerHighest), cssColor(fill)));
    // Keeps the colour readable on the widget without taking the style sheet apart; a fully
    // provided list gives "#4caf50".
    bar_->setProperty("fillColour", fill.name());
    progressText_->setText(groupKitProvidedText(provided, total));
    placeFab();
}

// Gives the card column three functions: the key of an item, how to make a card and how to fill
// one. Making a card only ties it to an id; its content comes from the fill step. Names are looked
// up on each pass, so member names that arrive after the items appear with the next change signal.
void GroupKitListScreen::updateCards()
{
    const bool admin = state_->isAdmin();
    cardColumn_->update(
        state_->items(), [](const GroupKitItem& item) { return item.id; },
        [this](const GroupKitItem& item) { return makeCard(item.id); },
        [this, admin](GroupKitItemCard* card, const GroupKitItem& item, bool first, bool last) {
            card->setItem(item, groupKitAssigneeNames(item, state_->memberNames()), admin, first, last);
        });
}

// The handlers keep the item's id rather than its row or a copy, so the state looks up the item as
// it is when the click comes.
GroupKitItemCard* GroupKitListScreen::makeCard(const QString& itemId)
{
    auto* card = new GroupKitItemCard(column_);
    card->setObjectName(u"groupKitCard_"_s + itemId);
    connect(card, &GroupKitItemCard::toggleRequested, this,
        [this, itemId] { runInBackground(state_->toggleProvided(itemId), u"GroupKitListState.toggleProvided"_s); });
    connect(card, &GroupKitItemCard::editRequested, this,
        [this, itemId] { runInBackground(state_->editItem(itemId), u"GroupKitListState.editItem"_s); });
    connect(card, &GroupKitItemCard::deleteRequested, this,
        [this, itemId] { runInBackground(state_->removeItem(itemId), u"GroupKitListState.removeItem"_s); });
    // Moves work by row, and the row is asked for at the click: a card made in row 3 is in row 2
    // once a card above it is removed.
    connect(card, &GroupKitItemCard::moveUpRequested, this,
        [this, card] { state_->moveUp(cardColumn_->rowOf(card)); });
    connect(card, &GroupKitItemCard::moveDownRequested, this,
        [this, card] { state_->moveDown(cardColumn_->rowOf(card)); });
    return card;
}

void GroupKitListScreen::placeFab() { fab_->placeInCorner(); }

// Show events come again each time the screen is hidden and shown, so the flag lets the state
// start only once.
void GroupKitListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFab();
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void GroupKitListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

// Makes the same move as a real drop, with the target row worked out from a height in the column
// instead of a drag.
void GroupKitListScreen::dropAt(int from, int y) { state_->moveItem(from, cardColumn_->dropIndexAt(y)); }

// Replacing the header can change the body's height while the screen keeps its size, and
// resizeEvent would not run then. The filter only watches: the event still goes on to the body.
bool GroupKitListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::Resize)
        placeFab();
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
