/*
 * Shows one agenda item with its votes, budget, sections and comments, on a stack of three pages:
 * loading, not found and item. AgendaItemDetailState holds the data and announces changes by
 * signals, and the show functions here redraw the matching part from it. The first show event
 * starts the state; showLoad() then rebuilds the facts and votes, while the status, travel and
 * attachment sections are created once and afterwards handed a new context. User actions run as
 * background coroutines, which can outlast the screen, so pointers are checked before they are
 * used after a wait.
 */
#include "app/features/agenda/screens/agenda_item_detail_screen.h"

#include "app/features/agenda/screens/agenda_item_attachments.h"
#include "app/features/agenda/screens/agenda_item_status_row.h"
#include "app/features/agenda/screens/agenda_item_travel_documents.h"
#include "app/features/agenda/screens/agenda_link_text.h"
#include "app/features/agenda/screens/agenda_section_header.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kAgendaDetailCommentLinesMax = 6;

// Empties a layout for a rebuild, going down into nested layouts first. Taking an entry out hands
// its ownership to this function, and deleting an entry alone would leave its widget alive on the
// page.
void agendaDetailClearLayout(QLayout* layout)
{
    while (QLayoutItem* entry = layout->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            // Out of the page at once; deleted once the event that replaced
            // it (a click on it, perhaps) is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        else if (QLayout* inner = entry->layout())
            agendaDetailClearLayout(inner);
        // For a nested layout the entry is the layout object itself, which the call above has
        // already emptied.
        delete entry;
    }
}

// A small muted icon before a muted text.
QWidget* agendaDetailInfoRow(const QString& iconName, const QString& text, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QColor muted = AppThemes::current().colors.onSurfaceVariant;
    line->addWidget(iconLabel(iconName, 16, muted, row), 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    // The text label's name follows from the row's: "agendaDetailTime" gives
    // "agendaDetailTimeText".
    label->setObjectName(name + u"Text"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodyMedium);
    setTextTone(label, TextTone::muted);
    line->addWidget(label, 1);
    return row;
}

QString agendaDetailCategoryIcon(AgendaCategory category)
{
    switch (category) {
    case AgendaCategory::activity:
        return u"local_activity"_s;
    case AgendaCategory::meal:
        return u"restaurant"_s;
    case AgendaCategory::transport:
        return u"directions_bus"_s;
    case AgendaCategory::accommodation:
        return u"hotel"_s;
    case AgendaCategory::freeTime:
        return u"beach_access"_s;
    case AgendaCategory::other:
        return u"category"_s;
    }
    // Reached for a value outside the enum. The switch has no default, so a compiler that warns
    // about unhandled enum values can point out a newly added category.
    return u"category"_s;
}

struct AgendaDetailVoteButton {
    AgendaVoteValue value;
    const char* text;
    const char* filled;
    const char* outlined;
    const char* name;
};

// The order here is the order of the buttons on screen and also the index of each button in
// voteButtons_. The strings are read as Latin-1, so other characters would come out wrong.
constexpr std::array<AgendaDetailVoteButton, 3> kAgendaDetailVoteButtons {{
    {AgendaVoteValue::interested, "Interested", "thumb_up", "thumb_up_off_alt", "agendaDetailVoteInterested"},
    {AgendaVoteValue::mustDo, "Must do", "star", "star_border", "agendaDetailVoteMustDo"},
    {AgendaVoteValue::declined, "Not for me", "thumb_down", "thumb_down_off_alt", "agendaDetailVoteDeclined"},
}};

// The form's arguments; built here because a coroutine may not hold a
// braced map of literals.
QVariantMap agendaDetailEditParams(const AgendaItemDetailArgs& a)
{
    return {{u"groupId"_s, a.groupId}, {u"currencies"_s, a.currencies}, {u"memberIds"_s, a.memberIds},
        {u"itemId"_s, a.itemId}};
}

} // namespace

