/*
 * Keeps the state behind the group list: which groups are listed, in what order, which filters are
 * on, and what each card shows. Group snapshots enter through take(), which stores the documents
 * and hands changed membership to updateSortedDocs(); that sorts, prunes the per-group caches,
 * loads filter flags and follows the groups for changes. Summaries and linked lists load on first
 * request, and later changes drop or reload them. Loads run as coroutines that check a QPointer
 * and a per-group generation number before writing, so late answers are discarded. start() has to
 * run first, since ordering and saving depend on the user id it sets.
 */
#include "app/features/groups/group_list_state.h"

#include "app/features/groups/services/group_order.h"
#include "app/features/groups/widgets/email_verification_banner.h"
#include "app/features/ideas/repositories/idea_paths.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_ledger_watch.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/group_picker_dialog.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// The first document of a query for a group's linked list, or none.
QCoro::Task<std::optional<docstore::DocumentSnapshot>> firstOf(docstore::Query query)
{
    // One document is enough to answer whether a linked list exists, so the limit keeps the read
    // small however many lists the group has.
    const docstore::Query one = query.limit(1);
    const docstore::QuerySnapshot snapshot = co_await one.get();
    if (snapshot.empty())
        co_return std::nullopt;
    co_return snapshot.docs().front();
}

// Fixes the positions that runFilterLoad reads back: index 0 is expenses, 1 is to-do, 2 is ideas.
// Changing the order here means changing it there too.
std::array<bool, 3> flagsOf(bool expenses, bool todo, bool ideas)
{
    return {expenses, todo, ideas};
}

// Starts the three reads before awaiting the first, so they overlap instead of adding up. Nothing
// is caught here: one failing read fails the whole load, and runFilterLoad decides what the flags
// become.
QCoro::Task<std::array<bool, 3>> loadFilterFlags(QString groupId)
{
    const docstore::Query expenses = ledger::expenses(groupId).limit(1);
    auto hasExpenses = expenses.get();
    auto todo = firstOf(todo::listsOfGroup(groupId));
    auto idea = firstOf(ideas::listsOfGroup(groupId));
    const docstore::QuerySnapshot e = co_await std::move(hasExpenses);
    const std::optional<docstore::DocumentSnapshot> t = co_await std::move(todo);
    const std::optional<docstore::DocumentSnapshot> i = co_await std::move(idea);
    co_return flagsOf(!e.empty(), t.has_value(), i.has_value());
}

} // namespace

// Builds a card's data from one group document, filling gaps with defaults. Without a members
// array the card has no member ids and a count of 0; a missing type reads as "other" and a missing
// balanceDisplay as "inline". The uid matters just for isAdmin, so the same document can give
// different cards to different users.
GroupCardData GroupCardData::read(const docstore::DocumentSnapshot& doc, const QString& uid)
{
    const docstore::Map data = doc.data();
    GroupCardData card;
    card.id = doc.id();
    card.name = fields::string(data, "name");
    if (const docstore::Array* members = fields::optArray(data, "members"))
        card.memberIds = fields::strings(*members);
    card.memberCount = int(card.memberIds.size());
    card.archived = fields::boolean(data, "archived");
    card.currencies = GroupRepository::currenciesFromData(data);
    card.exchangeRates = GroupRepository::exchangeRatesFromData(data);
    card.isAdmin = GroupRepository::adminsFromData(data).contains(uid);
    const auto dates = GroupRepository::datesFromData(data);
    card.tripStart = dates.first;
    card.tripEnd = dates.second;
    card.hiddenFeatures = GroupRepository::hiddenFeaturesFromData(data);
    card.enabledCategories = GroupRepository::categoriesFromData(data);
    card.type = GroupTypeX::fromFirestore(fields::optString(data, "type").value_or(QStringLiteral("other")));
    card.balanceDisplay = fields::optString(data, "balanceDisplay").value_or(QStringLiteral("inline"));
    return card;
}

