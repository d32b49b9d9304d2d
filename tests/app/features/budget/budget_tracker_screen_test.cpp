// The budget tracker as a person sees it: the rows, banners and summary it
// draws from a load's figures, the edit dialog and the settings sheet, the
// loading and failed looks, the recurring payments card and the header.
#include "app/features/budget/screens/budget_history_screen.h"
#include "app/features/budget/screens/budget_tracker_screen.h"
#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/features/budget/screens/budget_trends_screen.h"
#include "app/features/budget/widgets/budget_alert_banner.h"
#include "app/features/budget/widgets/budget_category_dialog.h"
#include "app/features/budget/widgets/budget_category_row.h"
#include "app/features/budget/widgets/budget_forecast_bar.h"
#include "app/features/budget/widgets/budget_settings_sheet.h"
#include "app/features/budget/widgets/budget_subscriptions_card.h"
#include "app/features/budget/widgets/budget_summary_card.h"
#include "app/shared/widgets/toggle_switch.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/spinner.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_tracker_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Baseline for the tests: day 15 of a 31-day December unless another day is asked for. Everything
// else keeps the struct's own defaults, and several tests lean on these: pounds, an alert
// threshold of 80% and rollover switched on.
BudgetFigures budgetTrackerFigures(int dayOfMonth = 15)
{
    BudgetFigures f;
    f.monthStart = QDate(2026, 12, 1);
    f.dayOfMonth = dayOfMonth;
    f.daysInMonth = 31;
    return f;
}

// Collects the texts in the order shownLines() gives them, so comparing against a list checks the
// order of the lines and that no extra line is drawn.
QStringList budgetTrackerLineTexts(const BudgetCategoryRow* row)
{
    QStringList out;
    for (const QLabel* label : row->shownLines())
        out << label->text();
    return out;
}

// Builds one entry for the recurring card. `category` is stored as given, so a test can pass an id
// that no category has.
BudgetRecurringPayment budgetTrackerPayment(
    const QString& title, const QString& category, double amount, std::optional<QDate> due, RecurrenceRule rule)
{
    BudgetRecurringPayment p;
    p.title = title;
    p.categoryId = category;
    p.amount = amount;
    // Without a due date nextDue stays as it was constructed, which the card words as "No upcoming
    // date".
    if (due)
        p.nextDue = QDateTime(*due, QTime(0, 0));
    p.recurrence = rule;
    return p;
}

// Signs in one user and shows the tracker without letting it load by itself. Tests then publish
// figures by hand through showFigures(), or call load() when loading is what they test, and read
// the result from the widgets.
class BudgetTrackerScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(u"me@example.com"_s).uid;
        put(u"users/%1"_s.arg(me_), {{u"email"_s, Value(u"me@example.com"_s)}});
        screen_ = std::make_unique<BudgetTrackerScreen>();
        // Has to come before show(): a load started by showing the screen could replace the
        // figures a test publishes.
        screen_->setStartsOnShow(false);
        screen_->resize(1280, 800);
        screen_->show();
    }
    void TearDown() override
    {
        // The responder is set through a free function and outlasts a test body. The row-click
        // test leaves one that refers to a local list of its own, so it is dropped before anything
        // else is torn down.
        setAppDialogResponder({});
        // The screen goes while the services of AppFixture are still up, since its state reads and
        // writes through them.
        screen_.reset();
        AppFixture::TearDown();
    }

    // Publishes the figures and runs the event loop once, so that queued redraw work is done
    // before a test looks at the widgets. Figures are taken by value: a test can keep its own
    // copy, change a field and show it again.
    void showFigures(BudgetFigures f)
    {
        screen_->state()->setFiguresForTesting(std::move(f));
        QCoreApplication::processEvents();
    }

    // Opens a category's dialog and lets `answer` fill it in and press.
    void editWith(const QString& category, std::function<void(BudgetCategoryDialog&)> answer)
    {
        // `answer` has to end by pressing a button that closes the dialog, because the await below
        // lasts until the edit is over. The assertions in here leave just this lambda, not the
        // test that called editWith().
        setAppDialogResponder([answer](AppDialog& dialog) {
            auto* edit = qobject_cast<BudgetCategoryDialog*>(&dialog);
            ASSERT_NE(edit, nullptr);
            answer(*edit);
        });
        // Once this returns the edit has run to its end, so callers can check the state and the
        // row straight away.
        await(screen_->editCategory(category));
        setAppDialogResponder({});
    }

    QString me_;
    // Held by pointer so that TearDown() can destroy it ahead of the base fixture.
    std::unique_ptr<BudgetTrackerScreen> screen_;
};

} // namespace

