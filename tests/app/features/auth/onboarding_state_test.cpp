/*
 * Exercises the state behind the onboarding page without showing any widget. open() builds a state
 * on the fixture's services and normally runs the prefill, which copies the stored profile,
 * household link and groups into it. Tests then move between steps, either with next() and skip(),
 * which store nothing, or with the continue and create methods, which move on at once and write in
 * the background. settle() waits for that work, so it comes before a check of the stored
 * documents.
 */
#include "app/features/auth/onboarding_screen.h"

#include "app/features/auth/feature_bundles.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace onboarding_state_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;
using Step = OnboardingStep;

namespace {

using testing_support::s;

// The codes in the order of the built-in table. Tests compare whole lists with this one, so order
// counts too.
QStringList allCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

class OnboardingStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me = signUp(s("me@example.com"));
    }

    // A state as the page makes it; `prefill` runs the opening sequence to
    // its end.
    std::unique_ptr<OnboardingScreenState> open(bool prefill = true)
    {
        OnboardingServices services;
        services.auth = auth_;
        services.theme = &theme;
        services.userWait = std::chrono::milliseconds(200);
        // Read once per open(), so a test sets the flag first. The replacement has to contain
        // co_return to be a coroutine whose error arrives through the task.
        if (failGroups) {
            services.createGroup = [](QString, GroupType, QString) -> QCoro::Task<QString> {
                throw docstore::StoreError::unavailable(s("the store cannot be reached"));
                co_return QString();
            };
        }
        auto state = std::make_unique<OnboardingScreenState>(std::move(services));
        if (prefill)
            startAndWait(*state);
        return state;
    }

    // Kept apart from open() for two reasons: ASSERT needs a function that returns void, and some
    // tests move to a later step before they start the prefill.
    static void startAndWait(OnboardingScreenState& state)
    {
        state.start();
        ASSERT_TRUE(waitUntil([&] { return state.prefillFinished(); }));
    }

    // pendingWork() counts background work still running. Reading a document or an outcome before
    // it is zero could catch the state halfway.
    static void settle(OnboardingScreenState& state)
    {
        ASSERT_TRUE(waitUntil([&] { return state.pendingWork() == 0; }));
    }

    // Moves forward only, and through next(), so nothing is stored on the way. The limit matters
    // because next() stays on the last step: a step that is not active would otherwise loop for
    // ever. Ten is enough, as the longest list has eight steps and needs seven moves.
    static void goTo(OnboardingScreenState& state, Step step)
    {
        for (int i = 0; i < 10 && state.currentStep() != step; ++i)
            state.next();
        ASSERT_EQ(state.currentStep(), step);
    }

    // Reads the document anew on each call, so checks before and after a write see their own state
    // of it.
    Map profile() { return read(s("users/") + me.uid); }

    // The user is made the group's sole member, which is what ties the group to them in the
    // prefill.
    void putGroup(const QString& id, Map extra)
    {
        extra[s("members")] = docstore::Array{Value(me.uid)};
        put(s("groups/") + id, std::move(extra));
    }

    platform::AuthUser me;
    ThemeService theme;
    bool failGroups = false;
};

} // namespace

TEST_F(OnboardingStateTest, TheStepsFollowTheBundlesAndTheHousehold)
{
    const auto state = open();
    const std::vector<Step> base = {Step::welcome, Step::features, Step::theme, Step::details, Step::currency};
    // Optional steps sit between currency and the closing summary, so the expected list is the
    // base, the extras, then allSet.
    auto with = [&](std::vector<Step> extra) {
        std::vector<Step> steps = base;
        steps.insert(steps.end(), extra.begin(), extra.end());
        steps.push_back(Step::allSet);
        return steps;
    };
    EXPECT_EQ(state->activeSteps(), with({}));
    state->toggleBundle(s("trips_finance"));
    state->toggleBundle(s("household"));
    // The household step comes before the group step although trips_finance was chosen first: the
    // step order is fixed and does not follow the order of choosing.
    EXPECT_EQ(state->activeSteps(), with({Step::household, Step::group}));
    state->toggleBundle(s("trips_finance"));
    EXPECT_EQ(state->activeSteps(), with({Step::household}));
    state->selectAllBundles();
    // Household was still chosen, so it keeps its place at the front; the missing bundles are
    // appended in their usual order.
    EXPECT_EQ(state->selectedBundles(), (QStringList{s("household"), s("trips_finance"), s("productivity"),
                                                     s("quick_tools"), s("country_tracking"), s("net_worth")}));
    state->deselectAllBundles();
    EXPECT_TRUE(state->selectedBundles().isEmpty());

    // An account in a household is never offered one, whatever is chosen.
    Map linked;
    linked[s("householdId")] = s("h1");
    put(s("users/") + me.uid, linked);
    // A new state is needed because the household link is picked up by the prefill, which the
    // first state has already run.
    const auto member = open();
    EXPECT_TRUE(member->hasHousehold());
    member->selectAllBundles();
    EXPECT_EQ(member->activeSteps(), with({Step::group}));
}

