// The group kit list's state on a recording backend: who may do what, what
// the dialogs' fields make, the order a drag gives, and what the screen
// shows when the group or the list cannot be read.

#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/features/trip_admin/screens/group_kit_list_screen.h"
#include "app/features/trip_admin/screens/group_kit_list_state.h"
#include "app/shared/widgets/spinner.h"

#include "tests/support/test_support.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_kit_list_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Tests GroupKitListState, the draft and ordering helpers and, at the end, the screen, on a
// backend held in memory. The backend and the fixture share one Shared struct: a test sets answers
// and failure flags there and reads the recorded calls back. A state must have been started before
// deliver or onError is used, because starting it stores the stream's handlers. The prompts answer
// from the fixture's fields, so these are set before an action is awaited. Recorded writes do not
// change the list; it changes by a delivery or by the state's own reordering.
const QString kAdmin = u"ada"_s;
const QString kMember = u"ben"_s;
// The paste dialog's help sample, as a person would copy it.
const QString kGroupPasteSample = u"# One item per line  \u00B7  Fields separated by |\n"
                                  u"# Format:  Name | Quantity | Notes\n"
                                  u"# Quantity and notes are optional\n"
                                  u"\n"
                                  u"Tent | 2 | The large blue tent\n"
                                  u"First aid kit\n"
                                  u"Head torch | 4\n"
                                  u"Rope | 3 | 10 m lengths\n"
                                  u"Waterproof jacket"_s;

// Leaves quantity, notes and isProvided at their defaults. The adder is kAdmin whoever acts in the
// test, so an edit made by kMember can show that the stored adder is kept.
GroupKitItem kitItem(const QString& id, const QString& title, int sortOrder, QStringList assignedTo = {})
{
    GroupKitItem item;
    item.id = id;
    item.title = title;
    item.sortOrder = sortOrder;
    item.assignedTo = std::move(assignedTo);
    item.addedBy = kAdmin;
    return item;
}

// Keeps the order of the items, so one comparison checks both which items are there and how they
// are sorted.
QStringList titlesOf(const std::vector<GroupKitItem>& items)
{
    QStringList out;
    for (const GroupKitItem& item : items)
        out << item.title;
    return out;
}

// Takes the display name as an optional because a missing name and a blank one are separate cases
// for the state's naming.
User kitUser(const QString& id, std::optional<QString> displayName, const QString& email)
{
    User user(id, email, email.toLower());
    user.displayName = std::move(displayName);
    return user;
}

// Records what the state asks; a call fails while its flag is up.
class RecordingGroupKitBackend final : public GroupKitListBackend {
public:
    // Held by shared pointer because the backend itself is moved into the state or the screen;
    // through this the test can still reach it. Two states opened in one test use the same
    // instance.
    struct Shared {
        QString uid = kAdmin;
        // Without a value the group has no document, which differs from a failed read.
        std::optional<docstore::Map> group;
        bool failGroup = false;
        // Counted before the failure check, so failed reads are included.
        int groupReads = 0;
        std::vector<User> users;
        // The handlers of the latest streamItems call: a second stream replaces those of the
        // first.
        ItemsHandler onItems;
        ErrorHandler onError;
        int streams = 0;
        // While this is set a write throws before it is recorded, so the lists below hold accepted
        // writes only.
        bool failWrites = false;
        std::vector<std::pair<QString, bool>> provided;
        std::vector<GroupKitItem> added;
        // One entry for each addItems call, so a test can tell a single batch from several.
        std::vector<std::vector<GroupKitItem>> batches;
        std::vector<GroupKitItem> updated;
        QStringList deleted;
        // One entry for each reorder call, holding the full list of ids in their new order.
        std::vector<QStringList> reorders;
    };
    explicit RecordingGroupKitBackend(std::shared_ptr<Shared> shared)
        : s(std::move(shared))
    {
    }