// Builds the fixed frame and leaves its slots empty; nothing is loaded yet. The state is a child
// of the screen, so the two end together.
AgendaItemDetailScreen::AgendaItemDetailScreen(AgendaItemDetailArgs args, QWidget* parent)
    : QWidget(parent)
    , state_(new AgendaItemDetailState(std::move(args), this))
{
    setObjectName(u"AgendaItemDetailScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = u"Itinerary item"_s;
    // The desktop's pull to refresh: the header's refresh button and F5.
    options.refresh = [guard = QPointer<AgendaItemDetailState>(state_)]() -> QCoro::Task<> {
        // The refresh option must return a task in either case, so once the state is gone it gets
        // one that finishes at once.
        return guard ? guard->reload() : []() -> QCoro::Task<> { co_return; }();
    };
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    loadingPage_ = new QWidget(body_);
    auto* waiting = new QVBoxLayout(loadingPage_);
    waiting->addWidget(new Spinner(loadingPage_), 0, Qt::AlignCenter);
    body_->addWidget(loadingPage_);

    notFoundPage_ = new QWidget(body_);
    auto* missing = new QVBoxLayout(notFoundPage_);
    auto* notFound = new QLabel(u"Item not found."_s, notFoundPage_);
    notFound->setObjectName(u"agendaDetailNotFound"_s);
    setTextTone(notFound, TextTone::muted);
    missing->addWidget(notFound, 0, Qt::AlignCenter);
    body_->addWidget(notFoundPage_);

    itemPage_ = new QWidget(body_);
    const ScrollPage page = makeScrollPage(itemPage_, QMargins(16, 12, 16, 24), 12, PageWidth::List);
    scroll_ = page.scroll;
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;
    body_->addWidget(itemPage_);

    // These layouts are empty slots in display order. Filling a slot later does not move the
    // others, so a rebuild of the facts leaves the sections and comments where they are.
    facts_ = new QVBoxLayout;
    facts_->setSpacing(8);
    column->addLayout(facts_);
    column->addWidget(new Divider(content));
    statusSlot_ = new QVBoxLayout;
    column->addLayout(statusSlot_);
    column->addWidget(new Divider(content));
    votes_ = new QVBoxLayout;
    votes_->setSpacing(10);
    column->addLayout(votes_);
    // No divider is added before this slot, because buildVotesAndBudget() ends its own layout with
    // one, with or without a budget.
    travelSlot_ = new QVBoxLayout;
    column->addLayout(travelSlot_);
    column->addWidget(new Divider(content));
    attachmentsSlot_ = new QVBoxLayout;
    column->addLayout(attachmentsSlot_);
    column->addWidget(new Divider(content));

    column->addWidget(makeAgendaSectionHeader(u"Comments"_s, content));
    commentList_ = new QVBoxLayout;
    commentList_->setSpacing(8);
    column->addLayout(commentList_);

    auto* form = new QHBoxLayout;
    form->setSpacing(8);
    commentField_ = new QPlainTextEdit(content);
    commentField_->setObjectName(u"agendaCommentField"_s);
    commentField_->setPlaceholderText(u"Add a comment…"_s);
    // Tab moves on to the next control instead of putting a tab character into the comment.
    commentField_->setTabChangesFocus(true);
    commentField_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The filter catches Enter before the field turns it into a new line, and the show event after
    // which the field can be measured.
    commentField_->installEventFilter(this);
    form->addWidget(commentField_, 1);
    send_ = new QToolButton(content);
    send_->setObjectName(u"agendaCommentSend"_s);
    send_->setIcon(icon(u"send"_s, AppThemes::current().colors.primary));
    send_->setIconSize(QSize(22, 22));
    send_->setAutoRaise(true);
    send_->setToolTip(u"Send"_s);
    form->addWidget(send_, 0, Qt::AlignBottom);
    // Stands in the send button's place while a comment is being posted; showCommentForm() swaps
    // the two.
    posting_ = new Spinner(content, 20);
    posting_->setObjectName(u"agendaCommentPosting"_s);
    posting_->hide();
    form->addWidget(posting_, 0, Qt::AlignBottom);
    column->addLayout(form);
    column->addStretch(1);

    // Also runs when showCommentForm() sets the text from the state. The state then gets back the
    // text it already has, and the field is fitted to it.
    connect(commentField_, &QPlainTextEdit::textChanged, this, [this] {
        state_->setCommentText(commentField_->toPlainText());
        fitCommentField();
    });
    connect(send_, &QToolButton::clicked, this,
        [this] { runInBackground(submitComment(), u"AgendaItemDetailScreen.submitComment"_s); });

    // Connected before the state is started in showEvent(), so the first load change finds its
    // listener.
    connect(state_, &AgendaItemDetailState::loadChanged, this, &AgendaItemDetailScreen::showLoad);
    connect(state_, &AgendaItemDetailState::busyChanged, this, &AgendaItemDetailScreen::showBusy);
    connect(state_, &AgendaItemDetailState::commentsChanged, this, &AgendaItemDetailScreen::showComments);
    connect(state_, &AgendaItemDetailState::commentFormChanged, this, &AgendaItemDetailScreen::showCommentForm);
    connect(state_, &AgendaItemDetailState::errorShown, this, [](const QString& text) {
        BannerQueue::instance().show(text);
    });

    body_->setCurrentWidget(loadingPage_);
    // Has to come after the item page is built, since it uses the scroll area and the comment
    // list.
    showComments();
    fitCommentField();
}

AgendaItemDetailScreen::~AgendaItemDetailScreen() = default;

QWidget* AgendaItemDetailScreen::currentBody() const
{
    return body_->currentWidget();
}

// A widget gets a show event each time it appears again, for instance after being hidden, so the
// flag keeps the state from being started twice.
void AgendaItemDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Chooses the page from the state: loading, no item, or an item to draw. While loading or without
// an item it returns early and leaves the old item page untouched behind the other one.
void AgendaItemDetailScreen::showLoad()
{
    if (state_->isLoading()) {
        // The position is saved just when the item page is in front. With the bar at 340, a reload
        // stores 340 here; when the item returns, the loading page is in front, so the 340 is not
        // overwritten before it is restored below.
        if (body_->currentWidget() == itemPage_)
            keptScroll_ = scroll_->verticalScrollBar()->value();
        body_->setCurrentWidget(loadingPage_);
        return;
    }
    const AgendaItem* item = state_->item();
    if (!item) {
        body_->setCurrentWidget(notFoundPage_);
        return;
    }
    // A change from elsewhere arrives without the loading page between.
    if (body_->currentWidget() == itemPage_)
        keptScroll_ = scroll_->verticalScrollBar()->value();
    buildFacts(*item);
    buildVotesAndBudget(*item);
    // Needs the state's item and data in place, because the sections copy them out through
    // sectionContext().
    placeSections();
    // buildFacts() has just made a new spinner and new buttons, whose visibility does not yet
    // follow the busy state.
    showBusy();
    // Comment authors are named from the members this load read.
    showComments();
    body_->setCurrentWidget(itemPage_);
    // A reload after a vote or a link keeps the place the person was at.
    const int kept = keptScroll_;
    // Waits for the next turn of the event loop, because a scroll bar limits a value to its
    // current range and the rebuilt page has not been laid out yet. Set at once, 340 could be cut
    // to a smaller number.
    QTimer::singleShot(0, scroll_, [scroll = QPointer<QScrollArea>(scroll_), kept] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(kept);
    });
}

