/*
 * Lists the user's favourites and lets them be dragged, moved from a menu or removed, writing the
 * whole list back after a change. The state object owns the data and the screen owns the widgets.
 * The first show starts the read, and from then on changed() makes the screen discard its rows and
 * build new ones from items(). Input travels the other way: the event filter, the menu and the
 * remove button call reorder() or remove() on the state. Cards and handles carry their row index
 * as a property, which stays right only because of that full rebuild.
 */
#include "app/features/settings/manage_favourites_screen.h"

#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

const char* const kRowIndex = "favouriteIndex";

// Takes the list by value, so the coroutine frame holds its own copy and a later change to the
// caller's list cannot reach a save still under way. The repository object lives in the same frame
// until the save ends.
QCoro::Task<> saveWhole(std::vector<FavouriteItem> items)
{
    const UserRepository users;
    QCoro::Task<> save = users.saveFavourites(std::move(items));
    co_await std::move(save);
}

QCoro::Task<std::vector<FavouriteItem>> readFavourites()
{
    const UserRepository users;
    co_return co_await users.getFavourites();
}

} // namespace

// ---- State -------------------------------------------------------------------------

ManageFavouritesState::ManageFavouritesState(QObject* parent)
    : QObject(parent)
{
}

const QString& ManageFavouritesState::emptyText()
{
    static const QString text = QStringLiteral("No favourites yet.\nTap the ★ on any screen to add one.");
    return text;
}

std::vector<HelpSection> ManageFavouritesState::helpSections()
{
    return {
        {QStringLiteral("star_border"), QStringLiteral("What Are Favourites"),
            QStringLiteral("Favourites are quick-access shortcuts to your most-used screens. They appear as cards on "
                           "your dashboard for one-tap navigation.")},
        {QStringLiteral("drag_handle"), QStringLiteral("Reordering"),
            QStringLiteral("Drag the handle on any favourite to change the order they appear on the dashboard.")},
        {QStringLiteral("delete_outline"), QStringLiteral("Removing"),
            QStringLiteral("Tap the delete icon to remove a shortcut from your favourites. Re-add any screen by tapping "
                           "the ★ icon on that screen.")},
    };
}

void ManageFavouritesState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), QStringLiteral("ManageFavouritesState.load"), log::user());
}

QCoro::Task<> ManageFavouritesState::load()
{
    // The state may be deleted while the read is pending. The pointer turns null then, and it must
    // be tested before any member is touched.
    QPointer<ManageFavouritesState> self(this);
    std::vector<FavouriteItem> items = co_await readFavourites();
    if (!self)
        co_return;
    items_ = std::move(items);
    // Cleared before the signal, since rebuild() stays on the spinner page for as long as
    // loading() is true.
    loading_ = false;
    emit changed();
}

// `to` names a gap in the list as it stands before the move, hence its range of 0 to the count,
// while `from` must be an existing row. With A B C D, reorder(0, 3) lowers `to` to 2, because
// taking A out shifts the rest up by one, and gives B C A D. reorder(3, 1) moves upwards, needs no
// shift and gives A D B C.
void ManageFavouritesState::reorder(int from, int to)
{
    const int count = static_cast<int>(items_.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    if (from < to)
        --to;
    // Both gaps next to the row mean no move: with `from` 1, a `to` of 2 was just lowered to 1.
    // Nothing is signalled or saved then.
    if (from == to)
        return;
    FavouriteItem moved = items_[from];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(moved));
    emit changed();
    runInBackground(saveWhole(items_), QStringLiteral("ManageFavouritesState.reorder"), log::user());
}

// `id` is taken by value because the coroutine outlives the click or menu that started it.
QCoro::Task<> ManageFavouritesState::remove(QString id)
{
    QPointer<ManageFavouritesState> self(this);
    std::vector<FavouriteItem> kept = items_;
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&id](const FavouriteItem& f) { return f.id == id; }),
               kept.end());
    try {
        QCoro::Task<> save = saveWhole(kept);
        co_await std::move(save);
    } catch (const std::exception& e) {
        // Not reported: the row stays, which says the remove did not happen.
        log::logFailure(log::user(), u"ManageFavouritesState.remove", e);
        co_return;
    }
    // The save may finish after the state is gone. The catch above touches no member, so only this
    // path needs the test.
    if (!self)
        co_return;
    items_ = std::move(kept);
    emit changed();
}

// ---- Screen ------------------------------------------------------------------------

