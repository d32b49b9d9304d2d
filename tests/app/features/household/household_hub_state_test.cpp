/*
 * Tests HouseholdHubState without a screen: the pure functions for tile order and texts first,
 * then loading, editing and the bill-split and location groups. A test writes a household, signs
 * in and calls open(), which returns a loaded state whose navigation is recorded instead of
 * carried out. Results are checked both on the state and in the stored documents, since either
 * could be right while the other is not. Dialogs are answered by a DialogLog and errors are read
 * from a BannerLog; each has to exist before the call it is meant to catch.
 */
#include "app/features/household/household_hub_state.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/screen_registry.h"
#include "tests/app/features/household/household_fixture.h"

#include <QPushButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_hub_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

QStringList ids(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

class HouseholdHubStateTest : public HouseholdTest {
protected:
    std::unique_ptr<HouseholdHubState> open()
    {
        auto state = std::make_unique<HouseholdHubState>();
        HouseholdHubState::Navigation nav;
        // Records the request rather than opening a screen. The callback refers to the fixture, so
        // `opened` can be read after the call.
        nav.openScreen = [this](const QString& screen, const QVariantMap& params) { opened.push_back({screen, params}); };
        state->setNavigation(std::move(nav));
        // Awaited, so tests start from a finished load and need no waiting of their own.
        await(state->load());
        EXPECT_FALSE(state->loading());
        return state;
    }

    QStringList stored(const char* field)
    {
        QStringList out;
        // Reads Alice's profile whoever is signed in. A missing field and a stored empty list both
        // come back as an empty list.
        const docstore::Map user = read(u"users/"_s + alice_);
        const auto it = user.find(QString::fromLatin1(field));
        if (it != user.end())
            for (const docstore::Value& v : it->second.toArray())
                out << v.toString();
        return out;
    }

    std::vector<std::pair<QString, QVariantMap>> opened;
};

void press(AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        // The text must match exactly. The loop returns straight after the click, because the
        // click may close the dialog and with it the remaining buttons.
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

TEST(HouseholdHubOrder, StoredOrdersMergeWithTheTileTable)
{
    const QStringList all = defaultHouseholdHubTileOrder();
    // Fatal on purpose: the expected lists below are written out from this order, so they mean
    // nothing if it has changed.
    ASSERT_EQ(all, ids({"todo", "shopping", "ideas", "cookbook", "cocktailbook", "budget", "bill_split", "games", "location"}));
    struct Case {
        const char* name;
        std::optional<QStringList> stored;
        QStringList expected;
    } cases[] = {
        {"nothing stored", std::nullopt, all},
        {"unknown ids dropped, the rest appended",
            ids({"games", "todo", "nonsense"}),
            ids({"games", "todo", "shopping", "ideas", "cookbook", "cocktailbook", "budget", "bill_split", "location"})},
        // An order saved before the location tile existed gets it at its end.
        {"an older full order",
            ids({"bill_split", "todo", "shopping", "ideas", "cookbook", "cocktailbook", "budget", "games"}),
            ids({"bill_split", "todo", "shopping", "ideas", "cookbook", "cocktailbook", "budget", "games", "location"})},
        {"a repeated id counts once", ids({"ideas", "ideas", "todo"}),
            ids({"ideas", "todo", "shopping", "cookbook", "cocktailbook", "budget", "bill_split", "games", "location"})},
        {"an empty stored list", QStringList {}, all},
    };
    // The case name goes into the message, as a failure in the loop would not otherwise say which
    // row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(mergedHouseholdHubOrder(c.stored), c.expected) << c.name;
}

TEST(HouseholdHubOrder, MovesCountSlotsBeforeTheRowIsTakenOut)
{
    const QStringList abc = ids({"a", "b", "c", "d"});
    // The target is a gap counted with the row still in place. Moving "a" from 0 to gap 3 takes it
    // out, leaving b, c, d, and puts it in at index 2, giving b, c, a, d. Moving up needs no such
    // shift.
    EXPECT_EQ(movedTile(abc, 0, 3), ids({"b", "c", "a", "d"})); // first row below the third
    EXPECT_EQ(movedTile(abc, 0, 2), ids({"b", "a", "c", "d"})); // one step down
    EXPECT_EQ(movedTile(abc, 3, 0), ids({"d", "a", "b", "c"}));
    // Gap 4, one past the last index, is valid and means the end of the list.
    EXPECT_EQ(movedTile(abc, 1, 4), ids({"a", "c", "d", "b"}));
    // A source row that does not exist leaves the order as it was.
    EXPECT_EQ(movedTile(abc, 9, 0), abc);
}

TEST(HouseholdHubTexts, CountsAndInitials)
{
    EXPECT_EQ(householdMemberCountText(1), u"1 member"_s);
    EXPECT_EQ(householdMemberCountText(7), u"7 members"_s);
    // One is the singular in both texts; the escape is the middle dot between the count and the
    // hint.
    EXPECT_EQ(hiddenTilesText(1), u"1 tile hidden \u00b7 tap to restore"_s);
    EXPECT_EQ(hiddenTilesText(8), u"8 tiles hidden \u00b7 tap to restore"_s);
    EXPECT_EQ(memberInitial(u"bob"_s), u"B"_s);
    EXPECT_EQ(memberInitial(QString()), u"?"_s);
}

TEST_F(HouseholdHubStateTest, TheLoadTakesTheStoredLayoutAndTheMembersNames)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    // Takes the hidden tiles first and the order second. It names no user, so it has to follow the
    // sign-in.
    await(UserRepository().saveHouseholdHubConfig({u"ideas"_s}, ids({"games", "todo", "gone"})));

    const auto state = open();
    ASSERT_TRUE(state->showsHub());
    // "gone" is no known tile and is dropped, so the third place goes to shopping, the first
    // default tile not yet listed.
    EXPECT_EQ(state->order().mid(0, 3), ids({"games", "todo", "shopping"}));
    EXPECT_EQ(state->hidden(), QSet<QString> {u"ideas"_s});
    // A hidden tile keeps its place in the order and is merely left out of the visible ones.
    EXPECT_FALSE(state->visibleTiles().contains(u"ideas"_s));
    EXPECT_EQ(state->memberNames().value(bob_), u"Bob"_s);
    EXPECT_TRUE(state->createdHousehold());
}

TEST_F(HouseholdHubStateTest, AStaleOrForeignHouseholdShowsTheNoHouseholdView)
{
    // A link to a household that is gone, and one to a household that no
    // longer lists the user: neither opens the household's queries.
    docstore::Map link;
    link[u"householdId"_s] = u"gone"_s;
    merge(u"users/"_s + alice_, link);
    signInAsAlice();
    EXPECT_FALSE(open()->showsHub());

    // Bob's household exists but lists him alone; the link written next makes Alice's profile
    // point to it all the same.
    household(u"h2"_s, u"Bob's"_s, bob_, {bob_});
    link[u"householdId"_s] = u"h2"_s;
    merge(u"users/"_s + alice_, link);
    const auto state = open();
    // The document was loaded, yet the hub stays closed: membership decides, not the link in the
    // profile.
    EXPECT_TRUE(state->household());
    EXPECT_FALSE(state->showsHub());
}

TEST_F(HouseholdHubStateTest, DoneStoresTheWorkingCopiesCancelDropsThemResetRestoresTheDefaults)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_});
    signInAsAlice();
    const auto state = open();

    state->startEditing();
    state->moveTile(0, 3);
    state->toggleHidden(u"games"_s);
    // Both edits were made to working copies, so the order and the hidden set return to what was
    // loaded, here the defaults.
    state->cancelEditing();
    EXPECT_EQ(state->order(), defaultHouseholdHubTileOrder());
    EXPECT_TRUE(state->hidden().isEmpty());

    state->startEditing();
    state->moveTile(0, 3);
    state->toggleHidden(u"games"_s);
    await(state->done());
    EXPECT_FALSE(state->editing());
    EXPECT_EQ(state->order().mid(0, 3), ids({"shopping", "ideas", "todo"}));
    // The whole order is stored, not just the tiles that moved.
    EXPECT_EQ(stored("householdHubOrder"), state->order());
    EXPECT_EQ(stored("householdHubHidden"), ids({"games"}));

    // Reset stores the defaults whatever the working copies hold.
    state->startEditing();
    state->toggleHidden(u"todo"_s);
    // Installed before resetDialog() so that the question is answered while the call is being
    // awaited.
    DialogLog dialogs([](AppDialog& d) { press(d, u"Reset"_s); });
    await(state->resetDialog());
    EXPECT_EQ(dialogs.titles, QStringList {u"Reset to Default?"_s});
    EXPECT_FALSE(state->editing());
    EXPECT_EQ(stored("householdHubOrder"), defaultHouseholdHubTileOrder());
    EXPECT_TRUE(stored("householdHubHidden").isEmpty());
    EXPECT_TRUE(state->hidden().isEmpty());
}

