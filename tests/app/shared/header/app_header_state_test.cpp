/*
 * Checks the header's texts, heights, menu rows and avatar letter as plain values, without
 * building the header widget. Several tests are tables: a helper such as timer or account makes
 * the input, an AppHeaderState or one of its static functions turns it into a value, and a loop
 * compares that with the expected one, streaming part of the row so that a failure can be traced
 * to it. The last two tests count changed signals from FavouriteStarState and CountdownActivity,
 * where handing over an equal value must notify nobody.
 */
#include "app/shared/widgets/app_header.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_header_state_test {

using namespace orvello;

namespace {

using Kind = HeaderMenuEntry::Kind;

// A null pointer gives an option that is not set, while "" gives one that is set but empty; the
// title table below needs both.
std::optional<QString> text(const char* s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

TEST(AppHeaderState, TitleAndSecondLineFallBackToTheProductAndTheTagline)
{
    struct Case {
        const char* title;
        const char* subtitle;
        const char* firstLine;
        const char* secondLine;
    };
    // With no title and no subtitle the second line is the tagline; with a title it is the product
    // name. An empty title still counts as given, so the last row keeps its empty first line and
    // gets "Orvello" below. A subtitle wins in both cases.
    const Case cases[] = {
        {nullptr, nullptr, "Orvello", "Manage your tasks"},
        {"Groups", nullptr, "Groups", "Orvello"},
        {"Groups", "3 active", "Groups", "3 active"},
        {nullptr, "Only a subtitle", "Orvello", "Only a subtitle"},
        {"", nullptr, "", "Orvello"},
    };
    for (const Case& c : cases) {
        AppHeaderOptions options;
        options.title = text(c.title);
        options.subtitle = text(c.subtitle);
        const AppHeaderState state(options);
        EXPECT_EQ(state.titleText(), QString::fromUtf8(c.firstLine)) << c.firstLine;
        EXPECT_EQ(state.secondLineText({}), QString::fromUtf8(c.secondLine)) << c.secondLine;
    }
}

CountdownActivitySnapshot timer(int total, int remaining, bool running, bool finished = false)
{
    CountdownActivitySnapshot s;
    s.timerTotalSeconds = total;
    s.timerRemainingSeconds = remaining;
    s.timerRunning = running;
    s.timerFinished = finished;
    return s;
}

CountdownActivitySnapshot withStopwatch(CountdownActivitySnapshot s, qint64 elapsedMs, bool running)
{
    s.stopwatchElapsedMs = elapsedMs;
    s.stopwatchRunning = running;
    return s;
}

TEST(AppHeaderState, ActivityTextFormatsTheTimerAndTheStopwatch)
{
    // Hours appear only once there is one: 3661 s is 01:01:01, but 299 s is 04:59. The stopwatch
    // cuts off below hundredths, so 62340 ms reads 01:02.34 and 9 ms reads 00:00.00. Hours do not
    // wrap at 24, as the 100-hour row shows. A running timer at zero is still shown, while a
    // finished one, or one with a total of zero, is not.
    const std::vector<std::pair<CountdownActivitySnapshot, QString>> cases = {
        {{}, ""},
        {timer(300, 299, false), "⏱  Timer: 04:59 (paused)"},
        {timer(300, 299, true), "⏱  Timer: 04:59"},
        {timer(7200, 3661, true), "⏱  Timer: 01:01:01"},
        {timer(7200, 0, true), "⏱  Timer: 00:00"},
        {timer(300, 0, false, true), ""},
        {timer(0, 0, false), ""},
        {withStopwatch({}, 62340, true), "⏱  Stopwatch: 01:02.34"},
        {withStopwatch({}, 9, false), "⏱  Stopwatch: 00:00.00 (paused)"},
        {withStopwatch({}, 3600000 + 5 * 60000 + 7009, true), "⏱  Stopwatch: 01:05:07.00"},
        {withStopwatch({}, 100LL * 3600000, true), "⏱  Stopwatch: 100:00:00.00"},
        {withStopwatch(timer(300, 299, false), 62340, true), "⏱  Timer: 04:59 (paused)  ·  Stopwatch: 01:02.34"},
        {withStopwatch(timer(300, 0, false, true), 62340, false), "⏱  Stopwatch: 01:02.34 (paused)"},
    };
    for (const auto& [activity, expected] : cases) {
        EXPECT_EQ(AppHeaderState::activityText(activity), expected) << expected.toStdString();
        // In these rows the text is empty exactly when hasActivity is false, so the two have to
        // change together.
        EXPECT_EQ(activity.hasActivity(), !expected.isEmpty()) << expected.toStdString();
    }
}

TEST(AppHeaderState, ActivityReplacesTheSubtitleWhileThereIsAny)
{
    AppHeaderOptions options;
    options.title = QStringLiteral("Groups");
    options.subtitle = QStringLiteral("3 active");
    const AppHeaderState state(options);
    EXPECT_EQ(state.secondLineText(timer(60, 59, true)), "⏱  Timer: 00:59");
    EXPECT_EQ(state.secondLineText(timer(60, 0, false, true)), "3 active") << "a finished timer is no activity";
}

TEST(AppHeaderState, BellShowsTheCountUpTo99)
{
    const std::vector<std::pair<int, QString>> cases = {{-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1234, "99+"}};
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(AppHeaderState::bellText(count), expected) << count;
}

TEST(AppHeaderState, PreferredHeightAddsTheStripAndTheTabBar)
{
    AppHeaderOptions plain;
    EXPECT_EQ(AppHeaderState(plain).preferredHeight(48), 77) << "no tab bar given: its height does not count";

    AppHeaderOptions starred;
    starred.favourite = favourites::budget();
    EXPECT_EQ(AppHeaderState(starred).preferredHeight(0), 117);

    // Declared before the options that hold a plain pointer to it, so it is still alive while they
    // are used.
    QWidget action;
    AppHeaderOptions withAction;
    withAction.actions = {&action};
    EXPECT_EQ(AppHeaderState(withAction).preferredHeight(0), 117);

    // The static form takes the strip as a flag and adds the height it is given: 77 + 48 = 125
    // without the strip, 77 + 40 + 48 = 165 with it.
    EXPECT_EQ(AppHeaderState::preferredHeight(false, 48), 125);
    EXPECT_EQ(AppHeaderState::preferredHeight(true, 48), 165);
}

FavouriteItem item(const QString& id, const QString& label = QStringLiteral("Label"))
{
    FavouriteItem i;
    i.id = id;
    i.label = label;
    i.routeKey = id;
    i.iconCodePoint = 0xe7ef;
    i.iconFontFamily = kFavouriteIconFamily;
    return i;
}

TEST(AppHeaderState, AScreenIsAFavouriteWhenAnEntryHasItsId)
{
    // A group's id carries the group after a colon, so groupDetail("g1", ...) matches the stored
    // "group_detail:g1" although that item's label is "Label".
    const std::vector<FavouriteItem> stored = {item("todo"), item("group_detail:g1")};
    EXPECT_FALSE(AppHeaderState::isFavourite(stored, std::nullopt));
    EXPECT_TRUE(AppHeaderState::isFavourite(stored, favourites::todo()));
    EXPECT_FALSE(AppHeaderState::isFavourite(stored, favourites::budget()));
    EXPECT_TRUE(AppHeaderState::isFavourite(stored, favourites::groupDetail("g1", "Flat", "home", false)))
        << "matched by id alone, whatever the label or params";
    EXPECT_FALSE(AppHeaderState::isFavourite({}, favourites::todo()));
}

platform::AuthUser account(const QString& name, const QString& email)
{
    platform::AuthUser u;
    u.uid = QStringLiteral("u1");
    u.displayName = name;
    u.email = email;
    return u;
}

TEST(AppHeaderState, TheUserRowShowsTheNameAndTheAddressOnce)
{
    struct Case {
        std::optional<platform::AuthUser> user;
        QString first, second;
    };
    // A name made only of spaces counts as none, and the address then moves up to the first line.
    // A name equal to the address is not repeated below it.
    const Case cases[] = {
        {account("Ana Lima", "ana@example.org"), "Ana Lima", "ana@example.org"},
        {account("   ", "ana@example.org"), "ana@example.org", ""},
        {account("", "ana@example.org"), "ana@example.org", ""},
        {account("ana@example.org", "ana@example.org"), "ana@example.org", ""},
        {account("Ana", ""), "Ana", ""},
        {account("", ""), "", ""},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const auto [first, second] = AppHeaderState::userLines(c.user);
        EXPECT_EQ(first, c.first) << c.first.toStdString();
        EXPECT_EQ(second, c.second) << c.first.toStdString();
    }
}

// The menu's rows as short strings, for comparing whole layouts.
QStringList layout(const std::vector<HeaderMenuEntry>& entries)
{
    QStringList out;
    for (const HeaderMenuEntry& e : entries) {
        // Rows other than actions get a prefix or a marker of their own, so a favourite that
        // shares its text with an action cannot pass for it.
        switch (e.kind) {
        case Kind::user:
            out << QStringLiteral("user:") + e.text;
            break;
        case Kind::label:
            out << QStringLiteral("label:") + e.text;
            break;
        case Kind::favourite:
            out << QStringLiteral("fav:") + e.text;
            break;
        case Kind::action:
            out << e.text;
            break;
        case Kind::divider:
            out << QStringLiteral("---");
            break;
        }
    }
    return out;
}

TEST(AppHeaderState, MenuListsFavouritesAndHelpOnlyWhenThereAreAny)
{
    const auto user = account("Ana", "ana@example.org");
    const QStringList fixed = {"AI Assistant", "Home", "Quick Tools", "App Settings", "Sign out"};

    // The user row and a divider come first, the fixed actions last. Help goes directly before the
    // fixed actions. Favourites bring their own heading and closing divider, so an empty list
    // leaves neither behind.
    EXPECT_EQ(layout(AppHeaderState::menuEntries(user, {}, false)), QStringList({"user:Ana", "---"}) + fixed);
    EXPECT_EQ(layout(AppHeaderState::menuEntries(user, {}, true)), QStringList({"user:Ana", "---", "Help"}) + fixed);
    EXPECT_EQ(layout(AppHeaderState::menuEntries(user, {item("todo", "To Do Lists"), item("budget", "Budget Tracker")}, false)),
        QStringList({"user:Ana", "---", "label:Favourites", "fav:To Do Lists", "fav:Budget Tracker", "---"}) + fixed);

    const std::vector<HeaderMenuEntry> entries = AppHeaderState::menuEntries(user, {item("a"), item("b")}, true);
    EXPECT_FALSE(entries.front().enabled) << "the user row is shown, not chosen";
    EXPECT_EQ(entries.front().secondLine, "ana@example.org");
    std::vector<int> favouriteIndexes;
    std::vector<HeaderAction> actions;
    for (const HeaderMenuEntry& e : entries) {
        // The index is the entry's position in the list handed to menuEntries, which ties a chosen
        // row back to its favourite.
        if (e.kind == Kind::favourite)
            favouriteIndexes.push_back(e.favouriteIndex);
        if (e.kind == Kind::action)
            actions.push_back(e.action);
    }
    EXPECT_EQ(favouriteIndexes, (std::vector<int>{0, 1}));
    EXPECT_EQ(actions, (std::vector<HeaderAction>{HeaderAction::help, HeaderAction::assistant, HeaderAction::home,
                           HeaderAction::quickTools, HeaderAction::settings, HeaderAction::signOut}));
}

TEST(AppHeaderState, HelpIsOfferedForAnEmptyListButNotForNone)
{
    AppHeaderOptions none;
    AppHeaderOptions empty;
    // The optional holds a list here, though an empty one. Its presence, not its length, decides
    // whether Help is listed.
    empty.helpSections = std::vector<HelpSection>{};
    const auto user = account("Ana", "");
    EXPECT_FALSE(layout(AppHeaderState(none).menuEntries(user)).contains("Help"));
    EXPECT_TRUE(layout(AppHeaderState(empty).menuEntries(user)).contains("Help"));
}

TEST(AppHeaderState, AvatarLetterIsTheFirstLetterInUpperCase)
{
    // A leading space or quote is passed over, and so is the whole bracketed word: "(guest) Cat"
    // gives C, not G. A label without a letter gives "?". The script capital takes two QChars, so
    // cutting off a single QChar would return half a character.
    const std::vector<std::pair<QString, QString>> cases = {{"ana", "A"}, {"Ben Ode", "B"}, {"", "?"}, {"élodie", "É"},
        {QString::fromUtf8("𝒜lpha"), QString::fromUtf8("𝒜")}, {" ben", "B"}, {"(guest) Cat", "C"}, {"7", "?"},
        {"\"zoe\"", "Z"}};
    for (const auto& [label, letter] : cases)
        EXPECT_EQ(AppHeaderState::avatarLetter(label), letter) << label.toStdString();
}

TEST(FavouriteStarState, FollowsTheHeaderOnlyWhenItHandsADifferentFlag)
{
    FavouriteStarState star(favourites::todo(), false);
    int changes = 0;
    QObject::connect(&star, &FavouriteStarState::changed, [&changes] { ++changes; });
    EXPECT_FALSE(star.isFavourite());
    EXPECT_EQ(star.toolTip(), "Add to favourites");

    star.setHeaderFlag(false);
    EXPECT_EQ(changes, 0) << "the flag it was made with";

    star.setHeaderFlag(true);
    EXPECT_TRUE(star.isFavourite());
    EXPECT_EQ(star.toolTip(), "Remove from favourites");
    EXPECT_EQ(changes, 1);
}

TEST(CountdownActivity, NotifiesOnlyOnAChange)
{
    CountdownActivity activity;
    int changes = 0;
    QObject::connect(&activity, &CountdownActivity::changed, [&changes] { ++changes; });
    // A fresh CountdownActivity already equals the empty snapshot, so this publish is silent.
    // Snapshots are compared by value: repeating 59 seconds does not notify again, while going to
    // 58 does.
    activity.publish({});
    EXPECT_EQ(changes, 0);
    activity.publish(timer(60, 59, true));
    activity.publish(timer(60, 59, true));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(activity.hasActivity());
    activity.publish(timer(60, 58, true));
    EXPECT_EQ(changes, 2);
}

} // namespace

} // namespace app_header_state_test
