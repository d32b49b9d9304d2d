// The Timeline and Calendar modes over a real itinerary stream: where the
// hour grid puts and cuts each block, which item a click opens, the "All
// day" band and the day strip; the month grid's rows, taps, dots and
// folding, and the lists under it.

#include "app/features/agenda/screens/agenda_calendar_view.h"
#include "app/features/agenda/screens/agenda_compact_row.h"
#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/features/agenda/screens/agenda_timeline_view.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_width.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_views_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A null pointer has to become nullopt here. Passed to s() it would give a null QString, and the
// optional would then hold a value, so the item would carry a present but blank time or place.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional<QString>(s(text)) : std::nullopt;
}

// Filled by position, so a test names only the leading fields it cares about. A day left out is
// value-initialized to nullopt, which makes the item undated. The text pointers are borrowed: they
// need to live only until add() has copied them.
struct Sample {
    const char* title;
    std::optional<QDate> day;
    const char* start = nullptr;
    const char* end = nullptr;
    AgendaStatus status = AgendaStatus::proposed;
    const char* location = nullptr;
};

// An itinerary of 3 to 5 March 2025 opened on the 4th by its administrator,
// in a window that holds a navigator, so that opening an item lands on a
// builder that records what it was given.
class AgendaViewsTest : public AppFixture {
protected:
    // The order matters: the base fixture comes first, then the sign-up that yields me_, then the
    // group document that lists me_ as member and admin. That write is awaited, so the group
    // exists before a test adds items to it.
    void SetUp() override
    {
        AppFixture::SetUp();
        AppThemes::apply(AppThemeMode::light);
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        await(store().doc(s("groups/g1")).set(group));

        stack_ = new QStackedWidget(&window_);
        (new QVBoxLayout(&window_))->addWidget(stack_);
        // A plain page serves as the navigator's root, so popUntilRoot() has something to return
        // to after a detail has been opened.
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        // The builder captures this fixture and sits in a registry shared by the process, so
        // TearDown has to replace it before the fixture dies.
        ScreenRegistry::instance().setBuilder(screens::kAgendaItemDetail, [this](const QVariantMap& params) -> QWidget* {
            opened_.push_back(params);
            return new QLabel;
        });
    }

    // Takes things down from the outside in: opened pages, then the builder, the view, the state
    // it points into, and the navigator's hold on stack_. Detaching comes before window_ is
    // destroyed, because stack_ is its child and goes with it.
    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        ScreenRegistry::instance().setBuilder(screens::kAgendaItemDetail, {});
        // The condition is never met, so this runs for the full 20 ms, giving events left over
        // from the pop a chance to run while the view, state and stack still exist.
        waitUntil([] { return false; }, 20);
        view_.reset();
        state_.reset();
        Navigator::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Stores one item and returns once its id is known. Ids are filed under the title, so titles
    // within a test must differ: a second item with the same title would replace the first one's
    // entry in ids_.
    QString add(const Sample& sample)
    {
        AgendaItem item;
        item.title = s(sample.title);
        if (sample.day)
            item.scheduledDate = QDateTime(*sample.day, QTime(0, 0));
        item.startTime = opt(sample.start);
        item.endTime = opt(sample.end);
        item.status = sample.status;
        item.locationName = opt(sample.location);
        const QString id = await(agenda_.addItem(item));
        ids_[item.title] = id;
        return id;
    }

    // Opens the state for group g1 with 4 March 2025 as today, so results don't depend on the real
    // clock. Without a trip both trip dates stay empty. It returns only after the first delivery,
    // so items added before the call are there when a view is built.
    AgendaScreenState& openState(bool withTrip = true)
    {
        AgendaScreenArgs args {s("g1"), s("Rome"), std::nullopt, std::nullopt, true, {me_}, {s("EUR")}};
        if (withTrip) {
            args.tripStart = QDate(2025, 3, 3);
            args.tripEnd = QDate(2025, 3, 5);
        }
        state_ = std::make_unique<AgendaScreenState>(args, QDate(2025, 3, 4));
        state_->start();
        // An EXPECT, since gtest's fatal ASSERT macros need a function returning void. After a
        // timeout the test goes on with an undelivered state.
        EXPECT_TRUE(waitUntil([this] { return state_->delivered(); }, 3000));
        return *state_;
    }

