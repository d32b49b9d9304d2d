/*
 * Reads and writes group documents: creation, members, administrators, settings, and deletion in
 * two stages. Changes to settings first await requireAdmin, which reads the group and throws
 * before anything is written, and then hand a map of fields to update. The static readers ending
 * in FromData turn a raw document into typed values and tolerate damaged fields; the administrator
 * checks rest on the same readers, so a change to one of them can change who may write.
 */
#include "app/shared/services/group_repository.h"

#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <cmath>

namespace orvello {

namespace {

using docstore::FieldValue;

QString key(const char* name) { return QString::fromLatin1(name); }

// Array unions and removals take a list, so a single id is wrapped in one.
docstore::Array one(const QString& id) { return docstore::Array{docstore::Value(id)}; }

// Any member's client writes the group document: a field that is not a list
// of texts reads as absent, so one damaged field never hides the group.
std::optional<QStringList> stringList(const docstore::Map& data, const char* field)
{
    const docstore::Value* v = fields::find(data, field);
    // Absent and damaged both give nullopt here; a caller that must tell them apart looks the
    // field up itself, as adminsFromData does.
    if (!v || !v->isArray())
        return std::nullopt;
    QStringList out;
    for (const docstore::Value& e : v->toArray()) {
        // One element of another type rejects the whole list: ["a", 3] gives nullopt, not ["a"].
        // An empty list is still a valid, empty result.
        if (!e.isString())
            return std::nullopt;
        out << e.toString();
    }
    return out;
}

std::optional<QDateTime> dateField(const docstore::Map& data, const char* field)
{
    return fields::optTimestamp(data, field);
}

// The static inside the function is built on first use, so a maker can be registered at any point
// of start-up. Returning a reference lets the setter and the reader share one slot, which stays
// empty until something is registered.
GroupRepository::TripCleanupMaker& defaultTripCleanup()
{
    static GroupRepository::TripCleanupMaker make;
    return make;
}

} // namespace

GroupRepository::GroupRepository(CurrentUserId currentUserId, TripCleanup tripCleanup)
    : currentUserId_(std::move(currentUserId))
    , tripCleanup_(std::move(tripCleanup))
{
}

// Replaces the maker for the whole process. Repositories that already exist use it too, unless
// they were constructed with a clean-up of their own.
void GroupRepository::setDefaultTripCleanup(TripCleanupMaker make)
{
    defaultTripCleanup() = std::move(make);
}

GroupRepository::TripCleanup GroupRepository::tripCleanup() const
{
    // Looked up at the deletion, not when the repository was made: one made
    // before the features were registered still removes the trip records.
    if (tripCleanup_ || !defaultTripCleanup())
        return tripCleanup_;
    // The maker gets this repository's own source of the current user, so the clean-up works for
    // the same account as the deletion.
    return defaultTripCleanup()(currentUserId_);
}

// The operation is prefixed for the sign-in check: "deleteGroup" is passed on as
// "GroupRepository.deleteGroup".
QString GroupRepository::requireUser(const char* operation) const
{
    return requireSignedInUser(QStringLiteral("GroupRepository.") + QLatin1String(operation), currentUserId_);
}

docstore::DocumentReference GroupRepository::group(const QString& groupId) const
{
    return ledger::group(groupId);
}

// The arguments are taken by value because a coroutine can suspend, and a reference to a caller's
// temporary could dangle by the time it resumes.
QCoro::Task<> GroupRepository::update(QString groupId, docstore::Map fields) const
{
    const docstore::DocumentReference ref = group(groupId);
    co_await ref.update(std::move(fields));
}

// The creator starts as the sole member and sole administrator, so requireAdmin accepts them for
// this group from the start. The id comes from the reference made before the write, and is
// returned only once the write has succeeded.
QCoro::Task<QString> GroupRepository::createGroup(QString name, GroupType type, QString defaultCurrency)
{
    const QString uid = requireUser("createGroup");
    const docstore::DocumentReference ref = ledger::groups().doc();
    docstore::Map data;
    data[key("name")] = name;
    data[key("type")] = GroupTypeX::name(type);
    data[key("createdBy")] = uid;
    data[key("members")] = one(uid);
    data[key("admins")] = one(uid);
    data[key("defaultRoundingPolicy")] = QStringLiteral("payer");
    data[key("currencies")] = one(defaultCurrency);
    data[key("createdAt")] = FieldValue::serverTimestamp();
    co_await ref.set(std::move(data));
    co_return ref.id();
}

// The user id is fixed when the listener starts; if another account signs in later, the query does
// not follow it.
docstore::ListenerRegistration GroupRepository::streamMyGroups(SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    const QString uid = requireUser("streamMyGroups");
    return ledger::myGroupsQuery(uid).listen(std::move(onSnapshot), std::move(onError));
}

// Finds what deleteGroup marked, among the groups the user is a member of. restoreGroup deletes
// the `deleted` field, which takes a group out of this result again.
docstore::ListenerRegistration GroupRepository::streamDeletedGroups(
    SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    const QString uid = requireUser("streamDeletedGroups");
    return ledger::groups()
        .where(key("members"), docstore::Op::ArrayContains, uid)
        .where(key("deleted"), docstore::Op::Equal, true)
        .listen(std::move(onSnapshot), std::move(onError));
}

// The single-read counterpart of streamDeletedGroups. Both filters must stay the same in the two
// methods, or a list loaded once would disagree with the live one.
QCoro::Task<docstore::QuerySnapshot> GroupRepository::getDeletedGroups() const
{
    const QString uid = requireUser("getDeletedGroups");
    const docstore::Query query = ledger::groups()
                                      .where(key("members"), docstore::Op::ArrayContains, uid)
                                      .where(key("deleted"), docstore::Op::Equal, true);
    co_return co_await query.get();
}

// The gate in front of administrator-only writes: a missing group or a user who is not an
// administrator ends in an exception, so the caller's next line never runs. `action` completes the
// message, as in "Only the group's administrators can archive this group." It is read after a
// suspension, so the text must outlive the call, as string literals do.
QCoro::Task<> GroupRepository::requireAdmin(QString groupId, const char* operation, const char* action) const
{
    const QString uid = requireUser(operation);
    const docstore::DocumentReference ref = group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This group no longer exists."));
    if (!isAdmin(snapshot.data(), uid))
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Only the group's administrators can %1.").arg(QLatin1String(action)));
}

docstore::ListenerRegistration GroupRepository::streamGroup(
    const QString& groupId, DocumentHandler onSnapshot, ErrorHandler onError) const
{
    return group(groupId).listen(std::move(onSnapshot), std::move(onError));
}

// A missing group and a failed read both give nullopt, and only the failure is logged. A caller
// that must report the difference has to read the document itself, as requireAdmin does.
QCoro::Task<std::optional<docstore::DocumentSnapshot>> GroupRepository::getGroup(QString groupId) const
{
    try {
        const docstore::DocumentSnapshot snapshot = co_await group(groupId).get();
        if (!snapshot.exists())
            co_return std::nullopt;
        co_return snapshot;
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"GroupRepository.getGroup", e);
    }
    co_return std::nullopt;
}

