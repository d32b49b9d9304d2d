/*
 * Runs the product-group server functions in process on the fixture's store: a test seeds
 * documents, calls through the repository or directly, and reads the members' groups back. uid_
 * decides who is calling, for the repository and for the call context alike. Being on a
 * household's member list is not enough for a sync to be accepted; the user's own profile has to
 * name that household too, so set-up writes both for u1 to u3.
 */
#include "tests/app/shared/product_groups/product_group_fixture.h"

#include "platform/functions/local/local_functions.h"
#include "platform/functions/local/product_group_functions.h"

using namespace orvello;
using testing_support::await;

namespace {

// The product group's id stays empty because the path given to put() decides it; groupsOf takes it
// from the document when reading back.
docstore::Map group(const QString& name, qint64 sortOrder, const QStringList& items, bool isSystem = true)
{
    return ProductGroup(QString(), name, int(sortOrder), items, isSystem).toFirestore();
}

docstore::Map household(const QStringList& members)
{
    docstore::Array list;
    for (const QString& m : members)
        list.emplace_back(m);
    docstore::Map m;
    m[QStringLiteral("members")] = std::move(list);
    return m;
}

// The server functions on the fixture's store, called through the
// repository as the shopping screens call them, with "u1" signed in.
class ProductGroupFunctionsTest : public ProductGroupTest {
protected:
    // The base set-up has to come first, since the functions work on its store and are added to
    // its registry.
    void SetUp() override
    {
        ProductGroupTest::SetUp();
        // The lambda reads uid_ at each call, so a test changes the caller just by assigning it.
        // An empty uid_ stands for nobody signed in.
        functions_ = std::make_shared<platform::LocalFunctions>(nullptr, [this] { return platform::CallContext{uid_, QString(), false}; });
        platform::registerProductGroupFunctions(*functions_, [this] { return store_; });
        registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), functions_);
        put(QStringLiteral("households/h1"), household({QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}));
        for (const char* uid : {"u1", "u2", "u3"})
            put(QStringLiteral("users/") + QLatin1String(uid), docstore::Map{{QStringLiteral("householdId"), QStringLiteral("h1")}});
    }

    // Keyed by name, so the size counts distinct names. Of two groups with the same name only the
    // first read is kept.
    std::map<QString, ProductGroup> groupsOf(const QString& uid)
    {
        std::map<QString, ProductGroup> out;
        for (const auto& d : docs(userGroups(uid))) {
            const ProductGroup g = ProductGroup::fromFirestore(d.id(), d.data());
            out.emplace(g.name, g);
        }
        return out;
    }

    // Gives the refusal's code, or an empty string when the call was accepted. It calls the
    // function directly, which lets a test send data of the wrong shape; an exception of another
    // type is not caught here.
    QString refusal(const QString& function, const QVariantMap& data)
    {
        try {
            await(functions_->call(function, data));
        } catch (const platform::FunctionsError& e) {
            return e.code();
        }
        return {};
    }

    std::shared_ptr<platform::LocalFunctions> functions_;
};

TEST_F(ProductGroupFunctionsTest, AnItemIsFiledUnderTheNamedGroupForEachListedMember)
{
    // u2 starts with both groups and u3 with none, so one call covers moving an item and creating
    // a group.
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/dairy"), group(QStringLiteral("Dairy"), 0, {QStringLiteral("Milk")}));
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/drinks"), group(QStringLiteral("Drinks"), 4, {QStringLiteral("Oat milk"), QStringLiteral("Cola")}));

    await(repo().syncItemCategoryAcrossMembers({.householdId = QStringLiteral("h1"),
        .memberUids = {QStringLiteral("u2"), QStringLiteral("u3")},
        .itemName = QStringLiteral("Oat milk"),
        .addToGroupName = QStringLiteral("Dairy"),
        .removeFromGroupName = QStringLiteral("Drinks")}));

    const auto u2 = groupsOf(QStringLiteral("u2"));
    // The item goes behind those already there and leaves Drinks, where Cola stays.
    EXPECT_EQ(u2.at(QStringLiteral("Dairy")).items, (QStringList{QStringLiteral("Milk"), QStringLiteral("Oat milk")}));
    EXPECT_EQ(u2.at(QStringLiteral("Drinks")).items, QStringList{QStringLiteral("Cola")});
    // A member without that group gets it as a custom one.
    const auto u3 = groupsOf(QStringLiteral("u3"));
    // Only Dairy is created: u3 has no Drinks group to remove from, and that is neither an error
    // nor a reason to make one.
    ASSERT_EQ(u3.size(), 1u);
    EXPECT_EQ(u3.at(QStringLiteral("Dairy")).items, QStringList{QStringLiteral("Oat milk")});
    EXPECT_FALSE(u3.at(QStringLiteral("Dairy")).isSystem);
}

