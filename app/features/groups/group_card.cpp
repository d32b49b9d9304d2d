/*
 * Draws one group of the list as a card and reports what the user asks for through
 * actionRequested, leaving the work to whoever listens. build() makes the whole content: it drops
 * the old body, reads the latest snapshot and summary from the list state and fills a new frame. A
 * click on the frame, refresh() and a changed kit count all lead back to build(), so anything that
 * must outlast a rebuild lives in members such as expanded_ and kitCount_. Dragging is handled
 * apart from this, in eventFilter, which sends the group's index in the kept order as drag data.
 */
#include "app/features/groups/group_card.h"

#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/spinner.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Fixed colours that do not follow the theme: the first two colour the summary line, kAmber a
// filled star, kOrange the archive row and kRed the delete rows.
const QColor kBalanceGreen(0x2E, 0x7D, 0x32);
const QColor kBalanceRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xFF, 0xB3, 0x00);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kRed(0xD3, 0x2F, 0x2F);

// An invalid colour, the default, stands for the theme's onSurfaceVariant. The icon is drawn in
// the colour of the moment, so a theme change shows only after the button is built again.
QToolButton* smallIconButton(const QString& objectName, const QString& iconName, const QString& tip, QWidget* parent,
    const QColor& colour = QColor())
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(icon(iconName, colour.isValid() ? colour : AppThemes::current().colors.onSurfaceVariant));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// The feature must be spelled exactly as in hiddenFeatures; a misspelled key is never found and
// its row stays visible.
bool hidden(const GroupCardData& card, const char* feature)
{
    return card.hiddenFeatures.contains(QLatin1String(feature));
}

} // namespace