// Rebuilds the title row and the fact rows from the item. Clearing the layout schedules the old
// buttons for deletion, so the three pointers are reset first thing; edit_ and menu_ stay null
// when the user lacks that right, which showBusy() allows for.
void AgendaItemDetailScreen::buildFacts(const AgendaItem& item)
{
    agendaDetailClearLayout(facts_);
    edit_ = nullptr;
    menu_ = nullptr;
    busySpinner_ = nullptr;
    QWidget* content = scroll_->widget();

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* emoji = new QLabel(agendaCategoryEmoji(item.category), content);
    emoji->setObjectName(u"agendaDetailEmoji"_s);
    emoji->setStyleSheet(u"font-family: 'Noto Color Emoji'; font-size: 30px;"_s);
    titleRow->addWidget(emoji, 0, Qt::AlignTop);
    auto* title = new QLabel(item.title, content);
    title->setObjectName(u"agendaDetailTitle"_s);
    // Fixed to plain text, so a title that contains markup is shown as typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(title, TextRole::headlineSmall);
    title->setStyleSheet(u"font-weight: 700;"_s);
    titleRow->addWidget(title, 1);

    busySpinner_ = new Spinner(content, 20);
    busySpinner_->setObjectName(u"agendaDetailBusy"_s);
    titleRow->addWidget(busySpinner_, 0, Qt::AlignTop);
    const QColor muted = AppThemes::current().colors.onSurfaceVariant;
    if (state_->mayEdit()) {
        edit_ = new QToolButton(content);
        edit_->setObjectName(u"agendaDetailEdit"_s);
        edit_->setIcon(icon(u"edit"_s, muted));
        edit_->setIconSize(QSize(20, 20));
        edit_->setAutoRaise(true);
        edit_->setToolTip(u"Edit"_s);
        connect(edit_, &QToolButton::clicked, this,
            [this] { runInBackground(edit(), u"AgendaItemDetailScreen.edit"_s); });
        titleRow->addWidget(edit_, 0, Qt::AlignTop);
    }
    if (state_->mayDelete()) {
        menu_ = new QToolButton(content);
        menu_->setObjectName(u"agendaDetailMenu"_s);
        menu_->setIcon(icon(u"more_vert"_s, muted));
        menu_->setIconSize(QSize(20, 20));
        menu_->setAutoRaise(true);
        menu_->setToolTip(u"More"_s);
        menu_->setPopupMode(QToolButton::InstantPopup);
        // Only the dots; the style's own arrow would double them.
        menu_->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
        // The button does not take ownership through setMenu(), so the menu is made its child and
        // goes away with it on the next rebuild.
        auto* menu = new QMenu(menu_);
        QAction* remove = menu->addAction(icon(u"delete_outline"_s), u"Delete item"_s);
        remove->setObjectName(u"agendaDetailDeleteItem"_s);
        connect(remove, &QAction::triggered, this,
            [this] { runInBackground(confirmDelete(), u"AgendaItemDetailScreen.confirmDelete"_s); });
        menu_->setMenu(menu);
        titleRow->addWidget(menu_, 0, Qt::AlignTop);
    }
    facts_->addLayout(titleRow);

    facts_->addWidget(agendaDetailInfoRow(
        agendaDetailCategoryIcon(item.category), agendaCategoryLabel(item.category), u"agendaDetailCategory"_s, content));
    // An item without a time text gets no row at all, rather than an empty one.
    if (const std::optional<QString> when = agendaDetailTimeText(item))
        facts_->addWidget(agendaDetailInfoRow(u"schedule"_s, *when, u"agendaDetailTime"_s, content));

    // An empty name is treated like a missing one, so no icon stands beside a blank text.
    if (item.locationName && !item.locationName->isEmpty()) {
        auto* row = new QWidget(content);
        row->setObjectName(u"agendaDetailLocation"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(iconLabel(u"place"_s, 16, muted, row), 0, Qt::AlignTop);
        auto* text = new AgendaLinkText(*item.locationName, row);
        text->setObjectName(u"agendaDetailLocationText"_s);
        setTextStyle(text, TextRole::bodyMedium);
        line->addWidget(text, 1);
        line->addWidget(makeAgendaCopyButton(*item.locationName, row), 0, Qt::AlignTop);
        facts_->addWidget(row);
    }

    // Trimming serves the test alone: a description of just spaces is left out, while any other is
    // shown and copied with its spacing intact.
    if (item.description && !item.description->trimmed().isEmpty()) {
        auto* row = new QWidget(content);
        row->setObjectName(u"agendaDetailDescription"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 0);
        line->setSpacing(4);
        auto* text = new AgendaLinkText(*item.description, row);
        text->setObjectName(u"agendaDetailDescriptionText"_s);
        setTextStyle(text, TextRole::bodyMedium);
        line->addWidget(text, 1);
        // The helper can return null, and then the row holds just the text and the copy button.
        if (QToolButton* open = makeAgendaOpenLinkButton(*item.description, row))
            line->addWidget(open, 0, Qt::AlignTop);
        line->addWidget(makeAgendaCopyButton(*item.description, row), 0, Qt::AlignTop);
        facts_->addWidget(row);
    }
}

// Rebuilds the vote buttons, the members' vote chips and the budget as one block, so a new vote
// changes all of them together after a reload.
void AgendaItemDetailScreen::buildVotesAndBudget(const AgendaItem& item)
{
    agendaDetailClearLayout(votes_);
    // Clearing the layout has scheduled the old buttons for deletion, so their pointers must not
    // be kept.
    voteButtons_ = {};
    QWidget* content = scroll_->widget();
    const ColorScheme& c = AppThemes::current().colors;

    votes_->addWidget(makeAgendaSectionHeader(u"Your vote"_s, content));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Empty when the user has not voted; it then equals none of the table's values, and all the
    // buttons are drawn outlined.
    const std::optional<AgendaVoteValue> mine = state_->myVote();
    for (std::size_t i = 0; i < kAgendaDetailVoteButtons.size(); ++i) {
        const AgendaDetailVoteButton& b = kAgendaDetailVoteButtons[i];
        const bool own = mine == b.value;
        auto* button = new QToolButton(content);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromLatin1(b.text));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(icon(QString::fromLatin1(own ? b.filled : b.outlined), own ? c.primary : c.onSurfaceVariant));
        button->setIconSize(QSize(18, 18));
        // Qt flips a checkable button before it emits clicked, which is why the handler below has
        // to set the state back.
        button->setCheckable(true);
        button->setChecked(own);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(40);
        QColor tint = c.primary;
        tint.setAlphaF(0.12);
        button->setStyleSheet(own ? u"QToolButton { background: %1; border: 1.5px solid %2; border-radius: 10px; "
                                    "color: %2; font-weight: 600; padding: 6px; }"_s.arg(cssColor(tint), cssColor(c.primary))
                                  : u"QToolButton { background: transparent; border: 1px solid %1; border-radius: 10px; "
                                    "color: %2; padding: 6px; } QToolButton:hover { background: %3; }"_s.arg(
                                        cssColor(c.outlineVariant), cssColor(c.onSurface), cssColor(c.surfaceContainerHigh)));
        const AgendaVoteValue value = b.value;
        connect(button, &QToolButton::clicked, this, [this, button, own, value] {
            // The stored vote shows until the reload brings the new one.
            button->setChecked(own);
            runInBackground(state_->vote(value), u"AgendaItemDetailScreen.vote"_s);
        });
        // The same stretch for each button shares the row's width evenly, whatever the length of
        // the texts.
        buttons->addWidget(button, 1);
        // Stored under the table's index, so voteButtons_ needs as many places as the table has
        // rows.
        voteButtons_[i] = button;
    }
    votes_->addLayout(buttons);

    const QStringList chips = state_->voteChipTexts();
    if (!chips.isEmpty()) {
        auto* wrap = new WrapRow(6, content);
        wrap->setObjectName(u"agendaDetailVoteChips"_s);
        for (const QString& text : chips) {
            auto* chip = new QLabel(text, wrap);
            chip->setObjectName(u"agendaDetailVoteChip"_s);
            chip->setTextFormat(Qt::PlainText);
            // The emoji from the colour font, the name from the text's.
            chip->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; padding: 2px 8px; "
                                "font-family: 'Noto Sans', 'Noto Color Emoji'; font-size: 12px; background: %2; }"_s.arg(
                                    cssColor(c.outlineVariant), cssColor(c.surfaceContainerLow)));
            wrap->add(chip);
        }
        votes_->addWidget(wrap);
    }
    votes_->addWidget(new Divider(content));

    // Without a budget text the header, the amount and the closing divider are left out together.
    // The split is nested here, so it cannot appear without an amount above it.
    if (const std::optional<QString> budget = agendaBudgetText(item)) {
        votes_->addWidget(makeAgendaSectionHeader(u"Budget estimate"_s, content));
        auto* amount = new QLabel(*budget, content);
        amount->setObjectName(u"agendaDetailBudget"_s);
        amount->setTextFormat(Qt::PlainText);
        setTextStyle(amount, TextRole::titleMedium);
        amount->setStyleSheet(u"font-weight: 700;"_s);
        votes_->addWidget(amount);
        if (const std::optional<QString> split = state_->splitText()) {
            auto* line = new QLabel(*split, content);
            line->setObjectName(u"agendaDetailSplit"_s);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            setTextStyle(line, TextRole::bodySmall);
            setTextTone(line, TextTone::muted);
            votes_->addWidget(line);
        }
        votes_->addWidget(new Divider(content));
    }
}

