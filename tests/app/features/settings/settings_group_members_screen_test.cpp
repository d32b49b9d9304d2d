/*
 * Checks the settings list of the user's groups at two levels. The plain tests pass hand-made
 * documents to the static functions that read an entry, decide whether it is listed and word its
 * member count. The fixture tests put group documents in the store, open the screen and find cards
 * and labels by object name. A group appears only if its `members` contain the signed-in user, so
 * the test groups carry `uid_` unless they are meant to be left out.
 */
#include "app/features/settings/settings_group_members_screen.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/card.h"

#include "tests/app/features/settings/settings_test_fixture.h"

#include <QTest>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

docstore::Array ids(std::initializer_list<const char*> list)
{
    docstore::Array out;
    for (const char* id : list)
        out.push_back(docstore::Value(QString::fromLatin1(id)));
    return out;
}

TEST(SettingsGroupEntry, ReadsEachFieldWithItsFallback)
{
    docstore::Map full;
    full["name"] = docstore::Value("Flat 4B");
    full["type"] = docstore::Value("home");
    full["members"] = docstore::Value(ids({"a", "b", "c", "d"}));
    // The entry keeps the number of members, not their ids: four ids become 4.
    EXPECT_EQ(SettingsGroupMembersState::entryOf("g1", full), (SettingsGroupEntry{"g1", "Flat 4B", GroupType::home, 4}));

    docstore::Map bare;
    EXPECT_EQ(SettingsGroupMembersState::entryOf("g2", bare), (SettingsGroupEntry{"g2", "Unnamed group", GroupType::other, 0}));

    // Here each field is present but unusable: a number as the name, an unknown type, a string for
    // the members. The result has to be the same fallbacks as for fields that are missing.
    docstore::Map odd;
    odd["name"] = docstore::Value(42);
    odd["type"] = docstore::Value("spaceship");
    odd["members"] = docstore::Value("not a list");
    EXPECT_EQ(SettingsGroupMembersState::entryOf("g3", odd), (SettingsGroupEntry{"g3", "Unnamed group", GroupType::other, 0}));
}

TEST(SettingsGroupEntry, OnlyATrueArchivedOrDeletedLeavesAGroupOut)
{
    struct Case {
        std::optional<docstore::Value> archived;
        std::optional<docstore::Value> deleted;
        bool listed;
    };
    // A missing flag counts as false, and one true flag is enough to leave the group out, whatever
    // the other says.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {docstore::Value(false), std::nullopt, true},
        {docstore::Value(false), docstore::Value(false), true},
        {std::nullopt, docstore::Value(true), false},
        {docstore::Value(false), docstore::Value(true), false},
        {docstore::Value(true), std::nullopt, false},
        {docstore::Value(true), docstore::Value(false), false},
        {docstore::Value("true"), std::nullopt, true},  // only the boolean counts
    };
    for (const Case& c : cases) {
        docstore::Map data;
        // The key is set only when the row has a value, so `nullopt` tests a missing field and not
        // a null one.
        if (c.archived)
            data["archived"] = *c.archived;
        if (c.deleted)
            data["deleted"] = *c.deleted;
        EXPECT_EQ(SettingsGroupMembersState::isListed(data), c.listed);
    }
    EXPECT_EQ(SettingsGroupMembersState::memberCountText(0), "0 members");
    EXPECT_EQ(SettingsGroupMembersState::memberCountText(1), "1 member");
    EXPECT_EQ(SettingsGroupMembersState::memberCountText(4), "4 members");
}

class SettingsGroupMembersTest : public SettingsScreenTest {
protected:
    void TearDown() override
    {
        // The registry outlives the test, and the builder set by the tap test refers to a local
        // variable of that test. Clearing it keeps later tests from calling into a variable that
        // is gone.
        ScreenRegistry::instance().setBuilder(screens::kGroupMembers, {});
        SettingsScreenTest::TearDown();
    }

    void group(const QString& id, docstore::Map data) { put(QStringLiteral("groups/") + id, std::move(data)); }

    // Waiting ends with an error as well as with a list, so the signed-out test can use this too.
    // Groups the test expects at once have to be stored before the call.
    SettingsGroupMembersScreen* open()
    {
        auto* screen = push(new SettingsGroupMembersScreen);
        EXPECT_TRUE(waitUntil([screen] { return !screen->state()->waiting(); }));
        return screen;
    }

    // `name` has to be the object name of a label inside the card, since `findChild` gives null
    // for anything else.
    static QString text(QWidget* card, const char* name) { return card->findChild<QLabel*>(name)->text(); }
};