// "Their existing assignments will be kept — only new ones are added."
TEST_F(ProductGroupFunctionsTest, AllCategoriesAddTheCallersAssignmentsAndKeepTheMembersOwn)
{
    // The caller assigns Milk and Kefir to Dairy and Cat food to Pets, while Garden is empty. Of
    // these u2 has already filed milk, in lower case and under Breakfast, so only Kefir and Cat
    // food are new to them.
    put(userGroups(QStringLiteral("u1")) + QStringLiteral("/a"), group(QStringLiteral("Dairy"), 0, {QStringLiteral("Milk"), QStringLiteral("Kefir")}));
    put(userGroups(QStringLiteral("u1")) + QStringLiteral("/b"), group(QStringLiteral("Pets"), 1, {QStringLiteral("Cat food")}, false));
    put(userGroups(QStringLiteral("u1")) + QStringLiteral("/c"), group(QStringLiteral("Garden"), 2, {}, false));
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/mine"), group(QStringLiteral("Dairy"), 3, {QStringLiteral("Cheese")}));
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/breakfast"), group(QStringLiteral("Breakfast"), 5, {QStringLiteral("milk")}));
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/extra"), group(QStringLiteral("Tools"), 4, {QStringLiteral("Nails")}));

    // The caller is on the member list too; their own three groups must come through unchanged in
    // number, as checked below.
    await(repo().syncAllCategoriesToMembers({QStringLiteral("u1"), QStringLiteral("u2")}, QStringLiteral("h1")));

    const auto u2 = groupsOf(QStringLiteral("u2"));
    // The three groups u2 had plus Pets; Garden is not created.
    ASSERT_EQ(u2.size(), 4u);
    // Same id, sort order and flag; Milk stays under Breakfast, where u2 filed it as milk.
    EXPECT_EQ(u2.at(QStringLiteral("Dairy")), ProductGroup(QStringLiteral("mine"), QStringLiteral("Dairy"), 3, {QStringLiteral("Cheese"), QStringLiteral("Kefir")}, true));
    EXPECT_EQ(u2.at(QStringLiteral("Breakfast")).items, QStringList{QStringLiteral("milk")});
    EXPECT_EQ(u2.at(QStringLiteral("Tools")).items, QStringList{QStringLiteral("Nails")});
    // A group u2 lacks comes after theirs; an empty one of the caller's assigns nothing.
    EXPECT_EQ(u2.at(QStringLiteral("Pets")).items, QStringList{QStringLiteral("Cat food")});
    // One more than u2's highest sort order, the 5 of Breakfast, and not the number of groups,
    // which was three.
    EXPECT_EQ(u2.at(QStringLiteral("Pets")).sortOrder, 6);
    EXPECT_FALSE(u2.at(QStringLiteral("Pets")).isSystem);
    EXPECT_EQ(groupsOf(QStringLiteral("u1")).size(), 3u);

    // A second sync finds nothing new to add.
    await(repo().syncAllCategoriesToMembers({QStringLiteral("u1"), QStringLiteral("u2")}, QStringLiteral("h1")));
    // Whole groups are compared, so a repeated item or a shifted sort order would show as well.
    EXPECT_EQ(groupsOf(QStringLiteral("u2")), u2);
}