// Packs what a section needs into one value. Item, members and bookings are copied as they stand
// now, so a section sees later changes when placeSections() hands it a new context.
AgendaItemSectionContext AgendaItemDetailScreen::sectionContext() const
{
    AgendaItemSectionContext context;
    const AgendaItemDetailArgs& args = state_->args();
    context.groupId = args.groupId;
    context.itemId = args.itemId;
    if (const AgendaItem* item = state_->item())
        context.item = *item;
    // The data pointer can be null, in which case members and bookings keep their defaults.
    if (state_->data()) {
        context.members = state_->data()->members;
        context.bookings = state_->data()->bookings;
    }
    context.isAdmin = args.isAdmin;
    context.currentUid = args.currentUid;
    context.repository = state_->repository();
    // The callbacks hold a guarded pointer instead of the screen, so a section that calls one
    // after the state is gone does nothing.
    const QPointer<AgendaItemDetailState> guard(state_);
    context.runBusy = [guard](AgendaItemSectionContext::BusyAction action) {
        if (guard)
            runInBackground(guard->runBusy(std::move(action)), u"AgendaItemDetailScreen.runBusy"_s);
    };
    context.reload = [guard] {
        if (guard)
            runInBackground(guard->reload(), u"AgendaItemDetailScreen.reload"_s);
    };
    return context;
}

