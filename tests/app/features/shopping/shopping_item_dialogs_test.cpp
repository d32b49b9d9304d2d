/*
 * Checks the add, edit and delete dialogs for shopping items, first their shared rules, then the
 * state objects that do the saving, and last the widgets. A fake backend logs each outside call as
 * a line, keeps the data of successful writes and can be told to fail by kind of call. The fixture
 * builds a context around that backend with two groups, suggestion names and, if wanted, a
 * household. State tests set fields, await the save and compare the log exactly, because the order
 * of item, photo and group writes matters, also when a failed save is repeated. Widget tests
 * answer the real dialogs through the dialog responder.
 */
#include "app/features/shopping/dialogs/shopping_item_dialog_state.h"
#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/test_support.h"
#include "tests/support/wheel_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_item_dialogs_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::startAwaiting;
using testing_support::waitUntil;

namespace {

// Records every outside call of the dialogs as one line each; a call whose
// kind is in `failing` throws "boom" until it is taken out again.
struct Backend {
    QStringList calls;
    QSet<QString> failing;
    // Filled only after step() has let the call pass, so a failed add or update leaves a line in
    // the calls but no fields here.
    std::vector<ShoppingItemFields> written;
    std::vector<ProductGroupRepository::ItemCategorySync> syncs;
    std::vector<ProductGroup> groupsAfter;
    // What the image picker answers next; unset means that the pick was cancelled. It is not used
    // up, so repeated picks give the same bytes.
    std::optional<QByteArray> nextPick;
    QStringList banners;
    // Numbers the ids handed out by addItem. It moves on only after a successful add, so the item
    // written after a failed first try is still "item1".
    int nextId = 1;

    // Logs first and throws afterwards, so the call that failed is the last line of a sequence
    // that stopped there.
    void step(const QString& kind, const QString& line)
    {
        calls.append(line);
        if (failing.contains(kind))
            throw std::runtime_error("boom");
    }

    // The callbacks point back to this object, which therefore has to outlive the dialogs and
    // states that use them. Most of them run their step before anything else, so a failing call
    // has no other effect on the recorded data.
    ShoppingItemDialogServices services()
    {
        ShoppingItemDialogServices out;
        out.addItem = [this](QString container, ShoppingItemFields fields) -> QCoro::Task<QString> {
            step(s("add"), s("add ") + container + u' ' + fields.name);
            written.push_back(fields);
            co_return s("item") + QString::number(nextId++);
        };
        out.updateItem = [this](QString container, QString id, ShoppingItemFields fields) -> QCoro::Task<> {
            step(s("update"), s("update ") + container + u' ' + id + u' ' + fields.name);
            written.push_back(fields);
            co_return;
        };
        out.deleteItem = [this](QString id, QString container, bool ticked) -> QCoro::Task<> {
            step(s("delete"), s("delete ") + id + u' ' + container + (ticked ? s(" ticked") : s(" open")));
            co_return;
        };
        out.uploadImage = [this](QByteArray bytes, QString id, QString container,
                              std::optional<QString> existing) -> QCoro::Task<QString> {
            // The last word is the photo being replaced, or "-" if there was none: "upload new i7
            // list1 -" is a first photo for item i7.
            step(s("upload"),
                s("upload ") + QString::fromUtf8(bytes) + u' ' + id + u' ' + container + u' '
                    + existing.value_or(s("-")));
            co_return s("https://store/") + id + s(".jpg");
        };
        out.removeImage = [this](QString url, QString id, QString container) -> QCoro::Task<> {
            step(s("removeImage"), s("removeImage ") + url + u' ' + id + u' ' + container);
            co_return;
        };
        // Adding to a group and removing from one have separate kinds, "group" and "ungroup", so a
        // test can fail one and let the other through.
        out.addItemToGroup = [this](QString group, QString name) -> QCoro::Task<> {
            step(s("group"), s("group+ ") + group + u' ' + name);
            co_return;
        };
        out.removeItemFromGroup = [this](QString group, QString name) -> QCoro::Task<> {
            step(s("ungroup"), s("group- ") + group + u' ' + name);
            co_return;
        };
        out.getMyGroups = [this]() -> QCoro::Task<std::vector<ProductGroup>> {
            step(s("reload"), s("reload"));
            std::vector<ProductGroup> copy = groupsAfter; // co_return would move the member away
            co_return copy;
        };
        out.syncItemCategory = [this](ProductGroupRepository::ItemCategorySync request) -> QCoro::Task<> {
            // The line carries no detail; the request itself is kept beside it, and tests read the
            // group names from there.
            step(s("sync"), s("sync"));
            syncs.push_back(request);
            co_return;
        };
        out.pickImage = [this](QWidget*, ImageSource) -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> copy = nextPick;
            co_return copy;
        };
        out.banner = [this](const QString& text) { banners.append(text); };
        return out;
    }
};

