// The itinerary screen as a person uses it: day tabs and the day's location
// band by role, item cards with their votes and location, picking several
// items to move them, and the Days mode's headers and chips.

#include "app/features/agenda/agenda_feature.h"
#include "app/features/agenda/screens/agenda_days_view.h"
#include "app/features/agenda/screens/agenda_item_detail_screen.h"
#include "app/features/agenda/screens/agenda_item_card.h"
#include "app/features/agenda/screens/agenda_item_list.h"
#include "app/features/agenda/screens/agenda_screen.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_screen_test {

using namespace orvello;
using testing_support::await;
using Mode = AgendaScreenState::Mode;

namespace {

// Opens the itinerary screen on the embedded store and works it with clicks, presses and tab
// changes, then checks what the widgets show. A click that writes comes back through the state's
// stream, and the views may rebuild their cards on the way. The tests therefore poll with a time
// limit and fetch cards again instead of keeping plain pointers. Many widgets are found by object
// name, so renaming one breaks its test. Dialogs are answered by a responder that has to be set
// before the click that opens them.
QString s(const char* text) { return QString::fromUtf8(text); }

// The date carries midnight only; the hour lives in startTime. With no day the item counts as
// unscheduled, and with no start it has no time to be sorted by.
AgendaItem itemOn(const char* title, std::optional<QDate> day, std::optional<QString> start = std::nullopt)
{
    AgendaItem item;
    item.title = s(title);
    if (day)
        item.scheduledDate = QDateTime(*day, QTime(0, 0));
    item.startTime = start;
    return item;
}

// Keeps the order of the cards, so a comparison of titles checks the sorting as well as the
// content.
QStringList titlesOf(const std::vector<AgendaItemCard*>& cards)
{
    QStringList out;
    for (const AgendaItemCard* card : cards)
        out << card->item().title;
    return out;
}

class AgendaScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        await(store().doc(s("groups/g1")).set(group));
    }
    // The responders set in these tests capture locals of the test body by reference, so none may
    // stay installed after the test.
    void TearDown() override
    {
        setAppDialogResponder({});
        AppFixture::TearDown();
    }
    // The role comes from the admin argument alone, so one signed-in account can open the screen
    // as administrator and as member. today decides which tab is opened first.
    std::unique_ptr<AgendaScreen> open(bool admin, bool tripDates = true, QDate today = QDate(2025, 3, 4))
    {
        AgendaScreenArgs args {s("g1"), s("Rome"), std::nullopt, std::nullopt, admin, {me_}, {s("EUR")}};
        if (tripDates) {
            args.tripStart = QDate(2025, 3, 3);
            args.tripEnd = QDate(2025, 3, 5);
        }
        auto screen = std::make_unique<AgendaScreen>(args, today);
        screen->resize(1280, 800);
        // Qt reports a child as visible only when its parents are shown too, so the visibility
        // checks depend on this call.
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->state()->delivered(); }, 3000));
        return screen;
    }
    static std::vector<AgendaItemCard*> cardsOf(const AgendaScreen& screen)
    {
        // A screen without a current list gives no cards, which lets the polling helpers call this
        // at any moment.
        return screen.currentList() ? screen.currentList()->cards() : std::vector<AgendaItemCard*>();
    }
    // Compares the whole list at each poll, so a list that is still being rebuilt just fails that
    // round. Use it before indexing into the cards.
    static bool waitForTitles(const AgendaScreen& screen, const QStringList& titles)
    {
        return QTest::qWaitFor([&] { return titlesOf(cardsOf(screen)) == titles; }, 3000);
    }
    QString me_;
    const AgendaRepository agenda_ {s("g1")};
};

} // namespace