TEST_F(HouseholdHubStateTest, HidingEveryTileLeavesOnlyTheHouseholdCard)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_});
    signInAsAlice();
    const auto state = open();
    state->startEditing();
    // Each tile starts visible and is toggled once, so all nine end up hidden.
    for (const QString& id : defaultHouseholdHubTileOrder())
        state->toggleHidden(id);
    await(state->done());
    EXPECT_TRUE(state->visibleTiles().isEmpty());
    EXPECT_EQ(hiddenTilesText(int(state->hidden().size())), u"9 tiles hidden \u00b7 tap to restore"_s);
}

TEST_F(HouseholdHubStateTest, BillSplitGroupHoldsEveryMemberAndCanBeSwitchedOffAndOnAgain)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto state = open();

    await(state->enableBillSplit());
    ASSERT_TRUE(state->household()->billSplitGroupId);
    // A copy, because disabling clears the id on the household and the test returns to this group
    // later.
    const QString first = *state->household()->billSplitGroupId;
    const docstore::Map group = read(u"groups/"_s + first);
    EXPECT_EQ(group.at(u"name"_s).toString(), u"The Oaks Bills"_s);
    EXPECT_EQ(group.at(u"type"_s).toString(), u"home"_s);
    QStringList members;
    for (const docstore::Value& v : group.at(u"members"_s).toArray())
        members << v.toString();
    EXPECT_EQ(members, (QStringList {alice_, bob_}));

    state->openBillSplit();
    // Fatal, since the next lines index into the list.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, screens::kGroupDetail);
    EXPECT_EQ(opened[0].second.value(u"id"_s).toString(), first);
    EXPECT_EQ(opened[0].second.value(u"name"_s).toString(), u"The Oaks Bills"_s);

    Expense bill;
    bill.title = u"Gas"_s;
    bill.totalAmount = 40;
    bill.paidBy = alice_;
    bill.expenseDate = QDateTime::currentDateTimeUtc();
    // Gives the first group something to lose, so that the checks after disabling can tell
    // unlinking from deletion.
    static_cast<void>(await(FirestoreExpenseRepository().addExpense(first, bill)));

    DialogLog dialogs([](AppDialog& d) { press(d, u"Disable"_s); });
    await(state->disableBillSplitDialog());
    EXPECT_EQ(dialogs.titles, QStringList {u"Disable Bill Split?"_s});
    EXPECT_FALSE(state->household()->billSplitGroupId);
    // Either form of unlinked is accepted: the field missing or stored as null.
    EXPECT_FALSE(householdDoc(u"h1"_s).count(u"billSplitGroupId"_s) && !householdDoc(u"h1"_s).at(u"billSplitGroupId"_s).isNull());

    await(state->enableBillSplit());
    ASSERT_TRUE(state->household()->billSplitGroupId);
    // Enabling again makes a fresh group instead of linking the old one back.
    EXPECT_NE(*state->household()->billSplitGroupId, first);
    // The first group and its expenses stay as they were.
    EXPECT_EQ(await(FirestoreExpenseRepository().getExpenses(first)).size(), 1u);
    EXPECT_FALSE(read(u"groups/"_s + first).count(u"deleted"_s));
}

