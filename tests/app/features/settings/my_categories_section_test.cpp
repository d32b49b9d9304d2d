/*
 * Exercises the expense category section as a user would, through its boxes, heading rows, chips
 * and search field. open() signs up a user, writes the enabled ids to the user document, builds
 * the section and waits for its state to load. Widgets are then found by object name, made of a
 * prefix and a category or parent id. Checks compare the widgets with the summary, the state and,
 * after a wait, the stored list.
 */
#include "app/features/settings/widgets/my_categories_section.h"

#include "app/features/settings/widgets/my_categories_state.h"
#include "app/shared/services/category_service.h"
#include "app/shared/widgets/chip.h"
#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_categories_section_test {

using namespace orvello;
using docstore::Map;
using testing_support::waitUntil;

namespace {

docstore::Array list(const QStringList& items)
{
    docstore::Array out;
    for (const QString& s : items)
        out.emplace_back(s);
    return out;
}

class MyCategoriesSectionTest : public AppFixture {
protected:
    // Destroys the section before the fixture is torn down. Left to the member's destructor it
    // would go later, as the test object itself outlives TearDown().
    void TearDown() override
    {
        section_.reset();
        AppFixture::TearDown();
    }

    // The document has to be written before the section is built, since that is the choice it
    // loads. An empty list is written as a document without the field, which stands for a user who
    // never chose. Showing and expanding matter too: isVisible() is false for a child whose
    // ancestors are hidden.
    void open(const QStringList& enabled)
    {
        uid_ = signUp(QStringLiteral("cats@example.com")).uid;
        put(QStringLiteral("users/") + uid_, enabled.isEmpty() ? Map() : mapOf({{"enabledCategories", list(enabled)}}));
        section_ = std::make_unique<MyCategoriesSection>();
        section_->resize(560, 900);
        section_->show();
        section_->setExpanded(true);
        EXPECT_TRUE(waitUntil([this] { return !section_->state()->loading(); }));
    }

    // Gives null when no child has that name. It finds hidden children as well, so finding a
    // widget says nothing about whether it is visible.
    template <typename T>
    T* named(const QString& name) const
    {
        return section_->findChild<T*>(name);
    }
    QCheckBox* box(const char* parent) const { return named<QCheckBox>(QStringLiteral("parentBox_") + QString::fromLatin1(parent)); }
    QString count(const char* parent) const
    {
        return named<QLabel>(QStringLiteral("parentCount_") + QString::fromLatin1(parent))->text();
    }
    Chip* groupChip(const char* id) const { return named<Chip>(QStringLiteral("categoryChip_") + QString::fromLatin1(id)); }
    // A missing field and a stored empty list both come back as an empty list.
    QStringList stored()
    {
        const Map doc = read(QStringLiteral("users/") + uid_);
        const auto it = doc.find(QStringLiteral("enabledCategories"));
        return it == doc.end() ? QStringList() : strings(it->second);
    }

    QString uid_;
    std::unique_ptr<MyCategoriesSection> section_;
};

} // namespace

TEST_F(MyCategoriesSectionTest, EveryParentIsTickedForAUserWhoNeverChose)
{
    open({});
    EXPECT_EQ(section_->title(), QStringLiteral("My Expense Categories"));
    EXPECT_EQ(section_->summary(), QStringLiteral("87 of 87 enabled"));
    for (const auto& [parent, label] : CategoryService::parents()) {
        SCOPED_TRACE(parent.toStdString());
        QCheckBox* b = section_->findChild<QCheckBox*>(QStringLiteral("parentBox_") + parent);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->checkState(), Qt::Checked);
        const int n = int(CategoryService::childrenOf(parent).size());
        // One arg() call fills both %1 markers, so a parent with 5 children expects "5/5".
        EXPECT_EQ(section_->findChild<QLabel*>(QStringLiteral("parentCount_") + parent)->text(), QStringLiteral("%1/%1").arg(n));
    }
}