// Creates the three sections on the first load with an item and updates them in place from then
// on, so they are not torn down with each reload like the facts and votes.
void AgendaItemDetailScreen::placeSections()
{
    QWidget* content = scroll_->widget();
    // The three are created together, so the status row's pointer stands for all of them.
    if (!statusRow_) {
        statusRow_ = new AgendaItemStatusRow(sectionContext(), content);
        statusSlot_->addWidget(statusRow_);
        travelDocuments_ = new AgendaItemTravelDocuments(sectionContext(), content);
        travelSlot_->addWidget(travelDocuments_);
        attachments_ = new AgendaItemAttachments(sectionContext(), content);
        attachmentsSlot_->addWidget(attachments_);
        return;
    }
    statusRow_->setContext(sectionContext());
    travelDocuments_->setContext(sectionContext());
    attachments_->setContext(sectionContext());
}

// Changes visibility and nothing else, so it can run at any time. The pointers are null before the
// first load, and edit_ and menu_ also when the user may not use them.
void AgendaItemDetailScreen::showBusy()
{
    const bool busy = state_->isBusy();
    if (busySpinner_)
        busySpinner_->setVisible(busy);
    if (edit_)
        edit_->setVisible(state_->showsEditButton());
    if (menu_)
        menu_->setVisible(state_->showsDeleteMenu());
}

