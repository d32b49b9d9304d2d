// The claim reports screen: the year list and the status filter, the
// create dialog's default titles, the create, delete and categories flows,
// the live list over a real local store, and what a person sees.
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/expense_categories_state.h"
#include "app/features/expense_claims/screens/expense_report_create_dialog.h"
#include "app/features/expense_claims/screens/expense_reports_screen.h"
#include "app/features/expense_claims/screens/expense_reports_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_reports_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The present for these tests. It makes April 2025 the dialog's first choice and 2025 the newest
// year it offers.
const QDateTime kReportsNow(QDate(2025, 4, 10), QTime(9, 30));

// The title comes from the id, so "apr" is titled "apr claim", the text the delete messages and
// card checks look for. Without a status the report is a draft.
ExpenseReport reportOf(const char* id, int year, int month, ExpenseReportStatus status = ExpenseReportStatus::draft)
{
    ExpenseReport r;
    r.id = s(id);
    r.title = s(id) + u" claim"_s;
    r.year = year;
    r.month = month;
    r.status = status;
    return r;
}

// Reduces reports to their ids in the order given, so one comparison checks both which reports are
// there and how they are sorted.
QStringList idsOf(const std::vector<ExpenseReport>& reports)
{
    QStringList ids;
    for (const ExpenseReport& r : reports)
        ids << r.id;
    return ids;
}

// A backend that records what the state asked of it.
struct RecordingBackend {
    // Held as title, year, month, the order createReport takes them in. NewExpenseReportChoice has
    // the month before the year, so the two are easily swapped when writing expected values.
    std::vector<std::tuple<QString, int, int>> created;
    QStringList deleted;
    // Counts the reads, which shows that a list was fetched again even where its contents would
    // not tell.
    int categoryReads = 0;
    std::vector<ExpenseCategory> categories = ExpenseCategory::builtIn();
    bool failCreate = false;

    // Unlike the claim view's fake, this starts from a plain ExpenseReportsBackend and sets three
    // calls. They point back at this object, so it has to outlive the state or screen that uses
    // them.
    ExpenseReportsBackend backend()
    {
        ExpenseReportsBackend b;
        b.getCategories = [this]() -> QCoro::Task<std::vector<ExpenseCategory>> {
            ++categoryReads;
            // A copy: co_return moves from a member.
            std::vector<ExpenseCategory> answer = categories;
            co_return answer;
        };
        b.createReport = [this](QString title, int year, int month) -> QCoro::Task<QString> {
            // Refuses before anything is recorded, so a failed create leaves no entry in created.
            if (failCreate)
                throw std::runtime_error("the store refused");
            created.emplace_back(title, year, month);
            // The size is taken after the entry is added, so the first report is "new-1" and the
            // second "new-2".
            co_return u"new-"_s + QString::number(created.size());
        };
        b.deleteReport = [this](QString id) -> QCoro::Task<> {
            deleted << id;
            // With nothing to await, this co_return is what makes the lambda a coroutine.
            co_return;
        };
        return b;
    }
};

// What one openReport call was given, so a test can check both the report and the categories
// handed on with it.
struct Opened {
    QString reportId;
    std::vector<ExpenseCategory> categories;
};

// Fixes the clock for each test, so default titles and the list of years do not change with the
// day the tests run. The aliases below share it and only give the tests separate suite names.
class ExpenseReportsClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kReportsNow); }
    void TearDown() override
    {
        // The responder outlives a single test, and some responders refer to a test's local
        // variables. Clearing it here keeps a later dialog from being answered by an old one.
        setAppDialogResponder({});
        Clock::reset();
    }
};

using ExpenseReportsList = ExpenseReportsClockTest;
using ExpenseReportsFlows = ExpenseReportsClockTest;
using ExpenseReportCreateDialogTest = ExpenseReportsClockTest;
using ExpenseReportsScreenView = ExpenseReportsClockTest;

} // namespace

