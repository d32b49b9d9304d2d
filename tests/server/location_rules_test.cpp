/*
 * Asks a default-constructed access policy who may read, list, write and delete a group's location
 * records and places, and who may join the group, with no server running. Each test builds a table
 * of cases with request() and list(), and expectAll() passes each case to decide(). There the
 * policy names the documents it lacks, and the fixture looks them up in stored_ until a verdict
 * comes. Because request() copies a document's present state out of stored_, a test that changes
 * the stored world has to do so before it builds its table.
 */
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace location_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// An empty list gives an empty array, not a missing field; as shareWithUids it means sharing with
// every member of the group.
Value ids(std::initializer_list<const char*> list)
{
    docstore::Array out;
    for (const char* id : list)
        out.push_back(Value(id));
    return Value(out);
}

// The later two constants are computed from kFrom, so it has to be defined first. The window runs
// from 1700000000 to 1700003600, and kInside is 1700000060, the moment a request carries unless a
// test names another.
const QDateTime kFrom = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
const QDateTime kUntil = kFrom.addSecs(3600);
const QDateTime kInside = kFrom.addSecs(60);

Value at(const QDateTime& t) { return Value(docstore::Timestamp::fromDateTime(t)); }

// Builds a whole record, since a write carries the complete new document and not just the changed
// fields. With on set to false the window still covers kInside, so only the switch closes such a
// record.
Map sharing(Value shareWith, bool on = true)
{
    return Map {{q("sharingEnabled"), Value(on)}, {q("shareWithUids"), std::move(shareWith)}, {q("shareFrom"), at(kFrom)},
        {q("shareUntil"), at(kUntil)}, {q("lat"), Value(51.5)}, {q("lng"), Value(-0.12)}};
}

struct Case {
    const char* who;
    const char* what;
    // A list request points into the fixture's query_, so a case must not outlive the fixture that
    // built it.
    AccessPolicy::Request request;
    V expected;
};

// Olga owns household h, whose location group "loc" holds her, Mia and Pia.
// Mia shares with Olga only, Pia with every member, Ned (who left the group)
// with everyone; Nora is in neither; Sam owns another household, which he
// pointed at Olga's group.
class LocationRules : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so what one test changes in stored_ does not
    // reach the next. Nora and Ned have no users document, which decide() hands to the policy as
    // missing.
    LocationRules()
    {
        stored_[q("households/h")] = Map {{q("createdBy"), Value("olga")}, {q("members"), ids({"olga", "mia", "pia"})},
            {q("locationGroupId"), Value("loc")}};
        stored_[q("households/other")] = Map {{q("createdBy"), Value("sam")}, {q("members"), ids({"sam"})},
            {q("locationGroupId"), Value("loc")}};
        stored_[q("users/olga")] = Map {{q("householdId"), Value("h")}};
        stored_[q("users/mia")] = Map {{q("householdId"), Value("h")}};
        stored_[q("users/pia")] = Map {{q("householdId"), Value("h")}};
        stored_[q("users/sam")] = Map {{q("householdId"), Value("other")}};
        stored_[q("groups/loc")] = Map {{q("createdBy"), Value("olga")}, {q("members"), ids({"olga", "mia", "pia"})}};
        stored_[q("groups/loc/locations/mia")] = sharing(ids({"olga"}));
        stored_[q("groups/loc/locations/pia")] = sharing(ids({}));
        stored_[q("groups/loc/locations/olga")] = sharing(ids({}), false);
        stored_[q("groups/loc/locations/ned")] = sharing(ids({}));
        stored_[q("groups/loc/places/p1")] = Map {{q("name"), Value("Home")}, {q("lat"), Value(51.5)}, {q("lng"), Value(-0.1)}};
    }

    // Starts with no documents and calls the policy again whenever it asks for more. After six
    // calls without a verdict it returns NeedDocuments, which no case expects, so such a case
    // fails instead of looping for good.
    V decide(const char* uid, AccessPolicy::Request request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = q(uid);
        AccessPolicy::Documents docs;
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                // A path that is not stored still gets an entry, holding nullopt. It tells the
                // policy that the document was looked up and does not exist, as opposed to not
                // having been fetched yet.
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return V::NeedDocuments;
    }

    // Takes before from stored_ when the path exists there, so updates and deletes carry the old
    // document, while a create such as groups/loc/places/p2 carries none. Reads and deletes leave
    // after empty.
    AccessPolicy::Request request(const char* path, Op op, std::optional<Map> after = std::nullopt,
        const QDateTime& when = kInside) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = q(path);
        const auto it = stored_.find(r.path);
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        r.at = when;
        return r;
    }

    // Each list request points to the one query_, so a later call changes what the earlier
    // requests see. A table must therefore list a single collection, as the tables here do.
    AccessPolicy::Request list(const char* collection) const
    {
        query_.collectionPath = q(collection);
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = q(collection);
        r.query = &query_;
        return r;
    }

    // EXPECT lets the remaining cases run after a mismatch, and the trace names the caller and the
    // action in the failure message.
    void expectAll(const std::vector<Case>& cases) const
    {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.who) + ": " + k.what);
            EXPECT_EQ(decide(k.who, k.request), k.expected);
        }
    }

    AccessPolicy policy_;
    std::map<QString, Map> stored_;
    // A member, so that it outlives the requests pointing to it, and mutable because list() is
    // const.
    mutable docstore::QueryDefinition query_;
};

} // namespace