// Draws the whole list again from the state, in the state's order. It runs on a change of comments
// and after each load that has an item.
void AgendaItemDetailScreen::showComments()
{
    agendaDetailClearLayout(commentList_);
    // These are plain pointers to bubbles that the line above has scheduled for deletion.
    bubbles_.clear();
    QWidget* content = scroll_->widget();
    const std::vector<AgendaComment>& comments = state_->comments();
    if (comments.empty()) {
        auto* none = new QLabel(u"No comments yet."_s, content);
        none->setObjectName(u"agendaDetailNoComments"_s);
        setTextTone(none, TextTone::muted);
        commentList_->addWidget(none);
        return;
    }
    const ColorScheme& c = AppThemes::current().colors;
    const QLocale locale;
    for (const AgendaComment& comment : comments) {
        // Stands for the right to delete the comment as the state judges it. The tinted bubble,
        // the delete button and the right-click menu all follow from this one answer.
        const bool own = state_->mayDeleteComment(comment);
        auto* row = new QWidget(content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);

        auto* bubble = new QFrame(row);
        bubble->setObjectName(u"agendaCommentBubble"_s);
        bubble->setProperty("commentId", comment.id);
        QColor fill = own ? c.primaryContainer : c.surfaceContainerHigh;
        if (own)
            fill.setAlphaF(0.4);
        // The rule names the bubble by its object name, so the labels inside do not take on its
        // background and rounded corners.
        bubble->setStyleSheet(u"#agendaCommentBubble { background: %1; border-radius: 10px; }"_s.arg(cssColor(fill)));
        auto* inner = new QVBoxLayout(bubble);
        inner->setContentsMargins(12, 8, 12, 10);
        inner->setSpacing(4);
        auto* top = new QHBoxLayout;
        auto* author = new QLabel(state_->memberName(comment.createdBy), bubble);
        author->setObjectName(u"agendaCommentAuthor"_s);
        author->setTextFormat(Qt::PlainText);
        setTextStyle(author, TextRole::labelMedium);
        author->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(cssColor(c.primary)));
        top->addWidget(author, 1);
        // The time is converted to the viewer's zone before formatting, which can move the date:
        // 23:30 UTC on 4 March reads "5 Mar · 01:30" two hours east of it, with an English locale.
        auto* when = new QLabel(locale.toString(comment.createdAt.toLocalTime(), u"d MMM · HH:mm"_s), bubble);
        when->setObjectName(u"agendaCommentTime"_s);
        setTextStyle(when, TextRole::labelSmall);
        setTextTone(when, TextTone::muted);
        top->addWidget(when);
        inner->addLayout(top);
        auto* text = new QLabel(comment.text, bubble);
        text->setObjectName(u"agendaCommentText"_s);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextStyle(text, TextRole::bodyMedium);
        inner->addWidget(text);
        line->addWidget(bubble, 1);

        if (own) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(u"agendaCommentDelete"_s);
            remove->setIcon(icon(u"delete_outline"_s, c.error));
            remove->setIconSize(QSize(18, 18));
            remove->setAutoRaise(true);
            remove->setToolTip(u"Delete comment"_s);
            // Copied because comment refers into the state's list, which may have changed by the
            // time of the click.
            const QString id = comment.id;
            connect(remove, &QToolButton::clicked, this,
                [this, id] { runInBackground(state_->deleteComment(id), u"AgendaItemDetailScreen.deleteComment"_s); });
            line->addWidget(remove, 0, Qt::AlignVCenter);
            // The same from the bubble's right-click menu.
            bubble->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(bubble, &QWidget::customContextMenuRequested, this, [this, bubble, id](const QPoint& at) {
                QMenu menu(bubble);
                QAction* action = menu.addAction(icon(u"delete_outline"_s), u"Delete comment"_s);
                // Closing the menu without a choice returns null, which does not match the action,
                // so nothing is deleted.
                if (menu.exec(bubble->mapToGlobal(at)) == action)
                    runInBackground(state_->deleteComment(id), u"AgendaItemDetailScreen.deleteComment"_s);
            });
        }
        commentList_->addWidget(row);
        bubbles_.push_back(bubble);
    }
}

