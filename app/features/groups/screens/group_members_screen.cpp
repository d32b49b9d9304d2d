/*
 * Shows the members of one group and lets the viewer act on them. A widget lays out the header,
 * search field and cards, while a state object holds the loaded data, the search text and which
 * balances are revealed. Store streams trigger a reload, the reload replaces one data snapshot and
 * emits changed(), and the widget then rebuilds its whole list from the state's accessors. Buttons
 * and menu entries start coroutines on the state that write through the repository; their results
 * come back by the same reload. Coroutines can outlive both objects, so guarded pointers are
 * tested after an await before any field is used.
 */
#include "app/features/groups/screens/group_members_screen.h"

#include "app/features/groups/dialogs/member_rates_dialog.h"
#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/screens/add_members_screen.h"
#include "app/features/groups/screens/member_profile_screen.h"
#include "app/features/groups/screens/merge_members_screen.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/two_line_menu_row.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "platform/docstore/field_value.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace orvello {

namespace {

// Marks a profile whose isPending flag is set, in the badges and in the merge picker alike, so
// both use the same word.
const QString kGuest = QStringLiteral("Guest");

// The strings of a list field; anything else reads as none, so a damaged
// document still lists what it can.
QStringList idList(const docstore::Map& data, const char* field)
{
    QStringList out;
    const docstore::Value* v = fields::find(data, field);
    if (!v || !v->isArray())
        return out;
    for (const docstore::Value& e : v->toArray()) {
        // Entries are judged one by one: a list holding "a", 5 and "b" gives "a" and "b".
        if (e.isString())
            out << e.toString();
    }
    return out;
}

// Runs a parser and turns std::invalid_argument into an empty result of the parser's own return
// type, so one malformed field does not fail the whole load. Other exceptions pass through and
// reach runLoads.
template <typename F>
auto orDefault(F parse) -> decltype(parse())
{
    try {
        return parse();
    } catch (const std::invalid_argument&) {
        return {};
    }
}

bool contains(const QStringList& list, const QString& id) { return list.contains(id); }

// This and the next two helpers return a page without a parent; the callers hand each page
// straight to Navigator::push.
QWidget* addMembersPage(const QString& groupId, const QString& groupName, const QStringList& existingMemberIds)
{
    return new AddMembersScreen(groupId, groupName, existingMemberIds);
}

QWidget* mergeMembersPage(const User& a, const User& b) { return new MergeMembersScreen(a, b); }

QWidget* memberProfilePage(const User& member) { return new MemberProfileScreen(member); }

// Builds the texts behind the header's help button. Sections keep the order of the add calls, and
// the texts describe rules enforced elsewhere, so a change to those rules needs a change here too.
std::vector<HelpSection> helpSections()
{
    const QString nl = QStringLiteral("\n");
    std::vector<HelpSection> s;
    // Holds the vector by reference, so it may be used only inside this function. Icon names are
    // read as Latin-1 and must stay plain ASCII.
    const auto add = [&s](const char* iconName, const QString& title, const QString& body) {
        s.push_back(HelpSection{QString::fromLatin1(iconName), title, body});
    };
    add("account_balance_wallet", QStringLiteral("Member Balances"),
        QStringLiteral("Each member card shows their net balance — green means they are owed money, red means they owe. "
                       "The figure accounts for all expenses and recorded settlements."));
    add("tune", QStringLiteral("Editing Member Rates"),
        QStringLiteral("Tap the edit icon on a member to adjust their share percentage, exclude them from specific expense "
                       "splits, or set a budget cap for the group."));
    // The on-screen side of the last sentence is in menuItems, which leaves out "Remove admin"
    // while the group has a single admin.
    add("admin_panel_settings", QStringLiteral("Admin Status"),
        QStringLiteral("Toggle admin for any member. Admins can add and edit expenses and manage other members. At least "
                       "one admin must remain at all times."));
    add("archive", QStringLiteral("Archiving a Member"),
        QStringLiteral("Archive a member who has left the group. Their historical expenses and balance history are fully "
                       "preserved."));
    add("person_add", QStringLiteral("Adding Members"),
        QStringLiteral("Tap + to search for registered users or create a guest record for someone not yet on the app."));
    add("merge_type", QStringLiteral("Merging Members"),
        QStringLiteral("Use the … menu on any member to merge them with another member — useful when a guest account has "
                       "been replaced by a registered one, or when duplicate accounts exist. Tap \u201CMerge with another "
                       "member\u201D to open the merge screen."));
    add("savings", QStringLiteral("Budget Cap — What it is"),
        QStringLiteral("A budget cap sets a maximum cumulative spend for a specific member across all expenses in the "
                       "group. Once their total allocated share reaches the cap, any further amounts are automatically "
                       "redirected to other members rather than accumulating against them."));
    add("settings", QStringLiteral("Budget Cap — Setting it up"),
        QStringLiteral("Tap the edit icon on a member and choose \u201CBudget cap\u201D. Set two things:") + nl + nl
            + QStringLiteral("• Cap amount — the total they can be allocated across all expenses (e.g. £100).") + nl
            + QStringLiteral("• Overflow mode — what happens when the cap is reached:") + nl
            + QStringLiteral("  Equal: the excess is split equally among all non-capped members.") + nl
            + QStringLiteral("  Specific: the excess goes to a single named member."));
    add("receipt_long", QStringLiteral("Budget Cap — How it applies to expenses"),
        QStringLiteral("When you add or edit an expense the app works in two steps:") + nl + nl
            + QStringLiteral("1. The normal split is calculated first (equal, custom, percentage, etc.).") + nl
            + QStringLiteral("2. The cap is then checked. If a capped member's share would exceed their remaining budget, "
                             "their amount is reduced to what remains and the difference is redistributed according to "
                             "the overflow mode.")
            + nl + nl
            + QStringLiteral("The final post-cap amounts are what get saved — the cap is enforced at entry time, not "
                             "recalculated later."));
    add("visibility", QStringLiteral("Budget Cap — Visual feedback"),
        QStringLiteral("In the split preview when editing an expense:") + nl + nl
            + QStringLiteral("• A member whose share is being limited by the cap shows their amount in bold orange with a "
                             "note showing how much remains and how much was redirected.")
            + nl
            + QStringLiteral("• A member receiving redirected overflow shows their amount in italic orange labelled "
                             "\u201Coverflow\u201D.")
            + nl
            + QStringLiteral("• If the overflow has nowhere to go (e.g. the capped member is the only participant), a "
                             "warning is shown but the save is not blocked."));
    add("info", QStringLiteral("Budget Cap — What it does not affect"),
        QStringLiteral("The budget cap only runs when you save an expense. The following are not affected:") + nl + nl
            + QStringLiteral("• Balances — calculated purely from the amounts already stored, which already reflect any "
                             "caps applied at save time.")
            + nl
            + QStringLiteral("• Payments and settlements — caps do not influence how settlements are suggested or "
                             "recorded."));
    return s;
}

// The primary tone is read from the current theme on each call, so a badge takes the theme that is
// active when its row is built. The other tones are fixed colours.
QColor badgeColor(MemberBadge::Tone tone)
{
    switch (tone) {
    case MemberBadge::Tone::blue:
        return QColor(0x19, 0x76, 0xD2);
    case MemberBadge::Tone::grey:
        return QColor(0x75, 0x75, 0x75);
    case MemberBadge::Tone::orange:
        return QColor(0xEF, 0x6C, 0x00);
    case MemberBadge::Tone::primary:
        return AppThemes::current().colors.primary;
    }
    // Reached only by a value outside the enumerators; it repeats the blue tone so that a colour
    // is returned in any case.
    return QColor(0x19, 0x76, 0xD2);
}

// Balance colours for memberRow: green for zero or more, red for a member who owes.
QColor owedColor() { return QColor(0x2E, 0x7D, 0x32); }
QColor owesColor() { return QColor(0xC6, 0x28, 0x28); }

// The icon of a member menu entry, by its value.
QString memberMenuIcon(const QString& value)
{
    // The keys must equal the values that menuItems emits and runMenuAction compares. A value
    // missing from this table still gets an entry in the menu, with the more_horiz icon.
    static const std::pair<const char*, const char*> icons[] = {
        {"invite", "mail"},
        {"make_admin", "admin_panel_settings"},
        {"remove_admin", "remove_moderator"},
        {"set_rate", "percent"},
        {"toggle_split_exclusion", "call_split"},
        {"merge", "merge_type"},
        {"archive", "archive"},
        {"restore", "unarchive"},
        {"remove", "person_remove"},
    };
    for (const auto& [v, name] : icons)
        if (value == QLatin1String(v))
            return QString::fromLatin1(name);
    return QStringLiteral("more_horiz");
}

} // namespace

