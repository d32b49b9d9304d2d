// Cook mode: stepping through a recipe, its timers beat by beat, ticked
// ingredients, and finishing, over the app's local store.
#include "app/features/cookbook/screens/cookbook_cook_mode_screen.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/elided_line.h"
#include "tests/app/features/cookbook/cookbook_refusing_store.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace cook_mode_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::waitUntil;

namespace {

// The text is derived from the id, "Do step s1" for s1, so a test can tell which step is shown
// independently of the order number in its heading.
RecipeStep step(const QString& id, int order, std::optional<int> timer, QStringList ingredientIds = {})
{
    RecipeStep s;
    s.id = id;
    s.order = order;
    s.text = u"Do step "_s + id;
    s.timerSeconds = timer;
    s.ingredientIds = std::move(ingredientIds);
    return s;
}

RecipeIngredient ingredient(const QString& id, double qty, const QString& unit, const QString& name)
{
    RecipeIngredient i;
    i.id = id;
    i.quantity = qty;
    i.unit = unit;
    i.ingredientName = name;
    return i;
}

// "Soup", stored as recipes/soup with no cooking yet: three ingredients, and
// the steps a test gives.
Recipe soup(std::vector<RecipeStep> steps)
{
    // The id must match the document that SetUp() stores, because finishing records the cooking
    // under it. Steps and ingredients exist in this object alone; the stored document has no need
    // of them here.
    Recipe r;
    r.id = u"soup"_s;
    r.title = u"Leek soup"_s;
    r.ingredients = {ingredient(u"i1"_s, 3, u"pcs"_s, u"leeks"_s), ingredient(u"i2"_s, 500, u"g"_s, u"potatoes"_s),
        ingredient(u"i3"_s, 1, u"l"_s, u"stock"_s)};
    r.steps = std::move(steps);
    return r;
}

QString text(QWidget& root, const QString& name)
{
    auto* label = root.findChild<QLabel*>(name);
    // A missing label gives "<no name>" with the name filled in, so a comparison fails with a
    // telling message instead of crashing on a null pointer.
    return label ? label->text() : u"<no "_s + name + u">"_s;
}

template <typename T>
T* child(QWidget& root, const QString& name)
{
    // Null when no such child exists. Some checks rely on that, such as the timer panel of a step
    // without a timer.
    return root.findChild<T*>(name);
}

// Visible to a person looking at the shown screen.
bool showing(QWidget& root, const QString& name)
{
    QWidget* w = root.findChild<QWidget*>(name);
    // isVisibleTo() asks whether the widget would show if root did. A hidden parent between the
    // two counts as hidden, while the state of the window around root does not matter.
    return w && w->isVisibleTo(&root);
}

// The texts of the bar of running timers, left to right; empty while the
// bar is hidden.
QStringList barEntries(QWidget& screen)
{
    QStringList out;
    if (!showing(screen, u"cookTimersBar"_s))
        return out;
    QWidget* entries = screen.findChild<QWidget*>(u"cookTimerEntries"_s);
    // Direct children alone, so the labels and buttons inside an entry are not taken for entries.
    // The name prefix leaves out other children of the container.
    for (QWidget* entry : entries->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (entry->objectName().startsWith(u"cookActiveTimer_"_s))
            out << entry->findChild<QLabel*>(u"cookActiveTimerText"_s)->text();
    return out;
}

// The ids of the ingredient rows of the step shown, top to bottom.
QStringList ingredientRows(QWidget& screen)
{
    QStringList out;
    QWidget* list = screen.findChild<QWidget*>(u"cookIngredients"_s);
    if (!list)
        return out;
    // Each row carries its ingredient's id as a property, which lets a test check the choice and
    // order of rows without relying on their wording.
    for (QWidget* row : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        out << row->property("cookIngredientId").toString();
    return out;
}

// Which of the timer panel's buttons a person sees: "start", "pause",
// "play", "play(disabled)", "reset".
QStringList timerButtons(QWidget& screen)
{
    QStringList out;
    if (showing(screen, u"cookTimerStart"_s))
        out << u"start"_s;
    if (showing(screen, u"cookTimerPause"_s))
        out << u"pause"_s;
    // A finished timer keeps its play button but disables it, so that state gets its own word in
    // the result.
    if (showing(screen, u"cookTimerPlay"_s))
        out << (child<QToolButton>(screen, u"cookTimerPlay"_s)->isEnabled() ? u"play"_s : u"play(disabled)"_s);
    if (showing(screen, u"cookTimerReset"_s))
        out << u"reset"_s;
    return out;
}

// Calls the tick handler directly, so ninety seconds of cooking pass at once and a test knows the
// exact number of beats.
void beats(CookbookCookModeState& state, int count)
{
    for (int i = 0; i < count; ++i)
        state.onTick();
}

// Alice is signed in and owns recipes/soup. Cook mode is shown over a
// window the navigator hosts, with the banners it asks for collected.
class CookModeTest : public AppFixture {
protected:
    // The base fixture comes first because signing up and storing need what it prepares, and the
    // sign-up precedes the put because the document names the current user as owner. The count
    // starts at 2, so a recorded cooking shows as 3.
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(u"alice@example.com"_s);
        put(u"recipes/soup"_s, Map {{u"ownerId"_s, auth_->currentUser()->uid}, {u"title"_s, "Leek soup"}, {u"cookedCount"_s, 2}});
        host_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack_ = new QStackedWidget(host_.get());
        stack_->addWidget(new QLabel(u"recipe detail"_s));
        layout->addWidget(stack_);
        host_->resize(1280, 800);
        Navigator::instance().attach(stack_);
    }

    void TearDown() override
    {
        // The dialog responder, banner queue and navigator outlive a single test. They are cleared
        // and detached before host_ is destroyed, since the stack they were given goes with it and
        // the next test would inherit a dangling pointer.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        Navigator::instance().attach(nullptr);
        host_.reset();
        AppFixture::TearDown();
    }

    // Pushes cook mode on the navigator, as the detail screen does, and
    // shows the window.
    CookbookCookModeScreen* open(Recipe recipe)
    {
        auto* screen = new CookbookCookModeScreen(std::move(recipe), cookbook_);
        // Collects the banners instead of showing them, so tests can check the requests without a
        // banner queue.
        screen->state().setShowBanner([this](BannerRequest request) { banners_.push_back(std::move(request)); });
        // Shared: the push may resolve after the test has ended.
        const auto push = [](QWidget* page, std::shared_ptr<bool> done) -> QCoro::Task<> {
            // Resumes when the page has left the navigator, which is how the flag comes to mean
            // "closed".
            static_cast<void>(co_await Navigator::instance().push(page));
            *done = true;
        };
        // A fresh flag for each screen: a test that opens several cannot mistake the closing of an
        // earlier one for that of the latest.
        closed_ = std::make_shared<bool>(false);
        // Started in the background because the push ends only when the screen closes. Waiting for
        // it here would keep open() from returning.
        runInBackground(push(screen, closed_), {});
        host_->show();
        return screen;
    }

    // The count as stored, not as the screen holds it. The default of -1 keeps a missing field
    // from looking like a count of 0.
    int cookedCount() { return int(read(u"recipes/soup"_s)[u"cookedCount"_s].toInteger(-1)); }
    bool onTop(QWidget* screen) const { return Navigator::instance().top() == screen; }

    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    std::unique_ptr<QWidget> host_;
    // Owned by host_ as its child widget, so it is valid only until TearDown() resets the host.
    QStackedWidget* stack_ = nullptr;
    std::vector<BannerRequest> banners_;
    // Whether the last screen opened has left the navigator.
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

} // namespace

TEST(CookModeFormat, SecondsShowAsMinutesAndSecondsWithoutHours)
{
    // Minutes are not folded into hours and may take more than two digits: 6000 seconds are 100
    // minutes, shown as 100:00.
    const std::vector<std::pair<int, QString>> cases {
        {90, u"01:30"_s}, {5, u"00:05"_s}, {3600, u"60:00"_s}, {0, u"00:00"_s}, {59, u"00:59"_s}, {6000, u"100:00"_s}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(CookbookCookModeState::fmtSeconds(seconds), expected) << seconds;
}

TEST(CookModeIngredients, AStepShowsTheIngredientsItNamesInTheRecipesOrderElseAll)
{
    const Recipe recipe = soup({});
    struct Case {
        const char* what;
        QStringList named;
        QStringList shown;
    };
    // The named ids act as a filter on the recipe's own list. That is why i3, i1 comes out as i1,
    // i3, and why an id the recipe does not have simply drops out. An empty filter means all
    // ingredients.
    const std::vector<Case> cases {
        {"two named, out of order", {u"i3"_s, u"i1"_s}, {u"i1"_s, u"i3"_s}},
        {"none named", {}, {u"i1"_s, u"i2"_s, u"i3"_s}},
        {"one named that the recipe lacks", {u"i2"_s, u"gone"_s}, {u"i2"_s}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const RecipeIngredient& i : CookbookCookModeState::stepIngredients(recipe, step(u"s"_s, 1, {}, c.named)))
            ids << i.id;
        EXPECT_EQ(ids, c.shown) << c.what;
    }
}

TEST_F(CookModeTest, TheButtonsStepThroughTheRecipeHeadedByStoredOrderCountedByPosition)
{
    struct Case {
        const char* what;
        std::vector<int> orders;
        QStringList headings;
    };
    // The second case starts its orders at 0 to tell the two numberings apart: the heading repeats
    // the stored order, "Step 0 of 3", while the position below reads "1 / 3".
    const std::vector<Case> cases {
        {"two steps from 1", {1, 2}, {u"Step 1 of 2"_s, u"Step 2 of 2"_s}},
        {"three steps from 0", {0, 1, 2}, {u"Step 0 of 3"_s, u"Step 1 of 3"_s, u"Step 2 of 3"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecipeStep> steps;
        for (int order : c.orders)
            steps.push_back(step(u"s"_s + QString::number(order), order, {}));
        CookbookCookModeScreen* screen = open(soup(steps));
        ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        const int count = int(c.orders.size());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(text(*screen, u"cookStepHeading"_s), c.headings[i]);
            EXPECT_EQ(text(*screen, u"cookStepText"_s), u"Do step s"_s + QString::number(c.orders[size_t(i)]));
            EXPECT_EQ(text(*screen, u"cookNavPosition"_s), u"%1 / %2"_s.arg(i + 1).arg(count));
            EXPECT_EQ(child<QPushButton>(*screen, u"cookNavBack"_s)->isEnabled(), i > 0);
            const bool last = i == count - 1;
            EXPECT_EQ(showing(*screen, u"cookNavNext"_s), !last);
            EXPECT_EQ(showing(*screen, u"cookNavFinish"_s), last);
            EXPECT_TRUE(showing(*screen, u"cookTopFinish"_s));
            // The bar runs to 1000 and counts the step being shown as reached. With three steps it
            // reads 333, 667 and 1000, so it is full on the last step and not empty on the first.
            EXPECT_EQ(child<QProgressBar>(*screen, u"cookProgress"_s)->value(), qRound(1000.0 * (i + 1) / count));
            if (!last)
                child<QPushButton>(*screen, u"cookNavNext"_s)->click();
        }
        // And back again to the first.
        for (int i = count - 1; i > 0; --i)
            child<QPushButton>(*screen, u"cookNavBack"_s)->click();
        EXPECT_EQ(text(*screen, u"cookNavPosition"_s), u"1 / %1"_s.arg(count));
        EXPECT_FALSE(child<QPushButton>(*screen, u"cookNavBack"_s)->isEnabled());
        child<QToolButton>(*screen, u"cookBackButton"_s)->click();
        // The screen has to be gone before the next case opens its own, or the two would be
        // stacked on the navigator.
        ASSERT_TRUE(waitUntil([&] { return *closed_; }));
    }
    EXPECT_EQ(cookedCount(), 2) << "leaving by the back arrow records nothing";
}

TEST_F(CookModeTest, ANinetySecondTimerCountsBeatByBeatThenStopsAndAnnouncesItself)
{
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, 90), step(u"s2"_s, 2, {})}));
    // The real queue this once, to see the banner the cook sees.
    screen->state().setShowBanner({});
    BannerQueue::instance().attach(host_.get());
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    CookbookCookModeState& state = screen->state();
    EXPECT_TRUE(state.ticker().isActive());
    EXPECT_EQ(state.ticker().interval(), 1000);

    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"01:30"_s);
    EXPECT_EQ(timerButtons(*screen), QStringList {u"start"_s});
    EXPECT_FALSE(showing(*screen, u"cookTimersBar"_s));
    child<QPushButton>(*screen, u"cookTimerStart"_s)->click();
    // The first count-down waits for the ticker's next beat.
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"01:30"_s);
    EXPECT_EQ(barEntries(*screen), QStringList {u"Step 1: 01:30"_s});

    // Starting took nothing off, so 89 beats from 90 leave exactly 1 second.
    beats(state, 89);
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"00:01"_s);
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"pause"_s, u"reset"_s}));
    EXPECT_EQ(barEntries(*screen), QStringList {u"Step 1: 00:01"_s});

    // The 90th beat brings the time to 0 and the panel to "Done!", but the timer still counts as
    // running: pause is offered and no banner has been asked for.
    state.onTick();
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"Done!"_s);
    EXPECT_TRUE(child<QWidget>(*screen, u"cookTimerPanel"_s)->property("done").toBool());
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"pause"_s, u"reset"_s}));
    EXPECT_EQ(BannerQueue::instance().current(), nullptr);
    // Still flagged, so the bar stands, but with nothing left to list.
    EXPECT_TRUE(showing(*screen, u"cookTimersBar"_s));
    EXPECT_TRUE(barEntries(*screen).isEmpty());

    // The next beat finds the timer at 0 while still running. It stops it and asks for the banner,
    // so the announcement comes one beat after "Done!".
    state.onTick();
    Banner* banner = BannerQueue::instance().current();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), u"⏰ Timer finished for step 1!"_s);
    EXPECT_TRUE(banner->isPrimary());
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"Done!"_s);
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"play(disabled)"_s, u"reset"_s}));
    EXPECT_FALSE(showing(*screen, u"cookTimersBar"_s));

    // Announced once: later beats leave it be.
    BannerQueue::instance().clear();
    beats(state, 3);
    EXPECT_EQ(BannerQueue::instance().current(), nullptr);

    // Once cook mode stops, a late beat changes nothing.
    child<QToolButton>(*screen, u"cookTimerReset"_s)->click();
    // Reset leaves the timer stopped at 90, so it is set running again first. Otherwise the late
    // beat would change nothing whether or not stop() worked.
    state.resumeTimer(u"s1"_s);
    state.stop();
    EXPECT_FALSE(state.ticker().isActive());
    state.onTick();
    EXPECT_EQ(state.remainingSeconds(u"s1"_s), 90);
}