ProductGroup group(const char* id, const char* name, int sortOrder, QStringList items)
{
    return ProductGroup(s(id), s(name), sortOrder, std::move(items), false);
}

// Dairy comes first in sortOrder and shares "Butter" with Bakery.
std::vector<ProductGroup> groups()
{
    // Bakery spells it "butter" and Dairy "Butter". The pair tests both that case is ignored and
    // that the first group wins.
    return {group("dairy", "Dairy", 1, {s("Milk"), s("Butter")}),
        group("bakery", "Bakery", 2, {s("Bread"), s("butter")})};
}

struct Fixture {
    Backend backend;
    QWidget screen;
    // One entry for each time a dialog handed reloaded groups back. Tests wait for it to fill, or
    // check that it stays empty.
    std::vector<std::vector<ProductGroup>> replaced;

    // With household false, both the household id and the members stay unset, which is how a
    // personal list looks to the dialogs. The context points to this fixture's widget and list of
    // replaced groups, so the fixture must live longer.
    ShoppingItemDialogContext context(bool household = true)
    {
        ShoppingItemDialogContext c;
        c.screen = &screen;
        c.containerId = s("list1");
        if (household) {
            c.householdId = s("home");
            c.householdMembers = {s("ann"), s("bob")};
        }
        c.groups = groups();
        // Holds "Butter" in both spellings, so a suggestion list that did not drop repeated names
        // would show it twice.
        c.groupItemNames = {s("Bread"), s("Butter"), s("butter"), s("Milk")};
        c.templateNames = {s("Milk")};
        c.replaceGroups = [this](std::vector<ProductGroup> g) { replaced.push_back(std::move(g)); };
        return c;
    }
};

// Starts with a count, notes and a fixed id, so an edit has stored values to begin from. There is
// no barcode, and a photo only if a test passes one.
ShoppingListItem storedItem(const char* name, std::optional<QString> imageUrl = std::nullopt)
{
    ShoppingListItem item;
    item.id = s("i7");
    item.name = s(name);
    item.itemCount = 2;
    item.notes = s("organic");
    item.imageUrl = std::move(imageUrl);
    return item;
}

// Writes the source in front of each name, "pin:" for a template name and "history:" for a group
// name, so one comparison covers text, order and source.
QStringList names(const std::vector<ShoppingSuggestion>& suggestions)
{
    QStringList out;
    for (const ShoppingSuggestion& suggestion : suggestions)
        out.append((suggestion.isTemplate ? s("pin:") : s("history:")) + suggestion.name);
    return out;
}

} // namespace

// ---- the rules the screens share ----