void AgendaItemDetailScreen::showCommentForm()
{
    const bool posting = state_->isPosting();
    send_->setVisible(!posting);
    posting_->setVisible(posting);
    // Setting the text resets the cursor and the undo history, so it is done just when the two
    // differ, such as when the state clears or restores the text. While the user types they are
    // equal, and the field is left alone.
    if (commentField_->toPlainText() != state_->commentText())
        commentField_->setPlainText(state_->commentText());
}

void AgendaItemDetailScreen::fitCommentField()
{
    // The field grows with its text up to a few lines, then scrolls.
    const QFontMetrics metrics(commentField_->font());
    // A plain text edit's document gives its height in lines, not pixels, and wrapped lines count
    // too. The limits turn an empty field into 1 line and a text of 9 lines into 6.
    const int lines = std::clamp(int(commentField_->document()->size().height()), 1, kAgendaDetailCommentLinesMax);
    // With a line spacing of 18 and a document margin of 4, three lines need 3 * 18 + 8 = 62
    // pixels, and the limit of six gives 116.
    const int text = lines * metrics.lineSpacing() + int(commentField_->document()->documentMargin() * 2);
    // The frame and the style's padding, as laid out once the field is on
    // screen; until then a guess from the margins.
    int chrome = commentField_->height() - commentField_->viewport()->height();
    if (!commentField_->isVisible() || chrome <= 0) {
        const QMargins margins = commentField_->contentsMargins();
        chrome = margins.top() + margins.bottom() + 4;
    }
    commentField_->setFixedHeight(text + chrome);
    // A field that shows all its lines has nothing to scroll; the bar would
    // only take room from the text.
    const int wanted = int(commentField_->document()->size().height());
    // The count before clamping decides, so six lines still show without a bar and the seventh
    // brings it in.
    commentField_->setVerticalScrollBarPolicy(
        wanted > kAgendaDetailCommentLinesMax ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Watches the comment field for two events. The show event is passed on after a new fitting is
// queued; of the keys, just the Enter that sends is held back.
bool AgendaItemDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == commentField_ && event->type() == QEvent::Show) {
        // Once laid out, the frame and padding around the text are known.
        QTimer::singleShot(0, this, [self = QPointer<AgendaItemDetailScreen>(this)] {
            if (self)
                self->fitCommentField();
        });
    }
    // Both the main Enter key and the one on the number pad count, and they take the same path as
    // the send button.
    if (watched == commentField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            runInBackground(submitComment(), u"AgendaItemDetailScreen.submitComment"_s);
            // Returning true stops the key here; otherwise the field would also insert a line
            // break. Shift+Enter falls through and reaches the field.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Copies the field's text into the state before sending, so what is posted is what the field
// shows. Nothing of the screen is touched after the wait, as it may have been closed by then.
QCoro::Task<> AgendaItemDetailScreen::submitComment()
{
    const QPointer<AgendaItemDetailState> state(state_);
    state_->setCommentText(commentField_->toPlainText());
    static_cast<void>(co_await state->submitComment());
}

// Opens the form with the item's ids and waits for it. The form's result is ignored, so the item
// is loaded again even if nothing was changed there.
QCoro::Task<> AgendaItemDetailScreen::edit()
{
    const QPointer<AgendaItemDetailScreen> self(this);
    // Built before the wait and moved into the call, so the form does not depend on this screen's
    // arguments afterwards.
    QVariantMap params = agendaDetailEditParams(state_->args());
    static_cast<void>(co_await ScreenRegistry::instance().push(screens::kAddEditAgendaItem, std::move(params)));
    // The screen may have been destroyed while the form was open, and state_ is a member, so this
    // test must come before it is read.
    if (!self)
        co_return;
    co_await state_->reload();
}

// Asks first, then deletes, then closes the screen. Each of the two waits can outlast the screen,
// so the guard is tested after both.
QCoro::Task<> AgendaItemDetailScreen::confirmDelete()
{
    const QPointer<AgendaItemDetailScreen> self(this);
    ConfirmDialogOptions options;
    options.title = u"Delete item?"_s;
    options.message = u"This will permanently delete the item and all its comments."_s;
    options.confirmText = u"Delete"_s;
    options.cancelText = u"Cancel"_s;
    options.destructive = true;
    options.parent = this;
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
    // No answer and a "Cancel" both end here. The guard is tested first, and the optional is
    // checked before its value is read.
    if (!self || !answer || !*answer)
        co_return;
    const bool deleted = co_await state_->deleteItem();
    // Closes the screen just when the state reports success; after a failed deletion it stays open
    // with the item still on it.
    if (self && deleted)
        Navigator::instance().close(this);
}

} // namespace orvello
