#include "server/access_policy.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/functions/built_in_product_groups.h"
#include "server/store_paths.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace orvello::server {

namespace {

using Context = AccessPolicy::Context;
using docstore::Map;
using docstore::QueryDefinition;
using docstore::Value;

// ---- What the rows read from documents and queries ---------------------------

QString text(const Map* data, const char* field)
{
    if (!data)
        return {};
    const auto it = data->find(QLatin1String(field));
    return it == data->end() ? QString() : it->second.toString();
}

QStringList idList(const Map* data, const char* field)
{
    QStringList out;
    if (!data)
        return out;
    const auto it = data->find(QLatin1String(field));
    if (it == data->end())
        return out;
    for (const docstore::Value& v : it->second.toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

// A guest profile stands for someone without an account yet (isPending, or
// the older is_pending).
bool isPendingProfile(const Map* profile)
{
    if (!profile)
        return false;
    for (const char* field : {"isPending", "is_pending"}) {
        const auto it = profile->find(QLatin1String(field));
        if (it != profile->end() && it->second.toBool())
            return true;
    }
    return false;
}

// The top-level fields a write changes, added and removed ones included.
QStringList changedFields(const Map* before, const Map* after)
{
    static const Map none;
    const Map& b = before ? *before : none;
    const Map& a = after ? *after : none;
    QStringList out;
    for (const auto& [key, value] : b) {
        const auto it = a.find(key);
        if (it == a.end() || !docstore::ops::identical(value, it->second))
            out << key;
    }
    for (const auto& [key, value] : a)
        if (!b.count(key))
            out << key;
    return out;
}

bool onlyChanges(const Context& c, std::initializer_list<const char*> allowed)
{
    const QStringList changed = changedFields(c.before(), c.after());
    return std::all_of(changed.begin(), changed.end(), [&](const QString& f) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return f == QLatin1String(a); });
    });
}

// The conditions of a query's filters that every answer meets: the top-level
// ones and those of AND filters, never those under an OR.
void requiredConditions(const std::vector<docstore::Filter>& filters, std::vector<const docstore::Filter*>& out)
{
    for (const docstore::Filter& f : filters) {
        if (f.kind == docstore::Filter::Kind::Field)
            out.push_back(&f);
        else if (f.kind == docstore::Filter::Kind::And)
            requiredConditions(f.children, out);
    }
}

// The string every answer of the query holds in `field` through `op`
// (== or array-contains), or an empty string when none is required.
QStringList required(const Context& c, const char* field, docstore::Op op)
{
    QStringList out;
    if (!c.request.query)
        return out;
    std::vector<const docstore::Filter*> conditions;
    requiredConditions(c.request.query->filters, conditions);
    for (const docstore::Filter* f : conditions)
        if (f->op == op && f->fieldPath.toString() == QLatin1String(field) && f->value.isString())
            out << f->value.toString();
    return out;
}

bool filtersOn(const Context& c, const char* field, docstore::Op op, const QString& value)
{
    return required(c, field, op).contains(value);
}

// The look-ups of profiles the app makes, and nothing that could sort or
// test by what a profile's owner keeps to themselves: by address (an
// invitation, the invite screens, the linking of guests, each maybe only
// among guests or only among accounts), or by the start of an address of
// at least two characters (the user search), each a page of a few.
constexpr qint64 kMaxProfilesLookedUp = 50;

bool looksUpProfiles(const Context& c)
{
    const QueryDefinition* q = c.request.query;
    if (!q || q->isCollectionGroup() || !q->limit || *q->limit < 1 || *q->limit > kMaxProfilesLookedUp || q->limitToLast
        || q->start || q->end)
        return false;
    for (const docstore::OrderBy& order : q->orderBy)
        if (order.field.toString() != u"emailNormalised")
            return false;
    // An OR anywhere could test a hidden field alongside the address.
    std::vector<const docstore::Filter*> conditions;
    const std::function<bool(const std::vector<docstore::Filter>&)> flatten = [&](const std::vector<docstore::Filter>& filters) {
        for (const docstore::Filter& f : filters) {
            if (f.kind == docstore::Filter::Kind::Or || (f.kind == docstore::Filter::Kind::And && !flatten(f.children)))
                return false;
            if (f.kind == docstore::Filter::Kind::Field)
                conditions.push_back(&f);
        }
        return true;
    };
    if (!flatten(q->filters))
        return false;
    bool byAddress = false;
    QString from;
    QString below;
    for (const docstore::Filter* f : conditions) {
        const QString field = f->fieldPath.toString();
        if (f->op == docstore::Op::Equal && (field == u"emailNormalised" || field == u"email") && f->value.isString()
            && !f->value.toString().trimmed().isEmpty())
            byAddress = true;
        else if (f->op == docstore::Op::Equal && (field == u"isPending" || field == u"is_pending") && f->value.isBool())
            continue;
        else if (f->op == docstore::Op::GreaterOrEqual && field == u"emailNormalised" && f->value.isString() && from.isNull())
            from = f->value.toString();
        else if (f->op == docstore::Op::Less && field == u"emailNormalised" && f->value.isString() && below.isNull())
            below = f->value.toString();
        else
            return false;
    }
    const bool byPrefix = from.size() >= 2 && below == from + QChar(0xF8FF);
    if (!from.isNull() || !below.isNull())
        return byPrefix;
    return byAddress;
}

// ---- Who stands where ----------------------------------------------------------

const Map* profileOf(const Context& c, const QString& uid)
{
    if (uid.isEmpty() || uid.contains(u'/'))
        return nullptr;
    return c.document(paths::user(uid));
}

// A guest the caller has proved to be (see the guests' block below): the
// caller may take over what was left for the guest (the linking of
// invitations).
bool claims(const Context& c, const QString& guestId);

// The group's administrators: `admins`, else its creator.
QStringList adminsOf(const Map* group)
{
    const QStringList admins = idList(group, "admins");
    if (!admins.isEmpty())
        return admins;
    const QString creator = text(group, "createdBy");
    return creator.isEmpty() ? QStringList() : QStringList {creator};
}

// Former members keep reading the ledger that still names them.
bool readsGroup(const Map* group, const QString& uid)
{
    return group
        && (idList(group, "members").contains(uid) || idList(group, "archivedMembers").contains(uid)
            || adminsOf(group).contains(uid));
}

bool writesGroup(const Map* group, const QString& uid)
{
    return group && (idList(group, "members").contains(uid) || adminsOf(group).contains(uid));
}

bool administers(const Map* group, const QString& uid) { return group && adminsOf(group).contains(uid); }

const Map* groupOf(const Context& c) { return c.document(paths::group(c.id("group"))); }

// The group fields only its administrators change: its settings, its
// life-cycle and who administers it.
const std::initializer_list<const char*> kAdminFields = {"name", "type", "createdBy", "createdAt", "admins",
    "defaultRoundingPolicy", "currencies", "defaultExchangeRates", "enabledCategories", "hiddenFeatures",
    "tripStartDate", "tripEndDate", "balanceDisplay", "archived", "archivedAt", "deleted", "deletedAt"};

bool changesAdminFields(const Context& c)
{
    const QStringList changed = changedFields(c.before(), c.after());
    return std::any_of(changed.begin(), changed.end(), [](const QString& f) {
        return std::any_of(kAdminFields.begin(), kAdminFields.end(), [&](const char* a) { return f == QLatin1String(a); });
    });
}

// The linking of invitations: an account joins a group in the place of a
// guest it claims, and takes the guest out; it changes nothing else.
bool takesGuestsPlace(const Context& c)
{
    const Map* before = c.before();
    if (!before || !c.after() || !onlyChanges(c, {"members", "archivedMembers"}))
        return false;
    QStringList listed = idList(before, "members") + idList(before, "archivedMembers");
    if (!std::any_of(listed.begin(), listed.end(), [&](const QString& id) { return claims(c, id); }))
        return false;
    const QStringList now = idList(c.after(), "members") + idList(c.after(), "archivedMembers");
    for (const QString& id : now)
        if (!listed.contains(id) && id != c.uid())
            return false;
    for (const QString& id : listed)
        if (!now.contains(id) && !claims(c, id))
            return false;
    return true;
}

// A group named by a field of another document; nothing for an id that is
// not one segment.
const Map* groupById(const Context& c, const QString& groupId)
{
    if (groupId.isEmpty() || groupId.contains(u'/'))
        return nullptr;
    return c.document(paths::group(groupId));
}

// ---- Guests --------------------------------------------------------------------
//
// A guest profile is made by the account that invites (or adds a contact,
// a co-owner or a list member) for someone without an account yet. What it
// says of itself is no proof of who it stands for: its address is changed
// by whoever sends an invitation. The proof is the server's own record
// (AccessPolicy::guestRecordAfter), written with the commit that made the
// guest: its maker and the address it was made for, which only its maker
// changes afterwards.

const Map* guestRecordOf(const Context& c, const QString& guestId)
{
    if (guestId.isEmpty() || guestId.contains(u'/'))
        return nullptr;
    return c.document(AccessPolicy::guestRecordPath(paths::user(guestId)));
}

bool flag(const Map* data, const char* field)
{
    if (!data)
        return false;
    const auto it = data->find(QLatin1String(field));
    return it != data->end() && it->second.isBool() && it->second.toBool();
}

bool madeGuest(const Context& c, const QString& guestId)
{
    const Map* record = guestRecordOf(c, guestId);
    return record && !flag(record, "deleted") && text(record, "createdBy") == c.uid();
}

bool claims(const Context& c, const QString& guestId)
{
    if (guestId.isEmpty() || guestId == c.uid())
        return false;
    if (!isPendingProfile(profileOf(c, guestId)))
        return false;
    const Map* record = guestRecordOf(c, guestId);
    if (!record || flag(record, "deleted"))
        return false;
    const QString madeFor = text(record, "emailNormalised");
    const AccessPolicy::Caller* account = c.account();
    if (madeFor.isEmpty() || !account || !account->emailVerified)
        return false;
    return account->email.trimmed().toLower() == madeFor;
}

// The groups a guest was made for: only there do the other members know it.
QStringList guestsGroups(const Map* guest)
{
    const QStringList groups = idList(guest, "invitedToGroups");
    return groups.isEmpty() ? idList(guest, "invited_to_groups") : groups;
}

// Someone the caller invites from the members screen of a group they are
// both in; no document names the group, so the server is asked for the
// groups that list them.
bool sharesAGroupWith(const Context& c, const QString& uid)
{
    if (uid.isEmpty() || uid == c.uid())
        return false;
    const QStringList* groups = c.groupsListing(uid);
    return groups
        && std::any_of(groups->begin(), groups->end(), [&](const QString& path) { return writesGroup(c.document(path), c.uid()); });
}

// A member of a group the guest was made for invites them by e-mail: the
// name and address the invitation goes to, and when it was sent. Not a group
// the guest was added to since: any account may add anyone to a group of
// its own.
bool invitesGuest(const Context& c, const Map* guest)
{
    const QStringList groups = guestsGroups(guest);
    return std::any_of(groups.begin(), groups.end(), [&](const QString& g) { return writesGroup(groupById(c, g), c.uid()); });
}

// Merging accounts moves what was left for a guest (its contacts, its
// co-ownerships, its name and address) to the kept account, at the hands of
// an administrator of a group the guest was made for that lists the kept
// account (when one is given).
bool mergesGuest(const Context& c, const QString& guestId, const QString& kept = {})
{
    const Map* guest = profileOf(c, guestId);
    if (guestId == c.uid() || !isPendingProfile(guest))
        return false;
    const QStringList groups = guestsGroups(guest);
    return std::any_of(groups.begin(), groups.end(), [&](const QString& g) {
        const Map* group = groupById(c, g);
        return administers(group, c.uid()) && (kept.isEmpty() || readsGroup(group, kept));
    });
}