TEST(ShoppingItemRules, FindGroupMatchesWithoutCaseButWithBlanksAndTakesTheFirstGroup)
{
    // Each row gives a name and the id of the group expected for it, unset for no match. The whole
    // name must be equal apart from case, so "Milk chocolate" does not find the group holding
    // "Milk".
    struct Case {
        const char* name;
        std::optional<const char*> group;
    };
    const Case cases[] = {
        {"milk", "dairy"},
        {"MILK", "dairy"},
        {"butter", "dairy"}, // both groups hold it: the first in sortOrder wins
        {"bread", "bakery"},
        {" milk", std::nullopt}, // the name is not trimmed
        {"Milk chocolate", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ProductGroup> found = findShoppingGroup(groups(), s(c.name));
        SCOPED_TRACE(c.name);
        // Whether a group was found is settled first, because the expected id below may only be
        // read when there is one.
        ASSERT_EQ(found.has_value(), c.group.has_value());
        if (found) {
            EXPECT_EQ(found->id, s(*c.group));
        }
    }
}

// "mil" is contained in all three different spellings, but the group's "milk" equals the
// template's "Milk" without regard to case and is dropped. Empty text suggests nothing instead of
// everything.
TEST(ShoppingItemRules, ListSuggestionsPutTemplatesFirstAndShowEachNameOnce)
{
    const QStringList templates = {s("Milk")};
    const QStringList groupNames = {s("Bread"), s("milk"), s("Milk chocolate")};
    EXPECT_EQ(names(buildShoppingSuggestions(s("mil"), templates, groupNames)),
        (QStringList{s("pin:Milk"), s("history:Milk chocolate")}));
    EXPECT_TRUE(buildShoppingSuggestions(QString(), templates, groupNames).empty());
    // The raw text counts: a blank matches only names holding one.
    EXPECT_EQ(names(buildShoppingSuggestions(s(" "), templates, groupNames)), (QStringList{s("history:Milk chocolate")}));
}

TEST(ShoppingItemRules, SuggestionsStopAtSixInTheirOrder)
{
    const QStringList templates = {s("Apple 1"), s("Apple 2")};
    // Without the repeated "apple 1" there are seven different names, two from templates and five
    // from groups. The limit of six cuts off "Apple 7".
    const QStringList groupNames = {s("apple 1"), s("Apple 3"), s("Apple 4"), s("Apple 5"), s("Apple 6"), s("Apple 7")};
    EXPECT_EQ(names(buildShoppingSuggestions(s("APPLE"), templates, groupNames)),
        (QStringList{s("pin:Apple 1"), s("pin:Apple 2"), s("history:Apple 3"), s("history:Apple 4"),
            s("history:Apple 5"), s("history:Apple 6")}));
    // The template screen's form keeps duplicates, still six at most.
    EXPECT_EQ(buildGroupNameSuggestions(s("apple"), groupNames),
        (QStringList{s("apple 1"), s("Apple 3"), s("Apple 4"), s("Apple 5"), s("Apple 6"), s("Apple 7")}));
    EXPECT_EQ(buildGroupNameSuggestions(s("butter"), {s("Butter"), s("butter")}), (QStringList{s("Butter"), s("butter")}));
    EXPECT_TRUE(buildGroupNameSuggestions(QString(), groupNames).isEmpty());
}

// Handing a category on to others needs two things, a household id and a non-empty member list. If
// either is absent the function gives no request at all, so a caller only has to test whether it
// got one.
TEST(ShoppingItemRules, TheHandOnNeedsAHouseholdAndItsMembers)
{
    Fixture f;
    struct Case {
        const char* what;
        std::optional<QString> household;
        QStringList members;
        bool sent;
    };
    const Case cases[] = {
        {"household with members", s("home"), {s("ann"), s("bob")}, true},
        {"personal list", std::nullopt, {s("ann")}, false},
        {"members could not be read", s("home"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShoppingItemDialogContext context = f.context();
        context.householdId = c.household;
        context.householdMembers = c.members;
        const auto request = householdCategorySync(context, s("Dairy"), s("Milk"), std::nullopt);
        ASSERT_EQ(request.has_value(), c.sent);
        if (request) {
            EXPECT_EQ(request->householdId, s("home"));
            EXPECT_EQ(request->memberUids, c.members);
            EXPECT_EQ(request->itemName, s("Milk"));
            EXPECT_EQ(request->addToGroupName, s("Dairy"));
            EXPECT_EQ(request->removeFromGroupName, std::nullopt);
        }
    }
}

// ---- the add dialog ----

TEST(AddShoppingItem, ChoosingASuggestionTakesItsGroupOnlyWhenNoneIsChosen)
{
    Fixture f;
    AddShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services());
    // The typed text matches both spellings of butter, and only the first is suggested. Choosing
    // it also fills the empty category with Dairy, the first group that holds the name.
    state.setName(s("but"));
    ASSERT_EQ(names(state.suggestions()), (QStringList{s("history:Butter")}));
    state.chooseSuggestion(0);
    EXPECT_EQ(state.name(), s("Butter"));
    EXPECT_TRUE(state.suggestions().empty());
    ASSERT_TRUE(state.group());
    EXPECT_EQ(state.group()->id, s("dairy"));

    // Milk is in Dairy, but Bakery was picked by hand before, so choosing the suggestion changes
    // the name and leaves the category alone.
    state.setGroup(groups()[1]);
    state.setName(s("mil"));
    state.chooseSuggestion(0);
    EXPECT_EQ(state.name(), s("Milk"));
    EXPECT_EQ(state.group()->id, s("bakery"));

    state.setGroup(std::nullopt);
    state.setName(s("mi"));
    ASSERT_FALSE(state.suggestions().empty());
    state.setName(QString());
    EXPECT_TRUE(state.suggestions().empty());
}

TEST(AddShoppingItem, ABlankNameWritesNothing)
{
    Fixture f;
    AddShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services());
    // A no-break space and a byte order mark count as blank here, along with ordinary spaces and
    // the tab. The result is neither a failure nor a banner, as there was nothing to write.
    state.setName(s(" \t\u00a0\ufeff "));
    EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::nothingToDo);
    EXPECT_TRUE(f.backend.calls.isEmpty());
    EXPECT_FALSE(state.saving());
    EXPECT_TRUE(f.backend.banners.isEmpty());
}

