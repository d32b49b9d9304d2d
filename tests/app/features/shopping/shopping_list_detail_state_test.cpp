/*
 * Checks the logic behind the list screen without any widget. The first tests call the static
 * grouping functions with plain values; the others start a state on the fake backend, push item
 * lists through its stored handler and compare the shown rows, the logged calls, the banners and
 * the dialogs. The backend's writes do not change the items, so a test that needs the effect of a
 * tick delivers the changed list itself. Writes and loads are either awaited or given time by
 * settle().
 */
#include "tests/app/features/shopping/shopping_list_detail_fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace shopping_detail_state_test {

using namespace orvello;
using namespace shopping_detail_test;
using testing_support::await;
using testing_support::s;

// Writes each bucket as its label and its item names, such as "B:Bread,milk", so one list
// comparison covers the order of the buckets and the order inside them.
QStringList bucketLabels(const std::vector<ShoppingGroupBucket>& buckets)
{
    QStringList out;
    for (const ShoppingGroupBucket& b : buckets) {
        QStringList names;
        for (const ShoppingListItem& i : b.items)
            names << i.name;
        out << b.label() + QStringLiteral(":") + names.join(QLatin1Char(','));
    }
    return out;
}

// ---- grouping and the group order ----

struct GroupingCase {
    // Printed when the case fails, since all cases run in one loop.
    const char* what;
    // In the order delivered, which a bucket keeps unless sortAZ is set.
    std::vector<ShoppingListItem> open;
    // Group ids in their stored order. An empty string stands for Other, and an empty list means
    // that no order was stored.
    QStringList order;
    bool sortAZ;
    QStringList expected;
};

TEST(ShoppingGrouping, BucketsFollowTheLaterGroupAndTheStoredOrder)
{
    // Milk is in A and in B with different case. B is later both in this list and by sortOrder,
    // and takes "MILK", as names are matched without regard to case.
    const std::vector<ProductGroup> groups = {
        group("a", "A", 1, {s("apple"), s("milk")}),
        group("b", "B", 2, {s("bread"), s("Milk")}), // holds milk too, later: wins
        group("c", "C", 3, {s("cheese")}),
    };
    // Traced for the stored order b, "", a: B is at 0, Other at 1 and A at 2, while C is not
    // listed and follows them, giving B, Other, A, C. Names are not trimmed for matching, so "milk
    // " falls to Other.
    const std::vector<GroupingCase> cases = {
        {"a name two groups hold goes to the later one", {item("1", "MILK"), item("2", "apple")}, {}, false,
            {s("A:apple"), s("B:MILK")}},
        {"a trailing blank matches nothing", {item("1", "milk "), item("2", "apple")}, {}, false,
            {s("A:apple"), s("Other:milk ")}},
        {"stored order first, then unlisted by sortOrder", {item("1", "apple"), item("2", "bread"), item("3", "cheese"),
            item("4", "soap")}, {s("b"), QString(), s("a")}, false,
            {s("B:bread"), s("Other:soap"), s("A:apple"), s("C:cheese")}},
        {"without a stored order Other comes last", {item("4", "soap"), item("3", "cheese"), item("1", "apple"),
            item("2", "bread")}, {}, false, {s("A:apple"), s("B:bread"), s("C:cheese"), s("Other:soap")}},
        {"only groups with open items appear", {item("3", "cheese")}, {s("a"), s("b"), s("c")}, false, {s("C:cheese")}},
        {"A–Z sorts inside a bucket ignoring case", {item("1", "milk"), item("2", "Bread")}, {}, true, {s("B:Bread,milk")}},
        {"without A–Z a bucket keeps the given order", {item("1", "milk"), item("2", "Bread")}, {}, false,
            {s("B:milk,Bread")}},
    };
    for (const GroupingCase& c : cases)
        EXPECT_EQ(bucketLabels(ShoppingListDetailState::buildGroupData(c.open, groups, c.order, c.sortAZ)), c.expected)
            << c.what;
}

