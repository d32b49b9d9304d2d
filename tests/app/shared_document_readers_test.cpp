// Documents that other accounts write, read field by field with each field
// in turn holding a value of the wrong kind: no reader throws, and each
// reads the field as if it were absent (or, for the strict families, leaves
// the whole document out); the lists go on showing the other documents.

#include "app/features/groups/group_card.h"
#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/group_list_state.h"
#include "app/features/groups/services/group_order.h"
#include "app/features/location/models/group_place.h"
#include "app/features/location/models/member_location.h"
#include "app/features/location/repositories/location_repository.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_task.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/contact_request.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/models/household.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/group_picker_dialog.h"

#include "tests/support/app_fixture.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shared_document_readers_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The readers are tested against this one moment. SetUp pins the clock to it and at() counts days
// from it, so the stored times do not drift with the day the tests run.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);

Value at(int daysFromNow) { return docstore::Timestamp::fromDateTime(kNow.addDays(daysFromNow)); }

Value texts(std::initializer_list<const char*> items)
{
    Array out;
    for (const char* item : items)
        out.emplace_back(item);
    return out;
}

// Kinds as a writer sees them: an integer and a fraction are both numbers.
enum class Kind { null, flag, number, text, time, list, map, other };

// An integer and a fraction both give Kind::number, so the number 7 is not a wrong value for a
// share of 6.25. A value that matches no check, such as a request for a server time, ends as
// Kind::other.
Kind kindOf(const Value& v)
{
    if (v.isNull())
        return Kind::null;
    if (v.isBool())
        return Kind::flag;
    if (v.isNumber())
        return Kind::number;
    if (v.isString())
        return Kind::text;
    if (v.isTimestamp())
        return Kind::time;
    if (v.isArray())
        return Kind::list;
    if (v.isMap())
        return Kind::map;
    return Kind::other;
}

// What another client might have put in any field; none of the texts is a
// date, a number or a known name.
const std::vector<std::pair<const char*, Value>>& wrongValues()
{
    static const std::vector<std::pair<const char*, Value>> values = {
        {"text", Value("not what was meant")},
        {"number", Value(qint64(7))},
        {"flag", Value(true)},
        {"time", at(-400)},
        {"list", Value(Array {Value(qint64(1)), Value("two")})},
        {"map", Value(Map {{s("k"), Value(qint64(1))}})},
        {"null", Value()},
    };
    return values;
}

// `data` with the value at `path` ("a", "a.b", "a.0.b") replaced, or removed
// when `value` is none.
Map replaced(const Map& data, const QStringList& path, const std::optional<Value>& value);

// Goes one step down and hands back a changed copy of the inner value. A map goes back to
// replaced(); anything else is taken as a list whose next step is an index. For "subtasks.0.title"
// it first gets the list with the steps "0" and "title", then the map at index 0 with "title"
// alone. The index has to exist, as nothing checks its range.
Value replacedIn(const Value& inner, const QStringList& path, const std::optional<Value>& value)
{
    if (inner.isMap())
        return replaced(inner.toMap(), path, value);
    Array list = inner.toArray();
    const auto i = std::size_t(path.front().toInt());
    if (path.size() == 1) {
        // Removing an element closes the gap, so the elements behind it move up by one and no null
        // is left in its place.
        if (value)
            list[i] = *value;
        else
            list.erase(list.begin() + std::ptrdiff_t(i));
    } else {
        list[i] = replacedIn(list[i], path.mid(1), value);
    }
    return list;
}

// Works on a copy, so one sample can serve for every path and every wrong value. An empty optional
// removes the key, while an optional holding a null Value keeps the key and stores null. The path
// must not be empty, and each step before the last must already exist in the data.
Map replaced(const Map& data, const QStringList& path, const std::optional<Value>& value)
{
    Map out = data;
    if (path.size() == 1) {
        if (value)
            out[path.front()] = *value;
        else
            out.erase(path.front());
    } else {
        out[path.front()] = replacedIn(data.at(path.front()), path.mid(1), value);
    }
    return out;
}