// Enables the built-in currency codes from the outset, so there is a usable list until
// loadCurrencies() replaces it with the user's own choice.
GroupListScreenState::GroupListScreenState(GroupRepository repository, UserRepository users, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
    , users_(std::move(users))
    , loaders_(defaultLoaders())
{
    for (const Currency& c : builtInCurrencies())
        enabledCurrencies_ << c.code;
}

GroupListScreenState::~GroupListScreenState() = default;

// The loads go through these three function slots instead of calling the functions directly, so a
// replacement must keep the same arguments and result. The two static members catch their own
// failures and answer nullopt; loadFilterFlags lets them through.
GroupListScreenState::Loaders GroupListScreenState::defaultLoaders()
{
    Loaders l;
    l.summary = &GroupListScreenState::loadGroupSummary;
    l.linkedLists = &GroupListScreenState::loadLinkedFeatures;
    l.filterFlags = &loadFilterFlags;
    return l;
}

// Reads the user id before anything else, because checkExpiry(), the sort order and saveOrder()
// all use it. The stored verification state is taken at once and corrected later by the refresh.
void GroupListScreenState::start()
{
    myUid_ = repository_.signedInUid();
    const EmailVerification verification;
    isEmailVerified_ = verification.isEmailVerified();
    // The refresh can answer after this object is gone, so the callback holds a QPointer and does
    // nothing once it is null.
    QPointer<GroupListScreenState> guard(this);
    runInBackground(verification.refreshAuthAndLink([guard](bool verified) {
        if (guard)
            guard->setEmailVerified(verified);
    }),
        QStringLiteral("GroupListScreenState.refreshAuthAndLink"));
    runInBackground(loadStartup(), QStringLiteral("GroupListScreenState.start"));
    // Opening the stream can throw straight away as well as report errors later. Both paths end in
    // takeError(), so the screen leaves its loading state either way.
    try {
        QPointer<GroupListScreenState> self(this);
        listener_ = repository_.streamMyGroups(
            [self](const docstore::QuerySnapshot& snapshot) {
                if (self)
                    self->take(snapshot);
            },
            [self](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"GroupListScreenState.streamMyGroups", error);
                if (self)
                    self->takeError();
            });
    } catch (const std::exception& error) {
        log::logFailure(log::ui(), u"GroupListScreenState.streamMyGroups", error);
        takeError();
    }
}

// Awaits the default currency before the favourites although both reads are already running. Each
// result is announced by its own changed(), so the currency can appear without waiting for the
// favourites. The QPointer is tested after each await because the object may have been destroyed
// meanwhile.
QCoro::Task<> GroupListScreenState::loadStartup()
{
    QPointer<GroupListScreenState> self(this);
    // Started together; each applies its own answer.
    runInBackground(checkExpiry(), QStringLiteral("GroupListScreenState.checkExpiredSoftDeletions"));
    auto currency = users_.getDefaultCurrency();
    runInBackground(loadCurrencies(), QStringLiteral("GroupListScreenState.loadCurrencies"));
    auto favourites = users_.getFavourites();

    const QString code = co_await std::move(currency);
    if (!self)
        co_return;
    defaultCurrency_ = code;
    emit changed();
    std::vector<FavouriteItem> items = co_await std::move(favourites);
    if (!self)
        co_return;
    favourites_ = std::move(items);
    emit changed();
}

// Waits for both answers before storing either, so listeners get the enabled codes and the custom
// currencies together in one changed().
QCoro::Task<> GroupListScreenState::loadCurrencies()
{
    QPointer<GroupListScreenState> self(this);
    auto enabled = users_.getEnabledCurrencies();
    auto custom = users_.getCustomCurrencies();
    QStringList codes = co_await std::move(enabled);
    std::vector<Currency> own = co_await std::move(custom);
    if (!self)
        co_return;
    enabledCurrencies_ = std::move(codes);
    customCurrencies_ = std::move(own);
    emit changed();
}

// Without a signed-in user there is nothing to check. A nullopt answer leaves the current pending
// deletions as they are, whereas an empty vector replaces them and so clears the list.
QCoro::Task<> GroupListScreenState::checkExpiry()
{
    QPointer<GroupListScreenState> self(this);
    if (myUid_.isEmpty())
        co_return;
    std::optional<std::vector<PendingDeletion>> pending = co_await checkExpiredSoftDeletions(repository_, myUid_);
    if (!self || !pending)
        co_return;
    pendingDeletions_ = std::move(*pending);
    emit changed();
}

// Emits just on a real change, so a refresh that confirms the value read in start() causes no
// rebuild.
void GroupListScreenState::setEmailVerified(bool verified)
{
    if (isEmailVerified_ == verified)
        return;
    isEmailVerified_ = verified;
    emit changed();
}

// The order of the tests decides the page. A failure wins even over groups already delivered, and
// lasts until take() clears it. The welcome page needs a delivery with no undeleted group, so it
// can't flash up while the first answer is still outstanding.
GroupListScreenState::ListView GroupListScreenState::listView() const
{
    if (failed_)
        return ListView::error;
    if (!delivered_)
        return ListView::loading;
    if (latest_.isEmpty())
        return ListView::welcome;
    return ListView::list;
}

// Leaves latest_ and the order untouched, so the next delivery can bring the list back without
// rebuilding it when the groups are the same.
void GroupListScreenState::takeError()
{
    failed_ = true;
    emit changed();
}

