/*
 * Turns sets of chosen bundle keys into feature configurations and compares the four lists of each
 * result with a table. The key list pinned by the second test is also the input of the table's
 * case where nothing is hidden. Lists are compared element by element, so a changed sequence fails
 * as surely as a missing key.
 */
#include "app/features/auth/feature_bundles.h"

#include <gtest/gtest.h>

using orvello::allFeatureBundleKeys;
using orvello::featureConfigFor;

namespace {

QStringList list(std::initializer_list<const char*> keys)
{
    QStringList out;
    for (const char* k : keys)
        out.append(QString::fromLatin1(k));
    return out;
}

} // namespace

TEST(FeatureBundles, ATileIsHiddenUnlessAChosenBundleNamesIt)
{
    struct Case {
        QStringList selected;
        QStringList toolsHidden;
        QStringList householdHidden;
    };
    const QStringList everyTool = list({"finance", "travel_tracker", "kitchen_shopping", "todo", "ideas"});
    const QStringList everyHouseholdTile =
        list({"bill_split", "budget", "shopping", "cookbook", "cocktailbook", "todo", "ideas"});
    // With net_worth alone, finance drops out of the hidden tools and budget out of the hidden
    // household tiles; what remains keeps the sequence of the full lists.
    const std::vector<Case> cases = {
        {{}, everyTool, everyHouseholdTile},
        // Quick tools names no tile.
        {list({"quick_tools"}), everyTool, everyHouseholdTile},
        {allFeatureBundleKeys(), {}, {}},
        {list({"net_worth"}), list({"travel_tracker", "kitchen_shopping", "todo", "ideas"}),
         list({"bill_split", "shopping", "cookbook", "cocktailbook", "todo", "ideas"})},
        // A tile named by two bundles shows with either.
        {list({"country_tracking", "household"}), list({"finance", "todo", "ideas"}),
         list({"bill_split", "budget", "todo", "ideas"})},
    };
    // The display order differs from the sequence of the hidden lists. It also holds manage_users,
    // which no hidden list expects, not even when nothing is chosen.
    const QStringList toolsOrder = list({"finance", "todo", "ideas", "travel_tracker", "kitchen_shopping", "manage_users"});
    const QStringList householdOrder =
        list({"todo", "shopping", "ideas", "cookbook", "cocktailbook", "budget", "bill_split"});
    for (const Case& c : cases) {
        const orvello::FeatureConfig config = featureConfigFor(c.selected);
        // An empty label in a failure message means the case with nothing chosen.
        const std::string label = c.selected.join(u',').toStdString();
        EXPECT_EQ(config.toolsHidden, c.toolsHidden) << label;
        EXPECT_EQ(config.householdHidden, c.householdHidden) << label;
        // The orders are stored unchanged whatever is chosen.
        EXPECT_EQ(config.toolsOrder, toolsOrder) << label;
        EXPECT_EQ(config.householdOrder, householdOrder) << label;
    }
}

TEST(FeatureBundles, TheSixBundlesKeepTheirOrder)
{
    EXPECT_EQ(allFeatureBundleKeys(),
              list({"trips_finance", "household", "productivity", "quick_tools", "country_tracking", "net_worth"}));
}