// Draws each case on the same screen, one after the other, from fresh figures. A line, mark or
// limit left over from the case before would therefore fail the next one.
TEST_F(BudgetTrackerScreenTest, CategoryRowsSayWhatTheirFiguresMean)
{
    // One set of figures and the look it must give. `figures` fills in the baseline, and the other
    // fields are what the row should show.
    struct Case {
        const char* name;
        std::function<void(BudgetFigures&)> figures;
        const char* spent;
        bool red;
        const char* limit; // empty: no limit shown, and no bar
        // Expected detail lines from top to bottom; empty when the row shows none.
        QStringList lines;
        BudgetRowMark mark;
    };
    const Case cases[] = {
        {"nothing at all", [](BudgetFigures&) {}, "£0.00", false, "", {}, BudgetRowMark::none},
        {"spending, no limit",
            [](BudgetFigures& f) {
                f.spent[u"FOOD"_s] = 42;
                f.forecast[u"FOOD"_s] = 42;
            },
            "£42.00", false, "", {u"No limit set — tap to add one"_s}, BudgetRowMark::none},
        {"spending, no limit, with an average",
            [](BudgetFigures& f) {
                f.spent[u"FOOD"_s] = 42;
                f.forecast[u"FOOD"_s] = 42;
                // The difference is spending minus average: 42 - 30 gives "+£12.00".
                f.threeMonthAverage[u"FOOD"_s] = 30;
            },
            "£42.00", false, "", {u"No limit set — tap to add one"_s, u"3-month avg: £30.00 (+£12.00 vs avg)"_s},
            BudgetRowMark::none},
        {"over its limit",
            [](BudgetFigures& f) {
                f.limits[u"FOOD"_s] = 100;
                f.spent[u"FOOD"_s] = 120;
                // The forecast of 120 is over the limit as well, yet the row has one line for it:
                // once the money is spent, "£20.00 over budget" stands alone, without a forecast
                // line or a mark.
                f.forecast[u"FOOD"_s] = 120;
            },
            "£120.00", true, " / £100.00", {u"£20.00 over budget"_s}, BudgetRowMark::none},
        {"forecast over through a planned amount",
            [](BudgetFigures& f) {
                f.limits[u"FOOD"_s] = 100;
                // The planned 150 lifts the forecast above the 60 spent, so the row warns of 150 -
                // 100 = 50 over. The spent amount is not red, as 60 is still within the limit.
                f.planned[u"FOOD"_s] = 150;
                f.spent[u"FOOD"_s] = 60;
                f.forecast[u"FOOD"_s] = 150;
            },
            "£60.00", false, " / £100.00",
            {u"Forecast £150.00 — £50.00 over limit"_s, u"Incl. £150.00 planned"_s}, BudgetRowMark::forecastOver},
        {"near its limit, spending below the average",
            [](BudgetFigures& f) {
                f.limits[u"FOOD"_s] = 100;
                f.spent[u"FOOD"_s] = 85;
                // 85 of 100 is past the default 80% threshold but not over the limit, so the row
                // gets the near-limit mark and no warning line. The average line shows 85 - 90
                // with the minus sign ahead of the pound sign.
                f.forecast[u"FOOD"_s] = 85;
                f.threeMonthAverage[u"FOOD"_s] = 90;
            },
            "£85.00", false, " / £100.00", {u"3-month avg: £90.00 (-£5.00 vs avg)"_s}, BudgetRowMark::nearLimit},
        {"on track to go over, with a rollover",
            [](BudgetFigures& f) {
                f.limits[u"FOOD"_s] = 100;
                // The rollover is added to the limit: 100 + 20 = 120 is what the row shows and
                // what the projection is held against, so 124 is 4 over. No mark is due, as 60 is
                // half of 120 and the forecast is under it too.
                f.rollover[u"FOOD"_s] = 20;
                f.spent[u"FOOD"_s] = 60;
                f.forecast[u"FOOD"_s] = 60;
                // The pace so far carried to the end of the month: 60 / 15 * 31 = 124.
                f.projection[u"FOOD"_s] = 124;
            },
            "£60.00", false, " / £120.00",
            {u"On track for £124.00 by month end — £4.00 over limit"_s, u"Incl. £20.00 rolled over"_s},
            BudgetRowMark::none},
        {"recurring due, no limit",
            [](BudgetFigures& f) {
                f.spent[u"SUBSCRIPTIONS"_s] = 10;
                // The payment still due is part of the forecast, 10 + 9.99 = 19.99. With no limit
                // to compare with, the line gives the forecast and says that none is set.
                f.upcoming[u"SUBSCRIPTIONS"_s] = 9.99;
                f.forecast[u"SUBSCRIPTIONS"_s] = 19.99;
            },
            "£10.00", false, "", {u"Forecast: £19.99 — no limit set"_s, u"Incl. £9.99 recurring due"_s},
            BudgetRowMark::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetFigures f = budgetTrackerFigures();
        c.figures(f);
        showFigures(f);
        // The recurring case is the one that spends under SUBSCRIPTIONS; the rest, including the
        // case with no figures, are read from the FOOD row.
        const QString id = f.spent.contains(u"SUBSCRIPTIONS"_s) ? u"SUBSCRIPTIONS"_s : u"FOOD"_s;
        const BudgetCategoryRow* row = screen_->row(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->labelLabel()->text(), budgetCategoryLabel(id));
        EXPECT_EQ(row->spentLabel()->text(), QString::fromUtf8(c.spent));
        EXPECT_EQ(row->spentIsRed(), c.red);
        const bool hasLimit = *c.limit != '\0';
        // isHidden() tells whether the widget itself was hidden, whatever its parents do, so the
        // check does not depend on the row being scrolled into view or on the window being
        // exposed.
        EXPECT_EQ(!row->limitLabel()->isHidden(), hasLimit);
        if (hasLimit) {
            EXPECT_EQ(row->limitLabel()->text(), QString::fromUtf8(c.limit));
        }
        EXPECT_EQ(!row->bar()->isHidden(), hasLimit);
        // The pencil stays in all the cases, with a limit or without, since a row can be edited
        // either way.
        EXPECT_FALSE(row->pencilLabel()->isHidden());
        EXPECT_EQ(budgetTrackerLineTexts(row), c.lines);
        EXPECT_EQ(row->mark(), c.mark);
        EXPECT_EQ(row->markLabel()->isHidden(), c.mark == BudgetRowMark::none);
    }
}

TEST_F(BudgetTrackerScreenTest, AnOverspentCategoryFillsItsBarInRedAndHeadsTheForecastBanner)
{
    BudgetFigures f = budgetTrackerFigures();
    f.limits[u"FOOD"_s] = 100;
    f.spent[u"FOOD"_s] = 120;
    f.forecast[u"FOOD"_s] = 120;
    showFigures(f);
    const BudgetForecastBar* bar = screen_->row(u"FOOD"_s)->bar();
    // 120 of 100 would be a share of 1.2; the bar stops at full and tells the overspend by its
    // colour.
    EXPECT_DOUBLE_EQ(bar->spentShare(), 1.0);
    EXPECT_EQ(bar->spentColour(), QColor(0xE5, 0x39, 0x35));

    const BudgetAlertBanner* forecast = screen_->banner(BudgetBannerKind::forecast);
    ASSERT_FALSE(forecast->isHidden());
    EXPECT_EQ(forecast->title(), u"Forecast over budget"_s);
    EXPECT_EQ(forecast->lines(), QStringList {u"Food & Drink: £120.00 (£20.00 over)"_s});
    // 120% is past the alert threshold too, but an overspent category belongs to the forecast
    // banner and is not listed twice. With no average in the figures there is nothing unusual to
    // report either.
    EXPECT_TRUE(screen_->banner(BudgetBannerKind::threshold)->isHidden());
    EXPECT_TRUE(screen_->banner(BudgetBannerKind::anomaly)->isHidden());
    EXPECT_EQ(BudgetAlertBanner::background(BudgetBannerKind::forecast), QColor(0xFFF3E0));
}

// Housing and Shopping each raise a different banner from one set of figures, which shows that the
// banners pick their categories independently.
TEST_F(BudgetTrackerScreenTest, BannersListTheirCategoriesInTheirOwnWords)
{
    BudgetFigures f = budgetTrackerFigures();
    // 900 of 1000 is 90%, past the 80% threshold, and leaves 100. The forecast is also 900, below
    // the limit, so this category stays out of the forecast banner.
    f.limits[u"HOUSING"_s] = 1000;
    f.spent[u"HOUSING"_s] = 900;
    f.forecast[u"HOUSING"_s] = 900;
    f.spent[u"SHOPPING"_s] = 90;
    f.forecast[u"SHOPPING"_s] = 90;
    // 90 / 40 = 2.25, which the banner rounds to "2.3×". Shopping has no limit, so neither of the
    // two limit banners can list it.
    f.threeMonthAverage[u"SHOPPING"_s] = 40;
    showFigures(f);
    const BudgetAlertBanner* threshold = screen_->banner(BudgetBannerKind::threshold);
    ASSERT_FALSE(threshold->isHidden());
    EXPECT_EQ(threshold->title(), u"Approaching limit (80% used)"_s);
    EXPECT_EQ(threshold->lines(), QStringList {u"Housing: 90% used — £100.00 remaining"_s});
    const BudgetAlertBanner* anomaly = screen_->banner(BudgetBannerKind::anomaly);
    ASSERT_FALSE(anomaly->isHidden());
    EXPECT_EQ(anomaly->title(), u"Unusual spending detected"_s);
    EXPECT_EQ(anomaly->lines(), QStringList {u"Shopping: £90.00 (2.3× 3-month avg of £40.00)"_s});
    EXPECT_TRUE(screen_->banner(BudgetBannerKind::forecast)->isHidden());
}

// The day alone decides here. The projections are 1550, 775 and about 516.67 for days 1, 2 and 3,
// all above the limit of 300, so a missing line on the first two days cannot come from the amount.
TEST_F(BudgetTrackerScreenTest, NoProjectionIsShownBeforeTheThirdOfTheMonth)
{
    for (const int day : {1, 2, 3}) {
        SCOPED_TRACE(day);
        BudgetFigures f = budgetTrackerFigures(day);
        f.limits[u"FOOD"_s] = 300;
        f.spent[u"FOOD"_s] = 50;
        f.forecast[u"FOOD"_s] = 50;
        f.projection[u"FOOD"_s] = 50.0 / day * 31;
        showFigures(f);
        const bool shown = day >= 3;
        EXPECT_EQ(!screen_->summaryCard()->projectionRow()->isHidden(), shown);
        const QStringList lines = budgetTrackerLineTexts(screen_->row(u"FOOD"_s));
        // Checks the first line, as the projection warning leads the row's details when it is
        // shown. On days 1 and 2 the list may be empty or start with something else.
        EXPECT_EQ(!lines.isEmpty() && lines.first().startsWith(u"On track for "_s), shown);
    }
    // The screen still shows the last round, day 3: 50 / 3 * 31 = 516.67.
    EXPECT_EQ(screen_->summaryCard()->projectionLabel()->text(), u"£516.67"_s);
}

TEST_F(BudgetTrackerScreenTest, TheSummaryShowsOnlyTheTotalWithoutLimitsAndTheBudgetWithThem)
{
    BudgetFigures f = budgetTrackerFigures();
    f.spent[u"FOOD"_s] = 40;
    f.forecast[u"FOOD"_s] = 40;
    showFigures(f);
    const BudgetSummaryCard* card = screen_->summaryCard();
    EXPECT_EQ(card->totalLabel()->text(), u"£40.00"_s);
    EXPECT_TRUE(card->forecastRow()->isHidden());
    EXPECT_TRUE(card->projectionRow()->isHidden());
    EXPECT_TRUE(card->budgetRow()->isHidden());
    EXPECT_TRUE(card->bar()->isHidden());
    EXPECT_TRUE(card->rolloverLabel()->isHidden());
    EXPECT_TRUE(screen_->unconvertedLabel()->isHidden());

    // A limit with last month's rollover, a planned amount above the limit
    // and some amount that could not be converted.
    f.limits[u"FOOD"_s] = 50;
    // The budget is limit plus rollover, 50 + 10 = 60. The status compares it with what was spent,
    // not with the forecast: 60 - 40 = 20 remaining, although the forecast is 240.
    f.rollover[u"FOOD"_s] = 10;
    // Travel has a planned amount but no limit. It raises the forecast to 40 + 200 = 240 and adds
    // nothing to the budget of 60.
    f.planned[u"TRAVEL"_s] = 200;
    f.forecast[u"TRAVEL"_s] = 200;
    f.someAmountsUnconverted = true;
    showFigures(f);
    EXPECT_EQ(card->forecastLabel()->text(), u"£240.00"_s);
    EXPECT_EQ(card->budgetLabel()->text(), u"Budget: £60.00"_s);
    EXPECT_EQ(card->budgetStatusLabel()->text(), u"£20.00 remaining"_s);
    EXPECT_FALSE(card->bar()->isHidden());
    EXPECT_EQ(card->rolloverLabel()->text(), u"Includes £10.00 rolled over from last month"_s);
    EXPECT_FALSE(screen_->unconvertedLabel()->isHidden());
    EXPECT_EQ(screen_->unconvertedLabel()->text(), u"Some amounts in other currencies could not be converted"_s);

    // Spending alone changes, and the status line turns over with it: 75 - 60 = 15 over budget.
    // The forecast is set by hand in these figures and does not follow.
    f.spent[u"FOOD"_s] = 75;
    showFigures(f);
    EXPECT_EQ(card->budgetStatusLabel()->text(), u"£15.00 over budget"_s);
}

TEST_F(BudgetTrackerScreenTest, TheEditDialogOpensWithTheStoredAmountsInTheUsersNumberFormat)
{
    BudgetFigures f = budgetTrackerFigures();
    // In this format the comma is the decimal sign and the dot groups thousands. The field is
    // filled without grouping, "1234,50", yet accepts grouped input, so "1.300,25" is read as
    // 1300.25.
    f.numberFormat = u"european"_s;
    f.currencySymbol = u"€"_s;
    f.limits[u"FOOD"_s] = 1234.5;
    f.rollover[u"FOOD"_s] = 12;
    showFigures(f);
    editWith(u"FOOD"_s, [](BudgetCategoryDialog& d) {
        EXPECT_EQ(d.title(), u"Food & Drink"_s);
        EXPECT_EQ(d.limitField()->text(), u"1234,50"_s);
        // An amount that is not stored leaves the field empty with a placeholder, rather than
        // showing a zero that looks like a setting.
        EXPECT_EQ(d.plannedField()->text(), QString());
        EXPECT_EQ(d.plannedField()->placeholderText(), u"0.00"_s);
        ASSERT_NE(d.rolloverLabel(), nullptr);
        EXPECT_EQ(d.rolloverLabel()->text(), u"Includes €12.00 rolled over from last month"_s);
        d.plannedField()->setText(u"1.300,25"_s);
        // Saving reads both fields. The limit was not touched, so its text "1234,50" has to come
        // back as exactly 1234.5; reading it in another number format would change a setting the
        // user never edited.
        d.saveButton()->click();
    });
    const BudgetFigures& after = screen_->state()->figures();
    EXPECT_EQ(after.limits.value(u"FOOD"_s), 1234.5);
    EXPECT_EQ(after.planned.value(u"FOOD"_s), 1300.25);
}

TEST_F(BudgetTrackerScreenTest, SavingAnAmountThatIsNotAboveZeroRemovesTheSetting)
{
    // Zero, a negative amount, text that is no number and an empty field all mean "no setting".
    // Each round starts again from a stored limit of 100 and a planned 80.
    for (const char* typed : {"0", "-5", "abc", ""}) {
        SCOPED_TRACE(typed);
        BudgetFigures f = budgetTrackerFigures();
        f.limits[u"FOOD"_s] = 100;
        f.planned[u"FOOD"_s] = 80;
        showFigures(f);
        editWith(u"FOOD"_s, [typed](BudgetCategoryDialog& d) {
            d.limitField()->setText(QString::fromUtf8(typed));
            d.saveButton()->click();
        });
        // The entry itself is gone, not kept with a value of 0; a row with a zero limit would
        // count as overspent at once.
        EXPECT_FALSE(screen_->state()->figures().limits.contains(u"FOOD"_s));
        // The other field still holds its own amount, so removing the limit leaves the planned 80
        // alone.
        EXPECT_EQ(screen_->state()->figures().planned.value(u"FOOD"_s), 80);
        // The row follows at once: no limit any more.
        EXPECT_TRUE(screen_->row(u"FOOD"_s)->limitLabel()->isHidden());
    }
}

TEST_F(BudgetTrackerScreenTest, ClearIsOfferedOnlyForAStoredSettingAndCancelChangesNothing)
{
    BudgetFigures f = budgetTrackerFigures();
    f.limits[u"HOUSING"_s] = 900;
    // Spending is no setting: FOOD has figures but nothing to clear, while HOUSING has a stored
    // limit and no spending.
    f.spent[u"FOOD"_s] = 25;
    showFigures(f);

    editWith(u"FOOD"_s, [](BudgetCategoryDialog& d) {
        EXPECT_EQ(d.clearButton(), nullptr);
        // Typed and then cancelled, so that a dialog which stored its fields on any way of closing
        // would be caught by the check below.
        d.limitField()->setText(u"500"_s);
        d.cancelButton()->click();
    });
    EXPECT_FALSE(screen_->state()->figures().limits.contains(u"FOOD"_s));
    // Built without a parent, so the test owns the menu and the unique_ptr deletes it.
    std::unique_ptr<QMenu> foodMenu(screen_->row(u"FOOD"_s)->buildMenu(nullptr));
    EXPECT_EQ(foodMenu->actions().size(), 1);
    EXPECT_EQ(foodMenu->actions().first()->text(), u"Set limit…"_s);

    std::unique_ptr<QMenu> housingMenu(screen_->row(u"HOUSING"_s)->buildMenu(nullptr));
    // Stops the test here if "Clear" is missing, since the next line reads the second action.
    ASSERT_EQ(housingMenu->actions().size(), 2);
    EXPECT_EQ(housingMenu->actions().at(1)->text(), u"Clear"_s);
    editWith(u"HOUSING"_s, [](BudgetCategoryDialog& d) {
        ASSERT_NE(d.clearButton(), nullptr);
        EXPECT_EQ(d.clearButton()->text(), u"Clear"_s);
        d.clearButton()->click();
    });
    EXPECT_FALSE(screen_->state()->figures().limits.contains(u"HOUSING"_s));
    EXPECT_TRUE(screen_->row(u"HOUSING"_s)->limitLabel()->isHidden());

    // A click or Enter on a row opens that row's dialog.
    QStringList opened;
    // Notes which dialog came up and dismisses it at once, so the second one can open. It stays
    // set until TearDown() because both rows are answered by it.
    setAppDialogResponder([&opened](AppDialog& dialog) {
        opened << dialog.title();
        dialog.dismiss();
    });
    QTest::mouseClick(screen_->row(u"PETS"_s), Qt::LeftButton);
    screen_->row(u"TRAVEL"_s)->setFocus();
    QTest::keyClick(screen_->row(u"TRAVEL"_s), Qt::Key_Return);
    // The dialogs may open after the click and the key press have returned, so both are awaited
    // before their order is compared.
    EXPECT_TRUE(waitUntil([&opened] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList {u"Pets"_s, u"Travel & Holidays"_s}));
}

TEST_F(BudgetTrackerScreenTest, TheSettingsSheetShowsTheSettingsAndAThresholdChangeReachesTheBanner)
{
    BudgetFigures f = budgetTrackerFigures();
    f.limits[u"FOOD"_s] = 100;
    f.spent[u"FOOD"_s] = 86;
    f.forecast[u"FOOD"_s] = 86;
    // 86% spent lies between the two thresholds used here: below 90%, so no banner at first, and
    // past 85%, so the banner appears on the change alone, without new figures.
    f.alertThreshold = 0.9;
    f.rolloverEnabled = false;
    showFigures(f);
    EXPECT_TRUE(screen_->banner(BudgetBannerKind::threshold)->isHidden());

    BottomSheet* sheet = screen_->showSettings();
    ASSERT_NE(sheet, nullptr);
    auto* content = qobject_cast<BudgetSettingsSheet*>(sheet->content());
    ASSERT_NE(content, nullptr);
    QComboBox* box = content->thresholdBox();
    QStringList labels;
    for (int i = 0; i < box->count(); ++i)
        labels << box->itemText(i);
    EXPECT_EQ(labels, (QStringList {u"70%"_s, u"75%"_s, u"80%"_s, u"85%"_s, u"90%"_s}));
    EXPECT_EQ(box->currentText(), u"90%"_s);
    EXPECT_FALSE(content->rolloverSwitch()->isChecked());

    box->setCurrentIndex(box->findText(u"85%"_s));
    // The state takes the new threshold at once; the write to the user's document finishes later,
    // which is why the stored value is waited for below.
    EXPECT_EQ(screen_->state()->figures().alertThreshold, 0.85);
    const BudgetAlertBanner* banner = screen_->banner(BudgetBannerKind::threshold);
    ASSERT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->title(), u"Approaching limit (85% used)"_s);
    EXPECT_TRUE(waitUntil([&] { return read(u"users/%1"_s.arg(me_)).contains(u"budgetAlertThreshold"_s); }));
    EXPECT_EQ(read(u"users/%1"_s.arg(me_)).at(u"budgetAlertThreshold"_s).toDouble(), 0.85);
    sheet->dismiss();
}