TEST_F(ExpenseReportsList, YearsComeNewestFirstAndTheFilterKeepsTheQueryOrder)
{
    // The state is not started, so the only reports it holds are those passed to applyReports.
    ExpenseReportsState state;
    EXPECT_TRUE(state.showsGuide());
    EXPECT_TRUE(state.groupedByYear().empty());

    // In query order: year, then month, newest first.
    state.applyReports({
        reportOf("may25", 2025, 5, ExpenseReportStatus::submitted),
        reportOf("apr25", 2025, 4),
        reportOf("dec24", 2024, 12, ExpenseReportStatus::submitted),
        reportOf("jan24", 2024, 1),
        reportOf("jun23", 2023, 6, ExpenseReportStatus::submitted),
    });
    EXPECT_FALSE(state.showsGuide());
    std::vector<ExpenseReportYear> years = state.groupedByYear();
    // Asserted before indexing, since years[0] to years[2] would otherwise read past the end of a
    // shorter list.
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0].year, 2025);
    EXPECT_EQ(idsOf(years[0].reports), (QStringList {u"may25"_s, u"apr25"_s}));
    EXPECT_EQ(years[1].year, 2024);
    EXPECT_EQ(idsOf(years[1].reports), (QStringList {u"dec24"_s, u"jan24"_s}));
    EXPECT_EQ(years[2].year, 2023);

    const struct {
        std::optional<ExpenseReportStatus> filter;
        QStringList ids;
        std::vector<int> years;
    } cases[] = {
        {ExpenseReportStatus::submitted, {u"may25"_s, u"dec24"_s, u"jun23"_s}, {2025, 2024, 2023}},
        // A year without a matching report has no section.
        {ExpenseReportStatus::draft, {u"apr25"_s, u"jan24"_s}, {2025, 2024}},
        // None paid: an empty list, and still no guide.
        {ExpenseReportStatus::paid, {}, {}},
        {std::nullopt, {u"may25"_s, u"apr25"_s, u"dec24"_s, u"jan24"_s, u"jun23"_s}, {2025, 2024, 2023}},
    };
    // All the cases run on one state, so each filter has to replace the one before. The last
    // clears the filter and must bring back all five reports.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter ? expenseReportStatusName(*c.filter).toStdString() : "all");
        state.setStatusFilter(c.filter);
        EXPECT_EQ(state.statusFilter(), c.filter);
        EXPECT_EQ(idsOf(state.filtered()), c.ids);
        std::vector<int> shownYears;
        for (const ExpenseReportYear& y : state.groupedByYear())
            shownYears.push_back(y.year);
        EXPECT_EQ(shownYears, c.years);
        // The guide depends on whether there are any reports, not on whether the filter lets any
        // through. With "paid" the list is empty and the guide still stays away.
        EXPECT_FALSE(state.showsGuide());
    }
}

TEST_F(ExpenseReportsList, TheTextsTheScreenBuildsFromAReport)
{
    const struct {
        int month;
        int year;
        const char* title;
    } titles[] = {
        {4, 2025, "April 2025 Expenses"},
        {1, 2021, "January 2021 Expenses"},
        {12, 2024, "December 2024 Expenses"},
    };
    for (const auto& t : titles)
        EXPECT_EQ(ExpenseReportsState::defaultTitle(t.month, t.year), s(t.title));

    ExpenseReport report = reportOf("x", 2025, 4);
    // The title has quotes and a colon of its own. The message puts it between quotes just as it
    // is, with no escaping.
    report.title = u"Trip: \"London\""_s;
    EXPECT_EQ(ExpenseReportsState::deleteMessage(report),
        u"Delete \"Trip: \"London\"\"? All expense items will be removed. This cannot be undone."_s);

    const std::vector<HelpSection> help = ExpenseReportsState::helpSections();
    ASSERT_EQ(help.size(), 5u);
    EXPECT_EQ(help[0].body,
        u"Tap + to create a new expense report. Choose the month, year and give it a title (e.g. "
        u"\"April Business Trip\")."_s);
    EXPECT_EQ(help[1].body,
        u"Reports move through three statuses: Draft → Submitted → Paid. Change the status from the ⋮ menu on the "
        u"report card or inside the report."_s);
    const FavouriteConfig favourite = ExpenseReportsState::favourite();
    EXPECT_EQ(favourite.id, u"expense_reports"_s);
    EXPECT_EQ(favourite.label, u"Expense Claims"_s);
    EXPECT_EQ(favourite.routeKey, u"expense_reports"_s);
    EXPECT_TRUE(favourite.params.isEmpty());
}