    // Needs openState() first, as the view gets a bare pointer to the state. The view has no
    // parent and view_ alone owns it. A second call builds the new view before the old one is
    // deleted, and pointers to the old one are dead afterwards.
    template <typename View>
    View* show(QSize size = {900, 760})
    {
        auto* view = new View(state_.get(), nullptr);
        view_.reset(view);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    // Rows made by the last redraw show once the event loop has run.
    std::vector<QString> rowIds() const
    {
        QCoreApplication::processEvents();
        std::vector<QString> out;
        // Visibility is asked relative to the view, so rows on a stacked page that isn't current
        // are left out, whatever the state of the windows around it. The ids come in the order of
        // the widget tree, which the tests compare with the expected list order.
        for (const auto* row : view_->findChildren<AgendaCompactRow*>())
            if (row->isVisibleTo(view_.get()))
                out.push_back(row->itemId());
        return out;
    }

    // Unlike rowIds(), this neither runs the event loop nor filters by visibility. It therefore
    // expects the headers of an earlier list to have left the widget tree by the time a redraw
    // returns.
    std::vector<QString> headers() const
    {
        std::vector<QString> out;
        for (const auto* header : view_->findChildren<AgendaDaySectionHeader*>())
            out.push_back(header->text());
        return out;
    }

    // The texts of the shown labels named `name`.
    QStringList shownTexts(const char* name) const
    {
        QCoreApplication::processEvents();
        QStringList out;
        for (const auto* label : view_->findChildren<QLabel*>(s(name)))
            if (label->isVisibleTo(view_.get()))
                out << label->text();
        return out;
    }

    QString me_;
    const AgendaRepository agenda_ {s("g1")};
    // Item ids by title, as the store hands them out; tests look up expected ids here.
    std::map<QString, QString> ids_;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    // The parameters of each detail page built so far, oldest first. It grows until a test clears
    // it.
    std::vector<QVariantMap> opened_;
    std::unique_ptr<AgendaScreenState> state_;
    // Declared after state_ so that it is also destroyed before it, since the view keeps a pointer
    // into the state.
    std::unique_ptr<QWidget> view_;
};

// Today in each opened state, and the second of the three trip days.
const QDate kMar4(2025, 3, 4);

} // namespace

// ---- Timeline ----