TEST_F(SettingsGroupMembersTest, NoActiveGroupShowsNoGroupsFound)
{
    docstore::Map archived;
    archived["name"] = docstore::Value("Old flat");
    // The user is a member of both groups, so only the flags can keep them off the list.
    archived["members"] = docstore::Value(docstore::Array{docstore::Value(uid_)});
    archived["archived"] = docstore::Value(true);
    group("old", archived);
    docstore::Map deleted = archived;
    // Drops the copied flag, so that `deleted` alone has to hide this group.
    deleted.erase("archived");
    deleted["deleted"] = docstore::Value(true);
    group("gone", deleted);

    SettingsGroupMembersScreen* screen = open();
    EXPECT_TRUE(screen->cards().empty());
    EXPECT_TRUE(screen->messageLabel()->isVisible());
    EXPECT_EQ(screen->messageLabel()->text(), "No groups found.");
}

TEST_F(SettingsGroupMembersTest, ListsActiveGroupsLiveAndATapOpensTheGroupsMembers)
{
    QVariantMap opened;
    // Stands in for the real members page and keeps the parameters it was opened with. The
    // placeholder carries the screen's key, which `topName()` is compared with after the tap.
    ScreenRegistry::instance().setBuilder(screens::kGroupMembers, [&opened](const QVariantMap& params) -> QWidget* {
        opened = params;
        return new PlaceholderPage(QStringLiteral("Members"), screens::kGroupMembers);
    });

    docstore::Map flat;
    flat["name"] = docstore::Value("Flat 4B");
    flat["type"] = docstore::Value("home");
    flat["members"] = docstore::Value(docstore::Array{docstore::Value(uid_), docstore::Value("someone")});
    // An explicit false here and no flag at all on the next group: both have to be listed.
    flat["archived"] = docstore::Value(false);
    group("flat", flat);
    docstore::Map odd;
    odd["type"] = docstore::Value("spaceship");
    odd["members"] = docstore::Value(docstore::Array{docstore::Value(uid_)});
    group("odd", odd);
    docstore::Map notMine;
    notMine["name"] = docstore::Value("Not mine");
    // The signed-in user is not among these members, which is why three stored groups give two
    // cards.
    notMine["members"] = docstore::Value(ids({"someone"}));
    group("other", notMine);

    SettingsGroupMembersScreen* screen = open();
    ASSERT_EQ(screen->cards().size(), 2u);
    Card* oddCard = screen->findChild<Card*>("group_odd");
    ASSERT_NE(oddCard, nullptr);
    EXPECT_EQ(text(oddCard, "groupName"), "Unnamed group");
    EXPECT_EQ(text(oddCard, "groupMemberCount"), "1 member");
    EXPECT_EQ(text(oddCard, "groupTypeBadge"), iconGlyph("groups")) << "an unknown type shows the icon of other";
    Card* flatCard = screen->findChild<Card*>("group_flat");
    ASSERT_NE(flatCard, nullptr);
    EXPECT_EQ(text(flatCard, "groupMemberCount"), "2 members");
    EXPECT_EQ(text(flatCard, "groupTypeBadge"), iconGlyph("home"));

    // The list follows the store: a group archived elsewhere leaves it.
    docstore::Map archive;
    archive["archived"] = docstore::Value(true);
    // Merging keeps the name and the members. A plain set would replace the document, and the
    // group would then drop out for want of members and not because it is archived.
    await(store().doc("groups/flat").set(std::move(archive), docstore::SetOptions::merge()));
    ASSERT_TRUE(waitUntil([screen] { return screen->cards().size() == 1; }));

    // Looked up again, because the cards may have been rebuilt when the list changed and the
    // earlier pointer may no longer be valid.
    oddCard = screen->findChild<Card*>("group_odd");
    QTest::mouseClick(oddCard, Qt::LeftButton, {}, oddCard->rect().center());
    ASSERT_TRUE(waitUntil([] { return topName() == screens::kGroupMembers; }));
    EXPECT_EQ(opened.value("groupId").toString(), "odd");
    EXPECT_EQ(opened.value("groupName").toString(), "Unnamed group") << "opened with the name shown";
}

TEST_F(SettingsGroupMembersTest, AQueryThatCannotRunShowsItsError)
{
    // Without a signed-in user there is no id to look for in `members`, so the query fails instead
    // of finding nothing.
    signOut();
    SettingsGroupMembersScreen* screen = open();
    EXPECT_TRUE(screen->messageLabel()->isVisible());
    EXPECT_TRUE(screen->messageLabel()->text().startsWith("Error loading groups: ")) << screen->messageLabel()->text().toStdString();
    // Some reason has to follow the prefix; its wording is left open.
    EXPECT_GT(screen->messageLabel()->text().size(), QStringLiteral("Error loading groups: ").size());
}

} // namespace
