// Where the kinds of list part ways on a members screen: an answer to a
// search the user has typed past.
#include "app/shared/widgets/list_members_state.h"
#include "tests/support/list_members_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QTest>

namespace list_members_state_test {

using namespace list_members_test;

namespace {

ListMembersSubject soloList()
{
    return {QStringLiteral("l1"), QStringLiteral("Flat"), QStringLiteral("ada"), std::nullopt, {QStringLiteral("ada")}};
}

struct Opened {
    std::shared_ptr<ListMembersWorld> w = std::make_shared<ListMembersWorld>();
    std::unique_ptr<ListMembersState> state;

    explicit Opened(ListMembersRules rules)
    {
        w->users = {listMember("ada", "ada@example.org", "Ada")};
        w->stored = QStringList{QStringLiteral("ada")};
        state = std::make_unique<ListMembersState>(
            soloList(), std::move(rules), std::make_unique<ListMembersRecordingBackend>(w));
        state->start();
        settleListMembers();
    }
};

TEST(ListMembersRulesTest, AnAnswerToASearchTypedPastIsDroppedOnlyWhereTheRulesSaySo)
{
    struct Case {
        const char* name;
        bool drops;
        bool showsTheOldHits;
    } const cases[] = {
        {"dropped", true, false},
        {"kept until the next", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListMembersRules rules;
        rules.dropsStaleSearches = c.drops;
        Opened o(rules);
        o.w->found = {listMember("bob", "bob@example.org", "Bob")};
        o.w->searchDelay = std::chrono::milliseconds(100);

        o.state->onSearchChanged(QStringLiteral("bo"));
        o.state->fireSearchTimer();
        // The user types on while the first search is still out.
        o.state->onSearchChanged(QStringLiteral("bob@"));
        // Long enough for the first answer, not for the second search's
        // delay to pass.
        QTest::qWait(250);

        ASSERT_EQ(o.w->calls.filter(QStringLiteral("search ")), QStringList{QStringLiteral("search bo")});
        EXPECT_EQ(!o.state->results().empty(), c.showsTheOldHits);
        // Dropped, the body keeps its ring until the newer search answers.
        EXPECT_EQ(o.state->isSearching(), !c.showsTheOldHits);
        EXPECT_EQ(o.state->body() == ListMembersState::Body::progress, !c.showsTheOldHits);
    }
}

} // namespace

} // namespace list_members_state_test