TEST_F(AgendaScreenTest, TheListHasATabPerTripDayAndUnscheduledAndShowsTheTabsItems)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 4), s("10:00"))));
    await(agenda_.addItem(itemOn("Gelato", std::nullopt)));
    await(agenda_.addItem(itemOn("Outside", QDate(2025, 3, 9))));
    const auto screen = open(true);
    ASSERT_TRUE(screen->tabBar());
    QStringList tabs;
    for (int i = 0; i < screen->tabBar()->count(); ++i)
        tabs << screen->tabBar()->tabText(i);
    EXPECT_EQ(tabs, (QStringList {s("Day 1 · 3 Mar"), s("Day 2 · 4 Mar"), s("Day 3 · 5 Mar"), s("Unscheduled")}));
    // Opened on 4 March: the second tab.
    EXPECT_EQ(screen->tabBar()->currentIndex(), 1);
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Rome — Itinerary"));
    EXPECT_TRUE(waitForTitles(*screen, {s("Forum")}));

    screen->tabBar()->setCurrentIndex(3);
    EXPECT_TRUE(waitForTitles(*screen, {s("Gelato")}));
    // An empty day shows the note, not an empty column.
    screen->tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(screen->currentList());
    // Looked up inside the current list, so a note of another tab cannot be mistaken for this one.
    auto* note = screen->currentList()->findChild<QLabel*>(s("agendaEmptyText"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), s("No items yet.\nTap + to add one."));

    // Other modes hide the tabs, and the header gives their room back;
    // coming back keeps the tab.
    const int withTabs = screen->header()->height();
    screen->modeButton(Mode::days)->click();
    EXPECT_FALSE(screen->tabBar()->isVisible());
    EXPECT_EQ(screen->header()->height(), withTabs - screen->tabBar()->sizeHint().height());
    screen->modeButton(Mode::list)->click();
    EXPECT_TRUE(screen->tabBar()->isVisible());
    EXPECT_EQ(screen->header()->height(), withTabs);
    EXPECT_EQ(screen->tabBar()->currentIndex(), 0);
}

TEST_F(AgendaScreenTest, WithoutTripDatesThereAreNoTabsNorBannerAndOneListOfAllItems)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 4), s("10:00"))));
    await(agenda_.addItem(itemOn("Gelato", std::nullopt)));
    const auto screen = open(true, false);
    EXPECT_FALSE(screen->tabBar());
    EXPECT_FALSE(screen->dayBanner()->isVisible());
    EXPECT_TRUE(waitForTitles(*screen, {s("Forum"), s("Gelato")}));

    // The add button opens the form with no date.
    QStackedWidget stack;
    stack.addWidget(new QLabel);
    Navigator::instance().attach(&stack);
    QVariantMap seen;
    ScreenRegistry::instance().setBuilder(screens::kAddEditAgendaItem, [&seen](const QVariantMap& params) -> QWidget* {
        seen = params;
        return new QLabel;
    });
    screen->addButton()->click();
    QTest::qWait(50);
    // Undone before the checks: the builder captures seen and the navigator holds stack, and both
    // are locals of this test.
    ScreenRegistry::instance().setBuilder(screens::kAddEditAgendaItem, {});
    Navigator::instance().attach(nullptr);
    EXPECT_EQ(seen.value(s("groupId")).toString(), s("g1"));
    EXPECT_EQ(seen.value(s("currencies")).toStringList(), QStringList {s("EUR")});
    // The key is left out altogether when there is no date, not sent with an empty value.
    EXPECT_FALSE(seen.contains(s("initialDate")));
}

TEST_F(AgendaScreenTest, TheDayBannerAndItsDialogFollowTheRole)
{
    int dialogs = 0;
    QString answer = s("  Ostia ");
    // The responder captures answer by reference, so changing the variable later changes what the
    // next dialog is given. The spaces around the first answer check that the location is trimmed.
    setAppDialogResponder([&](AppDialog& dialog) {
        ++dialogs;
        auto* field = dialog.findChild<QLineEdit*>(s("agendaDayLocationField"));
        ASSERT_TRUE(field);
        field->setText(answer);
        dialog.findChild<QPushButton*>(s("agendaDayLocationSave"))->click();
    });

    // Both screens stay open on the same store, so what the administrator saves has to reach the
    // member's screen through the stream, without reopening it.
    const auto member = open(false);
    // Nothing to show a member on a day without a location.
    EXPECT_FALSE(member->dayBanner()->isVisible());

    const auto admin = open(true);
    ASSERT_TRUE(admin->dayBanner()->isVisible());
    EXPECT_EQ(admin->dayBannerText()->text(), s("Add day location…"));
    QTest::mouseClick(admin->dayBanner(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->dayBannerText()->text() == s("Ostia"); }, 3000));
    EXPECT_EQ(dialogs, 1);

    // The member now sees it, and a click on it opens nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return member->dayBanner()->isVisible(); }, 3000));
    EXPECT_EQ(member->dayBannerText()->text(), s("Ostia"));
    QTest::mouseClick(member->dayBanner(), Qt::LeftButton);
    // Gives a dialog opened by mistake the time to appear and be counted; without the wait the
    // check could pass too early.
    QTest::qWait(50);
    EXPECT_EQ(dialogs, 1);

    // Saving it empty removes the location for everyone.
    answer = s("   ");
    // Three spaces trim to nothing, which counts as no location: the administrator's band goes
    // back to its prompt and the member's disappears.
    QTest::mouseClick(admin->dayBanner(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->dayBannerText()->text() == s("Add day location…"); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !member->dayBanner()->isVisible(); }, 3000));
}