TEST_F(AgendaViewsTest, TimelineBlocksStandAtTheirTimesAndTheGridCutsThemAtItsEdges)
{
    struct Case {
        Sample sample;
        double top;
        double height;
        // The part inside the grid: its top and height, 0 high when none.
        double visibleTop;
        double visibleHeight;
    };
    // An hour is 64 high and the grid begins at 06:00, so 09:30 gives 3.5 x 64 = 224. Without an
    // end, or with one earlier than the start, a block is an hour high. Fifteen minutes would be
    // 16, but 48 is the least height. The grid's end at 1152 leaves 1152 - 1120 = 32 of the 23:30
    // block.
    const Case cases[] = {
        {{"Coffee", kMar4, "09:30"}, 224, 64, 224, 64},
        {{"Tickets", kMar4, "09:00", "09:15"}, 192, 48, 192, 48},
        {{"Night train", kMar4, "22:00", "01:00"}, 1024, 64, 1024, 64},
        {{"Sunrise", kMar4, "05:00"}, -64, 64, 0, 0},
        {{"Bakery", kMar4, "05:00", "07:00"}, -64, 128, 0, 64},
        {{"Late show", kMar4, "23:30"}, 1120, 64, 1120, 32},
        // Not "HH:mm": drawn at the top rather than lost.
        {{"Picnic", kMar4, "noon"}, 0, 64, 0, 64},
    };
    for (const Case& c : cases)
        add(c.sample);
    add({"Beach", kMar4});
    openState();
    auto* view = show<AgendaTimelineView>();
    ASSERT_EQ(view->shownDay(), kMar4);
    AgendaTimelineGrid* grid = view->grid();
    ASSERT_TRUE(grid->isVisibleTo(view));
    // 18 hours of 64 each, from 06:00 to midnight.
    EXPECT_EQ(grid->height(), 1152);
    // The grid scrolls and starts at 06:00.
    auto* scroll = view->findChild<QScrollArea*>(s("agendaTimelineScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    const std::vector<AgendaTimelineGrid::Block> blocks = grid->blocks();
    // Fatal, because a missing or extra block would make the lookups below misleading. Eight items
    // were added and seven have a start time.
    ASSERT_EQ(blocks.size(), std::size(cases)) << "the untimed item has no block";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.title);
        const QString id = ids_.at(s(c.sample.title));
        // Matched by id, so the test says nothing about the order in which the grid returns its
        // blocks.
        const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.itemId == id; });
        ASSERT_NE(block, blocks.end());
        EXPECT_DOUBLE_EQ(block->rect.top(), c.top);
        EXPECT_DOUBLE_EQ(block->rect.height(), c.height);
        // Past the hour labels and the divider, 4 in from both sides.
        EXPECT_DOUBLE_EQ(block->rect.left(), 52 + 1 + 4);
        EXPECT_DOUBLE_EQ(block->rect.right(), grid->width() - 4);
        // A block wholly outside the grid must report an empty visible part at 0, not at its own
        // negative top.
        EXPECT_DOUBLE_EQ(block->visible.top(), c.visibleHeight > 0 ? c.visibleTop : 0);
        EXPECT_DOUBLE_EQ(block->visible.height(), c.visibleHeight);
    }

    // The untimed item stands in the band above the grid, which does not scroll with it.
    EXPECT_EQ(shownTexts("agendaAllDayTitle"), QStringList {s("All day")});
    EXPECT_EQ(rowIds(), std::vector<QString> {ids_.at(s("Beach"))});
    auto* band = view->findChild<QWidget*>(s("agendaAllDay"));
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(scroll->isAncestorOf(band));
}

TEST_F(AgendaViewsTest, AClickOpensTheTopmostItemUnderItWithTheScreensValues)
{
    add({"Museum", kMar4, "10:00"});
    add({"Lunch", kMar4, "10:30"});
    add({"Beach", kMar4, nullptr, nullptr, AgendaStatus::proposed, "Ostia"});
    openState();
    auto* view = show<AgendaTimelineView>();
    AgendaTimelineGrid* grid = view->grid();
    // The middle of the grid lies inside the blocks and clear of the label column, so only y
    // decides what is hit.
    const int x = grid->width() / 2;

    struct Case {
        int y;
        const char* opens;
    };
    // 10:00 runs from 256 to 320 and 10:30 from 288 to 352: where they
    // overlap, the later one lies on top.
    const Case cases[] = {{270, "Museum"}, {300, "Lunch"}, {340, "Lunch"}, {600, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // Cleared for each case, so the count of one below can come only from this click.
        opened_.clear();
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(x, c.y));
        // A click that should open something is waited for until it does. That nothing opens can
        // only be shown by letting some time pass, hence the short wait in that case.
        waitUntil([this] { return !opened_.empty(); }, c.opens ? 2000 : 100);
        if (!c.opens) {
            EXPECT_TRUE(opened_.empty());
            continue;
        }
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].value(s("itemId")).toString(), ids_.at(s(c.opens)));
        // Leaves the opened detail, so the next click starts from the root page again.
        Navigator::instance().popUntilRoot();
    }
    // A click on the label column opens nothing either.
    opened_.clear();
    // At this height the Lunch block would be hit further right; x = 20 falls within the 52 wide
    // label column.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(20, 300));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(opened_.empty());

    // The band's row opens its item, with everything the detail needs.
    const auto rows = view->findChildren<AgendaCompactRow*>();
    // Only Beach has no start time. The two timed items are painted as blocks by the grid and have
    // no row widget.
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !opened_.empty(); }, 2000));
    const QVariantMap params = opened_.back();
    EXPECT_EQ(params.value(s("groupId")).toString(), s("g1"));
    EXPECT_EQ(params.value(s("itemId")).toString(), ids_.at(s("Beach")));
    EXPECT_EQ(params.value(s("isAdmin")), QVariant(true));
    EXPECT_EQ(params.value(s("currentUid")).toString(), me_);
    EXPECT_EQ(params.value(s("memberIds")).toStringList(), QStringList {me_});
    EXPECT_EQ(params.value(s("currencies")).toStringList(), QStringList {s("EUR")});
}

