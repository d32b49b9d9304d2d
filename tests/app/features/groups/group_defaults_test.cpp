/*
 * Checks the category lists and split modes a user keeps for each group type, from the built-in
 * tables up to whole screens. Table lookups and the chooser's rules run as plain tests, while the
 * rest use a fixture that signs a user up and attaches one stacked widget to both the navigator
 * and the banner queue. Those tests seed a field of the user document, act on a state object or on
 * a screen's widgets, then compare the banners and the document read back. A pushed screen stays
 * open while its test works, so its outcome is kept and teardown waits for it after detaching the
 * navigator.
 */
#include "app/features/groups/screens/group_category_defaults_screen.h"
#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/features/groups/screens/group_split_defaults_screen.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/category_service.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/spinner.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Lets counter checks take the number of children from the category table, so a category added
// there does not break them.
QStringList childIds(const QString& parent)
{
    QStringList out;
    for (const SpendingCategory& c : CategoryService::childrenOf(parent))
        out << c.id;
    return out;
}

// Turns the stored field into a plain map so that one comparison covers everything: an extra type,
// an absent one or ids in another order all fail it.
QMap<QString, QStringList> listsOf(const docstore::Value& stored)
{
    QMap<QString, QStringList> out;
    for (const auto& [type, ids] : stored.toMap())
        out.insert(type, strings(ids));
    return out;
}

// The split counterpart of listsOf: here each type holds a single mode name instead of an array of
// ids.
QMap<QString, QString> namesOf(const docstore::Value& stored)
{
    QMap<QString, QString> out;
    for (const auto& [type, name] : stored.toMap())
        out.insert(type, name.toString());
    return out;
}

// ---- The built-in lists ------------------------------------------------------------

TEST(BuiltInCategoryDefaults, EachKindHasItsListOfKnownCategoriesInOrder)
{
    // Size, first and last id pin the length and the two ends of a list; what lies between is
    // checked for repeats and for being known to CategoryService.
    struct Case {
        GroupType type;
        int size;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {GroupType::home, 15, "HOUSING_RENT", "OTHER_MISC"},
        {GroupType::college, 14, "FOOD_GROCERIES", "OTHER_MISC"},
        {GroupType::trip, 15, "TRAVEL_FLIGHTS", "OTHER_MISC"},
        {GroupType::meal, 7, "FOOD_DINING", "OTHER_MISC"},
        {GroupType::couple, 17, "FOOD_GROCERIES", "OTHER_MISC"},
        {GroupType::other, 13, "FOOD_GROCERIES", "OTHER_MISC"},
    };
    // Matches the number of cases above, so a type added to the built-in table without a case here
    // is noticed.
    EXPECT_EQ(builtInCategoryDefaults().size(), 6);
    for (const Case& c : cases) {
        const QString name = GroupTypeX::name(c.type);
        // Not const because removeDuplicates() below edits the list in place; it returns how many
        // entries it dropped, so 0 means each id was there once.
        QStringList ids = builtInCategoryDefaultsFor(name);
        SCOPED_TRACE(name.toStdString());
        // Stops here on a wrong size, since front() and back() must not be called on an empty
        // list.
        ASSERT_EQ(ids.size(), c.size);
        EXPECT_EQ(ids.front(), QLatin1String(c.first));
        EXPECT_EQ(ids.back(), QLatin1String(c.last));
        EXPECT_EQ(ids.removeDuplicates(), 0);
        for (const QString& id : ids)
            EXPECT_TRUE(CategoryService::byId(id).has_value()) << id.toStdString();
    }
    // Takes the four ids at positions 5 to 8, which pins the order inside the trip list and not
    // just at its ends.
    EXPECT_EQ(builtInCategoryDefaultsFor("trip").mid(5, 4),
        (QStringList{"TRANSPORT_TAXI", "TRANSPORT_FUEL", "TRANSPORT_PARKING", "TRANSPORT_TOLLS"}));
    // A key that matches no type gives an empty list, not the list of some other type.
    EXPECT_TRUE(builtInCategoryDefaultsFor("Home").isEmpty()) << "names compare exactly";
}

// ---- The chooser's rules -----------------------------------------------------------

