/*
 * Lets the user edit, for each group type, the list of default expense categories, and saves all
 * types together. The state holds a working map from type name to category ids; a type with no
 * entry falls back to its built-in list. Edits and resets change only this map and mark it as
 * changed, and save() then writes the map as a whole. Every change emits one signal, on which the
 * screen redraws all its tiles and the save button. The stored map is loaded once, on the first
 * show.
 */
#include "app/features/groups/screens/group_category_defaults_screen.h"

#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace orvello {

QCoro::Task<> openGroupCategoryDefaults()
{
    // The push is awaited, so this task ends only when the push does; its result is not used.
    static_cast<void>(co_await Navigator::instance().push(new GroupCategoryDefaultsScreen));
}

// ---- State -------------------------------------------------------------------------

GroupCategoryDefaultsState::GroupCategoryDefaultsState(QObject* parent)
    : QObject(parent)
    , opener_(openGroupCategoryEdit)
{
}

const QString& GroupCategoryDefaultsState::titleText()
{
    // Static, because the function returns a reference, which must stay valid after the call.
    static const QString text = QStringLiteral("Category defaults by group type");
    return text;
}

const QString& GroupCategoryDefaultsState::introText()
{
    static const QString text = QStringLiteral(
        "Set the default expense categories shown when adding an expense to each group type. Individual groups can "
        "override these in Edit Group Settings.");
    return text;
}

std::vector<HelpSection> GroupCategoryDefaultsState::helpSections()
{
    return {
        {QStringLiteral("category"), QStringLiteral("Per-type Defaults"),
            QStringLiteral("Set the default expense category for each group type. When you add an expense in a group of "
                           "that type, this category is pre-selected.")},
        {QStringLiteral("edit"), QStringLiteral("Editing"),
            QStringLiteral("Tap any row to open the category picker. Choose from your enabled expense categories — "
                           "configure those in App Settings → Expense Categories.")},
        {QStringLiteral("restart_alt"), QStringLiteral("Resetting"),
            QStringLiteral("Tap the reset icon on a row to clear its default back to none. Tap \"Reset all\" to clear "
                           "defaults for every group type at once.")},
    };
}

QCoro::Task<> GroupCategoryDefaultsState::start()
{
    QPointer<GroupCategoryDefaultsState> self(this);
    const UserRepository repository;
    // The repository answers an empty map when the read fails or nobody is
    // signed in, so every row then shows its built-in list.
    QMap<QString, QStringList> stored = co_await repository.getCategoryDefaults();
    // The screen may have been closed during the read, and the members must not be touched then.
    if (!self)
        co_return;
    // Replaces the whole map, so it would discard edits made earlier. The signal is emitted
    // directly and not through touch(), because loading is no change to be saved.
    working_ = std::move(stored);
    loaded_ = true;
    emit changed();
}

// The presence of an entry decides, not its content: a stored empty list is shown as empty and
// does not fall back to the built-in one.
QStringList GroupCategoryDefaultsState::shownList(GroupType type) const
{
    const QString name = GroupTypeX::name(type);
    const auto found = working_.constFind(name);
    return found != working_.cend() ? *found : builtInCategoryDefaultsFor(name);
}

bool GroupCategoryDefaultsState::isOwn(GroupType type) const
{
    return working_.contains(GroupTypeX::name(type));
}

// The wording follows isOwn(): a stored list of 4 ids gives "4 custom categories", and without an
// entry a built-in list of 6 gives "6 default categories".
QString GroupCategoryDefaultsState::countText(GroupType type) const
{
    const QString suffix = isOwn(type) ? QStringLiteral(" custom categories") : QStringLiteral(" default categories");
    return QString::number(shownList(type).size()) + suffix;
}

// The list becomes the type's own even when it equals the built-in one; only resetRow() brings the
// fallback back.
void GroupCategoryDefaultsState::setList(GroupType type, QStringList ids)
{
    working_.insert(GroupTypeX::name(type), std::move(ids));
    touch();
}

// Removes the entry instead of storing a copy of the built-in list, so the type follows that list
// again. The map counts as changed even if there was no entry.
void GroupCategoryDefaultsState::resetRow(GroupType type)
{
    working_.remove(GroupTypeX::name(type));
    touch();
}

// Every edit of the map must pass through here, so that the flag and the redraw go together. The
// flag is not compared with the stored map: undoing an edit by hand leaves it set.
void GroupCategoryDefaultsState::touch()
{
    changed_ = true;
    emit changed();
}

QCoro::Task<> GroupCategoryDefaultsState::editRow(GroupType type)
{
    QPointer<GroupCategoryDefaultsState> self(this);
    // Copied into the coroutine, so that the callable lives through the wait even if this object
    // does not.
    const EditOpener opener = opener_;
    // The editor starts from what the row shows, so a type without its own list begins with the
    // built-in ids.
    QStringList shown = shownList(type);
    std::optional<QStringList> chosen = co_await opener(type, std::move(shown));
    // No value means that nothing was chosen and the row stays as it is. An empty list is a value
    // and is stored.
    if (!self || !chosen)
        co_return;
    setList(type, std::move(*chosen));
}

