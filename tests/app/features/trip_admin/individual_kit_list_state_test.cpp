/*
 * Checks the kit list's rules and what its state stores, on two levels. The rules tests call
 * static functions of the state and the dialog conversions on items built in memory, with no store
 * involved. The store tests fill a local store, open a state for a chosen uid with prompts
 * standing in for dialogs and banners, and then call its actions. Changes reach the state's lists
 * through the store and not at once, so these tests wait for a list to reach its expected size
 * before they look at its contents.
 */
#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/features/trip_admin/screens/individual_kit_list_state.h"
#include "app/features/trip_admin/screens/kit_item_dialogs.h"
#include "tests/support/app_fixture.h"

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace individual_kit_list_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The fixture makes this uid the only admin, and open() compares with it to decide whether a state
// is the admin's.
const QString kAdmin = u"ada"_s;
const QString kMember = u"mo"_s;
const QString kGroup = u"g1"_s;

// The title doubles as the id, so items with different titles have different ids.
PersonalKitItem personal(const QString& title, std::optional<QString> category = std::nullopt, bool checked = false)
{
    PersonalKitItem item;
    item.id = title;
    item.title = title;
    item.category = std::move(category);
    item.isChecked = checked;
    return item;
}

// The id stays empty, as for an item that has not been stored yet.
SuggestedKitItem suggested(const QString& title, std::optional<QString> category = std::nullopt)
{
    SuggestedKitItem item;
    item.title = title;
    item.category = std::move(category);
    return item;
}

template <typename Item>
QStringList sectionNames(const std::vector<KitSection<Item>>& sections)
{
    QStringList names;
    for (const auto& s : sections)
        names << s.name;
    return names;
}

template <typename Item>
QStringList titlesOf(const std::vector<Item>& items)
{
    QStringList titles;
    for (const Item& i : items)
        titles << i.title;
    return titles;
}

TEST(IndividualKitListRulesTest, SectionsFollowFirstUseOnMyKitAndTheCategoryOrderOnSuggested)
{
    const std::vector<PersonalKitItem> mine
        = {personal(u"Coat"_s, u"Clothing"_s), personal(u"Snacks"_s), personal(u"Map"_s, u"Essential"_s),
            personal(u"Gloves"_s, u"Clothing"_s), personal(u"Paddle"_s, u"Kayaks"_s), personal(u"Tape"_s, QString())};
    const auto mySections = IndividualKitListState::personalSections(mine, false);
    // Sections stand in the order their first item appears: Coat opens Clothing, Snacks opens
    // General, and Gloves later joins Clothing. "Kayaks" gets a section of its own.
    EXPECT_EQ(sectionNames(mySections), (QStringList{u"Clothing"_s, u"General"_s, u"Essential"_s, u"Kayaks"_s}));
    EXPECT_EQ(titlesOf(mySections[0].items), (QStringList{u"Coat"_s, u"Gloves"_s}));
    // A missing category and an empty one both count as General.
    EXPECT_EQ(titlesOf(mySections[1].items), (QStringList{u"Snacks"_s, u"Tape"_s}));

    const std::vector<SuggestedKitItem> theirs = {suggested(u"Paddle"_s, u"Kayaks"_s), suggested(u"Coat"_s, u"Clothing"_s),
        suggested(u"Snacks"_s), suggested(u"Map"_s, u"Essential"_s), suggested(u"Tent"_s, u"Camping"_s)};
    // Here the input order does not decide. Essential, Clothing and Camping follow the fixed
    // category order, "Kayaks" comes after them although it was first in the list, and General
    // closes.
    EXPECT_EQ(sectionNames(IndividualKitListState::suggestedSections(theirs)),
        (QStringList{u"Essential"_s, u"Clothing"_s, u"Camping"_s, u"Kayaks"_s, u"General"_s}));
}

