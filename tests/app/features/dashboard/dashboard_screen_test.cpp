/*
 * Tests the dashboard's tile table, its screen state and the screen itself. Most tests prepare a
 * profile in the store, sign in as one of the household fixture's people, and open a state whose
 * location, locale country and time limits come from replaceable sources. They then call the
 * state's actions and compare both what it holds in memory and what was written back, since an
 * edit, an invitation or a travel prompt has to agree in both. Dialogs are answered by a callback
 * and banners are collected in a log, so no user input is needed. The last tests build the real
 * screen and find its parts by object name.
 */
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/dashboard/dashboard_tiles.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/utils/tile_layout.h"
#include "app/shared/widgets/app_header.h"
#include "tests/app/features/household/household_fixture.h"
#include "tests/support/page_column.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace dashboard_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

QStringList tileIds(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// Finds the button by its exact text and returns right after the click, so the loop does not go on
// through the buttons of a dialog that may be closing. A missing button is recorded as a failure.
void pressDashboardDialog(AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

class DashboardStateTest : public HouseholdTest {
protected:
    // The location and country functions read the fixture's members when they are called, not now,
    // so a test can change those members after taking the sources. The waits are upper limits kept
    // short enough for tests.
    DashboardScreenState::Sources sources()
    {
        DashboardScreenState::Sources s;
        s.auth = auth_;
        // A coroutine lambda reaches its captures through the lambda object, not through a copy in
        // the coroutine, so the object must outlive the task. This one awaits nothing and has its
        // answer as soon as it is called.
        s.location = [this]() -> QCoro::Task<std::optional<LocationData>> { co_return location; };
        s.localeCountry = [this] { return localeCountry; };
        s.theme = &theme_;
        s.signInWait = std::chrono::milliseconds(2000);
        s.travelEntriesWait = std::chrono::milliseconds(500);
        return s;
    }

    // Returns a state whose first load has finished, so tests can read the layout and profile
    // values straight away.
    std::unique_ptr<DashboardScreenState> open(DashboardScreenState::Sources s)
    {
        auto state = std::make_unique<DashboardScreenState>(std::move(s));
        await(state->loadConfig());
        EXPECT_FALSE(state->loading());
        return state;
    }
    std::unique_ptr<DashboardScreenState> open() { return open(sources()); }

    // Reads the document itself rather than the state, to show what was really saved. A missing
    // field gives an empty list, just like a field stored empty.
    QStringList storedList(const QString& uid, const char* field)
    {
        QStringList out;
        const docstore::Map user = read(u"users/"_s + uid);
        const auto it = user.find(QString::fromLatin1(field));
        if (it != user.end())
            for (const docstore::Value& v : it->second.toArray())
                out << v.toString();
        return out;
    }

    // The fields are merged into the profile, so passing no order leaves an earlier stored order
    // in place; it does not clear it. Hidden is written each time, even when empty.
    void storeLayout(const std::optional<QStringList>& order, const QStringList& hidden)
    {
        docstore::Map m;
        if (order)
            m[u"dashboardOrder"_s] = array(*order);
        m[u"dashboardHidden"_s] = array(hidden);
        merge(u"users/"_s + alice_, m);
    }

    // Empty by default, which stands for a failed lookup: the flag then comes from localeCountry.
    std::optional<LocationData> location;
    QString localeCountry = u"GB"_s;
    ThemeService theme_;
};

} // namespace

TEST(DashboardTiles, TopAppsAndAppToolsSplitTheTable)
{
    // The four top apps and the six App Tools below add up to the whole table of ten, so a new
    // tile has to be added to one of the lists here.
    ASSERT_EQ(dashboardTiles().size(), 10U);
    EXPECT_EQ(topAppIds(), tileIds({"my_tools", "groups", "quick_tools", "my_games"}));
    EXPECT_EQ(defaultAppToolsOrder(), tileIds({"assistant", "sudoku", "battleships", "connect4", "word_search", "settings"}));
    for (const QString& id : topAppIds() + defaultAppToolsOrder())
        EXPECT_EQ(dashboardTileById(id).id, id);
}

TEST_F(DashboardStateTest, StoredLayoutsMergeWithTheDefaults)
{
    struct Case {
        const char* name;
        std::optional<QStringList> order;
        QStringList hidden;
        QStringList visible;
        QString restoreText;
    };
    // Stored ids keep their order and missing tiles follow in default order: "settings, my_tools,
    // vehicles, sudoku" loses my_tools, a top app, and the unknown vehicles, then gains assistant,
    // battleships, connect4 and word_search after sudoku.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, {}, defaultAppToolsOrder(), {}},
        {"top apps and unknown ids are dropped", tileIds({"settings", "my_tools", "vehicles", "sudoku"}), {},
            tileIds({"settings", "sudoku", "assistant", "battleships", "connect4", "word_search"}), {}},
        {"an empty order gives the defaults", QStringList {}, {}, defaultAppToolsOrder(), {}},
        {"one hidden tile", std::nullopt, tileIds({"sudoku"}),
            tileIds({"assistant", "battleships", "connect4", "word_search", "settings"}),
            u"1 tile hidden \u00b7 tap to restore"_s},
        // An id that is no App Tools tile still counts.
        {"two hidden, one unknown", std::nullopt, tileIds({"sudoku", "my_tools"}),
            tileIds({"assistant", "battleships", "connect4", "word_search", "settings"}),
            u"2 tiles hidden \u00b7 tap to restore"_s},
    };
    signInAsAlice();
    for (const Case& c : cases) {
        storeLayout(c.order, c.hidden);
        // The case before may have stored an order, and storeLayout leaves it alone when given
        // none, so the field is deleted explicitly.
        if (!c.order) {
            docstore::Map clear;
            clear[u"dashboardOrder"_s] = docstore::FieldValue::deleteField();
            merge(u"users/"_s + alice_, clear);
        }
        const auto state = open();
        EXPECT_EQ(state->layout().visible(), c.visible) << c.name;
        // Counts the stored hidden ids, not the tiles that vanished: sudoku and my_tools give 2
        // although only sudoku leaves the list.
        const int hidden = int(state->layout().hidden().size());
        EXPECT_EQ(hidden ? hiddenTilesText(hidden) : QString(), c.restoreText) << c.name;
    }
}