TEST_F(ExpenseReportsFlows, CreatingTrimsTheTitleFallsBackToTheDefaultAndOpensTheNewReport)
{
    RecordingBackend recorded;
    ExpenseReportsState state(recorded.backend());
    std::vector<Opened> opened;
    // One answer per dialog, taken from the front. The vector must not run out, as front() on an
    // empty one is undefined, so it is filled again before the fourth create.
    std::vector<std::optional<NewExpenseReportChoice>> answers {
        NewExpenseReportChoice {u"  Berlin trip  "_s, 3, 2024},
        NewExpenseReportChoice {u"   "_s, 2, 2023},
        std::nullopt,
    };
    ExpenseReportsPrompts prompts;
    prompts.createDialog = [&]() -> QCoro::Task<std::optional<NewExpenseReportChoice>> {
        std::optional<NewExpenseReportChoice> next = answers.front();
        answers.erase(answers.begin());
        co_return next;
    };
    prompts.openReport = [&](QString id, std::vector<ExpenseCategory> categories) {
        opened.push_back({std::move(id), std::move(categories)});
    };
    state.setPrompts(prompts);
    // Loaded before any create, because openReport passes on the categories the state holds at
    // that moment.
    await(state.loadCategories());

    await(state.createReport());
    await(state.createReport());
    // Cancelled: nothing is made, nothing opens.
    await(state.createReport());
    // "  Berlin trip  " loses its outer spaces. The blank title trims to nothing and becomes the
    // default for its own month and year, February 2023, not for the fixed present. The cancelled
    // third call leaves no entry.
    const std::vector<std::tuple<QString, int, int>> expected {
        {u"Berlin trip"_s, 2024, 3},
        {u"February 2023 Expenses"_s, 2023, 2},
    };
    EXPECT_EQ(recorded.created, expected);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].reportId, u"new-1"_s);
    EXPECT_EQ(opened[1].reportId, u"new-2"_s);
    EXPECT_EQ(opened[0].categories, ExpenseCategory::builtIn());

    // A refused create opens nothing and says nothing.
    recorded.failCreate = true;
    answers = {NewExpenseReportChoice {u"Refused"_s, 1, 2025}};
    // The refusal must stay inside createReport: an error that escaped would come out of this
    // await and fail the test.
    await(state.createReport());
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ExpenseReportsFlows, OnlyTheConfirmingButtonDeletesAndClosingCategoriesReadsThemAgain)
{
    RecordingBackend recorded;
    ExpenseReportsState state(recorded.backend());
    // The three ways a question can end: refused, closed without an answer, and confirmed. Only
    // the last may delete, so three questions lead to one deletion.
    std::vector<std::optional<bool>> answers {false, std::nullopt, true};
    QStringList asked;
    ExpenseReportsPrompts prompts;
    prompts.confirmDelete = [&](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        asked << title + u" | "_s + message;
        std::optional<bool> next = answers.front();
        answers.erase(answers.begin());
        co_return next;
    };
    int categoriesOpened = 0;
    prompts.openCategories = [&]() -> QCoro::Task<> {
        ++categoriesOpened;
        // What the categories screen stored before it closed.
        recorded.categories.resize(1);
        co_return;
    };
    state.setPrompts(prompts);

    const ExpenseReport report = reportOf("apr", 2025, 4);
    for (int i = 0; i < 3; ++i)
        await(state.confirmDelete(report));
    EXPECT_EQ(recorded.deleted, QStringList {u"apr"_s});
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], u"Delete report | Delete \"apr claim\"? All expense items will be removed. This cannot be undone."_s);

    await(state.loadCategories());
    EXPECT_EQ(state.categories().size(), 11u);
    await(state.manageCategories());
    EXPECT_EQ(categoriesOpened, 1);
    // One read from loadCategories and one after the categories screen closed.
    EXPECT_EQ(recorded.categoryReads, 2);
    ASSERT_EQ(state.categories().size(), 1u);
    EXPECT_EQ(state.categories()[0].id, u"hotel"_s);
}