// Stores each delivery at once but changes the order just when the set of groups differs. With the
// same ids, the kept order stays even if a document's sort position has changed.
void GroupListScreenState::take(const docstore::QuerySnapshot& snapshot)
{
    failed_ = false;
    delivered_ = true;
    std::vector<docstore::DocumentSnapshot> live;
    // The documents are replaced immediately while a reorder may wait for the event loop. In
    // between, an id in sortedIds_ can lack an entry here, which is why latest() returns an
    // optional.
    latest_.clear();
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (fields::boolean(doc.data(), "deleted"))
            continue;
        live.push_back(doc);
        latest_.insert(doc.id(), doc);
    }
    if (sortedIds_.empty()) {
        // The very first order is built in place.
        if (!live.empty())
            updateSortedDocs(live);
    } else {
        // Compared as sets, so position plays no part: kept {A, B} against delivered {B, A} is no
        // change, while {A, B, C} queues a rebuild.
        QSet<QString> kept(sortedIds_.begin(), sortedIds_.end());
        QSet<QString> delivered;
        for (const auto& doc : live)
            delivered.insert(doc.id());
        if (kept != delivered) {
            // Never while the list is being laid out: after this event.
            pendingRebuild_ = std::move(live);
            // Several deliveries before the timer fires share one rebuild. Each changed one
            // overwrites pendingRebuild_, so the newest of them is what gets sorted. Passing this
            // as the timer's context cancels the call if the object is destroyed first.
            if (!rebuildQueued_) {
                rebuildQueued_ = true;
                QTimer::singleShot(0, this, [this] {
                    rebuildQueued_ = false;
                    updateSortedDocs(pendingRebuild_);
                    pendingRebuild_.clear();
                    emit changed();
                });
            }
        }
    }
    emit changed();
}

// Replaces the whole order and then brings everything kept per group into line with it. The order
// must be complete before pruning, because the ids to keep are taken from sortedIds_.
void GroupListScreenState::updateSortedDocs(const std::vector<docstore::DocumentSnapshot>& docs)
{
    std::vector<std::pair<int, QString>> order;
    order.reserve(docs.size());
    for (const auto& doc : docs) {
        if (fields::boolean(doc.data(), "deleted"))
            continue;
        order.emplace_back(group_order::sortOrderFor(doc.data(), myUid_), doc.id());
    }
    // Equal positions keep the order the query answered in.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sortedIds_.clear();
    for (auto& [pos, id] : order)
        sortedIds_.push_back(id);

    // Cached entries of groups no longer listed are erased, so a group that returns is loaded
    // afresh. The generation counters are left out on purpose of the pruning: resetting one to 0
    // could make an old load look current again.
    const std::set<QString> keep(sortedIds_.begin(), sortedIds_.end());
    auto prune = [&keep](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = keep.count(it->first) ? std::next(it) : map.erase(it);
    };
    prune(summaries_);
    prune(linkedLists_);
    prune(hasExpenses_);
    prune(hasTodoList_);
    prune(hasIdeaList_);
    // Runs after the pruning, so a group that is new to the list has no entry and gets its read,
    // while groups that stayed are skipped.
    for (const QString& id : sortedIds_)
        loadFilterDataIfNeeded(id);
    for (auto it = summaryArgs_.begin(); it != summaryArgs_.end();)
        it = keep.count(it->first) ? std::next(it) : summaryArgs_.erase(it);
    followListedGroups();
}

// Returns a copy, so the caller's snapshot survives the next take(), which clears latest_. Groups
// marked deleted are not stored and give nullopt.
std::optional<docstore::DocumentSnapshot> GroupListScreenState::latest(const QString& groupId) const
{
    const auto it = latest_.constFind(groupId);
    if (it == latest_.constEnd())
        return std::nullopt;
    return *it;
}

// Ideas is handled by the final return, so the function yields a map for a value outside the three
// cases too. A new tag needs its own case, or it would share the ideas map.
std::map<QString, GroupListScreenState::Flag>& GroupListScreenState::flags(FilterTag tag)
{
    switch (tag) {
    case FilterTag::expenses:
        return hasExpenses_;
    case FilterTag::todo:
        return hasTodoList_;
    case FilterTag::ideas:
        break;
    }
    return hasIdeaList_;
}

// The cast relies on the non-const overload doing nothing but choosing a map. It must stay free of
// writes for this to hold.
const std::map<QString, GroupListScreenState::Flag>& GroupListScreenState::flags(FilterTag tag) const
{
    return const_cast<GroupListScreenState*>(this)->flags(tag);
}