TEST_F(AgendaViewsTest, TheStripPicksTheDayAndEachKindOfDayShowsItsOwnBody)
{
    add({"Forum", kMar4, "10:00"});
    add({"Gelato", std::nullopt, nullptr, nullptr, AgendaStatus::proposed, "Piazza Navona"});
    add({"Walk", QDate(2025, 3, 5)});
    AgendaScreenState& state = openState();
    auto* view = show<AgendaTimelineView>();
    auto* body = view->findChild<QStackedWidget*>();
    ASSERT_NE(body, nullptr);

    // The trip days and the absent entry, today's chosen.
    const std::vector<ChoiceChip*>& chips = view->strip()->chips();
    // Entries 0 to 2 are 3, 4 and 5 March, so today is entry 1. The fourth is there for the
    // undated Gelato.
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_TRUE(chips[1]->isChecked());
    EXPECT_EQ(chips[3]->text(), s("Unscheduled"));

    // An empty trip day: the placeholder.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(state.timelineDay(), QDate(2025, 3, 3));
    // The body switches between stacked pages, and the current page's object name tells which kind
    // of day is shown.
    EXPECT_EQ(body->currentWidget()->objectName(), s("agendaEmpty"));
    EXPECT_EQ(shownTexts("agendaEmptyText"), QStringList {s("No items yet.\nTap + to add one.")});
    // The glyph sits over the note, not at the page's edge.
    QWidget* empty = body->currentWidget();
    const QList<QLabel*> labels = empty->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // Two pixels of slack allow for rounding when the widths are odd.
    for (QLabel* label : labels)
        EXPECT_NEAR(label->geometry().center().x(), empty->width() / 2, 2) << label->objectName().toStdString();

    // A day of untimed items only: the band over an empty grid.
    QTest::mouseClick(view->strip()->chips()[2], Qt::LeftButton);
    EXPECT_EQ(view->shownDay(), QDate(2025, 3, 5));
    EXPECT_TRUE(view->grid()->isVisibleTo(view));
    EXPECT_TRUE(view->grid()->blocks().empty());
    EXPECT_EQ(rowIds(), std::vector<QString> {ids_.at(s("Walk"))});

    // The absent day: the undated items as rows, no grid.
    QTest::mouseClick(view->strip()->chips()[3], Qt::LeftButton);
    // No day means the undated entry is chosen; shownDay() is then an empty optional.
    EXPECT_FALSE(view->shownDay());
    EXPECT_FALSE(view->grid()->isVisibleTo(view));
    EXPECT_EQ(rowIds(), std::vector<QString> {ids_.at(s("Gelato"))});
    EXPECT_TRUE(view->strip()->chips()[3]->isChecked());

    // An item that arrives on the shown day joins it at once.
    add({"Later gelato", std::nullopt});
    // The new item reaches the view through the state's stream, so its row is polled for. Each
    // poll runs the event loop inside rowIds().
    ASSERT_TRUE(waitUntil([this] { return rowIds().size() == 2; }, 3000));
}

TEST_F(AgendaViewsTest, WithoutTripDatesTheTimelineOffersTheItemsDatesEarliestFirst)
{
    // The later date is added first, so an order by insertion would fail the test.
    add({"Ferry", QDate(2025, 6, 2), "08:00"});
    add({"Hike", QDate(2025, 5, 30), "07:30"});
    openState(false);
    auto* view = show<AgendaTimelineView>();
    const std::vector<agenda::Day> offered = view->strip()->days();
    // Today is not offered, since no item falls on it, and with no undated item there is no entry
    // for those either.
    EXPECT_EQ(offered, (std::vector<agenda::Day> {QDate(2025, 5, 30), QDate(2025, 6, 2)}));
    // With today missing from the strip, the first day offered is the one shown.
    EXPECT_EQ(view->shownDay(), QDate(2025, 5, 30));
    ASSERT_EQ(view->grid()->blocks().size(), 1u);
    EXPECT_EQ(view->grid()->blocks()[0].itemId, ids_.at(s("Hike")));
}