TEST(GroupCategoryEditState, StartsFromTheListOnceEachKeepingUnknownIds)
{
    // Four ids go in and three remain: the second FOOD_DINING is dropped, the first keeps its
    // place, and the unknown id stays and is counted in the button text.
    GroupCategoryEditState state(GroupType::trip, {"FOOD_DINING", "NOT_A_CATEGORY", "FOOD_DINING", "TRAVEL_HOTELS"});
    EXPECT_EQ(state.selected(), (QStringList{"FOOD_DINING", "NOT_A_CATEGORY", "TRAVEL_HOTELS"}));
    EXPECT_EQ(state.doneText(), "Done (3 selected)");
    EXPECT_EQ(state.titleText(), "Trip categories");
    EXPECT_EQ(state.introText(), "Choose which categories appear by default when adding an expense to a Trip group.");

    // The first toggle removes FOOD_DINING, the second appends FOOD_COFFEE, and the third appends
    // FOOD_DINING behind it. Its old place at the front is not remembered.
    state.toggle("FOOD_DINING");
    state.toggle("FOOD_COFFEE");
    state.toggle("FOOD_DINING");
    EXPECT_EQ(state.selected(), (QStringList{"NOT_A_CATEGORY", "TRAVEL_HOTELS", "FOOD_COFFEE", "FOOD_DINING"}))
        << "a chip added again goes to the end";
}

TEST(GroupCategoryEditState, ResetTakesTheBuiltInListWhateverTheStart)
{
    GroupCategoryEditState state(GroupType::meal, {"HOUSING_RENT"});
    // Reset replaces the selection instead of adding to it, so one chosen id becomes exactly the
    // seven of the meal list.
    state.reset();
    EXPECT_EQ(state.selected(), builtInCategoryDefaultsFor("meal"));
    EXPECT_EQ(state.doneText(), "Done (7 selected)");
}

TEST(GroupCategoryEditState, ParentsInTheirOrderWithCountersOfTheirOwnChips)
{
    QStringList shown;
    for (const auto& [id, label] : GroupCategoryEditState::shownParents())
        shown << id;
    EXPECT_EQ(shown.front(), "HOUSING");
    EXPECT_EQ(shown.back(), "OTHER");
    EXPECT_LT(shown.indexOf("SUBSCRIPTIONS"), shown.indexOf("TRAVEL"));

    const QStringList food = childIds("FOOD");
    GroupCategoryEditState state(GroupType::other, {});
    // Read before any toggle, so the last check can show that choosing food chips leaves another
    // parent's counter alone.
    const QString transportBefore = state.counterText("TRANSPORT");
    EXPECT_EQ(state.counterText("FOOD"), QStringLiteral("0/%1").arg(food.size()));
    // Two food chips on and one off again move the counter from 0 to 2 to 1, while the total after
    // the slash stays the number of children.
    state.toggle(food[0]);
    state.toggle(food[1]);
    EXPECT_EQ(state.counterText("FOOD"), QStringLiteral("2/%1").arg(food.size()));
    state.toggle(food[0]);
    EXPECT_EQ(state.counterText("FOOD"), QStringLiteral("1/%1").arg(food.size()));
    EXPECT_EQ(state.counterText("TRANSPORT"), transportBefore);
}

// ---- Screens on the app's navigator ------------------------------------------------

