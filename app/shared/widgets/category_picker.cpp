/*
 * Lets the user pick one spending category from a row of parents and a row of the open parent's
 * children. CategoryPickerState holds the selection, the open parent, the enabled and relevant ids
 * and the show-all flag, and works out the visible chips from them; CategoryPicker draws the
 * result. Clicks go into the state, and whenever it emits changed(), rebuild() replaces the rows
 * whose chips differ. A choice leaves through categoryChosen and categoryChanged, but the selected
 * id moves only when the caller hands it back through setSelectedId(). The enabled ids arrive
 * later, through start().
 */
#include "app/shared/widgets/category_picker.h"

#include "app/shared/services/category_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The id is matched against the service's parent ids; the label and icon are only for drawing.
struct ParentLook {
    const char* id;
    const char* label;
    const char* icon;
};

// The parents in the order the picker shows them.
constexpr ParentLook kParents[] = {
    {"HOUSING", "Housing", "home"},
    {"UTILITIES", "Utilities", "bolt"},
    {"FOOD", "Food & Drink", "restaurant"},
    {"TRANSPORT", "Transport", "directions_car"},
    {"SHOPPING", "Shopping", "shopping_bag"},
    {"ENTERTAINMENT", "Entertainment", "movie"},
    {"SUBSCRIPTIONS", "Subscriptions", "subscriptions"},
    {"TRAVEL", "Travel & Holidays", "flight"},
    {"FAMILY", "Family & Kids", "family_restroom"},
    {"HEALTH", "Health & Medical", "health_and_safety"},
    {"PETS", "Pets", "pets"},
    {"FINANCIAL", "Financial", "account_balance"},
    {"OTHER", "Other & Giving", "more_horiz"},
};

// Returns a pointer into the static table, so it stays valid, or null for an id that isn't listed.
// Callers supply their own fallback for null.
const ParentLook* lookOf(const QString& parentId)
{
    for (const ParentLook& p : kParents) {
        if (parentId == QLatin1String(p.id))
            return &p;
    }
    return nullptr;
}

// With nothing selected, the service is asked about an empty id, and its answer becomes the open
// parent.
QString parentOf(const std::optional<QString>& selectedId)
{
    return CategoryService::parentIdFor(selectedId.value_or(QString()));
}

} // namespace

// ---- State -----------------------------------------------------------------

CategoryPickerState::CategoryPickerState(
    std::optional<QString> selectedId, std::optional<QStringList> relevantIds, QObject* parent)
    : QObject(parent)
    , selectedId_(std::move(selectedId))
    , relevantIds_(std::move(relevantIds))
    , selectedParent_(parentOf(selectedId_))
{
}

QCoro::Task<> CategoryPickerState::start()
{
    // The await may outlast the picker. The weak pointer tells, on resuming, whether the state
    // still exists; without it setEnabledIds() could run on a destroyed object.
    QPointer<CategoryPickerState> self(this);
    const UserRepository users;
    const QStringList ids = co_await users.getEnabledCategories();
    if (!self)
        co_return;
    setEnabledIds(ids);
}

void CategoryPickerState::setEnabledIds(const QStringList& ids)
{
    enabledIds_ = QSet<QString>(ids.begin(), ids.end());
    // An empty list counts as loaded too: isEnabled() then turns from true for every id to false
    // for every id.
    loaded_ = true;
    emit changed();
}

void CategoryPickerState::setSelectedId(std::optional<QString> selectedId)
{
    // An unchanged id stops here, so it causes no redraw and leaves a parent the user has opened
    // as it is. A different id also opens its own parent.
    if (selectedId == selectedId_)
        return;
    selectedId_ = std::move(selectedId);
    selectedParent_ = parentOf(selectedId_);
    emit changed();
}

void CategoryPickerState::setRelevantIds(std::optional<QStringList> relevantIds)
{
    if (relevantIds == relevantIds_)
        return;
    relevantIds_ = std::move(relevantIds);
    // A new relevant set starts folded again, even if the user had unfolded the previous one.
    showAll_ = false;
    emit changed();
}

void CategoryPickerState::toggleShowAll()
{
    showAll_ = !showAll_;
    emit changed();
}

bool CategoryPickerState::isEnabled(const QString& id) const
{
    // Before the list arrives nothing is held back as disabled, so the picker is usable at once.
    return !loaded_ || enabledIds_.contains(id);
}