TEST_F(ExpenseReportCreateDialogTest, TheTitleFollowsEveryMonthAndYearChoice)
{
    ExpenseReportCreateDialog dialog;
    EXPECT_EQ(dialog.title(), u"New Expense Report"_s);
    // April 2025 comes from the fixed clock, and the title is filled in before anything is chosen.
    EXPECT_EQ(dialog.titleField()->text(), u"April 2025 Expenses"_s);
    ASSERT_EQ(dialog.monthBox()->count(), 12);
    EXPECT_EQ(dialog.monthBox()->itemText(0), u"January"_s);
    EXPECT_EQ(dialog.monthBox()->itemText(11), u"December"_s);
    EXPECT_EQ(dialog.monthBox()->currentText(), u"April"_s);
    QStringList years;
    for (int i = 0; i < dialog.yearBox()->count(); ++i)
        years << dialog.yearBox()->itemText(i);
    // Five years, counting back from the fixed present. Index 0 is therefore 2025 and index 3,
    // used below, is 2022.
    EXPECT_EQ(years, (QStringList {u"2025"_s, u"2024"_s, u"2023"_s, u"2022"_s, u"2021"_s}));

    // A title of one's own goes when the month changes, and again when the
    // year does.
    dialog.titleField()->setText(u"My own title"_s);
    // Box positions count from 0, so index 2 is March. The change writes a new default title over
    // whatever was typed.
    dialog.monthBox()->setCurrentIndex(2);
    EXPECT_EQ(dialog.titleField()->text(), u"March 2025 Expenses"_s);
    dialog.titleField()->setText(u"Another"_s);
    dialog.yearBox()->setCurrentIndex(3);
    EXPECT_EQ(dialog.titleField()->text(), u"March 2022 Expenses"_s);
    // Months still to come may be chosen.
    dialog.yearBox()->setCurrentIndex(0);
    dialog.monthBox()->setCurrentIndex(11);
    // The month in the choice counts from 1, so index 11 comes out as 12.
    EXPECT_EQ(dialog.choice(), (NewExpenseReportChoice {u"December 2025 Expenses"_s, 12, 2025}));
}

TEST_F(ExpenseReportCreateDialogTest, CreateAnswersWhatTheFieldsHoldAndCancelAnswersNothing)
{
    // The responder acts in place of a person once the dialog is up. Casting to a reference throws
    // if some other dialog appears, so a wrong dialog cannot pass unnoticed.
    setAppDialogResponder([](AppDialog& d) {
        auto& dialog = dynamic_cast<ExpenseReportCreateDialog&>(d);
        // The month has to be chosen before the title is set, because changing it replaces the
        // title with the default.
        dialog.monthBox()->setCurrentIndex(0);
        dialog.titleField()->setText(u"  "_s);
        dialog.createButton()->click();
    });
    std::optional<NewExpenseReportChoice> answer = await(showExpenseReportCreateDialog(nullptr));
    // The dialog hands back the two spaces untouched. Trimming and the default title are left to
    // ExpenseReportsState::createReport.
    EXPECT_EQ(answer, (NewExpenseReportChoice {u"  "_s, 1, 2025}));

    setAppDialogResponder([](AppDialog& d) { dynamic_cast<ExpenseReportCreateDialog&>(d).cancelButton()->click(); });
    EXPECT_FALSE(await(showExpenseReportCreateDialog(nullptr)));
    // Dismissing without a button has to give the same empty answer as Cancel.
    setAppDialogResponder([](AppDialog& d) { d.dismiss(); });
    EXPECT_FALSE(await(showExpenseReportCreateDialog(nullptr)));
}

