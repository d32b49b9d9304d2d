// The countdown screen as a person uses it: its header and tabs, the Events
// tab's waiting, empty and listed states, the cards' texts, and adding,
// editing and deleting an event through its dialogs.

#include "app/features/countdown/screens/countdown_event_card.h"
#include "app/features/countdown/screens/countdown_event_dialog.h"
#include "app/features/countdown/screens/countdown_screen.h"
#include "app/features/countdown/repositories/countdown_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace countdown_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using Tab = CountdownScreenState::Tab;

namespace {

// Local time, like the dates on the cards and in the dialogs, so the expected texts hold in
// whatever zone the test runs.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

class CountdownScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        // Cleared first: a responder may hold references to locals of the test body, which are
        // gone by now.
        setAppDialogResponder({});
        Clock::reset();
        AppFixture::TearDown();
    }

    // The activity is published before the state is made, because the state picks its opening tab
    // from it. The screen is really shown, since visible buttons and the refresh of the countdowns
    // depend on that. The activity belongs to the fixture and so outlives the screens a test
    // opens.
    std::unique_ptr<CountdownScreen> open(CountdownActivitySnapshot activity = {})
    {
        activity_.publish(activity);
        auto screen = std::make_unique<CountdownScreen>(new CountdownScreenState(CountdownRepository(), &activity_));
        screen->resize(1280, 800);
        screen->show();
        return screen;
    }
    // In the order of the cards, so a comparison checks the sorting as well.
    static QStringList namesOf(const CountdownScreen& screen)
    {
        QStringList out;
        for (const CountdownEventCard* card : screen.eventCards())
            out << card->event().name;
        return out;
    }
    // Writes through the repository as the signed-in user and waits until it is stored, so a
    // screen opened afterwards finds the event.
    QString add(const char* name, const QDateTime& target, qint64 colour = 0xFF4CAF50)
    {
        return await(repo_.addEvent(s(name), target, s("\U0001F382"), colour));
    }
    // The event dialog the screen opens next, left open for the test.
    QPointer<CountdownEventDialog> catchEventDialog(std::function<void()> open)
    {
        // A QPointer turns null when its dialog is destroyed, and that is how the tests see that a
        // dialog has closed.
        QPointer<CountdownEventDialog> caught;
        // Other dialogs are ignored. The caught one gets no answer here, so it stays open for the
        // test to work with.
        setAppDialogResponder([&caught](AppDialog& dialog) {
            if (auto* event = qobject_cast<CountdownEventDialog*>(&dialog))
                caught = event;
        });
        open();
        // The wait runs the event loop, so a dialog that opens a little after the click is caught
        // too. If none comes the pointer returned is null, which is why callers assert it before
        // use.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !caught.isNull(); }, 2000));
        return caught;
    }

    QString me_;
    CountdownActivity activity_;
    const CountdownRepository repo_;
};

} // namespace

TEST_F(CountdownScreenTest, TheHeaderHasItsTitleTabsFavouriteAndTheDesktopsHelp)
{
    const auto screen = open();
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("My Countdown and Timer"));
    QStringList tabs;
    for (int i = 0; i < screen->tabBar()->count(); ++i)
        tabs << screen->tabBar()->tabText(i);
    EXPECT_EQ(tabs, (QStringList {s("Events"), s("Timer"), s("Stopwatch")}));
    const std::optional<FavouriteConfig>& favourite = screen->header()->state().options().favourite;
    ASSERT_TRUE(favourite.has_value());
    EXPECT_EQ(favourite->id, s("countdown"));
    EXPECT_EQ(favourite->routeKey, s("countdown"));
    EXPECT_TRUE(favourite->params.isEmpty());

    const std::vector<HelpSection> help = CountdownScreen::helpSections();
    // An ASSERT, because the sections are indexed right below.
    ASSERT_EQ(help.size(), 3u);
    EXPECT_EQ(help[0].title, s("Countdown Events"));
    EXPECT_EQ(help[1].title, s("Timer"));
    EXPECT_EQ(help[2].title, s("Stopwatch"));
    // A desktop rings; it has nothing to vibrate.
    EXPECT_FALSE(help[1].body.contains(s("vibrate")));
    EXPECT_TRUE(help[1].body.endsWith(s("An alarm sounds when the timer reaches zero.")));
}