TEST(ShoppingGrouping, UnlistedGroupsTakePosition9999AndOtherSortOrder9999)
{
    // Listed, so its place in the order decides: X comes before Y although its sortOrder of 50 is
    // higher than Y's 1.
    ShoppingGroupBucket listed{group("x", "X", 50, {}), {}};
    ShoppingGroupBucket unlistedLow{group("y", "Y", 1, {}), {}};
    ShoppingGroupBucket unlistedHigh{group("z", "Z", 10000, {}), {}};
    // A bucket without a group is Other.
    ShoppingGroupBucket other;
    const QStringList order = {s("x")};
    EXPECT_TRUE(ShoppingListDetailState::groupComesBefore(listed, unlistedLow, order));
    EXPECT_FALSE(ShoppingListDetailState::groupComesBefore(unlistedLow, listed, order));
    // Unlisted ones, Other among them, go by sortOrder with Other at 9999.
    EXPECT_TRUE(ShoppingListDetailState::groupComesBefore(unlistedLow, other, order));
    // Neither is listed, so sortOrder decides, and 9999 is less than 10000. Other is therefore not
    // last in every case: a group above 9999 follows it.
    EXPECT_TRUE(ShoppingListDetailState::groupComesBefore(other, unlistedHigh, order));
    EXPECT_TRUE(ShoppingListDetailState::groupComesBefore(other, unlistedHigh, {}));
    // The two names of Other differ: this key identifies the bucket, while an empty string is what
    // goes into the stored order.
    EXPECT_EQ(other.key(), s("__other__"));
    EXPECT_EQ(other.orderEntry(), QString());
}

TEST(ShoppingGrouping, ADropCountsTheNewIndexBeforeTheBlockIsTakenOut)
{
    // Three blocks allow sources 0 to 2 and targets 0 to 3, where 3 means behind the last one.
    const std::vector<int> blocks = {0, 1, 2};
    // Taking block 0 out first shifts the rest up by one, so target 3 becomes 2 and the block ends
    // up last. In the next line target 2 becomes 1, which puts it between the other two.
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 0, 3), (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 0, 2), (std::vector<int> {1, 0, 2}));
    // Moving up needs no shift, because the blocks before the target stay where they are.
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 2, 0), (std::vector<int> {2, 0, 1}));
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 1, 1), blocks);
    // Out of range leaves the blocks alone.
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 3, 0), blocks);
    EXPECT_EQ(ShoppingListDetailState::movedBlock(blocks, 0, 4), blocks);
}

// ---- the body ----

class ShoppingDetailBody : public ShoppingDetailStateTest {
protected:
    // The groups have to be in the world before makeState, whose start reads them. Eggs, soap and
    // apples belong to neither group.
    void SetUp() override
    {
        w->groups = {group("d", "Dairy", 1, {s("milk"), s("cheese"), s("butter")}), group("b", "Bakery", 2, {s("bread")})};
        makeState();
    }
};

TEST_F(ShoppingDetailBody, SpinnerUntilTheFirstResultAndAfterAnError)
{
    // The rows are empty both while waiting and for an empty list, so isWaiting and isEmpty are
    // what tell the two apart.
    EXPECT_TRUE(state->isWaiting());
    EXPECT_TRUE(state->rows().empty());
    items({});
    EXPECT_TRUE(state->isEmpty());
    EXPECT_TRUE(state->rows().empty());
    items({item("1", "milk")});
    ASSERT_TRUE(w->onError);
    // An error goes back to waiting even though items were shown before, and the next result ends
    // the wait again.
    w->onError(docstore::StoreError(s("unavailable"), s("gone")));
    EXPECT_TRUE(state->isWaiting());
    items({item("1", "milk")});
    EXPECT_FALSE(state->isWaiting());
}

TEST_F(ShoppingDetailBody, GroupsTheOpenItemsAndListsTheBasketInSortOrder)
{
    // The basket is delivered as eggs, apples but shown by sortOrder, 0 before 1, so apples come
    // first. Two of five items are ticked, hence 0.4.
    items({item("1", "bread", 4), item("2", "milk", 2), item("3", "eggs", 1, true), item("4", "cheese", 3),
        item("5", "apples", 0, true)});
    EXPECT_EQ(rowTexts(*state), (QStringList {s("progress 2 / 5"), s("# Dairy"), s("milk"), s("cheese"), s("# Bakery"),
                                    s("bread"), s("basket In basket (2)"), s("[x] apples"), s("[x] eggs")}));
    EXPECT_DOUBLE_EQ(state->progressFraction(), 0.4);
}