// Name and type are written together, so a caller that changes only one must pass the current
// value of the other.
QCoro::Task<> GroupRepository::updateGroup(QString groupId, QString name, GroupType type) const
{
    co_await requireAdmin(groupId, "updateGroup", "change the group's settings");
    co_await update(groupId, fieldsOf(key("name"), name, key("type"), GroupTypeX::name(type)));
}

// Writes the list as a whole, not as an addition: callers pass every currency that is to stay.
QCoro::Task<> GroupRepository::updateGroupCurrencies(QString groupId, QStringList codes) const
{
    co_await requireAdmin(groupId, "updateGroupCurrencies", "change the group's settings");
    co_await update(groupId, fieldsOf(key("currencies"), fields::stringArray(codes)));
}

QCoro::Task<> GroupRepository::updateGroupDates(
    QString groupId, std::optional<QDateTime> start, std::optional<QDateTime> end) const
{
    // Checked before the administrator check, so a bad range costs no read. Equal dates pass, and
    // so does a range with only one end.
    if (start && end && *end < *start)
        throw docstore::StoreError::invalidArgument(QStringLiteral("The end date cannot be before the start date."));
    co_await requireAdmin(groupId, "updateGroupDates", "change the group's settings");
    // A missing date clears the stored one instead of leaving it: a start of 3 May with no end
    // saves the start and deletes any earlier `tripEndDate`.
    const auto value = [](const std::optional<QDateTime>& d) {
        return d ? fields::timestamp(*d) : FieldValue::deleteField();
    };
    docstore::Map dates = fieldsOf(key("tripStartDate"), value(start), key("tripEndDate"), value(end));
    co_await update(groupId, std::move(dates));
}

