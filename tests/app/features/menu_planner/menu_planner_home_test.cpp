// The menu planner's home: the weeks it proposes, the create, duplicate and
// delete flows with their failures, and the cards following the live list.
#include "app/features/menu_planner/screens/menu_planner_home_screen.h"
#include "app/features/menu_planner/screens/menu_planner_home_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>
#include <QToolButton>

#include <ctime>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_planner_home_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

    // Local midnight of a calendar date, in whatever zone the process has when it is called.
    // Expected and stored dates are built the same way, so they compare equal in every zone.
    QDateTime day(int year, int month, int dayOfMonth) { return QDate(year, month, dayOfMonth).startOfDay(); }

    // A card's menu entry by name; a red entry is named by its row widget.
    QAction* menuEntry(QWidget* card, const QString& name)
    {
        // The search takes in all nested children of the card, so the entries of a menu owned by
        // its button are found too.
        for (QAction* action : card->findChildren<QAction*>()) {
            auto* row = qobject_cast<QWidgetAction*>(action);
            // A plain action makes the cast give null and is matched by its own name alone; a
            // widget action may also match through the widget it shows, which is where a red entry
            // carries its name.
            if (action->objectName() == name || (row && row->defaultWidget() && row->defaultWidget()->objectName() == name))
                return action;
        }
        // A non-fatal failure that prints the name sought, so the log tells which entry was
        // missing from the card.
        ADD_FAILURE() << name.toStdString();
        return nullptr;
    }

    // Sets just the four values the home screen's tests look at; the owner, the household and the
    // creation time keep the defaults of MealPlan.
    MealPlan plan(const QString& id, const QString& name, QDateTime start, QDateTime end)
    {
        MealPlan p;
        p.id = id;
        p.name = name;
        p.startDate = std::move(start);
        p.endDate = std::move(end);
        return p;
    }

    // The machine's zone for one test: the clock changes of Europe/London.
    class LondonTime {
    public:
        // The old value is taken in the initializer, before the body overwrites it. Local
        // QDateTime values built after this point are read as London time.
        LondonTime()
            : before_(qgetenv("TZ"))
        {
            qputenv("TZ", "Europe/London");
            // The C library keeps the zone it read last, so a changed TZ has to be announced with
            // tzset, here and again on the way back.
            tzset();
        }
        ~LondonTime()
        {
            // qgetenv gives a null array for a variable that was not set, and an empty but
            // non-null one for a variable set to nothing. Testing for null restores the first case
            // by removing TZ instead of leaving it empty.
            if (before_.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", before_);
            tzset();
        }

    private:
        QByteArray before_;
    };

    // What the screen's flows did: the backend's calls, the banners, the
    // plans opened; each write can be made to fail.
    struct Recorded {
        // One string list per call, in argument order: name, start, end for a creation; source id,
        // name, start, end for a copy. Lists of strings can be compared whole in a single
        // expectation.
        std::vector<QStringList> created, duplicated;
        QStringList deleted, banners;
        std::vector<MealPlan> opened;
        // Title and message of each confirmation dialog, noted by the fixture's responder before
        // it answers.
        std::vector<std::pair<QString, QString>> confirms;
        // Read at the moment of each call, so a test can flip it between two clicks on the same
        // dialog.
        bool failWrites = false;
    };

    // Dates are recorded as ISO text so that they fit in the string lists; the expectations pass
    // their own dates through the same function.
    QString text(const QDateTime& d) { return d.toString(Qt::ISODate); }

    // A backend without a store. Each lambda holds its own share of the record, so the record
    // lives as long as any of them. Each notes its call first and fails afterwards, which means
    // that failed writes count as calls in the tests' totals.
    MenuPlannerHomeBackend recordingBackend(std::shared_ptr<Recorded> r)
    {
        MenuPlannerHomeBackend backend;
        backend.createPlan = [r](QString name, QDateTime start, QDateTime end) -> QCoro::Task<QString> {
            r->created.push_back({name, text(start), text(end)});
            // Thrown inside a coroutine, the exception is kept in the task and reaches the caller
            // where it awaits the result, as an error of a real asynchronous write would. The
            // message ends up in the banner text.
            if (r->failWrites)
                throw std::runtime_error("the store is full");
            co_return u"new-plan"_s;
        };
        backend.duplicatePlan = [r](QString source, QString name, QDateTime start,
                                    QDateTime end) -> QCoro::Task<QString> {
            r->duplicated.push_back({source, name, text(start), text(end)});
            if (r->failWrites)
                throw std::runtime_error("Source plan not found");
            co_return u"copy-plan"_s;
        };
        // Without a value to return, the closing co_return is what makes this lambda a coroutine;
        // the throw alone would not.
        backend.deletePlan = [r](QString id) -> QCoro::Task<> {
            r->deleted << id;
            if (r->failWrites)
                throw std::runtime_error("the store is read-only");
            co_return;
        };
        return backend;
    }

    // The app's dialogs (answered by the test's responder), the banners and
    // the detail screen recorded.
    MenuPlannerHomePrompts recordingPrompts(QWidget* screen, std::shared_ptr<Recorded> r)
    {
        // Starts from the app's own prompts and replaces two of them, so the dates and
        // confirmation dialogs are the real ones and the tests press their real buttons.
        MenuPlannerHomePrompts prompts = defaultMenuPlannerHomePrompts(screen);
        prompts.showBanner = [r](BannerRequest request) { r->banners << request.text; };
        prompts.openPlan = [r](MealPlan p) { r->opened.push_back(std::move(p)); };
        return prompts;
    }

    class MenuPlannerHomeTest : public AppFixture {
    protected:
        // The fixed day, 9 March 2025, is the last day of its week. "This week" is therefore 3 to
        // 9 March and the week after it 10 to 16 March, the dates expected throughout the tests
        // below.
        void SetUp() override
        {
            AppFixture::SetUp();
            // Sunday afternoon.
            Clock::setFixed(QDateTime(QDate(2025, 3, 9), QTime(15, 30)));
        }
        void TearDown() override
        {
            // The responder holds a pointer to this fixture, so it is taken away before the
            // fixture goes. The base class is torn down last, the reverse of SetUp.
            setAppDialogResponder({});
            Clock::reset();
            AppFixture::TearDown();
        }

        // A screen fed by the test; its flows go to `recorded_`.
        std::unique_ptr<MenuPlannerHomeScreen> fedScreen(std::vector<MealPlan> plans = {})
        {
            // The backend is passed at construction, but the prompts need the screen itself and so
            // follow. The plans are applied by hand, once: a write recorded by the backend changes
            // no list, and the cards stay as they were fed.
            auto screen = std::make_unique<MenuPlannerHomeScreen>(recordingBackend(recorded_));
            screen->state()->setPrompts(recordingPrompts(screen.get(), recorded_));
            screen->setStartsOnShow(false);
            screen->resize(1000, 700);
            screen->show();
            screen->state()->applyPlans(std::move(plans));
            return screen;
        }

        // Answers each dates dialog with `onDates`; a confirmation dialog
        // is noted and answered with `confirmAnswer`.
        void respond(std::function<void(AppDialog&)> onDates, std::optional<bool> confirmAnswer = false)
        {
            // Dialogs are told apart by object name: "confirmDialog" is a confirmation, anything
            // else counts as a dates dialog. An answer of false finishes the confirmation with a
            // refusal, while no answer dismisses it, so both ways of backing out can be tested.
            setAppDialogResponder([this, onDates, confirmAnswer](AppDialog& dialog) {
                if (dialog.objectName() == u"confirmDialog"_s) {
                    recorded_->confirms.emplace_back(dialog.title(), dialog.messageLabel()->text());
                    if (confirmAnswer)
                        dialog.finishWith(*confirmAnswer);
                    else
                        dialog.dismiss();
                    return;
                }
                // Counted before the callback runs, so a test can wait for one more dialog than
                // before even when the callback closes it at once.
                ++datesDialogs_;
                if (onDates)
                    onDates(dialog);
            });
        }

        static QString field(AppDialog& dialog) { return dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->text(); }
        // Reads the label that shows a picked date, named after its button: "menuPlanStart" leads
        // to "menuPlanStartValue".
        static QString shown(AppDialog& dialog, const QString& button)
        {
            return dialog.findChild<QLabel*>(button + u"Value"_s)->text();
        }
        static void click(AppDialog& dialog, const QString& name) { dialog.findChild<QPushButton*>(name)->click(); }

        // Titles in the order in which the screen lists its cards, so comparing the result checks
        // the sorting as well as the content.
        static QStringList cardTitles(const MenuPlannerHomeScreen& screen)
        {
            QStringList out;
            for (Card* card : screen.cards())
                out << card->findChild<QLabel*>(u"cardTitle"_s)->text();
            return out;
        }

        // Shared with the backend and prompt lambdas, which keep it alive on their own account;
        // the tests change and read it through this member.
        std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
        int datesDialogs_ = 0;
    };

} // namespace