TEST(IndividualKitListRulesTest, PackedItemsSinkWithinTheirSectionOnlyWhileTheFlagIsOn)
{
    const std::vector<PersonalKitItem> items = {personal(u"A"_s, u"Travel"_s, true), personal(u"B"_s, u"Travel"_s),
        personal(u"C"_s, u"Travel"_s, true), personal(u"D"_s, std::nullopt, true), personal(u"E"_s)};
    const auto on = IndividualKitListState::personalSections(items, true);
    EXPECT_EQ(sectionNames(on), (QStringList{u"Travel"_s, u"General"_s}));
    // A and C sink below B but keep their order to each other.
    EXPECT_EQ(titlesOf(on[0].items), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
    // D is packed and sinks below E, yet stays in General: sorting never crosses a section.
    EXPECT_EQ(titlesOf(on[1].items), (QStringList{u"E"_s, u"D"_s}));
    const auto off = IndividualKitListState::personalSections(items, false);
    EXPECT_EQ(titlesOf(off[0].items), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
}

TEST(IndividualKitListRulesTest, TheItemDialogsTrimRefuseABlankNameAndKeepWhatTheyDoNotShow)
{
    // Id, source, position and packed flag are set to values other than the defaults, so a
    // conversion that dropped one of them would show in the comparison below.
    PersonalKitItem packed = personal(u"Stove"_s, u"Camping"_s, true);
    packed.id = u"k7"_s;
    packed.notes = u"Gas"_s;
    packed.source = PersonalKitItem::kSourceSuggested;
    packed.sortOrder = 4;

    // Blanks and a tab count as no name. The result is empty, rather than the item under its old
    // name.
    EXPECT_EQ(personalKitItemFrom(packed, {u"  \t "_s, u"Camping"_s, u"x"_s}), std::nullopt);
    EXPECT_EQ(suggestedKitItemFrom(std::nullopt, {QString(), QString(), QString()}), std::nullopt);

    // "— None —" and cleared notes leave the item without either.
    const std::optional<PersonalKitItem> cleared = personalKitItemFrom(packed, {u" Stove "_s, QString(), u"  "_s});
    ASSERT_TRUE(cleared);
    // Comparing with a copy of the whole item covers the fields the dialog does not show as well
    // as the two cleared ones.
    PersonalKitItem expected = packed;
    expected.category.reset();
    expected.notes.reset();
    EXPECT_EQ(*cleared, expected);

    const std::optional<PersonalKitItem> fresh = personalKitItemFrom(std::nullopt, {u"Hat"_s, u"Clothing"_s, u" Sun "_s});
    ASSERT_TRUE(fresh);
    // A new item has no id yet, starts unpacked and is marked as the member's own, unlike one
    // taken over from the suggestions.
    EXPECT_TRUE(fresh->id.isEmpty());
    EXPECT_EQ(fresh->category, u"Clothing"_s);
    EXPECT_EQ(fresh->notes, u"Sun"_s);
    EXPECT_FALSE(fresh->isChecked);
    EXPECT_EQ(fresh->source, u"personal"_s);
}

TEST(IndividualKitListRulesTest, TextsCountItemsInTheSingularForOne)
{
    EXPECT_EQ(IndividualKitListState::titleText(u"Alps"_s), u"Alps \u2014 Kit List"_s);
    EXPECT_EQ(IndividualKitListState::packedText(3, 3), u"3 / 3 packed"_s);
    EXPECT_EQ(IndividualKitListState::acceptText(1),
        u"1 item will be added to your personal kit list. Items you already have will be skipped."_s);
    // The flag picks the list that is named: false for the member's own kit, true for the
    // suggested list.
    EXPECT_EQ(IndividualKitListState::pastedText(1, false), u"Added 1 item to your kit."_s);
    EXPECT_EQ(IndividualKitListState::pastedText(3, true), u"Added 3 items to suggested list."_s);
}

// The state over a local store, as the member or as the group's admin.
class IndividualKitListStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        put(u"groups/g1"_s,
            {{u"name"_s, u"Alps"_s}, {u"members"_s, testing_support::textList({kAdmin, kMember})},
                {u"admins"_s, testing_support::textList({kAdmin})}});
    }

    // The uid comes from a function, so no sign-in is needed. start() is left to the caller, which
    // can still swap the prompts first. The prompts hold this fixture, so the state must not
    // outlive it.
    std::unique_ptr<IndividualKitListState> open(const QString& uid, const QString& group = kGroup)
    {
        auto state = std::make_unique<IndividualKitListState>(group, u"Alps"_s, uid == kAdmin, [uid] { return uid; });
        IndividualKitListPrompts prompts;
        prompts.confirm = [this](QString title, QString text, QString) -> QCoro::Task<bool> {
            // Title and text are kept as one string, so a test can compare the whole question at
            // once.
            asked << title + u": "_s + text;
            co_return confirmAnswer;
        };
        prompts.showBanner = [this](BannerRequest banner) { banners << banner.text; };
        state->setPrompts(std::move(prompts));
        return state;
    }

    // The extra pair is for one optional text field, such as category or notes; with an empty key
    // nothing is added.
    void putItem(const QString& path, const QString& title, int sortOrder, const QString& extraKey = {},
        const QString& extraValue = {})
    {
        docstore::Map map{{u"title"_s, title}, {u"sortOrder"_s, sortOrder}};
        if (!extraKey.isEmpty())
            map[extraKey] = extraValue;
        put(path, std::move(map));
    }

    QStringList asked;
    QStringList banners;
    // Read each time the question comes up, so a test can decline first and agree later on the
    // same state.
    bool confirmAnswer = true;
};

