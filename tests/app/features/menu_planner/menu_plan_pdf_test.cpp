// The printed menu plan read back as a viewer reads it: its days, the rows
// of each slot, what lies outside the plan, the page footers and the name
// the file is saved under.
#include "app/features/menu_planner/services/menu_plan_pdf_service.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/file_share.h"

#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <optional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_plan_pdf_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::PdfText;

namespace {

QDateTime midnight(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }

MealPlan planOf(const QString& name, const QDateTime& start, const QDateTime& end)
{
    MealPlan plan;
    plan.id = u"plan1"_s;
    plan.ownerId = u"owner"_s;
    plan.name = name;
    plan.startDate = start;
    plan.endDate = end;
    return plan;
}

PlannedMeal recipeMeal(const QDateTime& day, MealType type, const QString& title, int order = 0,
    std::optional<int> servings = std::nullopt)
{
    PlannedMeal meal;
    meal.id = title;
    meal.date = day;
    meal.mealType = type;
    meal.recipeId = u"r-"_s + title;
    meal.recipeTitle = title;
    meal.recipeServings = 2;
    meal.servings = servings;
    meal.sortOrder = order;
    return meal;
}

PlannedMeal noteMeal(const QDateTime& day, MealType type, const QString& note, int order = 0)
{
    PlannedMeal meal;
    meal.id = note;
    meal.date = day;
    meal.mealType = type;
    meal.customText = note;
    meal.sortOrder = order;
    return meal;
}

// The week of Monday 3 March 2025.
MealPlan marchWeek() { return planOf(u"Week of 3 Mar"_s, midnight(2025, 3, 3), midnight(2025, 3, 9)); }

const QStringList kMarchWeekHeadings {u"Monday   3 Mar"_s, u"Tuesday   4 Mar"_s, u"Wednesday   5 Mar"_s,
    u"Thursday   6 Mar"_s, u"Friday   7 Mar"_s, u"Saturday   8 Mar"_s, u"Sunday   9 Mar"_s};

// Sets the machine's zone for one test and puts the old one back.
class MenuPlanPdfZone {
public:
    explicit MenuPlanPdfZone(const char* zone)
        : before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~MenuPlanPdfZone()
    {
        if (before_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", before_);
        tzset();
    }

private:
    QByteArray before_;
};

} // namespace

TEST(MenuPlanPdf, AnEmptyWeekIsSevenHeadingsEachWithNoMealsPlannedOnOnePage)
{
    const MealPlan plan = marchWeek();
    const PdfText pdf(MenuPlanPdfService::build(plan, {}));
    ASSERT_TRUE(pdf.loaded());
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.metaTitle(), plan.name);
    // The title, then the range with its en dash, then the days in order,
    // each followed by its own "No meals planned".
    const QString page = pdf.page(0);
    qsizetype at = pdf.indexOn(0, plan.name);
    ASSERT_GE(at, 0);
    at = page.indexOf(PdfText::compact(u"3 Mar \u2013 9 Mar"_s), at);
    ASSERT_GE(at, 0);
    for (const QString& heading : kMarchWeekHeadings) {
        at = page.indexOf(PdfText::compact(heading + u"No meals planned"_s), at);
        ASSERT_GE(at, 0) << heading.toStdString();
    }
    EXPECT_EQ(pdf.countAll(u"No meals planned"_s), 7);
    EXPECT_TRUE(pdf.has(0, u"Page 1 of 1"_s));
}

TEST(MenuPlanPdf, ADayListsItsSlotsInOrderWithTheLabelOnEveryRowAndSetServings)
{
    const QDateTime monday = midnight(2025, 3, 3);
    // Given out of order: the slots print breakfast to snack and each slot
    // by its order, not as the list holds them.
    const std::vector<PlannedMeal> meals {
        recipeMeal(monday, MealType::snack, u"Flapjack"_s),
        recipeMeal(monday, MealType::dinner, u"Tacos"_s, 1, 4),
        noteMeal(monday, MealType::breakfast, u"Porridge with berries"_s),
        recipeMeal(monday, MealType::dinner, u"Chilli"_s, 0),
    };
    const PdfText pdf(MenuPlanPdfService::build(marchWeek(), meals));
    ASSERT_TRUE(pdf.loaded());
    // Chilli keeps its recipe's own servings unprinted; only a set number
    // shows.
    EXPECT_TRUE(pdf.has(0,
        u"Monday   3 Mar Breakfast Porridge with berries Dinner Chilli Dinner Tacos 4 srv Snack Flapjack Tuesday   4 Mar No meals planned"_s))
        << pdf.page(0).toStdString();
    EXPECT_EQ(pdf.countAll(u"srv"_s), 1);
    EXPECT_EQ(pdf.countAll(u"No meals planned"_s), 6);
}