// The item is written first because the photo is stored under the id that this write returns, here
// "item1". The group write, the hand-on to the household and the reload follow in that order.
TEST(AddShoppingItem, WritesTheItemThenItsPhotoThenItsGroupAndHandsTheGroupOn)
{
    Fixture f;
    f.backend.groupsAfter = {group("dairy", "Dairy", 1, {s("Milk"), s("Oat milk")})};
    f.backend.nextPick = QByteArray("jpeg");
    AddShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services());
    state.setName(s("  Oat milk "));
    // Outer blanks are removed from each text before writing: the name loses them, the barcode
    // becomes "5012345", and notes made only of blanks are written as unset instead of as empty
    // text.
    state.setNotes(s("   "));
    state.setBarcode(s(" 5012345 "));
    state.setQuantity(ShoppingItemQty{2, 1.26, s("l")});
    state.setGroup(groups()[0]);
    await(state.pickPhoto(nullptr, ImageSource::gallery));

    EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::added);
    // The test does not count on add() having waited for the reload; it waits until the new groups
    // have been handed back before it looks at the calls.
    ASSERT_TRUE(waitUntil([&f] { return !f.replaced.empty(); }));
    EXPECT_EQ(f.backend.calls,
        (QStringList{s("add list1 Oat milk"), s("upload jpeg item1 list1 -"), s("group+ dairy Oat milk"), s("sync"),
            s("reload")}));
    const ShoppingItemFields& fields = f.backend.written.at(0);
    EXPECT_EQ(fields.notes, std::nullopt);
    EXPECT_EQ(fields.barcode, s("5012345"));
    EXPECT_EQ(fields.itemCount, 2);
    EXPECT_EQ(fields.size, 1.26);
    EXPECT_EQ(fields.sizeUnit, s("l"));
    ASSERT_EQ(f.backend.syncs.size(), 1u);
    EXPECT_EQ(f.backend.syncs[0].addToGroupName, s("Dairy"));
    EXPECT_EQ(f.backend.syncs[0].removeFromGroupName, std::nullopt);
    EXPECT_EQ(f.replaced.at(0), f.backend.groupsAfter);
}

// The state remembers what has already succeeded, so a second press goes on at the step that
// failed. After a failed upload it starts with the upload, after a failed group write it does only
// that, and after a failed add it starts from the beginning. Without that memory the first two
// cases would put a second Eggs on the list.
TEST(AddShoppingItem, AfterAFailedStepASecondPressFinishesTheWrittenItemInsteadOfAddingAnother)
{
    struct Case {
        const char* failingStep;
        QStringList firstPress;
        QStringList secondPress;
    };
    const Case cases[] = {
        {"upload", {s("add list1 Eggs"), s("upload jpeg item1 list1 -")},
            {s("upload jpeg item1 list1 -"), s("group+ dairy Eggs")}},
        {"group", {s("add list1 Eggs"), s("upload jpeg item1 list1 -"), s("group+ dairy Eggs")},
            {s("group+ dairy Eggs")}},
        {"add", {s("add list1 Eggs")},
            {s("add list1 Eggs"), s("upload jpeg item1 list1 -"), s("group+ dairy Eggs")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingStep);
        Fixture f;
        f.backend.nextPick = QByteArray("jpeg");
        // A personal list: the hand-on is left out, so only the reload follows.
        AddShoppingItemState state(ShoppingItemHolder::list, f.context(false), f.backend.services());
        state.setName(s("Eggs"));
        state.setGroup(groups()[0]);
        await(state.pickPhoto(nullptr, ImageSource::camera));
        f.backend.failing.insert(s(c.failingStep));

        EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::failed);
        EXPECT_EQ(f.backend.calls, c.firstPress);
        EXPECT_EQ(f.backend.banners, (QStringList{s("Could not add item: boom")}));
        EXPECT_FALSE(state.saving());
        EXPECT_EQ(state.name(), s("Eggs"));

        f.backend.failing.clear();
        // Emptied between the presses, so the second comparison shows only what the second press
        // did.
        f.backend.calls.clear();
        EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::added);
        ASSERT_TRUE(waitUntil([&f] { return !f.replaced.empty(); }));
        QStringList expected = c.secondPress;
        expected.append(s("reload"));
        EXPECT_EQ(f.backend.calls, expected);
    }
}

TEST(AddShoppingItem, TheTemplateFormReloadsTheGroupsBeforeClosingAndReportsAFailure)
{
    Fixture f;
    ShoppingItemDialogContext context = f.context();
    context.containerId = s("tpl1");
    AddShoppingItemState state(ShoppingItemHolder::shoppingTemplate, context, f.backend.services());
    state.setName(s("mil"));
    // This form does not mark where a suggestion comes from. Milk is a template name in the
    // context too, yet it shows up as a plain group name.
    EXPECT_FALSE(state.marksSuggestionSources());
    EXPECT_EQ(names(state.suggestions()), (QStringList{s("history:Milk")}));
    state.chooseSuggestion(0);
    EXPECT_EQ(state.group()->id, s("dairy"));

    // The item is already in the template when the group write throws, so the second press must
    // begin with the group write and not add Milk again.
    f.backend.failing.insert(s("group"));
    EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::failed);
    EXPECT_EQ(f.backend.banners, (QStringList{s("Could not add item: boom")}));

    f.backend.failing.clear();
    f.backend.calls.clear();
    EXPECT_EQ(await(state.add()), AddShoppingItemState::Result::added);
    // Awaited in place and never handed on.
    EXPECT_EQ(f.backend.calls, (QStringList{s("group+ dairy Milk"), s("reload")}));
    // Checked without a wait, unlike on the list screen: the groups are already replaced when
    // add() returns.
    EXPECT_EQ(f.replaced.size(), 1u);
}