// A group without an entry counts as pending, not as no, and the lookup uses find() so that asking
// adds nothing to the map.
GroupListScreenState::Flag GroupListScreenState::flag(FilterTag tag, const QString& groupId) const
{
    const auto& map = flags(tag);
    const auto it = map.find(groupId);
    return it == map.end() ? Flag::pending : it->second;
}

void GroupListScreenState::setFilter(FilterTag tag, bool selected)
{
    if (selected)
        activeFilters_.insert(tag);
    else
        activeFilters_.erase(tag);
    emit changed();
}

// A group has to pass every active filter, and just a definite no fails it. With expenses and
// to-do active, yes/pending stays in the list and yes/no drops out. Groups therefore stay visible
// while their flags load and disappear once an answer rules them out.
std::vector<QString> GroupListScreenState::filteredIds() const
{
    if (activeFilters_.empty())
        return sortedIds_;
    std::vector<QString> out;
    for (const QString& id : sortedIds_) {
        const bool passes = std::all_of(activeFilters_.begin(), activeFilters_.end(),
            [&](FilterTag tag) { return flag(tag, id) != Flag::no; });
        if (passes)
            out.push_back(id);
    }
    return out;
}

// An entry in hasExpenses_ stands for all three flags, as they are read together. The pending
// entries go in before the load starts because runFilterLoad() discards its answer when it finds
// no entry.
void GroupListScreenState::loadFilterDataIfNeeded(const QString& groupId)
{
    if (hasExpenses_.count(groupId))
        return;
    hasExpenses_[groupId] = Flag::pending;
    hasTodoList_[groupId] = Flag::pending;
    hasIdeaList_[groupId] = Flag::pending;
    runInBackground(runFilterLoad(groupId), QString());
}

// Reads the three flags and writes them if the answer still counts. The generation is noted before
// the read; refreshFilterFlags() raises it, so a read that began earlier finds a different number
// and stops.
QCoro::Task<> GroupListScreenState::runFilterLoad(QString groupId)
{
    QPointer<GroupListScreenState> self(this);
    const int generation = filterGeneration_[groupId];
    std::array<bool, 3> found {};
    bool ok = true;
    try {
        // Both the call and the await sit inside the try, so a loader that throws at once is
        // treated like one that fails later.
        auto load = loaders_.filterFlags(groupId);
        found = co_await std::move(load);
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.loadFilterDataIfNeeded", std::current_exception());
        ok = false;
    }
    if (!self || filterGeneration_[groupId] != generation)
        co_return;
    // The group may have left the kept order (and its entries been pruned)
    // while the reads ran.
    if (!hasExpenses_.count(groupId))
        co_return;
    // A failed read turns pending into no but leaves known answers alone: yes stays yes after a
    // failed refresh. Without that step a first failure would leave the group pending, and so
    // passing the filters, indefinitely.
    auto set = [&](std::map<QString, Flag>& map, bool value) {
        auto it = map.find(groupId);
        if (it == map.end())
            return;
        if (ok)
            it->second = value ? Flag::yes : Flag::no;
        else if (it->second == Flag::pending)
            it->second = Flag::no;
    };
    set(hasExpenses_, found[0]);
    set(hasTodoList_, found[1]);
    set(hasIdeaList_, found[2]);
    emit changed();
}

// Records a yes without any read, so the filter accepts the group at once. The other two flags are
// not touched.
void GroupListScreenState::markLinked(FilterTag tag, const QString& groupId)
{
    flags(tag)[groupId] = Flag::yes;
    emit changed();
}