// ---- State ------------------------------------------------------------------

GroupMembersScreenState::GroupMembersScreenState(
    QString groupId, QString groupName, GroupRepository repository, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , repository_(std::move(repository))
{
}

// Subscribes to the group, its expenses and its payments, then asks for a first load. The stream
// payloads are ignored: a change in any of the three means a full reload. Call it once, since each
// call would add three more subscriptions.
void GroupMembersScreenState::start()
{
    // The callbacks hold a guarded pointer instead of this, so a notification that arrives after
    // the state is destroyed does nothing.
    QPointer<GroupMembersScreenState> self(this);
    const auto onChange = [self](const auto&) {
        if (self)
            self->doLoad();
    };
    // A stream's error leaves the last list standing.
    const auto ignore = [](const docstore::StoreError&) { };
    // One try covers all three streams: if the second throws, the first stays subscribed, the
    // third is not started, and the load below still runs.
    try {
        subscriptions_.push_back(repository_.streamGroup(groupId_, onChange, ignore));
        subscriptions_.push_back(FirestoreExpenseRepository().streamExpenses(groupId_, onChange, ignore));
        subscriptions_.push_back(FirestorePaymentRepository().streamPayments(groupId_, onChange, ignore));
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"GroupMembersScreenState.start", e);
    }
    // Does not wait for a stream to report first. If one has already started a load, this call
    // only marks another pass as pending.
    doLoad();
}

// Merges reload requests so that at most one load runs at a time. Five calls during a running load
// lead to one extra pass, not five, and that pass reads the store after the last of them.
void GroupMembersScreenState::doLoad()
{
    if (loading_) {
        pending_ = true;
        return;
    }
    // Set before the coroutine is created, because a QCoro task runs at once up to its first
    // suspension. Set afterwards, the flag could overwrite the reset in runLoads and block later
    // loads.
    loading_ = true;
    runInBackground(runLoads(), QStringLiteral("GroupMembersScreenState.doLoad"), log::ledger());
}

