/*
 * Checks the category picker in two layers: CategoryPickerState, which decides without widgets
 * which parent and child chips show, and CategoryPicker, which draws them for a signed-up user.
 * Visibility comes from two filters, the caller's relevant ids and the user's enabled ids, and the
 * selected category and its parent stay visible despite both. The enabled list arrives later than
 * the state is built, and until then nothing counts as switched off, so the widget tests wait for
 * isLoaded() first. A click in the widget only reports a choice; the caller passes it back through
 * setSelectedId(). Expected ids are mostly taken from CategoryService, so they follow its order.
 */
#include "app/shared/services/category_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/widgets/category_picker.h"
#include "app/shared/widgets/chip.h"

#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace category_picker_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Keeps the order of the chips, so comparing the result with a list checks their sequence as well
// as their presence.
QStringList idsOf(const std::vector<CategoryPickerState::ParentChip>& chips)
{
    QStringList out;
    for (const auto& c : chips)
        out << c.id;
    return out;
}

QStringList idsOf(const std::vector<CategoryPickerState::ChildChip>& chips)
{
    QStringList out;
    for (const auto& c : chips)
        out << c.id;
    return out;
}

QStringList allParents()
{
    QStringList out;
    for (const auto& [id, label] : CategoryService::parents())
        out << id;
    return out;
}

QStringList childIds(const QString& parent)
{
    QStringList out;
    for (const SpendingCategory& c : CategoryService::childrenOf(parent))
        out << c.id;
    return out;
}

// Every category except those given.
QStringList allBut(const QStringList& off)
{
    // Built in the service's order. An empty argument gives every category, which stands for a
    // user who has switched nothing off.
    QStringList out;
    for (const SpendingCategory& c : CategoryService::all()) {
        if (!off.contains(c.id))
            out << c.id;
    }
    return out;
}

TEST(CategoryPickerState, WithoutASelectionOtherAndGivingIsOpenWithNothingSelected)
{
    // No selection and an id that belongs to no category must behave alike: both fall back to the
    // OTHER parent.
    for (const std::optional<QString>& selected : {std::optional<QString>(), std::optional<QString>(QStringLiteral("NOT_A_CATEGORY"))}) {
        CategoryPickerState state(selected, std::nullopt);
        EXPECT_EQ(state.selectedParent(), "OTHER");
        const auto parents = state.visibleParents();
        EXPECT_EQ(idsOf(parents), allParents()) << "before the enabled list arrives nothing is switched off";
        for (const auto& p : parents)
            EXPECT_EQ(p.selected, p.id == QLatin1String("OTHER")) << p.id.toStdString();
        EXPECT_EQ(parents.back().label, "Other & Giving");
        const auto children = state.visibleChildren();
        EXPECT_EQ(idsOf(children), childIds("OTHER"));
        // False for every child in both rounds: without a selection the test stops before
        // dereferencing it, and the unknown id equals no child's id.
        for (const auto& c : children)
            EXPECT_EQ(c.selected, selected && c.id == *selected);
        EXPECT_FALSE(state.showsToggle());
    }
}