// Here `to` is the card's final index, counted after its removal. Moving 0 to 2 in A, B, C, D
// first leaves B, C, D and then gives B, C, A, D. Out-of-range or unchanged positions do nothing.
// The change is announced before saving, so the list doesn't wait for the write.
void GroupListScreenState::moveGroup(int from, int to)
{
    const int n = int(sortedIds_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    const QString id = sortedIds_[size_t(from)];
    sortedIds_.erase(sortedIds_.begin() + from);
    sortedIds_.insert(sortedIds_.begin() + to, id);
    emit changed();
    saveOrder();
}

// Converts a gap in the list as it stands into a final index. Removing the card shifts later gaps
// down by one: from 1 with gap 3 gives 2, from 3 with gap 1 stays 1, and from 1 with gap 2 gives
// 1, which is no move. With a filter on, rows may be missing, so list positions wouldn't match
// sortedIds_ and the drop is ignored.
void GroupListScreenState::dropCard(int from, int index)
{
    if (!activeFilters_.empty())
        return;
    moveGroup(from, index > from ? index - 1 : index);
}

// Writes the order under the user's id, so without one nothing is saved and the new order lasts
// just in memory.
void GroupListScreenState::saveOrder()
{
    if (myUid_.isEmpty())
        return;
    QStringList ids;
    for (const QString& id : sortedIds_)
        ids << id;
    // Each move carries the whole order, so the last one decides.
    runInBackground(group_order::saveOrder(myUid_, ids), QStringLiteral("GroupListScreenState.moveGroup"));
}

// Group "g1" becomes "group_detail:g1". This has to equal the id of the item that
// favourites::groupDetail() builds, or isFavourite() would miss a favourite added by
// toggleExpenseFavourite().
QString GroupListScreenState::favouriteId(const QString& groupId) { return QStringLiteral("group_detail:") + groupId; }

bool GroupListScreenState::isFavourite(const QString& groupId) const
{
    const QString id = favouriteId(groupId);
    return std::any_of(favourites_.begin(), favourites_.end(), [&](const FavouriteItem& f) { return f.id == id; });
}

// Changes the local list first for an immediate response, then makes the same change to the stored
// list. If storing fails, the failure is logged and the local change stays.
QCoro::Task<> GroupListScreenState::toggleExpenseFavourite(QString groupId, QString groupName, GroupType type, bool archived)
{
    QPointer<GroupListScreenState> self(this);
    const QString id = favouriteId(groupId);
    // Decided once, from the local list, and reused for the stored one. Deciding again there could
    // turn a removal into an addition when the two lists differ. Removal takes out every item with
    // the id, so duplicates go too.
    const bool removal = isFavourite(groupId);
    const FavouriteItem item = favourites::groupDetail(groupId, groupName, GroupTypeX::name(type), archived).toItem();
    auto apply = [&](std::vector<FavouriteItem>& list) {
        if (removal)
            list.erase(std::remove_if(list.begin(), list.end(), [&](const FavouriteItem& f) { return f.id == id; }), list.end());
        else
            list.push_back(item);
    };
    apply(favourites_);
    emit changed();
    // Applied again to what is stored now, so that favourites changed
    // meanwhile elsewhere survive.
    const UserRepository users = users_;
    try {
        std::vector<FavouriteItem> stored = co_await users.getFavourites();
        apply(stored);
        co_await users.saveFavourites(std::move(stored));
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.toggleExpenseFavourite", std::current_exception());
    }
    static_cast<void>(self);
}

// Returns the cached entry, starting a load if there is none; until that ends the entry is
// unfinished. While an entry exists the arguments are ignored, so new rates or a new group
// currency take effect after dropSummary(). The reference holds until the entry is erased by
// dropSummary() or by pruning; adding other groups to the map doesn't disturb it.
const GroupListScreenState::Cached<GroupSummary>& GroupListScreenState::summaryFor(
    const QString& groupId, const std::map<QString, double>& rates, bool isAdmin, const QString& groupCurrency)
{
    auto it = summaries_.find(groupId);
    if (it == summaries_.end()) {
        it = summaries_.emplace(groupId, Cached<GroupSummary> {}).first;
        // Kept so that refreshSummary() can repeat the load with the same arguments when the
        // ledger changes, without the card asking again.
        summaryArgs_[groupId] = SummaryArgs {rates, isAdmin, groupCurrency};
        runInBackground(runSummaryLoad(groupId, rates, isAdmin, groupCurrency), QString());
    }
    return it->second;
}

// Loads one summary and stores it if the generation hasn't moved on. That is tested after each
// await, since dropSummary(), refreshSummary() or destruction can happen during either one.
QCoro::Task<> GroupListScreenState::runSummaryLoad(
    QString groupId, std::map<QString, double> rates, bool isAdmin, QString groupCurrency)
{
    QPointer<GroupListScreenState> self(this);
    const int generation = summaryGeneration_[groupId];
    // Read once the card's listeners have answered: a write made meanwhile
    // then comes as a change instead of being taken for what was read.
    if (live_ && live_->isWatching(groupId)) {
        QCoro::Task<> listening = live_->listening(groupId);
        co_await std::move(listening);
        if (!self || summaryGeneration_[groupId] != generation)
            co_return;
    }
    auto load = loaders_.summary(groupId, std::move(rates), isAdmin, myUid_, defaultCurrency_, groupCurrency);
    std::optional<GroupSummary> summary = co_await std::move(load);
    if (!self || summaryGeneration_[groupId] != generation)
        co_return;
    auto it = summaries_.find(groupId);
    if (it == summaries_.end())
        co_return;
    // Finished without a value means there is nothing to show or the load failed; unfinished means
    // the first answer is still awaited.
    it->second.finished = true;
    it->second.value = std::move(summary);
    emit cardChanged(groupId);
}

// Works like summaryFor(), but needs no stored arguments: the group id is all that a later load
// takes.
const GroupListScreenState::Cached<LinkedLists>& GroupListScreenState::linkedListsFor(const QString& groupId)
{
    auto it = linkedLists_.find(groupId);
    if (it == linkedLists_.end()) {
        it = linkedLists_.emplace(groupId, Cached<LinkedLists> {}).first;
        runInBackground(runLinkedListsLoad(groupId), QString());
    }
    return it->second;
}

// The generation is raised by dropLinkedLists(), so an answer read before a change can't fill the
// entry that a newer request has created.
QCoro::Task<> GroupListScreenState::runLinkedListsLoad(QString groupId)
{
    QPointer<GroupListScreenState> self(this);
    const int generation = linkedGeneration_[groupId];
    auto load = loaders_.linkedLists(groupId);
    std::optional<LinkedLists> lists = co_await std::move(load);
    if (!self || linkedGeneration_[groupId] != generation)
        co_return;
    auto it = linkedLists_.find(groupId);
    if (it == linkedLists_.end())
        co_return;
    it->second.finished = true;
    it->second.value = std::move(lists);
    emit cardChanged(groupId);
}

// Erases the entry, so the next summaryFor() starts over with its new arguments. Raising the
// generation stops a load already running from writing its old answer into that new entry.
void GroupListScreenState::dropSummary(const QString& groupId)
{
    summaries_.erase(groupId);
    ++summaryGeneration_[groupId];
    emit cardChanged(groupId);
}

// Unlike dropSummary(), keeps the old entry in place, so the card goes on showing the previous
// figures until the new ones arrive.
void GroupListScreenState::refreshSummary(const QString& groupId)
{
    const auto it = summaries_.find(groupId);
    const auto args = summaryArgs_.find(groupId);
    // Never asked for (a card not built yet): it loads fresh when it is.
    if (it == summaries_.end() || args == summaryArgs_.end())
        return;
    // A load still running read before the change: only the new one counts.
    ++summaryGeneration_[groupId];
    runInBackground(runSummaryLoad(groupId, args->second.rates, args->second.isAdmin, args->second.groupCurrency),
        QString());
}

// The present flags stay as they are during the new read instead of going back to pending, so a
// filtered list doesn't bring back groups already ruled out.
void GroupListScreenState::refreshFilterFlags(const QString& groupId)
{
    if (!hasExpenses_.count(groupId))
        return;
    // A read still running began before the change: only the new one counts.
    ++filterGeneration_[groupId];
    runInBackground(runFilterLoad(groupId), QString());
}

namespace {

// The key under which a card follows the to-do and idea lists linked to its
// group, beside its ledger's key (the group's id).
const QString kLinkedPrefix = QStringLiteral("linked:");

} // namespace

// Watches each listed group under two keys, its id for the ledger and "linked:" plus its id for
// the lists. Called at the end of updateSortedDocs(), so what is followed keeps up with the order.
void GroupListScreenState::followListedGroups()
{
    if (!live_) {
        live_ = new LiveReload(
            [this](const QStringList& keys) {
                for (const QString& key : keys) {
                    // The prefix tells the two kinds of change apart: "linked:g1" drops the linked
                    // lists of g1, while plain "g1" reloads its summary. Both re-read the filter
                    // flags, as these depend on expenses and on linked lists alike.
                    if (key.startsWith(kLinkedPrefix)) {
                        const QString id = key.mid(kLinkedPrefix.size());
                        dropLinkedLists(id);
                        refreshFilterFlags(id);
                    } else {
                        refreshSummary(key);
                        refreshFilterFlags(key);
                    }
                }
            },
            this);
    }
    const QStringList ids(sortedIds_.begin(), sortedIds_.end());
    QStringList linkedKeys;
    for (const QString& id : ids)
        linkedKeys << kLinkedPrefix + id;
    followGroupLedgers(*live_, ids, linkedKeys, log::ui(), u"GroupListScreenState.followListedGroups");
    for (const QString& id : ids) {
        const QString key = kLinkedPrefix + id;
        // The to-do and idea queries share one key, so a single test covers both and a repeated
        // call doesn't watch them twice.
        if (live_->isWatching(key))
            continue;
        try {
            live_->watch(todo::listsOfGroup(id), key);
            live_->watch(ideas::listsOfGroup(id), key);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"GroupListScreenState.followListedGroups", e);
            // Ends the loop at the first failure. Groups not reached are still unwatched, so the
            // next updateSortedDocs() tries them again.
            return;
        }
    }
}

