/*
 * Checks the rules for choosing expense categories on MyCategoriesState directly, without widgets.
 * signInWith() creates the user and stores a choice, loaded() builds a state that reads it, and
 * the tests then toggle categories, tap parents or search. Changes show in enabledIds() at once
 * and reach the user document later, so storedBecomes() polls for them. Order counts throughout,
 * because the lists are compared element by element.
 */
#include "app/features/settings/widgets/my_categories_state.h"

#include "app/shared/services/category_service.h"
#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_categories_state_test {

using namespace orvello;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using Check = MyCategoriesState::ParentCheck;

docstore::Array list(const QStringList& items)
{
    docstore::Array out;
    for (const QString& s : items)
        out.emplace_back(s);
    return out;
}

QStringList idsOf(const std::vector<SpendingCategory>& rows)
{
    QStringList ids;
    for (const SpendingCategory& row : rows)
        ids << row.id;
    return ids;
}

QStringList allIds() { return idsOf(CategoryService::all()); }
QStringList childrenOf(const char* parent) { return idsOf(CategoryService::childrenOf(QString::fromLatin1(parent))); }

class MyCategoriesStateTest : public AppFixture {
protected:
    // Signs in an account whose stored choice is `enabled` (nothing stored
    // when empty).
    void signInWith(const QStringList& enabled)
    {
        uid_ = signUp(QStringLiteral("cat@example.com")).uid;
        store(enabled);
    }
    // Needs uid_, so signInWith() has to run first. It changes only the document; the tests build
    // a new state afterwards to pick up the choice.
    void store(const QStringList& enabled)
    {
        put(userPath(), enabled.isEmpty() ? Map() : mapOf({{"enabledCategories", list(enabled)}}));
    }
    QString userPath() const { return QStringLiteral("users/") + uid_; }

    // Builds a new state on every call, so it reflects what is stored at that moment and carries
    // nothing over from an earlier one.
    std::unique_ptr<MyCategoriesState> loaded()
    {
        auto state = std::make_unique<MyCategoriesState>();
        state->start();
        EXPECT_TRUE(waitUntil([&] { return !state->loading(); }));
        return state;
    }

    QStringList stored()
    {
        const Map doc = read(userPath());
        const auto it = doc.find(QStringLiteral("enabledCategories"));
        return it == doc.end() ? QStringList() : strings(it->second);
    }
    // Polls because a toggle or tap returns before its write has finished.
    bool storedBecomes(const QStringList& expected)
    {
        return waitUntil([&] { return stored() == expected; });
    }

    QString uid_;
};

} // namespace

TEST_F(MyCategoriesStateTest, AUserWhoNeverChoseHasEveryCategoryAndEveryParentTicked)
{
    signInWith({});
    auto state = loaded();
    EXPECT_EQ(state->summary(), QStringLiteral("87 of 87 enabled"));
    // Nothing is stored for this user, yet the state lists every id, in table order.
    EXPECT_EQ(state->enabledIds(), allIds());
    for (const auto& [parent, label] : CategoryService::parents()) {
        SCOPED_TRACE(parent.toStdString());
        EXPECT_EQ(state->parentCheck(parent), Check::all);
        EXPECT_EQ(state->enabledCount(parent), state->childCount(parent));
        // Without this, a parent with no children would pass the line above as 0 equal to 0.
        EXPECT_GT(state->childCount(parent), 0);
    }
}

TEST_F(MyCategoriesStateTest, AStoredChoiceCountsEachIdOnceAndUnknownIdsToo)
{
    signInWith({"HOUSING_RENT", "NOT_IN_THE_TABLE", "HOUSING_RENT", "FOOD_GROCERIES"});
    auto state = loaded();
    // The second HOUSING_RENT is dropped and the first keeps its place. The unknown id stays and
    // is counted, hence 3 of 87, although it belongs to no parent checked here.
    EXPECT_EQ(state->enabledIds(), QStringList({"HOUSING_RENT", "NOT_IN_THE_TABLE", "FOOD_GROCERIES"}));
    EXPECT_EQ(state->summary(), QStringLiteral("3 of 87 enabled"));
    EXPECT_EQ(state->parentCheck(QStringLiteral("HOUSING")), Check::some);
    EXPECT_EQ(state->enabledCount(QStringLiteral("HOUSING")), 1);
    EXPECT_EQ(state->parentCheck(QStringLiteral("PETS")), Check::none);
}