// The sheet offers 70% to 90% in steps of 5. A stored value outside those steps gets its own
// entry, sorted into place, so the box can show what is in force.
TEST_F(BudgetTrackerScreenTest, TheSettingsSheetShowsAStoredThresholdThatIsNotAChoiceAsItIs)
{
    struct Case {
        double stored;
        QStringList labels;
        QString current;
    };
    // 0.65 goes in front, 0.95 at the end and 0.775 between 75% and 80% with the rounded label
    // "78%". The last case, 0.8, is already a choice and must not be listed twice.
    const Case cases[] = {
        {0.65, {u"65%"_s, u"70%"_s, u"75%"_s, u"80%"_s, u"85%"_s, u"90%"_s}, u"65%"_s},
        {0.775, {u"70%"_s, u"75%"_s, u"78%"_s, u"80%"_s, u"85%"_s, u"90%"_s}, u"78%"_s},
        {0.95, {u"70%"_s, u"75%"_s, u"80%"_s, u"85%"_s, u"90%"_s, u"95%"_s}, u"95%"_s},
        {0.8, {u"70%"_s, u"75%"_s, u"80%"_s, u"85%"_s, u"90%"_s}, u"80%"_s},
    };
    for (const Case& c : cases) {
        // Declared before the sheet, which keeps a pointer to it, so the sheet is destroyed first.
        BudgetTrackerState state;
        BudgetFigures f = budgetTrackerFigures();
        f.alertThreshold = c.stored;
        state.setFiguresForTesting(f);
        BudgetSettingsSheet sheet(&state);
        QComboBox* box = sheet.thresholdBox();
        QStringList labels;
        for (int i = 0; i < box->count(); ++i)
            labels << box->itemText(i);
        EXPECT_EQ(labels, c.labels) << c.stored;
        EXPECT_EQ(box->currentText(), c.current) << c.stored;
        // The entry carries the exact stored number, not the one its label suggests: 0.775 behind
        // "78%".
        EXPECT_DOUBLE_EQ(box->currentData().toDouble(), c.stored);
        // Filling the box and selecting the current entry changes the box's index, and that must
        // not be taken for a choice by the user.
        EXPECT_DOUBLE_EQ(state.figures().alertThreshold, c.stored) << "showing it stores nothing";
    }
}