// ---- Calendar ----

TEST_F(AgendaViewsTest, TheMonthGridStartsOnMondayWithAsManyRowsAsTheMonthNeeds)
{
    openState();
    auto* view = show<AgendaCalendarView>();
    EXPECT_EQ(view->monthButton()->text(), s("March 2025")) << "opens on today's month";
    struct Case {
        QDate month;
        const char* label;
        int rows;
        int emptyBefore;
    };
    // Rows are the empty cells before the 1st plus the days of the month, divided by seven and
    // rounded up. March 2025 begins on a Saturday: 5 + 31 = 36 cells, so 6 rows. February 2021
    // begins on a Monday with 28 days and fills exactly 4.
    const Case cases[] = {
        {QDate(2021, 2, 1), "February 2021", 4, 0},
        {QDate(2025, 3, 1), "March 2025", 6, 5},
        {QDate(2025, 6, 1), "June 2025", 6, 6},
        {QDate(2025, 9, 1), "September 2025", 5, 0},
    };
    AgendaMonthGrid* grid = view->grid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        state_->setCalendarMonth(c.month);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->monthButton()->text(), s(c.label));
        EXPECT_EQ(grid->rowCount(), c.rows);
        EXPECT_EQ(grid->height(), 16 + 2 + c.rows * 46) << "the grid takes the room of its rows only";
        // The height of the first week's row, taken from the cell of the 1st, so the probes below
        // stay in that row.
        const qreal y = grid->cellRect(1).center().y();
        // Columns are equal sevenths of the width, and half a column further is a cell's middle.
        // For March the 1st is probed at 5.5 columns.
        const qreal column = grid->width() / 7.0;
        for (int col = 0; col < c.emptyBefore; ++col)
            EXPECT_FALSE(grid->dayAt(QPointF((col + 0.5) * column, y))) << "column " << col;
        EXPECT_EQ(grid->dayAt(QPointF((c.emptyBefore + 0.5) * column, y)), c.month);
        // Rows are 46 apart while a cell is 44 high, so 2 remain between one row and the next.
        EXPECT_EQ(grid->cellRect(1).height(), 44);
    }
}

TEST_F(AgendaViewsTest, TappingADaySelectsItTappingAgainOrChangingMonthShowsEverything)
{
    add({"Forum", kMar4, "10:00"});
    add({"Trastevere", kMar4, "18:00", nullptr, AgendaStatus::confirmed, "Trastevere"});
    add({"Ostia", QDate(2025, 3, 12)});
    add({"Gelato", std::nullopt});
    openState();
    auto* view = show<AgendaCalendarView>();
    AgendaMonthGrid* grid = view->grid();
    // The list's order: by day, within a day by start time, and undated items last.
    const std::vector<QString> everything {ids_.at(s("Forum")), ids_.at(s("Trastevere")), ids_.at(s("Ostia")),
        ids_.at(s("Gelato"))};
    // A day of the trip is headed by its number and a short date, a day outside it by the full
    // date, and undated items by their own header.
    const std::vector<QString> byDay {s("Day 2  ·  Tue 4 Mar"), s("Wednesday 12 March 2025"), s("Unscheduled")};
    EXPECT_EQ(rowIds(), everything);
    EXPECT_EQ(headers(), byDay);

    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(4).center().toPoint());
    EXPECT_EQ(state_->calendarDay(), kMar4);
    EXPECT_TRUE(grid->look(4).selected);
    EXPECT_EQ(headers(), std::vector<QString> {s("Day 2  ·  Tue 4 Mar")});
    EXPECT_EQ(rowIds(), (std::vector<QString> {ids_.at(s("Forum")), ids_.at(s("Trastevere"))}));

    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(4).center().toPoint());
    // The second tap on the same day clears the selection, so the state holds no day at all.
    EXPECT_FALSE(state_->calendarDay());
    EXPECT_FALSE(grid->look(4).selected);
    EXPECT_EQ(rowIds(), everything);

    // Moving on a month clears the day, and so does going back.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(12).center().toPoint());
    EXPECT_EQ(rowIds(), std::vector<QString> {ids_.at(s("Ostia"))});
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    // The state keeps a month as its first day.
    EXPECT_EQ(state_->calendarMonth(), QDate(2025, 4, 1));
    EXPECT_FALSE(state_->calendarDay());
    EXPECT_EQ(view->monthButton()->text(), s("April 2025"));
    EXPECT_EQ(rowIds(), everything) << "every item, past days included";
    // Selects 1 April, so that going back has a selection to clear.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(1).center().toPoint());
    QTest::mouseClick(view->previousButton(), Qt::LeftButton);
    EXPECT_EQ(state_->calendarMonth(), QDate(2025, 3, 1));
    EXPECT_FALSE(state_->calendarDay());

    // A row opens its item.
    QTest::mouseClick(view->findChildren<AgendaCompactRow*>().at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !opened_.empty(); }, 2000));
    // Ostia is the third entry of the full list, which the month change has brought back.
    EXPECT_EQ(opened_[0].value(s("itemId")).toString(), ids_.at(s("Ostia")));
}