class GroupDefaultsTest : public AppFixture {
protected:
    // The base fixture comes first because signing up needs it. The widget is attached to the
    // navigator and the banner queue before a test can push a screen or cause a banner.
    void SetUp() override
    {
        AppFixture::SetUp();
        stack_.resize(420, 800);
        stack_.addWidget(new QLabel(QStringLiteral("home")));
        Navigator::instance().attach(&stack_);
        BannerQueue::instance().attach(&stack_);
        // Records the texts from the signal, so tests need not look for a banner widget. With
        // stack_ as context object, the connection ends when the stack is destroyed.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &stack_,
            [this](const QString& text) { banners_ << text; });
        // A child widget's isVisible() is true only if its ancestors are shown too, so the
        // visibility checks on tiles depend on this call.
        stack_.show();
        uid_ = signUp(QStringLiteral("dana@example.com")).uid;
    }

    // Detaches the navigator first and then waits for the pushes in pending_ to finish, so that
    // none of them is still running when the banner queue and the base fixture are taken down.
    void TearDown() override
    {
        Navigator::instance().attach(nullptr);
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(pending_.begin(), pending_.end(), [](const auto& p) { return p->done; });
        }));
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    QString userPath() const { return QStringLiteral("users/") + uid_; }
    // Asks the store on each call, so a check sees what was written and not what a state object
    // still holds.
    docstore::Map user() { return read(userPath()); }
    // Merging leaves the other fields of the user document as they are. Call it before a screen is
    // pushed or a state started, because the field is read while loading.
    void storeField(const char* field, docstore::Map value)
    {
        docstore::Map data;
        data[QString::fromLatin1(field)] = std::move(value);
        await(store().doc(userPath()).set(std::move(data), docstore::SetOptions::merge()));
    }

    // Starts the push without awaiting it, since the screen has to stay up while the test uses it.
    // Returns once the screen's state reports loaded, so tiles and buttons can be checked at once.
    // Screen needs a state() with a loaded() method.
    template <typename Screen>
    Screen* push(Screen* screen)
    {
        pushed_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(screen)));
        pending_.push_back(pushed_.back());
        EXPECT_TRUE(waitUntil([screen] { return screen->state()->loaded(); }));
        return screen;
    }

    // The outcome turns done when the chooser is left. Its value then holds the chosen ids after
    // Done and is empty after Back. TearDown does not wait for these outcomes, so a test must
    // close the chooser itself.
    std::shared_ptr<testing_support::Outcome<QStringList>> openEdit(GroupType type, QStringList initial)
    {
        auto out = testing_support::startAwaiting<QStringList>(openGroupCategoryEdit(type, std::move(initial)));
        chooserOutcomes_.push_back(out);
        return out;
    }

    // Gives null when the top page is some other screen, so tests also use it to ask whether the
    // chooser is open. It looks the page up anew on each call.
    GroupCategoryEditScreen* chooser() const { return qobject_cast<GroupCategoryEditScreen*>(Navigator::instance().top()); }

    QStackedWidget stack_;
    QString uid_;
    // Texts in the order they were shown; front() is the first one since SetUp.
    QStringList banners_;
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pushed_;
    // The outcomes TearDown waits for. push() adds to it, and a test that calls the navigator
    // directly must add its own outcome.
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pending_;
    std::vector<std::shared_ptr<testing_support::Outcome<QStringList>>> chooserOutcomes_;
};

TEST_F(GroupDefaultsTest, TheChooserReturnsItsChoiceThroughDoneAndNothingThroughBack)
{
    auto done = openEdit(GroupType::home, {"HOUSING_RENT", "MADE_UP"});
    ASSERT_NE(chooser(), nullptr);
    EXPECT_EQ(chooser()->findChild<AppHeader*>()->titleLabel()->text(), "Home categories");
    EXPECT_EQ(chooser()->chipFor("MADE_UP"), nullptr) << "an unknown id has no chip";
    ASSERT_NE(chooser()->chipFor("HOUSING_RENT"), nullptr);
    EXPECT_TRUE(chooser()->chipFor("HOUSING_RENT")->isSelected());
    // MADE_UP counts although it has no chip: the number is the size of the selection, not of the
    // lit chips.
    EXPECT_EQ(chooser()->doneButton()->text(), "Done (2 selected)");

    // The same label is read before and after the click, so the counter has to be updated in place
    // and not rebuilt.
    const QLabel* counter = chooser()->counterFor("UTILITIES");
    const QString utilitiesBefore = counter->text();
    chooser()->chipFor("UTIL_GAS")->click();
    EXPECT_TRUE(chooser()->chipFor("UTIL_GAS")->isSelected());
    EXPECT_NE(counter->text(), utilitiesBefore);
    chooser()->chipFor("HOUSING_RENT")->click();
    EXPECT_FALSE(chooser()->chipFor("HOUSING_RENT")->isSelected());
    // One chip added and one removed leave the count at 2, so the chips themselves are checked as
    // well.
    EXPECT_EQ(chooser()->doneButton()->text(), "Done (2 selected)");
    chooser()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return done->done; }));
    ASSERT_TRUE(done->value.has_value());
    // HOUSING_RENT is gone, the unknown id survived because nothing on screen can remove it, and
    // UTIL_GAS was appended.
    EXPECT_EQ(*done->value, (QStringList{"MADE_UP", "UTIL_GAS"}));

    auto empty = openEdit(GroupType::meal, {"FOOD_DINING"});
    chooser()->chipFor("FOOD_DINING")->click();
    EXPECT_EQ(chooser()->doneButton()->text(), "Done (0 selected)");
    chooser()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return empty->done; }));
    ASSERT_TRUE(empty->value.has_value()) << "nothing chosen is still a choice";
    EXPECT_TRUE(empty->value->isEmpty());

    auto back = openEdit(GroupType::trip, {});
    // Reset changes the selection inside the chooser to the 15 trip ids, yet leaving through Back
    // drops it: the outcome is done but has no value, unlike the empty list returned above.
    chooser()->resetButton()->click();
    EXPECT_EQ(chooser()->doneButton()->text(), "Done (15 selected)");
    chooser()->findChild<AppHeader*>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return back->done; }));
    EXPECT_FALSE(back->value.has_value());
}