TEST_F(AgendaScreenTest, PickedItemsMoveToTheChosenDateKeepingTheirTimes)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 3), s("10:00"))));
    await(agenda_.addItem(itemOn("Walk", QDate(2025, 3, 3))));
    await(agenda_.addItem(itemOn("Dinner", QDate(2025, 3, 3), s("20:00"))));
    const auto screen = open(true, true, QDate(2025, 3, 3));
    // Walk has no start time and stands before the timed items, which follow by hour. The indices
    // below rest on this order: 0 is Walk, 1 is Forum and 2 is Dinner.
    ASSERT_TRUE(waitForTitles(*screen, {s("Walk"), s("Forum"), s("Dinner")}));
    AgendaItemList* list = screen->currentList();
    EXPECT_FALSE(list->selectionBar()->isVisible());

    // Holding a card starts picking with it; Ctrl+click adds another.
    // The hold rebuilds the cards, so the held one may be gone by the release.
    QPointer<AgendaItemCard> walk = list->cards()[0];
    QTest::mousePress(walk, Qt::LeftButton, {}, QPoint(6, 6));
    // The margin of 150 ms past the hold time lets the card's timer fire while the button is still
    // down.
    QTest::qWait(AgendaItemCard::kHoldMs + 150);
    if (walk)
        QTest::mouseRelease(walk, Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(list->selection().selecting());
    EXPECT_TRUE(list->selectionBar()->isVisible());
    EXPECT_EQ(list->findChild<QLabel*>(s("agendaSelectedCount"))->text(), s("1 selected"));
    // While picking, a plain click toggles.
    QTest::mouseClick(list->cards()[1], Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(list->selection().count(), 2);
    EXPECT_TRUE(list->allButton()->isVisible());
    // Picks the third card too, and the button hides because nothing is left to add. The click on
    // Dinner below takes it out again, leaving Walk and Forum for the move.
    list->allButton()->click();
    EXPECT_FALSE(list->allButton()->isVisible());
    QTest::mouseClick(list->cards()[2], Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(list->selection().count(), 2);

    // The picker stays open while someone renames one of the picked items.
    QPointer<AppDialog> picker;
    // Only keeps the dialog and gives no answer, so the picker stays open while the test writes to
    // the store. It is answered by hand further down.
    setAppDialogResponder([&](AppDialog& dialog) { picker = &dialog; });
    list->changeDateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(picker); }, 3000));
    auto* calendar = picker->findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar);
    // The calendar starts on the day of the picked items, not on a fixed date.
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 3));
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    AgendaItem renamed = screen->state()->listItems(0)[1];
    ASSERT_EQ(renamed.title, s("Forum"));
    renamed.title = s("Forum tour");
    await(agenda_.updateItem(renamed));
    // The rename must have reached the screen before the date is confirmed. Otherwise the test
    // could pass or fail by timing, without saying which title the move kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state()->listItems(0)[1].title == s("Forum tour"); }, 3000));
    calendar->setSelectedDate(QDate(2025, 3, 5));
    picker->findChild<QPushButton*>(s("confirmButton"))->click();

    // Tab 2 is 5 March, the date just chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state()->listItems(2).size() == 2; }, 3000));
    QStringList moved;
    for (const AgendaItem& item : screen->state()->listItems(2)) {
        moved << item.title;
        // Only the date may change: the renamed item keeps 10:00, and Walk still has no time
        // rather than midnight.
        EXPECT_EQ(item.startTime, item.title == s("Forum tour") ? std::optional<QString>(s("10:00")) : std::nullopt)
            << item.title.toStdString();
    }
    // The move kept the rename made while the date was being picked.
    EXPECT_EQ(moved, (QStringList {s("Walk"), s("Forum tour")}));
    // The selection ends by itself when the move is done. That may come after the items have
    // arrived in their new tab, hence a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->selection().selecting(); }, 3000));
    // Also makes sure that Dinner's card is the first one before it is clicked below.
    EXPECT_TRUE(waitForTitles(*screen, {s("Dinner")}));

    // Ctrl+click starts picking too, and the close button ends it.
    QTest::mouseClick(list->cards()[0], Qt::LeftButton, Qt::ControlModifier, QPoint(6, 6));
    EXPECT_EQ(list->selection().count(), 1);
    list->findChild<QToolButton*>(s("agendaCancelSelection"))->click();
    EXPECT_FALSE(list->selection().selecting());
}

