/*
 * Maps a hub tile's id to the chips its card draws and to the names of the live counts behind
 * them, and wraps those counts in a LiveCounts object. The two mappings are parallel: chip i shows
 * count i, so both must keep the same tiles in the same order, for instance "shopping" with lists
 * at 0 and templates at 1. An id that neither knows gets an empty result.
 */
#include "app/features/household/household_hub_cards.h"

#include "app/shared/themes/app_themes.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF1E88E5);
const QColor kPurple(0xFF8E24AA);
const QColor kAmber(0xFFFFA000);
const QColor kOrange(0xFFF57C00);
const QColor kTeal(0xFF00897B);

} // namespace

std::vector<HubCountChip> hubCountChips(const QString& tileId)
{
    const ColorScheme& colors = AppThemes::current().colors;
    // Without a valid tertiary colour the Shared and Global chips come out in the same colour.
    const QColor shared = colors.tertiary.isValid() ? colors.tertiary : colors.secondary;
    if (tileId == u"todo")
        return {{u"Lists"_s, kBlue}};
    if (tileId == u"shopping")
        return {{u"Lists"_s, kBlue}, {u"Templates"_s, kPurple}};
    if (tileId == u"ideas")
        return {{u"Lists"_s, kAmber}};
    if (tileId == u"cookbook")
        return {{u"Mine"_s, kOrange}, {u"Shared"_s, shared}, {u"Global"_s, colors.secondary}};
    if (tileId == u"cocktailbook")
        return {{u"Mine"_s, kPurple}, {u"Shared"_s, shared}, {u"Global"_s, colors.secondary}};
    if (tileId == u"bill_split")
        return {{u"Expenses"_s, kTeal}};
    return {};
}

QStringList hubCountNames(const QString& tileId)
{
    namespace counts = live_counts;
    if (tileId == u"todo")
        return {counts::kHouseholdTodoLists};
    if (tileId == u"shopping")
        return {counts::kHouseholdShoppingLists, counts::kHouseholdShoppingTemplates};
    if (tileId == u"ideas")
        return {counts::kHouseholdIdeaLists};
    // The user's whole books, not only the household's recipes.
    if (tileId == u"cookbook")
        return counts::recipeBookCounts(u"recipes"_s);
    if (tileId == u"cocktailbook")
        return counts::recipeBookCounts(u"cocktails"_s);
    if (tileId == u"bill_split")
        return {counts::kGroupExpenses};
    return {};
}

// The base is constructed before tileId_, so hubCountNames() reads the id before it is moved away.
HubLiveCounts::HubLiveCounts(QString tileId, QString subject, QObject* parent)
    : LiveCounts(hubCountNames(tileId), std::move(subject), parent)
    , tileId_(std::move(tileId))
{
}

HubLiveCounts::~HubLiveCounts() = default;

} // namespace orvello