QCoro::Task<> GroupRepository::updateHiddenFeatures(QString groupId, QStringList keys) const
{
    co_await requireAdmin(groupId, "updateHiddenFeatures", "change the group's settings");
    // Outside the co_await; see app/shared/utils/async.h.
    const docstore::Value value = keys.isEmpty() ? FieldValue::deleteField() : docstore::Value(fields::stringArray(keys));
    co_await update(groupId, fieldsOf(key("hiddenFeatures"), value));
}

QCoro::Task<> GroupRepository::updateBalanceDisplay(QString groupId, QString mode) const
{
    co_await requireAdmin(groupId, "updateBalanceDisplay", "change the group's settings");
    co_await update(groupId, fieldsOf(key("balanceDisplay"), mode));
}

QCoro::Task<> GroupRepository::updateGroupCategories(QString groupId, std::optional<QStringList> categoryIds) const
{
    co_await requireAdmin(groupId, "updateGroupCategories", "change the group's settings");
    // No list and an empty list mean the same here: the field goes, and categoriesFromData then
    // returns nullopt. An empty selection is therefore never stored by this method.
    const bool remove = !categoryIds || categoryIds->isEmpty();
    const docstore::Value value = remove ? FieldValue::deleteField() : docstore::Value(fields::stringArray(*categoryIds));
    co_await update(groupId, fieldsOf(key("enabledCategories"), value));
}

QCoro::Task<> GroupRepository::updateGroupExchangeRates(QString groupId, std::map<QString, double> rates) const
{
    docstore::Map stored;
    // All the rates are checked before any store access, so one bad entry refuses the whole set:
    // with EUR at 0 and USD at 0.8 nothing is saved, not even USD.
    for (const auto& [code, rate] : rates) {
        // A rate multiplies every amount in its currency: zero, negative or
        // non-finite ones would wipe out or poison the group's balances.
        if (!std::isfinite(rate) || rate <= 0)
            throw docstore::StoreError::invalidArgument(
                QStringLiteral("The rate for %1 must be a number above zero.").arg(code));
        stored[code] = rate;
    }
    co_await requireAdmin(groupId, "updateGroupExchangeRates", "change the group's exchange rates");
    // Unlike setMemberRate, which addresses a single entry, this passes the complete map, so
    // callers include the rates that are not changing.
    co_await update(groupId, fieldsOf(key("defaultExchangeRates"), std::move(stored)));
}

// The position in the list becomes the sort order: ["b", "a"] gives b 0 and a 1. The updates share
// one batch, so the new order is sent in a single commit rather than group by group.
QCoro::Task<> GroupRepository::reorderGroups(QStringList groupIds) const
{
    docstore::WriteBatch batch = defaultStore()->batch();
    for (qsizetype i = 0; i < groupIds.size(); ++i)
        batch.update(group(groupIds[i]), fieldsOf(key("sortOrder"), qint64(i)));
    co_await batch.commit();
}

QCoro::Task<> GroupRepository::archiveGroup(QString groupId) const
{
    co_await requireAdmin(groupId, "archiveGroup", "archive this group");
    co_await update(groupId, fieldsOf(key("archived"), true, key("archivedAt"), FieldValue::serverTimestamp()));
}

// Deletes both fields instead of setting `archived` to false, which leaves the document as it was
// before archiveGroup.
QCoro::Task<> GroupRepository::unarchiveGroup(QString groupId) const
{
    co_await requireAdmin(groupId, "unarchiveGroup", "unarchive this group");
    co_await update(groupId, fieldsOf(key("archived"), FieldValue::deleteField(), key("archivedAt"), FieldValue::deleteField()));
}