TEST_F(OnboardingStateTest, MovingStaysInsideTheStepsAndBackOnFeaturesLeadsToWelcome)
{
    // The index goes 0, 0 after the first back(), then 1 and 2 on theme, 1 after the second
    // back(), and 0 through goToWelcome(). Neither end wraps round or runs past the list.
    const auto state = open();
    state->back();
    EXPECT_EQ(state->stepIndex(), 0);
    state->next();
    state->next();
    EXPECT_EQ(state->currentStep(), Step::theme);
    state->back();
    state->goToWelcome();
    EXPECT_EQ(state->currentStep(), Step::welcome);
    goTo(*state, Step::allSet);
    state->next();
    EXPECT_EQ(state->currentStep(), Step::allSet);
}

TEST_F(OnboardingStateTest, ThePrefillTakesWhatIsStored)
{
    await(auth_->updateDisplayName(s("Ann Account")));
    Map stored;
    stored[s("displayName")] = s("Ann Stored");
    stored[s("phoneNumber")] = s("+44 7700 900123");
    stored[s("defaultCurrency")] = s("EUR");
    stored[s("numberFormat")] = s("european");
    stored[s("enabledCurrencies")] = docstore::Array{Value(s("USD")), Value(s("JPY"))};
    put(s("users/") + me.uid, stored);
    // Of the four groups only g3 may be listed: g1 is archived, g2 has no name field and g4 has an
    // empty name.
    Map archived;
    archived[s("name")] = s("Old trip");
    archived[s("archived")] = true;
    putGroup(s("g1"), archived);
    Map nameless;
    nameless[s("archived")] = false;
    putGroup(s("g2"), nameless);
    Map named;
    named[s("name")] = s("Flat");
    putGroup(s("g3"), named);
    Map unnamed;
    unnamed[s("name")] = QString();
    putGroup(s("g4"), unnamed);

    const auto state = open();
    // The account's own name wins over the stored one; the phone comes from
    // the profile.
    EXPECT_EQ(state->fullName(), s("Ann Account"));
    EXPECT_EQ(state->phone(), s("+44 7700 900123"));
    EXPECT_EQ(state->mainCurrency(), s("EUR"));
    EXPECT_EQ(state->numberFormat(), s("european"));
    // A format read from the profile does not count as picked by hand, even though it was stored.
    EXPECT_FALSE(state->formatChosenByHand());
    // The stored list lacks the main currency, so EUR is appended after USD and JPY.
    EXPECT_EQ(state->enabledCurrencies(), (QStringList{s("USD"), s("JPY"), s("EUR")}));
    EXPECT_EQ(state->existingGroupNames(), QStringList{s("Flat")});
    EXPECT_FALSE(state->hasHousehold());
    EXPECT_EQ(state->accountEmail(), s("me@example.com"));
}

TEST_F(OnboardingStateTest, ThePrefillFallsBackToTheStoredNameAndKeepsAllCurrencies)
{
    Map stored;
    stored[s("displayName")] = s("Ann Stored");
    put(s("users/") + me.uid, stored);
    const auto state = open();
    EXPECT_EQ(state->fullName(), s("Ann Stored"));
    EXPECT_TRUE(state->phone().isEmpty());
    EXPECT_EQ(state->mainCurrency(), s("GBP"));
    // With no stored list the whole built-in table counts as enabled, not an empty selection.
    EXPECT_EQ(state->enabledCurrencies(), allCodes());
    EXPECT_TRUE(state->existingGroupNames().isEmpty());
}

TEST_F(OnboardingStateTest, ThePrefillWithoutAUserLeavesEverythingAsItWas)
{
    // Signing out comes before open(), as the prefill looks for the user. It still has to report
    // that it finished, or open() would fail.
    signOut();
    const auto state = open();
    EXPECT_TRUE(state->fullName().isEmpty());
    EXPECT_EQ(state->mainCurrency(), s("GBP"));
    EXPECT_TRUE(state->accountEmail().isEmpty());
}