TEST_F(ExpenseReportsScreenView, TheFilterMenuTicksTheCurrentEntryAndTheIconShowsAFilterIsSet)
{
    ExpenseReportsScreen screen {ExpenseReportsBackend {}};
    // Set before show(), so that showing the screen does not start its reads. The list then holds
    // only what the test passes to applyReports.
    screen.setStartsOnShow(false);
    screen.resize(1000, 700);
    screen.show();
    EXPECT_EQ(screen.filterButton()->toolTip(), u"Filter by status"_s);
    EXPECT_EQ(screen.categoriesButton()->toolTip(), u"Manage categories"_s);
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Expense Claims"_s);

    // Each entry draws its own row through a QWidgetAction, so the tick is a label inside that
    // row. isVisibleTo is asked against the row because the menu itself is closed here.
    const auto entries = [&] {
        QStringList out;
        for (QAction* action : screen.filterMenu()->actions()) {
            auto* widgetAction = qobject_cast<QWidgetAction*>(action);
            const QLabel* tick = widgetAction->defaultWidget()->findChild<QLabel*>(u"expenseReportsFilterTick"_s);
            out << action->text() + (tick->isVisibleTo(widgetAction->defaultWidget()) ? u" ✓"_s : QString());
        }
        return out;
    };
    // Triggers the entry directly, without opening the menu. The keyboard path has its own test.
    const auto choose = [&](const QString& text) {
        for (QAction* action : screen.filterMenu()->actions())
            if (action->text() == text)
                action->trigger();
    };
    EXPECT_EQ(entries(), (QStringList {u"All reports ✓"_s, u"Draft"_s, u"Submitted"_s, u"Paid"_s}));
    EXPECT_EQ(screen.filterIconColour(), QColor(Qt::white));

    screen.state()->applyReports({reportOf("may", 2025, 5, ExpenseReportStatus::submitted), reportOf("apr", 2025, 4)});
    choose(u"Draft"_s);
    EXPECT_EQ(screen.state()->statusFilter(), ExpenseReportStatus::draft);
    EXPECT_EQ(entries(), (QStringList {u"All reports"_s, u"Draft ✓"_s, u"Submitted"_s, u"Paid"_s}));
    // The check only asks that the colour is no longer white, so the highlight colour may change
    // freely.
    EXPECT_NE(screen.filterIconColour(), QColor(Qt::white));
    ASSERT_EQ(screen.cards().size(), 1u);

    choose(u"Paid"_s);
    EXPECT_TRUE(screen.cards().empty());
    EXPECT_TRUE(screen.yearHeadings().isEmpty());
    // Reports exist but none is paid, so the screen shows neither cards nor the guide.
    EXPECT_FALSE(screen.guide()->isVisible());

    choose(u"All reports"_s);
    EXPECT_FALSE(screen.state()->statusFilter());
    EXPECT_EQ(entries(), (QStringList {u"All reports ✓"_s, u"Draft"_s, u"Submitted"_s, u"Paid"_s}));
    EXPECT_EQ(screen.filterIconColour(), QColor(Qt::white));
    EXPECT_EQ(screen.cards().size(), 2u);
}

