/*
 * Checks the taps that need no answer: whether the notice is filed, marked read or left alone, and
 * which screen opens with which parameters. Most of the type rules sit in tables whose loops
 * deliver and tap one notice per row, naming the type when a check fails. Those loops clear the
 * fixture's records before each tap, since they otherwise pile up. Separate tests cover the trip
 * and to-do parameters, a screen that closes early, and the money text, which needs no fixture.
 */
#include "tests/app/features/notifications/tap_actions_fixture.h"

#include "app/shared/utils/screen_registry.h"
#include "tests/support/test_support.h"

using namespace orvello;
using docstore::Map;
using testing_support::await;

namespace {

using testing_support::s;

Map dataOf(const char* key, const char* value)
{
    Map data;
    data[s(key)] = s(value);
    return data;
}

} // namespace

TEST_F(TapActionsTest, EachTypeFilesItsNoticeAndOpensItsScreen)
{
    struct Case {
        const char* type;
        bool archived;
        QString screen; // empty: nothing opens
    };
    const Case cases[] = {
        {"contact_request", true, screens::kManageContacts},
        {"contact_accepted", true, screens::kManageContacts},
        {"contact_rejected", true, screens::kManageContacts},
        {"relationship_request", true, screens::kManageContacts},
        {"relationship_accepted", true, screens::kManageContacts},
        {"relationship_rejected", true, screens::kManageContacts},
        {"battleships_turn", true, screens::kBattleshipsLobby},
        {"connect4_invite", true, screens::kConnect4Lobby},
        {"connect4_turn", true, screens::kConnect4Lobby},
        {"ws_duel_invite", true, screens::kWordSearchDuelLobby},
        {"ws_realtime_turn", true, screens::kWordSearchDuelLobby},
        {"trip_admin_entered", true, screens::kTripMemberDetail},
        {"location_arrival", false, {}},
        {"medical_emergency_access", false, {}},
        {"something_new", false, {}},
    };
    for (const Case& c : cases) {
        // The id comes from the type, as in "contact_request_1", so each row has its own document
        // although earlier notices stay in the inbox.
        const QString id = s(c.type) + s("_1");
        const AppNotification n = deliver(s("olive@example.com"), notice(id, s(c.type)));
        // Empties what the previous row recorded, so the checks below concern this tap alone.
        host_->archived.clear();
        opened_.clear();
        tap(n);
        EXPECT_EQ(host_->archived, c.archived ? QStringList{id} : QStringList{}) << c.type;
        EXPECT_EQ(isArchived(id), c.archived) << c.type;
        if (!c.archived) {
            EXPECT_FALSE(isRead(id)) << c.type; // left exactly as it was
        }
        // An ASSERT, because opened_[0] is read next and must exist.
        ASSERT_EQ(opened_.size(), c.screen.isEmpty() ? 0u : 1u) << c.type;
        if (!c.screen.isEmpty()) {
            EXPECT_EQ(opened_[0].first, c.screen) << c.type;
        }
    }
    // Not cleared in the loop, so this covers every row: filing a notice does not also show it as
    // read.
    EXPECT_TRUE(host_->shownAsRead.isEmpty());
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_TRUE(banners().isEmpty());
}

TEST_F(TapActionsTest, AGameInvitationAlsoFilesEveryTurnNoticeOfThatGame)
{
    const AppNotification invite = deliver(s("olive@example.com"), notice(s("invite"), s("battleships_invite")));
    // The turn notices differ in sender and in gameId, so the sweep is shown to go by type and not
    // by one match or opponent.
    deliver(s("olive@example.com"), notice(s("turnA"), s("battleships_turn"), dataOf("gameId", "a")));
    deliver(s("mallory@example.com"), notice(s("turnB"), s("battleships_turn"), dataOf("gameId", "b")));
    // A turn of another game, which must stay in the inbox.
    deliver(s("olive@example.com"), notice(s("c4"), s("connect4_turn")));

    tap(invite);

    // The turn notices are archived without going through the host's archiveItem, so its list
    // holds the invitation alone.
    EXPECT_EQ(host_->archived, QStringList{s("invite")}); // only the tapped item moves at once
    EXPECT_TRUE(isArchived(s("invite")));
    EXPECT_TRUE(isArchived(s("turnA")));
    EXPECT_TRUE(isArchived(s("turnB")));
    EXPECT_FALSE(isArchived(s("c4")));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].first, screens::kBattleshipsLobby);
}