// Dots follow the day's items in start order, one for each item up to three. A plus stands for the
// rest, and selection turns the dots white.
TEST_F(AgendaViewsTest, ADayShowsTheFirstThreeStatusesAsDotsThenAPlusWhiteWhenSelected)
{
    const AgendaStatus statuses[] = {AgendaStatus::cancelled, AgendaStatus::confirmed,
        AgendaStatus::agreedPendingBooking, AgendaStatus::proposed, AgendaStatus::proposed};
    const char* starts[] = {"08:00", "09:00", "10:00", "11:00", "12:00"};
    // Start times rise with i, so the day's order is that of the statuses array. The temporary
    // text behind qPrintable lives until add() returns, and add() has copied it by then.
    for (int i = 0; i < 5; ++i)
        add({qPrintable(QStringLiteral("Stop %1").arg(i)), QDate(2025, 3, 10), starts[i], nullptr, statuses[i]});
    add({"Forum", QDate(2025, 3, 11), nullptr, nullptr, AgendaStatus::proposed});
    openState();
    auto* view = show<AgendaCalendarView>();
    AgendaMonthGrid* grid = view->grid();
    const ColorScheme& c = AppThemes::current().colors;

    struct Case {
        int day;
        QList<QColor> dots;
        bool more;
    };
    // On the 10th the first three items give the colours for cancelled, confirmed and agreed but
    // not yet booked; the two proposed ones are only told by the plus. A single proposed item on
    // the 11th gives one dot and no plus.
    const Case cases[] = {
        {10, {c.error, c.primary, QColor(0xFFE65100)}, true},
        {11, {c.onSurfaceVariant}, false},
        {12, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.day);
        const AgendaMonthGrid::Look look = grid->look(k.day);
        EXPECT_EQ(look.dots, k.dots);
        EXPECT_EQ(look.more, k.more);
    }
    EXPECT_TRUE(grid->look(4).today);
    EXPECT_FALSE(grid->look(10).today);

    // Tapped through the state instead of the mouse, so this also shows that the grid follows a
    // change it did not start itself.
    state_->tapCalendarDay(QDate(2025, 3, 10));
    QCoreApplication::processEvents();
    const AgendaMonthGrid::Look selected = grid->look(10);
    EXPECT_TRUE(selected.selected);
    // Still three dots: selection changes their colour, not their number.
    EXPECT_EQ(selected.dots, QList<QColor>(3, QColor(Qt::white)));
    EXPECT_TRUE(selected.more);
}