// ---- the edit dialog ----

TEST(EditShoppingItem, StartsFromTheItemAndTheFirstGroupHoldingItsName)
{
    // The item's "butter" finds Dairy's "Butter", as case is ignored and Dairy comes first. This
    // found group is the starting point against which a category change is measured, so opening
    // the dialog alone is no change.
    Fixture f;
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
        ShoppingDialogItem::of(storedItem("butter")));
    EXPECT_EQ(state.name(), s("butter"));
    EXPECT_EQ(state.notes(), s("organic"));
    EXPECT_EQ(state.barcode(), QString());
    EXPECT_EQ(state.quantity().itemCount, 2);
    EXPECT_TRUE(state.suggestions().empty());
    ASSERT_TRUE(state.initialGroup());
    EXPECT_EQ(state.initialGroup()->id, s("dairy"));
    EXPECT_FALSE(state.groupChanged());

    // A suggestion changes the name only.
    state.setGroup(std::nullopt);
    // Bread belongs to Bakery, but the edit dialog does not fill in a category from a suggestion,
    // not even after it was cleared. The add dialog does.
    state.setName(s("bre"));
    state.chooseSuggestion(0);
    EXPECT_EQ(state.name(), s("Bread"));
    EXPECT_FALSE(state.group());
}

// Group names are kept per name, so the new name is added to Dairy while the old "Milk" stays
// there too. The category itself did not change, so there is no hand-on and no reload.
TEST(EditShoppingItem, ARenameKeepingTheGroupAddsTheNewNameAndHandsNothingOn)
{
    Fixture f;
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
        ShoppingDialogItem::of(storedItem("Milk")));
    state.setName(s("Whole milk "));
    state.setNotes(s("  "));
    EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::saved);
    // Gives a reload started in the background time to show up, so that its absence below means
    // something.
    QTest::qWait(10);
    EXPECT_EQ(f.backend.calls, (QStringList{s("update list1 i7 Whole milk"), s("group+ dairy Whole milk")}));
    EXPECT_EQ(f.backend.written.at(0).notes, std::nullopt);
    EXPECT_TRUE(f.replaced.empty());
}

// Having no new group means there is only a removal. The request for the household names Dairy as
// the group to leave and sets no group to join.
TEST(EditShoppingItem, MovingToNoGroupTakesTheOldNameOutAndNamesTheOldGroupInTheHandOn)
{
    Fixture f;
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
        ShoppingDialogItem::of(storedItem("Milk")));
    state.setGroup(std::nullopt);
    EXPECT_TRUE(state.groupChanged());
    EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::saved);
    ASSERT_TRUE(waitUntil([&f] { return !f.replaced.empty(); }));
    EXPECT_EQ(f.backend.calls, (QStringList{s("update list1 i7 Milk"), s("group- dairy Milk"), s("sync"), s("reload")}));
    ASSERT_EQ(f.backend.syncs.size(), 1u);
    EXPECT_EQ(f.backend.syncs[0].addToGroupName, std::nullopt);
    EXPECT_EQ(f.backend.syncs[0].removeFromGroupName, s("Dairy"));
    EXPECT_EQ(f.backend.syncs[0].itemName, s("Milk"));
}

TEST(EditShoppingItem, ACategoryChangeOnAPersonalListIsNotHandedOn)
{
    Fixture f;
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(false), f.backend.services(),
        ShoppingDialogItem::of(storedItem("Milk")));
    state.setGroup(groups()[1]);
    EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::saved);
    ASSERT_TRUE(waitUntil([&f] { return !f.replaced.empty(); }));
    // Milk is added to the new group before it is taken out of the old one, so a failure between
    // the two leaves it in both instead of in none. There is no "sync" line, because the list has
    // no household.
    EXPECT_EQ(f.backend.calls,
        (QStringList{s("update list1 i7 Milk"), s("group+ bakery Milk"), s("group- dairy Milk"), s("reload")}));
}

