// The name-and-dates dialog of the plans: what its pickers offer, how a new
// start drags the end along, and when its confirm button closes it.
#include "app/features/menu_planner/widgets/menu_plan_dates_dialog.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_plan_dates_dialog_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

    // The first valid moment of the day in local time, which is not 00:00 where a clock change
    // skips midnight.
    QDateTime day(int year, int month, int dayOfMonth) { return QDate(year, month, dayOfMonth).startOfDay(); }

    // What a picker offered when it opened.
    struct PickerSeen {
        // `initial` is the day the calendar had selected before the test made its choice.
        QDate first, last, initial;
    };

    // Answers dialogs from code. respond() installs one responder that receives the dates dialog
    // and also the pickers opened from it, so a click on a date button inside `onDates` leads back
    // into the same responder before the test reads the labels.
    class MenuPlanDatesDialogTest : public testing::Test {
    protected:
        // The responder holds `this` and, through `onDates` and `pick`, references to a test's
        // local variables, so it must not stay installed after the test.
        void TearDown() override { setAppDialogResponder({}); }

        // Answers the dates dialog with `onDates` and each picker with
        // `pick` (empty: cancel), noting what the picker offered.
        void respond(std::function<void(AppDialog&)> onDates, std::function<std::optional<QDate>()> pick = {})
        {
            // Both functions are captured by value because the responder is called after respond()
            // has returned.
            setAppDialogResponder([this, onDates, pick](AppDialog& dialog) {
                // The object name tells a picker from the dates dialog. What the picker offers is
                // noted before it is answered, so cancelled pickers are counted in `pickers_` too.
                if (dialog.objectName() == u"datePickerDialog"_s) {
                    auto* calendar = dialog.findChild<QCalendarWidget*>();
                    pickers_.push_back({calendar->minimumDate(), calendar->maximumDate(), calendar->selectedDate()});
                    const std::optional<QDate> chosen = pick ? pick() : std::nullopt;
                    if (!chosen) {
                        dialog.dismiss();
                        return;
                    }
                    calendar->setSelectedDate(*chosen);
                    dialog.findChild<QPushButton*>(u"confirmButton"_s)->click();
                    return;
                }
                dates_ = &dialog;
                // Reset for each dates dialog, since a test may open several in a loop.
                closed_ = false;
                // QDialog emits finished() whether it is accepted or rejected, so `closed_` says
                // that the dialog has closed, not how.
                QObject::connect(&dialog, &QDialog::finished, [this] { closed_ = true; });
                if (onDates)
                    onDates(dialog);
            });
        }

        // The label carries the button's name with "Value" added: for "menuPlanStart" it is
        // "menuPlanStartValue".
        static QString shown(AppDialog& dialog, const QString& button)
        {
            return dialog.findChild<QLabel*>(button + u"Value"_s)->text();
        }
        static void click(AppDialog& dialog, const QString& name) { dialog.findChild<QPushButton*>(name)->click(); }

        QPointer<AppDialog> dates_;
        bool closed_ = false;
        // In the order in which the pickers were opened.
        std::vector<PickerSeen> pickers_;
    };

} // namespace

