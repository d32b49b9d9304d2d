// The kit list between two computers on a real server on 127.0.0.1: Ada
// administers a trip group and keeps its suggested list from her own
// computer; Bob, a member, has the kit list open on his.

#include "app/features/trip_admin/screens/individual_kit_list_state.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace individual_kit_list_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QStringList kitTitles(const std::vector<PersonalKitItem>& items)
{
    QStringList titles;
    for (const PersonalKitItem& i : items)
        titles << i.title;
    return titles;
}

class IndividualKitListServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        docstore::Map group{{u"name"_s, u"Alps"_s}, {u"type"_s, u"trip"_s}, {u"createdBy"_s, ada()}};
        group[u"members"_s] = docstore::Array{docstore::Value(ada())};
        group[u"admins"_s] = docstore::Array{docstore::Value(ada())};
        await(adaStore().doc(u"groups/g1"_s).set(group));
        docstore::Map joined;
        joined[u"members"_s] = docstore::FieldValue::arrayUnion(docstore::Array{docstore::Value(bob())});
        await(adaStore().doc(u"groups/g1"_s).update(joined));
    }

    void suggest(const QString& id, const QString& title, int sortOrder)
    {
        await(adaStore().doc(u"groups/g1/suggestedKitList/"_s + id)
                  .set({{u"title"_s, title}, {u"sortOrder"_s, sortOrder}}));
    }
};

TEST_F(IndividualKitListServerTest, AMemberSeesTheAdminsSuggestionsLiveAcceptsThemAndPacks)
{
    IndividualKitListState state(u"g1"_s, u"Alps"_s, false);
    ASSERT_EQ(state.userId(), bob());
    IndividualKitListPrompts prompts;
    prompts.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    state.setPrompts(prompts);
    state.start();
    const TripAdminRepository mine;
    PersonalKitItem own;
    own.title = u"passport"_s;
    static_cast<void>(await(mine.addPersonalKitItem(u"g1"_s, bob(), own)));
    ASSERT_TRUE(waitUntil([&] { return state.personalItems().size() == 1; }, 10000));

    suggest(u"s1"_s, u"Tent"_s, 0);
    suggest(u"s2"_s, u"PASSPORT"_s, 1);
    suggest(u"s3"_s, u"Hat"_s, 2);
    suggest(u"s4"_s, u"Hat"_s, 3);
    ASSERT_TRUE(waitUntil([&] { return state.suggestedItems().size() == 4; }, 10000));

    await(state.acceptSuggestedList());
    ASSERT_TRUE(waitUntil([&] { return state.personalItems().size() == 4; }, 10000));
    EXPECT_EQ(kitTitles(state.personalItems()), (QStringList{u"passport"_s, u"Tent"_s, u"Hat"_s, u"Hat"_s}));

    const PersonalKitItem tent = state.personalItems()[1];
    await(state.togglePersonalItem(tent));
    ASSERT_TRUE(waitUntil([&] { return state.packedCount() == 1; }, 10000));
    EXPECT_TRUE(state.personalItems()[1].isChecked);

    // The admin takes one back; the member's list follows, their own is kept.
    await(adaStore().doc(u"groups/g1/suggestedKitList/s1"_s).remove());
    ASSERT_TRUE(waitUntil([&] { return state.suggestedItems().size() == 3; }, 10000));
    EXPECT_EQ(state.personalItems().size(), 4u);
}

} // namespace

} // namespace individual_kit_list_server_test