    QString currentUserId() const override { return s->uid; }
    // A coroutine, so the error thrown here is kept in the task and reaches the caller when it
    // awaits, not at the call.
    QCoro::Task<std::optional<docstore::Map>> getGroup(QString) override
    {
        // The coroutine's own copy of the pointer keeps the data alive without going through the
        // backend object.
        const std::shared_ptr<Shared> shared = s;
        ++shared->groupReads;
        if (shared->failGroup)
            throw docstore::StoreError::unavailable(u"The server cannot be reached."_s);
        std::optional<docstore::Map> group = shared->group;
        co_return group;
    }
    // Answers in the order of the ids asked for and leaves out those without a user record, so the
    // result can be shorter than the request.
    QCoro::Task<std::vector<User>> getUsersByIds(QStringList uids) override
    {
        std::vector<User> found;
        for (const QString& uid : uids)
            for (const User& user : s->users)
                if (user.id == uid)
                    found.push_back(user);
        co_return found;
    }
    // Just stores the handlers and delivers nothing, so the list stays unread until a test calls
    // deliver. The registration returned is an empty one.
    docstore::ListenerRegistration streamItems(QString, ItemsHandler onItems, ErrorHandler onError) override
    {
        ++s->streams;
        s->onItems = std::move(onItems);
        s->onError = std::move(onError);
        return {};
    }
    QCoro::Task<> setProvided(QString, QString itemId, bool provided) override
    {
        // Checked before recording, here and in the other writes, so a refused call leaves no
        // trace.
        fail();
        s->provided.emplace_back(itemId, provided);
        co_return;
    }
    QCoro::Task<> addItem(QString, GroupKitItem item) override
    {
        fail();
        s->added.push_back(std::move(item));
        co_return;
    }
    QCoro::Task<> addItems(QString, std::vector<GroupKitItem> items) override
    {
        fail();
        s->batches.push_back(std::move(items));
        co_return;
    }
    QCoro::Task<> updateItem(QString, GroupKitItem item) override
    {
        fail();
        s->updated.push_back(std::move(item));
        co_return;
    }
    QCoro::Task<> deleteItem(QString, QString itemId) override
    {
        fail();
        s->deleted << itemId;
        co_return;
    }
    QCoro::Task<> reorder(QString, QStringList itemIds) override
    {
        fail();
        s->reorders.push_back(std::move(itemIds));
        co_return;
    }

private:
    void fail() const
    {
        if (s->failWrites)
            throw docstore::StoreError(u"permission-denied"_s, u"Only the group's administrators can do that."_s);
    }
    std::shared_ptr<Shared> s;
};

class GroupKitListStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docstore::Map group;
        group.emplace(u"admins"_s, testing_support::textList({kAdmin}));
        // kAdmin is an administrator as well as a member, while kMember is a member alone. The two
        // further ids serve the naming tests.
        group.emplace(u"members"_s, testing_support::textList({kAdmin, kMember, u"cat"_s, u"gone"_s}));
        shared_->group = group;
        shared_->users = {kitUser(kAdmin, u"Ada Lovelace"_s, u"ada@example.com"_s),
            kitUser(kMember, u"   "_s, u"ben@example.com"_s), kitUser(u"cat"_s, std::nullopt, QString())};
    }

    // Opens a state for the given user and returns it with the group read but no list delivered.
    // The user is set before the state is built, and the prompts are in place before start.
    std::unique_ptr<GroupKitListState> open(const QString& uid)
    {
        shared_->uid = uid;
        auto state = std::make_unique<GroupKitListState>(
            u"g1"_s, u"Lakes"_s, std::make_unique<RecordingGroupKitBackend>(shared_));
        GroupKitListPrompts prompts;
        prompts.editItem = [this](std::optional<GroupKitItem> item,
                               GroupKitMembers members) -> QCoro::Task<std::optional<GroupKitItemDraft>> {
            opened_.push_back(item);
            offered_ = members;
            // A copy, so draft_ still holds its answer for the next dialog. With draft_ unset the
            // prompt answers with no draft.
            std::optional<GroupKitItemDraft> answer = draft_;
            co_return answer;
        };
        prompts.confirmRemove = [this](GroupKitItem item) -> QCoro::Task<bool> {
            asked_ << item.title;
            co_return confirm_;
        };
        prompts.pasteItems = [this](QString uid) -> QCoro::Task<std::optional<std::vector<GroupKitItem>>> {
            pastedBy_ << uid;
            // Uses the real parser, so the paste tests cover the text format and the state
            // together.
            std::optional<std::vector<GroupKitItem>> items = parseGroupKitPaste(pasteText_, uid);
            co_return items;
        };
        prompts.showBanner = [this](BannerRequest request) { banners_.push_back(request); };
        state->setPrompts(std::move(prompts));
        state->start();
        // Loading also ends when the group read fails, so the failure tests can use this helper
        // too.
        EXPECT_TRUE(waitUntil([&] { return !state->isLoading(); }));
        return state;
    }

    // Calls the stored handler directly, so a test can check the list on the next line without
    // waiting. It needs a started state.
    void deliver(std::vector<GroupKitItem> items) { shared_->onItems(std::move(items)); }

    std::shared_ptr<RecordingGroupKitBackend::Shared> shared_ = std::make_shared<RecordingGroupKitBackend::Shared>();
    std::optional<GroupKitItemDraft> draft_;
    // What each item dialog was given: no value for a new item, the item itself for an edit.
    std::vector<std::optional<GroupKitItem>> opened_;
    GroupKitMembers offered_;
    bool confirm_ = true;
    QStringList asked_;
    QString pasteText_;
    QStringList pastedBy_;
    std::vector<BannerRequest> banners_;
};

} // namespace