ManageFavouritesScreen::ManageFavouritesScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new ManageFavouritesState(this))
{
    setObjectName(QStringLiteral("manageFavouritesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("Manage Favourites");
    options.helpSections = ManageFavouritesState::helpSections();
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* body = new QWidget(this);
    pages_ = new QStackedLayout(body);
    auto* spinnerPage = new QWidget(body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new Spinner(spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // Has to be the first page: rebuild() selects it by index 0, and a stacked layout shows its
    // first page until told otherwise, so the spinner is up before any data arrives.
    pages_->addWidget(spinnerPage);

    empty_ = new QLabel(ManageFavouritesState::emptyText(), body);
    empty_->setObjectName(QStringLiteral("favouritesEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    setTextStyle(empty_, TextRole::bodyLarge);
    setTextTone(empty_, TextTone::muted);
    pages_->addWidget(empty_);

    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(16, 12, 16, 12);
    listLayout_->setSpacing(8);
    // The stretch stays last and pushes the rows to the top; rebuild() inserts rows in front of
    // it.
    listLayout_->addStretch(1);
    scroll_->setWidget(boundedColumn(list_, PageWidth::List));
    pages_->addWidget(scroll_);
    layout->addWidget(body, 1);

    // A child of the list but not in its layout, so it can be placed with the rows' own
    // coordinates and does not push them apart when it appears.
    dropLine_ = new QFrame(list_);
    dropLine_->setFixedHeight(3);
    dropLine_->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                                 .arg(cssColor(AppThemes::current().colors.primary)));
    dropLine_->hide();

    connect(state_, &ManageFavouritesState::changed, this, &ManageFavouritesScreen::rebuild);
}

void ManageFavouritesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

std::vector<QWidget*> ManageFavouritesScreen::rows() const { return rows_; }

// Walks rows_ rather than searching all children, so rows that wait for deletion are not found.
// Returns null when no row has the id.
QToolButton* ManageFavouritesScreen::removeButton(const QString& id) const
{
    for (QWidget* row : rows_)
        if (row->objectName() == QStringLiteral("favourite_") + id)
            return row->findChild<QToolButton*>(QStringLiteral("removeFavourite"));
    return nullptr;
}

QLabel* ManageFavouritesScreen::dragHandle(const QString& id) const
{
    for (QWidget* row : rows_)
        if (row->objectName() == QStringLiteral("favourite_") + id)
            return row->findChild<QLabel*>(QStringLiteral("dragHandle"));
    return nullptr;
}

void ManageFavouritesScreen::rebuild()
{
    if (state_->loading()) {
        pages_->setCurrentIndex(0);
        return;
    }
    // A rebuild can come in mid-drag, for example when a remove finishes saving. The remembered
    // index belongs to the old rows, so the drag is dropped.
    dragFrom_ = -1;
    dropLine_->hide();
    for (QWidget* row : rows_) {
        // Later: the row's own button or handle may be what changed the
        // list. It loses its name at once so that nothing finds it meanwhile.
        listLayout_->removeWidget(row);
        row->hide();
        row->setObjectName(QString());
        row->deleteLater();
    }
    rows_.clear();
    const std::vector<FavouriteItem>& items = state_->items();
    if (items.empty()) {
        pages_->setCurrentWidget(empty_);
        return;
    }
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        QWidget* row = makeRow(items[i], i);
        listLayout_->insertWidget(i, row);
        rows_.push_back(row);
    }
    pages_->setCurrentWidget(scroll_);
}

// `item` refers into the state's list, which a later change may replace, so the click handler
// copies the id instead of holding on to the reference.
QWidget* ManageFavouritesScreen::makeRow(const FavouriteItem& item, int index)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* card = new Card(Card::Variant::outlined, list_);
    card->setObjectName(QStringLiteral("favourite_") + item.id);
    card->setProperty(kRowIndex, index);
    card->installEventFilter(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);

    auto* glyph = new QLabel(card);
    glyph->setFont(iconFont(24));
    // A negative code point would turn into a huge one in the unsigned cast, -1 into 0xFFFFFFFF,
    // so it is raised to 0 first.
    glyph->setText(Icons::glyphFor(static_cast<char32_t>(std::max(0, item.iconCodePoint))));
    glyph->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.primary)));
    glyph->setFixedWidth(28);
    row->addWidget(glyph);

    auto* label = new QLabel(item.label, card);
    label->setObjectName(QStringLiteral("favouriteLabel"));
    setTextStyle(label, TextRole::bodyLarge);
    row->addWidget(label, 1);

    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("removeFavourite"));
    remove->setIcon(icon(QStringLiteral("delete"), colors.error));
    remove->setIconSize(QSize(22, 22));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    const QString id = item.id;
    QPointer<ManageFavouritesState> state(state_);
    connect(remove, &QToolButton::clicked, this, [state, id] {
        if (state)
            runInBackground(state->remove(id), QStringLiteral("ManageFavouritesState.remove"), log::user());
    });
    row->addWidget(remove);

    QLabel* handle = iconLabel(QStringLiteral("drag_handle"), 24, colors.onSurfaceVariant, card);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setCursor(Qt::OpenHandCursor);
    handle->setProperty(kRowIndex, index);
    handle->setToolTip(QStringLiteral("Drag to reorder"));
    handle->installEventFilter(this);
    row->addWidget(handle);
    return card;
}

