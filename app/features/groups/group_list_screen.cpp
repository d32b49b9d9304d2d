/*
 * Shows the member's groups as a scrolling list of cards, with filters, pending deletions and
 * pages for loading, failure and no groups. GroupListScreenState holds the data and starts with
 * the first show; its changed signal runs rebuild, and cardChanged redraws one card. The model
 * holds group ids alone. Cards are widgets laid over the rows, made after a paint for rows in or
 * near view, and the delegate reports their heights. A card's request goes through runCardAction
 * to the coroutine runListAction, which reads the group's latest document and then opens a screen,
 * asks for a write or changes the state.
 */
#include "app/features/groups/group_list_screen.h"

#include "app/features/groups/dialogs/group_settings_dialogs.h"
#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/screens/deleted_groups_screen.h"
#include "app/features/groups/screens/group_split_defaults_screen.h"
#include "app/features/groups/widgets/email_verification_banner.h"
#include "app/routes.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The height given to a row that has no card yet. buildVisibleCards also uses it as the distance
// beyond the viewport within which cards are made ahead.
constexpr int kEstimatedCardHeight = 120;
// Space kept free at the bottom of the list and of the welcome page, so the floating button does
// not cover their last item.
constexpr int kFabClearance = FloatingActionButton::kSize + 24;

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("add_circle"), QStringLiteral("Creating a Group"),
            QStringLiteral("Tap + to create a new group. Choose a type (Trip, Meal, Home, Couple, etc.), give it a name, set "
                           "the default currency and add members by email.")},
        {QStringLiteral("category"), QStringLiteral("Group Types"),
            QStringLiteral("The type sets the default split behaviour. Meal and Couple split equally excluding the payer; Trip, "
                           "Home and Others split equally including everyone. You can always override the split on individual "
                           "expenses.")},
        {QStringLiteral("receipt_long"), QStringLiteral("Expenses"),
            QStringLiteral("Expand a group and tap \"Add Expenses\" or \"View Expenses\" to manage shared bills. Track who paid, "
                           "see balances, and record settlements when everyone is squared up.")},
        {QStringLiteral("checklist"), QStringLiteral("Shared To Do Lists & Ideas"),
            QStringLiteral("Expand a group and tap \"Create To Do List\" or \"Create Ideas List\" to attach a collaborative "
                           "list. All group members can view and contribute in real time.")},
        {QStringLiteral("group"), QStringLiteral("Managing Members"),
            QStringLiteral("Tap \"Manage members\" in the expanded group row to add or remove people. Inviting by email sends a "
                           "guest invite to anyone not yet signed up.")},
        {QStringLiteral("archive"), QStringLiteral("Archiving & Reordering"),
            QStringLiteral("Archive settled groups via the group settings menu to keep the list tidy — archived groups are still "
                           "accessible. Drag the handle icon to reorder groups.")},
    };
}

EmptyStateGuideOptions welcomeOptions()
{
    EmptyStateGuideOptions o;
    o.icon = QStringLiteral("groups");
    o.title = QStringLiteral("Welcome to My Groups");
    o.description = QStringLiteral("Groups connect you with friends, family or colleagues so you can split bills, share tasks "
                                   "and brainstorm together — all in one place.");
    o.hint = QStringLiteral("Tap + to create your first group");
    o.points = {
        {QStringLiteral("receipt_long"), QStringLiteral("Split bills"),
            QStringLiteral("Track shared expenses for trips, meals or households. See who paid, who owes what, and settle up "
                           "easily.")},
        {QStringLiteral("checklist"), QStringLiteral("Shared tasks"),
            QStringLiteral("Link a To Do list to the group so every member can see and update tasks.")},
        {QStringLiteral("lightbulb"), QStringLiteral("Shared ideas"),
            QStringLiteral("Attach an Ideas board to brainstorm together and vote on the best suggestions.")},
        {QStringLiteral("person_add"), QStringLiteral("Invite members"),
            QStringLiteral("Add people by email — they join instantly or receive a guest invite if they're not signed up yet.")},
    };
    return o;
}

QVariantMap ratesParam(const std::map<QString, double>& rates)
{
    QVariantMap m;
    for (const auto& [code, rate] : rates)
        m.insert(code, rate);
    return m;
}

// The card's own delegate: rows take their card's height; a row whose
// group is missing from the latest delivery takes none.
class CardDelegate : public QStyledItemDelegate {
public:
    CardDelegate(GroupListScreen* screen, GroupListView* view)
        : QStyledItemDelegate(view)
        , screen_(screen)
        , view_(view)
    {
    }