TEST_F(CountdownScreenTest, TheAddButtonShowsOnlyOnTheEventsTabAndTheTimerOpensFirstWhenSet)
{
    const auto screen = open();
    EXPECT_EQ(screen->tabBar()->currentIndex(), int(Tab::events));
    EXPECT_TRUE(screen->addButton()->isVisible());
    EXPECT_EQ(screen->addButton()->toolTip(), s("Add countdown event"));
    screen->tabBar()->setCurrentIndex(int(Tab::timer));
    EXPECT_FALSE(screen->addButton()->isVisible());
    // Switching on the tab bar has to reach the state too, not just the page on show.
    EXPECT_EQ(screen->state()->tab(), Tab::timer);
    screen->tabBar()->setCurrentIndex(int(Tab::stopwatch));
    EXPECT_FALSE(screen->addButton()->isVisible());
    screen->tabBar()->setCurrentIndex(int(Tab::events));
    EXPECT_TRUE(screen->addButton()->isVisible());
    // The countdowns refresh only while the screen is shown.
    EXPECT_TRUE(screen->state()->isTicking());
    // Hiding is enough to stop the refresh; the screen itself still exists.
    screen->hide();
    EXPECT_FALSE(screen->state()->isTicking());

    CountdownActivitySnapshot paused;
    // Half of a 60-second timer is left, so the screen opens on the timer and the add button is
    // hidden from the start.
    paused.timerTotalSeconds = 60;
    paused.timerRemainingSeconds = 30;
    const auto onTimer = open(paused);
    EXPECT_EQ(onTimer->tabBar()->currentIndex(), int(Tab::timer));
    EXPECT_FALSE(onTimer->addButton()->isVisible());
}

TEST_F(CountdownScreenTest, EventsWaitThenListComingOnesFirstAndGreyOutThePassedOnes)
{
    // Added in an order that matches neither the date nor the expected list.
    add("Yesterday", kNow.addDays(-1));
    add("Meeting", kNow.addSecs(-90 * 60), 0xFFF44336);
    add("Next week", kNow.addDays(7));
    // One day, 2 hours, 3 minutes and 4 seconds after noon on 10 March is 14:03:04 on 11 March.
    // The countdown shows those four parts, while the date line leaves out the seconds.
    add("Tomorrow", kNow.addSecs(24 * 3600 + 2 * 3600 + 3 * 60 + 4));
    const auto screen = open();
    // The list view replaces the waiting one when the stream delivers, so the cards are not looked
    // at before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentEventsView() == screen->eventsList(); }, 3000));
    EXPECT_EQ(namesOf(*screen), (QStringList {s("Tomorrow"), s("Next week"), s("Meeting"), s("Yesterday")}));

    const CountdownEventCard* tomorrow = screen->eventCards()[0];
    EXPECT_EQ(tomorrow->countdownLabel()->text(), s("1 d  2h  3m  4s"));
    EXPECT_EQ(tomorrow->whenLabel()->text(), s("11 Mar 2026, 14:03"));
    EXPECT_FALSE(tomorrow->nameLabel()->styleSheet().contains(s("line-through")));
    // The colour stored with the event is the one its countdown is written in.
    EXPECT_TRUE(tomorrow->countdownLabel()->styleSheet().contains(cssColor(QColor::fromRgba(0xFF4CAF50))));

    const CountdownEventCard* meeting = screen->eventCards()[2];
    // 90 minutes past, with the half hour dropped, gives 1h.
    EXPECT_EQ(meeting->countdownLabel()->text(), s("Expired  \u00B7  1h ago"));
    EXPECT_TRUE(meeting->nameLabel()->styleSheet().contains(s("line-through")));
    // Once passed, the event's own colour is gone from the stripe.
    EXPECT_FALSE(meeting->stripe()->styleSheet().contains(cssColor(QColor::fromRgba(0xFFF44336))));

    // A second on, the countdown moves with the refresh.
    Clock::setFixed(kNow.addSecs(1));
    // The signal is sent by hand, so the test need not wait for the real refresh. The clock was
    // moved first, since the new text is worked out from it.
    emit screen->state()->ticked();
    // The card is fetched again instead of using the pointer from above, so the check holds
    // whether or not a refresh makes new cards.
    EXPECT_EQ(screen->eventCards()[0]->countdownLabel()->text(), s("1 d  2h  3m  3s"));
}