// Erasing makes the next linkedListsFor() read again, and the raised generation discards a read
// still running. cardChanged() tells listeners that the cached lists are gone.
void GroupListScreenState::dropLinkedLists(const QString& groupId)
{
    linkedLists_.erase(groupId);
    ++linkedGeneration_[groupId];
    emit cardChanged(groupId);
}

// Static and given everything by value, so it doesn't depend on the state object surviving its
// awaits. Nullopt stands both for a failure, which is logged, and for a group with no expenses
// visible to the user.
QCoro::Task<std::optional<GroupSummary>> GroupListScreenState::loadGroupSummary(
    QString groupId, std::map<QString, double> rates, bool isAdmin, QString myUid, QString defaultCurrency,
    QString groupCurrency)
{
    try {
        const FirestoreExpenseRepository expenseRepo;
        const FirestoreExpenseSplitRepository splitRepo;
        const FirestorePaymentRepository paymentRepo;
        auto expensesTask = expenseRepo.getExpenses(groupId);
        auto splitsTask = splitRepo.getSplitsForGroup(groupId);
        auto paymentsTask = paymentRepo.getPayments(groupId);
        const std::vector<Expense> expenses = co_await std::move(expensesTask);
        const std::vector<ExpenseSplit> splits = co_await std::move(splitsTask);
        const std::vector<Payment> payments = co_await std::move(paymentsTask);
        if (expenses.empty())
            co_return std::nullopt;

        // An admin sees everything. Another member sees the public expenses plus the private ones
        // they paid for or have a split in. Count and totals use this list, while the balance uses
        // the full ledger, so the two need not add up for a member.
        std::vector<Expense> visible;
        if (isAdmin) {
            visible = expenses;
        } else {
            QSet<QString> mine;
            for (const ExpenseSplit& s : splits) {
                if (s.userId == myUid)
                    mine.insert(s.expenseItemId);
            }
            for (const Expense& e : expenses) {
                if (!e.isPrivate || e.paidBy == myUid || mine.contains(e.id))
                    visible.push_back(e);
            }
        }
        if (visible.empty())
            co_return std::nullopt;

        QHash<QString, double> rateTable;
        for (const auto& [code, rate] : rates)
            rateTable.insert(code, rate);
        // The balance comes from the whole ledger: leaving out the private
        // expenses while keeping every payment would show a member a debt
        // or credit that is not theirs.
        const std::vector<Balance> balances
            = BalanceService::calculateBalances(expenses, splits, payments, defaultCurrency, rateTable, groupCurrency);

        GroupSummary summary;
        summary.currencySymbol = currencyFromCodeOrDefault(defaultCurrency).symbol;
        // Totals stay separate per currency, in order of first appearance, with no conversion: EUR
        // 10, USD 5, EUR 2.50 gives EUR 12.50 and USD 5.
        for (const Expense& e : visible) {
            auto it = std::find_if(summary.currencyTotals.begin(), summary.currencyTotals.end(),
                [&](const auto& entry) { return entry.first == e.currencyCode; });
            if (it == summary.currencyTotals.end())
                summary.currencyTotals.emplace_back(e.currencyCode, e.totalAmount);
            else
                it->second += e.totalAmount;
        }
        summary.expenseCount = int(visible.size());
        // If the user has no entry among the balances, myBalance keeps its default.
        for (const Balance& b : balances) {
            if (b.userId == myUid)
                summary.myBalance = b.amount;
        }
        co_return summary;
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.loadGroupSummary", std::current_exception());
        co_return std::nullopt;
    }
}