// Goes back by calendar days, not by hours. The autumn Sunday, 26 October 2025, has 25 hours: six
// times 24 hours before its 23:30 is 00:30 on Tuesday 21 October, while the right answer is Monday
// 20 October.
TEST(MenuPlannerHomeDatesTest, TheMondayOfAWeekIsItsLocalMidnightAcrossAYearEndAndTheClockChanges)
{
    // Must come before the table, whose local times are to be resolved with London's clock
    // changes.
    const LondonTime london;
    const struct {
        const char* what;
        QDateTime at;
        QDate monday;
    } cases[] = {
        {"a Monday itself", QDateTime(QDate(2025, 3, 3), QTime(0, 0)), QDate(2025, 3, 3)},
        {"a Sunday evening", QDateTime(QDate(2025, 3, 9), QTime(23, 59)), QDate(2025, 3, 3)},
        {"new year's day", QDateTime(QDate(2025, 1, 1), QTime(9, 0)), QDate(2024, 12, 30)},
        {"the first Sunday of the year", QDateTime(QDate(2025, 1, 5), QTime(12, 0)), QDate(2024, 12, 30)},
        {"the spring change's Sunday", QDateTime(QDate(2025, 3, 30), QTime(23, 30)), QDate(2025, 3, 24)},
        {"just after the spring change", QDateTime(QDate(2025, 4, 1), QTime(0, 30)), QDate(2025, 3, 31)},
        {"the autumn change's Sunday, its last hour", QDateTime(QDate(2025, 10, 26), QTime(23, 30)),
            QDate(2025, 10, 20)},
        {"the Monday after it", QDateTime(QDate(2025, 10, 27), QTime(0, 10)), QDate(2025, 10, 27)},
    };
    // Date and time are checked apart for a readable failure; the last comparison also takes in
    // the instant, so a midnight with the wrong offset from UTC would not pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime monday = MenuPlannerHomeState::mondayOf(c.at);
        EXPECT_EQ(monday.date(), c.monday);
        EXPECT_EQ(monday.time(), QTime(0, 0));
        EXPECT_EQ(monday, QDateTime(c.monday, QTime(0, 0)));
    }
}

