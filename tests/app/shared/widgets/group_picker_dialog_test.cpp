/*
 * Opens the group picker dialog against the fixture's document store and checks which groups it
 * lists, in what order, and what the awaiting caller gets back. Each test writes its groups first
 * and then calls open(), which starts the dialog, catches it through the dialog responder and
 * waits for the list to load. Pressing a group completes the outcome with its id, members and
 * name, while "No group", cancel and dismiss() complete it without a value. Damaged groups and
 * failed reads must shorten the list without breaking the dialog.
 */
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/group_picker_dialog.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QAbstractButton>
#include <QTest>

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::startAwaiting;
using testing_support::waitUntil;

namespace {

// Each text is wrapped in a docstore value, the form in which a member list is stored.
Array strings(std::initializer_list<const char*> items)
{
    Array out;
    for (const char* s : items)
        out.emplace_back(s);
    return out;
}

class GroupPickerDialogTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp(QStringLiteral("gil@example.com")).uid;
        // The dialog is created inside showGroupPickerDialog(), which does not hand it out, so
        // this hook is how the tests get hold of it.
        setAppDialogResponder([this](AppDialog& dialog) { dialog_ = &dialog; });
    }
    void TearDown() override
    {
        // Removed before the rest is torn down, because the responder captures this fixture and
        // must not be called after it is gone.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    void group(const QString& id, Map fields)
    {
        // Only a missing member list is filled in with the signed-up user. A test that passes its
        // own list, even one without the user, keeps it.
        if (!fields.count(QStringLiteral("members")))
            fields[QStringLiteral("members")] = Array{Value(uid_)};
        put(QStringLiteral("groups/") + id, std::move(fields));
    }

    // Opens the dialog and waits until its list has loaded.
    GroupPickerList* open()
    {
        // The outcome is stored in the fixture because the dialog is still open when this function
        // returns; tests read it after pressing a button.
        outcome_ = startAwaiting(showGroupPickerDialog(nullptr));
        if (!waitUntil([this] { return !dialog_.isNull(); }))
            return nullptr;
        // Null is returned when the dialog does not appear, holds no list or does not finish
        // loading in time, so callers assert the result before using it.
        auto* list = dialog_->findChild<GroupPickerList*>();
        if (!list || !waitUntil([list] { return !list->isLoading(); }))
            return nullptr;
        return list;
    }

    // Reads the labels in button order, so a comparison checks the sorting too.
    static QStringList titles(const GroupPickerList& list)
    {
        QStringList out;
        for (QAbstractButton* b : list.groupButtons())
            out << b->findChild<QLabel*>(QStringLiteral("entryTitle"))->text();
        return out;
    }
    static QStringList subtitles(const GroupPickerList& list)
    {
        QStringList out;
        for (QAbstractButton* b : list.groupButtons())
            out << b->findChild<QLabel*>(QStringLiteral("entrySubtitle"))->text();
        return out;
    }

    QString uid_;
    // Turns null when the dialog is deleted, so a closed dialog is never reached through a stale
    // pointer.
    QPointer<AppDialog> dialog_;
    std::shared_ptr<testing_support::Outcome<PickedGroup>> outcome_;
};

TEST_F(GroupPickerDialogTest, AUserInNoGroupSeesNoGroupAndTheHint)
{
    // The member list names only somebody else, so the group exists in the store but must not be
    // offered to this user.
    group(QStringLiteral("someoneElses"), Map{{"name", "Theirs"}, {"members", strings({"other"})}});
    GroupPickerList* list = open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog_->title(), "Link to a group");
    EXPECT_TRUE(list->groupButtons().empty());
    ASSERT_NE(list->noGroupButton(), nullptr);
    EXPECT_EQ(list->noGroupButton()->accessibleName(), "No group");
    const auto* hint = list->findChild<QLabel*>(QStringLiteral("noGroupsText"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "No groups yet. Create a group in My Groups first.");
}