TEST_F(MyCategoriesSectionTest, TheBoxAndTheRowOfAMixedGroupDoOppositeThings)
{
    open({"HOUSING_RENT", "FOOD_GROCERIES"});
    EXPECT_EQ(box("HOUSING")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box("PETS")->checkState(), Qt::Unchecked);
    EXPECT_EQ(count("HOUSING"), QStringLiteral("1/%1").arg(CategoryService::childrenOf(QStringLiteral("HOUSING")).size()));

    // A tap on the row away from the box enables the whole group.
    QWidget* row = named<QWidget>(QStringLiteral("parentRow_HOUSING"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    EXPECT_EQ(box("HOUSING")->checkState(), Qt::Checked);
    EXPECT_TRUE(groupChip("HOUSING_MOVING")->isSelected());

    // Back to mixed, then the box disables it.
    groupChip("HOUSING_MOVING")->click();
    EXPECT_FALSE(groupChip("HOUSING_MOVING")->isSelected());
    EXPECT_EQ(box("HOUSING")->checkState(), Qt::PartiallyChecked);
    box("HOUSING")->click();
    EXPECT_EQ(box("HOUSING")->checkState(), Qt::Unchecked);
    EXPECT_FALSE(groupChip("HOUSING_RENT")->isSelected());
    // Disabling the housing group leaves only FOOD_GROCERIES of the two ids stored at the start.
    EXPECT_EQ(section_->summary(), QStringLiteral("1 of 87 enabled"));
    EXPECT_TRUE(waitUntil([&] { return stored() == QStringList({"FOOD_GROCERIES"}); }));

    // The last group and the last chip stay as they are, box and chip too.
    box("FOOD")->click();
    // A check box flips itself on a click before the state has its say. When the change is refused
    // the widget has to be set back, or it would show a choice that was never made.
    EXPECT_EQ(box("FOOD")->checkState(), Qt::PartiallyChecked);
    groupChip("FOOD_GROCERIES")->click();
    EXPECT_TRUE(groupChip("FOOD_GROCERIES")->isSelected());
    EXPECT_EQ(section_->state()->enabledIds(), QStringList({"FOOD_GROCERIES"}));
}

TEST_F(MyCategoriesSectionTest, ASearchShowsFlatResultsOrTheNoMatchLine)
{
    open({"HOUSING_RENT"});
    auto* search = named<QLineEdit>(QStringLiteral("categorySearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search categories…"));
    search->setText(QStringLiteral("Rent"));
    // A category has one chip in its group and another among the results, told apart by the
    // prefixes categoryChip_ and resultChip_.
    Chip* rent = named<Chip>(QStringLiteral("resultChip_HOUSING_RENT"));
    ASSERT_TRUE(rent);
    EXPECT_EQ(rent->text(), QStringLiteral("Housing › Rent / Mortgage"));
    EXPECT_TRUE(rent->isVisible());
    EXPECT_TRUE(rent->isSelected());
    EXPECT_FALSE(groupChip("HOUSING_RENT")->isVisible()) << "the groups give way to the results";

    Chip* other = nullptr;
    // Picks some other match for "Rent". Only HOUSING_RENT is stored, so whichever chip this is
    // starts unselected and the click takes the summary from 1 to 2.
    for (Chip* c : section_->findChildren<Chip*>()) {
        if (c->objectName().startsWith(QStringLiteral("resultChip_")) && c != rent)
            other = c;
    }
    ASSERT_TRUE(other);
    other->click();
    // Reads the same pointer after the click, so a toggle has to update the result chips in place
    // instead of rebuilding them.
    EXPECT_TRUE(other->isSelected());
    EXPECT_EQ(section_->summary(), QStringLiteral("2 of 87 enabled"));

    search->setText(QStringLiteral("zzzz"));
    auto* none = named<QLabel>(QStringLiteral("noCategoriesMatch"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), kNoCategoriesMatchText);
    EXPECT_TRUE(none->isVisible());
    // Since hidden children would still be found, the old result chips must be gone as soon as the
    // text changes. The pointers `rent` and `other` are not to be used after this search.
    EXPECT_FALSE(named<Chip>(QStringLiteral("resultChip_HOUSING_RENT")));

    search->clear();
    EXPECT_TRUE(groupChip("HOUSING_RENT")->isVisible());
    // The pointer from the failed search is used again, so clearing the text has to hide this
    // label, not delete it.
    EXPECT_FALSE(none->isVisible());
}

} // namespace my_categories_section_test