TEST_F(DashboardStateTest, EditingSavesOnDoneAndNeverOnCancelOrBack)
{
    signInAsAlice();
    const auto state = open();

    state->startEdit();
    state->moveTile(0, 3);
    state->cancelEdit();
    EXPECT_EQ(state->layout().order(), defaultAppToolsOrder());
    // Cancelling restores the order in memory, and the empty field shows that the move was not
    // written on the way.
    EXPECT_TRUE(storedList(alice_, "dashboardOrder").isEmpty());

    // A back action cancels an edit and never leaves the screen.
    state->startEdit();
    state->toggleHidden(u"sudoku"_s);
    state->backRequested();
    EXPECT_FALSE(state->editing());
    EXPECT_TRUE(state->layout().hidden().isEmpty());
    state->backRequested();
    EXPECT_FALSE(state->editing());

    state->startEdit();
    state->moveTile(0, 3); // assistant below battleships
    state->toggleHidden(u"connect4"_s);
    await(state->saveEdit());
    EXPECT_FALSE(state->editing());
    // The target index counts positions before the tile is lifted out. Moving from 0 to 3 puts
    // assistant in front of connect4, which is index 2 once its old place has closed up. The
    // hidden connect4 keeps its place in the order, so showing it again puts it back there.
    const QStringList moved = tileIds({"sudoku", "battleships", "assistant", "connect4", "word_search", "settings"});
    EXPECT_EQ(state->layout().order(), moved);
    EXPECT_EQ(storedList(alice_, "dashboardOrder"), moved);
    EXPECT_EQ(storedList(alice_, "dashboardHidden"), tileIds({"connect4"}));
}