// The day has no leading zero and the month is in its short form: 3 March gives "3 Mar". The name
// carries no year, even for a week that runs into the next one.
TEST(MenuPlannerHomeDatesTest, TheDefaultNameIsTheWeekOfItsShortDay)
{
    EXPECT_EQ(MenuPlannerHomeState::defaultName(day(2025, 3, 3)), u"Week of 3 Mar"_s);
    EXPECT_EQ(MenuPlannerHomeState::defaultName(day(2024, 12, 30)), u"Week of 30 Dec"_s);
    // The plan's name goes into the question as typed: its curly quotes stay inside the straight
    // ones. The dates play no part, so they are left null.
    EXPECT_EQ(MenuPlannerHomeState::deleteMessage(plan(u"p"_s, u"Sunday \u201croast\u201d"_s, {}, {})),
        u"Delete \"Sunday \u201croast\u201d\"? This cannot be undone."_s);
}

// The rows fit one rule: take the day after the plan's last day and go back to that week's Monday.
// Sunday 9 March leads to the 10th, already a Monday; Wednesday 12 March leads to Thursday the
// 13th and back to the 10th; 31 December 2025 leads to 1 January and back to 29 December. The copy
// lasts seven days whatever the plan's length.
TEST(MenuPlannerHomeDatesTest, ACopyGoesToTheWeekAfterThePlansLastDay)
{
    const struct {
        const char* what;
        QDateTime start, end;
        QDateTime copyStart, copyEnd;
        const char16_t* name;
    } cases[] = {
        {"a week ending on Sunday", day(2025, 3, 3), day(2025, 3, 9), day(2025, 3, 10), day(2025, 3, 16),
            u"Week of 10 Mar"},
        {"a plan ending on Wednesday", day(2025, 3, 3), day(2025, 3, 12), day(2025, 3, 10), day(2025, 3, 16),
            u"Week of 10 Mar"},
        {"a week ending on new year's eve", day(2025, 12, 25), day(2025, 12, 31), day(2025, 12, 29),
            day(2026, 1, 4), u"Week of 29 Dec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuPlanDatesDialogOptions options
            = MenuPlannerHomeState::duplicateDialogOptions(plan(u"p"_s, u"x"_s, c.start, c.end));
        EXPECT_EQ(options.title, u"Duplicate plan"_s);
        EXPECT_EQ(options.confirmText, u"Duplicate"_s);
        EXPECT_EQ(options.start, c.copyStart);
        EXPECT_EQ(options.end, c.copyEnd);
        // The proposed name comes from the copy's own first day; the source plan's name, "x", is
        // not carried over.
        EXPECT_EQ(options.name, QString::fromUtf16(c.name));
        // The dialog is gone before the copy is written, so a failed copy is reported by the
        // banner alone. Creating differs: there a failed write leaves the dialog open.
        EXPECT_TRUE(options.closeBeforeAction);
    }
}

TEST_F(MenuPlannerHomeTest, WithNoPlansBothButtonsOpenTheCreateDialogOnThisWeek)
{
    const auto screen = fedScreen();
    ASSERT_TRUE(screen->emptyState()->isVisible());
    EXPECT_NE(screen->emptyState()->findChild<QLabel*>(u"emptyTitle"_s), nullptr);
    EXPECT_EQ(screen->emptyState()->findChild<QLabel*>(u"emptyTitle"_s)->text(), u"No plans yet"_s);
    EXPECT_EQ(screen->emptyState()->findChild<QLabel*>(u"emptyHint"_s)->text(),
        u"Tap + to create your first meal plan"_s);
    EXPECT_EQ(screen->emptyCreateButton()->text(), u"Create plan"_s);
    EXPECT_EQ(screen->addButton()->toolTip(), u"New plan"_s);

    // Filled by the responder through a reference: title, name, start, end and confirm text of the
    // dialog just opened, which is then cancelled.
    QStringList seen;
    respond([&](AppDialog& dialog) {
        seen << dialog.title() << field(dialog) << shown(dialog, u"menuPlanStart"_s) << shown(dialog, u"menuPlanEnd"_s)
             << dialog.findChild<QPushButton*>(u"menuPlanConfirm"_s)->text();
        click(dialog, u"cancelButton"_s);
    });
    // The two buttons have different classes, so both are cast to their common base to share one
    // list.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(screen->addButton()),
             static_cast<QAbstractButton*>(screen->emptyCreateButton())}) {
        // Emptied before the click, so that the wait below ends on this button's dialog and not on
        // what the previous one left.
        seen.clear();
        button->click();
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
        EXPECT_EQ(seen,
            (QStringList {u"New meal plan"_s, u"Week of 3 Mar"_s, u"3 Mar 2025"_s, u"9 Mar 2025"_s, u"Create"_s}));
    }
    EXPECT_TRUE(recorded_->created.empty());
}