bool owner(const Context& c);

// A guest is made by the account that invites, under a new id: never an
// account's (also one that has not written its profile yet), nor one a guest
// had before (the server's record outlives the profile).
bool createsGuest(const Context& c)
{
    const QString id = c.id("user");
    if (owner(c) || !isPendingProfile(c.after()))
        return false;
    const std::optional<bool> account = c.isAccount(id);
    const Map* record = guestRecordOf(c, id);
    return account == false && !record && !c.incomplete();
}

// A guest profile is its maker's; the members of its groups invite it, and
// their administrators merge it into an account.
bool writesGuest(const Context& c)
{
    const QString id = c.id("user");
    if (!isPendingProfile(c.before()) || !c.after())
        return false;
    if (madeGuest(c, id))
        return true;
    if (onlyChanges(c, {"displayName", "email", "emailNormalised", "inviteSentAt", "updatedAt"}) && invitesGuest(c, c.before()))
        return true;
    return onlyChanges(c, {"displayName", "email", "emailNormalised", "isPending", "updatedAt"}) && mergesGuest(c, id);
}

// Each member keeps their own order of the group list under
// sortOrders.<uid>: a write may move only the caller's entry.
bool movesOnlyOwnOrder(const Context& c)
{
    const auto orders = [](const Map* group) -> const Map* {
        if (!group)
            return nullptr;
        const auto it = group->find(QStringLiteral("sortOrders"));
        return it == group->end() ? nullptr : &it->second.toMap();
    };
    const Map before = orders(c.before()) ? *orders(c.before()) : Map {};
    const Map after = orders(c.after()) ? *orders(c.after()) : Map {};
    const QStringList changed = changedFields(&before, &after);
    return std::all_of(changed.begin(), changed.end(), [&](const QString& key) { return key == c.uid(); });
}

// A to-do or idea list: its creator's and its members'; one linked to a
// group is also its members'.
bool sharesList(const Context& c, const Map* list)
{
    return list
        && (text(list, "createdBy") == c.uid() || idList(list, "members").contains(c.uid())
            || readsGroup(groupById(c, text(list, "linkedGroupId")), c.uid()));
}

// A to-do list's writers: the people in its `members`, and no one else (not
// its creator once they left, nor a linked group's newer members), so the
// server refuses what the app's own member check refuses.
bool writesTodoList(const Context& c, const Map* list) { return list && idList(list, "members").contains(c.uid()); }

const Map* todoListOf(const Context& c) { return c.document(QStringLiteral("todoLists/") + c.id("list")); }

// An idea list is changed by the people in its `members` alone, as the
// app's member check says: its creator once out of them, and a linked
// group's members outside them, only read it.
bool writesIdeaList(const Context& c, const Map* list) { return list && idList(list, "members").contains(c.uid()); }

const Map* ideaListOf(const Context& c) { return c.document(QStringLiteral("ideaLists/") + c.id("list")); }

// A list whose members name a guest the caller has proved to be.
bool namesClaimedGuest(const Context& c, const Map* list)
{
    const QStringList members = idList(list, "members");
    return std::any_of(members.begin(), members.end(), [&](const QString& id) { return claims(c, id); });
}

// A comment is taken away by its author. The list's creator may also clear
// it, and so may any member once its task is gone or in the recycle bin: the
// purge of expired tasks, and the batch that moves the task out or deletes
// the list, which takes the comments before their task (so the task is
// looked at as the whole batch leaves it; the task's own removal there is
// any member's).
bool removesTodoComment(const Context& c)
{
    const Map* list = todoListOf(c);
    if (!writesTodoList(c, list))
        return false;
    if (text(c.before(), "createdBy") == c.uid() || text(list, "createdBy") == c.uid())
        return true;
    const Map* task = c.afterBatch(QStringLiteral("todoLists/") + c.id("list") + QStringLiteral("/tasks/") + c.id("task"));
    if (c.incomplete())
        return false;
    if (!task)
        return true;
    const auto deleted = task->find(QStringLiteral("deleted"));
    return deleted != task->end() && deleted->second.isBool() && deleted->second.toBool();
}

// A to-do list's creator, once among its members, stays there whoever
// changes them (a removal, a group link or sync). Only a household's own
// list follows its household, whose members the home screen copies in.
bool keepsTodoCreator(const Context& c)
{
    const QString creator = text(c.before(), "createdBy");
    if (creator.isEmpty() || !idList(c.before(), "members").contains(creator))
        return true;
    const QString household = text(c.before(), "householdId");
    if (!household.isEmpty() && text(c.after(), "householdId") == household && text(c.after(), "linkedGroupId").isEmpty())
        return true;
    return idList(c.after(), "members").contains(creator);
}

const Map* householdById(const Context& c, const QString& householdId);
bool inHousehold(const Map* household, const QString& uid);

// Queries of lists that only answer lists the caller shares, or the lists
// of a household the caller is in (its home and its member sync).
bool listsQuery(const Context& c)
{
    if (filtersOn(c, "createdBy", docstore::Op::Equal, c.uid()) || filtersOn(c, "members", docstore::Op::ArrayContains, c.uid()))
        return true;
    const QStringList households = required(c, "householdId", docstore::Op::Equal);
    if (std::any_of(households.begin(), households.end(),
            [&](const QString& h) { return inHousehold(householdById(c, h), c.uid()); }))
        return true;
    const QStringList groups = required(c, "linkedGroupId", docstore::Op::Equal);
    return std::any_of(groups.begin(), groups.end(), [&](const QString& g) { return readsGroup(groupById(c, g), c.uid()); });
}

// ---- The checks the rows are made of ---------------------------------------------

bool anyone(const Context&) { return true; }

bool owner(const Context& c) { return c.id("user") == c.uid(); }

QString linkedOf(const Map* contact) { return text(contact, "linkedUid"); }

bool requester(const Context& c, const Map* request) { return !c.uid().isEmpty() && text(request, "requesterId") == c.uid(); }

// ---- Households --------------------------------------------------------------------

QSet<QString> idSet(const Map* data, const char* field)
{
    const QStringList ids = idList(data, field);
    return QSet<QString>(ids.begin(), ids.end());
}

const Map* householdById(const Context& c, const QString& householdId)
{
    if (householdId.isEmpty() || householdId.contains(u'/'))
        return nullptr;
    return c.document(paths::household(householdId));
}

bool ownsHousehold(const Map* household, const QString& uid) { return household && text(household, "createdBy") == uid; }

bool inHousehold(const Map* household, const QString& uid) { return idList(household, "members").contains(uid); }

// The last one left ends the household like its owner would.
bool soleMember(const Map* household, const QString& uid) { return idList(household, "members") == QStringList {uid}; }

// The owner does not walk out on the others: the last one left deletes the
// household instead of leaving it empty.
bool ownerStays(const Context& c) { return !inHousehold(c.before(), c.uid()) || inHousehold(c.after(), c.uid()); }

// Being listed takes the person's own acceptance: the owner invites and
// removes, and never writes someone into `members`.
bool addsNoMember(const Context& c) { return idSet(c.before(), "members").contains(idSet(c.after(), "members")); }

// The caller's address when the account has proved it owns it; empty
// otherwise (and asks for the account when it is not known yet).
QString verifiedEmail(const Context& c)
{
    const AccessPolicy::Caller* account = c.account();
    if (!account || !account->emailVerified)
        return {};
    return account->email.trimmed().toLower();
}

// after == before with `added` joined and `removed` taken out, as sets:
// array unions and removals leave the rest in place.
bool setBecomes(const Map* before, const Map* after, const char* field, const QSet<QString>& added, const QSet<QString>& removed)
{
    QSet<QString> expected = idSet(before, field);
    expected.unite(added);
    expected.subtract(removed);
    return idSet(after, field) == expected;
}

bool onlyGrows(const Map* before, const Map* after, const char* field)
{
    return idSet(after, field).contains(idSet(before, field));
}

// The household the caller is listed in, by the caller's own profile; none
// for a link to a household that is gone or no longer lists them.
bool listedInAHousehold(const Context& c)
{
    const Map* profile = profileOf(c, c.uid());
    QString linked = text(profile, "householdId");
    if (linked.isEmpty())
        linked = text(profile, "household_id");
    return !linked.isEmpty() && inHousehold(householdById(c, linked), c.uid());
}

// A household change by someone other than its owner: a member may leave,
// invite and keep the shared features (linked groups, the budget); an
// invitee may only take or refuse their own place; someone invited by
// address may only turn that address into an invitation of their own.
bool changesHouseholdAsOther(const Context& c)
{
    const Map* before = c.before();
    const Map* after = c.after();
    const QSet<QString> me {c.uid()};
    if (inHousehold(before, c.uid())) {
        return onlyChanges(c, {"members", "pendingMemberUids", "invitedEmails", "billSplitGroupId", "locationGroupId",
                                  "budgetLimits", "plannedSpend", "spendingCache"})
            && (setBecomes(before, after, "members", {}, {}) || setBecomes(before, after, "members", {}, me))
            && onlyGrows(before, after, "pendingMemberUids") && onlyGrows(before, after, "invitedEmails");
    }
    if (idList(before, "pendingMemberUids").contains(c.uid())) {
        return onlyChanges(c, {"members", "pendingMemberUids"}) && setBecomes(before, after, "pendingMemberUids", {}, me)
            && (setBecomes(before, after, "members", me, {}) || setBecomes(before, after, "members", {}, {}));
    }
    const QString email = verifiedEmail(c);
    if (!email.isEmpty() && idList(before, "invitedEmails").contains(email)) {
        return onlyChanges(c, {"invitedEmails", "pendingMemberUids"})
            && setBecomes(before, after, "invitedEmails", {}, {email}) && setBecomes(before, after, "pendingMemberUids", me, {})
            && setBecomes(before, after, "members", {}, {});
    }
    return false;
}

// Another user's household link, written by the checked household
// operations only: a member invites (sets the invitation), the owner (or
// the last member, ending it) revokes invitations and removes members. A
// stale link is cleared by the server itself when someone is invited.
bool writesHouseholdLinkOfOther(const Context& c)
{
    if (!c.before() || !c.after() || !onlyChanges(c, {"pendingHouseholdInviteId", "householdId", "updatedAt"}))
        return false;
    const QStringList changed = changedFields(c.before(), c.after());
    bool household = false;
    for (const QString& field : changed) {
        if (field == u"updatedAt")
            continue;
        household = true;
        const QString was = text(c.before(), field.toLatin1().constData());
        const QString now = text(c.after(), field.toLatin1().constData());
        if (field == u"pendingHouseholdInviteId" && !now.isEmpty()) {
            const Map* target = householdById(c, now);
            if (!inHousehold(target, c.uid()))
                return false;
        } else if (now.isEmpty() && c.after()->find(field) == c.after()->end()) {
            const Map* from = householdById(c, was);
            if (!ownsHousehold(from, c.uid()) && !soleMember(from, c.uid()))
                return false;
        } else {
            return false;
        }
    }
    return household;
}

// The household a profile links to: householdId, else the older household_id.
QString householdLinkOf(const Map* profile)
{
    const QString linked = text(profile, "householdId");
    return linked.isEmpty() ? text(profile, "household_id") : linked;
}

// A household's own member is listed there and links to it from their own
// profile. Only they write that link (the acceptance writes both at once), so
// an owner who lists someone does not make them a member anyone may trust.
bool joinedHousehold(const Context& c, const QString& householdId, const Map* household, const QString& uid)
{
    return inHousehold(household, uid) && !householdId.isEmpty() && householdLinkOf(profileOf(c, uid)) == householdId;
}