TEST(GroupKitItemDraftTest, TheDialogsFieldsMakeTheItem)
{
    struct Case {
        const char* quantity;
        int stored;
    };
    // Whatever cannot be read as a whole number of at least 1 is 1.
    for (const Case& c : {Case {"0", 1}, Case {"-2", 1}, Case {"abc", 1}, Case {"2.5", 1}, Case {"", 1},
             Case {"3", 3}, Case {" 12 ", 12}, Case {"99999999999999999999", 1}}) {
        // The quantity arrives as the text typed: " 12 " is trimmed to 12, "2.5" is no whole
        // number and the twenty digits overflow, so both give 1. Notes of one blank count as no
        // notes.
        const std::optional<GroupKitItem> made
            = groupKitItemFromDraft(std::nullopt, {u"  Tent "_s, QString::fromUtf8(c.quantity), u" "_s, {}}, kMember);
        // Stops here if no item was made, because the lines below dereference it.
        ASSERT_TRUE(made) << c.quantity;
        EXPECT_EQ(made->quantity, c.stored) << c.quantity;
        EXPECT_EQ(made->title, u"Tent"_s);
        EXPECT_FALSE(made->notes);
        // A new item: the person adding it, not provided, placed by the store.
        EXPECT_EQ(made->addedBy, kMember);
        EXPECT_TRUE(made->id.isEmpty());
        EXPECT_FALSE(made->isProvided);
    }
    // The multiplier appears from 2 upwards: a quantity of 3 is written out, a quantity of 1
    // leaves the bare name.
    EXPECT_EQ(groupKitTitleLine(*groupKitItemFromDraft(std::nullopt, {u"Tent"_s, u"3"_s, {}, {}}, kMember)),
        u"Tent \u00D73"_s);
    EXPECT_EQ(groupKitTitleLine(*groupKitItemFromDraft(std::nullopt, {u"Tent"_s, u"1"_s, {}, {}}, kMember)), u"Tent"_s);
    // A name made of blanks gives no item at all, even with a valid quantity.
    EXPECT_FALSE(groupKitItemFromDraft(std::nullopt, {u" \t "_s, u"2"_s, {}, {}}, kMember));

    // An edit keeps what the dialog does not show, and clears the notes
    // when they were emptied.
    GroupKitItem stored = kitItem(u"i1"_s, u"Rope"_s, 4, {u"gone"_s});
    stored.notes = u"10 m lengths"_s;
    stored.isProvided = true;
    const std::optional<GroupKitItem> edited
        = groupKitItemFromDraft(stored, {u"Rope"_s, u"3"_s, u""_s, {u"gone"_s, kMember}}, kMember);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, u"i1"_s);
    // kMember makes this edit, yet the adder stays kAdmin: the last argument counts for new items,
    // not for stored ones.
    EXPECT_EQ(edited->addedBy, kAdmin);
    EXPECT_EQ(edited->sortOrder, 4);
    EXPECT_TRUE(edited->isProvided);
    EXPECT_FALSE(edited->notes);
    EXPECT_EQ(edited->assignedTo, (QStringList {u"gone"_s, kMember}));
}