TEST_F(BudgetTrackerScreenTest, TheRolloverSwitchReloadsBehindTheOpenSheet)
{
    showFigures(budgetTrackerFigures());
    BottomSheet* sheet = screen_->showSettings();
    ASSERT_NE(sheet, nullptr);
    // A QPointer turns null when its object is deleted, so it shows whether the sheet outlived the
    // reload without touching a dead pointer.
    QPointer<BottomSheet> open(sheet);
    auto* content = qobject_cast<BudgetSettingsSheet*>(sheet->content());
    ASSERT_TRUE(content->rolloverSwitch()->isChecked());
    // Held before the click, so the load cannot finish until releaseReads() and the blank screen
    // can be observed.
    holdReads();
    content->rolloverSwitch()->click();
    EXPECT_FALSE(screen_->state()->figures().rolloverEnabled);
    // Blank behind the sheet until the load ends.
    ASSERT_TRUE(waitUntil([&] { return screen_->state()->loading(); }));
    EXPECT_TRUE(screen_->spinner()->isVisibleTo(screen_.get()));
    EXPECT_TRUE(screen_->body()->isHidden());
    EXPECT_TRUE(open);
    releaseReads();
    ASSERT_TRUE(waitUntil([&] { return !screen_->state()->loading(); }));
    EXPECT_FALSE(screen_->body()->isHidden());
    // The setting has to survive the load it caused: neither the figures nor the open switch may
    // fall back to the earlier value.
    EXPECT_FALSE(screen_->state()->figures().rolloverEnabled);
    EXPECT_FALSE(content->rolloverSwitch()->isChecked());
    ASSERT_TRUE(open);
    sheet->dismiss();
}