// Follows the same kind of path as replaced(), but only reads. The test uses it to learn which
// kind a field properly has: "memberRates.ann.value" in the group sample leads to 200, a number.
// The path must exist.
Value valueAt(const Map& data, const QStringList& path)
{
    Value v = data.at(path.front());
    for (const QString& step : path.mid(1))
        v = v.isMap() ? Value(v.toMap().at(step)) : Value(v.toArray().at(std::size_t(step.toInt())));
    return v;
}

// A reader behind one interface: whether a document gives a record, and
// whether two documents give the same one.
struct Reader {
    // The records of the families have different types. Both functions take plain documents and
    // keep the record type inside, so one loop can test them all.
    std::function<bool(const Map&)> reads;
    std::function<bool(const Map&, const Map&)> same;
};

// Read must return an optional whose content can be compared. Two empty optionals are equal, so
// two documents that are both left out count as the same. A family whose reader cannot refuse a
// document wraps its result in std::optional.
template <typename Read>
Reader reader(Read read)
{
    return {[read](const Map& m) { return read(m).has_value(); },
        [read](const Map& a, const Map& b) { return read(a) == read(b); }};
}

// How strictly a damaged document is judged. The first value demands the same result as the
// expected document gives; the second also accepts that the reader gives no record at all.
enum class OnDamage {
    // The field reads as its default, the rest of the document as stored.
    readsAsAbsent,
    // Either that, or the whole document is left out rather than shown
    // (and later rewritten) with invented values.
    readsAsAbsentOrIsLeftOut,
};

// One kind of document with a complete sample and the reader to test on it. A new family needs
// only the first three fields: it is then held to the strict rule, with its top-level keys tested
// and no exceptions. Nested paths and the keys of unreadableReadsAs are written with dots, and a
// nested path must lead to a value in the sample.
struct Family {
    const char* name;
    Map sample;
    Reader read;
    OnDamage onDamage = OnDamage::readsAsAbsent;
    // Paths inside the fields, checked besides the top-level keys.
    std::vector<const char*> nested = {};
    // Fields whose unreadable value reads as this rather than as absent.
    std::map<QString, Value> unreadableReadsAs = {};
};

// "subtasks.0.title" becomes the steps "subtasks", "0" and "title". A key that itself holds a dot
// would be cut apart, so sample keys must not contain one.
QStringList pathOf(const QString& dotted) { return dotted.split(u'.'); }

// A record as written, less the server times its writer asks for, which
// never compare equal.
Map written(Map data)
{
    // Only the top level is searched; a server time inside a nested map would stay.
    std::erase_if(data, [](const auto& entry) { return entry.second.isTransform(); });
    return data;
}