TEST_F(TapActionsTest, AFailedArchiveKeepsTheUserHereExceptForWordSearch)
{
    struct Case {
        const char* type;
        bool opens;
    };
    // The two ws_ rows open their screen although filing failed; the other four stay put.
    const Case cases[] = {
        {"battleships_invite", false},
        {"connect4_turn", false},
        {"ws_duel_turn", true},
        {"ws_realtime_invite", true},
        {"contact_request", false},
        {"trip_admin_entered", false},
    };
    // Stays set for every row. The host notes the id before it throws, which is why archived is
    // still expected to hold it.
    host_->failArchive = true;
    for (const Case& c : cases) {
        const AppNotification n = deliver(s("olive@example.com"), notice(s(c.type), s(c.type)));
        opened_.clear();
        host_->archived.clear();
        tap(n);
        EXPECT_EQ(host_->archived, QStringList{s(c.type)}) << c.type;
        EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u) << c.type;
    }
    // A failed filing is silent here: no row shows a banner.
    EXPECT_TRUE(banners().isEmpty());
}

TEST_F(TapActionsTest, TheTripRecordOpensForTheSignedInMember)
{
    Map data = dataOf("groupId", "g1");
    tap(deliver(s("olive@example.com"), notice(s("t1"), s("trip_admin_entered"), data)));
    // The first notice had no groupName and gets "Your trip"; this one supplies the name, which is
    // then passed on.
    data[s("groupName")] = s("Lisbon");
    tap(deliver(s("olive@example.com"), notice(s("t2"), s("trip_admin_entered"), data)));

    ASSERT_EQ(opened_.size(), 2u);
    const QVariantMap first = opened_[0].second;
    EXPECT_EQ(first.value(s("groupId")).toString(), s("g1"));
    EXPECT_EQ(first.value(s("groupName")).toString(), s("Your trip"));
    EXPECT_EQ(first.value(s("memberUid")).toString(), me_);
    EXPECT_EQ(first.value(s("memberName")).toString(), s("Me")); // the account has no display name
    // The member opens their own record, so they are passed as a member and not as an admin.
    EXPECT_FALSE(first.value(s("viewerIsAdmin")).toBool());
    EXPECT_TRUE(first.value(s("viewerIsMember")).toBool());
    EXPECT_EQ(opened_[1].second.value(s("groupName")).toString(), s("Lisbon"));
    EXPECT_TRUE(ScreenRegistry::instance().isKnown(screens::kTripMemberDetail));
}

TEST_F(TapActionsTest, AToDoNoticeIsMarkedReadAndOpensItsListWithoutBeingFiled)
{
    Map data = dataOf("listId", "L1");
    tap(deliver(s("olive@example.com"), notice(s("new"), s("todo_task_added"), data)));
    data[s("listName")] = s("Garden");
    AppNotification seen = notice(s("seen"), s("todo_comment_added"), data);
    // An already read notice still opens its list, but the screen is not told again, so
    // shownAsRead holds only "new".
    seen.isRead = true;
    tap(deliver(s("olive@example.com"), seen));
    // Has a list name but no listId, so nothing opens and the notice stays unread.
    tap(deliver(s("olive@example.com"), notice(s("nolist"), s("todo_task_added"), dataOf("listName", "Garden"))));

    EXPECT_TRUE(isRead(s("new")));
    EXPECT_EQ(host_->shownAsRead, QStringList{s("new")});
    EXPECT_TRUE(host_->archived.isEmpty());
    EXPECT_FALSE(isArchived(s("new")));
    EXPECT_FALSE(isRead(s("nolist")));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].first, screens::kTodoListDetail);
    EXPECT_EQ(opened_[0].second.value(s("listId")).toString(), s("L1"));
    EXPECT_EQ(opened_[0].second.value(s("listName")).toString(), s("Tasks"));
    // No notice here carries a colour, so this is the default. The value is above the largest
    // signed 32-bit integer, hence toLongLong.
    EXPECT_EQ(opened_[0].second.value(s("colorValue")).toLongLong(), 0xFF2196F3);
    EXPECT_EQ(opened_[1].second.value(s("listName")).toString(), s("Garden"));
}

TEST_F(TapActionsTest, NothingOpensOnceTheScreenHasClosed)
{
    const AppNotification n = deliver(s("olive@example.com"), notice(s("c"), s("contact_request")));
    // Built by hand instead of through tap(), because the host has to disappear between making the
    // actions and running onTap.
    MessageCentreTapActions actions(QPointer<MessageCentreHost>(host_.get()),
        [this](const QString& screen, const QVariantMap& params) { opened_.emplace_back(screen, params); });
    // Destroying the host clears the QPointer held by the actions, which is how onTap can tell
    // that the screen has gone.
    host_.reset();
    await(actions.onTap(n));
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(isArchived(s("c")));
}

TEST(TapMoney, PoundsWithThousandsSeparatorsAndNoPence)
{
    struct Case {
        double amount;
        const char* shown;
    };
    // Rounds to whole pounds: 308.6 becomes 309 and 1234567.5 goes up to 1,234,568. For a negative
    // amount the minus sign stands before the pound sign.
    const Case cases[] = {{1234.4, "£1,234"}, {308.6, "£309"}, {0, "£0"}, {1234567.5, "£1,234,568"}, {-20.2, "-£20"}};
    for (const Case& c : cases)
        EXPECT_EQ(tapMoneyText(c.amount), QString::fromUtf8(c.shown)) << c.amount;
}