TEST_F(GroupDefaultsTest, RowsShowTheUsersOwnListsElseTheBuiltInOnes)
{
    // Only trip is stored, so this one row counts its own two ids while the other five fall back
    // to the built-in lists and hide their reset button.
    docstore::Map lists;
    lists["trip"] = docstore::Array{docstore::Value("TRAVEL_FLIGHTS"), docstore::Value("FOOD_DINING")};
    storeField("categoryDefaults", std::move(lists));

    auto* screen = push(new GroupCategoryDefaultsScreen);
    const struct {
        GroupType type;
        const char* text;
        bool own;
    } rows[] = {
        {GroupType::home, "15 default categories", false},
        {GroupType::college, "14 default categories", false},
        {GroupType::trip, "2 custom categories", true},
        {GroupType::meal, "7 default categories", false},
        {GroupType::couple, "17 default categories", false},
        {GroupType::other, "13 default categories", false},
    };
    for (const auto& row : rows) {
        CategoryDefaultTile* tile = screen->tileFor(row.type);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->countLabel()->text(), QLatin1String(row.text));
        EXPECT_EQ(tile->resetButton()->isVisible(), row.own) << row.text;
    }
    EXPECT_EQ(screen->tileFor(GroupType::trip)->resetButton()->toolTip(), "Reset to built-in defaults");
    // Showing lists loaded from the store is not a change, so there is nothing to save yet.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->loadingRing()->isVisible());
}

// The page's long title is read whole in a desktop window, down to the
// narrowest one.
TEST_F(GroupDefaultsTest, TheTitleIsWholeFromTheNarrowestDesktopWindowUp)
{
    auto* screen = push(new GroupCategoryDefaultsScreen);
    for (const int width : {720, 1280, 1920}) {
        stack_.resize(width, 800);
        // Lets the layout take on the new window width before the title is measured.
        QApplication::processEvents();
        auto* title = screen->findChild<QLabel*>(QStringLiteral("headerTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Category defaults by group type"));
        // text() gives the full string even when the label is too narrow to paint it, so the
        // text's width in the label's font is compared with the room inside it.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
            << width << " px: the title is cut";
    }
}

TEST_F(GroupDefaultsTest, AFailedLoadListsTheBuiltInListsForEveryKind)
{
    docstore::Map lists;
    // A stored meal list of one id makes the failure visible: had the read worked, meal would show
    // that id and not the built-in seven.
    lists["meal"] = docstore::Array{docstore::Value("FOOD_DINING")};
    storeField("categoryDefaults", std::move(lists));
    setReadsFail(true);
    GroupCategoryDefaultsState state;
    await(state.start());
    // Reads fail only while start() runs. The state still ends up loaded, and the user gets no
    // banner about it.
    setReadsFail(false);
    EXPECT_TRUE(state.loaded());
    for (const GroupType type : kAllGroupTypes)
        EXPECT_EQ(state.shownList(type), builtInCategoryDefaultsFor(GroupTypeX::name(type)));
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(GroupDefaultsTest, ARowTappedAndLeftThroughDoneBecomesTheUsersOwnAndIsSaved)
{
    auto* screen = push(new GroupCategoryDefaultsScreen);
    CategoryDefaultTile* meal = screen->tileFor(GroupType::meal);
    QTest::mouseClick(meal, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return chooser() != nullptr; }));
    EXPECT_EQ(chooser()->doneButton()->text(), "Done (7 selected)");
    // Done is pressed without touching a chip. The same seven ids now count as the user's own, so
    // the row is marked by having a list, not by differing from the built-in one.
    chooser()->doneButton()->click();
    ASSERT_TRUE(waitUntil([meal] { return meal->countLabel()->text() == "7 custom categories"; }));
    EXPECT_EQ(Navigator::instance().top(), screen);
    EXPECT_TRUE(meal->resetButton()->isVisible());
    EXPECT_TRUE(screen->saveButton()->isEnabled());

    // Going back from the chooser changes nothing.
    QTest::mouseClick(screen->tileFor(GroupType::home), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return chooser() != nullptr; }));
    chooser()->findChild<AppHeader*>()->backButton()->click();
    ASSERT_TRUE(waitUntil([screen] { return Navigator::instance().top() == screen; }));
    // The condition is never true, so this just lets 50 ms pass in which a wrong update of the row
    // could arrive; the result is ignored on purpose.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(screen->tileFor(GroupType::home)->countLabel()->text(), "15 default categories");

    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return banners_.contains("Category defaults saved"); }));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // Only meal is written. Rows still on the built-in list stay out of the map, home included,
    // although its chooser was opened.
    EXPECT_EQ(listsOf(user().at("categoryDefaults")), (QMap<QString, QStringList>{{"meal", builtInCategoryDefaultsFor("meal")}}));
}