// A group is a household's location group when the household names it and
// everyone in the group joined the household themselves: any owner can point
// their household at some group's id, but not fill that group with their
// people. Every profile is asked for at once, so a large group takes one
// round of reads.
bool householdsLocationGroup(
    const Context& c, const QString& householdId, const Map* household, const Map* group, const QString& groupId)
{
    if (!household || !group || groupId.isEmpty() || text(household, "locationGroupId") != groupId)
        return false;
    bool all = true;
    for (const QString& id : idList(group, "members"))
        all = joinedHousehold(c, householdId, household, id) && all;
    return all;
}

// The household's location-sharing group takes its members in when they
// join the household.
bool joinsHouseholdLocationGroup(const Context& c)
{
    if (!c.before() || !c.after() || !onlyChanges(c, {"members"})
        || !setBecomes(c.before(), c.after(), "members", {c.uid()}, {}))
        return false;
    const Map* profile = profileOf(c, c.uid());
    const QString householdId = text(profile, "householdId");
    const Map* household = householdById(c, householdId);
    return household && inHousehold(household, c.uid())
        && householdsLocationGroup(c, householdId, household, c.before(), c.id("group"));
}

// ---- Location sharing ----------------------------------------------------------------

// Locations and places are for the group's current members only: not its
// former members, nor an administrator who is not among them.
bool inGroup(const Map* group, const QString& uid) { return !uid.isEmpty() && idList(group, "members").contains(uid); }

docstore::Timestamp stampOf(const Map* data, const char* field)
{
    if (!data)
        return {};
    const auto it = data->find(QLatin1String(field));
    if (it == data->end())
        return {};
    return it->second.asTimestamp().value_or(docstore::Timestamp {});
}

// A member's record as the viewer may see it: sharing on, now strictly
// inside its window, its owner still a member, and the viewer listed (an
// empty list naming every member, never anyone else).
bool locationVisible(const Context& c, const Map* group, const Map* record, const QString& owner)
{
    if (!record || !inGroup(group, c.uid()) || !inGroup(group, owner))
        return false;
    const auto on = record->find(QStringLiteral("sharingEnabled"));
    if (on == record->end() || !on->second.isBool() || !on->second.toBool())
        return false;
    const docstore::Timestamp now = docstore::Timestamp::fromDateTime(c.now());
    if (!(now > stampOf(record, "shareFrom")) || !(now < stampOf(record, "shareUntil")))
        return false;
    const QStringList listed = idList(record, "shareWithUids");
    return listed.isEmpty() || listed.contains(c.uid());
}

// A member writes their own record, and never a window that ends before it
// starts.
bool writesOwnLocation(const Context& c)
{
    if (c.id("member") != c.uid() || !inGroup(groupOf(c), c.uid()))
        return false;
    const Map* after = c.after();
    if (!after)
        return true;
    const auto from = after->find(QStringLiteral("shareFrom"));
    const auto until = after->find(QStringLiteral("shareUntil"));
    if (from == after->end() || until == after->end() || !from->second.isTimestamp() || !until->second.isTimestamp())
        return true;
    return !(*until->second.asTimestamp() < *from->second.asTimestamp());
}

// The places of a household's location group are its owner's, found
// through the owner's own profile, so the group needs no link back.
bool managesGroupPlaces(const Context& c)
{
    if (!inGroup(groupOf(c), c.uid()))
        return false;
    const Map* profile = profileOf(c, c.uid());
    QString linked = text(profile, "householdId");
    if (linked.isEmpty())
        linked = text(profile, "household_id");
    const Map* household = householdById(c, linked);
    return ownsHousehold(household, c.uid()) && inHousehold(household, c.uid())
        && householdsLocationGroup(c, linked, household, groupOf(c), c.id("group"));
}

// ---- Shopping lists and templates ------------------------------------------------

// A shopping list or template, with its items: its creator's and, with a
// `householdId`, that household's members'.
bool sharesShopping(const Context& c, const Map* doc)
{
    return doc
        && (text(doc, "createdBy") == c.uid() || inHousehold(householdById(c, text(doc, "householdId")), c.uid()));
}

// A list or template is placed in a household only by one of its members,
// so nobody opens their list to strangers, nor lets themselves in by
// naming a household they are not in.
bool placesInOwnHousehold(const Context& c)
{
    const QString household = text(c.after(), "householdId");
    return household.isEmpty() || household == text(c.before(), "householdId")
        || inHousehold(householdById(c, household), c.uid());
}

bool createsShopping(const Context& c) { return text(c.after(), "createdBy") == c.uid() && placesInOwnHousehold(c); }

bool changesShopping(const Context& c)
{
    return sharesShopping(c, c.before()) && text(c.after(), "createdBy") == text(c.before(), "createdBy")
        && placesInOwnHousehold(c);
}

// The queries the shopping screens make: on the creator, or on a household
// the caller is in.
bool shoppingQuery(const Context& c)
{
    if (filtersOn(c, "createdBy", docstore::Op::Equal, c.uid()))
        return true;
    const QStringList households = required(c, "householdId", docstore::Op::Equal);
    return std::any_of(households.begin(), households.end(),
        [&](const QString& h) { return inHousehold(householdById(c, h), c.uid()); });
}

const Map* shoppingHolder(const Context& c, const char* collection, const char* id)
{
    return c.document(QLatin1String(collection) + u'/' + c.id(id));
}

// Everything below a list or template is its people's, whatever is done.
bool sharesListBelow(const Context& c) { return sharesShopping(c, shoppingHolder(c, "shoppingLists", "list")); }
bool sharesTemplateBelow(const Context& c)
{
    return sharesShopping(c, shoppingHolder(c, "shoppingTemplates", "template"));
}

// ---- A group's agenda ------------------------------------------------------------

QString agendaItemPath(const Context& c)
{
    return paths::group(c.id("group")) + QStringLiteral("/agenda/") + c.id("item");
}

const Map* nestedMap(const Map* data, const char* field)
{
    if (!data)
        return nullptr;
    const auto it = data->find(QLatin1String(field));
    return it == data->end() || !it->second.isMap() ? nullptr : &it->second.toMap();
}

// Votes and booking links are kept per member: only the caller's own entry
// of `field` changes.
bool changesOnlyOwnEntry(const Context& c, const char* field)
{
    static const Map none;
    const Map* b = nestedMap(c.before(), field);
    const Map* a = nestedMap(c.after(), field);
    const Map& before = b ? *b : none;
    const Map& after = a ? *a : none;
    auto ownOrSame = [&](const QString& key, const Map& other, const docstore::Value& value) {
        if (key == c.uid())
            return true;
        const auto it = other.find(key);
        return it != other.end() && docstore::ops::identical(value, it->second);
    };
    for (const auto& [key, value] : before)
        if (!ownOrSame(key, after, value))
            return false;
    for (const auto& [key, value] : after)
        if (!ownOrSame(key, before, value))
            return false;
    return true;
}

qint64 commentCountOf(const Map* item)
{
    if (!item)
        return 0;
    const auto it = item->find(QStringLiteral("commentCount"));
    return it == item->end() || !it->second.isNumber() ? 0 : qint64(it->second.toDouble());
}

// A comment of this item that the same batch adds (`added`) or takes away.
bool batchChangesComment(const Context& c, bool added)
{
    if (!c.request.batch)
        return false;
    const QString prefix = agendaItemPath(c) + QStringLiteral("/comments/");
    for (const auto& [path, doc] : c.request.batch->whole) {
        if (path.startsWith(prefix) && !QStringView(path).mid(prefix.size()).contains(u'/') && doc.has_value() == added)
            return true;
    }
    return false;
}

// The counter moves by `by` in the batch that adds or removes the comment.
bool movesItemCounter(const Context& c, qint64 by)
{
    const QString item = agendaItemPath(c);
    const Map* now = c.document(item);
    const Map* after = c.afterBatch(item);
    return now && after && commentCountOf(after) == commentCountOf(now) + by;
}

// A member's one status change: confirming an agreed item once its booking
// task is done in its to-do list.
bool confirmsBookedItem(const Context& c)
{
    if (text(c.before(), "status") != u"agreedPendingBooking" || text(c.after(), "status") != u"confirmed")
        return false;
    const QString list = text(c.before(), "linkedTaskListId");
    const QString task = text(c.before(), "linkedTaskId");
    if (list.isEmpty() || task.isEmpty() || list.contains(u'/') || task.contains(u'/'))
        return false;
    const Map* done = c.document(QStringLiteral("todoLists/%1/tasks/%2").arg(list, task));
    return done && text(done, "status") == u"completed";
}

// Administrators change an item in any way. Every member votes and links
// bookings for themselves, counts the comments they add or remove, attaches
// links and files and moves any item's date; its other fields are its
// proposer's while it is still proposed.
bool updatesAgendaItem(const Context& c)
{
    const Map* group = groupOf(c);
    if (!writesGroup(group, c.uid()))
        return false;
    if (administers(group, c.uid()))
        return true;
    static const QSet<QString> proposal {QStringLiteral("title"), QStringLiteral("category"),
        QStringLiteral("description"), QStringLiteral("startTime"), QStringLiteral("endTime"),
        QStringLiteral("locationName"), QStringLiteral("estimatedCost"), QStringLiteral("costCurrency"),
        QStringLiteral("splitAmongUids")};
    const bool ownProposal = text(c.before(), "proposedBy") == c.uid()
        && (text(c.before(), "status").isEmpty() || text(c.before(), "status") == u"proposed");
    const QStringList changed = changedFields(c.before(), c.after());
    for (const QString& field : changed) {
        if (field == u"votes" || field == u"linkedBookings") {
            if (!changesOnlyOwnEntry(c, field == u"votes" ? "votes" : "linkedBookings"))
                return false;
        } else if (field == u"commentCount") {
            const qint64 by = commentCountOf(c.after()) - commentCountOf(c.before());
            if (!((by == 1 && batchChangesComment(c, true)) || (by == -1 && batchChangesComment(c, false))))
                return false;
        } else if (field == u"attachmentUrls" || field == u"attachmentPaths" || field == u"scheduledDate"
            || field == u"updatedAt") {
            continue;
        } else if (field == u"status") {
            if (!confirmsBookedItem(c))
                return false;
        } else if (!(ownProposal && proposal.contains(field))) {
            return false;
        }
    }
    return true;
}

// A comment is its author's, who adds it with the counter; an administrator
// clears any with the item.
bool removesAgendaComment(const Context& c)
{
    const Map* group = groupOf(c);
    if (administers(group, c.uid()))
        return true;
    return writesGroup(group, c.uid()) && text(c.before(), "createdBy") == c.uid() && movesItemCounter(c, -1);
}

// ---- A trip group's own records --------------------------------------------------
//
// A member's trip profile, bookings, kit list and medical record are kept
// under trip_profiles/{member}. The profile and bookings are the member's
// and the administrators'; other members get a booking by id (an agenda
// item links it), never list them. The kit list and the medical record are
// the member's alone: administrators only delete them, and read the
// medical record only through the server function that logs the read.

bool tripOwnMember(const Context& c) { return !c.uid().isEmpty() && c.id("member") == c.uid(); }

bool tripAdministers(const Context& c) { return administers(groupOf(c), c.uid()); }

bool tripReadsGroup(const Context& c) { return readsGroup(groupOf(c), c.uid()); }

bool tripReadsOwn(const Context& c) { return tripOwnMember(c) && readsGroup(groupOf(c), c.uid()); }