TEST_F(CookModeTest, PauseResumeAndResetKeepOrRestoreTheTime)
{
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, 90)}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    CookbookCookModeState& state = screen->state();
    child<QPushButton>(*screen, u"cookTimerStart"_s)->click();
    beats(state, 45);
    EXPECT_EQ(barEntries(*screen), QStringList {u"Step 1: 00:45"_s});

    // Paused from the bar: it leaves the bar and stands still.
    QToolButton* barPause = child<QToolButton>(*screen, u"cookActiveTimerPause"_s);
    ASSERT_NE(barPause, nullptr);
    barPause->click();
    EXPECT_TRUE(barEntries(*screen).isEmpty());
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"play"_s, u"reset"_s}));
    beats(state, 5);
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"00:45"_s);

    child<QToolButton>(*screen, u"cookTimerPlay"_s)->click();
    // Resuming, like starting, does not count down by itself; the next beat takes the first
    // second.
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"00:45"_s);
    state.onTick();
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"00:44"_s);
    EXPECT_EQ(barEntries(*screen), QStringList {u"Step 1: 00:44"_s});

    // Reset while running: the full time, stopped, with play rather than
    // "Start".
    child<QToolButton>(*screen, u"cookTimerReset"_s)->click();
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"01:30"_s);
    // After a reset the timer still exists, paused at its full time. "Start" is for a step whose
    // timer has not been started yet.
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"play"_s, u"reset"_s}));
    EXPECT_FALSE(showing(*screen, u"cookTimersBar"_s));
    beats(state, 3);
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"01:30"_s);

    // Start again after a pause begins from the full time.
    child<QToolButton>(*screen, u"cookTimerPlay"_s)->click();
    beats(state, 10);
    child<QToolButton>(*screen, u"cookTimerPause"_s)->click();
    // Called on the state because the panel no longer offers "Start" at this point. Ten beats had
    // left 80 seconds; starting discards them and runs from 90, whereas resuming would go on from
    // 80.
    state.startTimer(state.steps().front());
    EXPECT_EQ(state.remainingSeconds(u"s1"_s), 90);
    EXPECT_TRUE(state.isRunning(u"s1"_s));
}

