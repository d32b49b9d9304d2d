/*
 * Turns live store data into two home screen cards. Each card opens its stream in its constructor,
 * keeps the registration as a member, and hands every answer to its apply(), which updates the
 * labels and emits a signal. The counting and the member line are free functions without widgets,
 * so they work on plain data. The groups card is visible from the start with zero counts, while
 * the household card stays hidden until it has something to show.
 */
#include "app/features/dashboard/dashboard_cards.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/count_chip.h"

#include <QHBoxLayout>
#include <QLabel>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kDashboardGroupsActiveTint(0xFF1E88E5);
const QColor kDashboardGroupsArchivedTint(0xFF757575);

} // namespace

// The deleted flag is tested first, so a group both deleted and archived counts in neither total.
DashboardGroupCounts countDashboardGroups(const std::vector<docstore::Map>& groups)
{
    DashboardGroupCounts counts;
    for (const docstore::Map& group : groups) {
        if (fields::boolean(group, "deleted"))
            continue;
        if (fields::boolean(group, "archived"))
            ++counts.archived;
        else
            ++counts.active;
    }
    return counts;
}

// Two pending users and one invited address beside a single member give "1 member · 3 pending".
QString householdMemberLine(const Household& household)
{
    const qsizetype members = household.members.size();
    // Just the value 1 takes the singular, so an empty household reads "0 members".
    QString line = QString::number(members) + u" member"_s + (members == 1 ? QString() : u"s"_s);
    const qsizetype pending = household.pendingMemberUids.size() + household.invitedEmails.size();
    if (pending >= 1)
        line += u" · "_s + QString::number(pending) + u" pending"_s;
    return line;
}

GroupsDashboardCard::GroupsDashboardCard(std::function<void()> onTap, QWidget* parent)
    : HubCard(u"group"_s, u"My Groups"_s, parent)
    , onTap_(std::move(onTap))
{
    setObjectName(u"groupsDashboardCard"_s);
    setSubtitle(u"Trip planning, shared expenses and bill splitting with friends, family or colleagues"_s);
    // Chips of their own row rather than the card's wrapping one, which
    // would keep room for the archived chip while it is hidden.
    auto* chips = new QWidget;
    chips->setObjectName(u"groupsDashboardChips"_s);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    active_ = new CountChip(u"Active"_s, 0, kDashboardGroupsActiveTint, chips);
    active_->setObjectName(u"groupsActiveChip"_s);
    archived_ = new CountChip(u"Archived"_s, 0, kDashboardGroupsArchivedTint, chips);
    archived_->setObjectName(u"groupsArchivedChip"_s);
    // Hidden to match the starting count of 0; apply() shows it once a group is archived.
    archived_->hide();
    row->addWidget(active_);
    row->addWidget(archived_);
    row->addStretch(1);
    addContent(chips);
    connect(this, &Card::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });

    try {
        // The repository is a temporary, and listener_ is what holds the query. The callback uses
        // this without a guard, so it relies on the registration ending with the card.
        listener_ = GroupRepository().streamMyGroups(
            [this](const docstore::QuerySnapshot& snapshot) {
                std::vector<docstore::Map> groups;
                groups.reserve(snapshot.docs().size());
                for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                    groups.push_back(doc.data());
                apply(countDashboardGroups(groups));
            },
            [](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"GroupsDashboardCard.streamMyGroups", error);
            });
    } catch (const std::exception& e) {
        // Nobody signed in: the counts stay at 0.
        log::logFailure(log::ui(), u"GroupsDashboardCard.streamMyGroups", e);
    }
}

GroupsDashboardCard::~GroupsDashboardCard() = default;

// Snapshots also arrive for changes that leave the totals alone, such as a new name, and those
// stop at the comparison. A first answer without any groups equals the initial zeros, so it emits
// no countsChanged() either.
void GroupsDashboardCard::apply(DashboardGroupCounts counts)
{
    if (counts == counts_)
        return;
    counts_ = counts;
    active_->setCount(counts.active);
    archived_->setCount(counts.archived);
    archived_->setVisible(counts.archived > 0);
    emit countsChanged();
}

HouseholdDashboardCard::HouseholdDashboardCard(QString householdId, QWidget* parent)
    : HubCard(u"home"_s, QString(), parent)
    , householdId_(std::move(householdId))
{
    setObjectName(u"householdDashboardCard"_s);
    auto* description
        = new QLabel(u"Shopping lists, recipes, meal planning & shared tasks for you and your household"_s);
    description->setObjectName(u"householdCardDescription"_s);
    description->setWordWrap(true);
    setTextStyle(description, TextRole::bodySmall);
    setTextTone(description, TextTone::muted);
    addContent(description);
    // The base version is called on purpose: this class's own setVisible(false) would clear
    // wanted_, and the card would then stay hidden when the household arrives.
    HubCard::setVisible(false);
    connect(this, &Card::clicked, this, [] {
        runInBackground(
            []() -> QCoro::Task<> {
                static_cast<void>(co_await ScreenRegistry::instance().push(screens::kHouseholdHub));
            }(),
            u"HouseholdDashboardCard.open"_s);
    });

    // The repository has logged what went wrong; the card keeps what it shows.
    listener_ = HouseholdRepository().streamHousehold(
        householdId_, [this](const std::optional<Household>& household) { apply(household); },
        [](const QString&) {});
}

HouseholdDashboardCard::~HouseholdDashboardCard() = default;

// Asked to show before the household is there, the card stays hidden but keeps the wish in
// wanted_; apply() honours it later. After setVisible(false), an arriving household does not bring
// the card back.
void HouseholdDashboardCard::setVisible(bool visible)
{
    wanted_ = visible;
    HubCard::setVisible(visible && household_.has_value());
}

// The texts are set before the card is shown, so it does not appear with an empty title. A missing
// document leaves the old texts in place but hides the card. householdChanged() is emitted for
// every answer, changed or not.
void HouseholdDashboardCard::apply(const std::optional<Household>& household)
{
    household_ = household;
    if (household_) {
        setTitle(household_->name);
        setSubtitle(householdMemberLine(*household_));
    }
    HubCard::setVisible(wanted_ && household_.has_value());
    emit householdChanged();
}

} // namespace orvello