    // Gives a row its height from one of three sources: zero without a latest document, the card's
    // own height once it is built, and the estimate before that. The width is the viewport's,
    // because a card with wrapping text can only tell its height for a given width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString id = index.data(Qt::UserRole).toString();
        if (!screen_->state().latest(id))
            return QSize(option.rect.width(), 0);
        const int width = view_->viewport()->width();
        if (GroupCard* card = screen_->card(id))
            return QSize(width, card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height());
        return QSize(width, kEstimatedCardHeight);
    }

    // Left empty because the card widget over the row does the drawing. The base class would draw
    // the display text, which in this model is the raw group id.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override { }

    // Makes the view ask for the row's size again and lay out its rows. Without it a row would
    // keep the height it had before its card was built or opened.
    void resized(const QModelIndex& index) { emit sizeHintChanged(index); }

private:
    GroupListScreen* screen_;
    GroupListView* view_;
};

} // namespace

int GroupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ids_.size());
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(ids_.size()))
        return {};
    if (role == Qt::UserRole || role == Qt::DisplayRole)
        return ids_[size_t(index.row())];
    return {};
}

// Replaces the ids with a full reset, on which the view drops the widgets of its rows. The
// comparison therefore matters: an unchanged list keeps its cards, and a changed one, even in
// order alone, has them built anew by buildVisibleCards.
void GroupListModel::setIds(std::vector<QString> ids)
{
    if (ids == ids_)
        return;
    beginResetModel();
    ids_ = std::move(ids);
    endResetModel();
}

GroupListView::GroupListView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("groupList"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by whole items would jump by a card at a time, which is far when a card is
    // expanded.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, collapsed or expanded, so the view must not take the first row's size
    // for the others.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Room under the last card, so that it can scroll clear of the floating
    // button.
    setViewportMargins(0, 0, 0, kFabClearance);
}