TEST_F(CookModeTest, TimersOfOtherStepsRunOnAndTheBarListsThemInStepOrder)
{
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, 120), step(u"s2"_s, 2, {}), step(u"s3"_s, 3, 60)}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    CookbookCookModeState& state = screen->state();
    auto* next = child<QPushButton>(*screen, u"cookNavNext"_s);
    auto* back = child<QPushButton>(*screen, u"cookNavBack"_s);

    // Step 3's started first, so the bar's order is not the starting order.
    next->click();
    next->click();
    child<QPushButton>(*screen, u"cookTimerStart"_s)->click();
    back->click();
    back->click();
    // One beat passes with step 3's timer alone, which takes it from 60 to 59 before step 1's
    // begins at 120.
    state.onTick();
    child<QPushButton>(*screen, u"cookTimerStart"_s)->click();
    next->click();
    EXPECT_EQ(text(*screen, u"cookStepHeading"_s), u"Step 2 of 3"_s);
    // A step without a timer has no panel at all, not a hidden one.
    EXPECT_EQ(child<QWidget>(*screen, u"cookTimerPanel"_s), nullptr);

    beats(state, 5);
    // Five beats take both down together, 120 to 115 and 59 to 54, although neither step is on
    // screen.
    EXPECT_EQ(barEntries(*screen), (QStringList {u"Step 1: 01:55"_s, u"Step 3: 00:54"_s}));
    // The state keeps the order of starting, s3 before s1. Sorting by step is done for the bar.
    EXPECT_EQ(state.timerOrder(), (QStringList {u"s3"_s, u"s1"_s}));

    // Step 3 runs out while the cook is on step 2.
    beats(state, 55);
    // Step 3 had 54 seconds left, so the 54th beat reaches 0 and the 55th announces it and takes
    // it off the bar. Step 1 goes from 115 to 60 over the same beats.
    EXPECT_EQ(barEntries(*screen), QStringList {u"Step 1: 01:00"_s});
    ASSERT_EQ(banners_.size(), 1u);
    EXPECT_EQ(banners_[0].text, u"⏰ Timer finished for step 3!"_s);
    EXPECT_TRUE(banners_[0].primary);

    // Paused from the bar on another step.
    child<QToolButton>(*screen, u"cookActiveTimerPause"_s)->click();
    EXPECT_FALSE(showing(*screen, u"cookTimersBar"_s));
    EXPECT_FALSE(state.isRunning(u"s1"_s));
    EXPECT_EQ(state.remainingSeconds(u"s1"_s), 60);
}