TEST_F(HouseholdHubStateTest, AFailedEnableSaysSoAndLinksNothing)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto state = open();
    // Set after the household is written and loaded. Only writes to this path are refused, so
    // creating the group is not what fails; linking it to the household is.
    refusing_->refusedWrites.insert(u"households/h1"_s);
    BannerLog banners;
    await(state->enableBillSplit());
    // Just the prefix is compared, as the rest of the text depends on the error.
    EXPECT_TRUE(banners.waitForPrefix(u"Could not enable bill split: "_s));
    // A failure must also clear the busy flag, or the hub would stay locked after the banner.
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->household()->billSplitGroupId);
}

TEST_F(HouseholdHubStateTest, LocationSharingLinksAGroupOfTheMembersAndDisablingTakesItsDataAway)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto state = open();
    std::optional<LocationOpening> openedLocation;
    HouseholdHubState::Navigation nav;
    nav.openLocation = [&openedLocation](const LocationOpening& o) { openedLocation = o; };
    // Replaces the whole set of callbacks from open(), so openScreen is no longer set on this
    // state.
    state->setNavigation(std::move(nav));

    await(state->enableLocation());
    ASSERT_TRUE(state->household()->locationGroupId);
    const QString groupId = *state->household()->locationGroupId;
    EXPECT_EQ(read(u"groups/"_s + groupId).at(u"name"_s).toString(), u"The Oaks Location"_s);
    // What the members' clients left there: a place and two positions.
    put(u"groups/%1/places/p1"_s.arg(groupId), {{u"name"_s, u"Home"_s}, {u"createdBy"_s, alice_}});
    put(u"groups/%1/locations/%2"_s.arg(groupId, alice_), {{u"uid"_s, alice_}, {u"isSharing"_s, true}});
    put(u"groups/%1/locations/%2"_s.arg(groupId, bob_), {{u"uid"_s, bob_}, {u"isSharing"_s, true}});

    state->openLocation();
    ASSERT_TRUE(openedLocation);
    EXPECT_EQ(openedLocation->groupId, groupId);
    EXPECT_EQ(openedLocation->groupName, u"The Oaks Location"_s);
    EXPECT_EQ(openedLocation->viewerUid, alice_);
    // Alice created the household, and this flag carries that on to the map.
    EXPECT_TRUE(openedLocation->viewerCreatedHousehold);
    EXPECT_EQ(openedLocation->memberUids, (QStringList {alice_, bob_}));

    DialogLog dialogs([](AppDialog& d) { press(d, u"Disable"_s); });
    await(state->disableLocationDialog());
    EXPECT_EQ(dialogs.messages,
        QStringList {u"This will delete the location group and all saved places. Member location history will be removed."_s});
    // Places and positions are removed, including Bob's, though Alice is the one who disables
    // sharing.
    EXPECT_TRUE(docsOf(u"groups/%1/places"_s.arg(groupId)).empty());
    EXPECT_TRUE(docsOf(u"groups/%1/locations"_s.arg(groupId)).empty());
    EXPECT_FALSE(state->household()->locationGroupId);
    // The group document itself remains and is marked as deleted, unlike the bill-split group,
    // which is unlinked without a mark.
    EXPECT_TRUE(read(u"groups/"_s + groupId).at(u"deleted"_s).toBool());
}

TEST_F(HouseholdHubStateTest, AMemberWhoDoesNotOwnTheHouseholdCannotWipeItsLocations)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    await(open()->enableLocation());
    // Read from the stored household because the state that enabled sharing was a temporary and is
    // already gone.
    const QString groupId = householdDoc(u"h1"_s).at(u"locationGroupId"_s).toString();
    put(u"groups/%1/places/p1"_s.arg(groupId), {{u"name"_s, u"Home"_s}, {u"createdBy"_s, alice_}});

    signInAsBob();
    // Opened after the switch of account, so this state acts as Bob, who is a member but not the
    // owner.
    const auto state = open();
    BannerLog banners;
    // Skips the confirmation dialog and goes straight to the action, so the refusal cannot come
    // from an unanswered question.
    await(state->disableLocation());
    EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
    // Nothing half done: still linked, the place still there.
    EXPECT_EQ(state->household()->locationGroupId, groupId);
    EXPECT_EQ(docsOf(u"groups/%1/places"_s.arg(groupId)).size(), 1u);
}

} // namespace household_hub_state_test
