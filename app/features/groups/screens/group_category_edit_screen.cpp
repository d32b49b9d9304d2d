/*
 * Lets a person pick which spending categories a group kind offers by default and hands the chosen
 * ids back to the awaiting opener. The selection lives in a state object without widgets. Chips
 * and the Reset button change that state, and its changed signal triggers one refresh that updates
 * the chips, the section counters and the Done label. Chips and counters are built once, in the
 * screen's constructor. Done sends the list through the navigator as a QVariant, which the opener
 * unpacks again.
 */
#include "app/features/groups/screens/group_category_edit_screen.h"

#include "app/shared/models/group_type_display.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/category_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The order the chooser shows the parents in, whatever order the table
// keeps them in.
const QStringList& parentOrder()
{
    // A parent id absent from this list gets no section, because shownParents() walks only these
    // ids. A parent newly added to the category table therefore has to be entered here before its
    // categories can be picked.
    static const QStringList order = {"HOUSING", "UTILITIES", "FOOD", "TRANSPORT", "SHOPPING", "ENTERTAINMENT",
        "SUBSCRIPTIONS", "TRAVEL", "FAMILY", "HEALTH", "PETS", "FINANCIAL", "OTHER"};
    return order;
}

// The ids a, b, a become a, b. The state relies on this: toggle() takes out a single occurrence,
// so a repeated id would still count as selected after being switched off.
QStringList withoutRepeats(const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids) {
        if (!out.contains(id))
            out.append(id);
    }
    return out;
}

} // namespace

QCoro::Task<std::optional<QStringList>> openGroupCategoryEdit(GroupType type, QStringList initial)
{
    auto* screen = new GroupCategoryEditScreen(type, std::move(initial));
    const std::optional<QVariant> result = co_await Navigator::instance().push(screen);
    // Leaving without Done gives no value here, while Done with nothing chosen gives an empty
    // list. Callers must keep the two apart, since only the second is a choice.
    if (!result || !result->canConvert<QStringList>())
        co_return std::nullopt;
    co_return result->toStringList();
}

// ---- State -------------------------------------------------------------------------

GroupCategoryEditState::GroupCategoryEditState(GroupType type, QStringList initial, QObject* parent)
    : QObject(parent)
    , type_(type)
    , selected_(withoutRepeats(initial))
{
}

QString GroupCategoryEditState::titleText() const
{
    return groupTypeDisplayLabel(type_) + QStringLiteral(" categories");
}

QString GroupCategoryEditState::introText() const
{
    return QStringLiteral("Choose which categories appear by default when adding an expense to a %1 group.")
        .arg(groupTypeDisplayLabel(type_));
}

// The number is the size of the whole selection, so it can exceed the sum of the section counters:
// one listed id plus one the table does not know reads "Done (2 selected)" over counters that add
// up to 1.
QString GroupCategoryEditState::doneText() const
{
    return QStringLiteral("Done (%1 selected)").arg(selectedCount());
}

void GroupCategoryEditState::toggle(const QString& id)
{
    // removeOne() both tests and removes, so the append runs only when the id was not selected.
    // Switching an id off and on moves it to the end: a, b, c with a toggled twice becomes b, c,
    // a.
    if (!selected_.removeOne(id))
        selected_.append(id);
    emit changed();
}

void GroupCategoryEditState::reset()
{
    // Replaces the whole selection, so ids without a chip go too unless the built-in list has
    // them.
    setSelection(builtInCategoryDefaultsFor(GroupTypeX::name(type_)));
}

void GroupCategoryEditState::setSelection(const QStringList& ids)
{
    selected_ = withoutRepeats(ids);
    emit changed();
}

std::vector<std::pair<QString, QString>> GroupCategoryEditState::shownParents()
{
    std::vector<std::pair<QString, QString>> out;
    for (const QString& parentId : parentOrder()) {
        // A parent without children is skipped, as its section would be a bare heading reading
        // "0/0".
        if (!CategoryService::childrenOf(parentId).empty())
            out.emplace_back(parentId, CategoryService::parentLabel(parentId));
    }
    return out;
}

QString GroupCategoryEditState::counterText(const QString& parentId) const
{
    // Counts over the table's children, not over the selection, so k can never exceed n. With five
    // children of which two are selected the text is "2/5".
    const std::vector<SpendingCategory> children = CategoryService::childrenOf(parentId);
    int chosen = 0;
    for (const SpendingCategory& category : children) {
        if (isSelected(category.id))
            ++chosen;
    }
    return QStringLiteral("%1/%2").arg(chosen).arg(children.size());
}

// ---- View --------------------------------------------------------------------------