TEST_F(ShoppingDetailBody, AToZSortsInsideGroupsButNotTheBasket)
{
    // Sorting puts "Butter" before "milk" inside Dairy. In the basket zest (3) stays ahead of
    // apple (4), because sortOrder still rules there.
    items({item("1", "milk", 1), item("2", "Butter", 2), item("3", "zest", 3, true), item("4", "apple", 4, true)});
    state->toggleSortAZ();
    EXPECT_EQ(rowTexts(*state), (QStringList {s("progress 2 / 4"), s("# Dairy"), s("Butter"), s("milk"),
                                    s("basket In basket (2)"), s("[x] zest"), s("[x] apple")}));
}

TEST_F(ShoppingDetailBody, EveryItemTickedShowsTheFullBarAndNoHeaders)
{
    // With no open item there is no bucket and so no group header; the basket still lists both
    // items.
    items({item("1", "milk", 1, true), item("2", "bread", 2, true)});
    EXPECT_TRUE(state->allTicked());
    EXPECT_DOUBLE_EQ(state->progressFraction(), 1.0);
    EXPECT_EQ(rowTexts(*state),
        (QStringList {s("progress 2 / 2"), s("all ticked"), s("basket In basket (2)"), s("[x] milk"), s("[x] bread")}));
}

TEST_F(ShoppingDetailBody, TickingTheLastOpenItemOfAGroupRemovesItsHeader)
{
    items({item("1", "milk", 1), item("2", "bread", 2)});
    EXPECT_TRUE(rowTexts(*state).contains(s("# Bakery")));
    // The same two items with bread ticked, as the store would send them after the write. Headers
    // come from the open items alone.
    items({item("1", "milk", 1), item("2", "bread", 2, true)});
    EXPECT_FALSE(rowTexts(*state).contains(s("# Bakery")));
}

TEST_F(ShoppingDetailBody, ACollapsedGroupShowsItsCountAndHidesItsItemsExceptWhileReordering)
{
    items({item("1", "milk", 1), item("2", "cheese", 2), item("3", "butter", 3), item("4", "bread", 4)});
    // Collapsing goes by the group's id, not by its label.
    state->toggleCollapsed(s("d"));
    EXPECT_EQ(rowTexts(*state), (QStringList {s("progress 0 / 4"), s("# Dairy (3)"), s("# Bakery"), s("bread")}));
    // Reordering shows the items again but does not undo the collapse: the header keeps its count,
    // and the items are hidden once more when the mode ends.
    state->toggleReorder();
    EXPECT_EQ(rowTexts(*state), (QStringList {s("progress 0 / 4"), s("hint"), s("# Dairy (3)"), s("milk"), s("cheese"),
                                    s("butter"), s("# Bakery"), s("bread")}));
    state->toggleReorder();
    state->toggleCollapsed(s("d"));
    EXPECT_EQ(rowTexts(*state).at(1), s("# Dairy"));
    // Seven texts: the progress, two headers, the three Dairy items and bread.
    EXPECT_EQ(rowTexts(*state).size(), 7);
}

TEST_F(ShoppingDetailBody, AReorderStoresTheShownGroupsFirstAndKeepsTheOthersStoredPlaces)
{
    // SetUp has already started a state that read the old groups, so the state is dropped and made
    // again after these changes.
    w->groups.push_back(group("f", "Frozen", 3, {s("peas")}));
    w->groups.push_back(group("h", "Household", 4, {s("bleach")}));
    w->layout = {s("f"), s("b"), s("h"), s("d")};
    state.reset();
    makeState();
    // Frozen and Household hold no open item here.
    items({item("1", "milk", 1), item("2", "bread", 2), item("3", "soap", 3)});
    // Of the stored order f, b, h, d only b and d are shown. Other is not in it and comes last.
    EXPECT_EQ(bucketLabels(state->groupData()), (QStringList {s("Bakery:bread"), s("Dairy:milk"), s("Other:soap")}));
    state->toggleReorder();
    // Positions count the shown blocks: Bakery moves from 0 to behind the third one, giving Dairy,
    // Other, Bakery. The saved order starts with these three as d, "", b; the hidden f and h
    // follow in the order they had between themselves.
    state->dropGroup(0, 3);
    settle();
    EXPECT_EQ(state->groupOrder(), (QStringList {s("d"), QString(), s("b"), s("f"), s("h")}));
    EXPECT_EQ(bucketLabels(state->groupData()), (QStringList {s("Dairy:milk"), s("Other:soap"), s("Bakery:bread")}));
    EXPECT_TRUE(w->calls.contains(s("save Tesco [d,,b,f,h]")));
}