TEST(GroupKitItemDraftTest, AssigneesKeepTheOrderTheyWereTickedIn)
{
    // "gone" left the group: it has no row, so it stays where it was.
    GroupKitAssigneeSelection selection({u"gone"_s, u"ada"_s, u"ben"_s});
    // Unticking ada leaves gone, ben; ticking cat appends it; ada comes back at the end, not in
    // her old place. The second tick of cat changes nothing, so no id is doubled.
    selection.set(u"ada"_s, false);
    selection.set(u"cat"_s, true);
    selection.set(u"ada"_s, true);
    selection.set(u"cat"_s, true);
    EXPECT_EQ(selection.ids(), (QStringList {u"gone"_s, u"ben"_s, u"cat"_s, u"ada"_s}));
}

TEST(GroupKitItemDraftTest, ADropMovesTheItemIntoTheGap)
{
    const std::vector<GroupKitItem> abc
        = {kitItem(u"a"_s, u"A"_s, 0), kitItem(u"b"_s, u"B"_s, 1), kitItem(u"c"_s, u"C"_s, 2)};
    struct Case {
        // drop is the number of a gap, counted while the item is still in its place: for three
        // items it runs from 0, before the first, to 3, after the last.
        int from, drop;
        QStringList order;
    };
    // Taking A out from 0 shifts the gaps behind it down by one, so drop 3 puts it at index 2 and
    // drop 2 at index 1. Gaps 1 and 2 both border item 1, so dropping it there moves nothing. A
    // source of -1 or a gap of 4 is out of range and leaves the order alone.
    for (const Case& c : {Case {0, 3, {u"B"_s, u"C"_s, u"A"_s}}, Case {2, 0, {u"C"_s, u"A"_s, u"B"_s}},
             Case {0, 2, {u"B"_s, u"A"_s, u"C"_s}}, Case {1, 1, {u"A"_s, u"B"_s, u"C"_s}},
             Case {1, 2, {u"A"_s, u"B"_s, u"C"_s}}, Case {-1, 0, {u"A"_s, u"B"_s, u"C"_s}},
             Case {0, 4, {u"A"_s, u"B"_s, u"C"_s}}})
        EXPECT_EQ(titlesOf(movedGroupKitItems(abc, c.from, c.drop)), c.order) << c.from << " to " << c.drop;
}

TEST_F(GroupKitListStateTest, MembersAreNamedAndOnlyNamedAssigneesShow)
{
    std::unique_ptr<GroupKitListState> state = open(kMember);
    EXPECT_FALSE(state->isAdmin());
    // A blank display name gives way to the e-mail address, a missing
    // address to the id; "gone" has no user record and so no row.
    EXPECT_EQ(state->memberList(), (QStringList {kAdmin, kMember, u"cat"_s}));
    EXPECT_EQ(state->memberNames().at(kMember), u"ben@example.com"_s);
    EXPECT_EQ(state->memberNames().at(u"cat"_s), u"cat"_s);
    const GroupKitItem tent = kitItem(u"t"_s, u"Tent"_s, 0, {u"cat"_s, u"gone"_s, kAdmin});
    // The names follow the item's own order, cat before Ada, not the order of the member list. An
    // item assigned to nobody with a name gives an empty text.
    EXPECT_EQ(groupKitAssigneeNames(tent, state->memberNames()), u"cat, Ada Lovelace"_s);
    EXPECT_EQ(groupKitAssigneeNames(kitItem(u"r"_s, u"Rope"_s, 1, {u"gone"_s}), state->memberNames()), QString());
    EXPECT_EQ(state->title(), u"Lakes \u2014 Group Kit"_s);
}