TEST_F(MenuPlannerHomeTest, CreatingWritesTheTrimmedNameAndOpensTheNewPlanAndAFailureKeepsTheDialog)
{
    const auto screen = fedScreen();
    // Turns null by itself when the dialog is deleted, which lets the test tell a dialog still
    // open from one that has gone.
    QPointer<AppDialog> open;
    respond([&](AppDialog& dialog) {
        open = &dialog;
        dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->setText(u"  Spring week  "_s);
        // Set before the confirm click below, so the first write of this dialog is the one that
        // fails.
        recorded_->failWrites = true;
        click(dialog, u"menuPlanConfirm"_s);
    });
    screen->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return recorded_->created.size() == 1; }));
    EXPECT_EQ(recorded_->banners, (QStringList {u"Error creating plan: the store is full"_s}));
    EXPECT_TRUE(recorded_->opened.empty());
    ASSERT_FALSE(open.isNull()) << "a failed write leaves the dialog open";
    // Trimming applies to the value sent to the backend; the field keeps what the user typed,
    // spaces included, ready for another try.
    EXPECT_EQ(field(*open), u"  Spring week  "_s);

    recorded_->failWrites = false;
    // The second try uses the same dialog, so the responder does not run again and failWrites
    // stays off. The failed call is still in the record, hence two entries, the good one at index
    // 1.
    click(*open, u"menuPlanConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return recorded_->opened.size() == 1; }));
    ASSERT_EQ(recorded_->created.size(), 2u);
    EXPECT_EQ(recorded_->created[1],
        (QStringList {u"Spring week"_s, text(day(2025, 3, 3)), text(day(2025, 3, 9))}));
    // The opened plan is put together from the id the backend returned and the values of the
    // dialog. No user is signed up in this test, so the owner is empty.
    const MealPlan& opened = recorded_->opened[0];
    EXPECT_EQ(opened.id, u"new-plan"_s);
    EXPECT_EQ(opened.ownerId, QString());
    EXPECT_EQ(opened.name, u"Spring week"_s);
    EXPECT_EQ(opened.startDate, day(2025, 3, 3));
    EXPECT_EQ(opened.endDate, day(2025, 3, 9));
    EXPECT_FALSE(opened.householdId);
    // An exact match is possible only because the fixture holds the clock still.
    EXPECT_EQ(opened.createdAt, Clock::now());
    EXPECT_TRUE(testing_support::deletedSoon(open));
}

