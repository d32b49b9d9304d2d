/*
 * Checks the access policy for to-do lists, their tasks and comments against a small set of stored
 * documents. Each test builds a table of cases whose requests take their state before the write
 * from that set and their state after it from the table. expectAll() then runs each case through
 * decide(), which feeds the policy the documents it asks for until it answers. Documents a test
 * adds must be stored before its table is built, because the requests copy them at that point.
 */
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <map>

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

Value ids(std::initializer_list<const char*> list)
{
    docstore::Array out;
    for (const char* id : list)
        out.push_back(Value(id));
    return Value(out);
}

// Takes the map by value, so the caller's map is untouched and calls can be nested to change two
// fields. Passing Value() leaves the key in place with an empty value; it doesn't remove the
// field.
Map with(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

// The request is complete when the row is built: later changes to the stored documents don't reach
// its before state.
struct Case {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    V expected;
};

// Olga created list "l" for herself and Mia, linked to group g, where Gus
// is a member too. Olga later left list "left" she had created. Nora is in
// nothing.
class TodoRules : public ::testing::Test {
protected:
    TodoRules()
    {
        // Kept as a member as well as stored, so an update case can change one field of exactly
        // what is stored and leave the rest equal.
        list_ = Map {{QStringLiteral("name"), Value("Flat")}, {QStringLiteral("createdBy"), Value("olga")},
            {QStringLiteral("members"), ids({"olga", "mia"})}, {QStringLiteral("linkedGroupId"), Value("g")}};
        stored_[QStringLiteral("todoLists/l")] = list_;
        // Olga is still in createdBy but no longer in members, which separates what a creator may
        // do from what a member may do.
        stored_[QStringLiteral("todoLists/left")] = Map {{QStringLiteral("name"), Value("Old")},
            {QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), ids({"mia"})}};
        stored_[QStringLiteral("todoLists/l/tasks/t")] = Map {{QStringLiteral("title"), Value("Bins")}};
        stored_[QStringLiteral("todoLists/l/tasks/t/comments/c")] = Map {{QStringLiteral("text"), Value("ok")}};
        stored_[QStringLiteral("todoLists/left/tasks/t")] = Map {{QStringLiteral("title"), Value("Old")}};
        // Gus is in the group's members but not in those of list "l", so whatever he is allowed
        // there can come only through linkedGroupId.
        stored_[QStringLiteral("groups/g")]
            = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), ids({"olga", "mia", "gus"})}};
    }

    // Decides as the server does, reading what the rules ask for.
    V decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        // Each round either returns a verdict or adds the documents asked for. The limit of six
        // ends a policy that never settles, and the NeedDocuments returned then matches no
        // expected verdict.
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return V::NeedDocuments;
    }

    AccessPolicy::Request at(const char* path, Op op, std::optional<Map> after = std::nullopt) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = QString::fromUtf8(path);
        const auto it = stored_.find(r.path);
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        return r;
    }

    void expectAll(const std::vector<Case>& cases) const
    {
        // EXPECT_EQ doesn't stop the test, so one run reports all the rows that fail, and the
        // trace names the caller and the action of each.
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.who) + ": " + k.what);
            EXPECT_EQ(decide(k.who, k.request), k.expected);
        }
    }

    AccessPolicy policy_;
    Map list_;
    std::map<QString, Map> stored_;
};

} // namespace