// Repeats loadData until no request came in during the last pass. Each pass ends in changed(),
// whether it succeeded or failed.
QCoro::Task<> GroupMembersScreenState::runLoads()
{
    QPointer<GroupMembersScreenState> self(this);
    // Local copies, so that the read under way does not depend on fields of a state that may be
    // destroyed meanwhile.
    const QString groupId = groupId_;
    const GroupRepository repository = repository_;
    do {
        // Cleared before the read, not after it. A change that arrives while the read is under way
        // sets it again and so gets its own pass; clearing it afterwards would lose that change.
        pending_ = false;
        // Still empty after the try block means the load failed and failure holds the reason.
        std::optional<GroupMembersData> loaded;
        QString failure;
        try {
            loaded = co_await loadData(groupId, repository);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // The state may have been destroyed during the await, so no field may be touched before
        // this test.
        if (!self)
            co_return;
        // A failed pass keeps the older data_ but sets error_, which the screen shows in
        // preference to the list. The next good pass clears the error and brings the list back.
        if (loaded) {
            data_ = std::move(loaded);
            error_.reset();
        } else {
            error_ = failure;
        }
        // Counts failed passes as well as successful ones.
        ++completedLoads_;
        // Connected slots run inside this call and could destroy the state, which is why self is
        // tested once more before pending_ is read.
        emit changed();
        if (!self)
            co_return;
    } while (pending_);
    // No suspension lies between the test of pending_ and this reset, so a request cannot slip in
    // between the two and be forgotten.
    loading_ = false;
}

// Gathers everything the screen needs into one value. It takes its inputs by value and uses no
// field of the state, so it can run to its end even if the state is gone; the caller alone stores
// the result.
QCoro::Task<GroupMembersData> GroupMembersScreenState::loadData(QString groupId, GroupRepository repository)
{
    GroupMembersData d;
    const std::optional<docstore::DocumentSnapshot> snapshot = co_await repository.getGroup(groupId);
    // A group document that cannot be found reads as an empty map, which gives empty member lists
    // and not an error.
    const docstore::Map data = snapshot ? snapshot->data() : docstore::Map();
    d.activeIds = idList(data, "members");
    d.archivedIds = idList(data, "archivedMembers");
    // A malformed rate table counts as no rates at all, and the members are still listed.
    const std::map<QString, double> rates = orDefault([&] { return GroupRepository::exchangeRatesFromData(data); });
    // memberRow compares this with "tap"; any other value, like this default, shows balances
    // without a tap.
    d.balanceDisplay = fields::optString(data, "balanceDisplay").value_or(QStringLiteral("inline"));

    const UserRepository users;
    d.defaultCurrency = co_await users.getDefaultCurrency();

    // Active ids first, then the archived ones not already there. Archived members need profiles
    // too, since both lists are later cut from the same users vector, and an id found in both
    // lists is fetched once.
    QStringList everyone = d.activeIds;
    for (const QString& id : d.archivedIds) {
        if (!everyone.contains(id))
            everyone << id;
    }
    // The four reads run together: each task starts when it is made.
    const FirestoreExpenseRepository expenseRepository;
    // Named objects rather than temporaries: the tasks started from them are awaited further down,
    // and a suspended member coroutine may still use its object.
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    QCoro::Task<std::vector<User>> profilesTask = users.getUsersByIds(everyone);
    QCoro::Task<std::vector<Expense>> expensesTask = expenseRepository.getExpenses(groupId);
    QCoro::Task<std::vector<ExpenseSplit>> splitsTask = splitRepository.getSplitsForGroup(groupId);
    QCoro::Task<std::vector<Payment>> paymentsTask = paymentRepository.getPayments(groupId);
    // The awaits stand in sequence, yet the reads are already under way, so the wait is about that
    // of the slowest read and not the sum. If one throws, the whole load fails and runLoads
    // reports it.
    d.users = co_await std::move(profilesTask);
    const std::vector<Expense> expenses = co_await std::move(expensesTask);
    const std::vector<ExpenseSplit> splits = co_await std::move(splitsTask);
    const std::vector<Payment> payments = co_await std::move(paymentsTask);

    // calculateBalances is given a QHash while the parsed rates come in a std::map, hence the
    // copy.
    QHash<QString, double> rateTable;
    for (const auto& [code, rate] : rates)
        rateTable.insert(code, rate);
    const std::optional<QString> display = d.defaultCurrency;
    // The group's first currency. With an empty list, value(0) gives an empty string where an
    // index access would run out of range.
    const QString paymentFallback = GroupRepository::currenciesFromData(data).value(0);
    // A user without a computed balance gets no entry. balanceOf then returns nothing, so the row
    // shows no amount, and confirmRemove counts that as zero.
    for (const Balance& b
        : BalanceService::calculateBalances(expenses, splits, payments, display, rateTable, paymentFallback))
        d.balanceMap[b.userId] = b.amount;

    const ContactRepository contactRepository;
    const std::vector<Contact> contacts = co_await contactRepository.getContacts();
    QStringList contactUids;
    for (const Contact& c : contacts) {
        // Keeps contacts that are linked to an account and are neither active nor archived here.
        // The screen relies on this filter: it dereferences linkedUid of each shown contact
        // without testing it again.
        if (c.linkedUid && !c.linkedUid->isEmpty() && !contains(d.activeIds, *c.linkedUid)
            && !contains(d.archivedIds, *c.linkedUid)) {
            d.otherContacts.push_back(c);
            // Collected for two uses: to fetch the linked profiles, and to keep the same people
            // out of the co-members gathered below.
            contactUids << *c.linkedUid;
        }
    }
    if (!contactUids.isEmpty()) {
        const std::vector<User> linked = co_await users.getUsersByIds(contactUids);
        for (const User& u : linked)
            d.contactUsers[u.id] = u;
    }

    // Empty when nobody is signed in; the search through other groups is then skipped.
    const QString uid = repository.signedInUid();
    QStringList coMembers;
    if (!uid.isEmpty()) {
        const docstore::Query query = ledger::myGroupsQuery(uid);
        const docstore::QuerySnapshot groups = co_await query.get();
        for (const docstore::DocumentSnapshot& g : groups.docs()) {
            if (g.id() == groupId)
                continue;
            // Only the "members" field is read, so people archived in another group are not
            // suggested from there.
            for (const QString& id : idList(g.data(), "members")) {
                // Leaves out the viewer, people already in this group, those listed as contacts
                // and those found in an earlier group. Someone who shares two other groups with
                // the viewer therefore appears once.
                if (id == uid || contains(d.activeIds, id) || contains(d.archivedIds, id) || contactUids.contains(id)
                    || coMembers.contains(id))
                    continue;
                coMembers << id;
            }
        }
    }
    if (!coMembers.isEmpty())
        d.otherGroupUsers = co_await users.getUsersByIds(coMembers);

    // A malformed admin list reads as empty, so viewerIsAdmin answers false and the admin-only
    // entries stay hidden.
    d.admins = orDefault([&] { return GroupRepository::adminsFromData(data); });
    d.splitExcluded = orDefault([&] { return GroupRepository::splitExcludedFromData(data); });
    d.memberRates = GroupRepository::memberRatesFromData(data);
    co_return d;
}

// Emits changed() even for an unchanged text. The screen's own field feeds this method, and
// rebuild writes back to the field only if the texts differ, which keeps the two from calling each
// other without end.
void GroupMembersScreenState::setSearchText(QString text)
{
    search_ = std::move(text);
    emit changed();
}

// The flags are kept by user id apart from data_, so a balance that was revealed stays revealed
// when a reload replaces the data.
void GroupMembersScreenState::toggleRevealed(const QString& uid)
{
    revealed_[uid] = !isRevealed(uid);
    emit changed();
}

// Answers false until the first successful load and while nobody is signed in.
bool GroupMembersScreenState::viewerIsAdmin() const
{
    const QString uid = repository_.signedInUid();
    return data_ && !uid.isEmpty() && data_->admins.contains(uid);
}

// The display name, or the email if the name is missing or empty. Both can be empty, in which case
// avatarLetter falls back to "?".
QString GroupMembersScreenState::memberLabel(const User& user)
{
    if (user.displayName && !user.displayName->isEmpty())
        return *user.displayName;
    return user.email;
}

QString GroupMembersScreenState::avatarLetter(const QString& label)
{
    return label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper();
}

// Looks for the query anywhere in the name or the email, ignoring case: "an" finds "Hannah".
// Blanks in the query count as typed, and an empty query matches everyone.
bool GroupMembersScreenState::matchesSearch(const User& user, const QString& query)
{
    const QString q = query.toLower();
    if (q.isEmpty())
        return true;
    return user.displayName.value_or(QString()).toLower().contains(q) || user.email.toLower().contains(q);
}

bool GroupMembersScreenState::matchesContactSearch(const Contact& contact, const QString& query)
{
    const QString q = query.toLower();
    if (q.isEmpty())
        return true;
    return contact.displayName.toLower().contains(q) || (contact.email && contact.email->toLower().contains(q));
}

namespace {

// Picks the profiles for the given ids and keeps the order of the ids, not that of the fetched
// profiles. Ids without a profile are dropped, so the result can be shorter than the list even
// with an empty search.
std::vector<User> membersOf(const GroupMembersData& data, const QStringList& ids, const QString& search)
{
    // Points into data.users, which must not change while this function runs. emplace keeps the
    // first profile if an id occurs twice.
    std::map<QString, const User*> byId;
    for (const User& u : data.users)
        byId.emplace(u.id, &u);
    std::vector<User> out;
    for (const QString& id : ids) {
        const auto it = byId.find(id);
        if (it != byId.end() && GroupMembersScreenState::matchesSearch(*it->second, search))
            out.push_back(*it->second);
    }
    return out;
}

} // namespace

std::vector<User> GroupMembersScreenState::activeMembers() const
{
    return data_ ? membersOf(*data_, data_->activeIds, search_) : std::vector<User>{};
}

std::vector<User> GroupMembersScreenState::archivedMembers() const
{
    return data_ ? membersOf(*data_, data_->archivedIds, search_) : std::vector<User>{};
}

std::vector<Contact> GroupMembersScreenState::shownContacts() const
{
    std::vector<Contact> out;
    if (!data_)
        return out;
    for (const Contact& c : data_->otherContacts) {
        if (matchesContactSearch(c, search_))
            out.push_back(c);
    }
    return out;
}

std::vector<User> GroupMembersScreenState::shownGroupUsers() const
{
    std::vector<User> out;
    if (!data_)
        return out;
    for (const User& u : data_->otherGroupUsers) {
        if (matchesSearch(u, search_))
            out.push_back(u);
    }
    return out;
}

// Leaves the search text out of account, so the section heading stays in place when a search
// filters out all of its rows.
bool GroupMembersScreenState::offersOtherPeople() const
{
    return data_ && (!data_->otherContacts.empty() || !data_->otherGroupUsers.empty());
}

// The time is converted to local before the date is taken: an invitation sent at 23:30 UTC on 3
// May reads "4 May" one hour east of UTC. The year is not shown.
QString GroupMembersScreenState::inviteDateText(const QDateTime& when)
{
    return QLocale().toString(when.toLocalTime().date(), QStringLiteral("d MMM"));
}

// Badges for people who are not in the group. The invitation date appears here whether or not the
// profile is still pending, unlike in memberBadges. A contact whose profile was not fetched comes
// in as nullopt and gets no badge.
std::vector<MemberBadge> GroupMembersScreenState::statusBadges(const std::optional<User>& user)
{
    std::vector<MemberBadge> out;
    if (!user)
        return out;
    if (user->isPending)
        out.push_back({kGuest, MemberBadge::Tone::orange});
    if (user->inviteSentAt)
        out.push_back({QStringLiteral("Invited ") + inviteDateText(*user->inviteSentAt), MemberBadge::Tone::blue});
    return out;
}

// The order of the pushes is the order in which the badges stand beside the name.
std::vector<MemberBadge> GroupMembersScreenState::memberBadges(const User& member) const
{
    std::vector<MemberBadge> out;
    if (!data_)
        return out;
    if (data_->admins.contains(member.id))
        out.push_back({QStringLiteral("Admin"), MemberBadge::Tone::blue});
    if (data_->splitExcluded.contains(member.id))
        out.push_back({QStringLiteral("Split excl."), MemberBadge::Tone::grey});
    // Only members with a rate of their own have an entry; for the others menuItems shows the full
    // share as the default, and no badge appears.
    if (const auto it = data_->memberRates.find(member.id); it != data_->memberRates.end())
        out.push_back({it->second.badge(), MemberBadge::Tone::primary});
    // The invitation date hangs on the pending flag: once that flag is off, the date is no longer
    // shown, even if inviteSentAt is still set.
    if (member.isPending) {
        out.push_back({kGuest, MemberBadge::Tone::orange});
        if (member.inviteSentAt)
            out.push_back({QStringLiteral("Invited ") + inviteDateText(*member.inviteSentAt), MemberBadge::Tone::blue});
    }
    return out;
}

// Decides which entries a member's menu has, from the viewer's admin status, the member's own
// settings and whether the row is archived. The first string of an item is its key: a new entry
// needs a branch in runMenuAction and an icon in memberMenuIcon under the same key.
std::vector<MemberMenuItem> GroupMembersScreenState::menuItems(const User& member, bool archived) const
{
    std::vector<MemberMenuItem> out;
    if (!data_)
        return out;
    const bool admin = viewerIsAdmin();
    const bool memberIsAdmin = data_->admins.contains(member.id);
    using Tone = MemberMenuItem::Tone;
    if (!archived)
        out.push_back({QStringLiteral("invite"), QStringLiteral("Invite"), QStringLiteral("Send invitation email")});
    if (admin && !memberIsAdmin)
        out.push_back({QStringLiteral("make_admin"), QStringLiteral("Make admin"), QString()});
    // With one admin the entry is left out, so this menu cannot take away the last one; with two
    // it is offered on both rows.
    if (admin && memberIsAdmin && data_->admins.size() > 1)
        out.push_back({QStringLiteral("remove_admin"), QStringLiteral("Remove admin"), QString(), Tone::warning});
    if (!archived) {
        const auto rate = data_->memberRates.find(member.id);
        const bool hasRate = rate != data_->memberRates.end();
        out.push_back({QStringLiteral("set_rate"),
            hasRate ? QStringLiteral("Edit contribution rate") : QStringLiteral("Set contribution rate"),
            hasRate ? rate->second.badge() : QStringLiteral("Full share (default)")});
        const bool excluded = data_->splitExcluded.contains(member.id);
        out.push_back({QStringLiteral("toggle_split_exclusion"),
            excluded ? QStringLiteral("Include in splits by default") : QStringLiteral("Exclude from splits by default"),
            excluded ? QStringLiteral("Re-enables auto-selection when adding costs")
                     : QStringLiteral("Deselected by default when splitting costs")});
        // Counts the fetched profiles, archived ones included, because the picker draws its
        // candidates from the same vector. One active and one archived member are therefore enough
        // for the entry to appear.
        if (admin && data_->users.size() > 1)
            out.push_back({QStringLiteral("merge"), QStringLiteral("Merge with another member"),
                QStringLiteral("Combine two accounts into one")});
        out.push_back({QStringLiteral("archive"), QStringLiteral("Archive"), QStringLiteral("Deactivate, keep history")});
    } else {
        out.push_back({QStringLiteral("restore"), QStringLiteral("Restore"), QString()});
    }
    // Present for active and archived members alike and whatever the balance is; confirmRemove
    // makes the balance check after the click.
    out.push_back({QStringLiteral("remove"), QStringLiteral("Remove from group"), QStringLiteral("Requires zero balance"),
        Tone::destructive});
    return out;
}

// Returns nothing, rather than zero, for a user without a computed balance, so callers can tell an
// unknown balance from a settled one.
std::optional<double> GroupMembersScreenState::balanceOf(const QString& uid) const
{
    if (!data_)
        return std::nullopt;
    const auto it = data_->balanceMap.find(uid);
    if (it == data_->balanceMap.end())
        return std::nullopt;
    return it->second;
}

QString GroupMembersScreenState::formatBalance(double amount, const QString& symbol)
{
    return formatMoney(symbol, amount, MoneyStyle{MoneySign::plusFromZero});
}

// Holds a value exactly when balanceOf does. memberRow relies on that and dereferences the result
// after testing only the balance.
std::optional<QString> GroupMembersScreenState::balanceText(const QString& uid) const
{
    const std::optional<double> balance = balanceOf(uid);
    if (!balance)
        return std::nullopt;
    return formatBalance(*balance, currencyFromCodeOrDefault(data_->defaultCurrency).symbol);
}

// Returns the refusal text, or nothing if the member may be removed. The limit works out at
// 0.009999999: a balance of 0.004 passes, while 0.01, -0.01 and a slightly short 0.0099999999 are
// refused.
std::optional<QString> GroupMembersScreenState::removalRefusal(const QString& label, double balance)
{
    // One cent owed either way blocks removal; the epsilon keeps a cent that
    // came out of a subtraction as 0.00999… a cent.
    if (std::abs(balance) < 0.01 - 1e-9)
        return std::nullopt;
    return label + QStringLiteral(" has an outstanding balance of ")
        + formatMoney(QString(), balance, MoneyStyle{MoneySign::plusFromZero})
        + QStringLiteral(". Please settle all balances before removing them.");
}

// Does nothing once the screen is gone, so an action that ends after the user has left the page
// shows no message.
void GroupMembersScreenState::banner(const QString& text) const
{
    if (screen_)
        BannerQueue::instance().show(text);
}

// Null once the screen is gone, in which case a dialog gets no parent.
QWidget* GroupMembersScreenState::dialogParent() const { return screen_.data(); }

// ---- Actions ----------------------------------------------------------------

QCoro::Task<> GroupMembersScreenState::runMenuAction(QString value, User member)
{
    // The member and the key arrive by value, because the menu row they came from may be deleted
    // by a rebuild while this coroutine is suspended. The branches match the keys set in
    // menuItems, and an unknown key does nothing.
    const GroupRepository repository = repository_;
    const QString groupId = groupId_;
    if (value == QLatin1String("invite")) {
        co_await showInviteDialog(member);
    } else if (value == QLatin1String("make_admin")) {
        // The two admin changes and the split exclusion are handed to runInBackground with the
        // ledger log and not awaited, so this code shows no banner if they fail. The other
        // branches are awaited.
        runInBackground(repository.addAdmin(groupId, member.id), QStringLiteral("GroupMembersScreenState.makeAdmin"), log::ledger());
    } else if (value == QLatin1String("remove_admin")) {
        runInBackground(repository.removeAdmin(groupId, member.id), QStringLiteral("GroupMembersScreenState.removeAdmin"), log::ledger());
    } else if (value == QLatin1String("set_rate")) {
        co_await showMemberRateDialog(member);
    } else if (value == QLatin1String("toggle_split_exclusion")) {
        // Read at the moment of the click and not when the menu was built, so the toggle reverses
        // the most recently loaded setting.
        const bool excluded = data_ && data_->splitExcluded.contains(member.id);
        runInBackground(repository.setSplitExclusion(groupId, member.id, !excluded),
            QStringLiteral("GroupMembersScreenState.toggleSplitExclusion"), log::ledger());
    } else if (value == QLatin1String("merge")) {
        co_await showMergePickerDialog(member);
    } else if (value == QLatin1String("archive")) {
        co_await confirmArchive(member);
    } else if (value == QLatin1String("restore")) {
        co_await confirmRestore(member);
    } else if (value == QLatin1String("remove")) {
        co_await confirmRemove(member);
    }
}

// Takes one of two paths: an outstanding balance leads to a dialog that only explains the refusal,
// otherwise the user is asked first and the member is then removed.
QCoro::Task<> GroupMembersScreenState::confirmRemove(User member)
{
    QPointer<GroupMembersScreenState> self(this);
    const QString label = memberLabel(member);
    // A member without a computed balance counts as settled.
    const std::optional<QString> refusal = removalRefusal(label, balanceOf(member.id).value_or(0));
    if (refusal) {
        auto* dialog = new AppDialog(QStringLiteral("Cannot remove member"), dialogParent());
        dialog->setObjectName(QStringLiteral("cannotRemoveDialog"));
        dialog->setMessage(*refusal);
        dialog->addResultButton(QStringLiteral("OK"), ButtonVariant::text, std::nullopt);
        static_cast<void>(co_await dialog->showAndWait());
        co_return;
    }
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Remove member");
    options.message = QStringLiteral("Permanently remove ") + label + QStringLiteral(" from this group? Their expense history will remain.");
    options.confirmText = QStringLiteral("Remove");
    options.destructive = true;
    options.parent = dialogParent();
    const std::optional<bool> confirmed = co_await showConfirmDialog(options);
    // self is tested first because screen_ is a field of the object it guards. Closing the dialog
    // without an answer gives an empty result, which counts as no.
    if (!self || !screen_ || !confirmed.value_or(false))
        co_return;
    const GroupRepository repository = repository_;
    try {
        co_await repository.removeMember(groupId_, member.id);
    } catch (const std::exception& e) {
        // Only failure is announced. A successful removal becomes visible when the group stream
        // triggers a reload.
        if (self)
            self->banner(QStringLiteral("Error removing member: ") + errorText(e));
    }
}

// Asks first and then archives. There is no balance check as in confirmRemove, since the member
// can be restored later.
QCoro::Task<> GroupMembersScreenState::confirmArchive(User member)
{
    QPointer<GroupMembersScreenState> self(this);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Archive member");
    options.message = QStringLiteral("Archive ") + memberLabel(member)
        + QStringLiteral("? They will be removed from active membership but their expense history is preserved. You can restore them later.");
    options.confirmText = QStringLiteral("Archive");
    options.parent = dialogParent();
    const std::optional<bool> confirmed = co_await showConfirmDialog(options);
    if (!self || !screen_ || !confirmed.value_or(false))
        co_return;
    const GroupRepository repository = repository_;
    try {
        co_await repository.archiveMember(groupId_, member.id);
    } catch (const std::exception& e) {
        if (self)
            self->banner(QStringLiteral("Error archiving member: ") + errorText(e));
    }
}

// Restores at once, without a question; only a failure leads to a message.
QCoro::Task<> GroupMembersScreenState::confirmRestore(User member)
{
    QPointer<GroupMembersScreenState> self(this);
    const GroupRepository repository = repository_;
    try {
        co_await repository.unarchiveMember(groupId_, member.id);
    } catch (const std::exception& e) {
        if (self)
            self->banner(QStringLiteral("Error restoring member: ") + errorText(e));
    }
}

// Updates the member's stored profile and then sends the mail; an update that throws stops the
// mail from going out. It uses no field of the state, so the invite dialog can call it without
// keeping the state alive. Errors are left to the caller, which shows them in the dialog.
QCoro::Task<> GroupMembersScreenState::sendInvitation(User member, QString name, QString address, QString groupName)
{
    const QString uid = member.id;
    // The id becomes part of a document path, so it is checked before the reference is built.
    checkId(uid);
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = users::doc(uid, store);
    const docstore::DocumentSnapshot stored = co_await doc.get();
    if (!stored.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This member's profile no longer exists."));
    // The stored profile decides what may be changed, not the member passed in: that copy dates
    // from the last load, and a guest may have registered since.
    const User current = User::fromJson(stored.data(), uid);
    docstore::Map changes;
    // Someone else's account keeps its own address and name: only a guest
    // profile, which stands for a person without an account yet, takes
    // what the inviter typed.
    if (current.isPending) {
        // Only a changed address is written, and always together with its lowercase form, so the
        // two fields stay in step.
        if (address != current.email) {
            changes[QStringLiteral("email")] = address;
            changes[QStringLiteral("emailNormalised")] = address.toLower();
        }
        // The dialog fills the name field with memberLabel, which is the email for a profile
        // without a name. Comparing against the same label keeps an untouched field from storing
        // the email as a display name.
        if (name.trimmed() != memberLabel(current))
            changes[QStringLiteral("displayName")] = name.trimmed();
    }
    // Written on every invitation, so sending again moves the date forward and the update is never
    // empty. The time comes from the server and not from the device's clock.
    changes[QStringLiteral("inviteSentAt")] = docstore::FieldValue::serverTimestamp();
    co_await doc.update(std::move(changes));

    QString inviter;
    if (const std::optional<platform::AuthUser> account = signedInAccount())
        inviter = account->displayName.trimmed();
    // The account name was trimmed above, so one made only of blanks gets the general wording as
    // well.
    if (inviter.isEmpty())
        inviter = QStringLiteral("A group member");
    const EmailService mail;
    co_await mail.sendInvitation(groupName, inviter, address);
}

// Asks for a name and an address, both filled in beforehand, and sends from inside the dialog. The
// send button is a plain button, not a result button: the dialog stays open with its input when a
// check or the sending fails, and closes after success or on Cancel.
QCoro::Task<> GroupMembersScreenState::showInviteDialog(User member)
{
    QPointer<GroupMembersScreenState> self(this);
    QPointer<AppDialog> dialog = new AppDialog(QStringLiteral("Send invitation"), dialogParent());
    dialog->setObjectName(QStringLiteral("inviteDialog"));
    dialog->setDismissible(false);
    auto* body = new QWidget(dialog);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Adds a caption, an edit field and a hidden error label below it, and returns the last two.
    // The label's object name is the field's name plus "Problem".
    const auto field = [&](const QString& label, const QString& objectName, const QString& text) {
        auto* caption = new QLabel(label, body);
        setTextStyle(caption, TextRole::labelMedium);
        layout->addWidget(caption);
        auto* edit = new QLineEdit(text, body);
        edit->setObjectName(objectName);
        layout->addWidget(edit);
        auto* problem = new QLabel(body);
        problem->setObjectName(objectName + QStringLiteral("Problem"));
        setTextStyle(problem, TextRole::bodySmall);
        setTextTone(problem, TextTone::error);
        problem->hide();
        layout->addWidget(problem);
        return std::make_pair(edit, problem);
    };
    const auto [nameEdit, nameProblem] = field(QStringLiteral("Name"), QStringLiteral("inviteName"), memberLabel(member));
    const auto [emailEdit, emailProblem] = field(QStringLiteral("Email address"), QStringLiteral("inviteEmail"), member.email);
    emailEdit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    auto* failure = new QLabel(body);
    failure->setObjectName(QStringLiteral("inviteFailure"));
    failure->setWordWrap(true);
    setTextStyle(failure, TextRole::bodySmall);
    setTextTone(failure, TextTone::error);
    failure->hide();
    layout->addWidget(failure);
    dialog->setBody(body);

    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    QPushButton* send = dialog->addButton(QStringLiteral("Send invite"), ButtonVariant::filled, {});
    auto* busy = new Spinner(send, 16);
    busy->hide();
    const QString groupName = groupName_;
    const QPointer<QWidget> screen = screen_;
    // The four bound names are copied explicitly because C++17 lambdas cannot capture structured
    // bindings. With the dialog as context the connection ends when the dialog is destroyed, so
    // the raw widget pointers are valid whenever this runs.
    QObject::connect(send, &QPushButton::clicked, dialog, [=, nameEdit = nameEdit, nameProblem = nameProblem,
                                                              emailEdit = emailEdit, emailProblem = emailProblem] {
        const QString name = nameEdit->text();
        const QString address = emailEdit->text().trimmed();
        // Both fields are checked and marked before the return below, so the user sees both
        // problems after one click.
        nameProblem->setVisible(name.trimmed().isEmpty());
        nameProblem->setText(QStringLiteral("Enter a name"));
        const QString emailIssue = address.isEmpty() ? QStringLiteral("Enter an email")
            : !isValidEmail(address)                 ? QStringLiteral("Enter a valid email address")
                                                     : QString();
        emailProblem->setText(emailIssue);
        emailProblem->setVisible(!emailIssue.isEmpty());
        if (name.trimmed().isEmpty() || !emailIssue.isEmpty())
            return;
        // Clears the message of an earlier attempt. Both buttons are then disabled, which prevents
        // a second sending and a cancel while the first is under way.
        failure->hide();
        cancel->setEnabled(false);
        send->setEnabled(false);
        // The spinner stands in for the text while the invitation goes out.
        send->setMinimumWidth(send->width());
        // Emptied only after the current width is fixed as the minimum; otherwise the button could
        // shrink with its text.
        send->setText(QString());
        // Centres the 16 pixel spinner: on a button of 120 by 36 it is placed at 52, 10.
        busy->move((send->width() - 16) / 2, (send->height() - 16) / 2);
        busy->show();
        // Everything is passed as a parameter and nothing is captured. Parameters are copied into
        // the coroutine's frame, while captures would belong to this temporary lambda, which is
        // gone after the first suspension.
        [](QPointer<AppDialog> dlg, QPointer<QWidget> shownOn, User invited, QString who, QString to, QString group,
            QPushButton* sendButton, QPushButton* cancelButton, QLabel* failed, QWidget* spinner) -> QCoro::Task<> {
            try {
                co_await sendInvitation(invited, who, to, group);
            } catch (const std::exception& e) {
                // The raw widget pointers belong to children of the dialog, so this one test
                // covers them all. With the dialog gone there is nothing left to restore.
                if (dlg) {
                    spinner->hide();
                    cancelButton->setEnabled(true);
                    sendButton->setEnabled(true);
                    sendButton->setText(QStringLiteral("Send invite"));
                    failed->setText(QStringLiteral("Error sending invite: ") + errorText(e));
                    failed->show();
                }
                co_return;
            }
            // Dialog and screen are tested apart, since either can be gone when the mail has been
            // sent; the banner needs only the screen.
            if (dlg)
                dlg->finishWith(true);
            if (shownOn)
                BannerQueue::instance().show(QStringLiteral("Invitation sent to ") + to);
        }(dialog, screen, member, name, address, groupName, send, cancel, failure, busy);
    });
    AppDialog* shown = dialog.data();
    // The result is not needed, because the click handler has already shown the outcome.
    static_cast<void>(co_await shown->showAndWait());
    if (!self)
        co_return;
}

// Opens the rate editor with the rates and profiles of the last load, and does nothing before the
// first one.
QCoro::Task<> GroupMembersScreenState::showMemberRateDialog(User member)
{
    if (!data_)
        co_return;
    auto* dialog = new MemberRatesDialog(groupId_, member, data_->memberRates, data_->users, repository_, dialogParent());
    static_cast<void>(co_await dialog->showAndWait());
}

QCoro::Task<> GroupMembersScreenState::showMergePickerDialog(User member)
{
    QPointer<GroupMembersScreenState> self(this);
    if (!data_)
        co_return;
    // A copy kept in the coroutine's frame: a reload may replace data_ while the dialog is open,
    // and the picked index must still point at the person who was shown.
    std::vector<User> candidates;
    for (const User& u : data_->users) {
        if (u.id != member.id)
            candidates.push_back(u);
    }
    if (candidates.empty())
        co_return;
    auto* dialog = new AppDialog(QStringLiteral("Merge with…"), dialogParent());
    dialog->setObjectName(QStringLiteral("mergePickerDialog"));
    auto* body = new QWidget(dialog);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const User& c = candidates[i];
        // The email goes on a second line only if the label is a name; otherwise the label is
        // already the email. A named guest thus shows the name, the email and then the guest mark.
        QString text = memberLabel(c);
        if (c.displayName && !c.displayName->isEmpty() && !c.email.isEmpty())
            text += QStringLiteral("\n") + c.email;
        if (c.isPending)
            text += QStringLiteral("  · ") + kGuest;
        auto* row = new QPushButton(text, body);
        row->setObjectName(QStringLiteral("mergeCandidate_") + c.id);
        setButtonVariant(row, ButtonVariant::text);
        QPointer<AppDialog> owner(dialog);
        // The dialog's result is this position in candidates.
        const int index = int(i);
        QObject::connect(row, &QPushButton::clicked, dialog, [owner, index] {
            if (owner)
                owner->finishWith(index);
        });
        layout->addWidget(row);
    }
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    const std::optional<int> picked = co_await showAppDialog<int>(dialog);
    // Cancel gives an empty result. The test for a negative value comes before the cast, which
    // would turn it into a huge index.
    if (!self || !screen_ || !picked || *picked < 0 || size_t(*picked) >= candidates.size())
        co_return;
    // The merge's changes reach the list through the reload.
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> { static_cast<void>(co_await Navigator::instance().push(page)); }(
            mergeMembersPage(member, candidates[size_t(*picked)])),
        QStringLiteral("GroupMembersScreenState.showMergePickerDialog"));
}