TEST_F(CountdownScreenTest, NoEventsOrAStreamErrorShowTheEmptyState)
{
    const auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentEventsView() == screen->eventsEmptyState(); }, 3000));
    QStringList texts;
    for (const QLabel* label : screen->eventsEmptyState()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(s("No countdown events yet")));
    EXPECT_TRUE(texts.contains(s("Tap + to add a birthday, holiday,\ndeadline or any date to count down to.")));

    // With an event in the store, the empty state on the next screen can come from the failed read
    // alone, not from having nothing to show.
    add("Trip", kNow.addDays(3));
    setReadsFail(true);
    const auto failing = open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failing->currentEventsView() == failing->eventsEmptyState(); }, 3000));
}

TEST_F(CountdownScreenTest, AddNeedsANameAndADayAndStoresMidnightWhenTheTimeIsCleared)
{
    const auto screen = open();
    QPointer<CountdownEventDialog> dialog = catchEventDialog([&] { screen->addButton()->click(); });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), s("Add Countdown Event"));
    EXPECT_EQ(dialog->confirmButton()->text(), s("Add"));
    // Fixed here because tiles and swatches are picked by index further down.
    EXPECT_EQ(dialog->emojiTiles().size(), 18u);
    EXPECT_EQ(dialog->colourSwatches().size(), 8u);
    EXPECT_EQ(dialog->dateField()->text(), s("Select date"));
    EXPECT_EQ(dialog->timeField()->text(), s("All day (midnight)"));

    // A name without a day: nothing happens.
    dialog->nameField()->setText(s("  Summer holiday "));
    dialog->confirmButton()->click();
    // Time for a wrongly accepted dialog to close or write something before the checks look.
    QTest::qWait(50);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(await(store().collection(s("countdownEvents")).get()).empty());

    // The picker opens a week ahead; the day chosen there is kept.
    QDate offered;
    // Takes the place of the responder that caught the event dialog, and answers the two pickers
    // by their object names. The event dialog is already open and is not affected.
    setAppDialogResponder([&offered](AppDialog& picker) {
        if (picker.objectName() == s("datePickerDialog")) {
            // Read before the picker is finished, as that is the day it offered by itself.
            offered = picker.findChild<QCalendarWidget*>()->selectedDate();
            picker.finishWith(QDate(2026, 7, 20));
        } else if (picker.objectName() == s("timePickerDialog")) {
            picker.finishWith(QTime(15, 30));
        }
    });
    dialog->dateField()->click();
    // The picker's answer reaches the form through the event loop, so the test waits for the form
    // and not for the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->form().date.has_value(); }, 2000));
    // A week after the fixed 10 March, as the form's own rule has it.
    EXPECT_EQ(offered, QDate(2026, 3, 17));
    EXPECT_EQ(dialog->dateField()->text(), s("20 Jul 2026"));
    dialog->timeField()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->form().time.has_value(); }, 2000));
    // isVisibleTo() asks whether the button is shown as far as the dialog is concerned, whatever
    // the state of the window itself.
    EXPECT_TRUE(dialog->clearTimeButton()->isVisibleTo(dialog));
    // Drops the 15:30 just chosen, so the event is all-day again. The midnight stored at the end
    // depends on this step.
    dialog->clearTimeButton()->click();
    EXPECT_EQ(dialog->timeField()->text(), s("All day (midnight)"));
    // A day but a blank name: nothing either.
    dialog->nameField()->setText(s("   "));
    dialog->confirmButton()->click();
    QTest::qWait(50);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(await(store().collection(s("countdownEvents")).get()).empty());
    // The spaces around the name are there on purpose: they must be gone from the stored document.
    dialog->nameField()->setText(s("  Summer holiday "));
    // The fourth swatch and the fifth tile; the stored colorValue and emoji below are what these
    // two positions stand for.
    dialog->colourSwatches()[3]->click();
    dialog->emojiTiles()[4]->click();
    EXPECT_TRUE(dialog->emojiTiles()[4]->isChecked());
    // Choosing one tile leaves no mark on another.
    EXPECT_FALSE(dialog->emojiTiles()[0]->isChecked());
    dialog->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000));

    const docstore::QuerySnapshot stored = await(store().collection(s("countdownEvents")).get());
    // Exactly one: neither of the two refused attempts left a document behind.
    ASSERT_EQ(stored.size(), 1);
    const docstore::Map doc = stored.docs().front().data();
    EXPECT_EQ(doc.at(s("name")).toString(), s("Summer holiday"));
    // Midnight, not the 15:30 that was picked and then cleared.
    EXPECT_EQ(doc.at(s("targetDate")).asTimestamp()->toDateTime(), QDateTime(QDate(2026, 7, 20), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(doc.at(s("emoji")).toString(), s("\U0001F393"));
    EXPECT_EQ(doc.at(s("colorValue")).toInteger(), 0xFFF44336);
    EXPECT_EQ(doc.at(s("uid")).toString(), me_);
    // The live stream brings it onto the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesOf(*screen) == QStringList {s("Summer holiday")}; }, 3000));
}

TEST_F(CountdownScreenTest, EditingAnAllDayEventKeepsMidnightAndAFailedSaveKeepsTheDialogOpen)
{
    const QString id = add("Birthday", QDateTime(QDate(2026, 5, 2), QTime(0, 0), Qt::LocalTime));
    const auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->eventCards().size() == 1; }, 3000));

    // A click on the card itself opens the event for editing.
    QPointer<CountdownEventDialog> dialog = catchEventDialog([&] { QTest::mouseClick(screen->eventCards()[0], Qt::LeftButton); });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), s("Edit Event"));
    EXPECT_EQ(dialog->confirmButton()->text(), s("Save"));
    EXPECT_EQ(dialog->nameField()->text(), s("Birthday"));
    EXPECT_EQ(dialog->dateField()->text(), s("2 May 2026"));
    // Midnight shows as a time, which the user may clear or keep.
    EXPECT_EQ(dialog->form().time, QTime(0, 0));
    // The form cannot know that the event was meant as all-day, so it treats midnight like a time
    // someone chose and offers to clear it.
    EXPECT_TRUE(dialog->clearTimeButton()->isVisibleTo(dialog));
    dialog->nameField()->setText(s("Birthday party"));
    dialog->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000));
    const docstore::Map saved = read(s("countdownEvents/") + id);
    EXPECT_EQ(saved.at(s("name")).toString(), s("Birthday party"));
    // Only the name was edited, so the target must come through the dialog unchanged.
    EXPECT_EQ(saved.at(s("targetDate")).asTimestamp()->toDateTime(), QDateTime(QDate(2026, 5, 2), QTime(0, 0), Qt::LocalTime));

    // Deleted elsewhere while the dialog is open: Save fails, the dialog
    // stays with what was typed, and nothing is created.
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOf(*screen) == QStringList {s("Birthday party")}; }, 3000));
    dialog = catchEventDialog([&] { QTest::mouseClick(screen->eventCards()[0], Qt::LeftButton); });
    ASSERT_TRUE(dialog);
    // Deleted through the repository behind the dialog's back. The card may go from the list, but
    // the open dialog has to stay.
    await(repo_.deleteEvent(id));
    dialog->nameField()->setText(s("Too late"));
    dialog->confirmButton()->click();
    // The button being enabled again is taken as the sign that the save has ended. The pointer is
    // tested first, as it would be null had the dialog closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->confirmButton()->isEnabled(); }, 3000));
    QTest::qWait(50);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(), s("Too late"));
    // The failed save must not store the event anew under the old id or another.
    EXPECT_TRUE(await(store().collection(s("countdownEvents")).get()).empty());
    // The dialog is still open at this point, so the test closes it itself.
    dialog->dismiss();
}

