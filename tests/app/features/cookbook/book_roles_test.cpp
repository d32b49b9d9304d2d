// The two books' role documents through their services, on a local store:
// who may publish where, who may change the roles, and how people are
// named and found.
#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "platform/docstore/field_value.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace book_roles_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Builds the stored form of an id list: one array value holding a string value per id, in the
// order given. An empty list gives an empty array, not a missing field.
Value idArray(std::initializer_list<const char*> ids)
{
    Array out;
    for (const char* id : ids)
        out.push_back(Value(s(id)));
    return Value(out);
}

// A well-formed role document. Both keys are present even when a list is empty, so a test that
// needs a missing or misshapen field has to build its map by hand.
Map roles(std::initializer_list<const char*> admins, std::initializer_list<const char*> editors)
{
    return Map {{s("admins"), idArray(admins)}, {s("editors"), idArray(editors)}};
}

// Both services hand out the same BookRoleDocument type, which lets one loop or one table of cases
// run the same checks against either book.
const BookRoleDocument& cookbook() { return CookbookAdminService::document(); }
const BookRoleDocument& cocktails() { return CocktailbookAdminService::document(); }

// The message of the failure `task` ends with; empty when it succeeds.
QString failureOf(QCoro::Task<> task)
{
    // Catches platform::ServiceError alone. An exception of another type leaves the helper and
    // fails the test instead of passing for a refusal with an odd message.
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.message();
    }
    return {};
}

class BookRolesTest : public AppFixture {
protected:
    // Reads the list straight from the store, not through loadRoles(), so a check on what was
    // written does not depend on the service that wrote it.
    QStringList stored(const char* path, const char* key) { return strings(read(s(path)).at(s(key))); }
};

TEST_F(BookRolesTest, WithoutARoleDocumentNobodyHasRightsAndNoChangeIsAllowed)
{
    for (const BookRoleDocument* book : {&cookbook(), &cocktails()}) {
        SCOPED_TRACE(book->path().toStdString());
        const BookRoles loaded = await(book->loadRoles());
        EXPECT_TRUE(loaded.admins.isEmpty());
        EXPECT_TRUE(loaded.editors.isEmpty());
        // The empty id is tried beside a real one: a missing document must not make it count as a
        // member of either list.
        for (const char* uid : {"ann", ""}) {
            EXPECT_FALSE(await(book->canPublish(s(uid))));
            EXPECT_FALSE(await(book->isAdmin(s(uid))));
        }
        // Ann asks for the role for herself here. With no document there is no admin to allow it,
        // so the first admin cannot be made through this call.
        EXPECT_EQ(failureOf(book->addAdmin(s("ann"), s("ann"))), s("Unauthorised: caller is not an admin."));
        EXPECT_EQ(failureOf(book->addEditor(s("ann"), s("bob"))), s("Unauthorised: caller is not an admin."));
        // An empty caller id is refused as well, here checked by its error code.
        EXPECT_EQ(errorCodeOf(book->removeEditor(s(""), s("bob"))), s("failed-precondition"));
        // A refused change must not leave an empty role document behind as a side effect.
        EXPECT_FALSE(exists(book->path()));
    }
}