// The reversible stage: the document stays and is only marked, with the server's time.
// restoreGroup undoes it, and permanentlyDeleteGroup removes the document itself.
QCoro::Task<> GroupRepository::deleteGroup(QString groupId) const
{
    co_await requireAdmin(groupId, "deleteGroup", "delete this group");
    co_await update(groupId, fieldsOf(key("deleted"), true, key("deletedAt"), FieldValue::serverTimestamp()));
}

QCoro::Task<> GroupRepository::restoreGroup(QString groupId) const
{
    co_await requireAdmin(groupId, "restoreGroup", "restore this group");
    co_await update(groupId, fieldsOf(key("deleted"), FieldValue::deleteField(), key("deletedAt"), FieldValue::deleteField()));
}

QCoro::Task<> GroupRepository::permanentlyDeleteGroup(QString groupId) const
{
    co_await requireAdmin(groupId, "permanentlyDeleteGroup", "delete this group for good");
    const docstore::DocumentReference ref = group(groupId);
    const TripCleanup cleanup = tripCleanup();
    // The trip records go before the group. If the clean-up throws, the group document is still
    // there, so the administrator check can pass again and the deletion can be repeated.
    if (cleanup)
        co_await cleanup(groupId);
    co_await ref.remove();
}

// Touches `members` alone; someone listed in `archivedMembers` is moved back with unarchiveMember
// instead.
QCoro::Task<> GroupRepository::addMember(QString groupId, QString userId) const
{
    co_await update(groupId, fieldsOf(key("members"), FieldValue::arrayUnion(one(userId))));
}

namespace {

// The refusal that keeps every group administered by someone.
docstore::StoreError lastAdminError()
{
    return docstore::StoreError::failedPrecondition(
        QStringLiteral("This member is the group's only administrator. Make another member an admin first."));
}

// True for ["ann"] and ann, false for ["ann", "bob"]. An empty list gives false, and testing the
// size first keeps first() from being called on it.
bool isOnlyAdmin(const QStringList& admins, const QString& userId)
{
    return admins.size() == 1 && admins.first() == userId;
}

} // namespace

QCoro::Task<> GroupRepository::removeMember(QString groupId, QString userId) const
{
    const docstore::DocumentReference ref = group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This group no longer exists."));
    const docstore::Map data = snapshot.data();
    // The effective list, not the stored field: when `admins` is absent the creator counts as the
    // one administrator, so this refuses to remove them as well.
    const QStringList admins = adminsFromData(data);
    if (isOnlyAdmin(admins, userId))
        throw lastAdminError();
    // Both member lists are changed in the same update, so the call works for active and archived
    // members alike.
    docstore::Map change = fieldsOf(
        key("members"), FieldValue::arrayRemove(one(userId)), key("archivedMembers"), FieldValue::arrayRemove(one(userId)));
    // Only a stored list is touched: an array removal on an absent field
    // would store an empty one.
    if (const docstore::Value* stored = fields::find(data, "admins"); stored && stored->isArray())
        change[key("admins")] = FieldValue::arrayRemove(one(userId));
    co_await ref.update(std::move(change));
}

// The id leaves one list and enters the other in a single update, so no reader finds the member in
// neither list or in both.
QCoro::Task<> GroupRepository::archiveMember(QString groupId, QString userId) const
{
    co_await update(groupId,
        fieldsOf(key("members"), FieldValue::arrayRemove(one(userId)), key("archivedMembers"), FieldValue::arrayUnion(one(userId))));
}

QCoro::Task<> GroupRepository::unarchiveMember(QString groupId, QString userId) const
{
    co_await update(groupId,
        fieldsOf(key("archivedMembers"), FieldValue::arrayRemove(one(userId)), key("members"), FieldValue::arrayUnion(one(userId))));
}

// Replaces the active members outright; `archivedMembers` and `admins` are left as they are.
QCoro::Task<> GroupRepository::setMembers(QString groupId, QStringList userIds) const
{
    co_await update(groupId, fieldsOf(key("members"), fields::stringArray(userIds)));
}