TEST_F(ExpenseReportsScreenView, TheFilterMenuIsChosenFromTheKeyboard)
{
    ExpenseReportsScreen screen {ExpenseReportsBackend {}};
    screen.setStartsOnShow(false);
    screen.resize(1000, 700);
    screen.show();
    QMenu* menu = screen.filterMenu();
    // popup() returns at once, whereas exec() would block until the menu closed and the keys below
    // could not be sent.
    menu->popup(screen.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // Nothing is highlighted at first. The first Down reaches "All reports" and the second
    // "Draft", which Return then chooses.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen.state()->statusFilter().has_value(); }, 1000));
    EXPECT_EQ(screen.state()->statusFilter(), ExpenseReportStatus::draft);
}

TEST_F(ExpenseReportsScreenView, TheGuideGivesWayToYearSectionsOfCards)
{
    ExpenseReportsScreen screen {ExpenseReportsBackend {}};
    screen.setStartsOnShow(false);
    screen.resize(1000, 700);
    screen.show();
    const auto visibleTexts = [&] {
        QStringList texts;
        for (const QLabel* label : screen.findChildren<QLabel*>())
            if (label->isVisibleTo(&screen))
                texts << label->text();
        return texts;
    };
    EXPECT_TRUE(screen.guide()->isVisible());
    EXPECT_FALSE(screen.list()->isVisible());
    QStringList texts = visibleTexts();
    for (const char* text : {"How Expense Claims work", "Track, submit and manage your work expenses in one place.",
             "Create a Report", "Add Expenses", "Log Mileage", "Attach Receipts", "Submit & Track Payment"})
        EXPECT_TRUE(texts.contains(s(text))) << text;
    // This phrase is only part of a longer label, and contains() on a list matches whole entries.
    // The texts are therefore joined into one string and searched there.
    EXPECT_TRUE(texts.join(u'\n').contains(u"Tap the + button below to create your first one — give it a title"_s));
    EXPECT_EQ(screen.guideCreateButton()->text(), u"Create your first report"_s);
    EXPECT_TRUE(screen.addButton()->isVisible());

    screen.state()->applyReports({
        reportOf("apr25", 2025, 4, ExpenseReportStatus::paid),
        reportOf("apr25b", 2025, 4),
        reportOf("dec24", 2024, 12, ExpenseReportStatus::submitted),
    });
    // Gives queued work, such as layout and delayed deletion, a chance to run before the widgets
    // are examined.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.guide()->isVisible());
    EXPECT_EQ(screen.yearHeadings(), (QStringList {u"2025"_s, u"2024"_s}));
    const std::vector<Card*> cards = screen.cards();
    ASSERT_EQ(cards.size(), 3u);
    // Empty labels and the avatar are left out, so the expected lists hold just the title, the
    // month and the status.
    const auto cardTexts = [](const Card* card) {
        QStringList out;
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->objectName() != u"expenseReportAvatar"_s)
                out << label->text();
        return out;
    };
    EXPECT_EQ(cardTexts(cards[0]), (QStringList {u"apr25 claim"_s, u"April 2025"_s, u"Paid"_s}));
    EXPECT_EQ(cardTexts(cards[2]), (QStringList {u"dec24 claim"_s, u"December 2024"_s, u"Submitted"_s}));

    // The bin shows only with the pointer or the focus, and is always in
    // the card's menu.
    auto* bin = cards[1]->findChild<QToolButton*>(u"expenseReportDeleteButton"_s);
    ASSERT_NE(bin, nullptr);
    EXPECT_FALSE(bin->isVisible());
    // Focus stands in for the pointer, as the bin shows for either. It also marks the "apr25b"
    // card for the redraw check further down.
    cards[1]->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bin->isVisible());
    const std::vector<RowAction> actions = RowActions::of(cards[1])->actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text, u"Delete report"_s);
    EXPECT_TRUE(actions[0].destructive);

    // A delivery draws the cards anew; the focus stays with its report.
    screen.state()->applyReports({reportOf("may25", 2025, 5), reportOf("apr25", 2025, 4, ExpenseReportStatus::paid),
        reportOf("apr25b", 2025, 4)});
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.cards().size(), 3u);
    EXPECT_TRUE(screen.cards()[2]->hasFocus());
}

