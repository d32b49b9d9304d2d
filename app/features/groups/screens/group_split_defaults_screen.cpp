/*
 * Lets the user choose a default split mode for each group type, one drop-down row per type. The
 * state object holds the working map of type name to mode name; the rows keep nothing of their own
 * beyond what they display. A choice in a row goes through the screen to setMode(), and each
 * changed() signal makes the screen redraw its rows and save button from the state. Loading starts
 * with the first show, and saving is possible only after a choice has been made and while no other
 * save is running.
 */
#include "app/features/groups/screens/group_split_defaults_screen.h"

#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace orvello {

QCoro::Task<> openGroupSplitDefaults()
{
    // The page's result is dropped, because choices reach the store through the screen's save
    // button and not through closing it.
    static_cast<void>(co_await Navigator::instance().push(new GroupSplitDefaultsScreen));
}

// ---- State -------------------------------------------------------------------------

const std::vector<std::pair<QString, QString>>& GroupSplitDefaultsState::modes()
{
    // The first entry doubles as the fallback in modeFor(), and the left-hand strings are what
    // gets stored. Reordering the table can change that fallback, and renaming a key makes values
    // already stored under it unknown.
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("equal"), QStringLiteral("Equal")},
        {QStringLiteral("equalExceptPayer"), QStringLiteral("Equal except payer")},
        {QStringLiteral("customAmount"), QStringLiteral("Custom amounts")},
        {QStringLiteral("percentage"), QStringLiteral("Percentages")},
    };
    return table;
}

GroupSplitDefaultsState::GroupSplitDefaultsState(QObject* parent)
    : QObject(parent)
{
}

const QString& GroupSplitDefaultsState::titleText()
{
    static const QString text = QStringLiteral("Default split rules");
    return text;
}

const QString& GroupSplitDefaultsState::introText()
{
    static const QString text = QStringLiteral(
        "Set the default split method used when adding an expense to each group type. You can always override it per "
        "expense.");
    return text;
}

std::vector<HelpSection> GroupSplitDefaultsState::helpSections()
{
    return {
        {QStringLiteral("call_split"), QStringLiteral("Per-type Defaults"),
            QStringLiteral("Configure the default split method for each group type — Meal, Trip, Home, Couple, and "
                           "Others. The setting applies automatically when you add an expense in a group of that type.")},
        {QStringLiteral("drag_handle"), QStringLiteral("Equal Split"),
            QStringLiteral("Everyone pays the same share, including the person who paid the bill.")},
        {QStringLiteral("person_remove"), QStringLiteral("Equal Except Payer"),
            QStringLiteral("Everyone pays the same share but the payer is excluded from their own split — useful for "
                           "meals where the host treats the group.")},
        {QStringLiteral("tune"), QStringLiteral("Overriding Per-expense"),
            QStringLiteral("The default can always be changed when adding or editing any individual expense — these "
                           "settings are just the starting point.")},
    };
}

QCoro::Task<> GroupSplitDefaultsState::start()
{
    // The state can be destroyed while the read is pending, for example when the screen closes.
    // The guarded pointer then turns null, and the coroutine must end without touching a member.
    QPointer<GroupSplitDefaultsState> self(this);
    const UserRepository repository;
    QMap<QString, QString> stored = co_await repository.getSplitDefaults();
    if (!self)
        co_return;
    // changed_ is left alone here, so loading by itself does not enable the save button.
    working_ = std::move(stored);
    loaded_ = true;
    emit changed();
}

QString GroupSplitDefaultsState::modeFor(GroupType type) const
{
    // A type missing from the map gives an empty string, which matches no mode and so ends at the
    // fallback like an unknown name does. A stored "percentage" comes back as it is, while a
    // stored "foo" is shown as "equal" and stays "foo" in the map.
    const QString stored = working_.value(GroupTypeX::name(type));
    for (const auto& [name, label] : modes()) {
        if (name == stored)
            return name;
    }
    return modes().front().first;
}

void GroupSplitDefaultsState::setMode(GroupType type, QString storedName)
{
    working_.insert(GroupTypeX::name(type), std::move(storedName));
    // The new name is not compared with the old one, so picking the mode already shown also counts
    // as a change.
    changed_ = true;
    emit changed();
}