bool tripWritesOwn(const Context& c) { return tripOwnMember(c) && writesGroup(groupOf(c), c.uid()); }

bool tripReadsProfile(const Context& c) { return tripReadsOwn(c) || tripAdministers(c); }

bool tripWritesProfile(const Context& c) { return tripWritesOwn(c) || tripAdministers(c); }

// The clean-up of a group deleted for good reads every member's kit list
// to delete it; only a group already in the bin is cleaned up.
bool tripCleansUpKit(const Context& c)
{
    const Map* group = groupOf(c);
    return administers(group, c.uid()) && flag(group, "deleted");
}

// A group booking carries a member's booking unchanged: only the members
// it covers and its time are its own; what the record's reader fills in
// for a booking stored without it (its kind, its mode) may be added.
bool tripCarriesBooking(const Map& booking, const Map& moved)
{
    for (const auto& [key, value] : moved) {
        if (key == u"memberUids" || key == u"createdAt")
            continue;
        const auto it = booking.find(key);
        if (it == booking.end()) {
            if (key == u"type" || key == u"transportMode")
                continue;
            return false;
        }
        if (!docstore::ops::identical(value, it->second))
            return false;
    }
    return true;
}

// A member moves one of their own bookings to the group: the batch that
// creates the group booking deletes that booking, and the group booking
// carries it.
bool tripMovesOwnBooking(const Context& c)
{
    if (!c.request.batch || !c.after() || !writesGroup(groupOf(c), c.uid()))
        return false;
    const QString prefix = paths::group(c.id("group")) + QStringLiteral("/trip_profiles/") + c.uid() + QStringLiteral("/bookings/");
    for (const auto& [path, doc] : c.request.batch->whole) {
        if (doc || !path.startsWith(prefix) || QStringView(path).mid(prefix.size()).contains(u'/'))
            continue;
        const Map* booking = c.stored(path);
        if (booking && tripCarriesBooking(*booking, *c.after()))
            return true;
    }
    return false;
}

// Every member adds to the group kit list in their own name and ticks what
// has been provided; the rest is the administrators'.
bool tripAddsGroupKit(const Context& c)
{
    return tripAdministers(c) || (writesGroup(groupOf(c), c.uid()) && text(c.after(), "addedBy") == c.uid());
}

bool tripTicksGroupKit(const Context& c)
{
    return tripAdministers(c) || (writesGroup(groupOf(c), c.uid()) && onlyChanges(c, {"isProvided"}));
}

// The access log: written only by the emergency read, with the read;
// read by the administrators and, for their own entries, by the member.
bool tripReadsLogEntry(const Context& c)
{
    return tripAdministers(c) || (tripReadsGroup(c) && text(c.before(), "memberUid") == c.uid());
}

bool tripListsLog(const Context& c)
{
    return tripAdministers(c) || (tripReadsGroup(c) && filtersOn(c, "memberUid", docstore::Op::Equal, c.uid()));
}

// ---- Where to-do and idea lists are placed -------------------------------------------

// A list linked to a group shows on that group's card and opens to its
// members, so only one of those members links a list to it.
bool linksOwnGroup(const Context& c)
{
    const QString group = text(c.after(), "linkedGroupId");
    return group.isEmpty() || group == text(c.before(), "linkedGroupId") || inGroup(groupById(c, group), c.uid());
}

// A to-do list is placed as a shopping list is, and goes into a household
// only where its creator lives too: a household's own list follows the
// household's members, its creator's place included, which must not become
// a way to take a list from its creator by moving it into one's own.
bool placesTodoList(const Context& c)
{
    if (!placesInOwnHousehold(c) || !linksOwnGroup(c))
        return false;
    const QString household = text(c.after(), "householdId");
    return household.isEmpty() || household == text(c.before(), "householdId")
        || inHousehold(householdById(c, household), text(c.after(), "createdBy"));
}

// ---- Recipe books, menu plans and travel lists -------------------------------------

// The `access` map of a recipe, or nullptr.
const Map* recipeAccess(const Map* recipe)
{
    if (!recipe)
        return nullptr;
    const auto it = recipe->find(QStringLiteral("access"));
    return it != recipe->end() && it->second.isMap() ? &it->second.toMap() : nullptr;
}

// The book a recipe collection belongs to has its own publishers, named in
// its role document.
bool publishesIn(const Context& c, const QString& collection)
{
    const QString roles = collection == u"cocktails" ? QStringLiteral("app_config/cocktailbook_roles")
                                                     : QStringLiteral("app_config/cookbook_roles");
    const Map* document = c.document(roles);
    return idList(document, "admins").contains(c.uid()) || idList(document, "editors").contains(c.uid());
}

// Only an admin named in the stored document changes a book's roles, and
// only the two lists.
bool changesBookRoles(const Context& c)
{
    return c.before() && c.after() && idList(c.before(), "admins").contains(c.uid()) && onlyChanges(c, {"admins", "editors"});
}

// The seasonal menus' links: the cocktail book's publishers change the
// four season maps, each drink name to a recipe id, and nothing else.
bool changesSeasonalLinks(const Context& c)
{
    if (!c.after() || !onlyChanges(c, {"spring", "summer", "autumn", "winter"}))
        return false;
    for (const QString& season : changedFields(c.before(), c.after())) {
        const auto it = c.after()->find(season);
        if (it == c.after()->end())
            continue;
        if (!it->second.isMap())
            return false;
        for (const auto& [drink, recipe] : it->second.toMap())
            if (!recipe.isString())
                return false;
    }
    return publishesIn(c, QStringLiteral("cocktails"));
}

// A recipe is seen by its owner, the viewers and editors it names, the
// members of the household it is shared with, and everyone once published.
bool readsRecipe(const Context& c, const Map* recipe)
{
    if (!recipe)
        return false;
    if (text(recipe, "ownerId") == c.uid())
        return true;
    const Map* access = recipeAccess(recipe);
    if (idList(access, "viewerUids").contains(c.uid()) || idList(access, "editorUids").contains(c.uid())
        || text(access, "level") == u"published")
        return true;
    return inHousehold(householdById(c, text(access, "householdId")), c.uid());
}

bool editsRecipe(const Context& c, const Map* recipe)
{
    return recipe
        && (text(recipe, "ownerId") == c.uid() || idList(recipeAccess(recipe), "editorUids").contains(c.uid()));
}

bool publishedNow(const Map* before, const Map* after)
{
    return text(recipeAccess(after), "level") == u"published" && text(recipeAccess(before), "level") != u"published";
}

// A published recipe goes back to private at the hands of any of its
// book's publishers, through a full update (a new version); nothing else
// of it changes.
bool withdrawsPublished(const Context& c, const QString& collection)
{
    if (!onlyChanges(c, {"access", "version", "updatedAt"}) || text(recipeAccess(c.before()), "level") != u"published"
        || text(recipeAccess(c.after()), "level") != u"private")
        return false;
    Map was = recipeAccess(c.before()) ? *recipeAccess(c.before()) : Map {};
    Map now = recipeAccess(c.after()) ? *recipeAccess(c.after()) : Map {};
    was.erase(QStringLiteral("level"));
    now.erase(QStringLiteral("level"));
    return changedFields(&was, &now).isEmpty() && publishesIn(c, collection);
}

// Whoever may cook a recipe records that they cooked it: the counter goes up
// by one and nothing else changes.
bool recordsCooked(const Context& c)
{
    if (!c.after() || !onlyChanges(c, {"cookedCount", "updatedAt"}) || !readsRecipe(c, c.before()))
        return false;
    const auto count = [](const Map* recipe) {
        const auto it = recipe->find(QStringLiteral("cookedCount"));
        return it == recipe->end() ? qint64(0) : it->second.toInteger();
    };
    return count(c.after()) == count(c.before()) + 1;
}

// The owner changes anything but the owner, publishing only with the
// book's right to; an editor changes the content but not who sees it.
bool updatesRecipe(const Context& c, const QString& collection)
{
    if (text(c.after(), "ownerId") == text(c.before(), "ownerId")) {
        if (text(c.before(), "ownerId") == c.uid())
            return !publishedNow(c.before(), c.after()) || publishesIn(c, collection);
        if (editsRecipe(c, c.before()) && !changedFields(c.before(), c.after()).contains(QStringLiteral("access")))
            return true;
    }
    return withdrawsPublished(c, collection) || recordsCooked(c);
}

// The queries of the books' lists: on the owner, the viewers, the editors,
// the published level, or households the caller is in.
bool recipesQuery(const Context& c)
{
    if (filtersOn(c, "ownerId", docstore::Op::Equal, c.uid())
        || filtersOn(c, "access.viewerUids", docstore::Op::ArrayContains, c.uid())
        || filtersOn(c, "access.editorUids", docstore::Op::ArrayContains, c.uid())
        || filtersOn(c, "access.level", docstore::Op::Equal, QStringLiteral("published")))
        return true;
    if (!c.request.query)
        return false;
    std::vector<const docstore::Filter*> conditions;
    requiredConditions(c.request.query->filters, conditions);
    for (const docstore::Filter* f : conditions) {
        if (f->fieldPath.toString() != u"access.householdId")
            continue;
        QStringList households;
        if (f->op == docstore::Op::Equal && f->value.isString())
            households << f->value.toString();
        else if (f->op == docstore::Op::In)
            for (const Value& v : f->value.toArray())
                households << v.toString();
        if (!households.isEmpty()
            && std::all_of(households.begin(), households.end(),
                [&](const QString& h) { return inHousehold(householdById(c, h), c.uid()); }))
            return true;
    }
    return false;
}

const Map* recipeOf(const Context& c, const char* collection)
{
    return c.document(QLatin1String(collection) + u'/' + c.id("recipe"));
}

// The rows of one book: the recipes and their version records, which are
// written by whoever updates the recipe and go with it when its owner
// deletes it.
void addRecipeBookRows(std::vector<AccessPolicy::Rule>& rows, const char* collection)
{
    const QString name = QLatin1String(collection);
    rows.push_back({name + QStringLiteral("/{recipe}"),
        [](const Context& c) { return !c.before() || readsRecipe(c, c.before()); }, recipesQuery,
        [name](const Context& c) {
            return text(c.after(), "ownerId") == c.uid()
                && (text(recipeAccess(c.after()), "level") != u"published" || publishesIn(c, name));
        },
        [name](const Context& c) { return updatesRecipe(c, name); },
        [](const Context& c) { return text(c.before(), "ownerId") == c.uid(); }, {}});
    rows.push_back({name + QStringLiteral("/{recipe}/**"),
        [collection](const Context& c) { return readsRecipe(c, recipeOf(c, collection)); },
        [collection](const Context& c) { return readsRecipe(c, recipeOf(c, collection)); },
        [collection, name](const Context& c) {
            const Map* recipe = recipeOf(c, collection);
            return editsRecipe(c, recipe)
                || (text(recipeAccess(recipe), "level") == u"published" && publishesIn(c, name));
        },
        {},
        [collection](const Context& c) { return text(recipeOf(c, collection), "ownerId") == c.uid(); }, {}});
}

const Map* mealPlanOf(const Context& c) { return c.document(QStringLiteral("meal_plans/") + c.id("plan")); }

// The claim an item belongs to decides for it: its creator alone.
bool ownsExpenseClaim(const Context& c)
{
    return text(c.document(QStringLiteral("expenseClaims/") + c.id("report")), "createdBy") == c.uid();
}

