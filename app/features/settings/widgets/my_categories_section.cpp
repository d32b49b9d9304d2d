/*
 * Lets the user choose expense categories by parent group or by search, with MyCategoriesState
 * holding the selection. The group rows are built once in the constructor; search results are
 * rebuilt when the query changes. Clicks go to the state first, and updateSelection() then copies
 * its answers onto the boxes, counts and chips. Changes signalled by the state take the longer way
 * through refresh(), which also sets the summary and switches between spinner, groups and results.
 */
#include "app/features/settings/widgets/my_categories_section.h"

#include "app/features/settings/widgets/my_categories_state.h"
#include "app/shared/services/category_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orvello {

namespace {

// A parent's three-state box. A click asks the section, which answers with
// the group's new state; the box never steps through its states itself.
class ParentBox : public QCheckBox {
public:
    explicit ParentBox(QWidget* parent)
        : QCheckBox(parent)
    {
        setTristate(true);
    }

protected:
    // A click still emits clicked(), but the mark stays as it is until updateSelection() sets it.
    void nextCheckState() override { }
};

Qt::CheckState checkStateOf(MyCategoriesState::ParentCheck check)
{
    // `none` and any value outside the enum end up at the unchecked return below.
    switch (check) {
    case MyCategoriesState::ParentCheck::all:
        return Qt::Checked;
    case MyCategoriesState::ParentCheck::some:
        return Qt::PartiallyChecked;
    case MyCategoriesState::ParentCheck::none:
        break;
    }
    return Qt::Unchecked;
}

} // namespace

MyCategoriesSection::MyCategoriesSection(QWidget* parent)
    : SettingsSection(QStringLiteral("category"), QStringLiteral("My Expense Categories"), parent)
    , state_(new MyCategoriesState(this))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    spinner_ = new Spinner(body, 28);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);

    content_ = new QWidget(body);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    search_ = new QLineEdit(content_);
    search_->setObjectName(QStringLiteral("categorySearch"));
    search_->setPlaceholderText(QStringLiteral("Search categories…"));
    search_->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, state_, &MyCategoriesState::setSearchText);
    inner->addWidget(search_);

    groups_ = new QWidget(content_);
    inner->addWidget(groups_);
    resultsSlot_ = new QWidget(content_);
    auto* slotLayout = new QVBoxLayout(resultsSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(resultsSlot_);
    column->addWidget(content_);

    buildGroups();
    setBody(body);
    // The signal is connected before start() so that no early change is missed, and the first
    // refresh() sets the summary and the visible parts before the state is started.
    connect(state_, &MyCategoriesState::changed, this, &MyCategoriesSection::refresh);
    refresh();
    state_->start();
}

void MyCategoriesSection::buildGroups()
{
    // Built once: a change only retints the boxes and chips.
    auto* list = new QVBoxLayout(groups_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    for (const auto& [parentId, label] : CategoryService::parents()) {
        auto* group = new QWidget(groups_);
        auto* v = new QVBoxLayout(group);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);

        ParentRow parts;
        parts.row = new QWidget(group);
        parts.row->setObjectName(QStringLiteral("parentRow_") + parentId);
        parts.row->setCursor(Qt::PointingHandCursor);
        // A plain widget has no click signal, so its mouse releases are watched in eventFilter().
        parts.row->installEventFilter(this);
        auto* h = new QHBoxLayout(parts.row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto* box = new ParentBox(parts.row);
        box->setObjectName(QStringLiteral("parentBox_") + parentId);
        box->setAccessibleName(label);
        parts.box = box;
        // A click the box accepts does not travel on to the row, so one click runs either
        // tapParentBox() or tapParentRow(), not both. The id is copied since the loop variable is
        // gone by then.
        connect(box, &QCheckBox::clicked, this, [this, id = parentId] {
            state_->tapParentBox(id);
            updateSelection();
        });
        auto* title = new QLabel(label, parts.row);
        setTextStyle(title, TextRole::titleSmall);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        parts.count = new QLabel(parts.row);
        parts.count->setObjectName(QStringLiteral("parentCount_") + parentId);
        setTextStyle(parts.count, TextRole::bodySmall);
        setTextTone(parts.count, TextTone::muted);
        h->addWidget(box);
        h->addWidget(title);
        h->addWidget(parts.count);
        h->addStretch(1);
        v->addWidget(parts.row);

        auto* chips = new WrapRow(6, group);
        for (const SpendingCategory& row : CategoryService::childrenOf(parentId)) {
            auto* chip = new FilterChip(row.label);
            chip->setObjectName(QStringLiteral("categoryChip_") + row.id);
            connect(chip, &QAbstractButton::clicked, this, [this, id = row.id] {
                state_->toggleOne(id);
                updateSelection();
            });
            chips->add(chip);
            // Kept by id so that updateSelection() can ask the state about each chip.
            groupChips_.insert(row.id, chip);
        }
        v->addWidget(chips);
        list->addWidget(group);
        parentRows_.insert(parentId, parts);
    }
}

bool MyCategoriesSection::eventFilter(QObject* watched, QEvent* event)
{
    // A release over the title or the count also lands here, because plain labels pass mouse
    // events on to their parent row.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (auto it = parentRows_.cbegin(); it != parentRows_.cend(); ++it) {
            if (it->row == watched) {
                state_->tapParentRow(it.key());
                updateSelection();
                return true;
            }
        }
    }
    return SettingsSection::eventFilter(watched, event);
}