TEST_F(ShoppingDetailBody, AReorderWithoutAStoredOrderStoresExactlyTheShownGroups)
{
    // Both items have a group, so there is no Other block and no empty entry is saved.
    items({item("1", "milk", 1), item("2", "bread", 2)});
    state->toggleReorder();
    state->dropGroup(1, 0);
    settle();
    EXPECT_EQ(state->groupOrder(), (QStringList {s("b"), s("d")}));
    EXPECT_TRUE(w->calls.contains(s("save Tesco [b,d]")));
}

// Does not use the fixture with Dairy and Bakery, because here the world must hold no groups at
// all.
TEST(ShoppingDetailNoGroups, ItemsShowPlainAndNothingCanBeDragged)
{
    auto w = std::make_shared<World>();
    ShoppingListDetailState state(listArgs(), std::make_unique<FakeBackend>(w));
    ShoppingListDetailPrompts prompts;
    prompts.showBanner = [](BannerRequest) {};
    state.setPrompts(std::move(prompts));
    state.start();
    settle();
    w->onItems({item("1", "zucchini", 1), item("2", "apple", 2)});
    const QStringList plain = {s("progress 0 / 2"), s("zucchini"), s("apple")};
    EXPECT_EQ(rowTexts(state), plain);
    // Sorting works inside groups, so with none it changes nothing: zucchini stays ahead of apple
    // by sortOrder.
    state.toggleSortAZ();
    EXPECT_EQ(rowTexts(state), plain);
    state.toggleReorder();
    // The drop is asked for but there are no blocks to move, so nothing is saved. A block of -1
    // marks a row as part of no block.
    state.dropGroup(0, 2);
    settle();
    EXPECT_EQ(rowTexts(state), (QStringList {s("progress 0 / 2"), s("hint"), s("zucchini"), s("apple")}));
    for (const ShoppingRow& row : state.rows())
        EXPECT_EQ(row.block, -1);
    EXPECT_FALSE(w->calls.join(QLatin1Char('|')).contains(s("save")));
}

// ---- selection ----

TEST_F(ShoppingDetailBody, SelectionFollowsLongPressToggleAndTheLastDeselect)
{
    items({item("1", "milk", 1), item("2", "bread", 2), item("3", "eggs", 3, true)});
    state->enterSelection(s("3")); // a basket item cannot be selected
    EXPECT_FALSE(state->selectionMode());
    state->toggleSelection(s("1")); // nor toggled outside selection mode
    EXPECT_FALSE(state->selectionMode());

    state->enterSelection(s("1"));
    EXPECT_TRUE(state->selectionMode());
    EXPECT_EQ(state->selectionTitle(), s("1 selected"));
    state->enterSelection(s("2")); // a long press while selecting does nothing
    EXPECT_EQ(state->selectedIds(), QStringList {s("1")});
    state->toggleSelection(s("2"));
    // Eggs are in the basket, so even in selection mode this toggle is ignored.
    state->toggleSelection(s("3"));
    EXPECT_EQ(state->selectedIds(), (QStringList {s("1"), s("2")}));
    state->toggleSelection(s("1"));
    // Takes out the last selected id, which ends the mode without a call to exitSelection.
    state->toggleSelection(s("2"));
    EXPECT_FALSE(state->selectionMode());

    state->enterSelection(s("2"));
    state->exitSelection();
    EXPECT_FALSE(state->selectionMode());
    EXPECT_TRUE(state->selectedIds().isEmpty());
}

TEST_F(ShoppingDetailBody, AnItemTickedElsewhereLeavesTheSelection)
{
    items({item("1", "milk", 1), item("2", "bread", 2)});
    state->enterSelection(s("1"));
    state->toggleSelection(s("2"));
    // Each new result is checked against the selection: item 1 is no longer open and drops out,
    // item 2 stays.
    items({item("1", "milk", 1, true), item("2", "bread", 2)});
    EXPECT_EQ(state->selectedIds(), QStringList {s("2")});
    // Item 2 is missing from this list altogether. That counts like a tick, and with nothing left
    // selected the mode ends.
    items({item("1", "milk", 1, true)});
    EXPECT_FALSE(state->selectionMode());
}

TEST_F(ShoppingDetailBody, TickWritesTheOppositeState)
{
    items({item("1", "milk", 1), item("2", "bread", 2, true)});
    // The written value is the opposite of the one in the item handed over, so an open item gives
    // "on" and a basket item "off".
    await(state->tick(state->openItems().front()));
    await(state->tick(state->basketItems().front()));
    EXPECT_TRUE(w->calls.contains(s("tick 1 L1 on")));
    EXPECT_TRUE(w->calls.contains(s("tick 2 L1 off")));
}