QCoro::Task<> GroupRepository::addAdmin(QString groupId, QString userId) const
{
    co_await requireAdmin(groupId, "addAdmin", "name administrators");
    docstore::Map change = fieldsOf(key("admins"), FieldValue::arrayUnion(one(userId)));
    // While `admins` is absent the creator administers alone; a union into
    // the absent field would drop them.
    const std::optional<docstore::DocumentSnapshot> snapshot = co_await getGroup(groupId);
    if (snapshot) {
        const docstore::Map data = snapshot->data();
        const docstore::Value* stored = fields::find(data, "admins");
        if (!stored || !stored->isArray() || stored->toArray().empty()) {
            // With `createdBy` ann and no stored list, adding bob writes ["ann", "bob"]; the plain
            // union would have written ["bob"] and ended ann's rights.
            QStringList admins = adminsFromData(data);
            // Keeps a creator who names themselves from being listed twice: isOnlyAdmin counts
            // entries, and ["ann", "ann"] would not look like a sole administrator.
            if (!admins.contains(userId))
                admins.append(userId);
            change[key("admins")] = fields::stringArray(admins);
        }
    }
    co_await update(groupId, std::move(change));
}

QCoro::Task<> GroupRepository::removeAdmin(QString groupId, QString userId) const
{
    co_await requireAdmin(groupId, "removeAdmin", "remove administrators");
    const std::optional<docstore::DocumentSnapshot> snapshot = co_await getGroup(groupId);
    // Uses the effective list, so a creator who administers only through the fallback is refused
    // here too.
    if (snapshot && isOnlyAdmin(adminsFromData(snapshot->data()), userId))
        throw lastAdminError();
    co_await update(groupId, fieldsOf(key("admins"), FieldValue::arrayRemove(one(userId))));
}

QCoro::Task<> GroupRepository::setSplitExclusion(QString groupId, QString userId, bool excluded) const
{
    const docstore::Value change = excluded ? FieldValue::arrayUnion(one(userId)) : FieldValue::arrayRemove(one(userId));
    co_await update(groupId, fieldsOf(key("splitExcludedMembers"), change));
}

// An empty result means the rate is acceptable; otherwise the text becomes the error message in
// setMemberRate. A budget cap has no upper limit. Every other type is treated as a percentage from
// 1 to 99 inclusive, so 33.3 passes while 0.5 and 100 do not. The finiteness test is needed
// because NaN compares false with every bound and would slip through.
QString GroupRepository::memberRateProblem(const MemberRate& rate)
{
    if (rate.type == MemberRateType::budgetCap) {
        if (!std::isfinite(rate.value) || rate.value <= 0)
            return QStringLiteral("A budget total must be a number above zero.");
        return {};
    }
    if (!std::isfinite(rate.value) || rate.value < 1 || rate.value > 99)
        return QStringLiteral("A percentage must be between 1 and 99.");
    return {};
}

QCoro::Task<> GroupRepository::setMemberRate(QString groupId, QString userId, MemberRate rate) const
{
    // The id becomes part of a field path, so it is checked before being joined on: a dot inside
    // it would point at a different, nested field.
    checkId(userId);
    if (const QString problem = memberRateProblem(rate); !problem.isEmpty())
        throw docstore::StoreError::invalidArgument(problem);
    if (rate.overflowUid)
        checkId(*rate.overflowUid);
    // The path names one member's entry, so the rates of the others are not rewritten.
    co_await update(groupId, fieldsOf(QStringLiteral("memberRates.") + userId, rate.toMap()));
}

QCoro::Task<> GroupRepository::clearMemberRate(QString groupId, QString userId) const
{
    checkId(userId);
    co_await update(groupId, fieldsOf(QStringLiteral("memberRates.") + userId, FieldValue::deleteField()));
}