TEST_F(MenuPlannerHomeTest, DuplicatingProposesTheNextWeekAndABlankNameCreatesNothing)
{
    const auto screen = fedScreen({plan(u"p1"_s, u"Week of 3 Mar"_s, day(2025, 3, 3), day(2025, 3, 9))});
    // Read by the responder through a reference, so each case can change the typed name without
    // installing a new responder.
    QString typed;
    QStringList proposed;
    respond([&](AppDialog& dialog) {
        proposed = {dialog.title(), field(dialog), shown(dialog, u"menuPlanStart"_s), shown(dialog, u"menuPlanEnd"_s)};
        dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->setText(typed);
        click(dialog, u"menuPlanConfirm"_s);
    });
    QMenu* menu = screen->cards().at(0)->findChild<QToolButton*>(u"cardMenuButton"_s)->menu();
    QStringList entries;
    // Separators are written as a dash, so one comparison covers the entries, their order and the
    // line that sets Delete apart.
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? u"—"_s : action->text());
    EXPECT_EQ(entries, (QStringList {u"Duplicate to next week"_s, u"—"_s, u"Delete"_s}));
    QAction* duplicate = menuEntry(screen->cards().at(0), u"duplicateEntry"_s);

    // `calls` and `opened` are running totals, because those records are never cleared between
    // cases: the failing copy makes the first call and the good one the second. Banners are
    // cleared, so that column holds only the case's own.
    const struct {
        const char* what;
        QString typed;
        bool fail;
        std::size_t calls;
        QStringList banners;
        std::size_t opened;
    } cases[] = {
        {"a blank name", u"   "_s, false, 0, {}, 0},
        {"a failing copy", u"Again"_s, true, 1, {u"Error duplicating plan: Source plan not found"_s}, 0},
        {"a copy", u" Again "_s, false, 2, {u"Plan duplicated with all meals"_s}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typed = c.typed;
        recorded_->failWrites = c.fail;
        recorded_->banners.clear();
        const int before = datesDialogs_;
        duplicate->trigger();
        ASSERT_TRUE(waitUntil([&] { return datesDialogs_ == before + 1; }));
        // Both buttons close the dialog: another may open at once.
        ASSERT_TRUE(waitUntil([&] { return recorded_->duplicated.size() == c.calls && recorded_->banners == c.banners; }))
            << recorded_->banners.join(u'|').toStdString();
        EXPECT_EQ(recorded_->opened.size(), c.opened);
        EXPECT_EQ(proposed, (QStringList {u"Duplicate plan"_s, u"Week of 10 Mar"_s, u"10 Mar 2025"_s, u"16 Mar 2025"_s}));
    }
    // The last call is the successful one: " Again " was trimmed, and the dates are those the
    // dialog proposed for the week after 3 to 9 March.
    EXPECT_EQ(recorded_->duplicated.back(),
        (QStringList {u"p1"_s, u"Again"_s, text(day(2025, 3, 10)), text(day(2025, 3, 16))}));
    EXPECT_EQ(recorded_->opened.at(0).id, u"copy-plan"_s);
    EXPECT_EQ(recorded_->opened.at(0).startDate, day(2025, 3, 10));
}