// Another user's travel list is read only while its owner has made it
// public, and then only by the people the owner keeps as contacts: that is
// who the owner is told a public list is shown to.
bool readsTravelList(const Context& c, const Map* profile)
{
    if (owner(c))
        return true;
    if (!profile)
        return false;
    const auto it = profile->find(QStringLiteral("isPublic"));
    if (it == profile->end() || !it->second.isBool() || !it->second.toBool())
        return false;
    return c.keepsAsContact(c.id("user")).value_or(false);
}

// ---- Reference data that every account writes and every account reads ----------------

// The day of exchangeRates/{day}: year, two-digit month and day of a real date.
bool isRatesDay(const QString& day)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(day);
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

enum class RatesDay { Malformed, Partial, Complete, NoData };

// A timestamp field no later than `limit`: the client sets its expiries from
// its own clock, so the bound leaves a day for clocks that run ahead.
bool stampedNoLaterThan(const Map& data, const char* field, const QDateTime& limit)
{
    const auto it = data.find(QLatin1String(field));
    return it != data.end() && it->second.isTimestamp()
        && !(docstore::Timestamp::fromDateTime(limit) < *it->second.asTimestamp());
}

bool hasOnly(const Map& data, std::initializer_list<const char*> keys)
{
    return std::all_of(data.begin(), data.end(), [&](const auto& entry) {
        return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return entry.first == QLatin1String(k); });
    });
}

// Which of the two forms of a day's document `data` is: rates (complete once
// the three supplementary currencies are in) or the marker of a day without
// any. Rates are positive, finite and keyed by currency code, and the
// expiries no longer than the cache keeps them, so no account can leave the
// others a day that never refreshes or a rate that breaks their sums.
RatesDay ratesDayOf(const Map* data, const QDateTime& now)
{
    if (!data)
        return RatesDay::Malformed;
    const auto noData = data->find(QStringLiteral("noData"));
    if (noData == data->end() || !noData->second.isBool())
        return RatesDay::Malformed;
    const QDateTime keptUntil = now.addDays(31);
    if (noData->second.toBool()) {
        return hasOnly(*data, {"noData", "expiresAt", "noDataExpiresAt"}) && stampedNoLaterThan(*data, "expiresAt", keptUntil)
                && stampedNoLaterThan(*data, "noDataExpiresAt", now.addDays(2))
            ? RatesDay::NoData
            : RatesDay::Malformed;
    }
    const auto fetched = data->find(QStringLiteral("fetchedAt"));
    const auto rates = data->find(QStringLiteral("rates"));
    if (!hasOnly(*data, {"noData", "rates", "fetchedAt", "expiresAt"}) || fetched == data->end()
        || !fetched->second.isTimestamp() || !stampedNoLaterThan(*data, "expiresAt", keptUntil) || rates == data->end()
        || !rates->second.isMap())
        return RatesDay::Malformed;
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    constexpr std::size_t kMaxCurrencies = 200;
    const Map& map = rates->second.toMap();
    if (map.empty() || map.size() > kMaxCurrencies)
        return RatesDay::Malformed;
    for (const auto& [currency, rate] : map) {
        const double value = rate.isInteger() ? double(rate.toInteger()) : rate.isDouble() ? rate.toDouble() : 0.0;
        if (!code.match(currency).hasMatch() || !std::isfinite(value) || !(value > 0.0))
            return RatesDay::Malformed;
    }
    for (const char* supplementary : {"AED", "MDL", "UAH"})
        if (!map.count(QLatin1String(supplementary)))
            return RatesDay::Partial;
    return RatesDay::Complete;
}

// Whichever client fetches a day first caches it for everyone, and a later
// fetch may bring it up to date; a complete day is never given back for a
// partial one or a marker, which a failing source or an offline client
// would write.
bool cachesRatesDay(const Context& c)
{
    if (!isRatesDay(c.id("day")))
        return false;
    const RatesDay now = ratesDayOf(c.after(), c.now());
    if (now == RatesDay::Malformed)
        return false;
    return now == RatesDay::Complete || !c.before() || ratesDayOf(c.before(), c.now()) != RatesDay::Complete;
}

// A country's statistics are cached for everybody under its three-letter
// code (or a region's aggregate code, which the bulk refresh also writes),
// one block per source. A write replaces whole blocks of the services' own
// shape and nothing else, so no client can plant other fields or blank the
// other source's figures.
bool isNullOr(const Map& block, const char* key, bool (Value::*kind)() const)
{
    const auto it = block.find(QLatin1String(key));
    return it != block.end() && (it->second.isNull() || (it->second.*kind)());
}

bool isWorldBankBlock(const Value& value)
{
    if (!value.isMap())
        return false;
    const Map& b = value.toMap();
    return b.size() == 5 && isNullOr(b, "population", &Value::isInteger) && isNullOr(b, "populationDensity", &Value::isNumber)
        && isNullOr(b, "gdpUsd", &Value::isNumber) && isNullOr(b, "landAreaKm2", &Value::isNumber)
        && isNullOr(b, "lastFetched", &Value::isTimestamp);
}

bool isUnDesaBlock(const Value& value)
{
    if (!value.isMap())
        return false;
    const Map& b = value.toMap();
    if (b.size() != 4 || !isNullOr(b, "ageDistribution", &Value::isMap) || !isNullOr(b, "gdpUsd", &Value::isNumber)
        || !isNullOr(b, "demographicsLastFetched", &Value::isTimestamp) || !isNullOr(b, "gdpLastFetched", &Value::isTimestamp))
        return false;
    const Value& ages = b.at(QStringLiteral("ageDistribution"));
    if (ages.isNull())
        return true;
    const Map& shares = ages.toMap();
    return shares.size() == 3 && std::all_of(shares.begin(), shares.end(), [](const auto& share) {
        return (share.first == u"0-14" || share.first == u"15-64" || share.first == u"65+") && share.second.isNumber();
    });
}

bool cachesCountryStats(const Context& c)
{
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    if (!code.match(c.id("country")).hasMatch() || !c.after())
        return false;
    const QStringList changed = changedFields(c.before(), c.after());
    if (changed.isEmpty())
        return c.before() != nullptr;
    return std::all_of(changed.begin(), changed.end(), [&](const QString& field) {
        const auto it = c.after()->find(field);
        if (it == c.after()->end())
            return false;
        if (field == u"worldBank")
            return isWorldBankBlock(it->second);
        if (field == u"unDesa")
            return isUnDesaBlock(it->second);
        return false;
    });
}

// The built-in aisles: exactly the app's own set, each under its own id, and
// a second seeding that finds one already there may only write it again
// unchanged.
bool seedsBuiltInGroup(const Context& c)
{
    const auto& groups = platform::builtInProductGroups();
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == c.id("group"); });
    if (it == groups.end() || !c.after() || !changedFields(&it->document, c.after()).isEmpty())
        return false;
    return !c.before() || changedFields(c.before(), c.after()).isEmpty();
}

// ---- Outgoing e-mail -----------------------------------------------------------------

// A new `mail` document as the app writes it: one recipient, a subject and
// HTML, and a reply-to address only when it is the caller's own verified
// one, so that nobody sends in someone else's name. The sender and the
// content are judged on the server's settings as the commit is made
// (MailGate), and each account's share of an hour is counted there.
bool addsOwnMail(const Context& c)
{
    const Map* mail = c.after();
    if (!mail)
        return false;
    static const QSet<QString> kKeys {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("replyTo"), QStringLiteral("message")};
    for (const auto& [key, value] : *mail)
        if (!kKeys.contains(key))
            return false;
    const auto to = mail->find(QStringLiteral("to"));
    if (to == mail->end() || !to->second.isArray() || to->second.toArray().size() != 1 || !to->second.toArray().front().isString())
        return false;
    const auto message = mail->find(QStringLiteral("message"));
    if (message == mail->end() || !message->second.isMap())
        return false;
    for (const auto& [key, value] : message->second.toMap())
        if ((key != u"subject" && key != u"html") || !value.isString())
            return false;
    for (const char* key : {"from", "replyTo"}) {
        const auto it = mail->find(QLatin1String(key));
        if (it != mail->end() && !it->second.isString())
            return false;
    }
    if (!mail->count(QStringLiteral("replyTo")))
        return true;
    const QString mine = verifiedEmail(c);
    return !mine.isEmpty() && text(mail, "replyTo").trimmed().toLower() == mine;
}

} // namespace