TEST_F(BudgetTrackerScreenTest, WhileLoadingOnlyASpinnerShowsAndAFailedLoadOffersARetry)
{
    // Before anything is published the state is loading.
    EXPECT_TRUE(screen_->state()->loading());
    EXPECT_TRUE(screen_->spinner()->isVisibleTo(screen_.get()));
    EXPECT_TRUE(screen_->body()->isHidden());
    EXPECT_TRUE(screen_->failedView()->isHidden());
    // The header is reduced as well while loading: without "Refresh" a second load cannot be
    // started from there, and the favourite is not offered yet.
    EXPECT_EQ(screen_->headerAction(u"Refresh"_s), nullptr);
    EXPECT_FALSE(screen_->header()->state().options().favourite.has_value());

    // Makes each query fail, so the load ends in the failed look instead of an empty budget.
    engine_->failQueryIf = [](const docstore::QueryDefinition&) { return true; };
    await(screen_->state()->load(false));
    ASSERT_TRUE(screen_->state()->loadFailed());
    EXPECT_FALSE(screen_->spinner()->isVisibleTo(screen_.get()));
    EXPECT_FALSE(screen_->failedView()->isHidden());
    EXPECT_TRUE(screen_->body()->isHidden());
    EXPECT_TRUE(screen_->failedView()->findChild<QLabel*>()->text() == u"Could not load the budget"_s);
    EXPECT_EQ(screen_->retryButton()->text(), u"Retry"_s);

    // Lifted before the click, or the retry would run into the same failure.
    engine_->failQueryIf = {};
    screen_->retryButton()->click();
    // Both conditions are needed. Just after the click the state may still be the failed one,
    // which is not loading either, so waiting for the load to end could succeed too early.
    ASSERT_TRUE(waitUntil([&] { return !screen_->state()->loading() && !screen_->state()->loadFailed(); }));
    EXPECT_TRUE(screen_->failedView()->isHidden());
    EXPECT_FALSE(screen_->body()->isHidden());
    ASSERT_NE(screen_->headerAction(u"Refresh"_s), nullptr);

    // F5 and "Refresh" both blank the screen for a new load.
    screen_->activateWindow();
    // Qt matches a window's shortcuts while that window is active, so F5 is sent after activation
    // has been confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get()));
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F5" : "Refresh");
        holdReads();
        if (byKey)
            QTest::keyClick(screen_.get(), Qt::Key_F5);
        else
            screen_->headerAction(u"Refresh"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return screen_->state()->loading(); }));
        EXPECT_TRUE(screen_->body()->isHidden());
        // The action disappears during a load, so it is looked up afresh each time and its pointer
        // is not kept across one.
        EXPECT_EQ(screen_->headerAction(u"Refresh"_s), nullptr);
        releaseReads();
        ASSERT_TRUE(waitUntil([&] { return !screen_->state()->loading(); }));
        EXPECT_FALSE(screen_->body()->isHidden());
    }
}