TEST_F(IndividualKitListStoreTest, BothListsArriveInSortOrderAndFollowAnotherAccountsChanges)
{
    putItem(u"groups/g1/trip_profiles/mo/personal_kit/a"_s, u"Boots"_s, 2);
    putItem(u"groups/g1/trip_profiles/mo/personal_kit/b"_s, u"Map"_s, 0);
    putItem(u"groups/g1/trip_profiles/mo/personal_kit/c"_s, u"Torch"_s, 1);
    // Another person's kit in the same group. If it leaked into the member's list, the wait for
    // exactly three items would fail.
    putItem(u"groups/g1/trip_profiles/ada/personal_kit/x"_s, u"Not mine"_s, 0);
    putItem(u"groups/g1/suggestedKitList/s1"_s, u"Tent"_s, 1);
    putItem(u"groups/g1/suggestedKitList/s2"_s, u"Stove"_s, 0);
    auto state = open(kMember);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->personalItems().size() == 3 && state->suggestedItems().size() == 2; }));
    // Positions 2, 0, 1 for Boots, Map, Torch give Map, Torch, Boots.
    EXPECT_EQ(titlesOf(state->personalItems()), (QStringList{u"Map"_s, u"Torch"_s, u"Boots"_s}));
    EXPECT_EQ(titlesOf(state->suggestedItems()), (QStringList{u"Stove"_s, u"Tent"_s}));

    // The admin adds one from their own session; the member's screen shows it.
    const TripAdminRepository admin([] { return kAdmin; });
    // Goes through a separate repository with the admin's uid, so the member's state can learn of
    // it only from the store.
    static_cast<void>(await(admin.addSuggestedKitItem(kGroup, suggested(u"Rope"_s, u"Camping"_s))));
    ASSERT_TRUE(waitUntil([&] { return state->suggestedItems().size() == 3; }));
    EXPECT_EQ(state->suggestedItems().back().title, u"Rope"_s);
    // The item was passed without a position; after 0 and 1 it is given 2.
    EXPECT_EQ(state->suggestedItems().back().sortOrder, 2);
}