// The summary is set even while loading; everything below the spinner waits until the data is
// there.
void MyCategoriesSection::refresh()
{
    setSummary(state_->summary());
    const bool loading = state_->loading();
    spinner_->setVisible(loading);
    content_->setVisible(!loading);
    if (loading)
        return;
    const QString query = state_->query();
    groups_->setVisible(query.isEmpty());
    resultsSlot_->setVisible(!query.isEmpty());
    // Results are rebuilt only for a new query; any other change just retints the chips. If the
    // query goes from "foo" to empty and back to "foo", the old chips are reused, as resultsQuery_
    // still holds "foo".
    if (!query.isEmpty() && (!resultsBuilt_ || query != resultsQuery_))
        rebuildResults();
    updateSelection();
}

void MyCategoriesSection::rebuildResults()
{
    if (results_) {
        // Gone from sight and from name look-ups at once; still owned by the
        // slot until its deletion comes round.
        results_->hide();
        resultsSlot_->layout()->removeWidget(results_);
        results_->setObjectName(QString());
        for (QObject* chip : results_->children())
            chip->setObjectName(QString());
        results_->deleteLater();
    }
    // Emptied before the new chips go in, or updateSelection() would later write to chips that
    // have been deleted.
    resultChips_.clear();
    resultsQuery_ = state_->query();
    resultsBuilt_ = true;
    const std::vector<SpendingCategory> rows = state_->flatResults();
    // results_ holds either a label or a row of chips. With the label, resultChips_ stays empty
    // and there is nothing to retint.
    if (rows.empty()) {
        auto* none = new QLabel(kNoCategoriesMatchText, resultsSlot_);
        none->setObjectName(QStringLiteral("noCategoriesMatch"));
        setTextTone(none, TextTone::muted);
        results_ = none;
    } else {
        auto* chips = new WrapRow(6, resultsSlot_);
        for (const SpendingCategory& row : rows) {
            // Results come as one flat list without group headings, so each chip names its parent
            // too.
            auto* chip = new FilterChip(row.parentName + QStringLiteral(" › ") + row.label);
            chip->setObjectName(QStringLiteral("resultChip_") + row.id);
            connect(chip, &QAbstractButton::clicked, this, [this, id = row.id] {
                state_->toggleOne(id);
                updateSelection();
            });
            chips->add(chip);
            resultChips_.insert(row.id, chip);
        }
        results_ = chips;
    }
    resultsSlot_->layout()->addWidget(results_);
    // Made after the section was shown, so it shows itself now rather than
    // at the layout's next pass.
    results_->show();
}

// Writes the state's answers to both sets of chips, the hidden ones included, so switching between
// groups and results shows no stale marks. setCheckState() does not emit clicked(), so setting a
// box here does not count as a tap.
void MyCategoriesSection::updateSelection()
{
    if (state_->loading())
        return;
    for (auto it = parentRows_.cbegin(); it != parentRows_.cend(); ++it) {
        it->box->setCheckState(checkStateOf(state_->parentCheck(it.key())));
        // Shown as enabled over total, for example 2/5.
        it->count->setText(QStringLiteral("%1/%2").arg(state_->enabledCount(it.key())).arg(state_->childCount(it.key())));
    }
    for (auto it = groupChips_.cbegin(); it != groupChips_.cend(); ++it)
        (*it)->setSelected(state_->isEnabled(it.key()));
    for (auto it = resultChips_.cbegin(); it != resultChips_.cend(); ++it)
        (*it)->setSelected(state_->isEnabled(it.key()));
}

} // namespace orvello