// Ann administers the cookbook, Ed edits it; Cole edits only the cocktail
// book. Each book answers from its own document alone.
TEST_F(BookRolesTest, EachBookAnswersFromItsOwnDocument)
{
    put(s("app_config/cookbook_roles"), roles({"ann"}, {"ed", "ann"}));
    put(s("app_config/cocktailbook_roles"), roles({}, {"cole"}));
    struct Case {
        const BookRoleDocument* book;
        const char* uid;
        bool publishes;
        bool administers;
    };
    // The same id gets different answers by book: ann has both rights in the cookbook and none in
    // the cocktail book, and cole publishes cocktails but not recipes. A mix-up of the two
    // document paths would fail these rows.
    const Case cases[] = {
        {&cookbook(), "ann", true, true},
        {&cookbook(), "ed", true, false},
        {&cookbook(), "cole", false, false},
        {&cookbook(), "", false, false},
        {&cocktails(), "cole", true, false},
        {&cocktails(), "ann", false, false},
        {&cocktails(), "ed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book->path().toStdString() + " " + c.uid);
        EXPECT_EQ(await(c.book->canPublish(s(c.uid))), c.publishes);
        EXPECT_EQ(await(c.book->isAdmin(s(c.uid))), c.administers);
    }
    const BookRoles loaded = await(CookbookAdminService::loadRoles());
    EXPECT_EQ(loaded.admins, QStringList {s("ann")});
    // The editors come back in stored order, ed before ann, neither sorted nor stripped of an id
    // that is also an admin.
    EXPECT_EQ(loaded.editors, (QStringList {s("ed"), s("ann")}));
}

TEST_F(BookRolesTest, OnlyAnAdminChangesTheRolesAndEachChangeTouchesOneId)
{
    put(s("app_config/cookbook_roles"), roles({"ann"}, {"ed"}));
    // An editor publishes but does not manage.
    EXPECT_EQ(failureOf(CookbookAdminService::addEditor(s("ed"), s("zoe"))), s("Unauthorised: caller is not an admin."));
    EXPECT_EQ(failureOf(CookbookAdminService::removeAdmin(s("ed"), s("ann"))), s("Unauthorised: caller is not an admin."));
    EXPECT_EQ(stored("app_config/cookbook_roles", "editors"), QStringList {s("ed")});

    // Changes can be repeated without harm. The second grant to zoe adds no duplicate, ann's grant
    // to herself leaves her listed once, and removing an id that is not there is no error. From
    // {ed} the editors therefore end as {ed, zoe}.
    await(CookbookAdminService::addEditor(s("ann"), s("zoe")));
    await(CookbookAdminService::addEditor(s("ann"), s("zoe")));
    await(CookbookAdminService::addAdmin(s("ann"), s("ann")));
    await(CookbookAdminService::removeEditor(s("ann"), s("nobody")));
    EXPECT_EQ(stored("app_config/cookbook_roles", "editors"), (QStringList {s("ed"), s("zoe")}));
    EXPECT_EQ(stored("app_config/cookbook_roles", "admins"), QStringList {s("ann")});

    // Another admin's grant made in between is kept: the write is a merge
    // of one id, never the lists as this caller last saw them.
    await(CookbookAdminService::addAdmin(s("ann"), s("bea")));
    // Adds a field the role service does not use, starting from the document as it now stands so
    // that both lists survive this put. The changes below must leave that field alone.
    put(s("app_config/cookbook_roles"), [&] {
        Map m = read(s("app_config/cookbook_roles"));
        m[s("note")] = Value(s("kept"));
        return m;
    }());
    // Bea acts on a grant stored a moment ago, so the check has to see the current admin list. She
    // may also remove the admin who appointed her: {ann, bea} becomes {bea}, and {ed, zoe} becomes
    // {zoe}.
    await(CookbookAdminService::removeEditor(s("bea"), s("ed")));
    await(CookbookAdminService::removeAdmin(s("bea"), s("ann")));
    const Map after = read(s("app_config/cookbook_roles"));
    EXPECT_EQ(strings(after.at(s("admins"))), QStringList {s("bea")});
    EXPECT_EQ(strings(after.at(s("editors"))), QStringList {s("zoe")});
    EXPECT_EQ(after.at(s("note")).toString(), s("kept"));
    // The cocktail book's document was never touched.
    EXPECT_FALSE(exists(s("app_config/cocktailbook_roles")));
}

TEST_F(BookRolesTest, AnUnreachableStoreGivesNoRightsButFailsTheLoad)
{
    put(s("app_config/cookbook_roles"), roles({"ann"}, {"ed"}));
    // With reads failing, the yes-or-no questions answer false even for ids that do hold the role,
    // while loadRoles() passes the error on. A caller that must tell "no roles" from "could not
    // read" needs the load.
    setReadsFail(true);
    EXPECT_FALSE(await(CookbookAdminService::canPublish(s("ed"))));
    EXPECT_FALSE(await(CookbookAdminService::isAdmin(s("ann"))));
    EXPECT_EQ(errorCodeOf(CookbookAdminService::loadRoles()), s("unavailable"));
    // Without the admin list the check refuses, and nothing is written.
    EXPECT_EQ(failureOf(CookbookAdminService::addEditor(s("ann"), s("zoe"))), s("Unauthorised: caller is not an admin."));
    // Reads have to work again before stored() can show that the refused grant changed nothing.
    setReadsFail(false);
    EXPECT_EQ(stored("app_config/cookbook_roles", "editors"), QStringList {s("ed")});
}

TEST_F(BookRolesTest, ADamagedRoleDocumentReadsAsNoRoles)
{
    Map damaged;
    // A plain string where a list belongs counts as no list at all, so ann gets no admin right
    // from it. In the editors' array the number and the null are dropped and the one string, ed,
    // still counts.
    damaged[s("admins")] = Value(s("ann"));
    damaged[s("editors")] = Array {Value(s("ed")), Value(qint64(7)), Value(nullptr)};
    put(s("app_config/cookbook_roles"), damaged);
    const BookRoles loaded = await(CookbookAdminService::loadRoles());
    EXPECT_TRUE(loaded.admins.isEmpty());
    EXPECT_EQ(loaded.editors, QStringList {s("ed")});
    EXPECT_FALSE(await(CookbookAdminService::isAdmin(s("ann"))));
    EXPECT_TRUE(await(CookbookAdminService::canPublish(s("ed"))));
}

TEST_F(BookRolesTest, PeopleAreNamedByTheirProfile)
{
    const auto profile = [&](const char* uid, Map fields) { put(s("users/") + s(uid), std::move(fields)); };
    profile("named", Map {{s("displayName"), Value(s("Ada Lovelace"))}, {s("email"), Value(s("ada@example.com"))}});
    profile("older", Map {{s("displayName"), Value(s("  "))}, {s("full_name"), Value(s("Old Name"))}});
    profile("blank", Map {{s("full_name"), Value(s("   "))}, {s("email"), Value(s("blank@example.com"))}});
    profile("bare", Map {{s("full_name"), Value(s(" "))}});
    profile("odd", Map {{s("full_name"), Value(qint64(3))}, {s("email"), Value(true)}});
    // The name is the first usable one of displayName, full_name and email, else the id itself.
    // Text of spaces alone and values that are not strings are passed over: "older" falls to its
    // full_name, "blank" to its email, "odd" to its id.
    const struct {
        const char* uid;
        const char* shown;
    } cases[] = {
        {"named", "Ada Lovelace"},
        {"older", "Old Name"},
        {"blank", "blank@example.com"},
        {"bare", "bare"},
        {"odd", "odd"},
        {"missing", "missing"},
        // An id that could name no profile is shown as it is.
        {"a/b", "a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(await(CookbookAdminService::displayName(s(c.uid))), s(c.shown));
        EXPECT_EQ(await(CocktailbookAdminService::displayName(s(c.uid))), s(c.shown));
    }
    // A failed read is reported as an error. Falling back to the id is for profiles that are
    // missing or hold no name.
    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(CookbookAdminService::displayName(s("named"))), s("unavailable"));
}

TEST_F(BookRolesTest, AnAccountIsFoundByItsAddressWhateverItsCapitals)
{
    // The profile as the app stores it: the address as typed, and its
    // normalised form beside it.
    put(s("users/ada"),
        Map {{s("email"), Value(s("Ada.Smith@Example.com"))}, {s("emailNormalised"), Value(s("ada.smith@example.com"))}});
    put(s("users/other"), Map {{s("email"), Value(s("other@example.com"))}, {s("emailNormalised"), Value(s("other@example.com"))}});
    const struct {
        const char* typed;
        std::optional<QString> found;
    } cases[] = {
        {"  ADA.smith@example.COM ", s("ada")},
        {"Ada.Smith@Example.com", s("ada")},
        {"other@example.com", s("other")},
        {"ada@example.com", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(await(CookbookAdminService::findUidByEmail(s(c.typed))), c.found);
    }
    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(CocktailbookAdminService::findUidByEmail(s("other@example.com"))), s("unavailable"));
}

} // namespace

} // namespace book_roles_test