TEST_F(AgendaViewsTest, FoldedTheCalendarStillChangesMonthsAndTheListStillFollowsTheDay)
{
    add({"Forum", kMar4, "10:00"});
    add({"Ostia", QDate(2025, 4, 2)});
    openState();
    auto* view = show<AgendaCalendarView>();
    EXPECT_EQ(view->foldButton()->toolTip(), s("Collapse calendar"));

    QTest::mouseClick(view->foldButton(), Qt::LeftButton);
    EXPECT_TRUE(view->folded());
    EXPECT_EQ(view->foldButton()->toolTip(), s("Expand calendar"));
    // folded() changes with the click, but the grid may take a while to disappear, so its hiding
    // is waited for.
    ASSERT_TRUE(waitUntil([view] { return !view->grid()->isVisibleTo(view); }, 2000));

    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->monthButton()->text(), s("April 2025"));
    // The grid is hidden and can't be clicked, so the day is chosen through the state.
    state_->tapCalendarDay(QDate(2025, 4, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowIds(), std::vector<QString> {ids_.at(s("Ostia"))});
    EXPECT_TRUE(view->folded()) << "only the header folds and unfolds";

    // The month's label unfolds it again, to the whole grid.
    QTest::mouseClick(view->monthButton(), Qt::LeftButton);
    EXPECT_FALSE(view->folded());
    EXPECT_EQ(view->foldButton()->toolTip(), s("Collapse calendar"));
    ASSERT_TRUE(waitUntil(
        [view] {
            // Being visible is not enough: the grid's parent must also have grown to at least the
            // grid's height, or the lower weeks would still be cut off.
            return view->grid()->isVisibleTo(view) && view->grid()->parentWidget()->height() >= view->grid()->height();
        },
        2000));
    // Folding and unfolding leave the selected day alone, so 2 April is still marked.
    EXPECT_TRUE(view->grid()->look(2).selected);
}

TEST_F(AgendaViewsTest, TheListsUnderTheCalendarSayWhenTheyHaveNothing)
{
    openState();
    auto* view = show<AgendaCalendarView>();
    EXPECT_EQ(shownTexts("agendaCalendarEmpty"), QStringList {s("No agenda items.")});
    EXPECT_TRUE(headers().empty());

    state_->tapCalendarDay(QDate(2025, 3, 20));
    QCoreApplication::processEvents();
    // The chosen day keeps its header though it has no items. The 20th lies outside the trip,
    // hence the full date without a day number.
    EXPECT_EQ(headers(), std::vector<QString> {s("Thursday 20 March 2025")});
    EXPECT_EQ(shownTexts("agendaCalendarEmpty"), QStringList {s("No items for this day.")});

    // Undated items only: their header and rows, no day headers.
    state_->tapCalendarDay(QDate(2025, 3, 20));
    // The second tap on the 20th has just cleared the selection. With that day still chosen, an
    // undated item would not be listed and the wait below would time out.
    add({"Gelato", std::nullopt});
    ASSERT_TRUE(waitUntil([this] { return rowIds().size() == 1; }, 3000));
    EXPECT_EQ(headers(), std::vector<QString> {s("Unscheduled")});
    EXPECT_TRUE(shownTexts("agendaCalendarEmpty").isEmpty());
    (void)view;
}

// ---- Width ----

TEST_F(AgendaViewsTest, BothViewsKeepTheirRowsWithinTheListWidthOfAWideWindow)
{
    add({"Forum", kMar4, "10:00"});
    add({"Beach", kMar4});
    openState();
    // The one limit both views are measured against.
    const int limit = pageWidthLimit(PageWidth::List);
    {
        auto* view = show<AgendaTimelineView>(QSize(1900, 900));
        // Time for the layout to settle at the new size before widths are read.
        waitUntil([] { return false; }, 30);
        // The casts give the braced list a single element type, which a range-for over mixed
        // widget pointers needs.
        for (const QWidget* w : {static_cast<QWidget*>(view->grid()), static_cast<QWidget*>(view->strip()),
                 static_cast<QWidget*>(view->findChildren<AgendaCompactRow*>().at(0))})
            EXPECT_LE(w->width(), limit) << w->objectName().toStdString();
    }
    {
        // Replaces and deletes the timeline view. The separate blocks keep the first view's
        // pointer from being used after that.
        auto* view = show<AgendaCalendarView>(QSize(1900, 900));
        waitUntil([] { return false; }, 30);
        EXPECT_LE(view->grid()->width(), limit);
        for (const AgendaCompactRow* row : view->findChildren<AgendaCompactRow*>())
            EXPECT_LE(row->width(), limit);
    }
}

} // namespace agenda_views_test