TEST(CategoryPickerState, BeforeTheEnabledListOnlyRelevanceFiltersThenTheChipsShrink)
{
    // Relevant: two food categories and one pet category, one of the food
    // ones switched off in the settings.
    CategoryPickerState state(QStringLiteral("FOOD_GROCERIES"),
        QStringList{QStringLiteral("FOOD_GROCERIES"), QStringLiteral("FOOD_COFFEE"), QStringLiteral("PET_VET")});
    // Attached after construction, so the count below covers setEnabledIds() alone.
    QSignalSpy changed(&state, &CategoryPickerState::changed);
    EXPECT_EQ(idsOf(state.visibleParents()), (QStringList{"FOOD", "PETS"}));
    EXPECT_EQ(idsOf(state.visibleChildren()), (QStringList{"FOOD_GROCERIES", "FOOD_COFFEE"}));
    EXPECT_FALSE(state.hasHiddenChildren()) << "nothing counts as hidden before the list arrives";

    // FOOD keeps FOOD_GROCERIES, which is relevant and enabled. PETS had only PET_VET as a
    // relevant child, so switching that off removes the whole parent.
    state.setEnabledIds(allBut({"FOOD_COFFEE", "PET_VET"}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(idsOf(state.visibleParents()), (QStringList{"FOOD"})) << "pets' only relevant child is off";
    EXPECT_EQ(idsOf(state.visibleChildren()), (QStringList{"FOOD_GROCERIES"}));
    EXPECT_TRUE(state.hasHiddenChildren());
}

TEST(CategoryPickerState, TheSelectedCategoryStaysVisibleFadedWhenSwitchedOffOrIrrelevant)
{
    CategoryPickerState off(QStringLiteral("PET_VET"), std::nullopt);
    off.setEnabledIds(allBut({"PET_VET"}));
    const auto children = off.visibleChildren();
    // The switched-off selection keeps its usual place between its siblings; it is marked not
    // enabled instead of being moved or dropped.
    ASSERT_EQ(idsOf(children), (QStringList{"PET_FOOD", "PET_VET", "PET_INSURANCE", "PET_SUPPLIES"}));
    EXPECT_FALSE(children[1].enabled);
    EXPECT_TRUE(children[1].selected);
    EXPECT_TRUE(children[0].enabled);

    CategoryPickerState irrelevant(QStringLiteral("PET_VET"), QStringList{QStringLiteral("PET_FOOD")});
    // Everything is enabled here, so relevance is the only filter that could hide PET_VET, and the
    // selection overrides that one too.
    irrelevant.setEnabledIds(allBut({}));
    EXPECT_EQ(idsOf(irrelevant.visibleChildren()), (QStringList{"PET_FOOD", "PET_VET"}));
}

TEST(CategoryPickerState, AParentWithEveryChildOffIsHiddenUnlessOpenAndShowAllBringsBackIrrelevantOnes)
{
    const QStringList pets = childIds("PETS");
    CategoryPickerState state(QStringLiteral("FOOD_GROCERIES"), QStringList{QStringLiteral("FOOD_GROCERIES")});
    state.setEnabledIds(allBut(pets));
    EXPECT_EQ(idsOf(state.visibleParents()), (QStringList{"FOOD"}));

    // Lifts the relevance filter but not the enabled one, which is why PETS is taken out of the
    // expected list.
    state.toggleShowAll();
    QStringList expected = allParents();
    expected.removeAll(QStringLiteral("PETS"));
    EXPECT_EQ(idsOf(state.visibleParents()), expected) << "switched-on but irrelevant parents come back; off ones do not";
    EXPECT_EQ(idsOf(state.visibleChildren()), childIds("FOOD"));
    EXPECT_TRUE(state.showsToggle());

    // Pets stays visible while it is the open parent.
    state.setSelectedId(QStringLiteral("PET_FOOD"));
    EXPECT_EQ(state.selectedParent(), "PETS");
    EXPECT_TRUE(idsOf(state.visibleParents()).contains(QStringLiteral("PETS")));

    // A new relevant set switches "show all" off.
    state.setRelevantIds(QStringList{QStringLiteral("FOOD_DINING")});
    EXPECT_FALSE(state.showAll());
    // FOOD shows through the newly relevant FOOD_DINING, and PETS because it is still the open
    // parent.
    EXPECT_EQ(idsOf(state.visibleParents()), (QStringList{"FOOD", "PETS"}));
}

TEST(CategoryPickerState, ChoosingAParentSelectsItsFirstEnabledRelevantChildElseItsFirstChild)
{
    struct Case {
        const char* name;
        std::optional<QStringList> relevant;
        QStringList off;
        const char* parent;
        const char* chosen;
    };
    // The choice falls back in steps. UTIL_GAS is relevant but off, so UTIL_WATER is taken. With
    // no relevant set, HOUSING_RENT being off leads to HOUSING_PROPERTY_TAX. In the last two cases
    // no pet category is both enabled and relevant, so the first child, PET_FOOD, is chosen even
    // when it is itself switched off.
    const Case cases[] = {
        {"first enabled and relevant", QStringList{"UTIL_GAS", "UTIL_WATER"}, {"UTIL_GAS"}, "UTILITIES", "UTIL_WATER"},
        {"no relevance given", std::nullopt, {"HOUSING_RENT"}, "HOUSING", "HOUSING_PROPERTY_TAX"},
        {"only enabled ones are irrelevant", QStringList{"FOOD_GROCERIES"}, {}, "PETS", "PET_FOOD"},
        {"every child off", std::nullopt, childIds("PETS"), "PETS", "PET_FOOD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CategoryPickerState state(QStringLiteral("FOOD_GROCERIES"), c.relevant);
        state.setEnabledIds(allBut(c.off));
        // Turned on first, so the check at the end of the round can see that choosing a parent
        // turns it off again.
        state.toggleShowAll();
        QSignalSpy chosen(&state, &CategoryPickerState::categoryChosen);
        EXPECT_EQ(state.chooseParent(QString::fromLatin1(c.parent)), QString::fromLatin1(c.chosen));
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).toString(), c.chosen);
        EXPECT_EQ(state.selectedParent(), c.parent);
        EXPECT_FALSE(state.showAll());
    }
    CategoryPickerState state(std::nullopt, std::nullopt);
    QSignalSpy chosen(&state, &CategoryPickerState::categoryChosen);
    // The empty result and the missing signal belong together: a caller listening to either one
    // learns that nothing was chosen.
    EXPECT_EQ(state.chooseParent(QStringLiteral("NO_SUCH_PARENT")), std::nullopt);
    EXPECT_EQ(chosen.count(), 0) << "a parent without children selects nothing";
}

TEST(CategoryPickerState, UnknownParentsGetTheirIdAndTheDots)
{
    EXPECT_EQ(CategoryPickerState::parentChipLabel("TRAVEL"), "Travel & Holidays");
    // A parent id missing from the table is shown as it is, so its chip still has a label.
    EXPECT_EQ(CategoryPickerState::parentChipLabel("MYSTERY"), "MYSTERY");
    EXPECT_EQ(CategoryPickerState::parentIcon("MYSTERY"), "more_horiz");
    EXPECT_EQ(CategoryPickerState::parentIcon("PETS"), "pets");
}

class CategoryPickerWidgetTest : public AppFixture { };

// The chip as shown: rows replaced by a redraw linger hidden until deleted.
Chip* chip(QWidget& picker, const QString& name)
{
    // isVisible() is also false for children of a window that is not shown, so the picker must be
    // shown before calling this. Returns null when no visible chip has the name.
    for (Chip* c : picker.findChildren<Chip*>(name)) {
        if (c->isVisible())
            return c;
    }
    return nullptr;
}

TEST_F(CategoryPickerWidgetTest, LoadsTheUsersEnabledCategoriesAndReportsClicks)
{
    signUp(QStringLiteral("pia@example.com"));
    const UserRepository users;
    // Saved and awaited before the picker is built, so the list it loads already has these
    // categories switched off.
    await(users.saveEnabledCategories(allBut(childIds("PETS") + QStringList{QStringLiteral("FOOD_COFFEE")})));

    CategoryPicker picker(QStringLiteral("FOOD_COFFEE"));
    picker.resize(600, 300);
    picker.show();
    // Before loading ends nothing counts as switched off, and the PETS chip would still be there.
    ASSERT_TRUE(waitUntil([&] { return picker.state()->isLoaded(); }));
    // Every pet category is off and the open parent is FOOD, so nothing keeps this chip on screen.
    EXPECT_EQ(chip(picker, "parent_PETS"), nullptr);
    ASSERT_NE(chip(picker, "parent_FOOD"), nullptr);
    EXPECT_TRUE(chip(picker, "parent_FOOD")->isSelected());
    Chip* coffee = chip(picker, "child_FOOD_COFFEE");
    ASSERT_NE(coffee, nullptr);
    EXPECT_TRUE(coffee->isSelected());
    EXPECT_NE(coffee->graphicsEffect(), nullptr) << "switched off: drawn faded";
    EXPECT_EQ(chip(picker, "child_FOOD_GROCERIES")->graphicsEffect(), nullptr);
    ASSERT_TRUE(picker.toggleButton()->isVisible());
    EXPECT_EQ(picker.toggleButton()->text(), "Show all categories");

    QSignalSpy changed(&picker, &CategoryPicker::categoryChanged);
    QTest::mouseClick(chip(picker, "child_FOOD_DINING"), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "FOOD_DINING");
    EXPECT_TRUE(chip(picker, "child_FOOD_COFFEE")->isSelected()) << "the caller decides the selection";
    picker.setSelectedId(QStringLiteral("FOOD_DINING"));
    // The redraw may replace the chips, so each attempt looks the chip up again instead of holding
    // a pointer, and checks for null first.
    ASSERT_TRUE(waitUntil([&] { return chip(picker, "child_FOOD_DINING") && chip(picker, "child_FOOD_DINING")->isSelected(); }));

    QTest::mouseClick(picker.toggleButton(), Qt::LeftButton);
    EXPECT_EQ(picker.toggleButton()->text(), "Show fewer categories");
    EXPECT_TRUE(waitUntil([&] { return chip(picker, "parent_HOUSING") != nullptr; }));

    QTest::mouseClick(chip(picker, "parent_TRANSPORT"), Qt::LeftButton);
    // Two signals for two chip clicks: neither setSelectedId() nor the toggle button reports a
    // category change.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), "TRANSPORT_FUEL");
}

// Every child's name is read whole in a form column: the children wrap onto
// further lines instead of running past the picker's edge.
TEST_F(CategoryPickerWidgetTest, EveryChildChipFitsInsideANarrowColumn)
{
    signUp(QStringLiteral("pia@example.com"));
    CategoryPicker picker(QStringLiteral("FOOD_GROCERIES"));
    picker.resize(420, 600);
    picker.show();
    ASSERT_TRUE(waitUntil([&] { return picker.state()->isLoaded(); }));
    // Lets the pending layout run, since the chips' positions are measured next.
    QApplication::processEvents();
    const QStringList food = childIds(QStringLiteral("FOOD"));
    // Guards the test itself: with only a few chips one line could hold them all and no wrapping
    // would be seen.
    ASSERT_GE(food.size(), 6);
    int lines = 0;
    // No chip inside the picker can have this top, so the first one always starts a new line.
    int lastTop = -1;
    for (const QString& id : food) {
        Chip* c = chip(picker, QStringLiteral("child_") + id);
        ASSERT_NE(c, nullptr) << id.toStdString();
        // Chips may sit in nested containers, so their position is mapped to the picker before it
        // is compared with the picker's edges.
        const QRect inPicker(c->mapTo(&picker, QPoint(0, 0)), c->size());
        EXPECT_GE(inPicker.left(), 0) << id.toStdString();
        EXPECT_LE(inPicker.right(), picker.width() - 1) << id.toStdString() << " runs past the edge";
        // visibleRegion() is clipped by the parent widgets, so a chip cut off by a container shows
        // a smaller rectangle than its own size.
        EXPECT_EQ(c->visibleRegion().boundingRect().size(), c->size()) << id.toStdString() << " is cut";
        // Counts a line each time the top changes from one chip to the next, which relies on chips
        // of one line sharing the same top.
        if (inPicker.top() != lastTop) {
            ++lines;
            lastTop = inPicker.top();
        }
    }
    EXPECT_GE(lines, 2);
}

} // namespace

} // namespace category_picker_test