TEST(MenuPlanDatesFormTest, ANewStartPastTheEndMovesTheEndAWeekOnAndAnEarlierOneKeepsIt)
{
    // The old plan runs from 3 to 9 March. A start on 12 March lies past the end, so the end
    // becomes 12 + 6 = 18 March, seven days in all. A start on 9 March is not past it, so the end
    // stays and the plan lasts one day. The last case shows that the moved end may leave the
    // pickers' range: 31 December 2100 plus six days is 6 January 2101.
    const struct {
        const char* what;
        QDate picked;
        QDateTime start, end;
    } cases[] = {
        {"after the end", QDate(2025, 3, 12), day(2025, 3, 12), day(2025, 3, 18)},
        {"on the end", QDate(2025, 3, 9), day(2025, 3, 9), day(2025, 3, 9)},
        {"before the end", QDate(2025, 3, 5), day(2025, 3, 5), day(2025, 3, 9)},
        {"before the old start", QDate(2025, 2, 24), day(2025, 2, 24), day(2025, 3, 9)},
        {"a week reaching past the last day", QDate(2100, 12, 31), day(2100, 12, 31), day(2101, 1, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuPlanDatesForm form(u"Week of 3 Mar"_s, day(2025, 3, 3), day(2025, 3, 9));
        form.pickStart(c.picked);
        EXPECT_EQ(form.start(), c.start);
        EXPECT_EQ(form.end(), c.end);
    }
}

TEST(MenuPlanDatesFormTest, TheEndNeverFallsBeforeTheStartAndMayBeTheSameDay)
{
    MenuPlanDatesForm form(u"x"_s, day(2025, 3, 3), day(2025, 3, 9));
    EXPECT_EQ(form.endPickerFirst(), QDate(2025, 3, 3));
    form.pickEnd(QDate(2025, 3, 3));
    EXPECT_EQ(form.end(), day(2025, 3, 3));
    // 1 March lies before the start on 3 March, so the end remains on 3 March.
    form.pickEnd(QDate(2025, 3, 1));
    EXPECT_EQ(form.end(), day(2025, 3, 3));
    // The end is on 3 March by now, so this start moves it to 26 March, and the end picker opens
    // there.
    form.pickStart(QDate(2025, 3, 20));
    EXPECT_EQ(form.endPickerFirst(), QDate(2025, 3, 20));
    EXPECT_EQ(form.endPickerInitial(), QDate(2025, 3, 26));
}

TEST(MenuPlanDatesFormTest, ThePickersReachTheEndOf2100AndOpenInsideTheirRange)
{
    // Days outside 1 January 2020 to 31 December 2100 are drawn to the nearer bound. A start on 5
    // January 2101 opens at 31 December 2100, and one on 30 December 2019 opens at 1 January 2020.
    // The end picker begins at the start after this adjustment, while an end on 5 January 2020 is
    // already inside and is kept.
    const struct {
        const char* what;
        QDateTime start, end;
        QDate startInitial, endFirst, endInitial;
    } cases[] = {
        {"an ordinary week", day(2025, 3, 3), day(2025, 3, 9), QDate(2025, 3, 3), QDate(2025, 3, 3), QDate(2025, 3, 9)},
        {"a plan in 2099", day(2099, 6, 1), day(2099, 6, 7), QDate(2099, 6, 1), QDate(2099, 6, 1), QDate(2099, 6, 7)},
        {"a plan past the range", day(2101, 1, 5), day(2101, 1, 11), QDate(2100, 12, 31), QDate(2100, 12, 31),
            QDate(2100, 12, 31)},
        {"a plan before it", day(2019, 12, 30), day(2020, 1, 5), QDate(2020, 1, 1), QDate(2020, 1, 1),
            QDate(2020, 1, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuPlanDatesForm form(u"x"_s, c.start, c.end);
        EXPECT_EQ(form.startPickerFirst(), QDate(2020, 1, 1));
        EXPECT_EQ(form.startPickerLast(), QDate(2100, 12, 31));
        EXPECT_EQ(form.endPickerLast(), QDate(2100, 12, 31));
        EXPECT_EQ(form.startPickerInitial(), c.startInitial);
        EXPECT_EQ(form.endPickerFirst(), c.endFirst);
        EXPECT_EQ(form.endPickerInitial(), c.endInitial);
    }
}

TEST(MenuPlanDatesFormTest, TheDateButtonReadsDayMonthAndYearInEnglishWhateverTheLanguage)
{
    // A default-constructed QLocale is a copy of the current default, so this saves what the last
    // line puts back. The default applies to the whole process, and later tests would otherwise
    // run in German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MenuPlanDatesForm::dateButtonText(day(2025, 3, 3)), u"3 Mar 2025"_s);
    EXPECT_EQ(MenuPlanDatesForm::dateButtonText(day(2100, 12, 31)), u"31 Dec 2100"_s);
    // An invalid date gives an empty text.
    EXPECT_EQ(MenuPlanDatesForm::dateButtonText(QDateTime()), QString());
    QLocale::setDefault(before);
}

TEST_F(MenuPlanDatesDialogTest, ThePickersOfferWhatTheRulesSayAndTheButtonsShowThePicks)
{
    // Each picker takes the next date from the front, and once the list is empty a picker is
    // cancelled.
    std::vector<QDate> picks = {QDate(2025, 3, 12), QDate(2025, 3, 14)};
    QStringList afterStart, afterEnd;
    respond(
        [&](AppDialog& dialog) {
            EXPECT_EQ(dialog.title(), u"New meal plan"_s);
            EXPECT_EQ(dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->text(), u"Week of 3 Mar"_s);
            EXPECT_EQ(shown(dialog, u"menuPlanStart"_s), u"3 Mar 2025"_s);
            EXPECT_EQ(shown(dialog, u"menuPlanEnd"_s), u"9 Mar 2025"_s);
            click(dialog, u"menuPlanStart"_s);
            afterStart = {shown(dialog, u"menuPlanStart"_s), shown(dialog, u"menuPlanEnd"_s)};
            click(dialog, u"menuPlanEnd"_s);
            afterEnd = {shown(dialog, u"menuPlanStart"_s), shown(dialog, u"menuPlanEnd"_s)};
            // A cancelled picker changes nothing.
            picks.clear();
            click(dialog, u"menuPlanStart"_s);
            click(dialog, u"cancelButton"_s);
        },
        [&]() -> std::optional<QDate> {
            if (picks.empty())
                return std::nullopt;
            const QDate next = picks.front();
            picks.erase(picks.begin());
            return next;
        });
    // The action is left empty because this dialog is cancelled and never gets to call it.
    MenuPlanDatesDialogOptions options {u"New meal plan"_s, u"Create"_s, u"Week of 3 Mar"_s, day(2025, 3, 3),
        day(2025, 3, 9), {}};
    EXPECT_FALSE(await(showMenuPlanDatesDialog(options)));

    ASSERT_EQ(pickers_.size(), 3u);
    EXPECT_EQ(pickers_[0].first, QDate(2020, 1, 1));
    EXPECT_EQ(pickers_[0].last, QDate(2100, 12, 31));
    EXPECT_EQ(pickers_[0].initial, QDate(2025, 3, 3));
    EXPECT_EQ(afterStart, (QStringList {u"12 Mar 2025"_s, u"18 Mar 2025"_s}));
    // The second picker was opened after the start had moved to 12 March, so it begins there and
    // opens on the end that moved along, 18 March.
    EXPECT_EQ(pickers_[1].first, QDate(2025, 3, 12));
    EXPECT_EQ(pickers_[1].last, QDate(2100, 12, 31));
    EXPECT_EQ(pickers_[1].initial, QDate(2025, 3, 18));
    EXPECT_EQ(afterEnd, (QStringList {u"12 Mar 2025"_s, u"14 Mar 2025"_s}));
    // The third picker opens on the start picked earlier, which shows that the choice was kept.
    EXPECT_EQ(pickers_[2].initial, QDate(2025, 3, 12));
}

TEST_F(MenuPlanDatesDialogTest, ConfirmWaitsForTheActionAndClosesOnlyWhenItSucceeds)
{
    std::vector<std::tuple<QString, QDateTime, QDateTime>> calls;
    testing_support::TestGate written;
    bool succeed = false;
    // Confirm is clicked three times: with a blank name, with an action that fails, and with one
    // that succeeds. The first click never reaches the action, which leaves two recorded calls.
    respond([&](AppDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(u"menuPlanName"_s);
        name->setText(u"   "_s);
        click(dialog, u"menuPlanConfirm"_s);
        name->setText(u"  Party week "_s);
        click(dialog, u"menuPlanConfirm"_s);
        // The failed write leaves the dialog open with what was typed.
        EXPECT_FALSE(closed_);
        EXPECT_EQ(name->text(), u"  Party week "_s);
        // Changed before the click because the action reads it as it starts; from here on it waits
        // at the gate, which keeps the dialog busy for the checks below.
        succeed = true;
        click(dialog, u"menuPlanConfirm"_s);
        // While the write runs nothing closes the dialog or starts another.
        EXPECT_FALSE(dialog.findChild<QPushButton*>(u"menuPlanConfirm"_s)->isEnabled());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(u"cancelButton"_s)->isEnabled());
        dialog.reject();
        EXPECT_FALSE(closed_);
        // Opened after the checks on the busy dialog. This lets the action finish with true and
        // the dialog close; without it the await on the dialog would not end.
        written.open();
    });
    MenuPlanDatesDialogOptions options {u"Edit plan"_s, u"Save"_s, u"Week"_s, day(2025, 3, 3), day(2025, 3, 9),
        [&](QString name, QDateTime start, QDateTime end) -> QCoro::Task<bool> {
            calls.emplace_back(name, start, end);
            if (!succeed)
                co_return false;
            // Awaiting a signal catches just an emission that comes after the wait has begun, so
            // the gate is opened after the click that leads here.
            co_await qCoro(&written, &testing_support::TestGate::opened);
            co_return true;
        }};
    EXPECT_TRUE(await(showMenuPlanDatesDialog(options)));
    ASSERT_EQ(calls.size(), 2u) << "a blank name never reaches the action";
    // The action receives the trimmed name, although the field keeps the spaces as they were
    // typed.
    EXPECT_EQ(std::get<0>(calls[0]), u"Party week"_s);
    EXPECT_EQ(std::get<1>(calls[0]), day(2025, 3, 3));
    EXPECT_EQ(std::get<2>(calls[0]), day(2025, 3, 9));
    EXPECT_TRUE(closed_);
}

TEST_F(MenuPlanDatesDialogTest, TheClosingFormClosesOnBothButtonsAndDropsABlankName)
{
    // `result` is what the dialog's task returns and `calls` is how often the action ran. A blank
    // name closes the dialog just as cancel does: no call, and false.
    const struct {
        const char* what;
        QString typed;
        QString button;
        bool result;
        int calls;
    } cases[] = {
        {"duplicate with a name", u" Next week "_s, u"menuPlanConfirm"_s, true, 1},
        {"duplicate with a blank name", u"  "_s, u"menuPlanConfirm"_s, false, 0},
        {"cancel", u"Next week"_s, u"cancelButton"_s, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        bool openDuringAction = false;
        // Replaces the responder of the previous pass, whose captured references belonged to
        // variables that no longer exist.
        respond([&](AppDialog& dialog) {
            dialog.findChild<QLineEdit*>(u"menuPlanName"_s)->setText(c.typed);
            click(dialog, c.button);
        });
        // The final `true` selects the form that closes first and runs its action afterwards,
        // unlike the dialog of the previous test, which stays open while its action runs.
        MenuPlanDatesDialogOptions options {u"Duplicate plan"_s, u"Duplicate"_s, u"Week of 10 Mar"_s,
            day(2025, 3, 10), day(2025, 3, 16),
            [&](QString name, QDateTime, QDateTime) -> QCoro::Task<bool> {
                ++calls;
                EXPECT_EQ(name, u"Next week"_s);
                // `closed_` is set by the dialog's finished signal, so this notes whether the
                // dialog was still open when the action began.
                openDuringAction = !closed_;
                co_return true;
            },
            true};
        EXPECT_EQ(await(showMenuPlanDatesDialog(options)), c.result);
        EXPECT_EQ(calls, c.calls);
        // When no action ran there is no order to check, so the condition also requires a call.
        EXPECT_FALSE(calls && openDuringAction) << "the action runs once the dialog has closed";
    }
}

} // namespace menu_plan_dates_dialog_test