TEST_F(DashboardStateTest, ResetAsksFirstAndRestoresTheDefaults)
{
    signInAsAlice();
    storeLayout(tileIds({"settings", "sudoku"}), tileIds({"sudoku", "my_tools"}));
    const auto state = open();
    BannerLog banners;
    {
        // The inner scope ends this log, and with it the Cancel answer, before the second log
        // starts answering with Reset.
        DialogLog dialogs([](AppDialog& d) { pressDashboardDialog(d, u"Cancel"_s); });
        await(state->resetToDefault());
        EXPECT_EQ(dialogs.titles, QStringList {u"Reset to Default?"_s});
        EXPECT_EQ(dialogs.messages, QStringList {u"This will restore the default order and unhide all tiles in App Tools."_s});
    }
    // Declining the dialog must leave both the state and the stored profile as they were,
    // including the id that is no App Tools tile.
    EXPECT_EQ(state->layout().hidden().size(), 2);
    EXPECT_EQ(storedList(alice_, "dashboardHidden").size(), 2);

    // Resets from within an edit this time, to check that a confirmed reset also leaves edit mode.
    state->startEdit();
    DialogLog dialogs([](AppDialog& d) { pressDashboardDialog(d, u"Reset"_s); });
    await(state->resetToDefault());
    EXPECT_FALSE(state->editing());
    EXPECT_EQ(state->layout().visible(), defaultAppToolsOrder());
    EXPECT_TRUE(banners.waitFor(u"Home screen reset to default"_s));
    // The store is polled because the write may finish after the banner. The order is read right
    // after without another wait, so the two fields are expected to change together.
    ASSERT_TRUE(testing_support::waitUntil([&] { return storedList(alice_, "dashboardHidden").isEmpty(); }));
    EXPECT_EQ(storedList(alice_, "dashboardOrder"), defaultAppToolsOrder());
}

TEST_F(DashboardStateTest, CaptionFlagAndHouseholdComeFromTheProfile)
{
    person(alice_, QString(), u"ann@example.com"_s);
    docstore::Map blank;
    // A name of spaces counts as no name, so the caption falls back to the part of the address
    // before the @, here "ann".
    blank[u"displayName"_s] = u"   "_s;
    merge(u"users/"_s + alice_, blank);
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_});
    signInAsAlice();
    const auto state = open();
    EXPECT_EQ(state->displayName(), u"ann"_s);
    // No IP location: the locale's country, and no travel prompt.
    EXPECT_EQ(state->flag(), u"\U0001F1EC\U0001F1E7"_s);
    EXPECT_EQ(state->householdId(), u"h1"_s);

    // The profile stream moves the household card live.
    docstore::Map gone;
    // Deletes only this field; the merge leaves the rest of the profile alone, so the household id
    // is the one value that should change.
    gone[u"householdId"_s] = docstore::FieldValue::deleteField();
    merge(u"users/"_s + alice_, gone);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !state->householdId(); }));

    // A code that is no country gives no flag. A known location wins over the locale, and its code
    // may be lower case: "fr" becomes the regional indicators U+1F1EB and U+1F1F7, which lie 5 and
    // 17 past the one for A, U+1F1E6.
    EXPECT_EQ(DashboardScreenState::flagFor(std::nullopt, u"zz"_s), std::nullopt);
    EXPECT_EQ(DashboardScreenState::flagFor(LocationData(u"France"_s, u"fr"_s, u"EUR"_s), u"GB"_s), u"\U0001F1EB\U0001F1F7"_s);
}

TEST_F(DashboardStateTest, ALateSignInStillLoadsAndNoneGivesTheDefaults)
{
    storeLayout(tileIds({"settings"}), {});
    {
        DashboardScreenState::Sources s = sources();
        // Nobody signs in during this part, so the wait runs out; 50 ms keeps that short. The
        // layout stored for Alice must not show.
        s.signInWait = std::chrono::milliseconds(50);
        const auto state = open(std::move(s));
        EXPECT_EQ(state->layout().order(), defaultAppToolsOrder());
        EXPECT_EQ(state->displayName(), std::nullopt);
    }
    auto state = std::make_unique<DashboardScreenState>(sources());
    // Fires while loadConfig is waiting, well inside the 2000 ms limit, so the load goes on with
    // Alice's stored order instead of the defaults.
    QTimer::singleShot(200, [this] { signInAsAlice(); });
    await(state->loadConfig());
    EXPECT_EQ(state->layout().order().front(), u"settings"_s);
    EXPECT_EQ(state->displayName(), u"Alice"_s);
}