// ---- The table -------------------------------------------------------------------
//
// One row per collection the app stores, tried in order; the first whose
// pattern matches the path decides, and a path no row matches is refused.
// To add a collection, add its row next to its neighbours: a pattern
// ("things/{thing}", "things/{thing}/**" for what lies below), then one check
// for each of get, list, create, update and delete (an empty check refuses).
// A check sees the caller, the {names} of the pattern, the document before
// and after the write, the query's filters (list) and any other document it
// asks for (Context::document). A list check must hold for what the query's
// filters require of every answer, never for the answers themselves: a
// query that could answer a document the caller may not get is refused.
// Rows for queries across collections of one id are "**/<id>" and see only
// the query. Add a test of what another account is refused.
std::vector<AccessPolicy::Rule> AccessPolicy::rules()
{
    std::vector<Rule> rows {
        // The server's own bookkeeping is nobody's.
        {QStringLiteral("_server/**"), {}, {}, {}, {}, {}, {}},

        // The profiles are the directory people are found in (by e-mail, as
        // members, as contacts): every account reads them, cut down to what
        // their owners share with it (AccessChecks::shown), and looks them
        // up only as the app does (looksUpProfiles). Each writes its own;
        // guest profiles (people without an account yet) are made, under new
        // ids, by whoever invites them, and written as the guests' block
        // says. Of a registered profile, another account may only mark when
        // it sent an invitation (from a group they are both in) and, through
        // the household's own checks, its household link.
        {QStringLiteral("users/{user}"), anyone, looksUpProfiles,
            [](const Context& c) { return owner(c) || createsGuest(c); },
            [](const Context& c) {
                return owner(c) || writesGuest(c)
                    || (c.before() && !isPendingProfile(c.before()) && onlyChanges(c, {"inviteSentAt"})
                        && sharesAGroupWith(c, c.id("user")))
                    || writesHouseholdLinkOfOther(c);
            },
            [](const Context& c) { return owner(c) || isPendingProfile(c.before()); }, {}},

        // A contact book is its owner's. The person a contact stands for
        // reads it, finds it by its link, and answers a request through it
        // (status, relationship, the link itself); a contact that stands for a guest moves to the
        // account the guest becomes, or is merged into.
        {QStringLiteral("users/{user}/contacts/{contact}"),
            [](const Context& c) {
                const QString linked = linkedOf(c.before());
                return owner(c) || linked == c.uid() || claims(c, linked) || mergesGuest(c, linked);
            },
            // Another account finds only the contacts that stand for it, as
            // it may get each of them: whether the owner keeps it as a
            // contact, which decides whether it sees the owner's travel list.
            [](const Context& c) { return owner(c) || filtersOn(c, "linkedUid", docstore::Op::Equal, c.uid()); }, owner,
            [](const Context& c) {
                if (owner(c))
                    return true;
                const QString linked = linkedOf(c.before());
                const QString now = linkedOf(c.after());
                const bool mine = linked == c.uid() && (now.isEmpty() || now == c.uid());
                if ((mine || (now == c.uid() && claims(c, linked)))
                    && onlyChanges(c, {"contactStatus", "linkedUid", "updatedAt", "relationship", "relationshipRequestStatus"}))
                    return true;
                return !now.isEmpty() && onlyChanges(c, {"linkedUid", "updatedAt"}) && mergesGuest(c, linked, now);
            },
            owner, {}},
        {QStringLiteral("**/contacts"), {},
            [](const Context& c) {
                const QStringList linked = required(c, "linkedUid", docstore::Op::Equal);
                return std::any_of(linked.begin(), linked.end(),
                    [&](const QString& id) { return id == c.uid() || claims(c, id) || mergesGuest(c, id); });
            },
            {}, {}, {}, {}},

        // Requests land in their target's collection, sent in the sender's
        // own name; the target answers them, the sender may withdraw or
        // supersede their own.
        {QStringLiteral("users/{user}/contactRequests/{request}"),
            [](const Context& c) { return owner(c) || requester(c, c.before()); },
            [](const Context& c) { return owner(c) || filtersOn(c, "requesterId", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return !owner(c) && requester(c, c.after()); },
            [](const Context& c) {
                return (owner(c) && text(c.before(), "requesterId") == text(c.after(), "requesterId"))
                    || (requester(c, c.before()) && requester(c, c.after()));
            },
            [](const Context& c) { return owner(c) || requester(c, c.before()); }, {}},
        {QStringLiteral("users/{user}/relationshipRequests/{request}"),
            [](const Context& c) { return owner(c) || requester(c, c.before()); },
            [](const Context& c) { return owner(c) || filtersOn(c, "requesterId", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return !owner(c) && requester(c, c.after()); },
            [](const Context& c) {
                return (owner(c) && text(c.before(), "requesterId") == text(c.after(), "requesterId"))
                    || (requester(c, c.before()) && requester(c, c.after()));
            },
            [](const Context& c) { return owner(c) || requester(c, c.before()); }, {}},

        // Anyone may leave a notification in another's inbox, in their own
        // name; only the owner reads and tidies it.
        {QStringLiteral("users/{user}/notifications/{notification}"), owner, owner,
            [](const Context& c) { return owner(c) || (!c.uid().isEmpty() && text(c.after(), "senderUid") == c.uid()); },
            owner, owner, {}},

        // Everything else a user keeps (settings, product groups, budget
        // history, game data, ...) is theirs alone.
        {QStringLiteral("users/{user}/**"), owner, owner, owner, owner, owner, {}},

        // A group is its members'. The creator starts it alone; members
        // change its member lists and their own arrangements; its settings,
        // its life-cycle and its administrators are its administrators'.
        {QStringLiteral("groups/{group}"),
            [](const Context& c) {
                if (readsGroup(c.before(), c.uid()))
                    return true;
                // Before the linking takes its place, the account reads the
                // group that invited its guest.
                const QStringList listed = idList(c.before(), "members") + idList(c.before(), "archivedMembers");
                return std::any_of(listed.begin(), listed.end(), [&](const QString& id) { return claims(c, id); });
            },
            [](const Context& c) {
                return filtersOn(c, "members", docstore::Op::ArrayContains, c.uid())
                    || filtersOn(c, "archivedMembers", docstore::Op::ArrayContains, c.uid());
            },
            [](const Context& c) {
                const QStringList admins = idList(c.after(), "admins");
                return text(c.after(), "createdBy") == c.uid() && idList(c.after(), "members") == QStringList {c.uid()}
                    && std::all_of(admins.begin(), admins.end(), [&](const QString& id) { return id == c.uid(); });
            },
            [](const Context& c) {
                if (!movesOnlyOwnOrder(c))
                    return false;
                if (administers(c.before(), c.uid()))
                    return true;
                if (writesGroup(c.before(), c.uid()))
                    return !changesAdminFields(c);
                return takesGuestsPlace(c) || joinsHouseholdLocationGroup(c);
            },
            [](const Context& c) { return administers(c.before(), c.uid()); },
            // Merging an account into another finds the groups of the one it
            // removes; only those the caller reads are answered. No filter
            // can say "groups I am in" about another account's groups.
            [](const Context& c) {
                return !required(c, "members", docstore::Op::ArrayContains).isEmpty()
                    || !required(c, "archivedMembers", docstore::Op::ArrayContains).isEmpty();
            }},

        // Location sharing: members only. A viewer gets their own record and
        // those shared with them now (a list query is answered with exactly
        // those); each member writes their own and may always take it away
        // (leaving the group); the household's owner manages the places and
        // clears the group's records when sharing is turned off.
        {QStringLiteral("groups/{group}/locations/{member}"),
            [](const Context& c) {
                const Map* group = groupOf(c);
                if (!inGroup(group, c.uid()))
                    return false;
                return c.id("member") == c.uid() || locationVisible(c, group, c.before(), c.id("member"));
            },
            {}, writesOwnLocation, writesOwnLocation,
            [](const Context& c) { return c.id("member") == c.uid() || managesGroupPlaces(c); },
            [](const Context& c) { return inGroup(groupOf(c), c.uid()); }},
        {QStringLiteral("groups/{group}/places/{place}"), [](const Context& c) { return inGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return inGroup(groupOf(c), c.uid()); }, managesGroupPlaces, managesGroupPlaces,
            managesGroupPlaces, {}},

        // The activity log is only ever added to, by the member who acted.
        {QStringLiteral("groups/{group}/activity/{entry}"),
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()) && text(c.after(), "actorId") == c.uid(); },
            {}, {}, {}},

        // The agenda: see updatesAgendaItem. Items are proposed in the
        // proposer's own name; day locations, like deleting items, are the
        // administrators'.
        {QStringLiteral("groups/{group}/agenda/{item}"), [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) {
                const Map* group = groupOf(c);
                return writesGroup(group, c.uid()) && text(c.after(), "proposedBy") == c.uid()
                    && (administers(group, c.uid()) || text(c.after(), "status") == u"proposed");
            },
            updatesAgendaItem, [](const Context& c) { return administers(groupOf(c), c.uid()); }, {}},
        {QStringLiteral("groups/{group}/agenda/{item}/comments/{comment}"),
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) {
                return writesGroup(groupOf(c), c.uid()) && text(c.after(), "createdBy") == c.uid()
                    && movesItemCounter(c, 1);
            },
            {}, removesAgendaComment, {}},
        {QStringLiteral("groups/{group}/agenda/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/agenda_day_info/{day}"),
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return administers(groupOf(c), c.uid()); },
            [](const Context& c) { return administers(groupOf(c), c.uid()); },
            [](const Context& c) { return administers(groupOf(c), c.uid()); }, {}},
        {QStringLiteral("groups/{group}/agenda_day_info/**"), {}, {}, {}, {}, {}, {}},

        // An archived group's ledger takes no new expense or payment; what it
        // holds stays its members' to correct or remove. The app refuses
        // first, but a write queued on a computer that had not yet seen the
        // group archived is refused here.
        {QStringLiteral("groups/{group}/expenses/{expense}"), [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()) && !flag(groupOf(c), "archived"); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); }, {}},
        {QStringLiteral("groups/{group}/payments/{payment}"), [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()) && !flag(groupOf(c), "archived"); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); }, {}},

        // A trip group's own records: see the block of trip helpers.
        {QStringLiteral("groups/{group}/trip_profiles/{member}"), tripReadsProfile, tripAdministers, tripWritesProfile,
            tripWritesProfile, tripWritesProfile, {}},
        {QStringLiteral("groups/{group}/trip_profiles/{member}/bookings/{booking}"), tripReadsGroup, tripReadsProfile,
            tripWritesProfile, tripWritesProfile, tripWritesProfile, {}},
        {QStringLiteral("groups/{group}/trip_profiles/{member}/personal_kit/{item}"), tripReadsOwn,
            [](const Context& c) { return tripReadsOwn(c) || tripCleansUpKit(c); }, tripWritesOwn, tripWritesOwn,
            [](const Context& c) { return tripWritesOwn(c) || tripAdministers(c); }, {}},
        {QStringLiteral("groups/{group}/trip_profiles/{member}/medical_data/{doc}"), tripReadsOwn, tripReadsOwn,
            tripWritesOwn, tripWritesOwn, [](const Context& c) { return tripWritesOwn(c) || tripAdministers(c); }, {}},
        {QStringLiteral("groups/{group}/trip_profiles/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/medical_access_log/{entry}"), tripReadsLogEntry, tripListsLog, {}, {},
            tripAdministers, {}},
        {QStringLiteral("groups/{group}/medical_access_log/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/group_bookings/{booking}"), tripReadsGroup, tripReadsGroup,
            [](const Context& c) { return tripAdministers(c) || tripMovesOwnBooking(c); }, tripAdministers,
            tripAdministers, {}},
        {QStringLiteral("groups/{group}/group_bookings/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/trip_info/{doc}"), tripReadsGroup, tripReadsGroup, tripAdministers,
            tripAdministers, tripAdministers, {}},
        {QStringLiteral("groups/{group}/trip_info/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/suggestedKitList/{item}"), tripReadsGroup, tripReadsGroup, tripAdministers,
            tripAdministers, tripAdministers, {}},
        {QStringLiteral("groups/{group}/suggestedKitList/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("groups/{group}/groupKitList/{item}"), tripReadsGroup, tripReadsGroup, tripAddsGroupKit,
            tripTicksGroupKit, tripAdministers, {}},
        {QStringLiteral("groups/{group}/groupKitList/**"), {}, {}, {}, {}, {}, {}},

        // The ledger (expenses with their splits and items, payments) and the
        // group's other records: read by its members and former members,
        // written by its members. Who paid is any member's to record.
        {QStringLiteral("groups/{group}/**"), [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return readsGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); },
            [](const Context& c) { return writesGroup(groupOf(c), c.uid()); }, {}},
        // Splits across groups are looked for by the account they name
        // (linking and merging accounts); each answer is kept only when its
        // group is the caller's, since no filter can say so.
        {QStringLiteral("**/splits"), {}, {}, {}, {}, {},
            [](const Context& c) { return !required(c, "userId", docstore::Op::Equal).isEmpty(); }},

        // Countdown events are their owner's alone (`uid`, set on creation
        // and never moved); they are listed by that filter only. A missing
        // one reads as missing, which tells nobody anything.
        {QStringLiteral("countdownEvents/{event}"),
            [](const Context& c) { return !c.before() || text(c.before(), "uid") == c.uid(); },
            [](const Context& c) { return filtersOn(c, "uid", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return text(c.after(), "uid") == c.uid(); },
            [](const Context& c) { return text(c.before(), "uid") == c.uid() && text(c.after(), "uid") == c.uid(); },
            [](const Context& c) { return text(c.before(), "uid") == c.uid(); }, {}},

        // To-do and idea lists: made in their creator's name; read by their
        // members and, when linked to a group, by its members. A to-do list,
        // its tasks and their comments are changed by its members alone; so
        // is an idea list with its ideas, each added in its author's name,
        // except that an account takes the place of a guest it proves to be.
        {QStringLiteral("todoLists/{list}"), [](const Context& c) { return sharesList(c, c.before()); }, listsQuery,
            [](const Context& c) { return text(c.after(), "createdBy") == c.uid() && placesTodoList(c); },
            [](const Context& c) {
                return writesTodoList(c, c.before()) && text(c.after(), "createdBy") == text(c.before(), "createdBy")
                    && keepsTodoCreator(c) && placesTodoList(c);
            },
            [](const Context& c) { return writesTodoList(c, c.before()); }, {}},
        {QStringLiteral("todoLists/{list}/tasks/{task}/comments/{comment}"),
            [](const Context& c) { return sharesList(c, todoListOf(c)); },
            [](const Context& c) { return sharesList(c, todoListOf(c)); },
            [](const Context& c) { return writesTodoList(c, todoListOf(c)); },
            [](const Context& c) { return writesTodoList(c, todoListOf(c)); }, removesTodoComment, {}},
        {QStringLiteral("todoLists/{list}/**"), [](const Context& c) { return sharesList(c, todoListOf(c)); },
            [](const Context& c) { return sharesList(c, todoListOf(c)); },
            [](const Context& c) { return writesTodoList(c, todoListOf(c)); },
            [](const Context& c) { return writesTodoList(c, todoListOf(c)); },
            [](const Context& c) { return writesTodoList(c, todoListOf(c)); }, {}},
        {QStringLiteral("ideaLists/{list}"),
            [](const Context& c) {
                // Before the linking takes its place, the account reads the
                // list that was made for its guest.
                return sharesList(c, c.before()) || namesClaimedGuest(c, c.before());
            },
            listsQuery,
            [](const Context& c) {
                return text(c.after(), "createdBy") == c.uid() && idList(c.after(), "members").contains(c.uid())
                    && linksOwnGroup(c);
            },
            [](const Context& c) {
                if (writesIdeaList(c, c.before()))
                    return text(c.after(), "createdBy") == text(c.before(), "createdBy") && linksOwnGroup(c);
                return takesGuestsPlace(c);
            },
            [](const Context& c) { return writesIdeaList(c, c.before()); }, {}},
        {QStringLiteral("ideaLists/{list}/ideas/{idea}"),
            [](const Context& c) { return sharesList(c, ideaListOf(c)); },
            [](const Context& c) { return sharesList(c, ideaListOf(c)); },
            [](const Context& c) { return writesIdeaList(c, ideaListOf(c)) && text(c.after(), "addedBy") == c.uid(); },
            [](const Context& c) {
                return writesIdeaList(c, ideaListOf(c)) && text(c.after(), "addedBy") == text(c.before(), "addedBy");
            },
            [](const Context& c) { return writesIdeaList(c, ideaListOf(c)); }, {}},
        {QStringLiteral("ideaLists/{list}/**"), [](const Context& c) { return sharesList(c, ideaListOf(c)); },
            [](const Context& c) { return sharesList(c, ideaListOf(c)); },
            [](const Context& c) { return writesIdeaList(c, ideaListOf(c)); },
            [](const Context& c) { return writesIdeaList(c, ideaListOf(c)); },
            [](const Context& c) { return writesIdeaList(c, ideaListOf(c)); }, {}},

        // Shopping lists and templates with their items: their creator's
        // and their household's members'. A list is deleted by its creator
        // alone; a household template by any of its members. A missing one
        // reads as missing, so the app can say it is gone.
        {QStringLiteral("shoppingLists/{list}"),
            [](const Context& c) { return !c.before() || sharesShopping(c, c.before()); }, shoppingQuery, createsShopping,
            changesShopping, [](const Context& c) { return text(c.before(), "createdBy") == c.uid(); }, {}},
        {QStringLiteral("shoppingLists/{list}/**"),
            sharesListBelow, sharesListBelow, sharesListBelow, sharesListBelow, sharesListBelow, {}},
        {QStringLiteral("shoppingTemplates/{template}"),
            [](const Context& c) { return !c.before() || sharesShopping(c, c.before()); }, shoppingQuery, createsShopping,
            changesShopping, [](const Context& c) { return sharesShopping(c, c.before()); }, {}},
        {QStringLiteral("shoppingTemplates/{template}/**"),
            sharesTemplateBelow, sharesTemplateBelow, sharesTemplateBelow, sharesTemplateBelow, sharesTemplateBelow, {}},

        // A household is its members'. Its owner renames it, revokes
        // invitations, removes members and ends it; members invite and keep
        // the shared features; invitees see the household that invited them
        // and take or refuse their place. A missing household reads as
        // missing, so a stale link is seen for what it is.
        {QStringLiteral("households/{household}"),
            [](const Context& c) {
                const Map* h = c.before();
                if (!h || inHousehold(h, c.uid()) || ownsHousehold(h, c.uid()) || idList(h, "pendingMemberUids").contains(c.uid()))
                    return true;
                const QString email = verifiedEmail(c);
                return !email.isEmpty() && idList(h, "invitedEmails").contains(email);
            },
            [](const Context& c) {
                if (filtersOn(c, "members", docstore::Op::ArrayContains, c.uid()))
                    return true;
                const QString email = verifiedEmail(c);
                return !email.isEmpty() && filtersOn(c, "invitedEmails", docstore::Op::ArrayContains, email);
            },
            [](const Context& c) {
                if (text(c.after(), "createdBy") != c.uid() || idList(c.after(), "members") != QStringList {c.uid()}
                    || !idList(c.after(), "pendingMemberUids").isEmpty() || !idList(c.after(), "invitedEmails").isEmpty())
                    return false;
                // One household at a time.
                const bool listed = listedInAHousehold(c);
                return !listed && !c.incomplete();
            },
            [](const Context& c) {
                if (text(c.after(), "createdBy") != text(c.before(), "createdBy"))
                    return false;
                if (ownsHousehold(c.before(), c.uid()))
                    return ownerStays(c) && addsNoMember(c);
                return changesHouseholdAsOther(c);
            },
            [](const Context& c) { return ownsHousehold(c.before(), c.uid()) || soleMember(c.before(), c.uid()); }, {}},
        {QStringLiteral("households/{household}/**"),
            [](const Context& c) { return inHousehold(householdById(c, c.id("household")), c.uid()); },
            [](const Context& c) { return inHousehold(householdById(c, c.id("household")), c.uid()); },
            [](const Context& c) { return inHousehold(householdById(c, c.id("household")), c.uid()); },
            [](const Context& c) { return inHousehold(householdById(c, c.id("household")), c.uid()); },
            [](const Context& c) { return inHousehold(householdById(c, c.id("household")), c.uid()); }, {}},

        // A net-worth item is its owner's (`userId`); its co-owner reads it
        // and answers the invitation to share it. A co-ownership left for a
        // guest moves to the account the guest becomes, or is merged into.
        {QStringLiteral("netWorthItems/{item}"),
            [](const Context& c) {
                const QString co = text(c.before(), "coOwnerUid");
                return text(c.before(), "userId") == c.uid() || co == c.uid() || claims(c, co) || mergesGuest(c, co);
            },
            [](const Context& c) {
                if (filtersOn(c, "userId", docstore::Op::Equal, c.uid()) || filtersOn(c, "coOwnerUid", docstore::Op::Equal, c.uid()))
                    return true;
                const QStringList co = required(c, "coOwnerUid", docstore::Op::Equal);
                return std::any_of(co.begin(), co.end(), [&](const QString& id) { return claims(c, id) || mergesGuest(c, id); });
            },
            [](const Context& c) { return text(c.after(), "userId") == c.uid(); },
            [](const Context& c) {
                const bool sameOwner = text(c.before(), "userId") == text(c.after(), "userId");
                if (text(c.before(), "userId") == c.uid())
                    return sameOwner;
                // The co-owner answers the invitation and links their copy;
                // everything else reaches the owner as a proposal.
                if (text(c.before(), "coOwnerUid") == c.uid())
                    return onlyChanges(c, {"coOwnerStatus", "coOwnerMirrored", "linkedItemId", "updatedAt"});
                const QString guest = text(c.before(), "coOwnerUid");
                const QString now = text(c.after(), "coOwnerUid");
                return onlyChanges(c, {"coOwnerUid"})
                    && ((now == c.uid() && claims(c, guest)) || (!now.isEmpty() && mergesGuest(c, guest, now)));
            },
            [](const Context& c) { return text(c.before(), "userId") == c.uid(); }, {}},
        {QStringLiteral("netWorthItems/{item}/**"),
            [](const Context& c) {
                const Map* item = c.document(QStringLiteral("netWorthItems/") + c.id("item"));
                return text(item, "userId") == c.uid() || text(item, "coOwnerUid") == c.uid();
            },
            [](const Context& c) {
                const Map* item = c.document(QStringLiteral("netWorthItems/") + c.id("item"));
                return text(item, "userId") == c.uid() || text(item, "coOwnerUid") == c.uid();
            },
            [](const Context& c) { return text(c.document(QStringLiteral("netWorthItems/") + c.id("item")), "userId") == c.uid(); },
            [](const Context& c) { return text(c.document(QStringLiteral("netWorthItems/") + c.id("item")), "userId") == c.uid(); },
            [](const Context& c) { return text(c.document(QStringLiteral("netWorthItems/") + c.id("item")), "userId") == c.uid(); }, {}},

        // A vehicle record is its owner's alone (`uid`, set on creation and
        // never moved), listed by that filter only; it has no subcollections.
        {QStringLiteral("vehicles/{vehicle}"),
            [](const Context& c) { return !c.before() || text(c.before(), "uid") == c.uid(); },
            [](const Context& c) { return filtersOn(c, "uid", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return text(c.after(), "uid") == c.uid(); },
            [](const Context& c) { return text(c.before(), "uid") == c.uid() && text(c.after(), "uid") == c.uid(); },
            [](const Context& c) { return text(c.before(), "uid") == c.uid(); }, {}},
        {QStringLiteral("vehicles/{vehicle}/**"), {}, {}, {}, {}, {}, {}},

        // An expense claim is its creator's alone (`createdBy`, set on
        // creation and never moved), listed by that filter only; its items
        // follow the claim's owner. A missing claim reads as missing.
        {QStringLiteral("expenseClaims/{report}"),
            [](const Context& c) { return !c.before() || text(c.before(), "createdBy") == c.uid(); },
            [](const Context& c) { return filtersOn(c, "createdBy", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return text(c.after(), "createdBy") == c.uid(); },
            [](const Context& c) {
                return text(c.before(), "createdBy") == c.uid() && text(c.after(), "createdBy") == c.uid();
            },
            [](const Context& c) { return text(c.before(), "createdBy") == c.uid(); }, {}},
        {QStringLiteral("expenseClaims/{report}/items/{item}"), ownsExpenseClaim, ownsExpenseClaim, ownsExpenseClaim,
            ownsExpenseClaim, ownsExpenseClaim, {}},
        {QStringLiteral("expenseClaims/{report}/**"), {}, {}, {}, {}, {}, {}},

        // A day's exchange rates are one document for everybody: any user
        // may read it or write it whole in one of its two forms (the last
        // write wins, but never over a complete day with less), none delete it.
        {QStringLiteral("exchangeRates/{day}"), anyone, anyone, cachesRatesDay, cachesRatesDay, {}, {}},
        // A country's statistics are read by every account and refreshed by
        // whichever fetches them, one whole block at a time; none delete them.
        {QStringLiteral("countryStats/{country}"), anyone, anyone, cachesCountryStats, cachesCountryStats, {}, {}},
        // The built-in aisles are seeded once by the first client that finds
        // none, and never changed after.
        {QStringLiteral("systemProductGroups/{group}"), anyone, anyone, seedsBuiltInGroup, seedsBuiltInGroup, {}, {}},
        // The operators' own documents (the key of the older encrypted
        // values among them) are the server's alone: clients are refused,
        // and the server functions read them where a client needs them.
        {QStringLiteral("_config/{document}"), {}, {}, {}, {}, {}, {}},
        // A recipe book's roles: everybody reads who may publish, and only
        // the book's admins change who holds a role, nothing else of it. A
        // missing document has no admins, so its first one comes from the
        // operators (orvello-server --grant-book-admin).
        {QStringLiteral("app_config/cookbook_roles"), anyone, anyone, {}, changesBookRoles, {}, {}},
        {QStringLiteral("app_config/cocktailbook_roles"), anyone, anyone, {}, changesBookRoles, {}, {}},
        // Every user reads the seasonal menus' links; the cocktail book's
        // publishers write them.
        {QStringLiteral("app_config/seasonal_cocktail_links"), anyone, anyone, changesSeasonalLinks, changesSeasonalLinks, {}, {}},
        // Documents the operators maintain, which the app only reads.
        {QStringLiteral("app_config/{document}"), anyone, {}, {}, {}, {}, {}},
        {QStringLiteral("admins/{user}"), owner, {}, {}, {}, {}, {}},

        // Outgoing e-mail: clients add the app's messages to it, the server's
        // mail worker alone reads it.
        {QStringLiteral("mail/{message}"), {}, {}, addsOwnMail, {}, {}, {}},

        // A menu plan and its meals are their owner's alone. A missing plan
        // reads as missing.
        {QStringLiteral("meal_plans/{plan}"),
            [](const Context& c) { return !c.before() || text(c.before(), "ownerId") == c.uid(); },
            [](const Context& c) { return filtersOn(c, "ownerId", docstore::Op::Equal, c.uid()); },
            [](const Context& c) { return text(c.after(), "ownerId") == c.uid(); },
            [](const Context& c) { return text(c.before(), "ownerId") == c.uid() && text(c.after(), "ownerId") == c.uid(); },
            [](const Context& c) { return text(c.before(), "ownerId") == c.uid(); }, {}},
        {QStringLiteral("meal_plans/{plan}/**"), [](const Context& c) { return text(mealPlanOf(c), "ownerId") == c.uid(); },
            [](const Context& c) { return text(mealPlanOf(c), "ownerId") == c.uid(); },
            [](const Context& c) { return text(mealPlanOf(c), "ownerId") == c.uid(); },
            [](const Context& c) { return text(mealPlanOf(c), "ownerId") == c.uid(); },
            [](const Context& c) { return text(mealPlanOf(c), "ownerId") == c.uid(); }, {}},

        // A travel list is its owner's; others read the profile and its
        // countries while the owner has made it public. A missing profile
        // reads as missing.
        {QStringLiteral("travelProfiles/{user}"),
            [](const Context& c) { return !c.before() || readsTravelList(c, c.before()); }, {}, owner, owner, owner, {}},
        {QStringLiteral("travelProfiles/{user}/countries/{country}"),
            [](const Context& c) { return readsTravelList(c, c.document(QStringLiteral("travelProfiles/") + c.id("user"))); },
            [](const Context& c) { return readsTravelList(c, c.document(QStringLiteral("travelProfiles/") + c.id("user"))); },
            owner, owner, owner, {}},
    };
    // The cook book and the cocktail book: one layout, each with its own
    // publishers. A recipe is made in its owner's name and published only
    // by an owner who may publish in its book; its owner deletes it.
    addRecipeBookRows(rows, "recipes");
    addRecipeBookRows(rows, "cocktails");
    return rows;
}

// ---- Deciding ------------------------------------------------------------------

namespace {

// Stands in for the id of the document a List would answer: only a
// {name} or ** segment matches it.
const QString kAnyDocument = QStringLiteral("\x01");

bool matches(const QStringList& pattern, const QStringList& path, QHash<QString, QString>& ids)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& p = pattern[i];
        if (p == u"**" && i == pattern.size() - 1)
            return path.size() > i;
        if (i >= path.size())
            return false;
        if (p.startsWith(u'{') && p.endsWith(u'}')) {
            ids.insert(p.mid(1, p.size() - 2), path[i] == kAnyDocument ? QString() : path[i]);
            continue;
        }
        if (p != path[i])
            return false;
    }
    return pattern.size() == path.size();
}

