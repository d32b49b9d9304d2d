// The query of a household's to-do lists (its home screen and its member
// sync): answered to the household's members only.
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

// Hana and Ivo live in household "h"; Nora is in none.
class TodoHouseholdListsRules : public ::testing::Test {
protected:
    TodoHouseholdListsRules()
    {
        docstore::Array members;
        members.push_back(Value("hana"));
        members.push_back(Value("ivo"));
        stored_[QStringLiteral("households/h")]
            = Map {{QStringLiteral("createdBy"), Value("hana")}, {QStringLiteral("members"), Value(members)}};
    }

    // Starts with no documents and adds what each NeedDocuments verdict asks for, then asks again.
    // A path that isn't stored is entered as nullopt, which tells the policy it was looked up and
    // is absent, not still unread.
    V decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        // Six rounds bound the loop. If the policy still wants documents after that, the result is
        // NeedDocuments, which equals neither Allow nor Deny, so the case fails instead of
        // hanging.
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

    AccessPolicy::Request householdQuery(const char* householdId)
    {
        // The request holds only a pointer to its query, so the query lives in the fixture. A
        // deque keeps references to its elements valid when emplace_back grows it, so requests
        // made earlier stay usable.
        docstore::QueryDefinition& query = queries_.emplace_back();
        query.collectionPath = QStringLiteral("todoLists");
        query.filters = {docstore::Filter::field(
            docstore::FieldPath(QStringLiteral("householdId")), docstore::Op::Equal, Value(householdId))};
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = QStringLiteral("todoLists");
        r.query = &query;
        return r;
    }

    AccessPolicy policy_;
    std::map<QString, Map> stored_;
    std::deque<docstore::QueryDefinition> queries_;
};

TEST_F(TodoHouseholdListsRules, OnlyAHouseholdsMembersListItsLists)
{
    struct Case {
        const char* who;
        const char* household;
        V expected;
    };
    // "gone" has no stored document: the lookup gives nullopt, and being a member of another
    // household doesn't help Hana there.
    const Case cases[] = {
        {"hana", "h", V::Allow},
        {"ivo", "h", V::Allow},
        {"nora", "h", V::Deny},
        {"hana", "gone", V::Deny},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.who) + " lists household " + k.household);
        EXPECT_EQ(decide(k.who, householdQuery(k.household)), k.expected);
    }
}

} // namespace