TEST_F(IndividualKitListStoreTest, AcceptingSkipsWhatTheMemberHasAndKeepsRepeatsThenShowsMyKit)
{
    putItem(u"groups/g1/trip_profiles/mo/personal_kit/p"_s, u"passport"_s, 0);
    putItem(u"groups/g1/suggestedKitList/s1"_s, u"Tent"_s, 0, u"category"_s, u"Camping"_s);
    // Differs from the member's "passport" only in case, which is enough to be skipped.
    putItem(u"groups/g1/suggestedKitList/s2"_s, u"PASSPORT"_s, 1, u"category"_s, u"Documents"_s);
    putItem(u"groups/g1/suggestedKitList/s3"_s, u"Hat"_s, 2, u"notes"_s, u"Sun"_s);
    // A second Hat among the suggestions. Only what the member already had is skipped, so both
    // Hats are taken over.
    putItem(u"groups/g1/suggestedKitList/s4"_s, u"Hat"_s, 3);
    auto state = open(kMember);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->suggestedItems().size() == 4 && state->personalItems().size() == 1; }));
    state->setTab(IndividualKitListState::Tab::suggested);

    confirmAnswer = false;
    await(state->acceptSuggestedList());
    // After a refusal the member stays on the suggested tab; only a completed acceptance switches
    // to My Kit.
    EXPECT_EQ(state->tab(), IndividualKitListState::Tab::suggested);
    confirmAnswer = true;
    await(state->acceptSuggestedList());
    // The question counts all four suggestions, although only three are added in the end.
    EXPECT_EQ(asked.back(),
        u"Accept suggested kit list?: 4 items will be added to your personal kit list. Items you already have will "
        "be skipped."_s);
    EXPECT_EQ(state->tab(), IndividualKitListState::Tab::myKit);
    // One own item plus Tent and two Hats makes four.
    ASSERT_TRUE(waitUntil([&] { return state->personalItems().size() == 4; }));
    EXPECT_EQ(titlesOf(state->personalItems()), (QStringList{u"passport"_s, u"Tent"_s, u"Hat"_s, u"Hat"_s}));
    const PersonalKitItem& tent = state->personalItems()[1];
    EXPECT_EQ(tent.source, u"suggested"_s);
    EXPECT_EQ(tent.category, u"Camping"_s);
    EXPECT_FALSE(tent.isChecked);
    EXPECT_EQ(state->personalItems()[2].notes, u"Sun"_s);
    // The added items continue after passport at 0: Tent 1, Hat 2, Hat 3.
    EXPECT_EQ(state->personalItems()[3].sortOrder, 3);
    // Accepting is not announced by a banner, unlike pasting.
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(IndividualKitListStoreTest, PastedItemsAreAddedInOneBatchAfterTheExistingOnesAndAnnounced)
{
    putItem(u"groups/g1/suggestedKitList/s1"_s, u"Tent"_s, 0);
    auto adminState = open(kAdmin);
    int prompted = 0;
    // A fresh set that replaces the one from open(). The paste callbacks count their calls in a
    // local variable, so both states that use them have to end within this test.
    IndividualKitListPrompts prompts;
    prompts.showBanner = [this](BannerRequest banner) { banners << banner.text; };
    prompts.pastePersonal = [&]() -> QCoro::Task<std::optional<std::vector<PersonalKitItem>>> {
        ++prompted;
        co_return parsePersonalPaste(u"Tent | Camping"_s);
    };
    prompts.pasteSuggested = [&]() -> QCoro::Task<std::optional<std::vector<SuggestedKitItem>>> {
        ++prompted;
        // Four lines, three items: the "#" line is dropped. "e" is read as Essential, and the
        // third column becomes the notes.
        co_return parseSuggestedPaste(u"Tent | camp\n# skip\nHead torch | e | AAA\r\nRope"_s);
    };
    adminState->setPrompts(prompts);
    adminState->start();
    ASSERT_TRUE(waitUntil([&] { return adminState->suggestedItems().size() == 1; }));

    await(adminState->pastePersonalItems());
    await(adminState->pasteSuggestedItems());
    EXPECT_EQ(banners, (QStringList{u"Added 1 item to your kit."_s, u"Added 3 items to suggested list."_s}));
    ASSERT_TRUE(waitUntil([&] { return adminState->suggestedItems().size() == 4 && adminState->personalItems().size() == 1; }));
    const std::vector<SuggestedKitItem>& list = adminState->suggestedItems();
    // Pasting does not skip titles already on the list, so Tent appears twice.
    EXPECT_EQ(titlesOf(list), (QStringList{u"Tent"_s, u"Tent"_s, u"Head torch"_s, u"Rope"_s}));
    // The existing item holds 0 and the pasted ones take 1 to 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[size_t(i)].sortOrder, i);
    EXPECT_EQ(list[2].category, u"Essential"_s);
    EXPECT_EQ(list[2].notes, u"AAA"_s);
    EXPECT_EQ(adminState->personalItems().front().category, u"Camping"_s);

    // A member is not offered the suggested paste at all.
    auto memberState = open(kMember);
    memberState->setPrompts(prompts);
    // Reset because the admin's two pastes were counted. Staying at 0 shows that the call ends
    // before the dialog is asked for.
    prompted = 0;
    await(memberState->pasteSuggestedItems());
    EXPECT_EQ(prompted, 0);
}

