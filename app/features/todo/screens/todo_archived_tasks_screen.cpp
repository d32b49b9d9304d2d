#include "app/features/todo/screens/todo_archived_tasks_screen.h"

#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/widgets/task_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kBlueGrey(0xFF607D8B);
const QColor kRed(0xFFE53935);
const QColor kOrange(0xFFEF6C00);
const QColor kGrey(0xFF757575);

// These are indexes into each tab's stack and must match the order in which buildTab adds the
// pages: loading first, then empty, then cards.
enum { kSpinnerPage = 0, kEmptyPage = 1, kCardsPage = 2 };

QString quoted(const QString& text) { return u"\""_s + text + u"\""_s; }

// The small icon-and-text chip of a card's date row.
QWidget* dateChip(const QString& iconName, const QString& text, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(u"archiveDateChip"_s);
    const QColor tint = AppThemes::current().colors.surfaceContainerHigh;
    // The selector names the object because a style for plain QFrame would also reach the labels
    // inside: QLabel derives from QFrame, and each would draw its own background and rounding.
    chip->setStyleSheet(u"QFrame#archiveDateChip { background: %1; border-radius: 6px; }"_s.arg(cssColor(tint)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(iconLabel(iconName, 13, kGrey, chip));
    auto* label = new QLabel(text, chip);
    setTextStyle(label, TextRole::labelSmall);
    setTextTone(label, TextTone::muted);
    row->addWidget(label);
    return chip;
}

// The equal stretches above and below keep the icon and texts in the vertical middle at any window
// height.
QWidget* emptyState(const QString& iconName, const QString& title, const QString& text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    QLabel* glyph = iconLabel(iconName, 64, AppThemes::current().colors.onSurfaceVariant, page);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(u"emptyTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    setTextStyle(heading, TextRole::titleMedium);
    column->addWidget(heading);
    auto* hint = new QLabel(text, page);
    hint->setObjectName(u"emptyHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    setTextTone(hint, TextTone::muted);
    column->addWidget(hint);
    column->addStretch(1);
    return page;
}

} // namespace

TodoArchivedTasksScreen::TodoArchivedTasksScreen(QString listId, QString listName, QWidget* parent)
    : TodoArchivedTasksScreen(std::move(listId), std::move(listName), makeTodoArchiveBackend(), parent)
{
}

// Does the real construction; the shorter constructor only supplies the backend from
// makeTodoArchiveBackend(). Passing a different backend here runs the same screen on other data.
TodoArchivedTasksScreen::TodoArchivedTasksScreen(
    QString listId, QString listName, std::unique_ptr<TodoArchiveBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TodoArchivedTasksScreen"_s);
    // The state is a child of the screen and is destroyed with it. Its prompts are set here,
    // before start() can run.
    state_ = new TodoArchivedTasksState(std::move(listId), std::move(listName), std::move(backend), this);
    state_->setPrompts(prompts());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tabs must be added in the same order as the pages below, because the tab index goes
    // straight to pages_: 0 is archived, 1 is deleted.
    tabs_ = new QTabBar;
    tabs_->setObjectName(u"archiveTabs"_s);
    // The tab bar sits on the header's brand gradient in every theme.
    tabs_->addTab(icon(u"archive"_s, Qt::white), u"Archived"_s);
    tabs_->addTab(icon(u"delete"_s, Qt::white), u"Recently Deleted"_s);
    tabs_->setExpanding(true);

    AppHeaderOptions options;
    options.title = u"Archived & Deleted"_s;
    options.subtitle = state_->listName();
    options.bottom = tabs_;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    archivedTab_ = buildTab(false, pages_);
    deletedTab_ = buildTab(true, pages_);
    pages_->addWidget(archivedTab_.stack);
    pages_->addWidget(deletedTab_.stack);
    layout->addWidget(pages_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    // Both tabs are refilled by their own signal whether or not they are visible, so switching
    // tabs needs no reload. The loaded flag goes along so that fill can tell "nothing yet" from
    // "no tasks".
    connect(state_, &TodoArchivedTasksState::archivedChanged, this,
        [this] { fill(archivedTab_, state_->archivedLoaded(), state_->archivedTasks(), false); });
    connect(state_, &TodoArchivedTasksState::deletedChanged, this,
        [this] { fill(deletedTab_, state_->deletedLoaded(), state_->deletedTasks(), true); });
}

TodoArchivedTasksScreen::~TodoArchivedTasksScreen() = default;

// The 14 days in these texts, as in the dialog, strip and empty page below, are plain words. The
// expiry itself is set from kRecycleBinSeconds in the task repository, so a change there has to be
// repeated here.
std::vector<HelpSection> TodoArchivedTasksScreen::helpSections()
{
    return {
        {u"archive"_s, u"Archived Tasks"_s,
            u"Tasks you have archived are stored here, hidden from the main list but fully preserved. Restore them "
            u"at any time without losing any data."_s},
        {u"delete_outline"_s, u"Recently Deleted"_s,
            u"Tasks deleted from any list are held in the Deleted tab for 14 days before being permanently removed. "
            u"Restore them or delete them immediately."_s},
        {u"restore"_s, u"Restoring a Task"_s,
            u"Tap the restore icon on any task to return it to its original list with its previous status, dates, "
            u"and subtasks intact."_s},
        {u"timer"_s, u"Auto-purge"_s,
            u"Deleted tasks are permanently removed after 14 days. A countdown on each card indicates how many days "
            u"remain before it is gone for good."_s},
    };
}

// The prompts are held by the state and may be called at any time, so they use a QPointer and fall
// back to no parent window once the screen is gone. In the two coroutines `self` must be read
// before the co_await: a capture lives in the lambda object, not in the coroutine's frame. The
// task is a by-value parameter and is kept in the frame.
TodoArchivePrompts TodoArchivedTasksScreen::prompts()
{
    TodoArchivePrompts prompts;
    const QPointer<TodoArchivedTasksScreen> self(this);
    prompts.confirmSoftDelete = [self](TodoTask task) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Move to Recently Deleted"_s;
        options.message = quoted(task.title) + u" will be permanently removed after 14 days."_s;
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = self ? self->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.confirmPermanentDelete = [self](TodoTask task) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Delete permanently"_s;
        options.message = u"Delete "_s + quoted(task.title) + u" permanently? This cannot be undone."_s;
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = self ? self->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    // Captures nothing of the screen, as the banner queue is shared; a message can still appear
    // after the screen has closed.
    prompts.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    return prompts;
}

// Builds the three pages of one tab and returns pointers to the parts that fill() needs later. The
// two tabs differ only in object name, empty page and the purge strip above the deleted cards.
TodoArchivedTasksScreen::Tab TodoArchivedTasksScreen::buildTab(bool deletedTab, QWidget* parent)
{
    Tab tab;
    tab.stack = new QStackedWidget(parent);
    tab.stack->setObjectName(deletedTab ? u"deletedTab"_s : u"archivedTab"_s);

    auto* loading = new QWidget(tab.stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading);
    spinner->setObjectName(u"archiveSpinner"_s);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    tab.stack->addWidget(loading);

    tab.stack->addWidget(deletedTab ? emptyState(u"delete_outline"_s, u"No recently deleted tasks"_s,
                                          u"Deleted tasks are kept for 14 days"_s, tab.stack)
                                    : emptyState(u"archive"_s, u"No archived tasks"_s,
                                          u"Archived tasks will appear here"_s, tab.stack));

    auto* page = new QWidget(tab.stack);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    if (deletedTab) {
        auto* strip = new QLabel(u"Tasks are automatically removed after 14 days."_s, page);
        strip->setObjectName(u"purgeStrip"_s);
        strip->setWordWrap(true);
        strip->setStyleSheet(u"QLabel#purgeStrip { background: #FFF3E0; color: %1; padding: 8px 16px; }"_s.arg(
            cssColor(kOrange)));
        pageColumn->addWidget(strip);
    }
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tab.cards = new QWidget;
    tab.cards->setObjectName(u"archiveCards"_s);
    tab.cardColumn = new QVBoxLayout(tab.cards);
    tab.cardColumn->setContentsMargins(12, 12, 12, 12);
    tab.cardColumn->setSpacing(8);
    // This stretch stays the last item of the column. It pushes a few cards to the top instead of
    // spreading them, and fill() relies on it being there.
    tab.cardColumn->addStretch(1);
    scroll->setWidget(boundedColumn(tab.cards, PageWidth::List));
    pageColumn->addWidget(scroll, 1);
    tab.stack->addWidget(page);
    tab.stack->setCurrentIndex(kSpinnerPage);
    return tab;
}

// Checks the loaded flag before the list, because an empty list before the first data would
// otherwise show "no tasks" for a moment. In the empty case old cards stay in the hidden page
// until the next filled snapshot replaces them.
void TodoArchivedTasksScreen::fill(Tab& tab, bool loaded, const QList<TodoTask>& tasks, bool deletedTab)
{
    if (!loaded) {
        tab.stack->setCurrentIndex(kSpinnerPage);
        return;
    }
    if (tasks.isEmpty()) {
        tab.stack->setCurrentIndex(kEmptyPage);
        return;
    }
    // A list of a few archived tasks: rebuilt whole on each snapshot.
    while (tab.cardColumn->count() > 1) {
        // takeAt hands over the layout item, so it is deleted here, while its widget is a separate
        // object. deleteLater waits for the event loop, so a card whose button is still handling a
        // click is not destroyed in the middle of it. The loop stops at one item, the closing
        // stretch.
        QLayoutItem* item = tab.cardColumn->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Inserting at i keeps the cards in the order of `tasks` and in front of the stretch: three
    // tasks take places 0, 1 and 2 and the stretch moves to 3.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        tab.cardColumn->insertWidget(static_cast<int>(i), card(tasks[i], deletedTab));
    tab.stack->setCurrentIndex(kCardsPage);
}

// Returns a frame without a parent; inserting it into the card column makes it a child of the
// tab's cards widget, which then owns it.
QWidget* TodoArchivedTasksScreen::card(const TodoTask& task, bool deletedTab)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* frame = new QFrame;
    frame->setObjectName(u"archivedTaskCard"_s);
    frame->setProperty("taskId", task.id);
    frame->setStyleSheet(u"QFrame#archivedTaskCard { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
        cssColor(AppThemes::current().components.cardBackground), cssColor(colors.outlineVariant)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(10);

    auto* accent = new QFrame(frame);
    accent->setObjectName(u"accentBar"_s);
    accent->setFixedWidth(5);
    accent->setStyleSheet(u"background: %1; border-top-left-radius: 10px; border-bottom-left-radius: 10px;"_s.arg(
        cssColor(deletedTab ? kRed : kBlueGrey)));
    row->addWidget(accent);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 10, 0, 10);
    body->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // fromRgba keeps the alpha part of the packed colour, which the plain QColor constructor would
    // ignore.
    const QColor statusColour = QColor::fromRgba(todoStatusColor(task.status));
    top->addWidget(iconLabel(todoStatusIcon(task.status), 20, statusColour, frame), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(task.title, frame);
    title->setObjectName(u"taskTitle"_s);
    title->setWordWrap(true);
    setTextStyle(title, TextRole::titleSmall);
    setTextTone(title, TextTone::muted);
    texts->addWidget(title);
    if (task.description && !task.description->isEmpty()) {
        auto* description = new QLabel(*task.description, frame);
        description->setObjectName(u"taskDescription"_s);
        description->setWordWrap(true);
        setTextStyle(description, TextRole::bodySmall);
        setTextTone(description, TextTone::muted);
        texts->addWidget(description);
    }
    top->addLayout(texts, 1);
    if (deletedTab) {
        // Worked out once, when the card is built, so the badge moves on only when the tab is
        // filled again. Without a countdown text there is no badge.
        if (const std::optional<QString> countdown
            = TodoArchivedTasksState::countdownText(task.deletedAt, Clock::now())) {
            auto* badge = new QLabel(*countdown, frame);
            badge->setObjectName(u"countdownBadge"_s);
            badge->setStyleSheet(u"QLabel#countdownBadge { background: #FFE0B2; color: %1; border-radius: 8px; "
                                 u"padding: 2px 8px; font-size: 11px; font-weight: 600; }"_s.arg(cssColor(kOrange)));
            top->addWidget(badge, 0, Qt::AlignTop);
        }
    }
    body->addLayout(top);

    if (task.startByDate || task.completeByDate) {
        auto* chips = new QHBoxLayout;
        // The left margin of 28 is the 20-pixel status icon plus the row's spacing of 8, so the
        // chips line up under the title.
        chips->setContentsMargins(28, 2, 0, 0);
        chips->setSpacing(6);
        if (task.startByDate)
            chips->addWidget(dateChip(u"play_arrow"_s, u"Start "_s + formatTaskDate(*task.startByDate), frame));
        if (task.completeByDate)
            chips->addWidget(dateChip(u"flag"_s, u"Due "_s + formatTaskDate(*task.completeByDate), frame));
        chips->addStretch(1);
        body->addLayout(chips);
    }
    row->addLayout(body, 1);

    auto* restore = new QPushButton(icon(deletedTab ? u"restore"_s : u"unarchive"_s, colors.primary), u"Restore"_s, frame);
    restore->setObjectName(u"restoreButton"_s);
    setButtonVariant(restore, ButtonVariant::text);
    row->addWidget(restore, 0, Qt::AlignVCenter);
    auto* remove = new QToolButton(frame);
    remove->setObjectName(u"deleteButton"_s);
    remove->setIcon(icon(u"delete_forever"_s, kRed));
    remove->setIconSize(QSize(22, 22));
    remove->setAutoRaise(true);
    remove->setToolTip(u"Delete permanently"_s);
    row->addWidget(remove, 0, Qt::AlignVCenter);

    // The handlers run long after this call, when the list behind the reference may have been
    // replaced, so they capture their own copy. An action works with the task as it was when the
    // card was built.
    const TodoTask copy = task;
    // The same two buttons mean different things per tab. Under deleted tasks they undo the soft
    // delete or ask to remove for good; under archived ones they unarchive or start a soft delete.
    if (deletedTab) {
        connect(restore, &QPushButton::clicked, this, [this, copy] {
            runInBackground(state_->restoreDeletedTask(copy), u"TodoArchivedTasksState.restoreDeletedTask"_s);
        });
        connect(remove, &QToolButton::clicked, this, [this, copy] {
            runInBackground(state_->permanentDeleteDialog(copy), u"TodoArchivedTasksState.permanentDeleteDialog"_s);
        });
    } else {
        connect(restore, &QPushButton::clicked, this, [this, copy] {
            runInBackground(state_->unarchiveTask(copy), u"TodoArchivedTasksState.unarchiveTask"_s);
        });
        connect(remove, &QToolButton::clicked, this, [this, copy] {
            runInBackground(state_->softDeleteArchivedTask(copy), u"TodoArchivedTasksState.softDeleteArchivedTask"_s);
        });
    }
    return frame;
}

void TodoArchivedTasksScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the screen is hidden and reopened, so the flag makes sure
    // that start() runs once.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

} // namespace orvello