TEST_F(GroupKitListStateTest, AMemberTicksAndAddsButChangesNothingElse)
{
    std::unique_ptr<GroupKitListState> state = open(kMember);
    deliver({kitItem(u"a"_s, u"A"_s, 0), kitItem(u"b"_s, u"B"_s, 1)});

    await(state->toggleProvided(u"b"_s));
    // The caller passes the id alone; the state turns the stored value round, so an item not yet
    // provided is written as true.
    EXPECT_EQ(shared_->provided, (std::vector<std::pair<QString, bool>> {{u"b"_s, true}}));
    // The tick waits for the stream.
    EXPECT_FALSE(state->item(u"b"_s)->isProvided);

    draft_ = GroupKitItemDraft {u"Gas stove"_s, u"2"_s, u"Two burners"_s, {kMember}};
    await(state->addItem());
    ASSERT_EQ(shared_->added.size(), 1u);
    EXPECT_EQ(shared_->added[0].addedBy, kMember);
    EXPECT_EQ(shared_->added[0].quantity, 2);
    // The dialog is offered the same ids, in the same order, as the state's member list.
    EXPECT_EQ(offered_.ids, state->memberList());

    // From here on come the actions kept for administrators. For a member they stop before a
    // prompt opens, which is why the dialog count stays at 1 and nothing is asked.
    await(state->editItem(u"a"_s));
    await(state->removeItem(u"a"_s));
    pasteText_ = u"Tent | 2"_s;
    await(state->pasteItems());
    // There is no task to await: an allowed move would show at once as B, A, so the unchanged
    // titles below prove the refusal.
    state->moveItem(0, 2);
    EXPECT_EQ(opened_.size(), 1u); // the add dialog only
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_TRUE(pastedBy_.isEmpty());
    EXPECT_TRUE(shared_->updated.empty());
    EXPECT_TRUE(shared_->deleted.isEmpty());
    EXPECT_TRUE(shared_->batches.empty());
    EXPECT_TRUE(shared_->reorders.empty());
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"A"_s, u"B"_s}));
}