QCoro::Task<> GroupCategoryDefaultsState::save()
{
    if (!canSave())
        co_return;
    QPointer<GroupCategoryDefaultsState> self(this);
    // Set and announced before the first wait, so the save button shows the running save at once.
    saving_ = true;
    emit changed();
    const UserRepository repository;
    const QMap<QString, QStringList> whole = working_;
    // This lambda is itself a coroutine, and its captures live in the lambda object. Keeping it in
    // a named local holds them alive until the awaited call below has ended. It captures copies
    // only, so the write does not need this object.
    std::function<QCoro::Task<>()> write = [repository, whole]() -> QCoro::Task<> { co_await repository.saveCategoryDefaults(whole); };
    const QString where = QStringLiteral("GroupCategoryDefaultsScreen.save");
    const QString savedText = QStringLiteral("Category defaults saved");
    const QPointer<QObject> screen(this);
    const bool saved = co_await saveDefaults(write, where, savedText, screen);
    if (!self)
        co_return;
    // After a failed write the flag stays set, so the edits still count as unsaved. The saving
    // flag below is cleared either way.
    if (saved)
        changed_ = false;
    saving_ = false;
    emit changed();
}

// ---- Row ---------------------------------------------------------------------------

CategoryDefaultTile::CategoryDefaultTile(GroupType type, QWidget* parent)
    : QFrame(parent)
    , type_(type)
{
    setObjectName(QStringLiteral("categoryDefaultTile_") + GroupTypeX::name(type));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(14);
    row->addWidget(groupTypeBadge(type, this));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* label = new QLabel(groupTypeDisplayLabel(type), this);
    setTextStyle(label, TextRole::titleMedium);
    lines->addWidget(label);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("categoryDefaultCount"));
    setTextStyle(count_, TextRole::bodySmall);
    lines->addWidget(count_);
    row->addLayout(lines, 1);

    reset_ = new QToolButton(this);
    reset_->setObjectName(QStringLiteral("categoryDefaultReset"));
    reset_->setIcon(icon(QStringLiteral("close")));
    reset_->setIconSize(QSize(20, 20));
    reset_->setAutoRaise(true);
    reset_->setToolTip(QStringLiteral("Reset to built-in defaults"));
    // The tile only passes the press on; the map is changed by the state, which the screen
    // connects to this signal.
    connect(reset_, &QToolButton::clicked, this, &CategoryDefaultTile::resetPressed);
    row->addWidget(reset_);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 24, QColor(), this));
}

// The tile keeps no copy of the list and is told what to show on every refresh. The reset button
// appears only where there is an own list to remove.
void CategoryDefaultTile::display(bool own, const QString& countText)
{
    count_->setText(countText);
    setTextTone(count_, own ? TextTone::primary : TextTone::muted);
    reset_->setVisible(own);
}

void CategoryDefaultTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A tap is a left-button release inside the row, so dragging off the row before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// ---- Screen ------------------------------------------------------------------------

GroupCategoryDefaultsScreen::GroupCategoryDefaultsScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new GroupCategoryDefaultsState(this))
    , page_(this, GroupCategoryDefaultsState::titleText(), GroupCategoryDefaultsState::helpSections(), GroupCategoryDefaultsState::introText())
{
    setObjectName(QStringLiteral("GroupCategoryDefaultsScreen"));
    for (const GroupType type : kAllGroupTypes) {
        auto* tile = new CategoryDefaultTile(type, page_.rowParent());
        // Editing waits for the user, which a signal handler cannot do, so the task runs in the
        // background. Resetting needs no wait and is called directly.
        connect(tile, &CategoryDefaultTile::tapped, this,
            [this, type] { runInBackground(state_->editRow(type), QStringLiteral("GroupCategoryDefaultsScreen.editRow")); });
        connect(tile, &CategoryDefaultTile::resetPressed, this, [this, type] { state_->resetRow(type); });
        page_.addRow(tile);
        tiles_.push_back(tile);
    }
    page_.finishRows();
    connect(page_.saveButton(), &QPushButton::clicked, this,
        [this] { runInBackground(state_->save(), QStringLiteral("GroupCategoryDefaultsScreen.save")); });
    connect(state_, &GroupCategoryDefaultsState::changed, this, [this] { refresh(); });
    // The first pass runs before anything is loaded: the map is empty, so each tile starts with
    // its built-in count and no reset button.
    refresh();
}

CategoryDefaultTile* GroupCategoryDefaultsScreen::tileFor(GroupType type) const
{
    for (CategoryDefaultTile* tile : tiles_) {
        if (tile->type() == type)
            return tile;
    }
    // Null when no tile has this type, so callers must check.
    return nullptr;
}

void GroupCategoryDefaultsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows must not load again, since start() replaces the working map and would drop
    // unsaved edits.
    if (started_)
        return;
    started_ = true;
    runInBackground(state_->start(), QStringLiteral("GroupCategoryDefaultsScreen.start"));
}

// Redraws everything from the state instead of tracking which row changed, so it can be called at
// any time and in any state.
void GroupCategoryDefaultsScreen::refresh()
{
    page_.setLoaded(state_->loaded());
    for (CategoryDefaultTile* tile : tiles_)
        tile->display(state_->isOwn(tile->type()), state_->countText(tile->type()));
    page_.saveButton()->setEnabled(state_->canSave());
    page_.saveButton()->setSaving(state_->saving());
}

} // namespace orvello