TEST_F(CookModeTest, ANarrowWindowWrapsTheBarOfRunningTimersOverMoreLines)
{
    std::vector<RecipeStep> steps;
    for (int i = 1; i <= 5; ++i)
        steps.push_back(step(u"s"_s + QString::number(i), i, 600));
    CookbookCookModeScreen* screen = open(soup(steps));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    for (const RecipeStep& s : screen->state().steps())
        screen->state().startTimer(s);
    // Counts lines as the number of different top edges among the entries, which holds as long as
    // entries on one line share the same top.
    const auto lines = [&] {
        QSet<int> tops;
        for (QWidget* entry : screen->findChild<QWidget*>(u"cookTimerEntries"_s)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            tops.insert(entry->geometry().top());
        return tops.size();
    };
    host_->resize(1280, 800);
    // Lets the event loop run so that the layout can follow the new size before the positions are
    // read.
    QTest::qWait(50);
    EXPECT_EQ(barEntries(*screen).size(), 5);
    EXPECT_EQ(lines(), 1);
    host_->resize(420, 800);
    ASSERT_TRUE(waitUntil([&] { return lines() > 1; }));
    // Every entry stays inside the bar.
    QWidget* bar = screen->findChild<QWidget*>(u"cookTimersBar"_s);
    for (QWidget* entry : screen->findChild<QWidget*>(u"cookTimerEntries"_s)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The entries sit in a container inside the bar, so their place is translated into the
        // bar's coordinates before the comparison.
        const QRect inBar(entry->mapTo(bar, QPoint(0, 0)), entry->size());
        EXPECT_TRUE(bar->rect().contains(inBar)) << entry->objectName().toStdString();
    }
}

TEST_F(CookModeTest, ATimerOfNoSecondsIsDoneAtOnceAndAnnouncesItselfAtTheNextBeat)
{
    // The step's order is 4 although it is the only one, which shows that the banner names the
    // stored order and not the position.
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 4, 0)}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"00:00"_s);
    child<QPushButton>(*screen, u"cookTimerStart"_s)->click();
    // There is nothing to count down, so the panel says "Done!" straight after the click. From
    // here on it follows the same path as a longer timer that has just reached 0: running until
    // the next beat, then announced and stopped.
    EXPECT_EQ(text(*screen, u"cookTimerText"_s), u"Done!"_s);
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"pause"_s, u"reset"_s}));
    EXPECT_TRUE(banners_.empty());
    screen->state().onTick();
    ASSERT_EQ(banners_.size(), 1u);
    EXPECT_EQ(banners_[0].text, u"⏰ Timer finished for step 4!"_s);
    EXPECT_EQ(timerButtons(*screen), (QStringList {u"play(disabled)"_s, u"reset"_s}));

    // A step without a timer has no panel, and starting it does nothing.
    CookbookCookModeState plain(soup({step(u"s9"_s, 1, {})}), cookbook_);
    plain.startTimer(plain.steps().front());
    // No value, as opposed to 0, which would mean a timer that has run out.
    EXPECT_EQ(plain.remainingSeconds(u"s9"_s), std::nullopt);
    EXPECT_FALSE(plain.anyTimerRunning());
}