TEST_F(GroupKitListStateTest, AnAdministratorEditsRemovesAndReorders)
{
    std::unique_ptr<GroupKitListState> state = open(kAdmin);
    EXPECT_TRUE(state->isAdmin());
    deliver({kitItem(u"a"_s, u"A"_s, 0), kitItem(u"b"_s, u"B"_s, 1), kitItem(u"c"_s, u"C"_s, 2)});

    // Drag C to the top: shown at once, every id written in the new order.
    state->moveItem(2, 0);
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"C"_s, u"A"_s, u"B"_s}));
    // The new order shows at once, but its write runs separately, hence the wait before the
    // recorded ids are read.
    ASSERT_TRUE(waitUntil([&] { return shared_->reorders.size() == 1; }));
    EXPECT_EQ(shared_->reorders[0], (QStringList {u"c"_s, u"a"_s, u"b"_s}));
    // Move down from the menu: C to after A.
    state->moveDown(0);
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"A"_s, u"C"_s, u"B"_s}));
    // The next delivery is what shows.
    deliver({kitItem(u"b"_s, u"B"_s, 0), kitItem(u"a"_s, u"A"_s, 1), kitItem(u"c"_s, u"C"_s, 2)});
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"B"_s, u"A"_s, u"C"_s}));

    // Someone ticks A while the dialog is open: saving keeps the tick.
    draft_ = GroupKitItemDraft {u"Axe"_s, u"1"_s, {}, {}};
    auto ticked = kitItem(u"a"_s, u"A"_s, 1);
    ticked.isProvided = true;
    // setPrompts takes a whole new set, so confirmRemove has to be given again for the removals
    // below. The paste and banner prompts stay unset, as nothing after this needs them.
    GroupKitListPrompts live;
    live.editItem = [&](std::optional<GroupKitItem> item,
                        GroupKitMembers) -> QCoro::Task<std::optional<GroupKitItemDraft>> {
        opened_.push_back(item);
        // Delivers before the answer is returned, so the state's list changes between opening the
        // dialog and saving.
        deliver({kitItem(u"b"_s, u"B"_s, 0), ticked, kitItem(u"c"_s, u"C"_s, 2)});
        std::optional<GroupKitItemDraft> answer = draft_;
        co_return answer;
    };
    live.confirmRemove = [this](GroupKitItem item) -> QCoro::Task<bool> {
        asked_ << item.title;
        co_return confirm_;
    };
    state->setPrompts(std::move(live));
    await(state->editItem(u"a"_s));
    ASSERT_EQ(shared_->updated.size(), 1u);
    EXPECT_EQ(shared_->updated[0].id, u"a"_s);
    EXPECT_EQ(shared_->updated[0].title, u"Axe"_s);
    // The title comes from the draft and the tick from the newer delivery, so the draft is applied
    // to the item as it stands after the dialog closes, not to the one it opened with.
    EXPECT_TRUE(shared_->updated[0].isProvided);
    EXPECT_FALSE(opened_.back()->isProvided); // what the dialog was given

    // The refusal comes first, so the single deletion at the end can belong to the second question
    // alone.
    confirm_ = false;
    await(state->removeItem(u"c"_s));
    EXPECT_TRUE(shared_->deleted.isEmpty());
    confirm_ = true;
    await(state->removeItem(u"c"_s));
    EXPECT_EQ(asked_, (QStringList {u"C"_s, u"C"_s}));
    EXPECT_EQ(shared_->deleted, (QStringList {u"c"_s}));
}

TEST_F(GroupKitListStateTest, PastedItemsAreAddedInOneBatchAndCounted)
{
    std::unique_ptr<GroupKitListState> state = open(kAdmin);
    deliver({kitItem(u"t"_s, u"Tent"_s, 0)});
    // The sample has three comment lines and a blank one, which make no items, and five item
    // lines.
    pasteText_ = kGroupPasteSample;
    await(state->pasteItems());
    EXPECT_EQ(pastedBy_, (QStringList {kAdmin}));
    ASSERT_EQ(shared_->batches.size(), 1u);
    QStringList lines;
    for (const GroupKitItem& item : shared_->batches[0]) {
        lines << groupKitTitleLine(item);
        EXPECT_EQ(item.addedBy, kAdmin);
    }
    // Not compared with the list: "Tent" is there already and comes again.
    EXPECT_EQ(lines, (QStringList {u"Tent \u00D72"_s, u"First aid kit"_s, u"Head torch \u00D74"_s, u"Rope \u00D73"_s,
                         u"Waterproof jacket"_s}));
    ASSERT_EQ(banners_.size(), 1u);
    EXPECT_EQ(banners_[0].text, u"Added 5 items."_s);
    EXPECT_FALSE(banners_[0].error);

    // Nothing to add means no batch and no banner either: the refused paste below brings the
    // banner count to 2, not 3.
    pasteText_ = u"# nothing but a comment"_s;
    await(state->pasteItems());
    EXPECT_EQ(shared_->batches.size(), 1u);

    // A refused batch says so, and never that it was added.
    shared_->failWrites = true;
    pasteText_ = u"Stove"_s;
    // The await returns normally although the write throws, so the state catches the error and
    // turns it into a banner.
    await(state->pasteItems());
    ASSERT_EQ(banners_.size(), 2u);
    EXPECT_TRUE(banners_[1].error);
    EXPECT_TRUE(banners_[1].text.contains(u"Only the group's administrators"_s)) << banners_[1].text.toStdString();
}