// Reads the group anew instead of using data_, so the page gets the current membership even before
// the first load has finished.
QCoro::Task<> GroupMembersScreenState::openAddMembers()
{
    QPointer<GroupMembersScreenState> self(this);
    const GroupRepository repository = repository_;
    const std::optional<docstore::DocumentSnapshot> snapshot = co_await repository.getGroup(groupId_);
    if (!self || !screen_)
        co_return;
    const docstore::Map data = snapshot ? snapshot->data() : docstore::Map();
    // Archived members are passed along as existing ones too, each id once.
    QStringList existing = idList(data, "members");
    for (const QString& id : idList(data, "archivedMembers")) {
        if (!existing.contains(id))
            existing << id;
    }
    QWidget* page = addMembersPage(groupId_, groupName_, existing);
    static_cast<void>(co_await Navigator::instance().push(page));
}

// Runs the repository's cleanup and reports the number it returns. Success is announced here,
// unlike for the other member changes, including the case where nothing was found.
QCoro::Task<> GroupMembersScreenState::runCleanupPhantoms()
{
    QPointer<GroupMembersScreenState> self(this);
    const GroupRepository repository = repository_;
    try {
        const int n = co_await repository.cleanupPhantomMembers(groupId_);
        if (!self)
            co_return;
        // The second placeholder takes the plural ending: "Removed 1 phantom member." but "Removed
        // 3 phantom members."
        if (n == 0)
            banner(QStringLiteral("No phantom members found."));
        else
            banner(QStringLiteral("Removed %1 phantom member%2.").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    } catch (const std::exception& e) {
        if (self)
            self->banner(QStringLiteral("Cleanup failed: ") + errorText(e));
    }
}

// The name serves only the error message. After success the person moves to the active list
// through the reload.
QCoro::Task<> GroupMembersScreenState::addPerson(QString userId, QString name)
{
    QPointer<GroupMembersScreenState> self(this);
    const GroupRepository repository = repository_;
    try {
        co_await repository.addMember(groupId_, userId);
    } catch (const std::exception& e) {
        if (self)
            self->banner(QStringLiteral("Could not add ") + name + QStringLiteral(": ") + errorText(e));
    }
}

QCoro::Task<> GroupMembersScreenState::openProfile(User member)
{
    QWidget* page = memberProfilePage(member);
    static_cast<void>(co_await Navigator::instance().push(page));
}

// ---- View -------------------------------------------------------------------

GroupMembersScreen::GroupMembersScreen(QString groupId, QString groupName, QWidget* parent)
    : GroupMembersScreen(std::move(groupId), std::move(groupName), GroupRepository(), parent)
{
}

// Builds the fixed parts of the page; the rows come later, in rebuild. The three stacked pages
// must be added in the order spinner, error, list, since rebuild selects the first and the last by
// the indexes 0 and 2. Nothing is loaded until the first show event.
GroupMembersScreen::GroupMembersScreen(QString groupId, QString groupName, GroupRepository repository, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("groupMembersScreen"));
    // Composed before groupName is moved into the state on the next line, after which its content
    // can no longer be relied on.
    const QString title = groupName + QStringLiteral(" — Members");
    state_ = new GroupMembersScreenState(std::move(groupId), std::move(groupName), std::move(repository), this);
    // Dialogs take this widget as parent, and banners are shown only while it exists, so it must
    // be set before an action runs.
    state_->setScreen(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = title;
    options.helpSections = helpSections();
    layout->addWidget(new AppHeader(std::move(options), this));

    body_ = new QWidget(this);
    pages_ = new QStackedLayout(body_);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new Spinner(spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // The first page added becomes the current one, so the spinner shows until the first rebuild.
    pages_->addWidget(spinnerPage);

    error_ = new QLabel(body_);
    error_->setObjectName(QStringLiteral("membersError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextStyle(error_, TextRole::bodyLarge);
    setTextTone(error_, TextTone::error);
    pages_->addWidget(error_);

    auto* listPage = new QWidget(body_);
    auto* listPageLayout = new QVBoxLayout(listPage);
    listPageLayout->setContentsMargins(0, 12, 0, 0);
    listPageLayout->setSpacing(8);
    auto* searchBox = new QWidget(listPage);
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(16, 0, 16, 0);
    search_ = new QLineEdit(searchBox);
    search_->setObjectName(QStringLiteral("memberSearch"));
    search_->setPlaceholderText(QStringLiteral("Search members…"));
    search_->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    searchLayout->addWidget(search_);
    listPageLayout->addWidget(boundedColumn(searchBox, PageWidth::List, listPage));
    scroll_ = new QScrollArea(listPage);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    // Room under the last row for the floating button.
    listLayout_->setContentsMargins(16, 0, 16, kFloatingButtonClearance);
    listLayout_->setSpacing(6);
    // The scroll area holds the width-limiting wrapper, not list_ itself; rows must therefore be
    // added through listLayout_.
    scroll_->setWidget(boundedColumn(list_, PageWidth::List));
    listPageLayout->addWidget(scroll_, 1);
    pages_->addWidget(listPage);
    layout->addWidget(body_, 1);

    // A child of body_ and not of the list page, so the button lies over whichever page is shown.
    auto* fab = new FloatingActionButton(QStringLiteral("person_add"), QString(), body_);
    fab->setObjectName(QStringLiteral("addMembersFab"));
    fab->setToolTip(QStringLiteral("Add members"));
    fab_ = new DraggableFab(fab, 16, body_);
    QPointer<GroupMembersScreenState> state(state_);
    connect(fab, &QAbstractButton::clicked, this, [state] {
        if (state)
            runInBackground(state->openAddMembers(), QStringLiteral("GroupMembersScreenState.openAddMembers"));
    });
    // Each keystroke goes to the state, which emits changed() and so causes a rebuild with the
    // filtered rows; no new load is started.
    connect(search_, &QLineEdit::textChanged, this, [state](const QString& text) {
        if (state)
            state->setSearchText(text);
    });
    connect(state_, &GroupMembersScreenState::changed, this, &GroupMembersScreen::rebuild);
}

// A widget gets a show event each time it reappears. started_ limits start() to the first, so the
// streams are not subscribed twice.
void GroupMembersScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

QWidget* GroupMembersScreen::heading(const QString& text)
{
    auto* label = new QLabel(text, list_);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

namespace {

// The background is the text colour at 14 percent opacity, so a badge needs only a single colour.
QLabel* badgeLabel(const MemberBadge& badge, QWidget* parent)
{
    auto* label = new QLabel(badge.text, parent);
    label->setObjectName(QStringLiteral("memberBadge"));
    const QColor c = badgeColor(badge.tone);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 6px; "
                                        "font-size: 11px; font-weight: 600; }")
                             .arg(cssColor(c), cssColor(withAlpha(c, 0.14))));
    return label;
}

// A radius of 20 on a 40 by 40 label makes a full circle.
QLabel* avatarLabel(const QString& label, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* avatar = new QLabel(GroupMembersScreenState::avatarLetter(label), parent);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 20px; font-weight: 600; font-size: 16px; }")
                              .arg(cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    return avatar;
}

} // namespace

// Card for a person who is not yet in the group, either a contact or a member of another group.
// Unlike a member card it is not clickable as a whole; only its button acts.
QWidget* GroupMembersScreen::personRow(const QString& name, const std::optional<QString>& secondLine,
    const std::vector<MemberBadge>& badges, const QString& userId)
{
    auto* card = new Card(list_);
    card->setObjectName(QStringLiteral("person_") + userId);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(avatarLabel(name, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* title = new QLabel(name, card);
    setTextStyle(title, TextRole::bodyLarge);
    top->addWidget(title);
    for (const MemberBadge& b : badges)
        top->addWidget(badgeLabel(b, card));
    top->addStretch(1);
    texts->addLayout(top);
    if (secondLine && !secondLine->isEmpty()) {
        auto* sub = new QLabel(*secondLine, card);
        setTextStyle(sub, TextRole::bodySmall);
        setTextTone(sub, TextTone::muted);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    auto* add = new QToolButton(card);
    add->setObjectName(QStringLiteral("addToGroup"));
    add->setIcon(icon(QStringLiteral("person_add")));
    add->setToolTip(QStringLiteral("Add to group"));
    add->setAutoRaise(true);
    row->addWidget(add);
    QPointer<GroupMembersScreenState> state(state_);
    // The id and the name are copied, because the card may be deleted by a rebuild while the
    // addition is still running.
    connect(add, &QToolButton::clicked, this, [state, userId, name] {
        if (state)
            runInBackground(state->addPerson(userId, name), QStringLiteral("GroupMembersScreenState.addPerson"));
    });
    return card;
}

// Card for an active or archived member, with badges, balance and menu. The state must already
// hold data, as it is dereferenced below without a test; rebuild makes sure of that before it
// calls this.
QWidget* GroupMembersScreen::memberRow(const User& member, bool archived)
{
    const QString label = GroupMembersScreenState::memberLabel(member);
    auto* card = new Card(list_);
    card->setObjectName(QStringLiteral("member_") + member.id);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(12);
    row->addWidget(avatarLabel(label, card), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("memberName"));
    setTextStyle(title, TextRole::bodyLarge);
    // The text style has to be set before this line, since the width is measured with the label's
    // font. A name wider than 220 pixels is cut, and the tooltip keeps it whole.
    title->setText(title->fontMetrics().elidedText(label, Qt::ElideRight, 220));
    title->setToolTip(label);
    top->addWidget(title);
    for (const MemberBadge& b : state_->memberBadges(member))
        top->addWidget(badgeLabel(b, card));
    top->addStretch(1);
    texts->addLayout(top);
    // Without a display name the title is already the email, so no second line repeats it.
    if (member.displayName && !member.displayName->isEmpty() && !member.email.isEmpty()) {
        auto* sub = new QLabel(member.email, card);
        setTextStyle(sub, TextRole::bodySmall);
        setTextTone(sub, TextTone::muted);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);

    QPointer<GroupMembersScreenState> state(state_);
    const std::optional<double> balance = state_->balanceOf(member.id);
    const bool tap = state_->data()->balanceDisplay == QLatin1String("tap");
    // Outside the tap mode a balance counts as revealed; in it, the user's choice held by the
    // state decides.
    const bool revealed = !tap || state_->isRevealed(member.id);
    if (balance && revealed) {
        auto* amount = new QLabel(*state_->balanceText(member.id), card);
        amount->setObjectName(QStringLiteral("memberBalance"));
        // A debt below half a cent is coloured like zero: -0.004 is green and -0.006 is red.
        const bool owed = *balance >= 0 || std::abs(*balance) < 0.005;
        amount->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 12px; }")
                                  .arg(cssColor(owed ? owedColor() : owesColor())));
        row->addWidget(amount);
    }
    if (tap) {
        auto* eye = new QToolButton(card);
        eye->setObjectName(QStringLiteral("revealBalance"));
        eye->setAutoRaise(true);
        eye->setIcon(icon(revealed ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
        const QString id = member.id;
        // Toggling emits changed() and so rebuilds the list during this very click, which is why
        // rebuild deletes the old rows later.
        connect(eye, &QToolButton::clicked, this, [state, id] {
            if (state)
                state->toggleRevealed(id);
        });
        row->addWidget(eye);
    }

    auto* more = new QToolButton(card);
    more->setObjectName(QStringLiteral("memberMenu"));
    more->setAutoRaise(true);
    more->setIcon(icon(QStringLiteral("more_vert")));
    more->setPopupMode(QToolButton::InstantPopup);
    // The three dots already say that a menu opens.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // QToolButton::setMenu does not take ownership, so the menu needs the button as its parent to
    // be deleted along with the row.
    auto* menu = new QMenu(more);
    for (const MemberMenuItem& item : state_->menuItems(member, archived)) {
        // Inside this loop the name row means the menu entry and hides the layout declared above;
        // after the loop it is the layout again.
        TwoLineMenuEntry row;
        row.objectName = QStringLiteral("memberMenuRow_") + item.value;
        row.iconName = memberMenuIcon(item.value);
        row.title = item.label;
        row.secondLine = item.secondLine;
        row.destructive = item.tone == MemberMenuItem::Tone::destructive;
        // Gives any entry of this tone the remove_moderator icon in orange, whatever
        // memberMenuIcon returned.
        if (item.tone == MemberMenuItem::Tone::warning) {
            row.iconName = QStringLiteral("remove_moderator");
            row.iconColor = badgeColor(MemberBadge::Tone::orange);
        }
        QAction* action = addTwoLineMenuRow(menu, row);
        action->setObjectName(item.value);
        const QString value = item.value;
        const User m = member;
        connect(action, &QAction::triggered, this, [state, value, m] {
            if (state)
                runInBackground(state->runMenuAction(value, m), QStringLiteral("GroupMembersScreenState.runMenuAction"));
        });
    }
    more->setMenu(menu);
    row->addWidget(more);

    // A copy for the click handler: the reference points into a vector that rebuild drops when it
    // returns.
    const User m = member;
    connect(card, &Card::clicked, this, [state, m] {
        if (state)
            runInBackground(state->openProfile(m), QStringLiteral("GroupMembersScreenState.openProfile"));
    });
    return card;
}

// Answers changed() by choosing a page and building the rows anew. The rows keep nothing of their
// own: the search text and the revealed flags live in the state and so survive.
void GroupMembersScreen::rebuild()
{
    const std::optional<GroupMembersData>& data = state_->data();
    // Tested before the data, so after a failed reload the message replaces a list that was loaded
    // earlier.
    if (state_->error()) {
        error_->setText(QStringLiteral("Error: ") + *state_->error());
        pages_->setCurrentWidget(error_);
        return;
    }
    // Reached when something changes before the first load has ended, for example text typed into
    // the search field.
    if (!data) {
        pages_->setCurrentIndex(0);
        return;
    }
    // While the user types, the texts are already equal. Setting the text again would throw the
    // cursor to the end of the field.
    if (search_->text() != state_->searchText())
        search_->setText(state_->searchText());
    // takeAt hands the layout item to the caller, so it is deleted here. Deleting the item leaves
    // its widget alone, and the closing stretch has no widget at all.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: a row's own click may be what rebuilds the list. Its
            // widgets lose their names at once so that nothing finds them
            // meanwhile.
            w->hide();
            w->setObjectName(QString());
            for (QObject* child : w->findChildren<QObject*>())
                child->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }

    const std::vector<User> active = state_->activeMembers();
    auto* head = new QWidget(list_);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 4, 0, 0);
    // Counts the rows that pass the search, not the whole membership: with a search text it gives
    // the number of matches.
    auto* count = new QLabel(QStringLiteral("Active members (%1)").arg(active.size()), head);
    count->setObjectName(QStringLiteral("activeHeading"));
    setTextStyle(count, TextRole::titleSmall);
    headLayout->addWidget(count, 1);
    QPointer<GroupMembersScreenState> state(state_);
    if (state_->viewerIsAdmin()) {
        auto* cleanup = new QToolButton(head);
        cleanup->setObjectName(QStringLiteral("cleanupPhantoms"));
        cleanup->setAutoRaise(true);
        cleanup->setIcon(icon(QStringLiteral("cleaning_services")));
        cleanup->setToolTip(QStringLiteral("Remove phantom members"));
        connect(cleanup, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->runCleanupPhantoms(), QStringLiteral("GroupMembersScreenState.runCleanupPhantoms"));
        });
        headLayout->addWidget(cleanup);
    }
    auto* add = new QPushButton(QStringLiteral("Add"), head);
    add->setObjectName(QStringLiteral("addMembersButton"));
    setButtonVariant(add, ButtonVariant::text);
    connect(add, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->openAddMembers(), QStringLiteral("GroupMembersScreenState.openAddMembers"));
    });
    headLayout->addWidget(add);
    listLayout_->addWidget(head);

    // Also appears when the search matches no active member.
    if (active.empty()) {
        auto* none = new QLabel(QStringLiteral("No active members."), list_);
        none->setObjectName(QStringLiteral("noActiveMembers"));
        setTextTone(none, TextTone::muted);
        listLayout_->addWidget(none);
    }
    for (const User& u : active)
        listLayout_->addWidget(memberRow(u, false));

    // People from other groups stand under the same heading, after the contacts.
    if (state_->offersOtherPeople()) {
        listLayout_->addWidget(new Divider(list_));
        listLayout_->addWidget(heading(QStringLiteral("Your contacts")));
        for (const Contact& c : state_->shownContacts()) {
            std::optional<User> linked;
            // A linked account may have no fetched profile; linked then stays empty and the row
            // has no badges. loadData admits only contacts with a linkedUid, so it can be
            // dereferenced.
            if (const auto it = data->contactUsers.find(*c.linkedUid); it != data->contactUsers.end())
                linked = it->second;
            listLayout_->addWidget(
                personRow(c.displayName, c.email, GroupMembersScreenState::statusBadges(linked), *c.linkedUid));
        }
        for (const User& u : state_->shownGroupUsers()) {
            // For a person without a name the label is the email already, so the second line is
            // left out.
            const bool named = u.displayName && !u.displayName->isEmpty();
            listLayout_->addWidget(personRow(GroupMembersScreenState::memberLabel(u),
                named ? std::optional<QString>(u.email) : std::nullopt, GroupMembersScreenState::statusBadges(u), u.id));
        }
    }

    const std::vector<User> archived = state_->archivedMembers();
    // The whole section, with its divider, disappears if nobody is archived or the search matches
    // none of them.
    if (!archived.empty()) {
        listLayout_->addWidget(new Divider(list_));
        auto* archivedHead = heading(QStringLiteral("Archived members (%1)").arg(archived.size()));
        archivedHead->setObjectName(QStringLiteral("archivedHeading"));
        listLayout_->addWidget(archivedHead);
        for (const User& u : archived)
            listLayout_->addWidget(memberRow(u, true));
    }
    // Takes up the spare height so that a short list stays at the top. The next rebuild removes it
    // along with the rows.
    listLayout_->addStretch(1);
    // Index 2 is the list page, the third one added in the constructor.
    pages_->setCurrentIndex(2);
    // The button shares its parent with the pages, so it is put back on top after the page change
    // or it could end up behind the list.
    if (fab_ && fab_->fab())
        fab_->fab()->raise();
}

} // namespace orvello