TEST_F(ProductGroupFunctionsTest, RequestsOutsideTheCallersHouseholdAreRefusedAndChangeNothing)
{
    // u2 is listed here as well, but their profile still names h1 from set-up. u4's Milk is the
    // item the requests try to remove, so its survival at the end shows that nothing was changed.
    put(QStringLiteral("households/h2"), household({QStringLiteral("u2"), QStringLiteral("u4")}));
    put(userGroups(QStringLiteral("u4")) + QStringLiteral("/g"), group(QStringLiteral("Dairy"), 0, {QStringLiteral("Milk")}));
    // h3's owner listed u4 without u4 ever accepting: u4's profile names h2.
    put(QStringLiteral("households/h3"), household({QStringLiteral("u5"), QStringLiteral("u4")}));
    put(QStringLiteral("users/u5"), docstore::Map{{QStringLiteral("householdId"), QStringLiteral("h3")}});
    put(QStringLiteral("users/u4"), docstore::Map{{QStringLiteral("householdId"), QStringLiteral("h2")}});
    // Names a group to remove from but none to add to, so an accepted request would take Milk out
    // of u4's Dairy.
    const auto request = [](const char* household, QVariantList members) {
        return QVariantMap{{QStringLiteral("householdId"), QString::fromLatin1(household)}, {QStringLiteral("memberUids"), members},
            {QStringLiteral("itemName"), QStringLiteral("Milk")}, {QStringLiteral("removeFromGroupName"), QStringLiteral("Dairy")}};
    };
    struct Case {
        const char* what;
        QString signedIn;
        QVariantMap data;
        const char* code;
    };
    // A household that does not exist gives the same code as one the caller is outside of.
    // Malformed input has its own code, and so does a call with nobody signed in. The h3 cases try
    // the rule on profiles from both sides: u5 may not reach u4, and u4 may not act as a member.
    const Case cases[] = {
        {"caller outside the household", QStringLiteral("u1"), request("h2", {QStringLiteral("u4")}), "permission-denied"},
        {"a listed user outside it", QStringLiteral("u1"), request("h1", {QStringLiteral("u2"), QStringLiteral("u4")}), "permission-denied"},
        {"no such household", QStringLiteral("u1"), request("h9", {QStringLiteral("u4")}), "permission-denied"},
        {"a listed user who never joined", QStringLiteral("u5"), request("h3", {QStringLiteral("u4")}), "permission-denied"},
        {"a caller listed without joining", QStringLiteral("u4"), request("h3", {QStringLiteral("u5")}), "permission-denied"},
        {"nobody signed in", QString(), request("h2", {QStringLiteral("u4")}), "unauthenticated"},
        {"an id that is a path", QStringLiteral("u1"), request("h1/../h2", {QStringLiteral("u4")}), "invalid-argument"},
        {"members not a list", QStringLiteral("u1"), QVariantMap{{QStringLiteral("householdId"), QStringLiteral("h1")}, {QStringLiteral("memberUids"), QStringLiteral("u4")}}, "invalid-argument"},
    };
    for (const Case& c : cases) {
        // Has to be set before the calls, because the context is built from it each time.
        uid_ = c.signedIn;
        EXPECT_EQ(refusal(QStringLiteral("syncItemCategoryToMembers"), c.data), QLatin1String(c.code)) << c.what;
        // The second function gets the same data, including fields meant for the first, and must
        // refuse with the same code.
        EXPECT_EQ(refusal(QStringLiteral("syncHouseholdCategories"), c.data), QLatin1String(c.code)) << c.what;
    }
    EXPECT_EQ(groupsOf(QStringLiteral("u4")).at(QStringLiteral("Dairy")).items, QStringList{QStringLiteral("Milk")});
}

} // namespace