TEST_F(GroupDefaultsTest, ResetRowsLeaveTheStoredMapWithoutThem)
{
    docstore::Map lists;
    lists["trip"] = docstore::Array{docstore::Value("TRAVEL_FLIGHTS")};
    lists["home"] = docstore::Array{docstore::Value("HOUSING_RENT")};
    storeField("categoryDefaults", std::move(lists));

    GroupCategoryDefaultsState state;
    await(state.start());
    // Drops the user's own trip list, so the row goes back from one custom id to the 15 built-in
    // ones. Nothing is stored until save().
    state.resetRow(GroupType::trip);
    EXPECT_EQ(state.countText(GroupType::trip), "15 default categories");
    EXPECT_TRUE(state.canSave());
    await(state.save());
    // The saved map replaces the old one as a whole; merging it in would have left the trip entry
    // behind.
    EXPECT_EQ(listsOf(user().at("categoryDefaults")), (QMap<QString, QStringList>{{"home", {"HOUSING_RENT"}}}));

    state.resetRow(GroupType::home);
    await(state.save());
    // With the last own list reset, the field stays in the document as an empty map and is not
    // removed.
    ASSERT_TRUE(user().count("categoryDefaults"));
    EXPECT_TRUE(user().at("categoryDefaults").toMap().empty());
    // Two saves were made, but by now the queue has announced the text once.
    EXPECT_EQ(banners_, (QStringList{"Category defaults saved"}));
}

TEST_F(GroupDefaultsTest, AFailedCategorySaveKeepsTheChangesAndOffersSaveAgain)
{
    auto* screen = push(new GroupCategoryDefaultsScreen);
    auto* state = screen->state();
    // Stands in for the chooser and answers at once, so editRow() can be awaited without a second
    // screen. The lambda captures nothing, so its coroutine depends on no captured data.
    state->setEditOpener([](GroupType, QStringList) -> QCoro::Task<std::optional<QStringList>> {
        co_return QStringList{"FOOD_DINING"};
    });
    await(state->editRow(GroupType::couple));
    // Signing out after the edit is what makes the save fail.
    signOut();
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !banners_.isEmpty(); }));
    EXPECT_TRUE(banners_.front().startsWith("Error saving defaults: ")) << banners_.front().toStdString();
    // Some reason has to follow the prefix.
    EXPECT_GT(banners_.front().size(), QStringLiteral("Error saving defaults: ").size());
    EXPECT_TRUE(state->hasChanges());
    EXPECT_FALSE(state->saving());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(state->shownList(GroupType::couple), QStringList{"FOOD_DINING"});
    // The failed save left no part of the change in the document.
    EXPECT_FALSE(user().count("categoryDefaults"));
}

// ---- Split defaults ----------------------------------------------------------------