TEST_F(CookModeTest, ATimerFinishedForAnIdNoStepHasNamesStepQuestionMark)
{
    CookbookCookModeState state(soup({step(u"s1"_s, 1, 30)}), cookbook_);
    std::vector<BannerRequest> shown;
    state.setShowBanner([&](BannerRequest r) { shown.push_back(std::move(r)); });
    // Calls the handler directly with an id that no step has. The banner is still asked for, with
    // a question mark in place of the step's number.
    state.onTimerFinished(u"nowhere"_s);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"⏰ Timer finished for step ?!"_s);
}

TEST_F(CookModeTest, TicksFollowTheIngredientOnEveryStepThatShowsIt)
{
    CookbookCookModeScreen* screen
        = open(soup({step(u"s1"_s, 1, {}, {u"i3"_s, u"i1"_s}), step(u"s2"_s, 2, {}), step(u"s3"_s, 3, {}, {u"i2"_s})}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(text(*screen, u"cookIngredientsHeading"_s), u"Ingredients"_s);
    EXPECT_EQ(ingredientRows(*screen), (QStringList {u"i1"_s, u"i3"_s}));
    // The row is kept across the click and asked again afterwards, so ticking has to update it in
    // place. Once the step changes, rows are looked up anew.
    QWidget* leeks = child<QWidget>(*screen, u"cookIngredient_i1"_s);
    EXPECT_EQ(leeks->findChild<QLabel*>(u"cookIngredientText"_s)->text(), u"3 pcs leeks"_s);
    EXPECT_FALSE(leeks->property("ticked").toBool());
    QTest::mouseClick(leeks, Qt::LeftButton);
    EXPECT_TRUE(leeks->property("ticked").toBool());

    child<QPushButton>(*screen, u"cookNavNext"_s)->click();
    // This step names no ingredients and so lists all three. Leeks, ticked on the step before,
    // must already be ticked here: ticks belong to the ingredient, not to the step.
    EXPECT_EQ(ingredientRows(*screen), (QStringList {u"i1"_s, u"i2"_s, u"i3"_s}));
    EXPECT_TRUE(child<QWidget>(*screen, u"cookIngredient_i1"_s)->property("ticked").toBool());
    EXPECT_FALSE(child<QWidget>(*screen, u"cookIngredient_i2"_s)->property("ticked").toBool());
    QTest::mouseClick(child<QWidget>(*screen, u"cookIngredient_i2"_s), Qt::LeftButton);

    child<QPushButton>(*screen, u"cookNavNext"_s)->click();
    EXPECT_EQ(ingredientRows(*screen), QStringList {u"i2"_s});
    EXPECT_TRUE(child<QWidget>(*screen, u"cookIngredient_i2"_s)->property("ticked").toBool());

    // A second tap unticks it everywhere.
    QTest::mouseClick(child<QWidget>(*screen, u"cookIngredient_i2"_s), Qt::LeftButton);
    child<QPushButton>(*screen, u"cookNavBack"_s)->click();
    EXPECT_FALSE(child<QWidget>(*screen, u"cookIngredient_i2"_s)->property("ticked").toBool());
    EXPECT_TRUE(child<QWidget>(*screen, u"cookIngredient_i1"_s)->property("ticked").toBool());
}

TEST_F(CookModeTest, EitherFinishRecordsACookingAndDoneClosesCookModeIntoTheWindowStateBefore)
{
    struct Case {
        const char* what;
        bool fromTopBar;
        Qt::WindowState before;
    };
    const std::vector<Case> cases {
        {"top bar's Finish on the first step, maximised", true, Qt::WindowMaximized},
        {"last step's Finish, normal", false, Qt::WindowNoState},
    };
    // Carried over from case to case, because both cookings are recorded on the same stored
    // recipe: 2 becomes 3, then 4.
    int expected = cookedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the screen opens, since this is the state that cook mode must give
        // back when it closes.
        host_->setWindowState(c.before);
        CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, 60), step(u"s2"_s, 2, {})}));
        ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        EXPECT_TRUE(host_->windowState().testFlag(Qt::WindowFullScreen));

        QStringList dialog;
        setAppDialogResponder([&](AppDialog& d) {
            dialog << d.title() << d.messageLabel()->text();
            // The button texts are gathered before anything is clicked, as the click ends the
            // dialog. Finding "Done" as the sole button text also shows that no other choice is
            // offered.
            for (QPushButton* b : d.findChildren<QPushButton*>())
                dialog << b->text();
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text() == u"Done"_s)
                    b->click();
        });
        if (c.fromTopBar) {
            child<QPushButton>(*screen, u"cookTopFinish"_s)->click();
        } else {
            child<QPushButton>(*screen, u"cookNavNext"_s)->click();
            child<QPushButton>(*screen, u"cookNavFinish"_s)->click();
        }
        ASSERT_TRUE(waitUntil([&] { return *closed_; }));
        EXPECT_EQ(dialog, (QStringList {u"Enjoy your meal!"_s, u"Cooking complete! \"Leek soup\" has been recorded."_s,
                              u"Done"_s}));
        // Read back from the store after closing, so it proves that the cooking was saved and not
        // merely announced in the dialog.
        EXPECT_EQ(cookedCount(), ++expected);
        // Compares the whole state, not just the full-screen flag, so a window that was maximised
        // must come back maximised and a normal one normal.
        EXPECT_EQ(host_->windowState(), Qt::WindowStates(c.before));
        setAppDialogResponder({});
    }
}