TEST_F(AgendaScreenTest, TheStarPressedTwiceWithdrawsTheVote)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 4))));
    const auto screen = open(false);
    ASSERT_TRUE(waitForTitles(*screen, {s("Forum")}));
    // Both helpers look the button and label up again at each call, because a new delivery can
    // replace the card. front() needs at least one card, so the waits check for an empty list
    // first.
    const auto star = [&] { return cardsOf(*screen).front()->findChild<QToolButton*>(s("agendaVoteMustDo")); };
    const auto tally = [&] {
        return cardsOf(*screen).front()->findChild<QLabel*>(s("agendaTallyMustDo"))->text();
    };
    EXPECT_FALSE(star()->isChecked());
    star()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cardsOf(*screen).empty() && star()->isChecked(); }, 3000));
    // The tally is rich text with the number between two tags. Matching the brackets as well means
    // exactly 1, where a bare "1" would also be found in 10 or in the markup.
    EXPECT_TRUE(tally().contains(s(">1<")));
    EXPECT_TRUE(tally().contains(s("font-weight:700")));
    star()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cardsOf(*screen).empty() && !star()->isChecked(); }, 3000));
    EXPECT_TRUE(tally().contains(s(">0<")));
    // A withdrawn vote leaves the map altogether instead of staying there with some neutral value.
    EXPECT_TRUE(screen->state()->items().front().votes.empty());
}

TEST_F(AgendaScreenTest, TheLocationRowShowsALinkOrThePlaceAndCopiesItWhole)
{
    struct Case {
        const char* location;
        const char* shown;
        bool link;
    };
    const Case cases[] = {
        {"https://www.colosseo.it/visit?x=1", "colosseo.it", true},
        {"Piazza Navona", "Piazza Navona", false},
    };
    for (const Case& c : cases) {
        AgendaItem item = itemOn("Place", QDate(2025, 3, 4), s("09:00"));
        item.endTime = s("11:00");
        item.locationName = s(c.location);
        // Shown without decimals and rounded, not cut: 119.6 gives 120, where cutting would give
        // 119.
        item.estimatedCost = 119.6;
        item.linkedBookings[me_] = s("b1");
        item.commentCount = 2;
        item.id = s("i1");
        AgendaScreenArgs args {s("g1"), s("Rome"), std::nullopt, std::nullopt, false, {me_}, {}};
        // Not started, so it delivers nothing: the card draws the item it is handed. The state is
        // declared before the card because the card holds a pointer to it and has to be destroyed
        // first.
        AgendaScreenState state(args, QDate(2025, 3, 4));
        AgendaItemCard card(item, &state, false, false);
        card.resize(600, 160);
        card.show();
        // The queue needs a widget to show banners on. It is detached again below, before this
        // round's card is destroyed.
        BannerQueue::instance().attach(&card);
        auto* label = card.findChild<QLabel*>(s("agendaLocation"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text().contains(s("<a ")), c.link) << c.location;
        // What the reader sees, without the link's markup.
        QTextDocument seen;
        seen.setHtml(label->text());
        EXPECT_EQ(c.link ? seen.toPlainText() : label->text(), s(c.shown)) << c.location;
        EXPECT_EQ(card.findChild<QLabel*>(s("agendaTime"))->text(), s("09:00 – 11:00"));
        EXPECT_EQ(card.findChild<QLabel*>(s("agendaCost"))->text(), s(" 120"));
        EXPECT_TRUE(card.findChild<QLabel*>(s("agendaBookingLinked")));
        EXPECT_EQ(card.findChild<QLabel*>(s("agendaCommentCount"))->text(), s("2"));

        QStringList banners;
        // There is no context object to end this connection, and the lambda refers to a local of
        // the loop body, so it has to be cut by hand before the round ends.
        const auto connection = QObject::connect(
            &BannerQueue::instance(), &BannerQueue::shown, [&](const QString& text) { banners << text; });
        card.findChild<QToolButton*>(s("agendaCopyLocation"))->click();
        QObject::disconnect(connection);
        BannerQueue::instance().attach(nullptr);
        // The clipboard gets the location as stored, with scheme, path and query, although the
        // label shows less of it.
        EXPECT_EQ(QApplication::clipboard()->text(), s(c.location));
        EXPECT_TRUE(banners.contains(s("Location copied")));
        // Empties the queue so that the second round cannot find the banner of the first.
        BannerQueue::instance().clear();
    }
}

TEST_F(AgendaScreenTest, TheDaysModesCardsOfferNoPicking)
{
    // Only the List mode has the bar that moves picked items, so a card of
    // the Days mode must not start picking that nothing would ever show.
    await(agenda_.addItem(itemOn("Beach", QDate(2025, 3, 3))));
    const auto screen = open(true, true, QDate(2025, 3, 3));
    screen->modeButton(Mode::days)->click();
    auto* days = qobject_cast<AgendaDaysView*>(screen->currentView());
    ASSERT_TRUE(days);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !days->findChildren<AgendaItemCard*>().isEmpty(); }, 3000));
    // The view may rebuild its cards at any delivery, so the pointer is one that notices a
    // deletion.
    QPointer<AgendaItemCard> card = days->findChildren<AgendaItemCard*>().front();
    EXPECT_FALSE(card->isSelectable());
    int holds = 0;
    QObject::connect(card, &AgendaItemCard::holdRequested, [&] { ++holds; });
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(6, 6));
    // The same wait that starts picking in the List mode, so a count of 0 means that the hold is
    // refused and not that it was checked too soon.
    QTest::qWait(AgendaItemCard::kHoldMs + 150);
    EXPECT_EQ(holds, 0);
}