TEST_F(DashboardStateTest, JoiningFromTheBannerGivesTheHouseholdCard)
{
    // Bob is the household's member and Alice is in its pending list, which is what makes the
    // state offer her the invitation.
    household(u"h1"_s, u"The Oaks"_s, bob_, {bob_}, {alice_});
    signInAsAlice();
    const auto state = open();
    ASSERT_EQ(state->pendingInviteId(), u"h1"_s);
    EXPECT_EQ(DashboardScreenState::inviteBannerText(state->pendingHouseholdName()),
        u"You've been invited to join \"The Oaks\""_s);

    await(state->acceptDashboardInvite());
    EXPECT_EQ(state->pendingInviteId(), std::nullopt);
    EXPECT_EQ(state->householdId(), u"h1"_s);
    // Joining gives the card through the household id and must not write a hidden tile as a side
    // effect.
    EXPECT_TRUE(storedList(alice_, "dashboardHidden").isEmpty());
    // The household now holds Bob and Alice, so accepting added to the members and did not replace
    // them.
    const docstore::Map h = householdDoc(u"h1"_s);
    EXPECT_TRUE(h.at(u"members"_s).toArray().size() == 2);
}

TEST_F(DashboardStateTest, AFailedJoinKeepsTheBannerAndDeclineAlwaysRemovesIt)
{
    household(u"h1"_s, u"The Oaks"_s, bob_, {bob_}, {alice_});
    signInAsAlice();
    const auto state = open();
    ASSERT_EQ(state->pendingInviteId(), u"h1"_s);
    BannerLog banners;
    // Makes the store refuse writes to this household, so accepting fails on the write and the
    // invitation has to stay for another try.
    refusing_->refusedWrites.insert(u"households/h1"_s);
    await(state->acceptDashboardInvite());
    EXPECT_TRUE(banners.waitForPrefix(u"Error joining household: "_s));
    EXPECT_EQ(state->pendingInviteId(), u"h1"_s);

    // The refused write fails the decline too; the banner goes regardless.
    await(state->declineDashboardInvite());
    EXPECT_EQ(state->pendingInviteId(), std::nullopt);
    // With no household name to quote, the text switches to a general wording and shows no empty
    // quotation marks.
    EXPECT_EQ(DashboardScreenState::inviteBannerText(QString()), u"You've been invited to join a household"_s);
}

TEST_F(DashboardStateTest, TheTravelPromptOffersEachCountryOnce)
{
    signInAsAlice();
    BannerLog banners;
    TravelEntry visited;
    visited.id = u"FR"_s;
    visited.countryName = u"France"_s;
    visited.statuses = {TravelStatus::visited};
    await(TravelRepository().setCountry(visited));

    location = LocationData(u"France"_s, u"fr"_s, u"EUR"_s);
    auto state = open();
    // France is already recorded as visited, so no banner appears, yet the country is still stored
    // as the last one prompted for.
    await(state->checkNewCountry(u"FR"_s, u"France"_s));
    EXPECT_TRUE(banners.texts.filter(u"You appear to be in"_s).isEmpty());
    EXPECT_EQ(read(u"users/"_s + alice_).at(u"lastTravelPromptIso2"_s).toString(), u"FR"_s);

    await(state->checkNewCountry(u"DE"_s, u"Germany"_s));
    EXPECT_TRUE(banners.waitFor(u"\U0001F1E9\U0001F1EA You appear to be in Germany. Record your visit?"_s));
    // Remembers the number of banners after the first offer. Germany is now the last country
    // prompted for, so the repeated call must add none.
    const int shown = int(banners.texts.size());
    await(state->checkNewCountry(u"DE"_s, u"Germany"_s));
    // A second banner could come late, so the count is compared only after this pause.
    testing_support::waitUntil([] { return false; }, 100);
    EXPECT_EQ(int(banners.texts.size()), shown);
}