TEST_F(ExpenseReportsScreenView, ACardOpensItsReportAndItsBinAsksBeforeDeleting)
{
    RecordingBackend recorded;
    ExpenseReportsScreen screen {recorded.backend()};
    screen.setStartsOnShow(false);
    std::vector<Opened> opened;
    // Keeps the app's own prompts, so deleting goes through the real confirmation dialog. Only
    // opening a report is replaced, which records the call in place of showing another screen.
    ExpenseReportsPrompts prompts = defaultExpenseReportsPrompts(&screen);
    prompts.openReport = [&](QString id, std::vector<ExpenseCategory> categories) {
        opened.push_back({std::move(id), std::move(categories)});
    };
    screen.state()->setPrompts(prompts);
    screen.resize(1000, 700);
    screen.show();
    // The second built-in category alone, so "train" in the opened report can only have come from
    // the state's current list.
    screen.state()->applyCategories({ExpenseCategory::builtIn()[1]});
    screen.state()->applyReports({reportOf("apr", 2025, 4)});
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.cards().size(), 1u);

    QTest::keyClick(screen.cards()[0], Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].reportId, u"apr"_s);
    ASSERT_EQ(opened[0].categories.size(), 1u);
    EXPECT_EQ(opened[0].categories[0].id, u"train"_s);

    QString message;
    QString confirmText;
    setAppDialogResponder([&](AppDialog& dialog) {
        message = dialog.messageLabel()->text();
        confirmText = dialog.findChild<QPushButton*>(u"confirmButton"_s)->text();
        dialog.findChild<QPushButton*>(u"cancelButton"_s)->click();
    });
    screen.cards()[0]->findChild<QToolButton*>(u"expenseReportDeleteButton"_s)->click();
    // The responder fills in the message before it clicks Cancel, so a text here means that the
    // dialog appeared with its wording set.
    ASSERT_TRUE(waitUntil([&] { return !message.isEmpty(); }));
    EXPECT_EQ(message, u"Delete \"apr claim\"? All expense items will be removed. This cannot be undone."_s);
    EXPECT_EQ(confirmText, u"Delete"_s);
    // A deletion that should not happen gives no signal to wait for, so the test allows a short
    // time for one to turn up.
    QTest::qWait(50);
    EXPECT_TRUE(recorded.deleted.isEmpty());

    // The Delete key asks the same, and "Delete" deletes.
    setAppDialogResponder([](AppDialog& dialog) { dialog.findChild<QPushButton*>(u"confirmButton"_s)->click(); });
    QTest::keyClick(screen.cards()[0], Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return !recorded.deleted.isEmpty(); }));
    EXPECT_EQ(recorded.deleted, QStringList {u"apr"_s});
}

// Over a real local store, signed in.
class ExpenseReportsStore : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The clock is fixed before signing up, so the account and the reports made later share
        // the same present.
        Clock::setFixed(kReportsNow);
        signUp(s("me@example.com"));
    }
    void TearDown() override
    {
        // The responder and the clock are put back before the base fixture takes down its own
        // part, the reverse of the order in SetUp.
        setAppDialogResponder({});
        Clock::reset();
        AppFixture::TearDown();
    }

    // Reads the store directly, so a test can check what was saved and not just what the screen
    // shows.
    ExpenseRepository repository_;
};