const AccessPolicy::Check& forOperation(const AccessPolicy::Rule& rule, AccessPolicy::Operation operation)
{
    switch (operation) {
    case AccessPolicy::Operation::Get:
        return rule.get;
    case AccessPolicy::Operation::List:
        return rule.list;
    case AccessPolicy::Operation::Create:
        return rule.create;
    case AccessPolicy::Operation::Update:
        return rule.update;
    case AccessPolicy::Operation::Delete:
        return rule.remove;
    }
    return rule.remove;
}

QString operationName(AccessPolicy::Operation operation)
{
    switch (operation) {
    case AccessPolicy::Operation::Get:
        return QStringLiteral("read");
    case AccessPolicy::Operation::List:
        return QStringLiteral("list");
    case AccessPolicy::Operation::Create:
        return QStringLiteral("create");
    case AccessPolicy::Operation::Update:
        return QStringLiteral("update");
    case AccessPolicy::Operation::Delete:
        return QStringLiteral("delete");
    }
    return {};
}

} // namespace

AccessPolicy::Context::Context(const Caller& caller, const Request& request, const Documents& documents, QHash<QString, QString> ids)
    : caller(caller)
    , request(request)
    , documents_(documents)
    , ids_(std::move(ids))
{
}

const docstore::Map* AccessPolicy::Context::document(const QString& path) const
{
    if (request.batch) {
        if (const auto it = request.batch->sofar.find(path); it != request.batch->sofar.end())
            return it->second ? &*it->second : nullptr;
    }
    const auto it = documents_.find(path);
    if (it != documents_.end())
        return it->second ? &*it->second : nullptr;
    // Only whole document paths of clean segments are ever read for a rule.
    const QStringList segments = path.split(u'/');
    if (segments.size() % 2 == 0
        && std::none_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty() || s == u"." || s == u".."; })
        && !missing_.contains(path))
        missing_ << path;
    return nullptr;
}