TEST_F(BudgetTrackerScreenTest, TheHeaderOffersTheFourActionsInOrderAndOpensTrendsAndHistory)
{
    // A navigation stack of its own, with a plain root page, so the tracker can be pushed, covered
    // by another screen and returned to. The fixture's screen_ takes no part in this test.
    QStackedWidget stack;
    stack.resize(1280, 800);
    stack.addWidget(new QLabel(u"root"_s));
    Navigator::instance().attach(&stack);
    stack.show();
    auto* screen = new BudgetTrackerScreen;
    screen->setStartsOnShow(false);
    // Run in the background so the test can go on while the page is open.
    runInBackground(pushPage(screen), QString());
    BudgetFigures f = budgetTrackerFigures();
    f.spent[u"FOOD"_s] = 12;
    // Ends the loading state, without which the header would not offer its actions.
    screen->state()->setFiguresForTesting(f);
    QCoreApplication::processEvents();

    const AppHeaderOptions& options = screen->header()->state().options();
    EXPECT_EQ(options.title, u"Budget Tracker"_s);
    EXPECT_EQ(options.subtitle, screen->state()->monthTitle());
    QStringList tips;
    for (const QWidget* action : options.actions)
        tips << action->toolTip();
    EXPECT_EQ(tips, (QStringList {u"Spending trends"_s, u"Budget history"_s, u"Budget settings"_s, u"Refresh"_s}));
    EXPECT_EQ(options.favourite, favourites::budget());
    EXPECT_EQ(options.favourite->routeKey, u"budget"_s);
    // The header's separate refresh option stays unset, because "Refresh" is already one of the
    // four actions.
    EXPECT_FALSE(options.refresh);
    EXPECT_EQ(options.helpSections, std::optional(BudgetTrackerState::helpSections()));

    screen->headerAction(u"Spending trends"_s)->click();
    ASSERT_TRUE(waitUntil([] { return qobject_cast<BudgetTrendsScreen*>(Navigator::instance().top()) != nullptr; }));
    Navigator::instance().pop();
    // The tracker has to be on top again before its next action is pressed.
    ASSERT_TRUE(waitUntil([screen] { return Navigator::instance().top() == screen; }));
    screen->headerAction(u"Budget history"_s)->click();
    ASSERT_TRUE(waitUntil([] { return qobject_cast<BudgetHistoryScreen*>(Navigator::instance().top()) != nullptr; }));
    Navigator::instance().pop();
    // Coming back does not reload.
    EXPECT_FALSE(screen->state()->loading());
    Navigator::instance().popUntilRoot();
    QCoreApplication::processEvents();
    // The navigator is a single shared instance and outlives this test, so it is detached before
    // the local stack is destroyed.
    Navigator::instance().attach(nullptr);
}