// Compares with the middle of each row, so the upper half drops before a row and the lower half
// after it. With 48 px rows at 12 and 68, the middles are 35 and 91, and y 80 gives 1. If row 0
// was the one dragged, reorder(0, 1) then changes nothing.
int ManageFavouritesScreen::dropIndexAt(int y) const
{
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (y < rows_[i]->geometry().center().y())
            return i;
    }
    return static_cast<int>(rows_.size());
}

void ManageFavouritesScreen::showDropLine(int index)
{
    if (rows_.empty())
        return;
    const int gap = listLayout_->spacing();
    // The line is 3 px high and sits near the middle of the gap. With a spacing of 8 and a row top
    // of 68 it starts at 63 and covers 63 to 65. Past the last row it hangs below that row's
    // bottom edge instead.
    const int y = index < static_cast<int>(rows_.size()) ? rows_[index]->geometry().top() - gap / 2 - 1
                                                         : rows_.back()->geometry().bottom() + gap / 2;
    const QRect first = rows_.front()->geometry();
    dropLine_->setGeometry(first.left(), y, first.width(), dropLine_->height());
    dropLine_->show();
    dropLine_->raise();
}

void ManageFavouritesScreen::showMenu(int index, const QPoint& globalPos)
{
    const int count = static_cast<int>(rows_.size());
    if (index < 0 || index >= count)
        return;
    // Without a parent: the screen may close while the menu is open.
    QMenu menu;
    QAction* up = menu.addAction(icon(QStringLiteral("arrow_upward")), QStringLiteral("Move up"));
    up->setEnabled(index > 0);
    QAction* down = menu.addAction(icon(QStringLiteral("arrow_downward")), QStringLiteral("Move down"));
    down->setEnabled(index < count - 1);
    QAction* remove = menu.addAction(icon(QStringLiteral("delete"), AppThemes::current().colors.error), QStringLiteral("Remove"));
    // exec() runs an event loop of its own, in which the list can change and the screen can be
    // deleted. The id and a guarded pointer are taken beforehand, and after it returns only locals
    // are used.
    const QString id = state_->items()[static_cast<size_t>(index)].id;
    QPointer<ManageFavouritesState> state(state_);
    QAction* picked = menu.exec(globalPos);
    if (!state || !picked)
        return;
    // Moving down asks for index + 2, the gap after the next row: from 1 that is 3, which
    // reorder() lowers to 2. The down action is disabled on the last row, so the target is at most
    // `count`.
    if (picked == up)
        state->reorder(index, index - 1);
    else if (picked == down)
        state->reorder(index, index + 2);
    else if (picked == remove)
        runInBackground(state->remove(id), QStringLiteral("ManageFavouritesState.remove"), log::user());
}

// A drag starts with a left press on a handle, and a dragFrom_ of 0 or more marks it as running.
// Its events return true so that the label does not handle them too.
bool ManageFavouritesScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QVariant index = widget ? widget->property(kRowIndex) : QVariant();
    if (!index.isValid())
        return QWidget::eventFilter(watched, event);
    const bool isHandle = watched->objectName() == QLatin1String("dragHandle");
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (isHandle && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragFrom_ = index.toInt();
            widget->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (isHandle && dragFrom_ >= 0) {
            // The event position is relative to the handle, while row geometry is relative to the
            // list.
            const QPoint at = widget->mapTo(list_, static_cast<QMouseEvent*>(event)->position().toPoint());
            showDropLine(dropIndexAt(at.y()));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (isHandle && dragFrom_ >= 0) {
            const QPoint at = widget->mapTo(list_, static_cast<QMouseEvent*>(event)->position().toPoint());
            // The drag is tidied up here and not left to rebuild(), since a drop back in place
            // signals no change and so rebuilds nothing.
            const int from = dragFrom_;
            dragFrom_ = -1;
            dropLine_->hide();
            widget->setCursor(Qt::OpenHandCursor);
            // The rows are rebuilt at once; the handle goes only later.
            state_->reorder(from, dropIndexAt(at.y()));
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (!isHandle) {
            showMenu(index.toInt(), static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