// Soap is in no group, so the calls after the update concern the photo alone. A new pick cancels a
// removal made before it: the upload is given the old address to replace, and no separate delete
// is sent. Removing a photo that was never stored has nothing to delete.
TEST(EditShoppingItem, PhotoChoicesDecideWhatIsUploadedOrDeleted)
{
    struct Case {
        const char* what;
        std::optional<QString> stored;
        bool removeFirst;
        bool pickAfter;
        QStringList photoCalls;
    };
    const QString url = s("https://store/old.jpg");
    const Case cases[] = {
        {"remove then pick: the new photo replaces the stored one", url, true, true,
            {s("upload new i7 list1 https://store/old.jpg")}},
        {"remove alone deletes the stored photo", url, true, false,
            {s("removeImage https://store/old.jpg i7 list1")}},
        {"remove without a stored photo writes nothing about photos", std::nullopt, true, false, {}},
        {"a pick on an item without a photo", std::nullopt, false, true, {s("upload new i7 list1 -")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.backend.nextPick = QByteArray("new");
        EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
            ShoppingDialogItem::of(storedItem("Soap", c.stored)));
        EXPECT_EQ(state.hasPhoto(), c.stored.has_value());
        if (c.removeFirst) {
            state.removePhoto();
            EXPECT_FALSE(state.hasPhoto());
        }
        if (c.pickAfter) {
            await(state.pickPhoto(nullptr, ImageSource::gallery));
            EXPECT_TRUE(state.hasPhoto());
            EXPECT_FALSE(state.removesStoredPhoto());
        }
        EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::saved);
        QStringList expected{s("update list1 i7 Soap")};
        expected.append(c.photoCalls);
        EXPECT_EQ(f.backend.calls, expected);
    }
}

TEST(EditShoppingItem, ACancelledPickKeepsThePhotoAsItWas)
{
    Fixture f;
    f.backend.nextPick = std::nullopt;
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
        ShoppingDialogItem::of(storedItem("Soap", s("https://store/old.jpg"))));
    state.removePhoto();
    await(state.pickPhoto(nullptr, ImageSource::gallery));
    // The earlier removal still stands: a cancelled pick neither brings the stored photo back nor
    // counts as a new one.
    EXPECT_TRUE(state.removesStoredPhoto());
    EXPECT_FALSE(state.pickedPhoto());
}

// On a second press the update is written again, which is harmless for an item that already has
// its id. The upload is skipped, since the photo went through on the first press, and the group
// write that failed is repeated.
TEST(EditShoppingItem, AFailedSaveIsABannerAndTheDialogStaysUsable)
{
    Fixture f;
    f.backend.nextPick = QByteArray("new");
    EditShoppingItemState state(ShoppingItemHolder::list, f.context(), f.backend.services(),
        ShoppingDialogItem::of(storedItem("Soap")));
    await(state.pickPhoto(nullptr, ImageSource::gallery));
    f.backend.failing.insert(s("group"));
    state.setGroup(groups()[1]);
    EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::failed);
    EXPECT_EQ(f.backend.banners, (QStringList{s("Could not save item: boom")}));
    EXPECT_FALSE(state.saving());

    // The photo went up on the first press and is not uploaded again.
    f.backend.failing.clear();
    f.backend.calls.clear();
    EXPECT_EQ(await(state.save()), EditShoppingItemState::Result::saved);
    ASSERT_TRUE(waitUntil([&f] { return !f.replaced.empty(); }));
    EXPECT_EQ(f.backend.calls,
        (QStringList{s("update list1 i7 Soap"), s("group+ bakery Soap"), s("sync"), s("reload")}));
}