// ---- quick add ----

TEST_F(ShoppingDetailBody, QuickAddTrimsAndWritesTheNameAlone)
{
    items({});
    await(state->quickAdd(s("   \t ")));
    // These bytes are U+FEFF in UTF-8, which QString::trimmed() does not remove. It has to count
    // as blank too, or an item with an invisible name would be added.
    await(state->quickAdd(s("\xEF\xBB\xBF  ")));
    EXPECT_FALSE(w->calls.join(QLatin1Char('|')).contains(s("add ")));
    state->setQuickAddText(s("  bread  "));
    await(state->quickAdd(s("  bread  ")));
    // The text is taken as a name, not split into a count and a product. The entry without
    // "+fields" confirms that the count was not set.
    await(state->quickAdd(s("2 x Milk")));
    EXPECT_TRUE(w->calls.contains(s("add L1 bread")));
    EXPECT_TRUE(w->calls.contains(s("add L1 2 x Milk")));
    // A successful add also clears the stored text and with it the suggestions.
    EXPECT_TRUE(state->quickAddText().isEmpty());
    EXPECT_TRUE(state->suggestions().empty());
}

TEST_F(ShoppingDetailBody, AFailedQuickAddPutsTheTextBack)
{
    w->addFails = true;
    QStringList restored;
    // The signal is how the field learns that the text is back, so both the signal and the stored
    // text are checked.
    QObject::connect(state.get(), &ShoppingListDetailState::quickAddRestored,
        [&restored](const QString& text) { restored << text; });
    state->setQuickAddText(s("bread"));
    await(state->quickAdd(s("bread")));
    EXPECT_EQ(restored, QStringList {s("bread")});
    EXPECT_EQ(state->quickAddText(), s("bread"));
    EXPECT_EQ(banners, QStringList {s("Could not add bread")});
}

TEST_F(ShoppingDetailBody, TheDialogsGetTheScreensData)
{
    items({item("1", "milk", 1)});
    await(state->openAddDialog());
    await(state->openEditDialog(state->openItems().front()));
    await(state->openDeleteDialog(state->openItems().front()));
    EXPECT_EQ(dialogs, (QStringList {s("add L1"), s("edit 1"), s("delete 1")}));
    // The context carries the list's id and the current groups, so a dialog needs no reads of its
    // own for them.
    const ShoppingItemDialogContext context = state->dialogContext(nullptr);
    EXPECT_EQ(context.containerId, s("L1"));
    EXPECT_EQ(context.groups.size(), 2u);
    // Fresh groups from a dialog regroup the list.
    context.replaceGroups({group("x", "Everything", 1, {s("milk")})});
    EXPECT_EQ(rowTexts(*state), (QStringList {s("progress 0 / 1"), s("# Everything"), s("milk")}));
}

// ---- the supporting data ----