TEST_F(MenuPlannerHomeTest, DeletingAsksWithThePlansNameAndTheCardStaysUntilTheListDropsIt)
{
    const MealPlan roast = plan(u"p1"_s, u"Roast week"_s, day(2025, 3, 3), day(2025, 3, 9));
    const auto screen = fedScreen({roast, plan(u"p2"_s, u"Lent"_s, day(2025, 2, 24), day(2025, 3, 2))});
    // `deleted` runs on from case to case and includes the failing call, so the successful delete
    // shows "p1" twice. Cancelling and dismissing never reach the backend. A successful delete
    // shows no banner.
    const struct {
        const char* what;
        std::optional<bool> answer;
        bool fail;
        QStringList deleted;
        QStringList banners;
    } cases[] = {
        {"cancelled", false, false, {}, {}},
        {"dismissed", std::nullopt, false, {}, {}},
        {"a failing delete", true, true, {u"p1"_s}, {u"Error deleting plan: the store is read-only"_s}},
        {"deleted", true, false, {u"p1"_s, u"p1"_s}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        respond({}, c.answer);
        recorded_->failWrites = c.fail;
        recorded_->banners.clear();
        recorded_->confirms.clear();
        // The Delete key on the focused card stands in for the swipe.
        Card* card = screen->cards().at(0);
        // Key events belong to the card that has the focus, so it is given before the key is sent.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Delete);
        ASSERT_TRUE(waitUntil([&] { return recorded_->confirms.size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return recorded_->deleted == c.deleted; }));
        EXPECT_EQ(recorded_->confirms[0],
            std::make_pair(u"Delete plan"_s, u"Delete \"Roast week\"? This cannot be undone."_s));
        EXPECT_EQ(recorded_->banners, c.banners);
        // Holds even after the successful delete: the flow does not remove the card itself, and
        // this screen is fed no new list. The same two cards therefore serve all four cases.
        EXPECT_EQ(cardTitles(*screen), (QStringList {u"Roast week"_s, u"Lent"_s}));
    }
    // The menu's entry asks the same.
    respond({}, false);
    recorded_->confirms.clear();
    // Uses the second card, so the message proves that the question names the plan of the card
    // whose menu was used.
    menuEntry(screen->cards().at(1), u"deleteEntry"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return recorded_->confirms.size() == 1; }));
    EXPECT_EQ(recorded_->confirms[0].second, u"Delete \"Lent\"? This cannot be undone."_s);
}

TEST_F(MenuPlannerHomeTest, ClickingACardOpensItsPlanAndARightClickItsMenu)
{
    const MealPlan roast = plan(u"p1"_s, u"Roast week"_s, day(2025, 3, 3), day(2025, 3, 9));
    const auto screen = fedScreen({roast});
    Card* card = screen->cards().at(0);
    // Short dates without a year, joined by an en dash.
    EXPECT_EQ(card->findChild<QLabel*>(u"cardSubtitle"_s)->text(), u"3 Mar \u2013 9 Mar"_s);
    auto* menuButton = card->findChild<QToolButton*>(u"cardMenuButton"_s);
    EXPECT_FALSE(menuButton->isVisible()) << "the menu button comes with the pointer or the focus";
    // sendEvent delivers the event before it returns, so the open menu can be checked right after
    // it without waiting.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), card->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(card, &rightClick);
    ASSERT_NE(RowActions::of(card)->openMenu(), nullptr);
    // The right click opens the very menu object that the button holds, so both ways offer the
    // same entries.
    EXPECT_EQ(RowActions::of(card)->openMenu(), menuButton->menu());
    // Closed first, so that no popup is open when the card receives the left click.
    RowActions::of(card)->openMenu()->close();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, card->height() / 2));
    ASSERT_EQ(recorded_->opened.size(), 1u);
    EXPECT_EQ(recorded_->opened[0].id, u"p1"_s);
    EXPECT_EQ(recorded_->opened[0].name, u"Roast week"_s);
}