TEST_F(GroupPickerDialogTest, ListsUnarchivedGroupsBySortOrderWithTheirMemberCounts)
{
    group(QStringLiteral("g2"), Map{{"name", "Two"}, {"sortOrder", 2}, {"type", "trip"},
                                   {"members", Array{Value(uid_), Value("b"), Value("c")}}});
    // Has no sortOrder and is expected first, ahead of the group with sortOrder 1.
    group(QStringLiteral("g0"), Map{{"name", "None"}, {"members", Array{Value(uid_)}}});
    group(QStringLiteral("g1"), Map{{"name", "One"}, {"sortOrder", 1}, {"type", "nonsense"}});
    group(QStringLiteral("gA"), Map{{"name", "Archived"}, {"archived", true}});
    // Has no name and is listed as "Untitled". Its deleted field does not keep it off the list,
    // unlike the archived field of the group before it.
    group(QStringLiteral("gD"), Map{{"sortOrder", 3}, {"deleted", true}});
    // Not a member any more: an archived member is not in members.
    put(QStringLiteral("groups/gX"), Map{{"name", "Left"}, {"members", Array{}}, {"archivedMembers", Array{Value(uid_)}}});

    GroupPickerList* list = open();
    ASSERT_NE(list, nullptr);
    // The groups were written as g2, g0, g1, gD, so this order can only come from sorting: no
    // sortOrder, then 1, 2 and 3.
    EXPECT_EQ(titles(*list), (QStringList{"None", "One", "Two", "Untitled"}));
    EXPECT_EQ(subtitles(*list), (QStringList{"1 member", "1 member", "3 members", "1 member"}));
    EXPECT_FALSE(list->showsNoGroupsText());
    // The stored type is kept as it is; the fallback happens only when the icon is looked up.
    EXPECT_EQ(list->groups()[1].type, "nonsense");
    EXPECT_EQ(groupTypeIconName(list->groups()[1].type), "groups") << "an unknown type gets the other icon";
    EXPECT_EQ(groupTypeIconName(list->groups()[2].type), "flight_takeoff");

    // Index 2 is "Two" in the sorted list, and the picked members below keep the order in which
    // they were stored.
    QTest::mouseClick(list->groupButtons()[2], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return outcome_->done; }));
    ASSERT_TRUE(outcome_->value.has_value());
    EXPECT_EQ(*outcome_->value, (PickedGroup{QStringLiteral("g2"), QStringList{uid_, "b", "c"}, QStringLiteral("Two")}));
}

TEST_F(GroupPickerDialogTest, NoGroupAndCancelBothGiveNone)
{
    group(QStringLiteral("g1"), Map{{"name", "One"}});
    for (const char* press : {"noGroupButton", "cancelButton"}) {
        SCOPED_TRACE(press);
        GroupPickerList* list = open();
        ASSERT_NE(list, nullptr);
        auto* button = dialog_->findChild<QAbstractButton*>(QString::fromLatin1(press));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return outcome_->done; }));
        EXPECT_FALSE(outcome_->value.has_value());
        // Waiting for the deletion empties dialog_, so open() in the next round waits for its own
        // dialog and not the old one.
        EXPECT_TRUE(testing_support::deletedSoon(dialog_));
    }
}

TEST_F(GroupPickerDialogTest, AMalformedGroupIsLeftOutAndAFailedReadListsNothing)
{
    struct Case {
        const char* name;
        Map fields;
    };
    // Each case spoils one field by its type and leaves the others valid. Numbers are not
    // converted: 1.5 is no whole number, and the text "1" is not read as 1.
    const std::vector<Case> cases = {
        {"name is a number", Map{{"name", 5}}},
        {"type is a list", Map{{"name", "x"}, {"type", strings({"trip"})}}},
        {"sortOrder is a fraction", Map{{"name", "x"}, {"sortOrder", 1.5}}},
        {"sortOrder is text", Map{{"name", "x"}, {"sortOrder", "1"}}},
    };
    group(QStringLiteral("good"), Map{{"name", "Good"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same id is used each round, so there is one damaged group at a time next to the good
        // one.
        group(QStringLiteral("bad"), c.fields);
        GroupPickerList* list = open();
        ASSERT_NE(list, nullptr);
        // Another member's damaged group does not take the user's others with it.
        EXPECT_EQ(titles(*list), QStringList{QStringLiteral("Good")});
        EXPECT_FALSE(list->showsNoGroupsText());
        dialog_->dismiss();
        ASSERT_TRUE(waitUntil([this] { return outcome_->done; }));
    }

    // Built by hand to give pickableGroupsFrom() a member list that is text. The function gets
    // only the snapshot, so it does not check who is a member: "Kept" passes although its list
    // lacks the signed-up user's id.
    const docstore::QuerySnapshot members{{docstore::DocumentSnapshot(store().doc(QStringLiteral("groups/m")),
                                               Map{{"name", "Bad"}, {"members", "not a list"}}),
                                              docstore::DocumentSnapshot(store().doc(QStringLiteral("groups/n")),
                                                  Map{{"name", "Kept"}, {"members", strings({"gil"})}})},
        {}};
    std::vector<PickableGroup> picked;
    EXPECT_NO_THROW(picked = pickableGroupsFrom(members));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().name, QStringLiteral("Kept"));

    // The damaged group is made valid first, so both stored groups are readable and an empty list
    // can only come from the failing read.
    put(QStringLiteral("groups/bad"), Map{{"name", "Fixed"}, {"members", Array{Value(uid_)}}});
    setReadsFail(true);
    GroupPickerList* list = open();
    ASSERT_NE(list, nullptr);
    // A failed read looks the same to the user as having no groups; the dialog still opens and
    // finishes loading.
    EXPECT_TRUE(list->showsNoGroupsText());
}

TEST(GroupPickerText, MemberCounts)
{
    EXPECT_EQ(memberCountText(1), "1 member");
    // Zero takes the plural; only exactly one uses the singular.
    EXPECT_EQ(memberCountText(0), "0 members");
    EXPECT_EQ(memberCountText(12), "12 members");
}

} // namespace