TEST_F(OnboardingStateTest, AHouseholdLinkArrivingLateKeepsTheStepOnTheScreen)
{
    // The user reaches the group step before the prefill says that the
    // account is in a household already.
    Map linked;
    linked[s("householdId")] = s("h1");
    put(s("users/") + me.uid, linked);

    const auto onGroup = open(false);
    onGroup->toggleBundle(s("household"));
    onGroup->toggleBundle(s("trips_finance"));
    goTo(*onGroup, Step::group);
    // Both optional steps are active here: household at 5, group at 6, summary at 7, eight steps
    // in all.
    EXPECT_EQ(onGroup->stepIndex(), 6);
    startAndWait(*onGroup);
    EXPECT_EQ(onGroup->activeSteps().size(), 7u);
    EXPECT_EQ(onGroup->currentStep(), Step::group);
    // Removing the household step shifts the group step from 6 to 5. The index has to follow the
    // step, since keeping 6 would jump the user to the summary.
    EXPECT_EQ(onGroup->stepIndex(), 5);

    // On the household step itself the step after it takes its place.
    const auto onHousehold = open(false);
    onHousehold->toggleBundle(s("household"));
    goTo(*onHousehold, Step::household);
    startAndWait(*onHousehold);
    EXPECT_EQ(onHousehold->currentStep(), Step::allSet);
    // The index stays at 5, where the summary now stands because no group step was asked for.
    EXPECT_EQ(onHousehold->stepIndex(), 5);

    // On the summary the index stays inside the shorter list.
    const auto onSummary = open(false);
    onSummary->toggleBundle(s("household"));
    goTo(*onSummary, Step::allSet);
    startAndWait(*onSummary);
    EXPECT_EQ(onSummary->currentStep(), Step::allSet);
    // The summary was at 6 in a list of seven; six steps remain, so 5 is the last valid index.
    EXPECT_EQ(onSummary->stepIndex(), 5);
}

TEST_F(OnboardingStateTest, TheThemeAppliesAtOnceAndIsStoredOnNext)
{
    const auto state = open();
    goTo(*state, Step::theme);
    state->pickTheme(AppThemeMode::highContrast);
    EXPECT_EQ(theme.mode(), AppThemeMode::highContrast);
    // Picking touches the theme service alone. The write belongs to continueFromTheme(), which
    // moves on first, hence the settle() before the stored value is read.
    EXPECT_FALSE(profile().count(s("themeMode")));
    state->continueFromTheme();
    EXPECT_EQ(state->currentStep(), Step::details);
    settle(*state);
    EXPECT_EQ(profile().at(s("themeMode")).toString(), s("highContrast"));
}