bool CategoryPickerState::isRelevant(const QString& id) const
{
    // No list means no filter, whereas an empty list makes every id irrelevant.
    return !relevantIds_ || relevantIds_->contains(id);
}

// A parent appears if it is open or has at least one enabled child that is relevant; "show all"
// drops only the relevance test. A parent whose children are all disabled therefore stays hidden
// even then, unless it is the open one.
std::vector<CategoryPickerState::ParentChip> CategoryPickerState::visibleParents() const
{
    std::vector<ParentChip> out;
    for (const ParentLook& look : kParents) {
        const QString id = QString::fromLatin1(look.id);
        bool visible = id == selectedParent_;
        if (!visible) {
            for (const SpendingCategory& child : CategoryService::childrenOf(id)) {
                if (isEnabled(child.id) && (showAll_ || isRelevant(child.id))) {
                    visible = true;
                    break;
                }
            }
        }
        if (visible)
            out.push_back({id, parentChipLabel(id), parentIcon(id), id == selectedParent_});
    }
    return out;
}

// Folded, the row holds the enabled and relevant children plus the selected one, so the current
// choice never disappears. Say A is enabled and relevant, B enabled but irrelevant, C disabled,
// and A is selected: folded gives A, "show all" gives A, B and C, with C marked as not enabled.
std::vector<CategoryPickerState::ChildChip> CategoryPickerState::visibleChildren() const
{
    std::vector<ChildChip> out;
    for (const SpendingCategory& child : CategoryService::childrenOf(selectedParent_)) {
        const bool enabled = isEnabled(child.id);
        const bool selected = selectedId_ && *selectedId_ == child.id;
        if (showAll_ || (enabled && isRelevant(child.id)) || selected)
            out.push_back({child.id, child.label, enabled, selected});
    }
    return out;
}

bool CategoryPickerState::hasHiddenChildren() const
{
    // False while the list is still loading, so the toggle doesn't appear before the enabled ids
    // are known. Once unfolded it is false as well, and showsToggle() keeps the button there
    // through showAll_.
    if (!loaded_ || showAll_)
        return false;
    for (const SpendingCategory& child : CategoryService::childrenOf(selectedParent_)) {
        if (!(isEnabled(child.id) && isRelevant(child.id)))
            return true;
    }
    return false;
}

// Only the open parent changes here; selectedId_ waits for the caller. changed() goes out before
// categoryChosen, so the view already shows the new parent's children when the caller learns of
// the choice.
std::optional<QString> CategoryPickerState::chooseParent(const QString& parentId)
{
    selectedParent_ = parentId;
    showAll_ = false;
    emit changed();
    const std::vector<SpendingCategory> children = CategoryService::childrenOf(parentId);
    std::optional<QString> chosen;
    for (const SpendingCategory& child : children) {
        if (isEnabled(child.id) && isRelevant(child.id)) {
            chosen = child.id;
            break;
        }
    }
    // With no child both enabled and relevant, the first one is taken even if it is disabled, so
    // opening a parent that has children always yields a category.
    if (!chosen && !children.empty())
        chosen = children.front().id;
    if (chosen)
        emit categoryChosen(*chosen);
    return chosen;
}

void CategoryPickerState::chooseChild(const QString& id)
{
    emit categoryChosen(id);
}

// An unlisted parent gets the same icon as the "Other & Giving" entry.
QString CategoryPickerState::parentIcon(const QString& parentId)
{
    const ParentLook* look = lookOf(parentId);
    return QString::fromLatin1(look ? look->icon : "more_horiz");
}

// An unlisted parent is shown by its raw id.
QString CategoryPickerState::parentChipLabel(const QString& parentId)
{
    const ParentLook* look = lookOf(parentId);
    return look ? QString::fromUtf8(look->label) : parentId;
}

// ---- View ------------------------------------------------------------------