// The group writes are not made here; only the reload is, followed by handing the groups on and
// then the banner. If there is a new group the text names that one, even when an old group was
// left, so moving from Dairy to Bakery reads "Assigned to Bakery".
TEST(EditShoppingItem, TheTemplateScreenNamesTheCategoryChangeAfterReloading)
{
    struct Case {
        std::optional<QString> before;
        std::optional<QString> after;
        const char* banner;
    };
    const Case cases[] = {
        {s("Dairy"), std::nullopt, "Removed from Dairy"},
        {s("Dairy"), s("Bakery"), "Assigned to Bakery"},
        {std::nullopt, s("Bakery"), "Assigned to Bakery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        Fixture f;
        await(finishTemplateCategoryChange(f.context(), f.backend.services(), c.before, c.after));
        EXPECT_EQ(f.backend.calls, (QStringList{s("reload")}));
        EXPECT_EQ(f.replaced.size(), 1u);
        EXPECT_EQ(f.backend.banners, (QStringList{s(c.banner)}));
    }
}

// ---- what a person sees ----

class ShoppingItemDialogWidgetTest : public ::testing::Test {
protected:
    // The responders set in these tests refer to local variables of the test, so they must be gone
    // before another test opens a dialog.
    void TearDown() override { setAppDialogResponder({}); }
    Fixture f;
};

TEST_F(ShoppingItemDialogWidgetTest, TheAddDialogSuggestsAssignsAndCloses)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) {
        // Keeps the first dialog only, so one opened later on could not take its place in this
        // test.
        if (!shown)
            shown = &dialog;
    });
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(showAddListItemDialog(f.context(), f.backend.services()), done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), s("Add item"));
    auto* name = shown->findChild<QLineEdit*>(s("itemNameField"));
    auto* suggestions = shown->findChild<QListWidget*>(s("itemSuggestions"));
    auto* chip = shown->findChild<QPushButton*>(s("categoryChip"));
    auto* clear = shown->findChild<QToolButton*>(s("clearCategoryButton"));
    auto* add = shown->findChild<QPushButton*>(s("addButton"));
    // Checked together before use: a renamed widget would otherwise end in a null access instead
    // of a readable failure.
    ASSERT_TRUE(name && suggestions && chip && clear && add);
    EXPECT_TRUE(suggestions->isHidden());
    EXPECT_TRUE(chip->text().startsWith(s("Tap to assign category")));
    EXPECT_TRUE(clear->isHidden());
    // Compared with the function instead of a fixed value, because the result depends on the
    // machine the test runs on.
    EXPECT_EQ(shown->findChild<QPushButton*>(s("cameraButton"))->isEnabled(), cameraAvailable());
    EXPECT_TRUE(shown->findChild<QPushButton*>(s("removeImageButton"))->isHidden());

    QTest::keyClicks(name, s("mil"));
    ASSERT_FALSE(suggestions->isHidden());
    ASSERT_EQ(suggestions->count(), 1);
    EXPECT_EQ(suggestions->item(0)->text(), s("Milk"));
    // The flag is true for a suggestion that comes from a template, and Milk is one of the
    // context's template names.
    EXPECT_TRUE(suggestions->item(0)->data(Qt::UserRole).toBool());
    emit suggestions->itemClicked(suggestions->item(0));
    ASSERT_TRUE(waitUntil([name] { return name->text() == s("Milk"); }));
    EXPECT_TRUE(suggestions->isHidden());
    EXPECT_TRUE(chip->text().startsWith(s("Dairy")));
    EXPECT_FALSE(clear->isHidden());
    EXPECT_EQ(clear->toolTip(), s("Remove category"));

    add->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // Only the first two calls are compared. The context has a household, so a hand-on and a
    // reload belong to this add as well, and they need not be over when the dialog closes.
    EXPECT_EQ(f.backend.calls.value(0), s("add list1 Milk"));
    EXPECT_EQ(f.backend.calls.value(1), s("group+ dairy Milk"));
}

// The action must still be running after the banner, and the button must be enabled with its
// normal text again. Dismissing the dialog then ends the action, and the log still holds only the
// one failed add.
TEST_F(ShoppingItemDialogWidgetTest, AFailedAddKeepsTheDialogOpenWithItsButtonUsable)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    f.backend.failing.insert(s("add"));
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(showAddListItemDialog(f.context(), f.backend.services()), done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    QTest::keyClicks(shown->findChild<QLineEdit*>(s("itemNameField")), s("Tea"));
    auto* add = shown->findChild<QPushButton*>(s("addButton"));
    add->click();
    ASSERT_TRUE(waitUntil([this] { return !f.backend.banners.isEmpty(); }));
    EXPECT_FALSE(done);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->text(), s("Add"));
    shown->dismiss();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_EQ(f.backend.calls, (QStringList{s("add list1 Tea")}));
}

TEST_F(ShoppingItemDialogWidgetTest, TheEditDialogShowsItsCategoryAndPhotoAndSaves)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    f.backend.nextPick = std::nullopt;
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(showEditListItemDialog(f.context(), storedItem("Milk", s("https://store/old.jpg")), f.backend.services()), done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), s("Edit item"));
    EXPECT_EQ(shown->findChild<QLineEdit*>(s("itemNameField"))->text(), s("Milk"));
    EXPECT_EQ(shown->findChild<QLineEdit*>(s("itemNotesField"))->text(), s("organic"));
    EXPECT_TRUE(shown->findChild<QPushButton*>(s("categoryChip"))->text().startsWith(s("Dairy")));
    auto* remove = shown->findChild<QPushButton*>(s("removeImageButton"));
    EXPECT_FALSE(remove->isHidden());
    remove->click();
    EXPECT_TRUE(remove->isHidden());
    // The preview reports what it shows through a property, so the test can tell the placeholder
    // from a photo without comparing pixels.
    EXPECT_EQ(shown->findChild<QLabel*>(s("photoPreview"))->property("showing").toString(), s("placeholder"));

    shown->findChild<QPushButton*>(s("saveButton"))->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // Removing the photo in the dialog deletes nothing yet; the call comes with the save, after
    // the item's update. Milk is added to its group again although neither changed, and since the
    // category is the same there is no hand-on.
    EXPECT_EQ(f.backend.calls,
        (QStringList{s("update list1 i7 Milk"), s("removeImage https://store/old.jpg i7 list1"), s("group+ dairy Milk")}));
}

