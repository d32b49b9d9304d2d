// The group kit list's state on the app's own backend and a local store,
// with an administrator and a member of one trip group: what each does is
// stored as the list's readers expect it, in the order shown.

#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/features/trip_admin/screens/group_kit_list_state.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_kit_list_store_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

QStringList shownTitles(const GroupKitListState& state)
{
    QStringList out;
    for (const GroupKitItem& item : state.items())
        out << item.title;
    return out;
}

class GroupKitListStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Ada signs up last and is the one signed in when SetUp ends, so a test that opens a state
        // straight away runs as the administrator; the member test signs in as Ben first.
        ben_ = signUp(u"ben@example.com"_s).uid;
        ada_ = signUp(u"ada@example.com"_s).uid;
        // Only Ada is in "admins". "gone" stays among the members without a users/ document, which
        // the name lookups below depend on.
        put(u"groups/g1"_s,
            Map {{u"name"_s, Value(u"Lakes"_s)}, {u"admins"_s, textList({ada_})},
                {u"members"_s, textList({ada_, ben_, u"gone"_s})}});
        put(u"users/"_s + ada_, Map {{u"displayName"_s, Value(u"Ada Lovelace"_s)}, {u"email"_s, Value(u"ada@example.com"_s)}});
        put(u"users/"_s + ben_, Map {{u"displayName"_s, Value(u"Ben Okafor"_s)}, {u"email"_s, Value(u"ben@example.com"_s)}});
    }

    // The three fixed fields are written over extra, so a test can't change them through it.
    // addedBy is Ada's id whoever is signed in.
    void putItem(const QString& id, const QString& title, qint64 sortOrder, Map extra = {})
    {
        extra.insert_or_assign(u"title"_s, Value(title));
        extra.insert_or_assign(u"sortOrder"_s, Value(sortOrder));
        extra.insert_or_assign(u"addedBy"_s, Value(ada_));
        put(u"groups/g1/groupKitList/"_s + id, std::move(extra));
    }

    // Prompts are set before start() and the first delivery is awaited, so callers get a filled
    // state. The callbacks hold this fixture and read draft_ and pasteText_ when they run, so a
    // test may set both after open().
    std::unique_ptr<GroupKitListState> open()
    {
        auto state = std::make_unique<GroupKitListState>(u"g1"_s, u"Lakes"_s, makeGroupKitListBackend());
        GroupKitListPrompts prompts;
        prompts.editItem = [this](std::optional<GroupKitItem> item,
                               GroupKitMembers members) -> QCoro::Task<std::optional<GroupKitItemDraft>> {
            opened_ = item;
            offered_ = members;
            std::optional<GroupKitItemDraft> answer = draft_;
            co_return answer;
        };
        prompts.pasteItems = [this](QString uid) -> QCoro::Task<std::optional<std::vector<GroupKitItem>>> {
            // Only the dialog is replaced: the text goes through the real parser.
            std::optional<std::vector<GroupKitItem>> items = parseGroupKitPaste(pasteText_, uid);
            co_return items;
        };
        prompts.showBanner = [this](BannerRequest request) { banners_ << request.text; };
        state->setPrompts(std::move(prompts));
        state->start();
        // EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(waitUntil([&] { return !state->isLoading() && state->hasItemsDelivered(); }));
        return state;
    }

    // Reads the store rather than the state, so it shows what was written, not just what is
    // displayed. The default of -1 is no position a test expects.
    qint64 storedOrder(const QString& id) { return read(u"groups/g1/groupKitList/"_s + id).at(u"sortOrder"_s).toInteger(-1); }

    QString ada_, ben_;
    std::optional<GroupKitItemDraft> draft_;
    std::optional<GroupKitItem> opened_;
    GroupKitMembers offered_;
    QString pasteText_;
    QStringList banners_;
};

} // namespace