CategoryPicker::CategoryPicker(std::optional<QString> selectedId, std::optional<QStringList> relevantIds, QWidget* parent)
    : QWidget(parent)
    , state_(new CategoryPickerState(std::move(selectedId), std::move(relevantIds), this))
{
    setObjectName(QStringLiteral("categoryPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // This empty row, like the one for the children below, gives rebuild() something in the layout
    // to replace.
    parents_ = new WrapRow(6, this);
    parents_->setObjectName(QStringLiteral("categoryParents"));
    layout->addWidget(parents_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColor(AppThemes::current().components.divider)));
    layout->addWidget(divider);

    // The children wrap like the parents: a row that scrolls sideways cuts
    // the last chip's name at the edge of any column a desktop form has.
    children_ = new WrapRow(6, this);
    children_->setObjectName(QStringLiteral("categoryChildren"));
    layout->addWidget(children_);

    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("showAllButton"));
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    toggle_->setIconSize(QSize(16, 16));
    QFont small = toggle_->font();
    small.setPixelSize(12);
    toggle_->setFont(small);
    // The button doesn't touch the view itself: the state flips, emits changed(), and rebuild()
    // updates chips and button together.
    connect(toggle_, &QToolButton::clicked, state_, &CategoryPickerState::toggleShowAll);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);

    connect(state_, &CategoryPickerState::changed, this, &CategoryPicker::rebuild);
    connect(state_, &CategoryPickerState::categoryChosen, this, &CategoryPicker::categoryChanged);
    // Draws once from what is known now, and with the signals already connected, so the changed()
    // that follows the loaded list reaches rebuild().
    rebuild();
    runInBackground(state_->start(), QStringLiteral("CategoryPicker.start"));
}

void CategoryPicker::rebuild()
{
    const std::vector<CategoryPickerState::ParentChip> parents = state_->visibleParents();
    // Rows are rebuilt only when their chips differ from those last shown. A choice within the
    // same parent usually leaves this row alone, which keeps its widgets and their focus.
    if (parents != shownParents_) {
        shownParents_ = parents;
        auto* row = new WrapRow(6, this);
        row->setObjectName(QStringLiteral("categoryParents"));
        for (const CategoryPickerState::ParentChip& p : parents) {
            auto* chip = new ChoiceChip(p.label);
            chip->setObjectName(QStringLiteral("parent_") + p.id);
            chip->setIconName(p.icon);
            chip->setCheckable(true);
            chip->setSelected(p.selected);
            const QString id = p.id;
            const bool selected = p.selected;
            // The chip shows the state's choice, not its own toggle.
            connect(chip, &QAbstractButton::clicked, this, [this, chip, id, selected] {
                // The click has already toggled the chip, so it is set back first. If the state
                // ends up the same, as on a click on the open parent, no rebuild would correct it.
                chip->setChecked(selected);
                state_->chooseParent(id);
            });
            row->add(chip);
        }
        // replaceWidget() hands back the old layout item, which the caller must delete; the row
        // widget itself is not deleted with it. That row may contain the chip whose click is still
        // running, hence deleteLater().
        delete layout()->replaceWidget(parents_, row);
        parents_->deleteLater();
        // Until it is deleted the old row is still a child of the picker, outside the layout, and
        // would be drawn over the new one.
        parents_->hide();
        parents_ = row;
    }

    const std::vector<CategoryPickerState::ChildChip> children = state_->visibleChildren();
    if (children != shownChildren_) {
        shownChildren_ = children;
        auto* row = new WrapRow(6, this);
        row->setObjectName(QStringLiteral("categoryChildren"));
        for (const CategoryPickerState::ChildChip& c : children) {
            auto* chip = new ChoiceChip(c.label);
            chip->setObjectName(QStringLiteral("child_") + c.id);
            chip->setCheckable(true);
            chip->setSelected(c.selected);
            // A disabled category is only faded: its chip stays clickable and can be chosen.
            if (!c.enabled) {
                auto* faded = new QGraphicsOpacityEffect(chip);
                faded->setOpacity(0.55);
                chip->setGraphicsEffect(faded);
            }
            const QString id = c.id;
            const bool selected = c.selected;
            connect(chip, &QAbstractButton::clicked, this, [this, chip, id, selected] {
                chip->setChecked(selected);
                state_->chooseChild(id);
            });
            row->add(chip);
        }
        // The old row may hold the chip whose click led here: it goes once
        // that click has finished.
        delete layout()->replaceWidget(children_, row);
        children_->deleteLater();
        children_->hide();
        children_ = row;
    }

    const bool showAll = state_->showAll();
    // Runs on every change, since the toggle can change while both rows stay the same.
    toggle_->setVisible(state_->showsToggle());
    toggle_->setText(showAll ? QStringLiteral("Show fewer categories") : QStringLiteral("Show all categories"));
    toggle_->setIcon(icon(showAll ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
}

} // namespace orvello