TEST_F(DashboardStateTest, AFailedReadOfTheEntriesEndsThePromptWithoutOffering)
{
    signInAsAlice();
    TravelEntry lived;
    lived.id = u"PT"_s;
    lived.countryName = u"Portugal"_s;
    lived.statuses = {TravelStatus::livedIn};
    lived.livedInFromYear = 2010;
    await(TravelRepository().setCountry(lived));
    // One entry no reader can take fails the whole delivery.
    put(u"travelProfiles/"_s + alice_ + u"/countries/ES"_s,
        docstore::Map {{u"countryName"_s, u"Spain"_s}, {u"statuses"_s, docstore::Array {docstore::Value(qint64(42))}}});
    // Kept to compare the whole document afterwards: the failed read must not lead to a write that
    // drops the years or the other status.
    const docstore::Map before = read(u"travelProfiles/"_s + alice_ + u"/countries/PT"_s);

    BannerLog banners;
    location = LocationData(u"Portugal"_s, u"pt"_s, u"EUR"_s);
    auto state = open();
    await(state->checkNewCountry(u"PT"_s, u"Portugal"_s));
    testing_support::waitUntil([] { return false; }, 100);
    // Without the entries the state cannot tell that Portugal is already recorded, so it stays
    // silent rather than offer a visit it may already have.
    EXPECT_TRUE(banners.texts.filter(u"You appear to be in"_s).isEmpty());
    EXPECT_EQ(read(u"travelProfiles/"_s + alice_ + u"/countries/PT"_s), before);
}

TEST_F(DashboardStateTest, RecordingAVisitKeepsTheOtherStatusesAndYears)
{
    signInAsAlice();
    // Stored by the tracker; the prompt's own read of it may have run out
    // of time, so recording has no copy of it to go by.
    TravelEntry lived;
    lived.id = u"PT"_s;
    lived.countryName = u"Portugal"_s;
    lived.statuses = {TravelStatus::livedIn, TravelStatus::workedIn};
    lived.livedInFromYear = 2010;
    lived.livedInToYear = 2014;
    lived.workedInYear = 2012;
    lived.workedInManyTimes = true;
    await(TravelRepository().setCountry(lived));
    BannerLog banners;
    const auto state = open();
    // The state is passed as a QPointer, which turns null if the screen is closed while the record
    // is being written. The country's code, name and flag travel as arguments for the same reason:
    // they do not depend on the state.
    await(DashboardScreenState::recordVisit(
        QPointer<DashboardScreenState>(state.get()), u"PT"_s, u"Portugal"_s, u"\U0001F1F5\U0001F1F9"_s));
    EXPECT_TRUE(banners.waitFor(u"\U0001F1F5\U0001F1F9 Portugal recorded as visited."_s));
    // Parses the stored document the way a reader of the entry does, so the checks cover what was
    // saved and not a copy in memory.
    const std::optional<TravelEntry> stored
        = TravelEntry::fromJson(u"PT"_s, read(u"travelProfiles/"_s + alice_ + u"/countries/PT"_s));
    ASSERT_TRUE(stored);
    // The comparison includes order: the visit is appended after the two statuses already there.
    EXPECT_EQ(stored->statuses,
        (std::vector<TravelStatus> {TravelStatus::livedIn, TravelStatus::workedIn, TravelStatus::visited}));
    EXPECT_EQ(stored->livedInFromYear, 2010);
    EXPECT_EQ(stored->livedInToYear, 2014);
    EXPECT_EQ(stored->workedInYear, 2012);
    EXPECT_TRUE(stored->workedInManyTimes);

    // A country with no entry yet gets one with only the visit.
    await(DashboardScreenState::recordVisit(
        QPointer<DashboardScreenState>(state.get()), u"IT"_s, u"Italy"_s, u"\U0001F1EE\U0001F1F9"_s));
    const std::optional<TravelEntry> fresh
        = TravelEntry::fromJson(u"IT"_s, read(u"travelProfiles/"_s + alice_ + u"/countries/IT"_s));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->countryName, u"Italy"_s);
    EXPECT_EQ(fresh->statuses, std::vector<TravelStatus> {TravelStatus::visited});
    // Recording a visit states no year and no repeat, so these stay unset and nothing is invented
    // for the user.
    EXPECT_FALSE(fresh->visitedYear);
    EXPECT_FALSE(fresh->visitedManyTimes);
    EXPECT_FALSE(fresh->livedInFromYear);
}