TEST_F(GroupKitListStoreTest, AnAdministratorsReorderAndPasteAreStoredInTheShownOrder)
{
    // The stored positions follow neither ids nor titles: 2, 0, 1 must show as B, C, A.
    putItem(u"a"_s, u"A"_s, 2);
    putItem(u"b"_s, u"B"_s, 0);
    putItem(u"c"_s, u"C"_s, 1);
    std::unique_ptr<GroupKitListState> state = open();
    ASSERT_TRUE(state->isAdmin());
    EXPECT_EQ(shownTitles(*state), (QStringList {u"B"_s, u"C"_s, u"A"_s}));

    // C, A, B: C up one, then B to the end.
    state->moveUp(1);
    // Checked with no wait in between, so the swap has to show before the store has been heard
    // from.
    EXPECT_EQ(shownTitles(*state), (QStringList {u"C"_s, u"B"_s, u"A"_s}));
    ASSERT_TRUE(waitUntil([&] { return storedOrder(u"c"_s) == 0; }));
    // Position 3 is one past the last row and means the end: C, B, A becomes C, A, B, and B is
    // stored at 2, not 3.
    state->moveItem(1, 3);
    ASSERT_TRUE(waitUntil([&] { return storedOrder(u"b"_s) == 2; }));
    // B stood at 1 after the first move, so its 2 comes from the second. The other two are read
    // without a further wait and must be in place by then.
    EXPECT_EQ(storedOrder(u"c"_s), 0);
    EXPECT_EQ(storedOrder(u"a"_s), 1);
    ASSERT_TRUE(waitUntil([&] { return shownTitles(*state) == QStringList {u"C"_s, u"A"_s, u"B"_s}; }));

    // Four lines give three items, as the "#" line is dropped. Both line endings occur, and
    // quantity and notes may be left out.
    pasteText_ = u"Tent | 2 | The large blue tent\r\nFirst aid kit\r\n# a comment\r\nRope | 3"_s;
    await(state->pasteItems());
    ASSERT_TRUE(waitUntil([&] { return state->items().size() == 6; }));
    EXPECT_EQ(shownTitles(*state), (QStringList {u"C"_s, u"A"_s, u"B"_s, u"Tent"_s, u"First aid kit"_s, u"Rope"_s}));
    // The existing rows hold 0 to 2, so the pasted ones continue with 3, 4 and 5 in the order of
    // the text.
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(state->items()[i].sortOrder, static_cast<int>(i));
        EXPECT_EQ(state->items()[i].addedBy, ada_);
    }
    EXPECT_EQ(state->items()[3].quantity, 2);
    EXPECT_EQ(state->items()[3].notes, u"The large blue tent"_s);
    EXPECT_EQ(banners_, (QStringList {u"Added 3 items."_s}));
}

TEST_F(GroupKitListStoreTest, AMemberAddsAndTicksAndIsOfferedTheGroupsNamedMembers)
{
    putItem(u"t"_s, u"Tent"_s, 0);
    signIn(u"ben@example.com"_s);
    std::unique_ptr<GroupKitListState> state = open();
    EXPECT_FALSE(state->isAdmin());

    await(state->toggleProvided(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return state->providedCount() == 1; }));
    EXPECT_EQ(read(u"groups/g1/groupKitList/t"_s).at(u"isProvided"_s).toBool(), true);

    // "abc" is no number and ends up as quantity 1; notes of blanks alone end up as no notes.
    draft_ = GroupKitItemDraft {u"Gas stove"_s, u"abc"_s, u"  "_s, {ada_}};
    await(state->addItem());
    ASSERT_TRUE(waitUntil([&] { return state->items().size() == 2; }));
    // "gone" has no user record: no row in the dialog.
    EXPECT_EQ(offered_.ids, (QStringList {ada_, ben_}));
    EXPECT_EQ(offered_.names.at(ben_), u"Ben Okafor"_s);
    const GroupKitItem& stove = state->items()[1];
    EXPECT_EQ(stove.title, u"Gas stove"_s);
    EXPECT_EQ(stove.addedBy, ben_);
    EXPECT_EQ(stove.quantity, 1);
    EXPECT_EQ(stove.sortOrder, 1);
    EXPECT_FALSE(stove.notes);
    // The item holds Ada's id; the name comes from the member names at display time.
    EXPECT_EQ(groupKitAssigneeNames(stove, state->memberNames()), u"Ada Lovelace"_s);
}

TEST_F(GroupKitListStoreTest, AnEditKeepsAFormerMembersAssignmentAndClearedNotesGo)
{
    putItem(u"r"_s, u"Rope"_s, 0,
        Map {{u"notes"_s, Value(u"10 m lengths"_s)}, {u"assignedTo"_s, textList({u"gone"_s, ben_})},
            {u"isProvided"_s, Value(true)}, {u"quantity"_s, Value(qint64(3))}});
    std::unique_ptr<GroupKitListState> state = open();
    // An assignee without a known name is left out of the text, though the id stays stored.
    EXPECT_EQ(groupKitAssigneeNames(state->items()[0], state->memberNames()), u"Ben Okafor"_s);

    // What the dialog hands back when only the notes were emptied: its
    // selection starts with the stored assignees, "gone" among them.
    draft_ = GroupKitItemDraft {u"Rope"_s, u"4"_s, u""_s, {u"gone"_s, ben_}};
    await(state->editItem(u"r"_s));
    ASSERT_TRUE(opened_);
    // The quantity going from 3 to 4 is the sign that the edit has come back through the state.
    ASSERT_TRUE(waitUntil([&] { return state->items()[0].quantity == 4; }));
    const Map stored = read(u"groups/g1/groupKitList/r"_s);
    // Cleared notes remove the key; an empty string left in its place would fail here.
    EXPECT_FALSE(stored.count(u"notes"_s));
    EXPECT_EQ(GroupKitItem::fromMap(u"r"_s, stored).assignedTo, (QStringList {u"gone"_s, ben_}));
    // The draft carries neither of these two fields, so an edit that replaced the whole document
    // would lose them.
    EXPECT_EQ(stored.at(u"isProvided"_s).toBool(), true);
    EXPECT_EQ(stored.at(u"addedBy"_s).toString(), ada_);
}

} // namespace group_kit_list_store_test