// A result with both lists empty means nothing is linked; nullopt means the reads failed. The open
// tasks are counted after the to-do list has been parsed successfully, so an unreadable list costs
// no further read.
QCoro::Task<std::optional<LinkedLists>> GroupListScreenState::loadLinkedFeatures(QString groupId)
{
    try {
        auto ideaRead = firstOf(ideas::listsOfGroup(groupId));
        auto todoRead = firstOf(todo::listsOfGroup(groupId));
        const std::optional<docstore::DocumentSnapshot> idea = co_await std::move(ideaRead);
        const std::optional<docstore::DocumentSnapshot> todo = co_await std::move(todoRead);
        LinkedLists result;
        if (todo) {
            result.todoList = TodoList::fromJson(todo->id(), todo->data());
            if (result.todoList) {
                const TodoRepository todos;
                result.openTaskCount = co_await todos.getOpenTaskCount(todo->id());
            }
        }
        if (idea)
            result.ideaList = IdeaList::fromJson(idea->id(), idea->data());
        co_return result;
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.loadLinkedFeatures", std::current_exception());
        co_return std::nullopt;
    }
}

// Hands back the new list's id, or nullopt after logging a failure, so callers need no try block
// of their own.
QCoro::Task<std::optional<QString>> GroupListScreenState::createTodoList(QString groupId, QString groupName, QStringList memberIds)
{
    try {
        const TodoRepository todos;
        QString id = co_await todos.createList(groupName + QStringLiteral(" Tasks"), TodoList::kDefaultColorValue, memberIds, groupId);
        co_return id;
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.createTodoList", std::current_exception());
        co_return std::nullopt;
    }
}