// Removes listed members that have no profile document and returns how many there were; a missing
// group counts as none. It checks the administrator itself instead of calling requireAdmin, since
// one read then serves both the check and the member lists.
QCoro::Task<int> GroupRepository::cleanupPhantomMembers(QString groupId) const
{
    const QString uid = requireUser("cleanupPhantomMembers");
    const docstore::DocumentReference ref = group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        co_return 0;
    const docstore::Map data = snapshot.data();
    if (!isAdmin(data, uid))
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Only the group's administrators can remove phantom members."));

    QStringList candidates;
    // Reads the elements one by one instead of through stringList, where a single damaged entry
    // would discard the whole list. Skipping ids already taken means a person in both lists is
    // looked up and counted once.
    const auto take = [&](const docstore::Value& v) {
        if (!v.isArray())
            return;
        for (const docstore::Value& e : v.toArray()) {
            if (e.isString() && !candidates.contains(e.toString()))
                candidates << e.toString();
        }
    };
    if (const docstore::Value* v = fields::find(data, "members"))
        take(*v);
    if (const docstore::Value* v = fields::find(data, "archivedMembers"))
        take(*v);

    const auto store = defaultStore();
    QStringList phantoms;
    for (const QString& id : candidates) {
        try {
            const docstore::DocumentSnapshot profile = co_await users::doc(id, store).get();
            if (!profile.exists())
                phantoms << id;
        } catch (const std::exception& e) {
            // An unreadable profile is not proof that the member is gone.
            log::logFailure(log::ledger(), u"GroupRepository.cleanupPhantomMembers", e);
        }
    }
    if (phantoms.isEmpty())
        co_return 0;
    // The same ids are removed from both lists: with members a and b, archived b and c, and
    // profiles missing for b and c, this leaves a alone and returns 2.
    co_await ref.update(fieldsOf(key("members"), FieldValue::arrayRemove(fields::stringArray(phantoms)), key("archivedMembers"), FieldValue::arrayRemove(fields::stringArray(phantoms))));
    co_return int(phantoms.size());
}

// nullopt tells the caller that no usable selection is stored, which is different from a list that
// happens to be empty.
std::optional<QStringList> GroupRepository::categoriesFromData(const docstore::Map& data)
{
    return stringList(data, "enabledCategories");
}

std::map<QString, MemberRate> GroupRepository::memberRatesFromData(const docstore::Map& data)
{
    std::map<QString, MemberRate> out;
    const docstore::Map* rates = fields::optMap(data, "memberRates");
    if (!rates)
        return out;
    // Entries are judged separately: a map for ann and a plain text for bob yield ann's rate
    // alone.
    for (const auto& [uid, value] : *rates) {
        if (!value.isMap())
            continue;
        // One damaged entry must not hide the other members' rates.
        if (std::optional<MemberRate> rate = MemberRate::fromMap(uid, value.toMap()))
            out.emplace(uid, std::move(*rate));
    }
    return out;
}

bool GroupRepository::isAdmin(const docstore::Map& data, const QString& userId)
{
    // With nobody signed in the id is empty, and it must not match an empty text that found its
    // way into the stored list.
    if (userId.isEmpty())
        return false;
    return adminsFromData(data).contains(userId);
}

// Yields the administrators in effect, for checks and changes alike. For ["ann", 7] the result is
// empty even if ann created the group, because the creator stands in only for an absent or empty
// list.
QStringList GroupRepository::adminsFromData(const docstore::Map& data)
{
    const std::optional<QStringList> admins = stringList(data, "admins");
    // Who may administer is never guessed: a damaged list names nobody.
    if (!admins && fields::find(data, "admins"))
        return {};
    // An empty list falls through to the creator, so a group whose list was emptied can still be
    // administered.
    if (admins && !admins->isEmpty())
        return *admins;
    if (const auto createdBy = fields::optString(data, "createdBy"))
        return {*createdBy};
    return {};
}

std::map<QString, double> GroupRepository::exchangeRatesFromData(const docstore::Map& data)
{
    return exchangeRatesFromGroupData(data);
}

QStringList GroupRepository::currenciesFromData(const docstore::Map& data)
{
    return currenciesFromGroupData(data);
}

// Absent and damaged lists both read as nothing hidden, so a bad field never takes a feature away.
QStringList GroupRepository::hiddenFeaturesFromData(const docstore::Map& data)
{
    return stringList(data, "hiddenFeatures").value_or(QStringList{});
}

// The two dates are read independently, as updateGroupDates can store one without the other.
std::pair<std::optional<QDateTime>, std::optional<QDateTime>> GroupRepository::datesFromData(const docstore::Map& data)
{
    return {dateField(data, "tripStartDate"), dateField(data, "tripEndDate")};
}

// Without a usable list nobody is excluded, so everyone takes part in splits until
// setSplitExclusion says otherwise.
QStringList GroupRepository::splitExcludedFromData(const docstore::Map& data)
{
    return stringList(data, "splitExcludedMembers").value_or(QStringList{});
}

} // namespace orvello