TEST_F(AgendaScreenTest, TheDaysModeHeadsEachDayAndItsChipsScrollToIt)
{
    // Enough items on the first day that the last header starts below the fold.
    for (int i = 0; i < 12; ++i)
        await(agenda_.addItem(itemOn("Early", QDate(2025, 3, 3), QStringLiteral("%1:00").arg(8 + i, 2, 10, QChar('0')))));
    // Two days past the end of the trip. The Days mode still shows it, under its full date,
    // because it has no day number within the trip.
    await(agenda_.addItem(itemOn("Beach", QDate(2025, 3, 7))));
    await(agenda_.addItem(itemOn("Gelato", std::nullopt)));
    const auto screen = open(false);
    screen->modeButton(Mode::days)->click();
    auto* days = qobject_cast<AgendaDaysView*>(screen->currentView());
    ASSERT_TRUE(days);
    ASSERT_TRUE(QTest::qWaitFor([&] { return days->header(s("Unscheduled")); }, 3000));
    // Days 2 and 3 have no items and so get no header. Hidden labels are skipped, as only what the
    // reader sees counts.
    QStringList headers;
    for (QLabel* header : days->findChildren<QLabel*>(s("agendaDayHeader")))
        if (!header->isHidden())
            headers << header->text();
    EXPECT_EQ(headers, (QStringList {s("Day 1  ·  Mon 3 Mar"), s("Friday 7 March 2025"), s("Unscheduled")}));
    ASSERT_TRUE(days->chipStrip()->isVisible());
    // A star is added to the text of the checked chip, so that one comparison covers texts, order
    // and which chip is picked.
    QStringList chips;
    for (QAbstractButton* chip : days->chipStrip()->findChildren<QAbstractButton*>(s("agendaDayChip")))
        if (!chip->isHidden())
            chips << chip->text() + (chip->isChecked() ? s("*") : QString());
    // Before any pick the absent day counts as picked.
    EXPECT_EQ(chips, (QStringList {s("Day 1  ·  Mon 3 Mar"), s("Friday 7 March 2025"), s("Unscheduled*")}));

    QScrollBar* bar = days->scrollArea()->verticalScrollBar();
    // If all items fitted into the view the bar could not move, and the scrolling checks below
    // would say nothing.
    ASSERT_GT(bar->maximum(), 0);
    days->scrollToDay(QDate(2025, 3, 7));
    // The scroll is animated. This wait sees it begin, and the fixed one after it lets it run its
    // full time, so that the final position is read and not one on the way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 2000));
    QTest::qWait(AgendaDaysView::kScrollMs + 100);
    // Mapped to the scrolled widget rather than to the viewport, so the result does not depend on
    // how far the view has scrolled.
    const int headerTop = days->header(s("Friday 7 March 2025"))->mapTo(days->scrollArea()->widget(), QPoint()).y();
    // A header close to the end cannot reach the top of the view. With a header at 900 and a
    // maximum of 700, say, the bar stops at 700.
    EXPECT_EQ(bar->value(), std::min(headerTop, bar->maximum()));
    EXPECT_EQ(days->pickedDay(), QDate(2025, 3, 7));
}

