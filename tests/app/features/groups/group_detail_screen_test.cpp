/*
 * Covers the audit tab's texts and the group detail screen as a whole. The tab tests need no
 * store: they pass in times, names and hand-made views. The screen tests write a group and two
 * users straight to the store, open the screen in a window, wait until its state is ready and then
 * look at widgets, the loaded view and the screens it pushed. Pushing is replaced by a recorder
 * whose result and side effect are set beforehand, which lets a test play a saved or an abandoned
 * form.
 */
#include "app/features/groups/screens/group_detail_screen.h"

#include "app/features/groups/group_detail_menu.h"
#include "app/features/groups/ledger/audit_tab.h"
#include "app/features/groups/ledger/expenses_tab.h"
#include "app/features/groups/ledger/expenses_tab_parts.h"
#include "app/features/groups/reports/pdf_report_picker.h"
#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/relative_time_ticker.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

TEST(AuditTabTexts, RelativeTimeAtItsBoundaries)
{
    // A fixed UTC time keeps the differences exact, with no daylight saving change in between.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        const char* text;
    };
    // Units are cut off, not rounded: 59 * 60 + 59 is 3599 seconds and still 59 minutes, and six
    // days and 23 hours is still "6d ago". The negative row is an activity stamped two minutes in
    // the future, as a clock that runs ahead would produce, and reads "just now".
    const Case cases[] = {
        {-120, "just now"},
        {0, "just now"},
        {59, "just now"},
        {61, "1m ago"},
        {59 * 60 + 59, "59m ago"},
        {3600, "1h ago"},
        {23 * 3600 + 59 * 60, "23h ago"},
        {24 * 3600, "1d ago"},
        {6 * 86400 + 23 * 3600, "6d ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuditTab::relativeTime(now.addSecs(-c.secondsAgo), now), s(c.text)) << c.secondsAgo;
    // From a week on, the month and the day, whatever the locale's order.
    const QString week = AuditTab::relativeTime(now.addDays(-7), now);
    // Seven days before 15 March is 8 March. The month name is taken from the same default locale,
    // so the check does not depend on the machine's language.
    EXPECT_TRUE(week.contains(s("8"))) << week.toStdString();
    EXPECT_TRUE(week.contains(QLocale().monthName(3, QLocale::ShortFormat))) << week.toStdString();
    EXPECT_FALSE(week.contains(s("ago")));
}

TEST(AuditTabTexts, TitlesNameTheActorOrSomeoneAndIconsFollowTheType)
{
    // "x" is left out on purpose and must become "Someone". "Chloe" is the beginning of "Chloe
    // Park", which tests that a name is matched in full.
    const QHash<QString, QString> names{{s("a"), s("Ana")}, {s("c"), s("Chloe Park")}, {s("cp"), s("Chloe")}};
    struct Case {
        ActivityType type;
        const char* actor;
        const char* description;
        const char* title;
    };
    // The normal title is the actor's name, a middle dot and the description. For "cp" the
    // description starts with "Chloe" but goes on with "Park", so the payer is another person and
    // the actor stays in front. For "x" the word "Someone" is only a fallback, so it does not
    // count as the payer's name either. An edited payment that does not begin with the actor's
    // name keeps the prefix as well.
    const Case cases[] = {
        {ActivityType::expenseAdded, "a", "\"Taxi\" · £12.00", "Ana · \"Taxi\" · £12.00"},
        {ActivityType::paymentDeleted, "x", "Removed a payment of 12.50", "Someone · Removed a payment of 12.50"},
        // A settlement names its payer: the one who recorded it is not named
        // a second time in front of it.
        {ActivityType::paymentAdded, "c", "Chloe Park paid Ana £150.00 via Bank Transfer",
            "Chloe Park paid Ana £150.00 via Bank Transfer"},
        // Someone else recording it, or a name that only begins the same,
        // still shows who did.
        {ActivityType::paymentAdded, "a", "Chloe Park paid Ana £150.00 via Cash",
            "Ana · Chloe Park paid Ana £150.00 via Cash"},
        {ActivityType::paymentAdded, "cp", "Chloe Park paid Ana £5.00 via Cash", "Chloe · Chloe Park paid Ana £5.00 via Cash"},
        {ActivityType::paymentAdded, "x", "Someone paid Ana £5.00 via Cash", "Someone · Someone paid Ana £5.00 via Cash"},
        {ActivityType::paymentAdded, "c", "Updated a payment of £4.00", "Chloe Park · Updated a payment of £4.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuditTab::titleFor(GroupActivity(s("1"), c.type, s(c.actor), s(c.description), {}), names), s(c.title));

    const std::pair<ActivityType, const char*> icons[] = {{ActivityType::expenseAdded, "add_circle_outline"},
        {ActivityType::expenseEdited, "edit"}, {ActivityType::expenseDeleted, "delete"},
        {ActivityType::paymentAdded, "payments"}, {ActivityType::paymentDeleted, "money_off"}};
    for (const auto& [type, name] : icons)
        EXPECT_EQ(AuditTab::iconNameFor(type), s(name));
}

TEST(AuditTabTexts, ShowsRowsNewestFirstOrSaysThereIsNoActivity)
{
    AuditTab tab;
    GroupLedgerView view;
    tab.setView(view);
    auto* empty = tab.findChild<QLabel*>(s("auditEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), s("No activity yet"));
    EXPECT_EQ(tab.findChild<QLabel*>(s("auditHeading"))->text(), s("Recent Activity"));

    view.names.insert(s("a"), s("Ana"));
    // 90 seconds lies in the middle of the second minute, so the moment that passes before the row
    // is drawn cannot change "1m ago". Actor "b" has no name in the view and is shown as
    // "Someone".
    view.visibleActivities = {GroupActivity(s("1"), ActivityType::paymentAdded, s("a"), s("Ana paid Ben £5.00 via Cash"),
                                  Clock::now().addSecs(-90)),
        GroupActivity(s("2"), ActivityType::expenseDeleted, s("b"), s("Deleted \"Old\""), Clock::now().addDays(-2))};
    tab.setView(view);
    // Widgets released with deleteLater() stay findable until their event is handled. Handling it
    // now keeps the old empty label out of the searches below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList titles;
    QStringList times;
    for (QWidget* row : tab.findChildren<QWidget*>(s("activityRow"))) {
        titles << row->findChild<QLabel*>(s("activityTitle"))->text();
        times << row->findChild<QLabel*>(s("activityTime"))->text();
    }
    EXPECT_EQ(titles, (QStringList{s("Ana paid Ben £5.00 via Cash"), s("Someone · Deleted \"Old\"")}));
    EXPECT_EQ(times, (QStringList{s("1m ago"), s("2d ago")}));
    EXPECT_EQ(tab.findChild<QLabel*>(s("auditEmpty")), nullptr);
}

TEST(AuditTabTexts, AgesMoveOnWhileTheTabStaysOpen)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The clock has to be fixed before the view is set, because the first text is worked out at
    // that point.
    Clock::setFixed(start);
    AuditTab tab;
    GroupLedgerView view;
    view.visibleActivities = {GroupActivity(s("1"), ActivityType::expenseAdded, s("a"), s("Added \"Taxi\""), start)};
    tab.setView(view);
    auto* time = tab.findChild<QLabel*>(s("activityTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), s("just now"));

    // The offsets count from the start and not from the previous step: 60 seconds, 3540 seconds
    // and 10800 seconds after it.
    const std::pair<int, const char*> steps[] = {{60, "1m ago"}, {59 * 60, "59m ago"}, {3 * 3600, "3h ago"}};
    for (const auto& [seconds, text] : steps) {
        Clock::setFixed(start.addSecs(seconds));
        // Ticks by hand, so the test does not wait for real time to pass.
        RelativeTimeTicker::instance().tickForTesting();
        EXPECT_EQ(time->text(), s(text)) << seconds;
    }
    // The same label object must still be there, which shows that the tick changed its text and
    // did not rebuild the list.
    EXPECT_EQ(tab.findChild<QLabel*>(s("activityTime")), time) << "the row itself stays";
    // The fixed time is shared by everything that asks Clock, so it must not leak into later
    // tests.
    Clock::reset();
}

// Gives the tests group g1 with two members: the signed-in account, its sole administrator, and
// ben, who exists only as a user document. Tests that need other rights or flags rewrite the group
// before they call open().
class GroupDetailScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ana@example.org")).uid;
        put(s("users/") + me_, fieldsOf(s("displayName"), s("Ana"), s("email"), s("ana@example.org")));
        put(s("users/ben"), fieldsOf(s("displayName"), s("Ben"), s("email"), s("ben@example.org")));
        docstore::Map group = fieldsOf(s("name"), s("Flat"), s("type"), s("home"), s("createdBy"), me_);
        group[s("members")] = fields::stringArray({me_, s("ben")});
        group[s("admins")] = fields::stringArray({me_});
        // The order counts: the first currency, GBP, is the one handed on as the base currency.
        group[s("currencies")] = fields::stringArray({s("GBP"), s("EUR")});
        group[s("defaultExchangeRates")] = docstore::Map{{s("EUR"), 0.85}};
        put(s("groups/g1"), group);
        BannerQueue::instance().attach(&window_);
    }
    void TearDown() override
    {
        // The screen is deleted by hand while the base fixture is still up, ahead of the window
        // that owns it. If no screen was opened the pointer is null and the delete does nothing.
        delete screen_.data();
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }
    // Opens the screen and returns once its first load is done, so callers can read
    // state()->view() directly. Changes to the stored group belong before this call.
    GroupDetailScreen& open(bool archived = false, int tab = 0)
    {
        screen_ = new GroupDetailScreen(GroupDetailArgs{s("g1"), s("Flat"), GroupType::home, archived, tab}, &window_);
        screen_->setPushScreen([this](QString screen, QVariantMap params) -> QCoro::Task<std::optional<QVariant>> {
            pushed_.emplace_back(screen, params);
            // The hook runs before the result is returned, so whatever it writes is already stored
            // when the screen decides whether to reload.
            if (onPush_)
                onPush_();
            const std::optional<QVariant> result = pushResult_;
            co_return result;
        });
        window_.resize(480, 800);
        window_.show();
        screen_->resize(480, 800);
        screen_->show();
        // ASSERT macros need a function that returns void, so this one is an EXPECT: a timeout is
        // reported, but the caller still gets the screen.
        EXPECT_TRUE(waitUntil([this] { return screen_->state()->status() == GroupDetailScreenState::Status::ready; }));
        return *screen_;
    }
    // Reads the actions on offer, in header order. A button that exists but is hidden for a
    // read-only group does not show up here, which the test of a group archived after its link was
    // made relies on.
    static QStringList toolTips(const GroupDetailScreen& screen)
    {
        QStringList out;
        for (QToolButton* b : screen.headerActions())
            out << b->toolTip();
        return out;
    }
    void addExpense(const char* title, double amount)
    {
        // The signed-in account pays and ben carries the whole amount. The ids are left empty; a
        // test that needs one reads it back from the loaded view.
        Expense e(QString(), s("g1"), s(title), amount, me_, QDateTime::currentDateTimeUtc());
        static_cast<void>(await(FirestoreExpenseRepository().addExpenseWithSplits(
            s("g1"), e, {ExpenseSplit(QString(), QString(), s("ben"), amount)})));
    }

    QString me_;
    QWidget window_;
    QPointer<GroupDetailScreen> screen_;
    std::vector<std::pair<QString, QVariantMap>> pushed_;
    // What a pushed screen returns: nullopt for no result, true or false for a form that was saved
    // or not.
    std::optional<QVariant> pushResult_;
    std::function<void()> onPush_;
};

TEST_F(GroupDetailScreenTest, AnActiveGroupOffersEveryActionAndStartsOnTheTabItWasOpenedOn)
{
    // Tab 2 is Settlements, counted from zero, so a screen that ignored the argument and stayed on
    // the first tab would fail.
    GroupDetailScreen& screen = open(false, 2);
    EXPECT_EQ(toolTips(screen), (QStringList{s("Spending summary"), s("Add expense"), s("Settle"), s("Export PDF"), s("More")}));
    EXPECT_EQ(screen.archivedStrip(), nullptr);
    ASSERT_EQ(screen.tabs()->count(), 4);
    QStringList titles;
    for (int i = 0; i < 4; ++i)
        titles << screen.tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{s("Expenses"), s("Balances"), s("Settlements"), s("Audit")}));
    EXPECT_EQ(screen.tabs()->currentIndex(), 2);
    EXPECT_TRUE(screen.tabs()->isVisible());
    EXPECT_EQ(screen.header()->titleLabel()->text(), s("Flat"));

    GroupDetailMenu* menu = screen.makeMenu();
    QStringList values;
    for (const GroupDetailMenuEntry& e : menu->entries())
        values << e.value;
    EXPECT_EQ(values, (QStringList{s("manage_members"), s("categories"), s("archive"), s("delete")}));
}

TEST_F(GroupDetailScreenTest, AnArchivedGroupIsReadOnly)
{
    // The stored group has no archived flag here. The argument alone makes the screen read-only,
    // and the loaded settings report it as archived too.
    GroupDetailScreen& screen = open(true);
    EXPECT_EQ(toolTips(screen), (QStringList{s("Spending summary"), s("Export PDF"), s("More")}));
    ASSERT_NE(screen.archivedStrip(), nullptr);
    EXPECT_TRUE(screen.archivedStrip()->isVisible());
    EXPECT_EQ(screen.archivedStrip()->findChild<QLabel*>(s("archivedText"))->text(), s("This group is archived (read-only)"));
    QStringList values;
    for (const GroupDetailMenuEntry& e : screen.makeMenu()->entries())
        values << e.value;
    EXPECT_EQ(values, QStringList{s("unarchive")});
    EXPECT_EQ(screen.tabs()->currentIndex(), 0);
    EXPECT_TRUE(screen.state()->view()->settings.isArchived);
}

// A favourite or link made before the group was archived opens it as
// active: the group document decides once it is read.
TEST_F(GroupDetailScreenTest, AGroupArchivedSinceItsLinkWasMadeIsReadOnlyOnceLoaded)
{
    // The document is read, changed and written back whole, so members, administrators and
    // currencies stay as they were.
    docstore::Map group = read(s("groups/g1"));
    group[s("archived")] = true;
    put(s("groups/g1"), group);
    GroupDetailScreen& screen = open(/*archived=*/false);
    EXPECT_TRUE(screen.readOnly());
    EXPECT_EQ(toolTips(screen), (QStringList{s("Spending summary"), s("Export PDF"), s("More")}));
    // The screen was opened as active, so the two buttons exist; loading has to hide them.
    EXPECT_FALSE(screen.findChild<QToolButton*>(s("addExpenseAction"))->isVisible());
    EXPECT_FALSE(screen.findChild<QToolButton*>(s("settleAction"))->isVisible());
    ASSERT_NE(screen.archivedStrip(), nullptr);
    EXPECT_TRUE(screen.archivedStrip()->isVisible());
    QStringList values;
    for (const GroupDetailMenuEntry& e : screen.makeMenu()->entries())
        values << e.value;
    EXPECT_EQ(values, QStringList{s("unarchive")});
    // Calls the action directly, past the hidden button, to show that the action itself refuses on
    // a read-only group.
    await(screen.openAddExpense());
    EXPECT_TRUE(pushed_.empty());
}

// A member who is not an administrator sees in the summary what the tabs
// show them: not another member's private expense, nor its shares.
TEST_F(GroupDetailScreenTest, TheSpendingSummaryGetsOnlyWhatTheMemberMaySee)
{
    docstore::Map group = read(s("groups/g1"));
    // Makes ben the sole administrator, which leaves the signed-in account a plain member.
    group[s("admins")] = fields::stringArray({s("ben")});
    put(s("groups/g1"), group);
    addExpense("Dinner", 30);
    Expense secret(QString(), s("g1"), s("Ben's gift"), 80, s("ben"), QDateTime::currentDateTimeUtc());
    secret.isPrivate = true;
    static_cast<void>(await(FirestoreExpenseRepository().addExpenseWithSplits(
        s("g1"), secret, {ExpenseSplit(QString(), QString(), s("ben"), 80)})));

    GroupDetailScreen& screen = open();
    ASSERT_FALSE(screen.state()->view()->admin);
    // The full data keeps the private expense, since balances would be wrong without it. Filtering
    // is left to what is shown or handed on, so the summary must not simply be given this list.
    ASSERT_EQ(screen.state()->view()->data.expenses.size(), 2u) << "the balances count both";
    await(screen.openSpendingSummary());
    ASSERT_EQ(pushed_.size(), 1u);
    EXPECT_EQ(pushed_[0].first, screens::kSpendingSummary);
    QStringList titles;
    for (const QVariant& e : pushed_[0].second.value(s("expenses")).toList())
        titles << e.toMap().value(s("title")).toString();
    EXPECT_EQ(titles, QStringList{s("Dinner")});
    QStringList sharers;
    for (const QVariant& split : pushed_[0].second.value(s("splits")).toList())
        sharers << split.toMap().value(s("userId")).toString();
    EXPECT_EQ(sharers, QStringList{s("ben")}) << "only Dinner's share";
    // Both expenses are shared by ben alone, so the user id cannot tell their splits apart. The
    // amount can: 30 belongs to Dinner, 80 would be the private gift.
    EXPECT_EQ(pushed_[0].second.value(s("splits")).toList().value(0).toMap().value(s("shareAmount")).toDouble(), 30);
}

TEST_F(GroupDetailScreenTest, AddExpenseHandsOverTheGroupAndReloadsOnlyWhenSaved)
{
    GroupDetailScreen& screen = open();
    ASSERT_EQ(screen.state()->view()->data.expenses.size(), 0u);
    QToolButton* add = screen.findChild<QToolButton*>(s("addExpenseAction"));
    ASSERT_NE(add, nullptr);

    // Closed without saving: nothing is read again. (The screen's own
    // trigger only: following the store would show the write.)
    screen.state()->liveReload()->clear();
    pushResult_ = QVariant(false);
    // The expense is written while the form is open, so a reload made in spite of the false result
    // would show up as a count of one.
    onPush_ = [this] { addExpense("Unseen", 5); };
    add->click();
    ASSERT_TRUE(waitUntil([this] { return pushed_.size() == 1; }));
    // Lets a reload that should not happen get under way before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.state()->view()->data.expenses.size(), 0u);

    // These names refer into pushed_, so they are read before the second click, whose push may
    // move the vector's storage.
    const auto& [name, params] = pushed_.front();
    EXPECT_EQ(name, screens::kAddExpense);
    EXPECT_EQ(params.value(s("groupId")).toString(), s("g1"));
    EXPECT_EQ(params.value(s("type")).toString(), s("home"));
    EXPECT_EQ(params.value(s("groupName")).toString(), s("Flat"));
    EXPECT_EQ(params.value(s("currencies")).toStringList(), (QStringList{s("GBP"), s("EUR")}));
    EXPECT_DOUBLE_EQ(params.value(s("exchangeRates")).toMap().value(s("EUR")).toDouble(), 0.85);
    EXPECT_EQ(params.value(s("baseCurrency")).toString(), s("GBP"));

    pushResult_ = QVariant(true);
    onPush_ = [this] { addExpense("Taxi", 12); };
    add->click();
    // Two, not one: the reload also brings in "Unseen", which was stored during the first push.
    // The view is checked for null because this polls while a load may be running.
    ASSERT_TRUE(waitUntil([&] {
        const GroupLedgerView* view = screen.state()->view();
        return view && view->data.expenses.size() == 2;
    }));
}

TEST_F(GroupDetailScreenTest, AFailedLoadShowsTheErrorInPlaceOfTheTabs)
{
    // Reads must fail before the screen exists, because its first load is the one under test.
    // open() cannot be used, as it waits for the ready state.
    setReadsFail(true);
    screen_ = new GroupDetailScreen(GroupDetailArgs{s("g1"), s("Flat"), GroupType::home, false, 0}, &window_);
    window_.show();
    screen_->show();
    ASSERT_TRUE(waitUntil([this] { return screen_->state()->status() == GroupDetailScreenState::Status::failed; }));
    EXPECT_TRUE(screen_->errorLabel()->isVisible());
    EXPECT_TRUE(screen_->errorLabel()->text().startsWith(s("Error: ")));
    EXPECT_FALSE(screen_->tabs()->isVisible());

    // The next trigger tries again.
    setReadsFail(false);
    screen_->state()->reload();
    // Recovering has to bring back the tabs that the error replaced, on the same screen object.
    ASSERT_TRUE(waitUntil([this] { return screen_->state()->status() == GroupDetailScreenState::Status::ready; }));
    EXPECT_TRUE(screen_->tabs()->isVisible());
}

TEST_F(GroupDetailScreenTest, HeaderCarriesTheHelpAndTheFavouriteOfTheGroup)
{
    const std::vector<HelpSection> help = GroupDetailScreen::helpSections();
    QStringList titles;
    for (const HelpSection& h : help)
        titles << h.title;
    EXPECT_EQ(titles, (QStringList{s("Adding an Expense"), s("Recording Payments"), s("Viewing Balances"),
                          s("Settlement Mode"), s("Rounding Policy"), s("Receipt Scanning"), s("Settling with PayPal"),
                          s("PayPal Email — Recipient Not Set"), s("PayPal Email — Auto Pre-filled")}));
    // Two blank lines make three paragraphs: the opening sentence and two more, the first of them
    // on the Optimised mode. Index 3 follows the order of the titles checked above.
    EXPECT_EQ(help[3].body.split(s("\n\n")).size(), 3);
    EXPECT_TRUE(help[3].body.startsWith(s("The Settlements tab offers two modes.\n\nOptimised — nets")));
    EXPECT_TRUE(help[6].body.startsWith(s("“Pay with PayPal” is only visible when you are the person who owes money")));

    // Built from the arguments alone, with no screen open.
    const FavouriteConfig fav
        = GroupDetailScreen::favouriteFor(GroupDetailArgs{s("g1"), s("Flat"), GroupType::trip, true, 3});
    // The id joins the route key and the group id with a colon, so two groups get different
    // favourites although they share a route.
    EXPECT_EQ(fav.id, s("group_detail:g1"));
    EXPECT_EQ(fav.label, s("Flat"));
    EXPECT_EQ(fav.routeKey, s("group_detail"));
    EXPECT_EQ(fav.parentRouteKey, s("group_list"));
    EXPECT_EQ(fav.params.value(s("type")), s("trip"));
    // The parameters are kept as text, so the flag becomes "true". It records the state when the
    // favourite was made, and a later load of the group may turn the screen read-only anyway.
    EXPECT_EQ(fav.params.value(s("archived")), s("true"));
    EXPECT_EQ(fav.params.value(s("id")), s("g1"));
    EXPECT_EQ(fav.params.value(s("name")), s("Flat"));
}

TEST_F(GroupDetailScreenTest, TheAuditTabShowsTheTwentyNewestEntries)
{
    const ActivityRepository activity(s("g1"));
    // Two entries more than the tab shows, so a missing limit would give 22 rows.
    for (int i = 0; i < 22; ++i)
        static_cast<void>(await(activity.addActivity(
            GroupActivity(QString(), ActivityType::expenseAdded, me_, s("entry ") + QString::number(i), {}))));
    GroupDetailScreen& screen = open(false, 3);
    EXPECT_EQ(screen.auditTab()->findChildren<QWidget*>(s("activityRow")).size(), 20);
    EXPECT_TRUE(screen.auditTab()->isVisible());
}

TEST_F(GroupDetailScreenTest, PickingExpensesPutsTheirBarInPlaceOfTheHeader)
{
    addExpense("Taxi", 12);
    GroupDetailScreen& screen = open();
    // Stops here if the list is empty, since front() on an empty vector is undefined. The id is
    // then copied, so it stays valid if the view is replaced.
    ASSERT_EQ(screen.state()->view()->visibleExpenses.size(), 1u);
    const QString id = screen.state()->view()->visibleExpenses.front().id;
    // Entering the mode already selects this expense, which is why the single toggle below
    // deselects it and leaves nothing picked.
    screen.expensesTab()->enterSelectionMode(id);
    EXPECT_FALSE(screen.header()->isVisible());
    EXPECT_TRUE(screen.expensesTab()->selectionBar()->isVisible());
    // Deselecting the last one ends it.
    screen.expensesTab()->toggleExpenseSelection(id);
    EXPECT_TRUE(screen.header()->isVisible());
    EXPECT_FALSE(screen.expensesTab()->selectionBar()->isVisible());
}

TEST_F(GroupDetailScreenTest, ExportPdfPreselectsTheReportOfTheTabShown)
{
    // Tab 3 is Audit, and the picker is expected to open with the audit report chosen.
    GroupDetailScreen& screen = open(false, 3);
    screen.findChild<QToolButton*>(s("exportPdfAction"))->click();
    // The picker does not have to exist as soon as the click returns, so the test waits for it to
    // appear under the window.
    ASSERT_TRUE(waitUntil([this] { return window_.findChild<PdfReportPicker*>() != nullptr; }));
    auto* picker = window_.findChild<PdfReportPicker*>();
    EXPECT_EQ(picker->state().selectedMode(), PdfExportMode::audit);
    // Dismissed: nothing is exported.
    BottomSheet::of(picker)->dismiss();
    // Waits until the picker is destroyed and not just hidden, so the flow has seen the dismissal
    // before the banner check. An export that went ahead, or failed, could otherwise report later.
    ASSERT_TRUE(waitUntil([this] { return window_.findChild<PdfReportPicker*>() == nullptr; }));
    EXPECT_EQ(BannerQueue::instance().current(), nullptr);
}

} // namespace