TEST(MenuPlanPdf, MealsOutsideThePlansDaysAreLeftOut)
{
    const std::vector<PlannedMeal> meals {
        recipeMeal(midnight(2025, 3, 2), MealType::dinner, u"Sunday roast before"_s),
        recipeMeal(midnight(2025, 3, 10), MealType::lunch, u"Monday soup after"_s),
        recipeMeal(midnight(2025, 3, 9), MealType::dinner, u"Last day curry"_s),
        // Late in the evening of the last day is still that day.
        noteMeal(QDateTime(QDate(2025, 3, 9), QTime(23, 30)), MealType::snack, u"Midnight snack"_s),
    };
    const PdfText pdf(MenuPlanPdfService::build(marchWeek(), meals));
    EXPECT_FALSE(pdf.hasAnywhere(u"Sunday roast before"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"Monday soup after"_s));
    EXPECT_TRUE(pdf.hasAnywhere(u"Sunday   9 Mar Dinner Last day curry Snack Midnight snack"_s));
    EXPECT_EQ(pdf.countAll(u"No meals planned"_s), 6);
}

TEST(MenuPlanPdf, DaysAreCalendarDaysAcrossAClockChange)
{
    const MenuPlanPdfZone zone("Europe/London");
    // The clocks go forward on Sunday 30 March 2025.
    const MealPlan plan = planOf(u"Spring"_s, midnight(2025, 3, 29), midnight(2025, 3, 31));
    const std::vector<PlannedMeal> meals {recipeMeal(midnight(2025, 3, 31), MealType::dinner, u"Risotto"_s)};
    const PdfText pdf(MenuPlanPdfService::build(plan, meals));
    EXPECT_TRUE(pdf.hasAnywhere(
        u"Saturday   29 Mar No meals planned Sunday   30 Mar No meals planned Monday   31 Mar Dinner Risotto"_s))
        << pdf.all().toStdString();
    EXPECT_FALSE(pdf.hasAnywhere(u"1 Apr"_s));
}

TEST(MenuPlanPdf, ALongPlanFlowsOverPagesEachWithItsPageOfTotalFooter)
{
    // Four full days a page or so: five weeks run to several pages.
    const MealPlan plan = planOf(u"Five weeks"_s, midnight(2025, 3, 3), midnight(2025, 4, 6));
    std::vector<PlannedMeal> meals;
    for (QDate d = plan.startDate.date(); d <= plan.endDate.date(); d = d.addDays(1))
        for (const MealType type : kMealTypes)
            meals.push_back(recipeMeal(QDateTime(d, QTime(0, 0)), type, u"Meal %1 %2"_s.arg(d.toString(Qt::ISODate)).arg(mealTypeName(type))));
    const PdfText pdf(MenuPlanPdfService::build(plan, meals));
    ASSERT_TRUE(pdf.loaded());
    const int pages = pdf.pageCount();
    ASSERT_GE(pages, 3);
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(pdf.has(p, u"Page %1 of %2"_s.arg(p + 1).arg(pages))) << p;
    // Nothing lost at a page break: every meal is printed once.
    for (const PlannedMeal& meal : meals)
        EXPECT_EQ(pdf.countAll(*meal.recipeTitle), 1) << meal.recipeTitle->toStdString();
    EXPECT_TRUE(pdf.has(pages - 1, u"Sunday   6 Apr"_s));
}

TEST(MenuPlanPdf, APlanEndingBeforeItStartsPrintsOnlyItsTitleAndRange)
{
    const MealPlan plan = planOf(u"Backwards"_s, midnight(2025, 3, 9), midnight(2025, 3, 3));
    const std::vector<PlannedMeal> meals {recipeMeal(midnight(2025, 3, 5), MealType::dinner, u"Stew"_s)};
    const PdfText pdf(MenuPlanPdfService::build(plan, meals));
    ASSERT_TRUE(pdf.loaded());
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.has(0, u"Backwards 9 Mar \u2013 3 Mar"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"Stew"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"No meals planned"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"day"_s)); // no weekday heading
}