TEST_F(CookModeTest, DismissingTheClosingDialogStaysInCookModeOnTheSameStep)
{
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, {}), step(u"s2"_s, 2, {})}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    child<QPushButton>(*screen, u"cookNavNext"_s)->click();
    bool asked = false;
    setAppDialogResponder([&](AppDialog& d) {
        asked = true;
        d.dismiss();
    });
    child<QPushButton>(*screen, u"cookNavFinish"_s)->click();
    // Both conditions are needed: isFinishing() is also false before the finish has begun, so on
    // its own it could end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return asked && !screen->state().isFinishing(); }));
    // Gives a close that is merely delayed the time to happen before the screen is checked to be
    // still on top.
    QTest::qWait(20);
    EXPECT_TRUE(onTop(screen));
    EXPECT_EQ(text(*screen, u"cookNavPosition"_s), u"2 / 2"_s);
    // The cooking is recorded before the dialog is answered, 2 to 3, so dismissing it does not
    // take the record back.
    EXPECT_EQ(cookedCount(), 3);
    EXPECT_TRUE(host_->windowState().testFlag(Qt::WindowFullScreen));
}

TEST_F(CookModeTest, ARecipeWithoutStepsSaysSoAndStillFinishes)
{
    CookbookCookModeScreen* screen = open(soup({}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_TRUE(showing(*screen, u"cookNoSteps"_s));
    EXPECT_EQ(text(*screen, u"cookNoSteps"_s), u"No steps to guide."_s);
    // With no steps the parts that belong to one must be absent or hidden; showing() is false in
    // either case. The Finish button in the top bar remains the way to end.
    for (const char* absent : {"cookNavBar", "cookProgress", "cookTimersBar", "cookStepHeading", "cookIngredients"})
        EXPECT_FALSE(showing(*screen, QString::fromLatin1(absent))) << absent;
    // The full text is compared because the widget may shorten what it paints to fit its width.
    EXPECT_EQ(child<ElidedLine>(*screen, u"cookTitle"_s)->fullText(), u"Leek soup"_s);

    setAppDialogResponder([](AppDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == u"Done"_s)
                b->click();
    });
    child<QPushButton>(*screen, u"cookTopFinish"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return *closed_; }));
    EXPECT_EQ(cookedCount(), 3);
}