// Both ends of the window are excluded: kFrom itself is refused, one millisecond later is allowed,
// and kUntil is refused again. Membership comes before sharing, so Ned's record stays closed to
// Olga although it is shared with everyone, and Ned cannot read it himself.
TEST_F(LocationRules, AViewerReadsTheirOwnRecordAndThoseSharedWithThemWhileTheWindowIsOpen)
{
    const std::vector<Case> cases = {
        {"olga", "reads Mia's, shared with her", request("groups/loc/locations/mia", Op::Get), V::Allow},
        {"pia", "reads Mia's, not listed", request("groups/loc/locations/mia", Op::Get), V::Deny},
        {"mia", "reads Pia's, shared with every member", request("groups/loc/locations/pia", Op::Get), V::Allow},
        {"nora", "reads Pia's from outside the group", request("groups/loc/locations/pia", Op::Get), V::Deny},
        {"olga", "reads her own with sharing off", request("groups/loc/locations/olga", Op::Get), V::Allow},
        {"mia", "reads Olga's with sharing off", request("groups/loc/locations/olga", Op::Get), V::Deny},
        {"olga", "reads the record of Ned, who left", request("groups/loc/locations/ned", Op::Get), V::Deny},
        {"ned", "reads his own after leaving", request("groups/loc/locations/ned", Op::Get), V::Deny},
        {"olga", "reads Mia's at the very start", request("groups/loc/locations/mia", Op::Get, std::nullopt, kFrom), V::Deny},
        {"olga", "reads Mia's just after the start",
            request("groups/loc/locations/mia", Op::Get, std::nullopt, kFrom.addMSecs(1)), V::Allow},
        {"olga", "reads Mia's at the very end", request("groups/loc/locations/mia", Op::Get, std::nullopt, kUntil), V::Deny},
        {"olga", "reads Mia's after the end",
            request("groups/loc/locations/mia", Op::Get, std::nullopt, kUntil.addSecs(1)), V::Deny},
        // A query is answered with what each member may get, and only to members.
        {"olga", "lists the records", list("groups/loc/locations"), V::FilterEach},
        {"nora", "lists the records", list("groups/loc/locations"), V::Deny},
    };
    expectAll(cases);
}