// Turns a point in the viewport into the position before which a dropped card goes. For row 2 from
// y 240 to 359 the centre is 299: a drop at 270 gives 2, before the row, and one at 310 gives 3,
// after it. A point on no row, such as below the last card, gives the row count, which is the end.
int GroupListView::dropIndexAt(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    if (!at.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect r = visualRect(at);
    return pos.y() > r.center().y() ? at.row() + 1 : at.row();
}

void GroupListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(GroupCard::kDragMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Answers by the data format alone and does not call the base class, which would ask the model
// whether the row can take the data. Drags from elsewhere without this format are refused, here as
// on entry.
void GroupListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(GroupCard::kDragMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The dragged data is the card's old position as decimal text, so "3" gives 3, while empty or
// other text fails the conversion and the drop is ignored. The model is not touched here: the
// signal takes both positions to the state, and the new order comes back through rebuild.
void GroupListView::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int from = event->mimeData()->data(QLatin1String(GroupCard::kDragMimeType)).toInt(&ok);
    if (!ok) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit cardDropped(from, dropIndexAt(event->position().toPoint()));
}

// Scrolling, resizing and a reset all end in a paint, which makes it the one place to notice rows
// without a card. The queued call runs from the event loop afterwards. It settles by itself,
// because buildVisibleCards changes nothing once the rows in reach have their cards.
void GroupListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Cards are made outside the paint, never inside it.
    QMetaObject::invokeMethod(this, &GroupListView::cardsWanted, Qt::QueuedConnection);
}

GroupListScreen::GroupListScreen(GroupRepository repository, UserRepository users, QWidget* parent)
    : QWidget(parent)
    , state_(new GroupListScreenState(repository, std::move(users), this))
    , repository_(std::move(repository))
{
    setObjectName(QStringLiteral("GroupListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = QStringLiteral("My Groups");
    options.helpSections = helpSections();
    options.favourite = favourites::groupList();
    auto* household = headerActionButton(QStringLiteral("house"), QStringLiteral("My Household"), {}, {}, this);
    // The inner lambda is a coroutine, and its temporary closure is gone before the pushed screen
    // closes. That is allowed because it captures nothing; a captured value would have to be
    // passed as a parameter instead. The other header buttons follow the same pattern.
    connect(household, &QToolButton::clicked, this,
        [] { runInBackground([]() -> QCoro::Task<> { co_await ScreenRegistry::instance().push(screens::kHousehold); }(), {}); });
    auto* total = headerActionButton(QStringLiteral("account_balance_wallet"), QStringLiteral("Total balance"), {}, {}, this);
    connect(total, &QToolButton::clicked, this,
        [] { runInBackground([]() -> QCoro::Task<> { co_await ScreenRegistry::instance().push(screens::kTotalBalance); }(), {}); });
    auto* deleted = headerActionButton(QStringLiteral("restore_from_trash"), QStringLiteral("Recently deleted"), {}, {}, this);
    connect(deleted, &QToolButton::clicked, this, [] {
        runInBackground([]() -> QCoro::Task<> { co_await Navigator::instance().push(new DeletedGroupsScreen()); }(), {});
    });
    auto* splits = headerActionButton(QStringLiteral("call_split"), QStringLiteral("Default split rules"), {}, {}, this);
    connect(splits, &QToolButton::clicked, this, [] {
        runInBackground([]() -> QCoro::Task<> { co_await Navigator::instance().push(new GroupSplitDefaultsScreen()); }(), {});
    });
    auto* profile = headerActionButton(QStringLiteral("person"), QStringLiteral("Profile"), {}, {}, this);
    connect(profile, &QToolButton::clicked, this,
        [] { runInBackground([]() -> QCoro::Task<> { co_await Navigator::instance().pushNamed(routes::kProfile); }(), {}); });
    options.actions = {household, total, deleted, splits, profile};
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("groupListBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);

    // The wrapper carries the side margins, so hiding it takes the whole strip away and not just
    // the coloured panel. It stays hidden until rebuildPendingPanel finds a deletion to show.
    pendingWrap_ = new QWidget(body);
    auto* wrap = new QVBoxLayout(pendingWrap_);
    wrap->setContentsMargins(12, 0, 12, 0);
    pendingPanel_ = new QWidget(pendingWrap_);
    pendingPanel_->setObjectName(QStringLiteral("pendingDeletionPanel"));
    wrap->addWidget(pendingPanel_);
    pendingWrap_->hide();
    column->addWidget(pendingWrap_);

    // An empty place in the column, into which rebuild puts the email verification banner when it
    // is needed.
    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(12, 0, 12, 0);
    column->addLayout(bannerSlot_);

    column->addWidget(buildFilterBar());

    auto* listArea = new QWidget(body);
    // The error text, the spinner, the welcome guide and the list share one area, and rebuild
    // chooses which is on top. The spinner is set at the end, so it shows until the state first
    // reports a change.
    pages_ = new QStackedLayout(listArea);
    error_ = new QLabel(QStringLiteral("Unable to load groups. Please check your connection."), listArea);
    error_->setObjectName(QStringLiteral("groupListError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextStyle(error_, TextRole::bodyLarge);
    setTextTone(error_, TextTone::muted);
    pages_->addWidget(error_);
    spinnerPage_ = new QWidget(listArea);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addWidget(new Spinner(spinnerPage_), 0, Qt::AlignCenter);
    pages_->addWidget(spinnerPage_);
    welcomePage_ = new QWidget(listArea);
    welcomeLayout_ = new QVBoxLayout(welcomePage_);
    // Room under the guide, so that its button is not under the floating one.
    welcomeLayout_->setContentsMargins(0, 0, 0, kFabClearance);
    pages_->addWidget(welcomePage_);
    view_ = new GroupListView(listArea);
    model_ = new GroupListModel(view_);
    view_->setModel(model_);
    // The delegate finds cards through the screen's model_ and view_, so both must be set before
    // it is installed.
    auto* delegate = new CardDelegate(this, view_);
    view_->setItemDelegate(delegate);
    pages_->addWidget(view_);
    pages_->setCurrentWidget(spinnerPage_);
    column->addWidget(listArea, 1);
    layout->addWidget(body, 1);

    // A child of the body but in none of its layouts, so it lies over the pages. This is why they
    // keep kFabClearance free.
    fab_ = new FloatingActionButton(QStringLiteral("add"), QString(), body);
    fab_->setObjectName(QStringLiteral("createGroupButton"));
    fab_->setToolTip(QStringLiteral("Create group"));
    dragFab_ = new DraggableFab(fab_, 16, body);
    connect(fab_, &QAbstractButton::clicked, this, [this] { runInBackground(createGroup(), QStringLiteral("GroupListScreen.createGroup")); });

    connect(view_, &GroupListView::cardsWanted, this, &GroupListScreen::buildVisibleCards);
    connect(view_, &GroupListView::cardDropped, this, [this](int from, int index) { state_->dropCard(from, index); });
    // Connected here, before showEvent starts the state, so that its first change cannot be
    // missed.
    connect(state_, &GroupListScreenState::changed, this, &GroupListScreen::rebuild);
    connect(state_, &GroupListScreenState::cardChanged, this, &GroupListScreen::refreshCard);
}

GroupListScreen::~GroupListScreen() = default;

void GroupListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The state is started once. A screen is shown again when the one above it closes, and by then
    // the state is already running.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Builds the caption and the chips. The three that filter are kept in chips_, so that rebuild can
// bring them in line with the state; the disabled ones have no tag and are left out of it.
QWidget* GroupListScreen::buildFilterBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("groupFilterBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 0, 16, 4);
    column->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Use the buttons to filter the groups containing:"), bar);
    setTextStyle(caption, TextRole::bodySmall);
    setTextTone(caption, TextTone::muted);
    column->addWidget(caption);
    auto* row = new WrapRow(6, bar);
    using Tag = GroupListScreenState::FilterTag;
    const std::pair<QString, Tag> selectable[] = {
        {QStringLiteral("Bill Splits"), Tag::expenses},
        {QStringLiteral("To Do"), Tag::todo},
        {QStringLiteral("Ideas"), Tag::ideas},
    };
    for (const auto& [label, tag] : selectable) {
        auto* chip = new FilterChip(label, row);
        chip->setObjectName(QStringLiteral("filterChip_") + label);
        // A plain copy for the lambda, since a structured binding cannot be captured before C++20.
        const Tag t = tag;
        // The toggled signal also comes when code checks the chip, not just on a click. rebuild
        // has to block the chip's signals for that reason.
        connect(chip, &QAbstractButton::toggled, this, [this, t](bool on) { state_->setFilter(t, on); });
        chips_.emplace_back(tag, chip);
        row->add(chip);
    }
    for (const QString& label : {QStringLiteral("Budgets"), QStringLiteral("Cook Books")}) {
        auto* chip = new FilterChip(label, row);
        chip->setObjectName(QStringLiteral("filterChip_") + label);
        chip->setEnabled(false);
        chip->setToolTip(QStringLiteral("Coming soon"));
        row->add(chip);
    }
    column->addWidget(row);
    return bar;
}

// Brings the whole screen in line with the state and may run any number of times. The panel, the
// banner and the chips are handled first because they apply to whichever page is shown. The error,
// loading and welcome pages then return early and leave the list's model as it was.
void GroupListScreen::rebuild()
{
    rebuildPendingPanel();
    if (!state_->isEmailVerified() && !banner_) {
        auto* banner = new EmailVerificationBanner(nullptr, this);
        banner->setObjectName(QStringLiteral("emailVerificationBanner"));
        connect(banner, &EmailVerificationBanner::verified, this, [this] { state_->setEmailVerified(true); });
        banner_ = banner;
        bannerSlot_->addWidget(banner_);
    } else if (state_->isEmailVerified() && banner_) {
        // Deleted later and not at once, because the banner's own verified signal may be what led
        // here, and it must survive until its handler returns.
        banner_->deleteLater();
        banner_ = nullptr;
    }

    for (auto& [tag, chip] : chips_) {
        const bool on = state_->activeFilters().count(tag) > 0;
        if (chip->isChecked() != on) {
            // Without the blocker setChecked would emit toggled, and the chip would send the
            // state's own filter back to it as a new change.
            const QSignalBlocker block(chip);
            chip->setChecked(on);
        }
    }

    using LV = GroupListScreenState::ListView;
    switch (state_->listView()) {
    case LV::error:
        pages_->setCurrentWidget(error_);
        return;
    case LV::loading:
        pages_->setCurrentWidget(spinnerPage_);
        return;
    case LV::welcome:
        rebuildWelcome();
        pages_->setCurrentWidget(welcomePage_);
        return;
    case LV::list:
        break;
    }
    // Read before setIds, because a reset may send the list back to the top. It is put back below
    // when the ids did change; otherwise there was no reset and the position still stands.
    const int scroll = view_->verticalScrollBar()->value();
    const std::vector<QString> before = model_->ids();
    model_->setIds(state_->filteredIds());
    pages_->setCurrentWidget(view_);
    if (model_->ids() != before)
        view_->verticalScrollBar()->setValue(scroll);
    // With unchanged ids the cards are still there and need the new data. After a reset there are
    // none left to redraw, and the call below makes those in view.
    refreshCards();
    // Waits for the event loop, so cards are not built in the middle of the state's signal.
    QTimer::singleShot(0, this, &GroupListScreen::buildVisibleCards);
}

void GroupListScreen::rebuildPendingPanel()
{
    const std::vector<PendingDeletion>& pending = state_->pendingDeletions();
    if (pending.empty()) {
        pendingWrap_->hide();
        return;
    }
    // The panel follows its list and the open flag only; every other change
    // of the screen leaves it as it is.
    if (pendingShown_ && *pendingShown_ == pending && pendingShownExpanded_ == pendingExpanded_)
        return;
    pendingShown_ = pending;
    pendingShownExpanded_ = pendingExpanded_;
    // A widget takes a new layout only when it has none, so the old one goes first. Deleting a
    // layout does not delete the widgets it arranged, which is why the loop below removes them. On
    // the first run there is no layout, and deleting null does nothing.
    delete pendingPanel_->layout();
    for (QWidget* child : pendingPanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The click being handled may be the old title's.
        child->hide();
        // The old widgets remain children of the panel until the event loop deletes them. Without
        // a name they cannot be mistaken for the new title and lines in a lookup by name.
        child->setObjectName(QString());
        child->deleteLater();
    }
    const ColorScheme& colors = AppThemes::current().colors;
    pendingPanel_->setAttribute(Qt::WA_StyledBackground, true);
    pendingPanel_->setStyleSheet(QStringLiteral("#pendingDeletionPanel { background: %1; border-radius: 12px; } "
                                                "#pendingDeletionPanel QLabel, #pendingDeletionPanel QToolButton { color: %2; }")
                                     .arg(cssColor(colors.errorContainer), cssColor(colors.onErrorContainer)));
    auto* column = new QVBoxLayout(pendingPanel_);
    column->setContentsMargins(12, 6, 12, 8);
    column->setSpacing(4);
    pendingToggle_ = new QToolButton(pendingPanel_);
    pendingToggle_->setObjectName(QStringLiteral("pendingDeletionTitle"));
    pendingToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pendingToggle_->setAutoRaise(true);
    pendingToggle_->setText(pendingDeletionTitle(int(pending.size())));
    pendingToggle_->setIcon(icon(pendingExpanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), colors.onErrorContainer));
    column->addWidget(pendingToggle_);
    pendingLines_ = new QWidget(pendingPanel_);
    auto* lines = new QVBoxLayout(pendingLines_);
    lines->setContentsMargins(8, 0, 0, 0);
    for (const PendingDeletion& p : pending) {
        auto* line = new QLabel(pendingDeletionLine(p), pendingLines_);
        line->setObjectName(QStringLiteral("pendingDeletionLine"));
        line->setWordWrap(true);
        setTextStyle(line, TextRole::bodySmall);
        lines->addWidget(line);
    }
    // The lines are made even while the panel is closed, and just hidden, so the title and the
    // lines come from the same list.
    pendingLines_->setVisible(pendingExpanded_);
    column->addWidget(pendingLines_);
    // Flipping the flag makes it differ from pendingShownExpanded_, so the call gets past the
    // early return and builds the panel again, with a new title button in place of the one
    // clicked.
    connect(pendingToggle_, &QToolButton::clicked, this, [this] {
        pendingExpanded_ = !pendingExpanded_;
        rebuildPendingPanel();
    });
    pendingWrap_->show();
}

void GroupListScreen::rebuildWelcome()
{
    // The guide's content is fixed, so it is built at the first need and kept; later changes find
    // it in the layout.
    if (welcomeLayout_->count() > 0)
        return;
    // Shown only while there is no group, so it needs no "Continue": the
    // first group takes its place.
    auto* guide = new EmptyStateGuide(welcomeOptions(), welcomePage_);
    guide->setObjectName(QStringLiteral("groupsWelcome"));
    welcomeLayout_->addWidget(guide);
}

// Finds the card by a search through the model's ids. Null has two meanings: the group is not
// among the rows on offer, perhaps because of a filter, or its row has no card yet. Callers treat
// both alike.
GroupCard* GroupListScreen::card(const QString& groupId) const
{
    const auto& ids = model_->ids();
    const auto it = std::find(ids.begin(), ids.end(), groupId);
    if (it == ids.end())
        return nullptr;
    return qobject_cast<GroupCard*>(view_->indexWidget(model_->index(int(it - ids.begin()))));
}

// Gives a card to each row in or near the viewport that has none, and leaves the others alone. It
// can be called at any time and as often as wanted; rows far from view cost no widget and no read
// until they are scrolled near.
void GroupListScreen::buildVisibleCards()
{
    // While another page is on top the list is not in view, so making cards would be wasted work.
    if (pages_->currentWidget() != view_)
        return;
    auto* delegate = static_cast<CardDelegate*>(view_->itemDelegate());
    const QRect area = view_->viewport()->rect();
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row);
        const QRect r = view_->visualRect(index);
        // A rectangle with neither width nor height means the view has no place for the row at
        // present.
        if (!r.isValid() && r.height() == 0 && r.width() == 0)
            continue;
        // Reaches one estimated card beyond both edges. With a viewport 600 high, from 0 to 599, a
        // row is taken if its bottom is at -120 or lower on the screen and its top is at 719 or
        // higher, so cards are mostly ready before they scroll into view.
        if (r.bottom() < area.top() - kEstimatedCardHeight || r.top() > area.bottom() + kEstimatedCardHeight)
            continue;
        if (view_->indexWidget(index))
            continue;
        const QString id = index.data(Qt::UserRole).toString();
        // A reset loses the cards but not expanded_, so a card built again opens as the person
        // left it. The connection to expandedChanged below keeps that set current.
        auto* card = new GroupCard(state_, id, expanded_.contains(id));
        connect(card, &GroupCard::actionRequested, this, &GroupListScreen::runCardAction);
        connect(card, &GroupCard::expandedChanged, this, [this](const QString& groupId, bool open) {
            if (open)
                expanded_.insert(groupId);
            else
                expanded_.remove(groupId);
        });
        // A plain index must not be kept beyond this call. The persistent one follows its row and
        // turns invalid after a reset, so a late signal from an old card does nothing instead of
        // resizing some other row.
        const QPersistentModelIndex persistent(index);
        connect(card, &GroupCard::resized, this, [delegate, persistent] {
            if (persistent.isValid())
                delegate->resized(persistent);
        });
        // The view takes ownership of the card from here on and deletes it when the row's widget
        // is dropped.
        view_->setIndexWidget(index, card);
        // Replaces the estimate by the true height. If the card is 70 high and not 120, the rows
        // below move up by 50, and the repaint that follows asks for cards for those that came
        // into reach.
        delegate->resized(index);
    }
}

// Rows without a card are passed over: they read the state when their card is built, so they have
// nothing out of date to redraw.
void GroupListScreen::refreshCards()
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (auto* card = qobject_cast<GroupCard*>(view_->indexWidget(model_->index(row))))
            card->refresh();
    }
}

void GroupListScreen::refreshCard(const QString& groupId)
{
    if (GroupCard* c = card(groupId))
        c->refresh();
}

// Starts the action without waiting for it, since a signal handler cannot wait. A second action
// may therefore start while an earlier one still has its screen or dialog open.
void GroupListScreen::runCardAction(const QString& groupId, GroupCardAction action)
{
    runInBackground(runListAction(groupId, action), QStringLiteral("GroupListScreen.runCardAction"));
}

// Carries out one request of a card. The id is taken by value because the card that sent it may be
// gone while the coroutine waits. A group without a latest document is ignored, and the card data
// is read once at the start, so the action works with the group as it was when asked.
QCoro::Task<> GroupListScreen::runListAction(QString groupId, GroupCardAction action)
{
    QPointer<GroupListScreen> self(this);
    const std::optional<docstore::DocumentSnapshot> doc = state_->latest(groupId);
    if (!doc)
        co_return;
    const GroupCardData card = GroupCardData::read(*doc, state_->myUid());
    const std::vector<QString>& order = state_->sortedIds();
    // The place in the state's sorted order, not the row on view: with a filter on, the second
    // card shown may be position 5 here. An id that is not in the order gives the order's size.
    const int position = int(std::find(order.begin(), order.end(), groupId) - order.begin());
    const GroupRepository repository = repository_;
    const QPointer<QWidget> screen(this);

    switch (action) {
    case GroupCardAction::moveUp:
        state_->moveGroup(position, position - 1);
        co_return;
    case GroupCardAction::moveDown:
        state_->moveGroup(position, position + 1);
        co_return;
    case GroupCardAction::toggleFavourite:
        co_await state_->toggleExpenseFavourite(card.id, card.name, card.type, card.archived);
        co_return;
    case GroupCardAction::viewExpenses: {
        QVariantMap p;
        p.insert(QStringLiteral("id"), card.id);
        p.insert(QStringLiteral("name"), card.name);
        p.insert(QStringLiteral("type"), GroupTypeX::name(card.type));
        p.insert(QStringLiteral("archived"), card.archived);
        p.insert(QStringLiteral("initialTab"), 0);
        co_await openAndDrop(screens::kGroupDetail, p, groupId, false);
        co_return;
    }
    case GroupCardAction::addExpense: {
        QVariantMap p;
        p.insert(QStringLiteral("groupId"), card.id);
        p.insert(QStringLiteral("type"), GroupTypeX::name(card.type));
        p.insert(QStringLiteral("groupName"), card.name);
        p.insert(QStringLiteral("currencies"), card.currencies);
        p.insert(QStringLiteral("exchangeRates"), ratesParam(card.exchangeRates));
        p.insert(QStringLiteral("baseCurrency"), state_->defaultCurrency());
        // The last argument makes the drop depend on the result: the group's summary is dropped if
        // the screen returned true, and kept if the person backed out. The detail and member
        // screens pass false and have it dropped on any return.
        co_await openAndDrop(screens::kAddExpense, p, groupId, true);
        co_return;
    }
    case GroupCardAction::manageMembers: {
        QVariantMap p;
        p.insert(QStringLiteral("groupId"), card.id);
        p.insert(QStringLiteral("groupName"), card.name);
        co_await openAndDrop(screens::kGroupMembers, p, groupId, false);
        co_return;
    }
    case GroupCardAction::viewTodoList:
    case GroupCardAction::viewIdeaList: {
        // Opens what the cache already holds and does not load: without a cached value, or without
        // the list asked for, nothing happens. The reference points into the state, so it is read
        // in full before the push below; after a wait it might no longer hold.
        const auto& cached = state_->linkedListsFor(groupId);
        if (!cached.value)
            co_return;
        QVariantMap p;
        QString target = screens::kTodoListDetail;
        if (action == GroupCardAction::viewTodoList) {
            if (!cached.value->todoList)
                co_return;
            const TodoList& list = *cached.value->todoList;
            p.insert(QStringLiteral("listId"), list.id);
            p.insert(QStringLiteral("listName"), list.name);
            p.insert(QStringLiteral("colorValue"), list.colorValue);
        } else {
            if (!cached.value->ideaList)
                co_return;
            const IdeaList& list = *cached.value->ideaList;
            target = screens::kIdeaListDetail;
            p.insert(QStringLiteral("listId"), list.id);
            p.insert(QStringLiteral("listName"), list.name);
            p.insert(QStringLiteral("colorValue"), list.colorValue);
        }
        co_await ScreenRegistry::instance().push(target, p);
        co_return;
    }
    case GroupCardAction::createTodoList:
        co_await createLinkedList(groupId, true);
        co_return;
    case GroupCardAction::createIdeaList:
        co_await createLinkedList(groupId, false);
        co_return;
    case GroupCardAction::itinerary: {
        QVariantMap p;
        p.insert(QStringLiteral("groupId"), card.id);
        p.insert(QStringLiteral("groupName"), card.name);
        // An unknown trip date is left out of the params, so the opened screen can tell a missing
        // date from a set one.
        if (card.tripStart)
            p.insert(QStringLiteral("tripStart"), *card.tripStart);
        if (card.tripEnd)
            p.insert(QStringLiteral("tripEnd"), *card.tripEnd);
        p.insert(QStringLiteral("isAdmin"), card.isAdmin);
        p.insert(QStringLiteral("memberIds"), card.memberIds);
        p.insert(QStringLiteral("currencies"), card.currencies);
        co_await ScreenRegistry::instance().push(screens::kAgenda, p);
        co_return;
    }
    // Three screens with the same params, except that the individual kit list is also told whether
    // the member is an administrator.
    case GroupCardAction::tripAdmin:
    case GroupCardAction::groupKitList:
    case GroupCardAction::individualKitList: {
        QVariantMap p;
        p.insert(QStringLiteral("groupId"), card.id);
        p.insert(QStringLiteral("groupName"), card.name);
        QString target = screens::kTripAdmin;
        if (action == GroupCardAction::groupKitList)
            target = screens::kGroupKitList;
        if (action == GroupCardAction::individualKitList) {
            target = screens::kIndividualKitList;
            p.insert(QStringLiteral("isAdmin"), card.isAdmin);
        }
        co_await ScreenRegistry::instance().push(target, p);
        co_return;
    }
    case GroupCardAction::editSettings:
        co_await editGroup(groupId);
        co_return;
    case GroupCardAction::archive: {
        // This lambda is itself a coroutine, and its captures live in the lambda object, not in
        // the coroutine's frame. Whoever calls it must keep the object alive until the write has
        // ended. It captures copies and not the screen, so the write does not depend on the screen
        // staying open.
        auto write = [repository, groupId]() -> QCoro::Task<> { co_await repository.archiveGroup(groupId); };
        // The result is not used: the screen stays open, and its cards are redrawn from the
        // state's signals.
        static_cast<void>(co_await runGroupAction(listArchiveTexts(card.name), write, screen, true));
        co_return;
    }
    case GroupCardAction::unarchive: {
        auto write = [repository, groupId]() -> QCoro::Task<> { co_await repository.unarchiveGroup(groupId); };
        static_cast<void>(co_await runGroupAction(listUnarchiveTexts(), write, screen, false));
        co_return;
    }
    case GroupCardAction::remove: {
        auto write = [repository, groupId]() -> QCoro::Task<> { co_await repository.deleteGroup(groupId); };
        static_cast<void>(co_await runGroupAction(listDeleteTexts(card.name), write, screen, true));
        co_return;
    }
    }
    static_cast<void>(self);
}

// Opens a screen, waits until it closes and then drops the group's summary, which the visit may
// have made out of date. With dropOnTrueOnly, a missing result or false keeps it. If this screen
// was destroyed meanwhile, state_ went with it, so that is tested first.
QCoro::Task<> GroupListScreen::openAndDrop(QString screen, QVariantMap params, QString groupId, bool dropOnTrueOnly)
{
    QPointer<GroupListScreen> self(this);
    const std::optional<QVariant> result = co_await ScreenRegistry::instance().push(screen, params);
    if (!self)
        co_return;
    if (!dropOnTrueOnly || (result && result->toBool()))
        state_->dropSummary(groupId);
}

QCoro::Task<> GroupListScreen::editGroup(QString groupId)
{
    QPointer<GroupListScreen> self(this);
    const std::optional<docstore::DocumentSnapshot> doc = state_->latest(groupId);
    if (!doc)
        co_return;
    EditGroupDialogOptions options;
    options.group = EditGroupArguments::fromDocument(groupId, doc->data());
    options.defaultCurrency = state_->defaultCurrency();
    options.parent = this;
    // The callback can come after this screen is gone, so it holds a guarded pointer and not the
    // screen itself.
    options.onSaved = [self](QString id) {
        if (self)
            self->state_->dropSummary(id);
    };
    static_cast<void>(co_await showEditGroupDialog(std::move(options)));
}

// Creates a to-do or idea list for the group, opens it, and updates the caches once it is closed
// again. If the creation gives nothing back, no screen opens and the caches stay as they were.
QCoro::Task<> GroupListScreen::createLinkedList(QString groupId, bool todo)
{
    QPointer<GroupListScreen> self(this);
    const std::optional<docstore::DocumentSnapshot> doc = state_->latest(groupId);
    if (!doc)
        co_return;
    const GroupCardData card = GroupCardData::read(*doc, state_->myUid());
    QVariantMap p;
    QString target = screens::kTodoListDetail;
    if (todo) {
        const std::optional<QString> id = co_await GroupListScreenState::createTodoList(groupId, card.name, card.memberIds);
        if (!self || !id)
            co_return;
        p.insert(QStringLiteral("listId"), *id);
        // Creating a to-do list returns just its id, so the name and the colour are put together
        // here: a group "Rome" opens "Rome Tasks". An idea list comes back whole and brings its
        // own.
        p.insert(QStringLiteral("listName"), card.name + QStringLiteral(" Tasks"));
        p.insert(QStringLiteral("colorValue"), TodoList::kDefaultColorValue);
    } else {
        const std::optional<IdeaList> list = co_await GroupListScreenState::createIdeaList(groupId, card.name, card.memberIds);
        if (!self || !list)
            co_return;
        target = screens::kIdeaListDetail;
        p.insert(QStringLiteral("listId"), list->id);
        p.insert(QStringLiteral("listName"), list->name);
        p.insert(QStringLiteral("colorValue"), list->colorValue);
    }
    co_await ScreenRegistry::instance().push(target, p);
    if (!self)
        co_return;
    // Dropping the cached lists makes way for the new one, and marking the group tells the
    // matching filter, to do or ideas, that the group now has such a list. Both wait for the
    // list's screen to close.
    state_->dropLinkedLists(groupId);
    state_->markLinked(todo ? GroupListScreenState::FilterTag::todo : GroupListScreenState::FilterTag::ideas, groupId);
}

QCoro::Task<> GroupListScreen::createGroup()
{
    QPointer<GroupListScreen> self(this);
    static_cast<void>(co_await showCreateGroupDialog(this));
    static_cast<void>(self);
}

} // namespace orvello