TEST_F(MyCategoriesStateTest, TheRowAndTheBoxOfAParentActOnTheWholeGroup)
{
    const QStringList housing = childrenOf("HOUSING");
    // The cases use housing[0], housing[1] and everything from index 2 on, so a smaller group
    // would leave them with nothing to show.
    ASSERT_GE(housing.size(), 3);
    struct Case {
        const char* name;
        QStringList enabled;
        bool row; // a tap on the heading row, else on the box
        QStringList expected;
    };
    // Row and box differ only on a mixed group: the row fills it, the box empties it. With
    // children h0, h1, h2 and {h1, FOOD_GROCERIES} stored, the row gives h1, FOOD_GROCERIES, h0,
    // h2: ids already enabled keep their places and the missing ones are appended. A tap that
    // would leave nothing enabled changes nothing.
    const Case cases[] = {
        {"row on a mixed group enables it, new ids last in table order", {housing[1], "FOOD_GROCERIES"}, true,
            QStringList{housing[1], "FOOD_GROCERIES"} + (QStringList(housing).mid(0, 1) + housing.mid(2))},
        {"box on a mixed group disables it", {housing[1], "FOOD_GROCERIES"}, false, {"FOOD_GROCERIES"}},
        {"row on a full group disables it", QStringList{"PET_FOOD"} + housing, true, {"PET_FOOD"}},
        {"box on an empty group enables it", {"FOOD_GROCERIES"}, false, QStringList{"FOOD_GROCERIES"} + housing},
        {"the only group with anything enabled stays", {housing[0], housing[1]}, false, {housing[0], housing[1]}},
        {"the only group stays when full too", housing, true, housing},
    };
    // One sign-up serves all cases. This first choice only sets up the user, as each case
    // overwrites it before loading.
    signInWith({"OTHER_MISC"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.enabled);
        auto state = loaded();
        if (c.row)
            state->tapParentRow(QStringLiteral("HOUSING"));
        else
            state->tapParentBox(QStringLiteral("HOUSING"));
        EXPECT_EQ(state->enabledIds(), c.expected);
        EXPECT_TRUE(storedBecomes(c.expected));
    }
}

TEST_F(MyCategoriesStateTest, OneCategoryTogglesAndTheLastOneStays)
{
    signInWith({"HOUSING_RENT", "FOOD_GROCERIES"});
    auto state = loaded();
    state->toggleOne(QStringLiteral("PET_FOOD"));
    // A newly enabled id goes to the end, not to its place in the table.
    EXPECT_EQ(state->enabledIds(), QStringList({"HOUSING_RENT", "FOOD_GROCERIES", "PET_FOOD"}));
    EXPECT_TRUE(storedBecomes({"HOUSING_RENT", "FOOD_GROCERIES", "PET_FOOD"}));
    // Two changes in a row with no wait between them: the stored list has to end up with the
    // result of both, whichever write finishes first.
    state->toggleOne(QStringLiteral("HOUSING_RENT"));
    state->toggleOne(QStringLiteral("PET_FOOD"));
    EXPECT_TRUE(storedBecomes({"FOOD_GROCERIES"}));
    state->toggleOne(QStringLiteral("FOOD_GROCERIES"));
    EXPECT_EQ(state->enabledIds(), QStringList({"FOOD_GROCERIES"}));
    EXPECT_EQ(state->summary(), QStringLiteral("1 of 87 enabled"));
}

TEST_F(MyCategoriesStateTest, TheSearchMatchesLabelParentLabelOrEverydayNameInAnyCase)
{
    signInWith({});
    auto state = loaded();
    // Sets the search text and reads the results at once, so filtering has to be synchronous. The
    // text stays set afterwards, which the query() check further down depends on.
    auto matches = [&](const char* text) {
        state->setSearchText(QString::fromUtf8(text));
        return idsOf(state->flatResults());
    };
    EXPECT_TRUE(matches("RENT").contains(QStringLiteral("HOUSING_RENT")));
    // Equality, not contains: the whole group has to match in table order, and no category of
    // another parent may.
    EXPECT_EQ(matches("housing"), childrenOf("HOUSING")) << "by the parent's label";
    EXPECT_TRUE(matches("petrol").contains(QStringLiteral("TRANSPORT_FUEL"))) << "by the everyday name";
    EXPECT_TRUE(matches("zzzz").isEmpty());
    const QStringList spaced = matches(" ");
    EXPECT_FALSE(state->query().isEmpty()) << "a space is a search";
    EXPECT_TRUE(spaced.contains(QStringLiteral("HOUSING_RENT"))) << "Rent / Mortgage";
    EXPECT_FALSE(spaced.contains(QStringLiteral("UTIL_GAS"))) << "Utilities, Gas: no space anywhere";
}

TEST_F(MyCategoriesStateTest, NothingChangesBeforeTheChoiceArrives)
{
    signInWith({"FOOD_GROCERIES", "PET_FOOD"});
    // start() is not called, so the state stays in its loading phase until load() is awaited
    // below.
    MyCategoriesState state;
    EXPECT_EQ(state.summary(), QStringLiteral("Loading…"));
    // Nothing is known yet about what the user enabled. Acting now would work from an empty list
    // and could overwrite the two stored ids, so both calls must be ignored.
    state.toggleOne(QStringLiteral("FOOD_GROCERIES"));
    state.tapParentBox(QStringLiteral("FOOD"));
    EXPECT_TRUE(state.enabledIds().isEmpty());
    await(state.load());
    EXPECT_EQ(state.enabledIds(), QStringList({"FOOD_GROCERIES", "PET_FOOD"}));
    EXPECT_EQ(stored(), QStringList({"FOOD_GROCERIES", "PET_FOOD"}));
}

} // namespace my_categories_state_test