TEST_F(BudgetTrackerScreenTest, TheRecurringCardListsPaymentsInOrderAndKeepsItsFoldAcrossRedraws)
{
    BudgetFigures f = budgetTrackerFigures();
    // The first payment has a subcategory, shown under its parent "Subscriptions"; the second has
    // an unknown id, which falls to "Other & Giving". The due date is written day first and shown
    // as stored, even though it lies before the month on screen.
    f.recurringPayments = {
        budgetTrackerPayment(u"Streaming"_s, u"SUB_STREAMING"_s, 9.99, QDate(2025, 3, 5), RecurrenceRule::monthly),
        budgetTrackerPayment(u"Gym"_s, u"NOT_A_CATEGORY"_s, 30, std::nullopt, RecurrenceRule::weekly),
    };
    showFigures(f);
    BudgetSubscriptionsCard* card = screen_->subscriptionsCard();
    ASSERT_FALSE(card->isHidden());
    EXPECT_EQ(card->countLabel()->text(), u"2 active"_s);
    EXPECT_FALSE(card->isExpanded());
    // The rows can be read while the card is folded, so their content does not depend on opening
    // it.
    EXPECT_EQ(card->rowTexts(),
        (QList<QStringList> {
            {u"Streaming"_s, u"Subscriptions · Monthly"_s, u"£9.99"_s, u"Due 5/3/2025"_s},
            {u"Gym"_s, u"Other & Giving · Weekly"_s, u"£30.00"_s, u"No upcoming date"_s},
        }));

    QTest::mouseClick(card->header(), Qt::LeftButton);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(card->foldAnimation()->duration(), 200);
    // The height is measured after the animation has stopped; during the fold it would be some
    // value in between. The chevron is waited for separately.
    ASSERT_TRUE(waitUntil([card] { return card->foldAnimation()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_GT(card->body()->height(), 0);
    EXPECT_TRUE(waitUntil([card] { return card->chevronAngle() == 180.0; }));

    // An edit redraws the screen; the card stays open.
    screen_->state()->saveCategory(u"FOOD"_s, 50.0, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(card->rowTexts().size(), 2);

    // Gone and back, it comes back closed.
    f.recurringPayments.clear();
    // Hiding the card for lack of payments resets its fold, unlike the redraw above, where it had
    // payments throughout and kept it.
    showFigures(f);
    EXPECT_TRUE(card->isHidden());
    f.recurringPayments = {budgetTrackerPayment(u"Rent"_s, u"HOUSING_RENT"_s, 800, QDate(2026, 12, 28), RecurrenceRule::monthly)};
    showFigures(f);
    EXPECT_FALSE(card->isHidden());
    EXPECT_FALSE(card->isExpanded());
    EXPECT_EQ(card->countLabel()->text(), u"1 active"_s);
}

} // namespace budget_tracker_screen_test