TEST_F(CookModeTest, AFailedRecordingShowsNothingAndStaysOnTheStep)
{
    struct Case {
        const char* what;
        bool refuseWrites;
        QString recipeId;
    };
    // The refusing store comes last because it stays in place once installed and would fail the
    // writes of a case after it.
    const std::vector<Case> cases {
        {"the recipe is gone", false, u"deletedMeanwhile"_s},
        {"the store refuses the write", true, u"soup"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refuseWrites)
            useCookbookRefusingStore(registry_, filePath(), [](const std::vector<docstore::WriteOperation>&) { return true; });
        Recipe recipe = soup({step(u"s1"_s, 1, {}), step(u"s2"_s, 2, {})});
        // No document has this id, so recording fails at the recipe itself while the store still
        // works.
        recipe.id = c.recipeId;
        CookbookCookModeScreen* screen = open(recipe);
        ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        // The screen sends its banners to banners_, and the real queue is attached as well, so a
        // message sent by either way would be noticed.
        BannerQueue::instance().attach(host_.get());
        bool asked = false;
        setAppDialogResponder([&](AppDialog&) { asked = true; });
        child<QPushButton>(*screen, u"cookNavNext"_s)->click();
        child<QPushButton>(*screen, u"cookNavFinish"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->state().isFinishing(); }));
        QTest::qWait(20);
        EXPECT_FALSE(asked);
        EXPECT_EQ(BannerQueue::instance().current(), nullptr);
        EXPECT_TRUE(banners_.empty());
        EXPECT_TRUE(onTop(screen));
        EXPECT_EQ(text(*screen, u"cookNavPosition"_s), u"2 / 2"_s);
        EXPECT_EQ(cookedCount(), 2);
        // Recording must not create a recipe that holds nothing but a cooking count.
        EXPECT_FALSE(exists(u"recipes/deletedMeanwhile"_s));
        // Closed through the navigator, since the failed finish left the screen open and the next
        // case needs the stack without it.
        Navigator::instance().close(screen);
        ASSERT_TRUE(waitUntil([&] { return *closed_; }));
        setAppDialogResponder({});
    }
}

TEST_F(CookModeTest, FullScreenLastsOnlyWhileCookModeIsOnTop)
{
    host_->setWindowState(Qt::WindowMaximized);
    CookbookCookModeScreen* screen = open(soup({step(u"s1"_s, 1, 30)}));
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    // Full screen is added to the maximised state instead of replacing it, so the window still
    // knows what to return to.
    EXPECT_EQ(host_->windowState(), Qt::WindowMaximized | Qt::WindowFullScreen);

    // A page over it (the cook follows a link) gets the window as it was.
    auto* over = new QLabel(u"over"_s);
    runInBackground(pushPage(over), {});
    ASSERT_TRUE(waitUntil([&] { return onTop(over); }));
    // Being covered is enough to give full screen up, and being uncovered takes it back. The state
    // follows whether the screen is on top, not whether it is still open.
    EXPECT_EQ(host_->windowState(), Qt::WindowMaximized);
    Navigator::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return onTop(screen); }));
    EXPECT_EQ(host_->windowState(), Qt::WindowMaximized | Qt::WindowFullScreen);

    child<QToolButton>(*screen, u"cookBackButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return *closed_; }));
    EXPECT_EQ(host_->windowState(), Qt::WindowMaximized);
}

} // namespace cook_mode_test