// Creating a list yields just an id, so the list is read back to give the caller the complete
// object.
QCoro::Task<std::optional<IdeaList>> GroupListScreenState::createIdeaList(QString groupId, QString groupName, QStringList memberIds)
{
    try {
        const IdeaRepository ideaLists;
        const QString id
            = co_await ideaLists.createList(groupName + QStringLiteral(" Ideas"), IdeaList::kDefaultColorValue, memberIds, groupId);
        std::optional<IdeaList> list = co_await ideaLists.getList(id);
        co_return list;
    } catch (...) {
        log::logFailure(log::ui(), u"GroupListScreenState.createIdeaList", std::current_exception());
        co_return std::nullopt;
    }
}

// Joins the parts that apply, so absent ones leave no stray separator. Dates appear for trips with
// at least one date set, and several currencies are joined within their own part, such as "€ / $".
QString GroupListScreenState::infoLine(const GroupCardData& card)
{
    QStringList items;
    items << groupTypeDisplayLabel(card.type) + QStringLiteral(" · ") + memberCountText(card.memberCount);
    if (card.type == GroupType::trip && (card.tripStart || card.tripEnd))
        items << formatTripDates(card.tripStart, card.tripEnd);
    QStringList symbols;
    for (const QString& code : card.currencies)
        symbols << currencyFromCodeOrDefault(code).symbol;
    if (!symbols.isEmpty())
        items << symbols.join(QStringLiteral(" / "));
    if (card.archived)
        items << QStringLiteral("Archived");
    return items.join(QStringLiteral(" · "));
}

// The plural depends on the count being other than 1: "1 expense", "2 expenses". Totals list each
// currency beside the others, while the balance is a single amount in the default currency's
// symbol.
QString GroupListScreenState::summaryText(const GroupSummary& summary)
{
    QString text = QString::number(summary.expenseCount) + QStringLiteral(" expense");
    if (summary.expenseCount != 1)
        text += QLatin1Char('s');
    QStringList totals;
    for (const auto& [code, amount] : summary.currencyTotals)
        totals << formatMoney(currencyFromCodeOrDefault(code).symbol, amount);
    text += QStringLiteral("  ·  Total: ") + totals.join(QStringLiteral(" + "));
    // The red of a debt is not enough on its own: it carries its minus too.
    text += QStringLiteral("  ·  My balance: ")
        + formatMoney(summary.currencySymbol, summary.myBalance, MoneyStyle{MoneySign::plusAboveZero});
    return text;
}

// Balances within half a cent of zero count as settled, so rounding residue such as -0.004 isn't
// shown as a debt, while -0.01 is.
bool GroupListScreenState::summaryPositive(const GroupSummary& summary)
{
    return std::abs(summary.myBalance) < 0.005 || summary.myBalance > 0;
}

// Handles open-ended trips: both dates give a range such as "3 Jun 2025 – 9 Jun 2025", one date
// gives "From" or "Until", and none gives an empty string. Month names follow the default locale.
QString GroupListScreenState::formatTripDates(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end)
{
    const QLocale locale;
    auto fmt = [&locale](const QDateTime& d) { return locale.toString(d.date(), QStringLiteral("d MMM yyyy")); };
    if (start && end)
        return fmt(*start) + QStringLiteral(" – ") + fmt(*end);
    if (start)
        return QStringLiteral("From ") + fmt(*start);
    if (end)
        return QStringLiteral("Until ") + fmt(*end);
    return {};
}

// The title tells whether a tap creates or opens a list. Three open tasks give "View To Do List (3
// open)"; with none, the bracket is left out.
QString GroupListScreenState::todoRowTitle(const LinkedLists& lists)
{
    if (!lists.todoList)
        return QStringLiteral("Create To Do List");
    QString title = QStringLiteral("View To Do List");
    if (lists.openTaskCount >= 1)
        title += QStringLiteral(" (") + QString::number(lists.openTaskCount) + QStringLiteral(" open)");
    return title;
}

// A count of 4 gives "Group Kit List (4)"; zero or a negative count gives the plain title.
QString GroupListScreenState::kitListTitle(int count)
{
    if (count >= 1)
        return QStringLiteral("Group Kit List (") + QString::number(count) + QLatin1Char(')');
    return QStringLiteral("Group Kit List");
}

} // namespace orvello