// The home cards and the editor that rearranges them keep a list's centred
// column on a wide window rather than running across it.
TEST_F(DashboardStateTest, TheCardsAndTheEditorKeepACentredColumnOnAWideWindow)
{
    signInAsAlice();
    DashboardScreen screen(nullptr, sources());
    screen.resize(1920, 1080);
    screen.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.state().loading(); }));
    // The order matters: the cards are measured first, then the button switches the same screen to
    // the editor, and nothing switches it back.
    for (const bool editing : {false, true}) {
        if (editing) {
            screen.findChild<QToolButton*>(u"customiseButton"_s)->click();
            ASSERT_TRUE(screen.state().editing());
        }
        // Both widths are tried on one live screen, so the column also has to adapt when the
        // window is resized and not just when it is first laid out.
        for (const int width : {1920, 1280}) {
            screen.resize(width, 900);
            testing_support::expectBoundedPage(&screen, PageWidth::List, editing ? "editor" : "cards");
        }
    }
}

TEST_F(DashboardStateTest, TheScreenShowsItsSectionsAndSwitchesToTheEditor)
{
    // Stored before the screen is built, so its first load already finds one hidden tile and shows
    // the restore link.
    storeLayout(std::nullopt, tileIds({"sudoku"}));
    signInAsAlice();
    DashboardScreen screen(nullptr, sources());
    screen.resize(520, 1200);
    screen.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.state().loading(); }));
    // Parts of the page may still be filled in after loading has ended, so they get a moment
    // before the lookups below.
    testing_support::waitUntil([] { return false; }, 50);

    // The object name keeps the title's own spelling while the label shows it in capitals, so
    // lookups use "Top Apps".
    const QLabel* top = screen.findChild<QLabel*>(u"heading_Top Apps"_s);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(), u"TOP APPS"_s);
    for (const char* card : {"tileCard_my_tools", "groupsCard", "tileCard_quick_tools", "tileCard_my_games",
             "tileCard_assistant", "tileCard_settings"})
        EXPECT_NE(screen.findChild<QWidget*>(QString::fromLatin1(card)), nullptr) << card;
    // A hidden tile has no card at all, and a section without entries has no heading: this user
    // has no favourites.
    EXPECT_EQ(screen.findChild<QWidget*>(u"tileCard_sudoku"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"heading_Favourites"_s), nullptr);
    const auto* customise = screen.findChild<QToolButton*>(u"customiseButton"_s);
    ASSERT_NE(customise, nullptr);
    EXPECT_EQ(customise->toolTip(), u"Customise home screen"_s);
    auto* restore = screen.findChild<QToolButton*>(u"hiddenTilesLink"_s);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), u"1 tile hidden \u00b7 tap to restore"_s);

    // The link does not unhide anything itself; it opens the editor, where the user picks the
    // tiles to show.
    restore->click();
    ASSERT_TRUE(screen.state().editing());
    const QLabel* hint = screen.findChild<QLabel*>(u"editHint"_s);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), u"App Tools \u00b7 drag to reorder \u00b7 tap eye to hide or show"_s);
    // The editor lists hidden tiles too, or they could not be brought back. The eye names what a
    // tap will do: "Show tile" for the hidden sudoku, "Hide tile" for settings.
    const QWidget* sudokuRow = screen.findChild<QWidget*>(u"editRow_sudoku"_s);
    ASSERT_NE(sudokuRow, nullptr);
    EXPECT_EQ(sudokuRow->findChild<QToolButton*>(u"eyeButton"_s)->toolTip(), u"Show tile"_s);
    EXPECT_EQ(screen.findChild<QWidget*>(u"editRow_settings"_s)->findChild<QToolButton*>(u"eyeButton"_s)->toolTip(),
        u"Hide tile"_s);
    // Cancel, Done and Reset live in the screen's header during an edit, not on the page, so they
    // are looked up there.
    auto* cancel = screen.header()->findChild<QToolButton*>(u"dashboardCancelButton"_s);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->toolTip(), u"Cancel"_s);
    EXPECT_NE(screen.header()->findChild<QToolButton*>(u"dashboardDoneButton"_s), nullptr);
    EXPECT_NE(screen.header()->findChild<QToolButton*>(u"dashboardResetButton"_s), nullptr);
    cancel->click();
    EXPECT_FALSE(screen.state().editing());
    // The card view may be rebuilt after the edit has ended, so the link is looked up afresh until
    // it exists. Its return also shows that the cancelled edit left sudoku hidden.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.findChild<QToolButton*>(u"hiddenTilesLink"_s) != nullptr; }));
}

} // namespace dashboard_screen_test