TEST_F(ExpenseReportsStore, TheFirstReportTurnsTheGuideIntoTheListAndASecondOfTheSameMonthJoinsIt)
{
    // Made without a backend, so it works on the app's own store, and showing it starts the reads.
    ExpenseReportsScreen screen;
    std::vector<Opened> opened;
    ExpenseReportsPrompts prompts = defaultExpenseReportsPrompts(&screen);
    prompts.openReport = [&](QString id, std::vector<ExpenseCategory> categories) {
        opened.push_back({std::move(id), std::move(categories)});
    };
    screen.state()->setPrompts(prompts);
    screen.resize(1000, 700);
    screen.show();
    // The categories arrive in the background. Waiting for all eleven makes sure the first create
    // has the full list to pass to openReport.
    ASSERT_TRUE(waitUntil([&] { return screen.state()->categories().size() == 11; }));
    EXPECT_TRUE(screen.guide()->isVisible());

    // The month changed after a title was typed, then the title cleared.
    setAppDialogResponder([](AppDialog& d) {
        auto& dialog = dynamic_cast<ExpenseReportCreateDialog&>(d);
        dialog.titleField()->setText(u"Typed first"_s);
        // The month is changed after the title is typed, so "Typed first" is replaced by the March
        // default, which is what gets stored.
        dialog.monthBox()->setCurrentIndex(2);
        dialog.createButton()->click();
    });
    screen.guideCreateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.cards().size() == 1; }));
    EXPECT_FALSE(screen.guide()->isVisible());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].categories.size(), 11u);
    // Read back through the repository with the id that openReport was given, which shows that the
    // id belongs to a saved report.
    const std::optional<ExpenseReport> first = await(repository_.getReport(opened[0].reportId));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, u"March 2025 Expenses"_s);
    EXPECT_EQ(first->month, 3);
    EXPECT_EQ(first->year, 2025);

    setAppDialogResponder([](AppDialog& d) {
        auto& dialog = dynamic_cast<ExpenseReportCreateDialog&>(d);
        dialog.monthBox()->setCurrentIndex(2);
        // Here the title is blanked after the month is chosen, so the dialog returns only spaces
        // and the state supplies the March title. The two reports end up with the same title and
        // month, which the store has to accept.
        dialog.titleField()->setText(u"   "_s);
        dialog.createButton()->click();
    });
    screen.addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.cards().size() == 2; }));
    // Both reports are from 2025, so the second joins the existing year section and adds no
    // heading.
    EXPECT_EQ(screen.yearHeadings(), QStringList {u"2025"_s});
    for (const ExpenseReport& r : screen.state()->reports()) {
        EXPECT_EQ(r.title, u"March 2025 Expenses"_s);
        EXPECT_EQ(r.month, 3);
    }

    // Deleting takes the card away once the live list drops it.
    setAppDialogResponder([](AppDialog& dialog) { dialog.findChild<QPushButton*>(u"confirmButton"_s)->click(); });
    screen.cards()[0]->findChild<QToolButton*>(u"expenseReportDeleteButton"_s)->click();
    // The card goes only after the deletion has reached the store and come back through the live
    // list, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return screen.cards().size() == 1; }));
}

TEST_F(ExpenseReportsStore, AFailedCategoryReadLeavesTheListEmptyAndSaysNothing)
{
    setReadsFail(true);
    ExpenseReportsState state;
    state.start();
    // Failed reads leave nothing to watch for, so a fixed wait gives them time to finish before
    // the lists are checked.
    QTest::qWait(100);
    EXPECT_TRUE(state.categories().empty());
    EXPECT_TRUE(state.reports().empty());
    setReadsFail(false);
    // Loading again once reads work has to bring all eleven, so an earlier failure must not stick.
    await(state.loadCategories());
    EXPECT_EQ(state.categories().size(), 11u);
}

TEST_F(ExpenseReportsStore, ClosingCategoriesRightAfterAChangeReadsTheNewestList)
{
    ExpenseReportsState state;
    await(state.loadCategories());
    ASSERT_EQ(state.categories().size(), 11u);
    // The ids are noted before the change, so the final check can name the two switched categories
    // wherever they stand in the new list.
    const QString first = state.categories()[0].id;
    const QString second = state.categories()[1].id;
    ExpenseReportsPrompts prompts;
    prompts.openCategories = [this]() -> QCoro::Task<> {
        // A local of the coroutine, so it is destroyed when the coroutine ends, just as a closing
        // screen would be. The held writes must not depend on it still being there.
        ExpenseCategoriesState screen;
        co_await screen.load();
        // Two switches flipped and the screen closed while both writes are
        // still on their way.
        holdCommits();
        screen.toggleActive(0);
        screen.toggleActive(1);
        QTimer::singleShot(50, [this] { releaseCommits(); });
    };
    state.setPrompts(prompts);
    // The fresh read begins while both writes are still held, and its result must include them. A
    // read that returned the stored state too early would show all categories active.
    await(state.manageCategories());

    ASSERT_EQ(state.categories().size(), 11u);
    // Just the two switched categories may be inactive. Checking the others as well shows that
    // neither write undid the other or touched a third.
    for (const ExpenseCategory& category : state.categories())
        EXPECT_EQ(category.isActive, category.id != first && category.id != second) << category.id.toStdString();
}

} // namespace expense_reports_screen_test