TEST_F(GroupDefaultsTest, SplitRowsShowTheBuiltInModesUntilOneIsChosen)
{
    auto* screen = push(new GroupSplitDefaultsScreen);
    const struct {
        GroupType type;
        const char* label;
    } rows[] = {{GroupType::home, "Equal"}, {GroupType::college, "Equal"}, {GroupType::trip, "Equal"},
        {GroupType::meal, "Equal except payer"}, {GroupType::couple, "Equal except payer"}, {GroupType::other, "Equal"}};
    for (const auto& row : rows)
        EXPECT_EQ(screen->tileFor(row.type)->modeBox()->currentText(), QLatin1String(row.label));
    // The box offers four modes; the test relies on index 0 being Equal and index 2 being Custom
    // amounts.
    EXPECT_EQ(screen->tileFor(GroupType::home)->modeBox()->count(), 4);
    EXPECT_EQ(screen->tileFor(GroupType::home)->modeBox()->itemText(2), "Custom amounts");
    EXPECT_FALSE(screen->saveButton()->isEnabled());

    // A mode chosen and then taken back still counts as a change.
    QComboBox* trip = screen->tileFor(GroupType::trip)->modeBox();
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand after each change.
    trip->setCurrentIndex(3);
    emit trip->activated(3);
    trip->setCurrentIndex(0);
    emit trip->activated(0);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(trip->currentText(), "Equal");

    QComboBox* meal = screen->tileFor(GroupType::meal)->modeBox();
    // Index 2, shown as Custom amounts, is stored under the name customAmount.
    meal->setCurrentIndex(2);
    emit meal->activated(2);
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return banners_.contains("Default split rules saved"); }));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_EQ(namesOf(user().at("splitDefaults")),
        (QMap<QString, QString>{{"home", "equal"}, {"college", "equal"}, {"trip", "equal"}, {"meal", "customAmount"},
            {"couple", "equalExceptPayer"}, {"other", "equal"}}))
        << "all six are written, also the untouched ones";
}

TEST_F(GroupDefaultsTest, AnUnknownStoredModeShowsAsEqualAndIsWrittenBackUnchanged)
{
    docstore::Map modes;
    // One name that is no known mode and one that is, to compare how each is shown and saved.
    modes["college"] = "splitByMood";
    modes["meal"] = "percentage";
    storeField("splitDefaults", std::move(modes));

    GroupSplitDefaultsState state;
    await(state.start());
    EXPECT_EQ(state.modeFor(GroupType::college), "equal");
    EXPECT_EQ(state.modeFor(GroupType::meal), "percentage");
    // Changes a third type so that there is something to save while college and meal stay
    // untouched.
    state.setMode(GroupType::home, "equalExceptPayer");
    await(state.save());
    const QMap<QString, QString> stored = namesOf(user().at("splitDefaults"));
    // The fallback to equal is for display only; the save writes the stored name and not the shown
    // one.
    EXPECT_EQ(stored.value("college"), "splitByMood");
    EXPECT_EQ(stored.value("home"), "equalExceptPayer");
    EXPECT_EQ(stored.value("meal"), "percentage");
    // Two modes came from the store, home was set here, and trip, couple and other are filled in
    // from the built-in modes.
    EXPECT_EQ(stored.size(), 6);
}

TEST_F(GroupDefaultsTest, AFailedSplitSaveKeepsTheChoiceAndOffersSaveAgain)
{
    GroupSplitDefaultsState state;
    setReadsFail(true);
    await(state.start());
    setReadsFail(false);
    EXPECT_EQ(state.modeFor(GroupType::couple), "equalExceptPayer") << "a failed read gives the built-in modes";
    state.setMode(GroupType::couple, "equal");
    signOut();
    await(state.save());
    // The failed load showed no banner, so the single text comes from the failed save.
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_.front().startsWith("Error saving defaults: "));
    EXPECT_TRUE(state.canSave());
    EXPECT_EQ(state.modeFor(GroupType::couple), "equal");
}

TEST_F(GroupDefaultsTest, ScreensClosedWhileLoadingOrSavingLeaveQuietly)
{
    // A QPointer turns null when its object is deleted, which lets the test watch the screen go.
    // The fixture's push() is not used because it would wait for loading to finish.
    QPointer<GroupSplitDefaultsScreen> split = new GroupSplitDefaultsScreen;
    pending_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(split)));
    Navigator::instance().pop();
    EXPECT_TRUE(testing_support::deletedSoon(split));

    auto* screen = push(new GroupCategoryDefaultsScreen);
    QPointer<GroupCategoryDefaultsState> state = screen->state();
    // The user has no own home list, yet the reset still counts as a change. Without one the save
    // button would be disabled and the click would do nothing.
    state->resetRow(GroupType::home);
    screen->saveButton()->click();
    // Closes the screen while the save is under way. The save still finishes and shows its banner,
    // and the state is deleted too. The screen pointer must not be used from here on.
    Navigator::instance().pop();
    ASSERT_TRUE(waitUntil([this] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_.front(), "Category defaults saved");
    EXPECT_TRUE(testing_support::deletedSoon(state));
}

} // namespace