TEST_F(TodoRules, OnlyTheListsMembersChangeItWhileItsGroupStillReadsIt)
{
    // Serves both as a new task and as the result of an update. Against the stored task "t" it
    // also changes the title from "Bins" to "New", so the "ticks a task" rows change title and
    // status together.
    const Map task {{QStringLiteral("title"), Value("New")}};
    // Membership decides writes here, while reading is wider: Gus reads through the group and Olga
    // reads "left" as its creator, yet both are denied when they write to those lists. Tasks and
    // comments follow the list above them, so a task under a list that doesn't exist is denied
    // even to Mia.
    const std::vector<Case> cases = {
        {"mia", "renames the list", at("todoLists/l", Op::Update, with(list_, "name", Value("Ours"))), V::Allow},
        {"mia", "takes the list over", at("todoLists/l", Op::Update, with(list_, "createdBy", Value("mia"))), V::Deny},
        {"gus", "renames the list of his group", at("todoLists/l", Op::Update, with(list_, "name", Value("Gus"))), V::Deny},
        {"gus", "adds himself", at("todoLists/l", Op::Update, with(list_, "members", ids({"olga", "mia", "gus"}))), V::Deny},
        {"gus", "reads the list of his group", at("todoLists/l", Op::Get), V::Allow},
        {"gus", "reads its tasks", at("todoLists/l/tasks/t", Op::Get), V::Allow},
        {"nora", "reads the list", at("todoLists/l", Op::Get), V::Deny},
        {"mia", "deletes the list", at("todoLists/l", Op::Delete), V::Allow},
        {"gus", "deletes the list", at("todoLists/l", Op::Delete), V::Deny},
        {"olga", "renames a list she left", at("todoLists/left", Op::Update, with(stored_.at("todoLists/left"), "name", Value("X"))),
            V::Deny},
        {"olga", "deletes a list she left", at("todoLists/left", Op::Delete), V::Deny},
        {"olga", "reads a list she created", at("todoLists/left", Op::Get), V::Allow},
        {"mia", "adds a task", at("todoLists/l/tasks/n", Op::Create, task), V::Allow},
        {"gus", "adds a task", at("todoLists/l/tasks/n", Op::Create, task), V::Deny},
        {"nora", "adds a task", at("todoLists/l/tasks/n", Op::Create, task), V::Deny},
        {"gus", "ticks a task", at("todoLists/l/tasks/t", Op::Update, with(task, "status", Value("completed"))), V::Deny},
        {"mia", "ticks a task", at("todoLists/l/tasks/t", Op::Update, with(task, "status", Value("completed"))), V::Allow},
        {"olga", "edits a task of a list she left", at("todoLists/left/tasks/t", Op::Update, task), V::Deny},
        {"gus", "deletes a task", at("todoLists/l/tasks/t", Op::Delete), V::Deny},
        {"gus", "comments", at("todoLists/l/tasks/t/comments/n", Op::Create, Map {{QStringLiteral("text"), Value("hi")}}), V::Deny},
        {"mia", "comments", at("todoLists/l/tasks/t/comments/n", Op::Create, Map {{QStringLiteral("text"), Value("hi")}}), V::Allow},
        {"gus", "deletes a comment", at("todoLists/l/tasks/t/comments/c", Op::Delete), V::Deny},
        {"mia", "adds a task to a list that is gone", at("todoLists/gone/tasks/n", Op::Create, task), V::Deny},
        {"nora", "creates her own list",
            at("todoLists/n", Op::Create,
                Map {{QStringLiteral("createdBy"), Value("nora")}, {QStringLiteral("members"), ids({"nora"})}}),
            V::Allow},
        {"nora", "creates one in Olga's name",
            at("todoLists/n", Op::Create,
                Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), ids({"olga", "nora"})}}),
            V::Deny},
    };
    expectAll(cases);
}

// The creator of list "l" stays among its members whoever edits them; a
// list she already left stays as it is, and a household's own list follows
// its household.
TEST_F(TodoRules, NoOneTakesAListFromItsCreator)
{
    // The group link is dropped so that only householdId sets this list apart from "l". No
    // "households/h" document is stored, so a lookup of it would give nullopt.
    Map household = with(list_, "householdId", Value("h"));
    household.erase(QStringLiteral("linkedGroupId"));
    // Must come before the table, since at() copies the before state from here; otherwise the
    // updates of "home" would carry none.
    stored_[QStringLiteral("todoLists/home")] = household;
    const Map left = stored_.at("todoLists/left");
    // What counts is the step from the old members to the new. On "l", going from olga and mia to
    // mia alone drops the creator and is denied, even to Olga herself. On "left", going from mia
    // to mia and gus is allowed, because Olga was already absent. On "home" the creator may be
    // dropped while householdId stays, but not in an update that also clears householdId.
    const std::vector<Case> cases = {
        {"mia", "removes the creator", at("todoLists/l", Op::Update, with(list_, "members", ids({"mia"}))), V::Deny},
        {"olga", "removes herself", at("todoLists/l", Op::Update, with(list_, "members", ids({"mia"}))), V::Deny},
        {"mia", "syncs the group without the creator",
            at("todoLists/l", Op::Update, with(list_, "members", ids({"mia", "gus"}))), V::Deny},
        {"mia", "syncs the group keeping the creator",
            at("todoLists/l", Op::Update, with(list_, "members", ids({"olga", "mia", "gus"}))), V::Allow},
        {"olga", "removes Mia", at("todoLists/l", Op::Update, with(list_, "members", ids({"olga"}))), V::Allow},
        {"mia", "edits the members of a list its creator left",
            at("todoLists/left", Op::Update, with(left, "members", ids({"mia", "gus"}))), V::Allow},
        {"mia", "syncs a household list to the household",
            at("todoLists/home", Op::Update, with(household, "members", ids({"mia"}))), V::Allow},
        {"mia", "drops the household to drop the creator",
            at("todoLists/home", Op::Update, with(with(household, "householdId", Value()), "members", ids({"mia"}))),
            V::Deny},
    };
    expectAll(cases);
}