const docstore::Map* AccessPolicy::Context::afterBatch(const QString& path) const
{
    if (request.batch) {
        if (const auto it = request.batch->whole.find(path); it != request.batch->whole.end())
            return it->second ? &*it->second : nullptr;
    }
    return document(path);
}

const docstore::Map* AccessPolicy::Context::stored(const QString& path) const
{
    const auto it = documents_.find(path);
    if (it != documents_.end())
        return it->second ? &*it->second : nullptr;
    const QStringList segments = path.split(u'/');
    if (segments.size() % 2 == 0
        && std::none_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty() || s == u"." || s == u".."; })
        && !missing_.contains(path))
        missing_ << path;
    return nullptr;
}

const AccessPolicy::Caller* AccessPolicy::Context::account() const
{
    if (caller.accountKnown)
        return &caller;
    needAccount_ = true;
    return nullptr;
}

std::optional<bool> AccessPolicy::Context::isAccount(const QString& uid) const
{
    if (const auto it = caller.accounts.find(uid); it != caller.accounts.end())
        return *it;
    if (!accountsNeeded_.contains(uid))
        accountsNeeded_ << uid;
    return std::nullopt;
}

const QStringList* AccessPolicy::Context::groupsListing(const QString& uid) const
{
    if (const auto it = caller.groupsListing.find(uid); it != caller.groupsListing.end())
        return &*it;
    if (!membershipsNeeded_.contains(uid))
        membershipsNeeded_ << uid;
    return nullptr;
}

std::optional<bool> AccessPolicy::Context::keepsAsContact(const QString& owner) const
{
    if (const auto it = caller.contactOf.find(owner); it != caller.contactOf.end())
        return *it;
    if (!contactBooksNeeded_.contains(owner))
        contactBooksNeeded_ << owner;
    return std::nullopt;
}

AccessPolicy::AccessPolicy()
    : AccessPolicy(rules())
{
}

AccessPolicy::AccessPolicy(std::vector<Rule> rules)
    : rules_(std::make_shared<const std::vector<Rule>>(std::move(rules)))
{
}

AccessPolicy::Decision AccessPolicy::decideOne(
    const Caller& caller, const Request& request, const QString& path, const Documents& documents, bool forFilter) const
{
    if (caller.uid.isEmpty())
        return {};
    QStringList segments;
    const bool group = request.operation == Operation::List && request.query && request.query->isCollectionGroup();
    if (group) {
        segments = QStringList {QStringLiteral("**"), request.query->collectionGroup};
    } else {
        segments = path.split(u'/');
        // An empty segment ("a//b", "/a") names no document; nothing may
        // match it by accident of a wildcard.
        if (path.isEmpty() || std::any_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty(); }))
            return {};
        if (request.operation == Operation::List)
            segments << kAnyDocument;
    }
    for (const Rule& rule : *rules_) {
        QHash<QString, QString> ids;
        const QStringList pattern = rule.pattern.split(u'/');
        // A collection-group row is only for collection-group queries.
        if (group != (pattern.size() == 2 && pattern.front() == u"**"))
            continue;
        if (!matches(pattern, segments, ids))
            continue;
        const Context context(caller, request, documents, ids);
        const Check& check = forOperation(rule, request.operation);
        if (check && check(context))
            return {Verdict::Allow, {}};
        if (context.incomplete())
            return context.need();
        if (!forFilter && request.operation == Operation::List && rule.filterEach) {
            const Context filtering(caller, request, documents, ids);
            if (rule.filterEach(filtering))
                return {Verdict::FilterEach, {}};
            if (filtering.incomplete())
                return filtering.need();
        }
        return {};
    }
    return {};
}

AccessPolicy::Decision AccessPolicy::decide(const Caller& caller, const Request& request, const Documents& documents) const
{
    return decideOne(caller, request, request.path, documents, false);
}

AccessPolicy::Decision AccessPolicy::filterVerdict(
    const Caller& caller, const docstore::StoredDocument& document, const Documents& documents) const
{
    Request get;
    get.operation = Operation::Get;
    get.path = document.path;
    get.before = document.data;
    return decideOne(caller, get, document.path, documents, true);
}

QString AccessPolicy::guestRecordPath(const QString& profilePath)
{
    const QStringList segments = profilePath.split(u'/');
    if (segments.size() != 2 || segments[0] != u"users" || segments[1].isEmpty())
        return {};
    return QStringLiteral("_server/guests/records/") + segments[1];
}

std::optional<docstore::Map> AccessPolicy::guestRecordAfter(
    const Caller& caller, const Request& write, const std::optional<docstore::Map>& record)
{
    const QString path = guestRecordPath(write.path);
    if (path.isEmpty() || write.path.section(u'/', 1) == caller.uid)
        return std::nullopt;
    const Map* before = write.before ? &*write.before : nullptr;
    const Map* after = write.after ? &*write.after : nullptr;
    const auto address = [](const Map* profile) {
        const QString normalised = text(profile, "emailNormalised").trimmed().toLower();
        return normalised.isEmpty() ? text(profile, "email").trimmed().toLower() : normalised;
    };
    switch (write.operation) {
    case Operation::Create:
        if (record || !isPendingProfile(after))
            return std::nullopt;
        return Map {{QStringLiteral("createdBy"), Value(caller.uid)}, {QStringLiteral("emailNormalised"), Value(address(after))}};
    case Operation::Update: {
        // The maker corrects the address its invitation goes to.
        if (!record || flag(&*record, "deleted") || text(&*record, "createdBy") != caller.uid || !isPendingProfile(before)
            || !isPendingProfile(after) || address(after) == text(&*record, "emailNormalised"))
            return std::nullopt;
        Map changed = *record;
        changed[QStringLiteral("emailNormalised")] = Value(address(after));
        return changed;
    }
    case Operation::Delete: {
        // Kept, so the id is never a new guest's again.
        if ((!record && !isPendingProfile(before)) || (record && flag(&*record, "deleted")))
            return std::nullopt;
        Map gone = record ? *record : Map {};
        gone[QStringLiteral("deleted")] = Value(true);
        return gone;
    }
    default:
        return std::nullopt;
    }
}

std::exception_ptr AccessPolicy::denied(Operation operation, const QString& path)
{
    return std::make_exception_ptr(docstore::StoreError(QStringLiteral("permission-denied"),
        QStringLiteral("Missing or insufficient permissions to %1 %2.")
            .arg(operationName(operation), path.isEmpty() ? QStringLiteral("these documents") : path.left(200))));
}

} // namespace orvello::server