GroupCard::GroupCard(GroupListScreenState* state, QString groupId, bool expanded, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , groupId_(std::move(groupId))
    , expanded_(expanded)
{
    // Reads the member, not the parameter, which was moved from in the initialiser list.
    setObjectName(QStringLiteral("groupCard_") + groupId_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 5, 12, 5);
    outer->setSpacing(0);
    // On the card that stays, not its body: the body is built again on
    // every delivery, and the pointer over the card stays over it.
    rowActions_ = new RowActions(this);
    // Comes last because build() uses both the outer layout and rowActions_.
    build();
}

GroupCard::~GroupCard() = default;

// Rebuilds from the state's current data; the expanded flag and a running kit count subscription
// carry over.
void GroupCard::refresh()
{
    build();
}

// Replaces the body with one made from the latest data. Pointers to widgets inside the body are
// valid only until the next call, so code elsewhere must not keep them. Without a state the card
// is left with no body, and resized is not emitted.
void GroupCard::build()
{
    if (body_) {
        // The click being handled may belong to a child of the old body.
        body_->hide();
        // Deletion waits for the event loop, so a child whose signal led here can finish its
        // handler; hiding the body first keeps the old one from showing beside the new.
        body_->deleteLater();
        body_ = nullptr;
        // The handle dies with the body; clearing the pointer keeps eventFilter from matching
        // events against a deleted label.
        handle_ = nullptr;
    }
    // The registered buttons belong to the old body, so they are taken out before new ones are
    // added further down.
    rowActions_->clearButtons();
    if (!state_)
        return;
    const std::optional<docstore::DocumentSnapshot> doc = state_->latest(groupId_);
    if (!doc) {
        // An entry of the kept order missing from the latest delivery takes
        // no room until the order is rebuilt.
        setFixedHeight(0);
        // The height has just changed to zero, so listeners are told here as well as at the normal
        // end.
        emit resized();
        return;
    }
    // Undoes the fixed height of zero from an earlier build: setFixedHeight sets both the minimum
    // and the maximum, so both must be reset or a group that comes back would stay invisible.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);

    const GroupCardData card = GroupCardData::read(*doc, state_->myUid());
    const ColorScheme& colors = AppThemes::current().colors;
    auto* frame = new Card(this);
    body_ = frame;
    frame->setClickable(true);
    // The flag is flipped and announced before the rebuild, so build() already sees the new value.
    // The rebuild replaces the very frame that sent the click, which works because the old one is
    // deleted later.
    connect(frame, &Card::clicked, this, [this] {
        expanded_ = !expanded_;
        emit expandedChanged(groupId_, expanded_);
        build();
    });
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 12, 10);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* avatar = groupTypeBadge(card.type, frame, card.archived);
    top->addWidget(avatar, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(card.name, frame);
    title->setObjectName(QStringLiteral("groupCardTitle"));
    setTextStyle(title, TextRole::titleMedium);
    title->setStyleSheet(card.archived ? QStringLiteral("font-weight: 600; text-decoration: line-through; color: %1;")
                                             .arg(cssColor(colors.onSurfaceVariant))
                                       : QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    auto* info = new QLabel(GroupListScreenState::infoLine(card), frame);
    info->setObjectName(QStringLiteral("groupCardInfo"));
    info->setWordWrap(true);
    // Limits the wrapped text to two lines plus two pixels of slack: with a line spacing of 18 the
    // label is at most 38 high, and further lines are cut off.
    info->setMaximumHeight(info->fontMetrics().lineSpacing() * 2 + 2);
    setTextStyle(info, TextRole::bodyMedium);
    setTextTone(info, TextTone::muted);
    texts->addWidget(info);

    // There are three outcomes: an unfinished summary shows a spinner, a finished one with a value
    // shows a coloured line, and a finished one without a value adds nothing. For a group with no
    // currencies, value(0) yields a default value instead of reading past the end.
    const auto& summary = state_->summaryFor(groupId_, card.exchangeRates, card.isAdmin, card.currencies.value(0));
    if (!summary.finished) {
        auto* spin = new Spinner(frame, 14);
        spin->setObjectName(QStringLiteral("groupCardSummarySpinner"));
        texts->addWidget(spin, 0, Qt::AlignLeft);
    } else if (summary.value) {
        auto* line = new QLabel(GroupListScreenState::summaryText(*summary.value), frame);
        line->setObjectName(QStringLiteral("groupCardSummary"));
        setTextStyle(line, TextRole::bodySmall);
        line->setStyleSheet(QStringLiteral("color: %1;")
                                .arg(cssColor(GroupListScreenState::summaryPositive(*summary.value) ? kBalanceGreen : kBalanceRed)));
        line->setWordWrap(true);
        texts->addWidget(line);
    }
    top->addLayout(texts, 1);
    top->addWidget(iconLabel(expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
                       colors.onSurfaceVariant, frame),
        0, Qt::AlignVCenter);
    column->addLayout(top);

    // The whole control row, star included, exists only while no filter is active. Positions are
    // counted in the full sorted order, not among the cards a filter leaves visible.
    if (state_->activeFilters().empty()) {
        const std::vector<QString>& order = state_->sortedIds();
        const auto it = std::find(order.begin(), order.end(), groupId_);
        // A group not in the order gets -1, which disables both arrows. With three groups,
        // position 0 can only move down (1 < 3) and position 2 only up (3 < 3 is false).
        const int position = it == order.end() ? -1 : int(it - order.begin());
        auto* controls = new QHBoxLayout;
        controls->setContentsMargins(52, 0, 0, 0);
        controls->setSpacing(2);
        auto* up = smallIconButton(QStringLiteral("groupCardUp"), QStringLiteral("arrow_upward"), QStringLiteral("Move up"), frame);
        up->setEnabled(position > 0);
        connect(up, &QToolButton::clicked, this, [this] { emit actionRequested(groupId_, GroupCardAction::moveUp); });
        auto* down = smallIconButton(QStringLiteral("groupCardDown"), QStringLiteral("arrow_downward"), QStringLiteral("Move down"), frame);
        down->setEnabled(position >= 0 && position + 1 < int(order.size()));
        connect(down, &QToolButton::clicked, this, [this] { emit actionRequested(groupId_, GroupCardAction::moveDown); });
        auto* handle = iconLabel(QStringLiteral("drag_handle"), 20, colors.onSurfaceVariant, frame);
        handle->setObjectName(QStringLiteral("groupCardHandle"));
        handle->setToolTip(QStringLiteral("Drag to reorder"));
        handle->setCursor(Qt::OpenHandCursor);
        handle->setFixedSize(28, 28);
        handle->setAlignment(Qt::AlignCenter);
        // A label has no drag signal, so the card watches the handle's mouse events itself. The
        // filter must be installed on each new handle, as every build makes another one.
        handle->installEventFilter(this);
        handle_ = handle;
        const bool starred = state_->isFavourite(groupId_);
        auto* star = smallIconButton(QStringLiteral("groupCardStar"), starred ? QStringLiteral("star") : QStringLiteral("star_border"),
            starred ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"), frame,
            starred ? kAmber : colors.onSurfaceVariant);
        connect(star, &QToolButton::clicked, this, [this] { emit actionRequested(groupId_, GroupCardAction::toggleFavourite); });
        controls->addWidget(up);
        controls->addWidget(down);
        controls->addWidget(handle);
        controls->addWidget(star);
        controls->addStretch(1);
        // The arrows come with the pointer; the handle stays, and a filled
        // star is the card's status, so it stays too.
        rowActions_->addButton(up);
        rowActions_->addButton(down);
        RowActions::Button status;
        // A star that is not set hides with the arrows until the pointer comes.
        status.hiddenAtRest = !starred;
        rowActions_->addButton(star, status);
        column->addLayout(controls);
    }

    if (expanded_) {
        column->addWidget(new Divider(frame));
        addExpandedRows(column, card);
    }
    // The cast relies on the constructor having installed a QVBoxLayout. The signal follows once
    // the frame is filled and in place, so listeners can measure the new content.
    static_cast<QVBoxLayout*>(layout())->addWidget(frame);
    emit resized();
}

// Makes one row with a wide button and, when endButton is not empty, a second button at its end.
// Both only emit actionRequested, each with its own action. The row is a child of body_, so body_
// must be set before this is called, and the row goes away with it. The end button's object name
// is the row's plus "End", as in "groupCardExpensesEnd".
QWidget* GroupCard::rowButton(const QString& objectName, const QString& iconName, const QString& title,
    GroupCardAction action, const QString& endButton, GroupCardAction endAction)
{
    auto* row = new QWidget(body_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* main = new QPushButton(icon(iconName, AppThemes::current().colors.primary), title, row);
    main->setObjectName(objectName);
    main->setProperty("variant", QStringLiteral("text"));
    main->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 8px;"));
    main->setCursor(Qt::PointingHandCursor);
    connect(main, &QPushButton::clicked, this, [this, action] { emit actionRequested(groupId_, action); });
    layout->addWidget(main, 1);
    if (!endButton.isEmpty()) {
        auto* end = new QPushButton(endButton, row);
        end->setObjectName(objectName + QStringLiteral("End"));
        end->setProperty("variant", QStringLiteral("tonal"));
        setTextStyle(end, TextRole::labelMedium);
        connect(end, &QPushButton::clicked, this, [this, endAction] { emit actionRequested(groupId_, endAction); });
        layout->addWidget(end, 0, Qt::AlignVCenter);
    }
    return row;
}

// Adds the action rows below the divider. An archived group gets just two actions, and an active
// one waits until both summary and linked lists have finished. After that, each feature row
// depends on hiddenFeatures, while the settings, members, archive and delete rows are added
// regardless of it.
void GroupCard::addExpandedRows(QVBoxLayout* column, const GroupCardData& card)
{
    // Puts two widgets side by side with equal stretch. A null one is skipped and the other takes
    // the full width; callers avoid passing two nulls, which would add an empty row.
    auto pair = [&](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (a)
            row->addWidget(a, 1);
        if (b)
            row->addWidget(b, 1);
        column->addLayout(row);
    };
    // Recolours a finished row. The icon is chosen by object name, and every name other than
    // "groupCardArchive" gets the delete icon, so another kind of tinted row needs its own case
    // here. The colour is appended to the style sheet to keep the alignment and padding set by
    // rowButton.
    auto tinted = [](QWidget* row, const QColor& colour) {
        if (auto* b = row->findChild<QPushButton*>()) {
            b->setIcon(icon(b->objectName() == QLatin1String("groupCardArchive") ? QStringLiteral("archive") : QStringLiteral("delete"), colour));
            b->setStyleSheet(b->styleSheet() + QStringLiteral(" color: %1;").arg(cssColor(colour)));
        }
        return row;
    };

    if (card.archived) {
        pair(rowButton(QStringLiteral("groupCardUnarchive"), QStringLiteral("unarchive"), QStringLiteral("Unarchive group"),
                 GroupCardAction::unarchive),
            tinted(rowButton(QStringLiteral("groupCardDelete"), QStringLiteral("delete"), QStringLiteral("Delete group"),
                       GroupCardAction::remove),
                kRed));
        // Returning here means linked lists are not requested for an archived group.
        return;
    }

    const auto& summary = state_->summaryFor(groupId_, card.exchangeRates, card.isAdmin, card.currencies.value(0));
    const auto& linked = state_->linkedListsFor(groupId_);
    if (!summary.finished || !linked.finished) {
        auto* bar = new QProgressBar(body_);
        bar->setObjectName(QStringLiteral("groupCardLoading"));
        // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        column->addWidget(bar);
        return;
    }
    // A finished lookup may still carry no value; a default LinkedLists then takes its place, so
    // the rows below need no separate check.
    const LinkedLists lists = linked.value.value_or(LinkedLists {});

    if (!hidden(card, "expenses")) {
        // With a summary the row opens the expenses and its end button adds one; without a summary
        // the row itself adds the first.
        if (summary.value)
            column->addWidget(rowButton(QStringLiteral("groupCardExpenses"), QStringLiteral("receipt_long"),
                QStringLiteral("View Expenses"), GroupCardAction::viewExpenses, QStringLiteral("Add Expense"),
                GroupCardAction::addExpense));
        else
            column->addWidget(rowButton(QStringLiteral("groupCardExpenses"), QStringLiteral("receipt_long"),
                QStringLiteral("Add Expenses"), GroupCardAction::addExpense));
    }
    if (!hidden(card, "todoList")) {
        // The title and "Add Task" emit the same action, so a listener cannot tell which was
        // clicked. The ideas row below does the same.
        if (lists.todoList)
            column->addWidget(rowButton(QStringLiteral("groupCardTodo"), QStringLiteral("checklist"),
                GroupListScreenState::todoRowTitle(lists), GroupCardAction::viewTodoList, QStringLiteral("Add Task"),
                GroupCardAction::viewTodoList));
        else
            column->addWidget(rowButton(QStringLiteral("groupCardTodo"), QStringLiteral("checklist"),
                QStringLiteral("Create To Do List"), GroupCardAction::createTodoList));
    }
    if (!hidden(card, "ideaList")) {
        if (lists.ideaList)
            column->addWidget(rowButton(QStringLiteral("groupCardIdeas"), QStringLiteral("lightbulb"),
                QStringLiteral("View Ideas List"), GroupCardAction::viewIdeaList, QStringLiteral("Add Idea"),
                GroupCardAction::viewIdeaList));
        else
            column->addWidget(rowButton(QStringLiteral("groupCardIdeas"), QStringLiteral("lightbulb"),
                QStringLiteral("Create Ideas List"), GroupCardAction::createIdeaList));
    }
    // Itinerary, trip admin and both kit lists are offered for trips only.
    if (card.type == GroupType::trip) {
        const bool agenda = !hidden(card, "agenda");
        const bool admin = !hidden(card, "tripAdmin");
        if (agenda || admin)
            pair(agenda ? rowButton(QStringLiteral("groupCardItinerary"), QStringLiteral("event_note"),
                              QStringLiteral("Itinerary"), GroupCardAction::itinerary)
                        : nullptr,
                admin ? rowButton(QStringLiteral("groupCardTripAdmin"), QStringLiteral("luggage"), QStringLiteral("Trip Admin"),
                            GroupCardAction::tripAdmin)
                      : nullptr);
        const bool groupKit = !hidden(card, "groupKitList");
        const bool ownKit = !hidden(card, "individualKitList");
        // The count is followed only once an expanded trip card shows this row, so collapsed cards
        // open no subscription for it. The title uses the count known now and is redrawn when a
        // different one arrives.
        if (groupKit)
            followKitCount();
        if (groupKit || ownKit)
            pair(groupKit ? rowButton(QStringLiteral("groupCardGroupKit"), QStringLiteral("backpack"),
                                GroupListScreenState::kitListTitle(kitCount_), GroupCardAction::groupKitList)
                          : nullptr,
                ownKit ? rowButton(QStringLiteral("groupCardOwnKit"), QStringLiteral("person"),
                             QStringLiteral("Individual Kit List"), GroupCardAction::individualKitList)
                       : nullptr);
    }
    pair(rowButton(QStringLiteral("groupCardEdit"), QStringLiteral("settings"), QStringLiteral("Edit Group Settings"),
             GroupCardAction::editSettings),
        rowButton(QStringLiteral("groupCardMembers"), QStringLiteral("group"), QStringLiteral("Manage members"),
            GroupCardAction::manageMembers));
    pair(tinted(rowButton(QStringLiteral("groupCardArchive"), QStringLiteral("archive"), QStringLiteral("Archive group"),
                    GroupCardAction::archive),
             kOrange),
        tinted(rowButton(QStringLiteral("groupCardDelete"), QStringLiteral("delete"), QStringLiteral("Delete group"),
                   GroupCardAction::remove),
            kRed));
}

// Subscribes to the group's kit list count at most once per card, although build() may lead here
// many times.
void GroupCard::followKitCount()
{
    if (followingKit_)
        return;
    // Set before subscribing, because a delivered count calls build(), which comes back here. It
    // stays set when the start throws, so the error is logged once and not again on each rebuild.
    followingKit_ = true;
    try {
        // The callback may arrive after the card is gone; the QPointer is null then, where a
        // captured this would dangle.
        QPointer<GroupCard> self(this);
        kitListener_ = TripAdminRepository().streamGroupKitListCount(
            groupId_,
            [self](int count) {
                // An unchanged count is ignored, which spares a full rebuild of the card.
                if (!self || self->kitCount_ == count)
                    return;
                self->kitCount_ = count;
                self->build();
            },
            [](const docstore::StoreError& error) { log::logFailure(log::ui(), u"GroupCard.followKitCount", error); });
    } catch (const std::exception& error) {
        log::logFailure(log::ui(), u"GroupCard.followKitCount", error);
    }
}

// Turns a press and a left-button move on the handle into a drag. Other events, and those of other
// widgets, go on to QWidget.
bool GroupCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_ && handle_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Remembers where the press began, in the handle's coordinates like the later moves,
            // so the two can be subtracted. Consuming the press keeps it from travelling on to the
            // clickable frame.
            pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes. With a start distance of 10, a move of 6
            // across and 3 down (9) is swallowed, while 6 and 4 (10) starts the drag.
            if (!(move->buttons() & Qt::LeftButton)
                || (move->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
                return true;
            // The conditional yields a temporary copy, which the const reference keeps alive to
            // the end of the block.
            const std::vector<QString>& order = state_ ? state_->sortedIds() : std::vector<QString> {};
            const auto it = std::find(order.begin(), order.end(), groupId_);
            if (it == order.end())
                return true;
            auto* mime = new QMimeData;
            // The payload is the index as decimal text, "2" for the third group. It is the
            // position when the drag starts, not the group's id.
            mime->setData(QLatin1String(kDragMimeType), QByteArray::number(int(it - order.begin())));
            auto* drag = new QDrag(this);
            drag->setMimeData(mime);
            // The picture is the card at half its width, 200 for a card 400 wide; the lower bound
            // of 1 avoids scaling to zero.
            drag->setPixmap(grab().scaledToWidth(std::max(1, width() / 2)));
            // Blocks in its own event loop until the drop, during which a delivery can rebuild the
            // card and replace the handle. Nothing in the card is touched after it returns.
            drag->exec(Qt::MoveAction);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