TEST_F(IndividualKitListStoreTest, AFailedWriteShowsItsErrorAndChangesNothing)
{
    putItem(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s, u"Stove"_s, 0);
    auto state = open(kMember);
    IndividualKitListPrompts prompts;
    prompts.showBanner = [this](BannerRequest banner) {
        // Only error banners are kept, so the count below is the number of failures reported.
        if (banner.error)
            banners << banner.text;
    };
    // Stands for a user who changes just the title; the id still points at the stored document.
    prompts.editPersonal = [](std::optional<PersonalKitItem> item) -> QCoro::Task<std::optional<PersonalKitItem>> {
        item->title = u"Camp stove"_s;
        co_return item;
    };
    state->setPrompts(prompts);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->personalItems().size() == 1; }));
    // A copy, not a reference: the state's list is emptied before this item is used again.
    const PersonalKitItem stale = state->personalItems().front();
    await(store().doc(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s).remove());
    // Waiting here makes sure the edit starts from an item the state itself no longer has.
    ASSERT_TRUE(waitUntil([&] { return state->personalItems().empty(); }));

    await(state->editPersonalItem(stale));
    // Fatal, because front() below needs an entry.
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.front().startsWith(u"Could not save the item: "_s)) << banners.front().toStdString();
    // The failed save must not bring the removed document back.
    EXPECT_FALSE(exists(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s));
}

TEST_F(IndividualKitListStoreTest, ThePackedChoiceIsStoredOnceForEveryGroup)
{
    auto first = open(kMember);
    first->start();
    EXPECT_FALSE(first->packedToBottom());
    await(first->togglePackedToBottom());
    EXPECT_TRUE(first->packedToBottom());
    EXPECT_EQ(first->packedToggleTooltip(), u"Packed items at bottom (on)"_s);
    // The first state is gone before the next opens, so the choice can only come from what was
    // stored.
    first.reset();

    put(u"groups/g2"_s, {{u"name"_s, u"Coast"_s}, {u"admins"_s, testing_support::textList({kAdmin})}});
    // Another group and another uid: the choice depends on neither of them.
    auto other = open(kAdmin, u"g2"_s);
    other->start();
    // The stored choice is not there at once after start(), hence the wait.
    ASSERT_TRUE(waitUntil([&] { return other->packedToBottom(); }));
    await(other->togglePackedToBottom());
    // Switching off stores false under the same key.
    EXPECT_EQ(preferences_->getBool(IndividualKitListState::kPackedToBottomKey), false);
}

} // namespace

} // namespace individual_kit_list_state_test