TEST_F(ShoppingDetailStateTest, SupportingDataIsReadTogetherAndAppliedOnce)
{
    w->history = {s("apple"), s("Bread")};
    w->groups = {group("d", "Dairy", 1, {s("milk")})};
    ShoppingList self;
    self.id = s("L1");
    // The open list is itself among the lists read, so it must be filtered out, leaving L2 alone.
    ShoppingList other;
    other.id = s("L2");
    w->lists = {self, other};
    w->layout = {s("d")};
    w->members = QStringList {s("ada"), s("bob")};
    ShoppingTemplate t1;
    t1.id = s("t1");
    ShoppingTemplate t2;
    t2.id = s("t2");
    w->templates = {t1, t2};
    ShoppingTemplateItem a;
    a.name = s("milk");
    ShoppingTemplateItem b;
    b.name = s("Apples");
    ShoppingTemplateItem c;
    c.name = s("Milk");
    // The names come in as milk, Apples from t1 and Milk, milk from t2. The second "milk" is an
    // exact duplicate and is dropped, while "Milk" differs in case and stays.
    w->templateItems.insert(s("t1"), {a, b});
    w->templateItems.insert(s("t2"), {c, a});
    makeState(s("H1"));
    EXPECT_EQ(state->productHistory(), w->history);
    EXPECT_EQ(state->productGroups(), w->groups);
    ASSERT_EQ(state->otherLists().size(), 1u);
    EXPECT_EQ(state->otherLists().front().id, s("L2"));
    EXPECT_EQ(state->groupOrder(), w->layout);
    EXPECT_EQ(state->householdMembers(), (QStringList {s("ada"), s("bob")}));
    // Exact duplicates once; case variants both kept; by lower-cased form.
    EXPECT_EQ(state->templateNames(), (QStringList {s("Apples"), s("milk"), s("Milk")}));
    EXPECT_TRUE(w->calls.contains(s("templates H1")));
    EXPECT_TRUE(w->calls.contains(s("layout Tesco")));
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(ShoppingDetailStateTest, AFailedReadKeepsEverythingAndSaysSoWhileTemplateFailuresAreSilent)
{
    w->groups = {group("d", "Dairy", 1, {s("milk")})};
    w->members = QStringList {s("ada"), s("bob")};
    makeState(s("H1"));
    ASSERT_EQ(state->productGroups().size(), 1u);

    // The groups are emptied and the household read fails in the same load. The old group must
    // survive, since one failed read keeps the results of the others from being applied too.
    w->groups = {};
    w->householdFails = true;
    await(state->loadSupportingData());
    EXPECT_EQ(banners, QStringList {s("Failed to load product data — press F5 to retry.")});
    EXPECT_EQ(state->productGroups().size(), 1u);
    EXPECT_EQ(state->householdMembers().size(), 2);
    // The loading flag has to be cleared on the failure path as well.
    EXPECT_FALSE(state->isLoadingSupportingData());

    // A missing household keeps the members; failing template items only
    // empty the template names.
    w->householdFails = false;
    w->members.reset();
    ShoppingTemplate t;
    t.id = s("t");
    w->templates = {t};
    w->templateItemsFail = true;
    banners.clear();
    await(state->loadSupportingData());
    EXPECT_TRUE(banners.isEmpty());
    // This load succeeds, so the emptied groups are now applied, which the failed one had held
    // back.
    EXPECT_TRUE(state->productGroups().empty());
    EXPECT_EQ(state->householdMembers().size(), 2);
    EXPECT_TRUE(state->templateNames().isEmpty());
}

TEST_F(ShoppingDetailStateTest, APersonalListReadsNoHouseholdAndItsOwnTemplates)
{
    makeState();
    // Without a household id the member read is left out entirely, not made with an empty id.
    EXPECT_FALSE(w->calls.join(QLatin1Char('|')).contains(s("household")));
    EXPECT_TRUE(w->calls.contains(s("templates -")));
    EXPECT_EQ(state->subtitle(), s("Tesco · Weekly"));
}

TEST_F(ShoppingDetailStateTest, ALoadThatEndsAfterTheScreenClosedChangesNothing)
{
    makeState();
    // The task is held while the state is destroyed and is awaited only afterwards. Getting
    // through the await without touching the destroyed state is the whole check, so there is
    // nothing else to compare.
    auto task = state->loadSupportingData();
    state.reset();
    await(std::move(task));
    SUCCEED();
}

TEST_F(ShoppingDetailStateTest, EachPhotoAddressIsReadOnceAndAFailureIsKept)
{
    // A small picture is encoded as PNG in memory, so that the state has real bytes to decode and
    // the size of 4 by 4 can be recognised afterwards.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    w->images.insert(s("good"), png);
    w->images.insert(s("garbled"), QByteArray("not an image"));
    makeState();
    state->requestImage(s("good"));
    // Asked for again before the event loop has run, so the request already made must be enough to
    // hold back a second read.
    state->requestImage(s("good"));
    state->requestImage(s("garbled"));
    state->requestImage(s("missing"));
    settle();
    EXPECT_EQ(w->calls.count(s("image good")), 1);
    EXPECT_EQ(state->imageState(s("good")), ShoppingListDetailState::ImageState::loaded);
    EXPECT_EQ(state->image(s("good")).size(), QSize(4, 4));
    // Here bytes did arrive but are no picture, whereas "missing" got no bytes. Both end as
    // failed.
    EXPECT_EQ(state->imageState(s("garbled")), ShoppingListDetailState::ImageState::failed);
    EXPECT_EQ(state->imageState(s("missing")), ShoppingListDetailState::ImageState::failed);
    // An address that was not requested is none, which keeps it apart from a failed one.
    EXPECT_EQ(state->imageState(s("never")), ShoppingListDetailState::ImageState::none);
}

} // namespace shopping_detail_state_test