TEST(MenuPlanPdf, ThePlansNameIsTheDocumentsTitleCharactersAndAll)
{
    const MealPlan plan = planOf(u"Menu: Family & Friends — Crème brûlée’s week"_s, midnight(2025, 3, 3), midnight(2025, 3, 3));
    const PdfText pdf(MenuPlanPdfService::build(plan, {}));
    EXPECT_EQ(pdf.metaTitle(), plan.name);
    EXPECT_TRUE(pdf.has(0, plan.name));
}

TEST(MenuPlanPdf, TheFileNameKeepsAsciiLettersDigitsAndBlanksAndIsAlwaysASafeName)
{
    const struct {
        QString name;
        QString file;
    } cases[] {
        {u"Menu: Family & Friends"_s, u"Menu_ Family _ Friends.pdf"_s},
        {u"Week of 3 Mar (copy)"_s, u"Week of 3 Mar _copy_.pdf"_s},
        {u"Crème brûlée"_s, u"Cr_me br_l_e.pdf"_s},
        {u"../../etc/passwd"_s, u"______etc_passwd.pdf"_s},
        {u"a.b"_s, u"a_b.pdf"_s},
        // What the safe-name check adds: no blank ends, never nothing.
        {u"  Lent  "_s, u"Lent.pdf"_s},
        {u"   "_s, u"Menu plan.pdf"_s},
        {QString(), u"Menu plan.pdf"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuPlanPdfService::fileNameFor(planOf(c.name, {}, {})), c.file) << c.name.toStdString();
}

class MenuPlanPdfShare : public ::testing::Test {
protected:
    void TearDown() override { setShareHandler({}); }
};

TEST_F(MenuPlanPdfShare, HandsTheDocumentToTheSaveDialogUnderItsFileName)
{
    std::optional<ShareRequest> asked;
    QByteArray shared;
    setShareHandler([&](const ShareRequest& request) {
        asked = request;
        QFile file(request.path);
        if (file.open(QIODevice::ReadOnly))
            shared = file.readAll();
        return true;
    });
    const MealPlan plan = planOf(u"Menu: Family & Friends"_s, midnight(2025, 3, 3), midnight(2025, 3, 4));
    testing_support::await(MenuPlanPdfService::sharePdf(plan, {recipeMeal(midnight(2025, 3, 4), MealType::lunch, u"Soup"_s)}));
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->mimeType, u"application/pdf"_s);
    EXPECT_EQ(asked->subject, u"Menu_ Family _ Friends.pdf"_s);
    EXPECT_EQ(QFileInfo(asked->path).fileName(), asked->subject);
    const PdfText pdf(shared);
    ASSERT_TRUE(pdf.loaded());
    EXPECT_TRUE(pdf.hasAnywhere(u"Tuesday   4 Mar Lunch Soup"_s));
}

TEST_F(MenuPlanPdfShare, CancellingTheSaveIsNoFailure)
{
    int asked = 0;
    setShareHandler([&](const ShareRequest&) {
        ++asked;
        return false;
    });
    EXPECT_NO_THROW(testing_support::await(MenuPlanPdfService::sharePdf(marchWeek(), {})));
    EXPECT_EQ(asked, 1);
}

TEST_F(MenuPlanPdfShare, APlanOfImpossibleLengthIsRefusedBeforeAnythingIsOffered)
{
    // Dates a damaged document could hold: printing every day of them
    // would run out of memory long before a page came out.
    int asked = 0;
    setShareHandler([&](const ShareRequest&) {
        ++asked;
        return true;
    });
    const MealPlan plan = planOf(u"Forever"_s, midnight(1, 1, 1), midnight(9999, 12, 31));
    EXPECT_THROW(testing_support::await(MenuPlanPdfService::sharePdf(plan, {})), pdf::PdfReportError);
    EXPECT_EQ(asked, 0);
    // The longest plan the date pickers can make still prints.
    const MealPlan longest = planOf(u"Pickers"_s, midnight(2020, 1, 1), midnight(2100, 12, 31));
    EXPECT_NO_THROW(MenuPlanPdfService::build(longest, {}));
}

} // namespace menu_plan_pdf_test