// Turning the wheel over a form should scroll it and not alter a value under the pointer. The
// helper tries the dialog's fields, and the name and the empty log are checked on top of that.
TEST_F(ShoppingItemDialogWidgetTest, TheWheelOverTheEditFormChangesNoField)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(showEditListItemDialog(f.context(), storedItem("Milk", std::nullopt), f.backend.services()), done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    testing_support::expectWheelChangesNoField(shown);
    EXPECT_EQ(shown->findChild<QLineEdit*>(s("itemNameField"))->text(), s("Milk"));
    shown->dismiss();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(f.backend.calls.isEmpty());
}

// Nothing may be deleted until the question is answered with yes. The cases are a dismissed
// question, a confirmed removal and a confirmed removal that fails and ends in a banner. The
// ticked state goes along with the delete call, hence "ticked" in the expected line.
TEST_F(ShoppingItemDialogWidgetTest, RemovingAnItemAsksFirst)
{
    struct Case {
        bool confirm;
        bool failing;
        QStringList calls;
        QStringList banners;
    };
    const Case cases[] = {
        {false, false, {}, {}},
        {true, false, {s("delete i7 list1 ticked")}, {}},
        {true, true, {s("delete i7 list1 ticked")}, {s("Error removing item: boom")}},
    };
    for (const Case& c : cases) {
        Fixture local;
        if (c.failing)
            local.backend.failing.insert(s("delete"));
        QString message;
        QString title;
        // This responder answers at once, so the dialog call below can simply be awaited. Title
        // and text are copied first, while the dialog still exists.
        setAppDialogResponder([&](AppDialog& dialog) {
            title = dialog.title();
            message = dialog.messageLabel()->text();
            if (c.confirm)
                dialog.finishWith(true);
            else
                dialog.dismiss();
        });
        ShoppingListItem item = storedItem("Milk");
        item.ticked = true;
        await(showDeleteListItemDialog(local.context(), item, local.backend.services()));
        EXPECT_EQ(title, s("Remove item"));
        EXPECT_EQ(message, s("Remove \"Milk\" from this list?"));
        EXPECT_EQ(local.backend.calls, c.calls);
        EXPECT_EQ(local.backend.banners, c.banners);
    }
    // The same question for a template item has its own wording. It is dismissed, so the fixture's
    // backend must stay without a call.
    setAppDialogResponder([](AppDialog& dialog) {
        EXPECT_EQ(dialog.messageLabel()->text(), s("Remove \"Tea\" from this template?"));
        dialog.dismiss();
    });
    ShoppingTemplateItem tea;
    tea.id = s("t1");
    tea.name = s("Tea");
    await(showDeleteTemplateItemDialog(f.context(), tea, f.backend.services()));
    EXPECT_TRUE(f.backend.calls.isEmpty());
}

// The rows keep the order of the groups passed in. Bakery is the current group, so row 1 carries
// the mark and row 0 does not, and tapping row 0 returns Dairy. A dismissed picker returns no
// group.
TEST_F(ShoppingItemDialogWidgetTest, TheCategoryPickerMarksTheCurrentGroupAndYieldsTheTappedOne)
{
    QStringList rows;
    bool marked = false;
    setAppDialogResponder([&](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), s("Choose category"));
        auto* list = dialog.findChild<QListWidget*>(s("categoryRows"));
        for (int i = 0; i < list->count(); ++i)
            rows.append(list->item(i)->text());
        marked = list->item(1)->data(Qt::UserRole + 1).toBool() && !list->item(0)->data(Qt::UserRole + 1).toBool();
        // The row's signal is sent directly, which stands in for a tap and finishes the picker
        // from within the responder.
        emit list->itemClicked(list->item(0));
    });
    const std::optional<ProductGroup> chosen = await(pickShoppingCategory(nullptr, groups(), groups()[1]));
    EXPECT_EQ(rows, (QStringList{s("Dairy"), s("Bakery")}));
    EXPECT_TRUE(marked);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, s("dairy"));

    setAppDialogResponder([](AppDialog& dialog) { dialog.dismiss(); });
    EXPECT_FALSE(await(pickShoppingCategory(nullptr, groups(), std::nullopt)));
}

} // namespace shopping_item_dialogs_test