QCoro::Task<> GroupSplitDefaultsState::save()
{
    // A call made while a save is running, or with nothing changed, ends here without writing.
    if (!canSave())
        co_return;
    QPointer<GroupSplitDefaultsState> self(this);
    // Set before the first suspension, so that a second click finds canSave() false while this
    // write is under way.
    saving_ = true;
    emit changed();
    const UserRepository repository;
    // The write works on its own copy of the map and does not reach back through this object,
    // which may be gone before it ends.
    const QMap<QString, QString> whole = working_;
    // A lambda's captures live in the lambda object, not in the coroutine it starts. Holding it in
    // a named local keeps them alive until the co_await below has finished.
    std::function<QCoro::Task<>()> write = [repository, whole]() -> QCoro::Task<> { co_await repository.saveSplitDefaults(whole); };
    const QString where = QStringLiteral("GroupSplitDefaultsScreen.save");
    const QString savedText = QStringLiteral("Default split rules saved");
    const QPointer<QObject> screen(this);
    const bool saved = co_await saveDefaults(write, where, savedText, screen);
    if (!self)
        co_return;
    // After a failed write changed_ stays true, so clearing saving_ makes canSave() true again and
    // the user can retry.
    if (saved)
        changed_ = false;
    saving_ = false;
    emit changed();
}

// ---- Row ---------------------------------------------------------------------------

SplitDefaultTile::SplitDefaultTile(GroupType type, QWidget* parent)
    : QFrame(parent)
    , type_(type)
{
    setObjectName(QStringLiteral("splitDefaultTile_") + GroupTypeX::name(type));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    row->addWidget(groupTypeBadge(type, this));
    auto* label = new QLabel(groupTypeDisplayLabel(type), this);
    setTextStyle(label, TextRole::titleMedium);
    row->addWidget(label, 1);

    box_ = new QComboBox(this);
    box_->setObjectName(QStringLiteral("splitDefaultMode"));
    box_->setFrame(false);
    // A drop-down without its box: the row itself is the frame.
    box_->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 4px 8px; }"));
    // The stored name travels as item data, so the visible label can be reworded without touching
    // what is saved.
    for (const auto& [name, text] : GroupSplitDefaultsState::modes())
        box_->addItem(text, name);
    // QComboBox emits activated only for a choice by the user, not when code sets the index.
    connect(box_, &QComboBox::activated, this,
        [this](int index) { emit modeChosen(box_->itemData(index).toString()); });
    row->addWidget(box_);
}

void SplitDefaultTile::display(const QString& storedName)
{
    const QSignalBlocker quiet(box_);
    // findData() gives -1 for a name that is not in the list; max() turns that into 0, the first
    // mode, instead of leaving the box blank.
    box_->setCurrentIndex(std::max(0, box_->findData(storedName)));
}

// ---- Screen ------------------------------------------------------------------------

GroupSplitDefaultsScreen::GroupSplitDefaultsScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new GroupSplitDefaultsState(this))
    , page_(this, GroupSplitDefaultsState::titleText(), GroupSplitDefaultsState::helpSections(), GroupSplitDefaultsState::introText())
{
    setObjectName(QStringLiteral("GroupSplitDefaultsScreen"));
    for (const GroupType type : kAllGroupTypes) {
        auto* tile = new SplitDefaultTile(type, page_.rowParent());
        // A tile reports only the mode name, so each connection carries its own copy of the type.
        connect(tile, &SplitDefaultTile::modeChosen, this,
            [this, type](const QString& name) { state_->setMode(type, name); });
        page_.addRow(tile);
        tiles_.push_back(tile);
    }
    page_.finishRows();
    connect(page_.saveButton(), &QPushButton::clicked, this,
        [this] { runInBackground(state_->save(), QStringLiteral("GroupSplitDefaultsScreen.save")); });
    connect(state_, &GroupSplitDefaultsState::changed, this, [this] { refresh(); });
    // The state has emitted nothing yet, so the first drawing, still in the not-loaded condition,
    // is done by hand.
    refresh();
}

SplitDefaultTile* GroupSplitDefaultsScreen::tileFor(GroupType type) const
{
    for (SplitDefaultTile* tile : tiles_) {
        if (tile->type() == type)
            return tile;
    }
    // Callers must expect null for a type that has no row.
    return nullptr;
}

void GroupSplitDefaultsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears. Loading again would replace the working
    // map and lose choices not yet saved.
    if (started_)
        return;
    started_ = true;
    runInBackground(state_->start(), QStringLiteral("GroupSplitDefaultsScreen.start"));
}

void GroupSplitDefaultsScreen::refresh()
{
    page_.setLoaded(state_->loaded());
    // display() reports no choice back, so redrawing the rows cannot call setMode() and start a
    // loop.
    for (SplitDefaultTile* tile : tiles_)
        tile->display(state_->modeFor(tile->type()));
    page_.saveButton()->setEnabled(state_->canSave());
    page_.saveButton()->setSaving(state_->saving());
}

} // namespace orvello