TEST_F(CountdownScreenTest, DeleteAsksByNameAndCancelKeepsTheEvent)
{
    const QString id = add("Dentist", kNow.addDays(2));
    const auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->eventCards().size() == 1; }, 3000));

    QString title;
    QString message;
    // Captured by reference, so changing it later changes what the same responder answers. False
    // stands for Cancel in the first round.
    bool answer = false;
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        message = dialog.messageLabel()->text();
        dialog.finishWith(answer);
    });
    // The card's signal is sent directly; what is tested here is the screen's answer to it, not
    // the button.
    emit screen->eventCards()[0]->deleteRequested();
    // The title is filled in by the responder, so it shows that the question was asked and
    // answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 2000));
    EXPECT_EQ(title, s("Delete event"));
    EXPECT_EQ(message, s("Delete \"Dentist\"?"));
    // Gives a deletion that ignored the answer time to happen before the event is looked for.
    QTest::qWait(50);
    EXPECT_TRUE(exists(s("countdownEvents/") + id));

    answer = true;
    emit screen->eventCards()[0]->deleteRequested();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exists(s("countdownEvents/") + id); }, 3000));
    // The stream delivers an empty list after the deletion, and the screen goes back from the list
    // to the empty state without being reopened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->currentEventsView() == screen->eventsEmptyState(); }, 3000));
}

} // namespace countdown_screen_test
