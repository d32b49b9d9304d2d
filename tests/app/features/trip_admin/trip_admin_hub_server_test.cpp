// The trip hub and its trip information page as a member sees them on a
// real server on 127.0.0.1 with its own rules: Ada administers the trip,
// Bob is a member. Bob's pages read only what the rules give him, without
// an error, and follow what Ada saves while they are open.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/trip_admin_state.h"
#include "app/features/trip_admin/screens/trip_group_info_state.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_admin_hub_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

class TripAdminHubServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        docstore::Map group {{s("name"), docstore::Value(s("Alps"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(ada())}};
        group[s("members")] = docstore::Array {docstore::Value(ada())};
        group[s("admins")] = docstore::Array {docstore::Value(ada())};
        await(adaStore().doc(s("groups/g1")).set(group));
        docstore::Map joined;
        joined[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(bob())});
        await(adaStore().doc(s("groups/g1")).update(joined));
        // Ada's own profile, which Bob may not see on his hub.
        await(adaStore().doc(s("groups/g1/trip_profiles/") + ada()).set({{s("medicalDataOnFile"), true}}));
        docstore::Map bobs;
        bobs[s("medicalDataOnFile")] = docstore::Value(true);
        bobs[s("pendingValidation")] = docstore::Value(true);
        await(bobStore().doc(s("groups/g1/trip_profiles/") + bob()).set(bobs));
    }

    void adaSavesInfo(TripGroupInfo info)
    {
        onAdasComputer([&] {
            const TripAdminRepository repository;
            await(repository.saveGroupInfo(s("g1"), std::move(info)));
        });
    }
};

TEST_F(TripAdminHubServerTest, AMembersHubShowsTheirOwnCardAndFollowsTheAdminsSaves)
{
    TripGroupInfo info;
    info.groupLeaderName = s("Ada");
    adaSavesInfo(info);

    TripAdminState hub(s("g1"), s("Alps"));
    hub.start();
    ASSERT_TRUE(waitUntil([&] { return hub.view() != TripAdminView::loading; }, 10000));
    ASSERT_EQ(hub.view(), TripAdminView::loaded) << hub.errorText().toStdString();
    EXPECT_FALSE(hub.viewerIsAdmin());
    const std::vector<TripMemberCard> cards = hub.memberCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].uid, bob());
    EXPECT_EQ(cards[0].progressText(), s("1/12"));
    EXPECT_TRUE(cards[0].pending);
    EXPECT_EQ(hub.groupInfoLines(), QStringList {s("Group leader: Ada")});

    TripGroupInfoState page(s("g1"), false);
    page.start();
    ASSERT_TRUE(waitUntil([&] { return page.hasRead(); }, 10000));
    EXPECT_FALSE(page.loadFailed());
    EXPECT_EQ(page.text(TripInfoField::leaderName), s("Ada"));
    EXPECT_FALSE(page.canSave());

    info.headcount = 9;
    adaSavesInfo(info);
    ASSERT_TRUE(waitUntil([&] { return hub.groupInfoLines().size() == 2; }, 10000));
    EXPECT_EQ(hub.groupInfoLines().back(), s("Headcount: 9"));
    ASSERT_TRUE(waitUntil([&] { return page.text(TripInfoField::headcount) == s("9"); }, 10000));
}

} // namespace

} // namespace trip_admin_hub_server_test