class SharedDocumentReaders : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        // The fixed time is undone here so that it does not carry over into other tests of the
        // same binary. The order mirrors SetUp, where the base fixture comes first.
        Clock::reset();
        AppFixture::TearDown();
    }

    // Wraps the data as if it had been fetched, without writing it to the store. The path matters
    // only for the reference the snapshot carries.
    docstore::DocumentSnapshot snapshot(const QString& path, const Map& data)
    {
        return docstore::DocumentSnapshot(store().doc(path), data);
    }

    // The creator is ann but the only admin is ben. Read as ann, a reader that fell back to the
    // creator when the admins are unreadable would make her an admin and so differ from the
    // expected document.
    Map groupSample() const
    {
        return {
            {s("name"), Value("Flat")},
            {s("type"), Value("trip")},
            {s("members"), texts({"ann", "ben"})},
            {s("admins"), texts({"ben"})},
            {s("createdBy"), Value("ann")},
            {s("archived"), Value(false)},
            {s("currencies"), texts({"EUR", "GBP"})},
            {s("defaultExchangeRates"), Map {{s("GBP"), Value(1.17)}, {s("USD"), Value(0.92)}}},
            {s("tripStartDate"), at(3)},
            {s("tripEndDate"), at(10)},
            {s("hiddenFeatures"), texts({"todo"})},
            {s("enabledCategories"), texts({"FOOD_GROCERIES"})},
            {s("balanceDisplay"), Value("tabs")},
            {s("splitExcludedMembers"), texts({"ben"})},
            {s("sortOrder"), Value(qint64(2))},
            {s("memberRates"),
                Map {{s("ann"),
                    Map {{s("type"), Value("budgetCap")}, {s("value"), Value(qint64(200))},
                        {s("overflowMode"), Value("specific")}, {s("overflowUid"), Value("ben")}}}}},
        };
    }

    // The group readers capture this to build snapshots, so the families must not outlive the
    // fixture. Each entry gives name, sample and reader, then where needed the rule for damage,
    // the nested paths and the values that unreadable fields read as.
    std::vector<Family> families()
    {
        const QString ann = s("ann");
        std::vector<Family> out;
        out.push_back({"group, as My Groups and the group screens read it", groupSample(),
            reader([this, ann](const Map& m) {
                // Four readers look at the same document, and their results are compared as one
                // tuple. Damage to a field therefore passes only if the card, the member rates,
                // the split exclusions and the sort order all come out as expected.
                return std::optional(std::tuple(GroupCardData::read(snapshot(s("groups/g"), m), ann),
                    GroupRepository::memberRatesFromData(m), GroupRepository::splitExcludedFromData(m),
                    group_order::sortOrderFor(m, ann)));
            }),
            OnDamage::readsAsAbsent,
            {"defaultExchangeRates.GBP", "memberRates.ann", "memberRates.ann.type", "memberRates.ann.value",
                "memberRates.ann.overflowMode", "memberRates.ann.overflowUid"},
            // Who may administer is never guessed: not the creator, nobody.
            {{s("admins"), texts({"somebody else"})}}});
        // The picker works on a whole query result, so the document is wrapped as a result of one.
        // An empty list means the group was left out, which becomes an empty optional. Otherwise
        // the five values of the tuple decide whether two results are the same.
        out.push_back({"group, as the group picker reads it", groupSample(), reader([this](const Map& m) {
            const docstore::QuerySnapshot one({snapshot(s("groups/g"), m)}, {});
            const std::vector<PickableGroup> groups = pickableGroupsFrom(one);
            using Picked = std::tuple<QString, QString, QStringList, qint64, QString>;
            if (groups.empty())
                return std::optional<Picked>();
            const PickableGroup& g = groups.front();
            return std::optional(Picked(g.id, g.name, g.members, g.sortOrder, g.type));
        }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        out.push_back({"expense",
            {{s("houseId"), Value("g")}, {s("title"), Value("Taxi")}, {s("totalAmount"), Value(12.5)},
                {s("paidBy"), Value("ann")}, {s("expenseDate"), at(-2)}, {s("roundingPolicy"), Value("firstUser")},
                {s("currencyCode"), Value("EUR")}, {s("exchangeRate"), Value(0.85)},
                {s("category"), Value("FOOD_GROCERIES")}, {s("recurrence"), Value("monthly")},
                {s("nextDueDate"), at(28)}, {s("isPrivate"), Value(false)},
                {s("receiptStoragePath"), Value("receipts/r1.jpg")}, {s("receiptContentType"), Value("image/jpeg")},
                {s("notes"), Value("airport")}, {s("detailsWithheld"), Value(false)}},
            reader([](const Map& m) {
                // The expense is read and turned back into a document, so two records count as the
                // same when they would be written alike. The withheld flag is compared beside
                // that, which makes it count whether or not toFirestore writes it.
                const Expense e = Expense::fromFirestore(s("e1"), m);
                return std::optional(std::pair(written(e.toFirestore()), e.detailsWithheld));
            }),
            OnDamage::readsAsAbsent, {},
            // Unreadable, the flag cannot say the owner wanted it shown.
            {{s("isPrivate"), Value(true)}}});
        out.push_back({"expense split",
            {{s("expenseItemId"), Value("e1")}, {s("userId"), Value("ben")}, {s("shareAmount"), Value(6.25)}},
            reader([](const Map& m) { return std::optional(ExpenseSplit::fromFirestore(s("x1"), m).toFirestore()); })});
        out.push_back({"payment",
            {{s("houseId"), Value("g")}, {s("fromUserId"), Value("ben")}, {s("toUserId"), Value("ann")},
                {s("amount"), Value(qint64(20))}, {s("date"), at(-1)},
                {s("allocations"), Map {{s("e1"), Value(5.5)}, {s("e2"), Value(qint64(2))}}},
                {s("paymentMethod"), Value("cash")}, {s("receiptStoragePath"), Value("receipts/p1.png")},
                {s("receiptContentType"), Value("image/png")}, {s("currency"), Value("EUR")}},
            reader([](const Map& m) { return std::optional(Payment::fromFirestore(s("p1"), m).toFirestore()); }),
            OnDamage::readsAsAbsent, {"allocations.e1"}});
        out.push_back({"activity",
            {{s("type"), Value("paymentAdded")}, {s("actorId"), Value("ben")}, {s("description"), Value("paid")},
                {s("timestamp"), at(-1)}, {s("expenseId"), Value("e1")}, {s("paymentId"), Value("p1")},
                {s("isPrivate"), Value(false)}},
            reader([](const Map& m) {
                // The time is compared straight from the record, because written() drops any field
                // that toFirestore leaves to the server.
                const GroupActivity a = GroupActivity::fromFirestore(s("a1"), m);
                return std::optional(std::pair(written(a.toFirestore()), a.timestamp));
            }),
            OnDamage::readsAsAbsent, {}, {{s("isPrivate"), Value(true)}}});
        out.push_back({"household",
            {{s("name"), Value("Home")}, {s("createdBy"), Value("ann")}, {s("members"), texts({"ann", "ben"})},
                {s("pendingMemberUids"), texts({"cat"})}, {s("invitedEmails"), texts({"dan@example.org"})},
                {s("budgetLimits"), Map {{s("food"), Value(qint64(300))}}},
                {s("plannedSpend"), Map {{s("food"), Value(120.5)}}}, {s("billSplitGroupId"), Value("g")},
                {s("locationGroupId"), Value("loc")}, {s("createdAt"), at(-30)}},
            reader([](const Map& m) {
                // Filled by the call if at all and then dropped: only the households themselves
                // are compared here.
                QStringList wrong;
                return std::optional(Household::fromJson(s("h"), m, &wrong));
            })});
        // The colour value is 4280391411, more than a signed 32-bit integer can hold, hence the
        // 64-bit type.
        out.push_back({"to-do list",
            {{s("name"), Value("Chores")}, {s("description"), Value("weekly")}, {s("createdBy"), Value("ann")},
                {s("householdId"), Value("h")}, {s("colorValue"), Value(qint64(0xFF2196F3))},
                {s("sortOrder"), Value(qint64(3))}, {s("createdAt"), at(-5)}, {s("members"), texts({"ann", "ben"})},
                {s("linkedGroupId"), Value("g")}, {s("isTemplate"), Value(false)}},
            reader([](const Map& m) { return TodoList::fromJson(s("l1"), m); })});
        // The nested paths reach into a map within a list (subtasks) and into a plain map
        // (recurrence). Damage there may cost the whole task, but if the task is still read, it
        // must equal one without that nested field.
        out.push_back({"to-do task",
            {{s("title"), Value("Bins")}, {s("description"), Value("green one")}, {s("status"), Value("in_progress")},
                {s("priority"), Value("asap")}, {s("startByDate"), at(1)}, {s("completeByDate"), at(2)},
                {s("sortOrder"), Value(qint64(1))}, {s("createdAt"), at(-3)}, {s("archived"), Value(false)},
                {s("estimatedMinutes"), Value(qint64(30))}, {s("trackedSeconds"), Value(qint64(60))},
                {s("timerStartedAt"), at(0)},
                {s("subtasks"),
                    Array {Value(Map {{s("id"), Value("s1")}, {s("title"), Value("Sort")}, {s("completed"), Value(false)},
                        {s("sortOrder"), Value(qint64(0))}, {s("assignedTo"), Value("ben")}})}},
                {s("recurrence"),
                    Map {{s("type"), Value("weekly")}, {s("interval"), Value(qint64(2))},
                        {s("weekdays"), Array {Value(qint64(1)), Value(qint64(3))}}}},
                {s("completedAt"), at(-1)}, {s("assignedTo"), Value("ben")}, {s("deleted"), Value(false)},
                {s("deletedAt"), at(-1)}, {s("commentCount"), Value(qint64(2))},
                {s("linkedAgendaGroupId"), Value("g")}, {s("linkedAgendaItemId"), Value("i1")}},
            reader([](const Map& m) { return TodoTask::fromJson(s("t1"), m, s("l1")); }),
            OnDamage::readsAsAbsentOrIsLeftOut,
            {"subtasks.0.title", "subtasks.0.completed", "subtasks.0.sortOrder", "recurrence.type",
                "recurrence.interval", "recurrence.weekdays"}});
        out.push_back({"shopping list",
            {{s("name"), Value("Weekly shop")}, {s("shopName"), Value("Corner shop")}, {s("createdBy"), Value("ann")},
                {s("period"), Value("monthly")}, {s("status"), Value("archived")}, {s("groupName"), Value("Flat")},
                {s("householdId"), Value("h")}, {s("totalCost"), Value(23.5)}, {s("itemCount"), Value(qint64(4))},
                {s("tickedCount"), Value(qint64(1))}, {s("createdAt"), at(-7)}, {s("archivedAt"), at(-1)},
                {s("templateId"), Value("t1")}, {s("groupId"), Value("g")}},
            reader([](const Map& m) { return ShoppingList::fromJson(s("sl"), m); }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        out.push_back({"shopping item",
            {{s("name"), Value("Milk")}, {s("itemCount"), Value(qint64(2))}, {s("size"), Value(1.5)},
                {s("sizeUnit"), Value("l")}, {s("notes"), Value("semi")}, {s("barcode"), Value("5000")},
                {s("ticked"), Value(true)}, {s("sortOrder"), Value(qint64(4))}, {s("imageUrl"), Value("img/milk.png")}},
            reader([](const Map& m) { return ShoppingListItem::fromJson(s("si"), m); }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        // Tests three depths: the top-level fields, a line of the address map, and the entries of
        // a map inside the list of handles. The contact is compared by the document it would be
        // written as.
        out.push_back({"contact",
            {{s("linkedUid"), Value("ben")}, {s("displayName"), Value("Ben")}, {s("fullName"), Value("Ben Old")},
                {s("email"), Value("ben@example.org")}, {s("phoneNumber"), Value("0123")},
                {s("homeAddress"), Map {{s("line1"), Value("1 Road")}, {s("city"), Value("Leeds")}}},
                {s("whatsappNumber"), Value("0456")},
                {s("messagingHandles"), Array {Value(Map {{s("platform"), Value("signal")}, {s("handle"), Value("@ben")}})}},
                {s("birthdayDay"), Value(qint64(3))}, {s("birthdayMonth"), Value(qint64(4))},
                {s("birthYear"), Value(qint64(1990))}, {s("photoUrl"), Value("p/ben.jpg")}, {s("company"), Value("Acme")},
                {s("jobTitle"), Value("Chef")}, {s("department"), Value("Food")}, {s("website"), Value("ben.example")},
                {s("relationship"), Value("partner")}, {s("tags"), texts({"friend"})}, {s("notes"), Value("n")},
                {s("preferredContactMethod"), Value("phone")}, {s("timeZone"), Value("Europe/London")},
                {s("invitedAt"), at(-20)}, {s("contactStatus"), Value("accepted")},
                {s("contactRequestId"), Value("r1")}, {s("relationshipRequestStatus"), Value("pending")},
                {s("archived"), Value(true)}, {s("archivedAt"), at(-2)}, {s("createdAt"), at(-40)},
                {s("updatedAt"), at(-2)}},
            reader([](const Map& m) { return std::optional(Contact::fromJson(m, s("c1")).toJson()); }),
            OnDamage::readsAsAbsent, {"homeAddress.line1", "messagingHandles.0.handle", "messagingHandles.0.platform"}});
        out.push_back({"contact request",
            {{s("requesterId"), Value("ben")}, {s("requesterName"), Value("Ben")},
                {s("requesterContactId"), Value("c1")}, {s("requesterPhotoUrl"), Value("p/ben.jpg")},
                {s("requesterEmail"), Value("ben@example.org")}},
            reader([](const Map& m) { return std::optional(ContactRequest::fromFirestore(s("r1"), m)); })});
        // Shared by the next two families, which judge it differently. fromJson has to give the
        // expected record for any damage, while tryFromJson may also refuse the notification.
        const Map notice = {{s("type"), Value("contact_request")}, {s("title"), Value("Ben")},
            {s("body"), Value("wants to connect")}, {s("isRead"), Value(true)}, {s("isArchived"), Value(true)},
            {s("isDeleted"), Value(true)}, {s("deletedAt"), at(-1)}, {s("archivedAt"), at(-2)},
            {s("createdAt"), at(-3)}, {s("data"), Map {{s("requesterUid"), Value("ben")}}},
            {s("senderUid"), Value("ben")}};
        out.push_back({"notification", notice,
            reader([](const Map& m) { return std::optional(AppNotification::fromJson(s("n1"), m)); })});
        out.push_back({"notification, as the message centre lists it", notice,
            reader([](const Map& m) { return AppNotification::tryFromJson(s("n1"), m, {}); }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        // Sharing runs from a day before the fixed time to a day after it, so the fixed time lies
        // inside the sharing period.
        out.push_back({"member location",
            {{s("uid"), Value("ben")}, {s("lat"), Value(51.5)}, {s("lng"), Value(-0.12)}, {s("accuracy"), Value(qint64(12))},
                {s("sharingEnabled"), Value(true)}, {s("shareWithUids"), texts({"ann"})}, {s("shareFrom"), at(-1)},
                {s("shareUntil"), at(1)}, {s("updatedAt"), at(0)}, {s("displayName"), Value("Ben")},
                {s("photoUrl"), Value("p/ben.jpg")}},
            reader([](const Map& m) { return MemberLocation::fromFirestore(s("ben"), m); }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        // The latitude is an integer and the longitude a fraction. As the undamaged sample has to
        // be readable, the reader must accept a whole number as a coordinate.
        out.push_back({"place",
            {{s("name"), Value("Home")}, {s("lat"), Value(qint64(1))}, {s("lng"), Value(2.5)},
                {s("radiusMetres"), Value(qint64(150))}, {s("notifyOnArrival"), Value(false)},
                {s("createdBy"), Value("ann")}, {s("createdAt"), at(-9)}},
            reader([](const Map& m) { return GroupPlace::fromFirestore(s("pl"), m); }),
            OnDamage::readsAsAbsentOrIsLeftOut});
        return out;
    }
};

// Takes every family, every path in it and every value of another kind. The damaged document is
// compared with an expected one, not with a fixed record, so the reader's own handling of a
// missing field sets the standard. The title of the expense is a text, for example, so the text is
// skipped and the other six values are tried.
TEST_F(SharedDocumentReaders, AFieldOfTheWrongKindNeverThrowsAndReadsAsItsDefault)
{
    for (const Family& family : families()) {
        SCOPED_TRACE(family.name);
        bool sampleReads = false;
        // The undamaged sample must give a record first. Without this, a reader that refused
        // everything would pass in the families where a document may be left out.
        ASSERT_NO_THROW(sampleReads = family.read.reads(family.sample));
        ASSERT_TRUE(sampleReads);

        QStringList paths;
        for (const auto& [key, value] : family.sample)
            paths << key;
        for (const char* path : family.nested)
            paths << QString::fromLatin1(path);

        for (const QString& dotted : paths) {
            const QStringList path = pathOf(dotted);
            const Kind stored = kindOf(valueAt(family.sample, path));
            for (const auto& [wrongName, wrong] : wrongValues()) {
                // A value of the right kind is no damage, even if its content is odd, so it is not
                // tried.
                if (kindOf(wrong) == stored)
                    continue;
                SCOPED_TRACE((dotted + QStringLiteral(" holding a ") + QString::fromLatin1(wrongName)).toStdString());
                const Map damaged = replaced(family.sample, path, wrong);
                // Null is absent to every reader.
                const auto special = family.unreadableReadsAs.find(dotted);
                // Usually the expected document simply lacks the field. For a field listed in
                // unreadableReadsAs it holds the listed value instead: an expense whose isPrivate
                // is the text must read like one with isPrivate true. If the field holds null, it
                // is removed even then.
                const Map expected = special != family.unreadableReadsAs.end() && !wrong.isNull()
                    ? replaced(family.sample, path, special->second)
                    : replaced(family.sample, path, std::nullopt);
                // Both start as false, so when the reader throws, the check below fails as well
                // and cannot pass on a result left from an earlier round.
                bool same = false;
                bool leftOut = false;
                EXPECT_NO_THROW({
                    same = family.read.same(damaged, expected);
                    leftOut = !family.read.reads(damaged);
                });
                if (family.onDamage == OnDamage::readsAsAbsent)
                    EXPECT_TRUE(same);
                else
                    EXPECT_TRUE(same || leftOut);
            }
        }
    }
}

// My Groups, with one group that another member's client damaged among the
// user's others.
class DamagedGroupInTheList : public SharedDocumentReaders {
protected:
    void SetUp() override
    {
        SharedDocumentReaders::SetUp();
        // Comes before the groups are stored, because group() and the damaged fields use this id
        // as the member and admin.
        me_ = signUp(s("ann@example.org")).uid;
        put(s("groups/good1"), group("Flat", 0));
        Map damaged = group("Lisbon", 1);
        // Six fields are damaged, while name, type, members and sort order stay readable, so the
        // group can still be listed. The admins are a map with the user's own id as a key, which
        // must not pass for membership of the list. The member rates are a proper map whose entry
        // is of the wrong kind.
        damaged[s("currencies")] = Value("EUR");
        damaged[s("defaultExchangeRates")] = Value(Array {Value(1.2)});
        damaged[s("admins")] = Value(Map {{me_, Value(true)}});
        damaged[s("tripStartDate")] = Value("next spring");
        damaged[s("enabledCategories")] = Value(qint64(3));
        damaged[s("memberRates")] = Value(Map {{me_, Value("half")}});
        put(s("groups/damaged"), damaged);
        put(s("groups/good2"), group("Allotment", 2));
    }
    void TearDown() override
    {
        // The screen is a child of window_, which lives until the fixture is destroyed. It is
        // deleted here so that it goes before the base fixture is taken down. In a test that made
        // no screen the pointer is null and nothing happens.
        delete screen_;
        SharedDocumentReaders::TearDown();
    }

    Map group(const char* name, qint64 order) const
    {
        return {{s("name"), Value(name)}, {s("type"), Value("home")}, {s("members"), Array {Value(me_)}},
            {s("admins"), Array {Value(me_)}}, {s("sortOrder"), Value(order)}};
    }

    QString me_;
    QWidget window_;
    QPointer<GroupListScreen> screen_;
};

TEST_F(DamagedGroupInTheList, MyGroupsShowsEveryGroupWithTheDamagedFieldsAsDefaults)
{
    screen_ = new GroupListScreen;
    screen_->setParent(&window_);
    window_.resize(480, 900);
    screen_->resize(480, 900);
    window_.show();
    screen_->show();
    // The list view can be up before its cards are, so each card is waited for separately
    // afterwards.
    ASSERT_TRUE(waitUntil([this] { return screen_->state().listView() == GroupListScreenState::ListView::list; }));
    for (const char* id : {"good1", "damaged", "good2"})
        EXPECT_TRUE(waitUntil([this, id] { return screen_->card(QString::fromLatin1(id)) != nullptr; })) << id;

    const std::optional<docstore::DocumentSnapshot> doc = screen_->state().latest(s("damaged"));
    ASSERT_TRUE(doc);
    GroupCardData card;
    ASSERT_NO_THROW(card = GroupCardData::read(*doc, me_));
    EXPECT_EQ(card.name, s("Lisbon"));
    // The single text "EUR" is not taken as a list of one; the default currency shows instead.
    EXPECT_EQ(card.currencies, QStringList {s("GBP")});
    EXPECT_TRUE(card.exchangeRates.empty());
    EXPECT_FALSE(card.isAdmin);
    EXPECT_FALSE(card.tripStart);
    EXPECT_FALSE(card.enabledCategories);
    // The only entry is the text "half", so nothing is left once it is dropped.
    EXPECT_TRUE(GroupRepository::memberRatesFromData(doc->data()).empty());
}

TEST_F(DamagedGroupInTheList, TheGroupPickerOffersTheOthers)
{
    // The three stored groups are fetched, and a fourth is added only to the result. Its members
    // are a text, which leaves it out. Lisbon is damaged too, but its members can be read, so it
    // stays. The expected names follow the sort orders 0, 1 and 2; by alphabet, Allotment would
    // come first.
    const docstore::QuerySnapshot mine = await(store().collection(s("groups")).get());
    Map unreadable = group("Broken", 0);
    unreadable[s("members")] = Value("everyone");
    std::vector<docstore::DocumentSnapshot> docs = mine.docs();
    docs.push_back(snapshot(s("groups/broken"), unreadable));
    std::vector<PickableGroup> offered;
    ASSERT_NO_THROW(offered = pickableGroupsFrom(docstore::QuerySnapshot(docs, {})));
    QStringList names;
    for (const PickableGroup& g : offered)
        names << g.name;
    EXPECT_EQ(names, (QStringList {s("Flat"), s("Lisbon"), s("Allotment")}));
}

// One good and one damaged record in each of two live lists. The sharing flag of cat is the text
// "yes" and the latitude of Pool is a text, so only ben and Park may arrive, and neither stream
// may report an error.
TEST_F(SharedDocumentReaders, TheLiveLocationListsLeaveADamagedRecordOutAndShowTheOthers)
{
    const QString members[] = {s("ann"), s("ben"), s("cat")};
    Array memberList;
    for (const QString& m : members)
        memberList.emplace_back(m);
    put(s("groups/loc"), Map {{s("members"), memberList}, {s("createdBy"), Value("ann")}});
    for (const char* uid : {"ben", "cat"}) {
        Map record = {{s("uid"), Value(uid)}, {s("lat"), Value(51.5)}, {s("lng"), Value(-0.1)},
            {s("accuracy"), Value(qint64(10))}, {s("sharingEnabled"), Value(true)}, {s("shareFrom"), at(-1)},
            {s("shareUntil"), at(1)}, {s("updatedAt"), at(0)}};
        if (QLatin1String(uid) == QLatin1String("cat"))
            record[s("sharingEnabled")] = Value("yes");
        put(s("groups/loc/locations/") + QString::fromLatin1(uid), record);
    }
    put(s("groups/loc/places/p1"),
        Map {{s("name"), Value("Park")}, {s("lat"), Value(1.0)}, {s("lng"), Value(2.0)}, {s("createdAt"), at(-2)}});
    put(s("groups/loc/places/p2"),
        Map {{s("name"), Value("Pool")}, {s("lat"), Value("north")}, {s("lng"), Value(2.0)}, {s("createdAt"), at(-1)}});

    const LocationRepository repo(s("loc"), [] { return s("ann"); });
    // Empty until the first answer, which tells "nothing has come yet" apart from "an empty list
    // came". The callbacks write to these by reference, so they are declared before the
    // subscriptions and outlive them.
    std::optional<QStringList> seen;
    std::optional<QStringList> places;
    std::optional<QString> error;
    const auto onError = [&](const docstore::StoreError& e) { error = e.code(); };
    LocationSubscription locations = repo.streamLocations(
        [&](const QList<MemberLocation>& list) {
            // Starts afresh on each delivery, so a second one replaces the names and does not add
            // to them.
            seen = QStringList {};
            for (const MemberLocation& m : list)
                *seen << m.uid;
        },
        onError);
    LocationSubscription placeList = repo.streamPlaces(
        [&](const QList<GroupPlace>& list) {
            places = QStringList {};
            for (const GroupPlace& p : list)
                *places << p.name;
        },
        onError);
    // An error ends the wait too, so the test fails at once with the check below and does not run
    // into the time limit.
    ASSERT_TRUE(waitUntil([&] { return (seen && places) || error; }));
    EXPECT_FALSE(error);
    // If the wait ended with an error, this may still be empty; value_or then gives an empty list,
    // and the check fails without reading a missing value.
    EXPECT_EQ(seen.value_or(QStringList {}), QStringList {s("ben")});
    EXPECT_EQ(places.value_or(QStringList {}), QStringList {s("Park")});
}

} // namespace

} // namespace shared_document_readers_test