TEST_F(MenuPlannerHomeTest, TheCardsFollowTheUsersPlansInTheStoreLatestStartFirst)
{
    // Signing up comes before the screen exists, and the uid becomes the owner of the plans that
    // should appear.
    const QString me = signUp(u"cook@example.com"_s).uid;
    // The last day is found by adding six days to the date and taking its midnight, so a clock
    // change within the week cannot shift it.
    const auto planDoc = [](const QString& owner, const char* name, const QDateTime& start) {
        return Map {{u"ownerId"_s, owner}, {u"name"_s, QString::fromUtf8(name)},
            {u"startDate"_s, docstore::Timestamp::fromDateTime(start)},
            {u"endDate"_s, docstore::Timestamp::fromDateTime(start.date().addDays(6).startOfDay())}};
    };
    put(u"meal_plans/a"_s, planDoc(me, "Early March", day(2025, 3, 3)));
    // Starts on 17 March, later than the user's own plans, so it would head the list if plans of
    // other owners were let in.
    put(u"meal_plans/theirs"_s, planDoc(u"someone-else"_s, "Not mine", day(2025, 3, 17)));

    // Built without a recording backend and without plans applied by hand: the cards can only come
    // from the store.
    MenuPlannerHomeScreen screen;
    screen.resize(1000, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return cardTitles(screen) == QStringList {u"Early March"_s}; }));

    // Written while the screen is already showing. Its start, 10 March, is later than 3 March, so
    // it has to appear above the card that was there first.
    put(u"meal_plans/b"_s, planDoc(me, "Mid March", day(2025, 3, 10)));
    ASSERT_TRUE(waitUntil([&] { return cardTitles(screen) == (QStringList {u"Mid March"_s, u"Early March"_s}); }));
    EXPECT_FALSE(screen.emptyState()->isVisible());

    // Removing both plans also checks the way back: the empty state returns when the last card
    // goes.
    await(store().doc(u"meal_plans/a"_s).remove());
    await(store().doc(u"meal_plans/b"_s).remove());
    ASSERT_TRUE(waitUntil([&] { return screen.cards().empty(); }));
    EXPECT_TRUE(screen.emptyState()->isVisible());
}

TEST_F(MenuPlannerHomeTest, CreateDuplicateAndDeleteGoThroughTheStoreAndTheCardsFollow)
{
    signUp(u"cook@example.com"_s);
    MenuPlannerHomeScreen screen;
    // Only the prompts are replaced here; the writes go to the store. Opened plans are recorded,
    // which gives the test the ids the store handed out.
    screen.state()->setPrompts(recordingPrompts(&screen, recorded_));
    screen.resize(1000, 700);
    screen.show();
    // Captured by reference, so changing it before the next dialog is enough to give the copy its
    // own name.
    QString name = u"First week"_s;
    respond(
        [&](AppDialog& dialog) {
            dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->setText(name);
            click(dialog, u"menuPlanConfirm"_s);
        },
        true);

    screen.addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return cardTitles(screen) == QStringList {u"First week"_s}; }));
    ASSERT_EQ(recorded_->opened.size(), 1u);
    // The id of the opened plan leads to the stored document, which shows that the plan handed on
    // is the one that was written.
    const Map stored = read(u"meal_plans/"_s + recorded_->opened[0].id);
    EXPECT_EQ(stored.at(u"name"_s).toString(), u"First week"_s);

    name = u"Second week"_s;
    menuEntry(screen.cards().at(0), u"duplicateEntry"_s)->trigger();
    // The first plan covers 3 to 9 March, so its copy starts on the 10th and is listed first. That
    // is also why the card at index 0 is the one deleted below.
    ASSERT_TRUE(waitUntil([&] { return cardTitles(screen) == (QStringList {u"Second week"_s, u"First week"_s}); }));
    EXPECT_EQ(recorded_->banners, QStringList {u"Plan duplicated with all meals"_s});
    ASSERT_EQ(recorded_->opened.size(), 2u);
    EXPECT_EQ(recorded_->opened[1].startDate, day(2025, 3, 10));

    Card* second = screen.cards().at(0);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return cardTitles(screen) == QStringList {u"First week"_s}; }));
    // The card's absence is not enough: the copy's document must have left the store too.
    EXPECT_FALSE(exists(u"meal_plans/"_s + recorded_->opened[1].id));
}

} // namespace menu_planner_home_test