TEST_F(OnboardingStateTest, TheDetailsStepSavesOnlyWhatWasTyped)
{
    struct Case {
        const char* label;
        QString name;
        QString phone;
        QString storedName;
        QString storedPhone;
        // Whether the step is expected to write at all. It is told from updatedAt, which the
        // seeded profile does not contain, so values that merely stayed the same are not mistaken
        // for a skipped write.
        bool written;
        QString expectName;
        QString expectPhone;
    };
    // Input is trimmed before it is judged: two spaces count as blank, and \" 0207 \" is stored as
    // 0207. A blank field leaves the stored value alone instead of clearing it.
    const std::vector<Case> cases = {
        {"both blank", s("  "), QString(), s("Ann"), s("01"), false, s("Ann"), s("01")},
        {"only a phone keeps the stored name", QString(), s(" 0207 ") , s("Ann"), s("01"), true, s("Ann"), s("0207")},
        {"only a name keeps the stored phone", s(" Bea "), QString(), s("Ann"), s("01"), true, s("Bea"), s("01")},
        {"both", s("Cy"), s("99"), s("Ann"), s("01"), true, s("Cy"), s("99")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Map stored;
        stored[s("displayName")] = c.storedName;
        stored[s("phoneNumber")] = c.storedPhone;
        put(s("users/") + me.uid, stored);
        // Without the prefill the fields hold just what the test types, not values copied from the
        // profile.
        const auto state = open(false);
        goTo(*state, Step::details);
        state->setFullName(c.name);
        state->setPhone(c.phone);
        state->continueFromDetails();
        EXPECT_EQ(state->currentStep(), Step::currency);
        settle(*state);
        const Map doc = profile();
        EXPECT_EQ(doc.count(s("updatedAt")) == 1, c.written);
        EXPECT_EQ(doc.at(s("displayName")).toString(), c.expectName);
        EXPECT_EQ(doc.at(s("phoneNumber")).toString(), c.expectPhone);
    }
}

TEST_F(OnboardingStateTest, TheCurrencyStepSavesTheMainCurrencyFormatAndList)
{
    // Untouched: every built-in code is enabled.
    const auto first = open();
    goTo(*first, Step::currency);
    first->continueFromCurrency();
    settle(*first);
    EXPECT_EQ(profile().at(s("defaultCurrency")).toString(), s("GBP"));
    EXPECT_EQ(profile().at(s("numberFormat")).toString(), s("ukUs"));
    EXPECT_EQ(strings(profile().at(s("enabledCurrencies"))), allCodes());

    // A stored list comes back with the main currency added.
    Map stored;
    stored[s("enabledCurrencies")] = docstore::Array{Value(s("USD"))};
    put(s("users/") + me.uid, stored);
    const auto again = open();
    goTo(*again, Step::currency);
    // Until a format is picked by hand it follows the currency: EUR brings european, GBP brings
    // ukUs back. After chooseFormat() the later currencies no longer change it.
    again->chooseCurrency(s("EUR"));
    EXPECT_EQ(again->numberFormat(), s("european"));
    again->chooseCurrency(s("GBP"));
    EXPECT_EQ(again->numberFormat(), s("ukUs"));
    again->chooseFormat(s("european"));
    again->chooseCurrency(s("USD"));
    again->chooseCurrency(s("JPY"));
    EXPECT_EQ(again->numberFormat(), s("european")); // picked by hand, kept
    again->continueFromCurrency();
    settle(*again);
    EXPECT_EQ(profile().at(s("defaultCurrency")).toString(), s("JPY"));
    EXPECT_EQ(profile().at(s("numberFormat")).toString(), s("european"));
    // The main currency of the time of reading (GBP) joined the list then.
    EXPECT_EQ(strings(profile().at(s("enabledCurrencies"))), (QStringList{s("USD"), s("GBP"), s("JPY")}));
}

TEST_F(OnboardingStateTest, SkippingStoresNothing)
{
    const auto state = open();
    goTo(*state, Step::details);
    state->setFullName(s("Ann"));
    // skip() moves on and leaves the typed name and the chosen currency in memory, where nothing
    // writes them out.
    state->skip();
    state->chooseCurrency(s("EUR"));
    state->skip();
    EXPECT_EQ(state->currentStep(), Step::allSet);
    settle(*state);
    // The absence of the whole document is the strictest check: neither signing up nor moving
    // through the steps may have created it.
    EXPECT_FALSE(exists(s("users/") + me.uid));
}

TEST_F(OnboardingStateTest, TheFeatureConfigIsWrittenOnTheFirstRunAndWhenTheChoiceChanges)
{
    const UserRepository users;
    // First run: nothing stored, so even an untouched choice is written.
    const auto first = open();
    // Moves from welcome to features, where the next call is valid.
    first->next();
    first->continueFromFeatures();
    EXPECT_EQ(first->currentStep(), Step::theme);
    settle(*first);
    const FeatureConfig none = featureConfigFor({});
    EXPECT_EQ(await(users.getMyToolsConfig()).hidden, none.toolsHidden);
    EXPECT_EQ(await(users.getHouseholdHubConfig()).hidden, none.householdHidden);

    // The user arranges the hubs; reopening without touching the features
    // keeps that.
    const QStringList arrangedTools = {s("todo"), s("finance")};
    const QStringList arrangedHub = {s("shopping"), s("todo")};
    // Both hubs are saved with nothing hidden and short orders of their own, which differ from
    // what any bundle choice gives. A rewrite on reopening would therefore show in the checks
    // below.
    await(users.saveMyToolsConfig({}, arrangedTools));
    await(users.saveHouseholdHubConfig({}, arrangedHub));
    const auto reopened = open();
    reopened->next();
    reopened->continueFromFeatures();
    settle(*reopened);
    EXPECT_EQ(await(users.getMyToolsConfig()).order, arrangedTools);
    EXPECT_EQ(await(users.getHouseholdHubConfig()).order, arrangedHub);
    EXPECT_TRUE(await(users.getMyToolsConfig()).hidden.isEmpty());

    // A changed choice replaces both configurations, orders included.
    const auto changed = open();
    changed->next();
    changed->toggleBundle(s("net_worth"));
    changed->continueFromFeatures();
    settle(*changed);
    const FeatureConfig netWorth = featureConfigFor({s("net_worth")});
    // The result is the configuration of net_worth alone, so a new state does not start with
    // bundles worked out from the stored layout. The user's own orders give way to the standard
    // ones.
    EXPECT_EQ(await(users.getMyToolsConfig()), (TileLayoutConfig{netWorth.toolsHidden, netWorth.toolsOrder}));
    EXPECT_EQ(await(users.getHouseholdHubConfig()),
              (TileLayoutConfig{netWorth.householdHidden, netWorth.householdOrder}));
}

TEST_F(OnboardingStateTest, CreatingAHouseholdAndAGroupWritesThemAndTheSummaryFollowsTheOutcome)
{
    const auto state = open();
    state->toggleBundle(s("household"));
    state->toggleBundle(s("trips_finance"));
    goTo(*state, Step::currency);
    state->chooseCurrency(s("EUR"));
    // next() leaves the step without storing the currency, so the EUR found in the group below
    // comes from the state and not from the profile.
    state->next();
    ASSERT_EQ(state->currentStep(), Step::household);

    // A blank name does nothing.
    state->createHousehold(s("   "));
    EXPECT_EQ(state->currentStep(), Step::household);
    EXPECT_EQ(state->householdOutcome(), CreationOutcome::none);

    state->createHousehold(s("  The Fenwrights "));
    EXPECT_EQ(state->currentStep(), Step::group);
    // The outcome has left none as soon as the call returns, though the write may still be
    // running. It is checked for created after settle().
    EXPECT_NE(state->householdOutcome(), CreationOutcome::none);
    state->chooseGroupType(GroupType::trip);
    state->createGroup(s(" Thailand 2025 "), state->groupType());
    EXPECT_EQ(state->currentStep(), Step::allSet);
    settle(*state);
    EXPECT_EQ(state->householdOutcome(), CreationOutcome::created);
    EXPECT_EQ(state->groupOutcome(), CreationOutcome::created);

    // The new household is reached through the id written to the user's profile, which checks the
    // link as well as the household itself.
    const QString householdId = profile().at(s("householdId")).toString();
    const Map household = read(s("households/") + householdId);
    EXPECT_EQ(household.at(s("name")).toString(), s("The Fenwrights"));
    EXPECT_EQ(strings(household.at(s("members"))), QStringList{me.uid});

    const docstore::QuerySnapshot groups = await(store().collection(s("groups")).get());
    ASSERT_EQ(groups.size(), 1);
    const Map group = groups.docs().front().data();
    // The spaces around the typed name are gone, as with the household's name.
    EXPECT_EQ(group.at(s("name")).toString(), s("Thailand 2025"));
    EXPECT_EQ(group.at(s("type")).toString(), s("trip"));
    EXPECT_EQ(strings(group.at(s("currencies"))), QStringList{s("EUR")});

    const SetupSummary summary = state->summary();
    EXPECT_EQ(summary.household, CreationOutcome::created);
    EXPECT_EQ(summary.group, CreationOutcome::created);
    EXPECT_EQ(summary.mainCurrency, s("EUR"));
}

TEST_F(OnboardingStateTest, AFailedGroupCreationIsReportedAsFailed)
{
    failGroups = true;
    const auto state = open();
    state->toggleBundle(s("trips_finance"));
    goTo(*state, Step::group);
    state->createGroup(s("Trip"), GroupType::trip);
    // The failure does not hold the user on the group step; it is reported through the summary.
    EXPECT_EQ(state->currentStep(), Step::allSet);
    settle(*state);
    EXPECT_EQ(state->summary().group, CreationOutcome::failed);
    // A creation that was never tried stays none, which is distinct from failed.
    EXPECT_EQ(state->summary().household, CreationOutcome::none);
    EXPECT_EQ(groupSummaryText(state->summary().group), s("First group could not be created"));
    EXPECT_EQ(await(store().collection(s("groups")).get()).size(), 0);
}

TEST_F(OnboardingStateTest, FinishingRecordsTheOnboardingAsSeenAndAsksToClose)
{
    const auto state = open();
    // The spy is connected before complete() runs, as it does not see signals emitted earlier.
    QSignalSpy closing(state.get(), &OnboardingScreenState::closeRequested);
    goTo(*state, Step::allSet);
    // A QCoro task starts running when it is called, so finishing() is already true before
    // anything is awaited. The task is kept to let a second call arrive while the first is under
    // way.
    QCoro::Task<> done = state->complete();
    EXPECT_TRUE(state->finishing());
    // A second press while finishing does nothing more.
    await(state->complete());
    await(std::move(done));
    // Both calls have ended by now, yet the page was asked to close once.
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(profile().at(s("welcomeSeen_onboarding")).toBool());
    // Reads the same flag through the repository, which takes the bare key while the stored field
    // carries the welcomeSeen_ prefix.
    EXPECT_TRUE(await(UserRepository().getWelcomeSeen(s("onboarding"))));
}

} // namespace onboarding_state_test