GroupCategoryEditScreen::GroupCategoryEditScreen(GroupType type, QStringList initial, QWidget* parent)
    : QWidget(parent)
    , state_(new GroupCategoryEditState(type, std::move(initial), this))
{
    setObjectName(QStringLiteral("GroupCategoryEditScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    reset_ = new QPushButton(QStringLiteral("Reset"));
    reset_->setObjectName(QStringLiteral("categoryEditReset"));
    setButtonVariant(reset_, ButtonVariant::text);
    reset_->setStyleSheet(QStringLiteral("QPushButton { color: white; }"));
    connect(reset_, &QPushButton::clicked, this, [this] { state_->reset(); });

    AppHeaderOptions options;
    options.title = state_->titleText();
    options.actions = {reset_};
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* introBox = new QWidget(this);
    auto* body = new QVBoxLayout(introBox);
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(8);
    auto* intro = new QLabel(state_->introText(), this);
    intro->setObjectName(QStringLiteral("categoryEditIntro"));
    intro->setWordWrap(true);
    setTextStyle(intro, TextRole::bodyMedium);
    body->addWidget(intro);
    body->addWidget(new Divider(this));
    // The intro is added outside the scroll area and stays in view while the chips scroll.
    layout->addWidget(boundedColumn(introBox, PageWidth::Form, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* sections = new QVBoxLayout(list);
    sections->setContentsMargins(16, 4, 16, 16);
    sections->setSpacing(16);
    for (const auto& [parentId, parentLabel] : GroupCategoryEditState::shownParents()) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* head = new QHBoxLayout;
        auto* label = new QLabel(parentLabel, list);
        setTextStyle(label, TextRole::titleSmall);
        QFont semibold = label->font();
        semibold.setWeight(QFont::DemiBold);
        label->setFont(semibold);
        head->addWidget(label);
        auto* counter = new QLabel(list);
        counter->setObjectName(QStringLiteral("categoryCounter_") + parentId);
        setTextStyle(counter, TextRole::bodySmall);
        setTextTone(counter, TextTone::muted);
        head->addWidget(counter);
        head->addStretch(1);
        counters_.emplace_back(parentId, counter);
        section->addLayout(head);

        auto* chips = new WrapRow(8, list);
        // The click handler keeps its own copy of the id, because `category` refers into a list
        // that lives only as long as this loop.
        for (const SpendingCategory& category : CategoryService::childrenOf(parentId)) {
            auto* chip = new FilterChip(category.label);
            chip->setObjectName(QStringLiteral("categoryChip_") + category.id);
            chips->add(chip);
            // The state decides; the chip only mirrors it.
            connect(chip, &QAbstractButton::clicked, this, [this, id = category.id] { state_->toggle(id); });
            chips_.emplace_back(category.id, chip);
        }
        section->addWidget(chips);
        sections->addLayout(section);
    }
    // Takes up the spare height, so that a few short sections stay at the top instead of spreading
    // out.
    sections->addStretch(1);
    scroll->setWidget(boundedColumn(list, PageWidth::Form));
    layout->addWidget(scroll, 1);

    auto* bottomBox = new QWidget(this);
    auto* bottom = new QVBoxLayout(bottomBox);
    bottom->setContentsMargins(16, 8, 16, 16);
    done_ = new QPushButton(this);
    done_->setObjectName(QStringLiteral("categoryEditDone"));
    done_->setMinimumHeight(44);
    connect(done_, &QPushButton::clicked, this, [this] { finish(); });
    bottom->addWidget(done_);
    layout->addWidget(boundedColumn(bottomBox, PageWidth::Form, this));

    // Connected once all widgets exist, as refresh() touches each of them. The state emits nothing
    // while it is being constructed, so the first call is made by hand; without it the Done button
    // would have no text.
    connect(state_, &GroupCategoryEditState::changed, this, [this] { refresh(); });
    refresh();
}

// Null for an id that has no chip, which can happen even for a selected id when the table does not
// know it.
FilterChip* GroupCategoryEditScreen::chipFor(const QString& id) const
{
    for (const auto& [chipId, chip] : chips_) {
        if (chipId == id)
            return chip;
    }
    return nullptr;
}

QLabel* GroupCategoryEditScreen::counterFor(const QString& parentId) const
{
    for (const auto& [id, counter] : counters_) {
        if (id == parentId)
            return counter;
    }
    return nullptr;
}

void GroupCategoryEditScreen::refresh()
{
    // Goes through all chips rather than the one clicked, since a reset can change many at once.
    for (const auto& [id, chip] : chips_)
        chip->setSelected(state_->isSelected(id));
    for (const auto& [parentId, counter] : counters_)
        counter->setText(state_->counterText(parentId));
    done_->setText(state_->doneText());
}

void GroupCategoryEditScreen::finish()
{
    // An empty selection is sent as well; it is a valid answer and does not turn into a cancel.
    Navigator::instance().close(this, QVariant(state_->selected()));
}

} // namespace orvello