TEST_F(GroupKitListStateTest, AFailedReorderShowsTheStoredOrderAgain)
{
    std::unique_ptr<GroupKitListState> state = open(kAdmin);
    deliver({kitItem(u"a"_s, u"A"_s, 0), kitItem(u"b"_s, u"B"_s, 1), kitItem(u"c"_s, u"C"_s, 2)});
    shared_->failWrites = true;
    // Gap 3 lies after the last item, so this move would show B, C, A until the write fails.
    state->moveItem(0, 3);
    ASSERT_TRUE(waitUntil([&] { return !banners_.empty(); }));
    EXPECT_TRUE(banners_[0].error);
    // No delivery came in between, so the state itself puts the earlier order back.
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"A"_s, u"B"_s, u"C"_s}));
}

TEST_F(GroupKitListStateTest, AFailedGroupReadEndsTheSpinnerWithTheError)
{
    // Set before open, because start already reads the group.
    shared_->failGroup = true;
    std::unique_ptr<GroupKitListState> state = open(kAdmin);
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->loadError(), u"Could not load the group: The server cannot be reached."_s);
    // Ada is an administrator of this group, but without a group read nobody is given those
    // rights.
    EXPECT_FALSE(state->isAdmin());

    shared_->failGroup = false;
    state->retry();
    ASSERT_TRUE(waitUntil([&] { return state->loadError().isEmpty() && !state->isLoading(); }));
    // One failed read and one by the retry: the state does not try again unasked.
    EXPECT_EQ(shared_->groupReads, 2);
    EXPECT_TRUE(state->isAdmin());

    // A group without a document is an empty one: nobody administers it.
    shared_->group.reset();
    // A second state on the same shared data; the missing document has to be set up before it
    // starts.
    std::unique_ptr<GroupKitListState> missing = open(kAdmin);
    EXPECT_TRUE(missing->loadError().isEmpty());
    EXPECT_FALSE(missing->isAdmin());
    EXPECT_TRUE(missing->memberList().isEmpty());
}

TEST_F(GroupKitListStateTest, AListThatCannotBeFollowedSaysSoUntilADeliveryComes)
{
    std::unique_ptr<GroupKitListState> state = open(kMember);
    // The error comes before the first delivery, when there are no items the page could go on
    // showing.
    shared_->onError(u"permission-denied"_s);
    EXPECT_TRUE(state->listError().contains(u"permission-denied"_s));
    EXPECT_FALSE(state->hasItemsDelivered());
    EXPECT_TRUE(banners_.empty()); // the page says it
    state->retry();
    // Retrying opens a second stream, whose handlers replace the first, so the delivery that
    // follows reaches the new one.
    EXPECT_EQ(shared_->streams, 2);
    deliver({kitItem(u"a"_s, u"A"_s, 0)});
    // A delivery clears the error without any further call, so a recovered stream is enough.
    EXPECT_TRUE(state->listError().isEmpty());

    // Once items show, they stay and a banner tells.
    shared_->onError(u"unavailable"_s);
    EXPECT_EQ(titlesOf(state->items()), (QStringList {u"A"_s}));
    ASSERT_EQ(banners_.size(), 1u);
    EXPECT_TRUE(banners_[0].error);
}

TEST_F(GroupKitListStateTest, TheScreenSaysNothingIsListedOnlyOnceTheListHasBeenRead)
{
    // The screen gets the recording backend directly and not through open, so the fixture's
    // prompts are not involved.
    GroupKitListScreen screen(u"g1"_s, u"Lakes"_s, std::make_unique<RecordingGroupKitBackend>(shared_));
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.state()->isLoading(); }));
    // The group has been read but the list has not, so the spinner has to outlast isLoading.
    EXPECT_TRUE(screen.spinner()->isVisibleTo(&screen));
    EXPECT_NE(screen.pages()->currentWidget(), screen.emptyLabel()->parentWidget());
    // An empty delivery is still a delivery: it is what separates a list known to be empty from
    // one not yet read.
    deliver({});
    EXPECT_EQ(screen.pages()->currentWidget(), screen.emptyLabel()->parentWidget());
    EXPECT_FALSE(screen.spinner()->isVisibleTo(&screen));
}

} // namespace group_kit_list_state_test