TEST_F(AgendaScreenTest, TheDaysModeWithOneDayHasNoChipsAndEmptyShowsTheNote)
{
    const auto screen = open(false);
    screen->modeButton(Mode::days)->click();
    auto* days = qobject_cast<AgendaDaysView*>(screen->currentView());
    ASSERT_TRUE(days);
    auto* note = days->findChild<QLabel*>(s("agendaEmptyText"));
    ASSERT_TRUE(note);
    // No item has been added yet, so the view has no day to head.
    EXPECT_TRUE(note->isVisible());

    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 4))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return days->header(s("Day 2  ·  Tue 4 Mar")); }, 3000));
    // A single day leaves nothing to jump to: its header shows, but the chips stay away.
    EXPECT_FALSE(days->chipStrip()->isVisible());
}

TEST_F(AgendaScreenTest, TheGroupCardsParamsOpenTheItineraryAndAnItemOpensItsPlaceholder)
{
    // Puts the feature's builders into the process-wide registry, which the build calls below draw
    // on.
    registerAgendaFeature();
    // The trip dates travel as date and time, while the screen's arguments hold plain dates. The
    // checks below cover that conversion along with the names of the keys.
    const QVariantMap params {{s("groupId"), s("g1")}, {s("groupName"), s("Rome")},
        {s("tripStart"), QDateTime(QDate(2025, 3, 3), QTime(0, 0))}, {s("tripEnd"), QDateTime(QDate(2025, 3, 5), QTime(0, 0))},
        {s("isAdmin"), true}, {s("memberIds"), QStringList {me_}}, {s("currencies"), QStringList {s("GBP")}}};
    // The widget is built without a parent, so the test has to own it.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kAgenda, params));
    auto* screen = qobject_cast<AgendaScreen*>(built.get());
    ASSERT_TRUE(screen);
    const AgendaScreenArgs& args = screen->state()->args();
    EXPECT_EQ(args.tripStart, QDate(2025, 3, 3));
    EXPECT_EQ(args.tripEnd, QDate(2025, 3, 5));
    EXPECT_TRUE(args.isAdmin);
    EXPECT_EQ(args.currencies, QStringList {s("GBP")});
    ASSERT_TRUE(screen->tabBar());
    // Three trip days and the unscheduled tab.
    EXPECT_EQ(screen->tabBar()->count(), 4);

    // Without dates (the params leave them out): no tabs.
    QVariantMap undated = params;
    undated.remove(s("tripStart"));
    undated.remove(s("tripEnd"));
    std::unique_ptr<QWidget> plain(ScreenRegistry::instance().build(screens::kAgenda, undated));
    EXPECT_FALSE(qobject_cast<AgendaScreen*>(plain.get())->tabBar());

    QVariantMap item {{s("groupId"), s("g1")}, {s("itemId"), s("i1")}, {s("isAdmin"), true}, {s("currentUid"), me_},
        {s("memberIds"), QStringList {me_}}, {s("currencies"), QStringList {s("GBP")}}};
    // No item i1 is stored. That is enough here, because only the arguments handed to the detail
    // screen are checked and nothing waits for its content.
    std::unique_ptr<QWidget> detail(ScreenRegistry::instance().build(screens::kAgendaItemDetail, item));
    auto* page = qobject_cast<AgendaItemDetailScreen*>(detail.get());
    ASSERT_TRUE(page);
    const AgendaItemDetailArgs& detailArgs = page->state()->args();
    EXPECT_EQ(detailArgs.itemId, s("i1"));
    EXPECT_TRUE(detailArgs.isAdmin);
    EXPECT_EQ(detailArgs.currentUid, me_);
    EXPECT_EQ(detailArgs.memberIds, QStringList {me_});
    EXPECT_EQ(detailArgs.currencies, QStringList {s("GBP")});
}

} // namespace agenda_screen_test