// Deleting is wider than writing: Ned may still remove his record after leaving, though he can no
// longer read it, and Olga may clear Pia's.
TEST_F(LocationRules, EachMemberWritesOnlyTheirOwnRecordAndTheOwnerClearsTheRest)
{
    // Starts at 1700000000 and ends at 1699999999, so the order of the two times is the one thing
    // wrong with it.
    Map backwards = sharing(ids({}));
    backwards[q("shareUntil")] = at(kFrom.addSecs(-1));
    const std::vector<Case> cases = {
        {"mia", "saves her settings", request("groups/loc/locations/mia", Op::Update, sharing(ids({}))), V::Allow},
        {"mia", "writes Pia's", request("groups/loc/locations/pia", Op::Update, sharing(ids({"mia"}))), V::Deny},
        {"nora", "writes her own into the group", request("groups/loc/locations/nora", Op::Create, sharing(ids({}))), V::Deny},
        {"mia", "saves a window that ends before it starts", request("groups/loc/locations/mia", Op::Update, backwards),
            V::Deny},
        {"mia", "takes her own away", request("groups/loc/locations/mia", Op::Delete), V::Allow},
        {"ned", "takes his own away after leaving", request("groups/loc/locations/ned", Op::Delete), V::Allow},
        {"mia", "takes Pia's away", request("groups/loc/locations/pia", Op::Delete), V::Deny},
        {"olga", "clears Pia's as the household's owner", request("groups/loc/locations/pia", Op::Delete), V::Allow},
        {"sam", "clears Pia's as another household's owner", request("groups/loc/locations/pia", Op::Delete), V::Deny},
    };
    expectAll(cases);
}

TEST_F(LocationRules, MembersReadThePlacesAndOnlyTheHouseholdOwnerChangesThem)
{
    const Map place {{q("name"), Value("School")}, {q("lat"), Value(51.4)}, {q("lng"), Value(-0.2)}};
    const std::vector<Case> cases = {
        {"mia", "reads a place", request("groups/loc/places/p1", Op::Get), V::Allow},
        {"mia", "lists the places", list("groups/loc/places"), V::Allow},
        {"nora", "reads a place", request("groups/loc/places/p1", Op::Get), V::Deny},
        {"nora", "lists the places", list("groups/loc/places"), V::Deny},
        {"olga", "adds a place", request("groups/loc/places/p2", Op::Create, place), V::Allow},
        {"olga", "edits a place", request("groups/loc/places/p1", Op::Update, place), V::Allow},
        {"olga", "deletes a place", request("groups/loc/places/p1", Op::Delete), V::Allow},
        {"mia", "adds a place", request("groups/loc/places/p2", Op::Create, place), V::Deny},
        {"mia", "deletes a place", request("groups/loc/places/p1", Op::Delete), V::Deny},
        // Owning a household that claims the group is not enough: it must be
        // the owner's own household, which lists the group.
        {"sam", "edits a place", request("groups/loc/places/p1", Op::Update, place), V::Deny},
    };
    expectAll(cases);
}

TEST_F(LocationRules, AHouseholdThatNamesSomeoneElsesGroupDoesNotLetItsPeopleIn)
{
    // A copy, so the stored group keeps its old members and serves as before, while joined becomes
    // after.
    Map joined = stored_.at(q("groups/loc"));
    joined[q("members")] = ids({"olga", "mia", "pia", "sam"});
    Map own = stored_.at(q("groups/loc"));
    own[q("members")] = ids({"olga", "mia", "pia", "kim"});
    // Kim has to be in the household's members and name the household in her own document, while
    // the stored group does not list her yet. That leaves whose household it is as the difference
    // between her and Sam.
    stored_[q("households/h")][q("members")] = ids({"olga", "mia", "pia", "kim"});
    stored_[q("users/kim")] = Map {{q("householdId"), Value("h")}};
    const std::vector<Case> cases = {
        {"sam", "joins Olga's group through his own household", request("groups/loc", Op::Update, joined), V::Deny},
        {"kim", "joins her household's group", request("groups/loc", Op::Update, own), V::Allow},
    };
    expectAll(cases);
}

} // namespace location_rules_test
