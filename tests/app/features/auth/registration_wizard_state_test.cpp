/*
 * Tests the wizard's state object without any widgets. Calls on it stand for what the user does,
 * and results are read from its getters, its changed and closeRequested signals, and the stored
 * documents. open() gives a started wizard on the welcome step, and registered() takes one through
 * the details form to the currency step with an account signed in. Some operations are awaited,
 * while others move the wizard on and write in the background, so those are polled before their
 * documents are read.
 */
#include "app/features/auth/feature_bundles.h"
#include "app/features/auth/registration_wizard_screen.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "tests/app/features/auth/registration_wizard_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class RegistrationWizardStateTest : public RegistrationWizardFixture {
protected:
    // Whatever the wizard takes from the fixture is handed over here, so createGroup must be set,
    // and a location fetched, before this call if they are to count.
    std::unique_ptr<RegistrationWizardScreenState> open()
    {
        auto state = std::make_unique<RegistrationWizardScreenState>(services());
        state->start();
        return state;
    }

    // Through to the currency step with an account created.
    std::unique_ptr<RegistrationWizardScreenState> registered(QStringList bundles = {})
    {
        auto state = open();
        // Toggled before the account is created, because that is when the choices are written to
        // the user's document.
        for (const QString& b : bundles)
            state->toggleBundle(b);
        goTo(*state, RegistrationStep::details);
        fillDetails(*state);
        // The checks below are EXPECTs because this function returns a value, so a failed sign-up
        // is reported here and the test still goes on.
        await(state->createAccount());
        EXPECT_EQ(state->detailsError(), std::nullopt);
        EXPECT_EQ(state->currentStep(), RegistrationStep::currency);
        return state;
    }
    // Reads the store afresh on each call, so it can be used inside a polling condition. It needs
    // a signed-in user, since the path is built from uid().
    docstore::Map userDoc() { return read(QStringLiteral("users/") + uid()); }
};

} // namespace

TEST_F(RegistrationWizardStateTest, TheBundlesDecideTheSteps)
{
    using S = RegistrationStep;
    // The closing step is left out because it must follow the extra steps; with() puts it at the
    // end.
    const auto base = {S::welcome, S::features, S::theme, S::details, S::currency, S::otherCurrencies};
    auto with = [&](std::initializer_list<S> extra) {
        std::vector<S> steps(base);
        steps.insert(steps.end(), extra);
        steps.push_back(S::allSet);
        return steps;
    };
    struct Case {
        QStringList bundles;
        std::vector<S> steps;
    };
    // The first two rows show that choosing bundles does not by itself add steps: quick tools and
    // net worth bring none.
    const std::vector<Case> cases = {
        {{}, with({})},
        {{QStringLiteral("quick_tools"), QStringLiteral("net_worth")}, with({})},
        {{QStringLiteral("household")}, with({S::household})},
        // The household comes first whatever the order of the choice.
        {{QStringLiteral("trips_finance"), QStringLiteral("household")}, with({S::household, S::group})},
    };
    for (const Case& c : cases) {
        auto state = open();
        for (const QString& b : c.bundles)
            state->toggleBundle(b);
        EXPECT_EQ(state->activeSteps(), c.steps) << c.bundles.join(u',').toStdString();
    }
    auto state = open();
    // Six common steps and the closing one make 7. All bundles add household and group for 9, and
    // dropping the household leaves 8.
    EXPECT_EQ(state->activeSteps().size(), 7u);
    state->selectAllBundles();
    EXPECT_EQ(state->activeSteps().size(), 9u);
    EXPECT_EQ(state->selectedBundles(), allFeatureBundleKeys());
    state->toggleBundle(QStringLiteral("household"));
    EXPECT_EQ(state->activeSteps().size(), 8u);
    state->deselectAllBundles();
    EXPECT_TRUE(state->selectedBundles().isEmpty());
}

TEST_F(RegistrationWizardStateTest, BackFromTheFirstStepClosesAndNeverLeavesTheList)
{
    auto state = open();
    // closeRequested only asks for the closing. The state stays alive in this test, so it can
    // still be walked to the last step afterwards.
    QSignalSpy closed(state.get(), &RegistrationWizardScreenState::closeRequested);
    state->next();
    // This goes from features to welcome and must not ask to close. Only the next back(), made on
    // the first step, does, and the index stays 0 instead of going below it.
    state->back();
    EXPECT_EQ(state->stepIndex(), 0);
    EXPECT_EQ(closed.count(), 0);
    state->back();
    EXPECT_EQ(closed.count(), 1);
    goTo(*state, RegistrationStep::allSet);
    // On the last step next() has nowhere to go and stays. No account was created on the way, so
    // next() does not ask for one.
    state->next();
    EXPECT_EQ(state->currentStep(), RegistrationStep::allSet);
}

TEST_F(RegistrationWizardStateTest, TheDetailsAreCheckedInOrderBeforeAnythingIsCreated)
{
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        const char* confirmation;
        const char* message;
    };
    // The order shown is name, address, confirmation, then the password's rules. "Abcdefg1!" has 9
    // characters, one short of the limit. "Abcdefghij!" has 11 and passes the length, but holds no
    // digit. Both are confirmed correctly, as a mismatch would be reported first.
    const std::vector<Case> cases = {
        // The name comes first even when everything else is wrong too.
        {"   ", "no-at-sign", "short", "other", "Please enter your full name"},
        {"Ada", "   ", "short", "other", "Please enter a valid email address"},
        {"Ada", "ada.example.com", "short", "other", "Please enter a valid email address"},
        {"Ada", "ada@example.com", "Analytical-Engine-1843", "Analytical-Engine-1844", "Passwords do not match"},
        {"Ada", "ada@example.com", "Abcdefg1!", "Abcdefg1!", "Password must be at least 10 characters"},
        {"Ada", "ada@example.com", "Abcdefghij!", "Abcdefghij!", "Password must include a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh wizard for each row, so that no error or step is carried over from the one
        // before.
        auto state = open();
        goTo(*state, RegistrationStep::details);
        state->setFullName(QString::fromUtf8(c.name));
        state->setEmail(QString::fromUtf8(c.email));
        state->setPassword(QString::fromUtf8(c.password));
        state->setConfirmPassword(QString::fromUtf8(c.confirmation));
        await(state->createAccount());
        EXPECT_EQ(state->detailsError(), QString::fromUtf8(c.message));
        EXPECT_EQ(state->currentStep(), RegistrationStep::details);
        EXPECT_FALSE(state->creatingAccount());
        // The refusal must come before the account service is asked, so nobody may be signed in
        // afterwards.
        EXPECT_FALSE(auth_->currentUser().has_value());
    }
}

TEST_F(RegistrationWizardStateTest, CreatingTheAccountStoresTheChoicesAndSendsTheVerificationMail)
{
    auto state = open();
    state->toggleBundle(QStringLiteral("net_worth"));
    state->selectTheme(AppThemeMode::dark);
    goTo(*state, RegistrationStep::details);
    fillDetails(*state);
    // A fast account service may finish before the call returns, so the
    // busy state is read as the screen is told of it.
    std::vector<bool> busy;
    // Connected after the form is filled, so the first entry recorded comes from createAccount()
    // and not from a setter.
    QObject::connect(state.get(), &RegistrationWizardScreenState::changed, [&busy, &state] {
        busy.push_back(state->creatingAccount());
    });
    // The task starts running as soon as it is called, so the first notification has already
    // arrived when the call returns and can be checked before the await.
    QCoro::Task<> creation = state->createAccount();
    ASSERT_FALSE(busy.empty());
    EXPECT_TRUE(busy.front()) << "the wizard is busy as soon as the details pass";
    await(std::move(creation));
    EXPECT_EQ(state->detailsError(), std::nullopt);

    ASSERT_TRUE(auth_->currentUser().has_value());
    EXPECT_EQ(auth_->currentUser()->email, email());
    EXPECT_FALSE(state->creatingAccount());
    EXPECT_EQ(state->currentStep(), RegistrationStep::currency);

    const docstore::Map user = userDoc();
    EXPECT_EQ(field(user, "email").toString(), email());
    EXPECT_EQ(field(user, "displayName").toString(), QStringLiteral("Ada Lovelace"));
    // fillDetails() entered the number with spaces around it; it is stored trimmed.
    EXPECT_EQ(field(user, "phoneNumber").toString(), QStringLiteral("020 7946 0000"));
    EXPECT_EQ(field(user, "themeMode").toString(), QStringLiteral("dark"));
    // The expected lists come from the same function for the same bundle. The test thus checks
    // that the choices land in the right fields, and stays valid if a bundle's contents change.
    const FeatureConfig config = featureConfigFor({QStringLiteral("net_worth")});
    EXPECT_EQ(strings(field(user, "myToolsHidden")), config.toolsHidden);
    EXPECT_EQ(strings(field(user, "myToolsOrder")), config.toolsOrder);
    EXPECT_EQ(strings(field(user, "householdHubHidden")), config.householdHidden);
    EXPECT_EQ(strings(field(user, "householdHubOrder")), config.householdOrder);
    // Nothing of the currency steps is stored before they are left.
    EXPECT_FALSE(user.contains(QStringLiteral("enabledCurrencies")));

    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].kind, platform::AccountMail::Kind::VerifyEmail);
    EXPECT_EQ(mails[0].recipient, email());
    EXPECT_EQ(theme.mode(), AppThemeMode::dark);
}

TEST_F(RegistrationWizardStateTest, TheAccountServicesRefusalIsShownInItsOwnWords)
{
    // Leaves the address taken with nobody signed in, so the wizard cannot mistake the account for
    // its own.
    signUp(email());
    signOut();
    QString refusal;
    // The same sign-up is made directly to learn the service's wording, so the test does not
    // repeat it. If nothing were thrown, the text would stay empty and the ASSERT below would stop
    // the test.
    try {
        await(auth_->createUserWithEmailAndPassword(email(), goodPassword()));
    } catch (const platform::AuthError& e) {
        refusal = e.message();
    }
    ASSERT_FALSE(refusal.isEmpty());

    auto state = open();
    goTo(*state, RegistrationStep::details);
    fillDetails(*state);
    await(state->createAccount());
    EXPECT_EQ(state->detailsError(), refusal);
    EXPECT_EQ(state->currentStep(), RegistrationStep::details);
    EXPECT_FALSE(state->creatingAccount());
}

// A failure after the sign-up leaves an account behind: pressing "Create my
// account" again goes on with it rather than being refused as a second
// sign-up of the same address.
TEST_F(RegistrationWizardStateTest, ARetryGoesOnWithTheAccountThisWizardCreated)
{
    auto state = open();
    goTo(*state, RegistrationStep::details);
    fillDetails(*state);
    // The mail is sent after the account exists, so this failure leaves a signed-in user while the
    // wizard stays on the details step.
    mailFails = true;
    await(state->createAccount());
    EXPECT_EQ(state->detailsError(), QStringLiteral("The mail could not be sent."));
    EXPECT_EQ(state->currentStep(), RegistrationStep::details);
    const QString first = uid();
    ASSERT_FALSE(first.isEmpty());

    // The mail sender reads the flag for each mail, so the same wizard can now succeed.
    mailFails = false;
    await(state->createAccount());
    EXPECT_EQ(state->detailsError(), std::nullopt);
    EXPECT_EQ(state->currentStep(), RegistrationStep::currency);
    // An unchanged id shows that the second press went on with the first account. The one
    // collected mail is the retry's, as the failed one was never recorded.
    EXPECT_EQ(uid(), first);
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_EQ(field(userDoc(), "displayName").toString(), QStringLiteral("Ada Lovelace"));

    // Back from the currency step and again: the same account, no refusal.
    state->back();
    // A changed detail shows that the third run still writes to the document, and does not just
    // skip ahead because the account exists.
    state->setPhone(QStringLiteral("07700 900123"));
    await(state->createAccount());
    EXPECT_EQ(state->detailsError(), std::nullopt);
    EXPECT_EQ(state->currentStep(), RegistrationStep::currency);
    EXPECT_EQ(uid(), first);
    EXPECT_EQ(field(userDoc(), "phoneNumber").toString(), QStringLiteral("07700 900123"));

    // Signed out, the wizard no longer has its account: the sign-up is
    // tried again and the service refuses the address in use.
    state->back();
    signOut();
    await(state->createAccount());
    EXPECT_TRUE(state->detailsError().has_value()) << "the address is in use and nobody this wizard created is signed in";
}

TEST_F(RegistrationWizardStateTest, CurrencyNextStoresTheChoicesAndSkipStoresNone)
{
    {
        auto state = registered();
        // Both steps are left with next(), which moves on without storing, so these choices live
        // only in the wizard's state.
        state->changeCurrency(QStringLiteral("EUR"));
        state->next(); // "Skip for now" on both
        state->toggleCurrency(QStringLiteral("USD"));
        state->next();
        EXPECT_EQ(state->currentStep(), RegistrationStep::allSet);
        const docstore::Map user = userDoc();
        // The profile's own default stays; the choices were not stored.
        EXPECT_EQ(field(user, "defaultCurrency").toString(), QStringLiteral("GBP"));
        for (const char* key : {"enabledCurrencies", "numberFormat"})
            EXPECT_FALSE(user.contains(QString::fromLatin1(key))) << key;
    }
    // The first account must be signed out so that the next wizard starts with nobody signed in.
    signOut();
    {
        // Another account for the "Next" run.
        auto state = open();
        goTo(*state, RegistrationStep::details);
        fillDetails(*state);
        // Replaces the address from fillDetails(), which the first run has already taken.
        state->setEmail(QStringLiteral("grace@example.com"));
        await(state->createAccount());
        ASSERT_EQ(state->currentStep(), RegistrationStep::currency);
        // Called once for each of the two currency steps. The step changes at once and the writes
        // follow in the background.
        state->saveCurrencyAndNext();
        EXPECT_EQ(state->currentStep(), RegistrationStep::otherCurrencies) << "the step does not wait for the writes";
        state->saveCurrencyAndNext();
        // The number format is absent until a save, as the skipped run showed, so its appearance
        // tells that the writes have got through.
        ASSERT_TRUE(waitUntil([&] { return userDoc().contains(QStringLiteral("numberFormat")); }));
        const docstore::Map user = userDoc();
        EXPECT_EQ(field(user, "defaultCurrency").toString(), QStringLiteral("GBP"));
        EXPECT_EQ(strings(field(user, "enabledCurrencies")), allCodes());
        // Pins the length itself, since the comparison above takes both sides from the same
        // built-in list and would not notice a currency gone missing.
        EXPECT_EQ(allCodes().size(), 33);
        EXPECT_EQ(field(user, "numberFormat").toString(), QStringLiteral("ukUs"));

        // A trimmed set gets the main currency appended.
        state->back();
        // With EUR as main currency, deselecting leaves only EUR. Changing to CHF does not touch
        // the list, and the toggle adds USD, giving EUR, USD. Saving then appends CHF because the
        // main currency must be among those enabled.
        state->changeCurrency(QStringLiteral("EUR"));
        state->deselectAllCurrencies();
        state->changeCurrency(QStringLiteral("CHF"));
        state->toggleCurrency(QStringLiteral("USD"));
        // Awaited, so the document can be read straight away without polling.
        await(state->saveCurrency());
        EXPECT_EQ(strings(field(userDoc(), "enabledCurrencies")),
                  (QStringList{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("CHF")}));
        EXPECT_EQ(field(userDoc(), "defaultCurrency").toString(), QStringLiteral("CHF"));
    }
}

TEST_F(RegistrationWizardStateTest, TheFormatFollowsTheCurrencyUntilPickedByHand)
{
    auto state = open();
    // The format is derived from the currency: EUR brings the European one and GBP switches it
    // back.
    state->changeCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(state->numberFormat(), QStringLiteral("european"));
    state->changeCurrency(QStringLiteral("GBP"));
    EXPECT_EQ(state->numberFormat(), QStringLiteral("ukUs"));
    // From here on the choice is the user's. USD would otherwise bring the UK/US format, but the
    // European one must stay.
    state->changeFormat(QStringLiteral("european"));
    EXPECT_TRUE(state->formatChosenByHand());
    state->changeCurrency(QStringLiteral("USD"));
    EXPECT_EQ(state->mainCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(state->numberFormat(), QStringLiteral("european"));

    // The main currency's chip does not toggle; select all restores all 33.
    state->toggleCurrency(QStringLiteral("USD"));
    EXPECT_EQ(state->enabledCurrencies(), allCodes());
    state->toggleCurrency(QStringLiteral("JPY"));
    EXPECT_FALSE(state->enabledCurrencies().contains(QStringLiteral("JPY")));
    // Switching a currency off and on again puts it at the end, so the order is no longer the
    // built-in one. Selecting all restores that order too.
    state->toggleCurrency(QStringLiteral("JPY"));
    EXPECT_EQ(state->enabledCurrencies().last(), QStringLiteral("JPY"));
    state->deselectAllCurrencies();
    // Deselecting all keeps the main currency, so the list is never left empty.
    EXPECT_EQ(state->enabledCurrencies(), QStringList{QStringLiteral("USD")});
    state->selectAllCurrencies();
    EXPECT_EQ(state->enabledCurrencies(), allCodes());
}

TEST_F(RegistrationWizardStateTest, TheLocationsCurrencyCountsOnlyWhenKnownAtOpening)
{
    answerLocation("EUR");
    // Holds back the server's answer so that the first wizard opens while the location is still
    // unknown.
    ipService.hold();
    auto early = open();
    ipService.release();
    // Waits until the location is known, so that what follows tells a late answer apart from one
    // that never came.
    ASSERT_TRUE(await(location.fetch()).has_value());
    // The answer arrived after the opening and must not change a choice already on the screen, so
    // the default GBP stays.
    EXPECT_EQ(early->mainCurrency(), QStringLiteral("GBP"));
    EXPECT_EQ(early->numberFormat(), QStringLiteral("ukUs"));

    auto later = open();
    EXPECT_EQ(later->mainCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(later->numberFormat(), QStringLiteral("european"));
    // A format that came with the location does not count as picked by hand, so it still follows a
    // later change of currency.
    EXPECT_FALSE(later->formatChosenByHand());
}

TEST_F(RegistrationWizardStateTest, ALocationCurrencyOutsideTheBuiltInListIsIgnored)
{
    answerLocation("XOF");
    // The lookup has to succeed here; otherwise GBP could be the result of a missing answer and
    // not of the ignored currency.
    ASSERT_TRUE(await(location.fetch()).has_value());
    auto state = open();
    EXPECT_EQ(state->mainCurrency(), QStringLiteral("GBP"));
}

TEST_F(RegistrationWizardStateTest, TheHouseholdAndGroupAreCreatedWithoutWaiting)
{
    auto state = registered({QStringLiteral("household"), QStringLiteral("trips_finance")});
    // goTo() leaves the currency steps without saving, so the EUR found in the group below comes
    // from the wizard's state and not from the user's document.
    state->changeCurrency(QStringLiteral("EUR"));
    goTo(*state, RegistrationStep::household);

    state->onCreateHousehold(QStringLiteral("   "));
    EXPECT_EQ(state->currentStep(), RegistrationStep::household) << "a blank name does nothing";
    EXPECT_EQ(state->householdOutcome(), CreationOutcome::none);

    // The name is trimmed before it is stored, as the household document shows.
    state->onCreateHousehold(QStringLiteral("  The Fenwright Household "));
    EXPECT_EQ(state->currentStep(), RegistrationStep::group);
    // Either pending or already created is right at this point, since a fast store may finish
    // before the check.
    EXPECT_NE(state->householdOutcome(), CreationOutcome::none);
    ASSERT_TRUE(waitUntil([&] { return state->householdOutcome() != CreationOutcome::pending; }));
    EXPECT_EQ(state->householdOutcome(), CreationOutcome::created);
    // The id in the user's document leads to the household, so this checks the link as well as the
    // household itself.
    const QString householdId = field(userDoc(), "householdId").toString();
    ASSERT_FALSE(householdId.isEmpty());
    const docstore::Map household = read(QStringLiteral("households/") + householdId);
    EXPECT_EQ(field(household, "name").toString(), QStringLiteral("The Fenwright Household"));
    EXPECT_EQ(field(household, "createdBy").toString(), uid());
    EXPECT_EQ(strings(field(household, "members")), QStringList{uid()});

    state->onCreateGroup(QStringLiteral(" "), GroupType::trip);
    EXPECT_EQ(state->currentStep(), RegistrationStep::group);
    state->onCreateGroup(QStringLiteral("Thailand 2025 "), GroupType::couple);
    EXPECT_EQ(state->currentStep(), RegistrationStep::allSet);
    ASSERT_TRUE(waitUntil([&] { return state->groupOutcome() != CreationOutcome::pending; }));
    EXPECT_EQ(state->groupOutcome(), CreationOutcome::created);
    // Reads the whole collection: exactly one group shows that the blank name above created
    // nothing.
    const std::vector<docstore::DocumentSnapshot> groups = await(store().collection(QStringLiteral("groups")).get()).docs();
    ASSERT_EQ(groups.size(), 1u);
    const docstore::Map group = groups[0].data();
    EXPECT_EQ(field(group, "name").toString(), QStringLiteral("Thailand 2025"));
    EXPECT_EQ(field(group, "type").toString(), QStringLiteral("couple"));
    EXPECT_EQ(strings(field(group, "currencies")), QStringList{QStringLiteral("EUR")});

    const SetupSummary summary = state->summary();
    EXPECT_EQ(summary.fullName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(summary.email, email());
    EXPECT_EQ(summary.household, CreationOutcome::created);
    EXPECT_EQ(summary.group, CreationOutcome::created);
}

TEST_F(RegistrationWizardStateTest, AFailedGroupCreationIsReportedAsFailed)
{
    bool asked = false;
    // Assigned before the wizard is opened, since services() copies it. The co_return is never
    // reached, but its presence makes the lambda a coroutine, so the exception travels in the task
    // and is not thrown by the call itself.
    createGroup = [&asked](QString, GroupType, QString) -> QCoro::Task<QString> {
        asked = true;
        throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        co_return QString();
    };
    auto state = registered({QStringLiteral("trips_finance")});
    goTo(*state, RegistrationStep::group);
    state->onCreateGroup(QStringLiteral("Thailand 2025"), GroupType::trip);
    EXPECT_EQ(state->currentStep(), RegistrationStep::allSet) << "the step moves on at once";
    // The failure does not hold the user back: the wizard is already on its last step, and the
    // outcome only shows up in the summary.
    ASSERT_TRUE(waitUntil([&] { return state->groupOutcome() != CreationOutcome::pending; }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(state->summary().group, CreationOutcome::failed);
    // No household bundle was chosen, so its outcome stays "none", which is kept apart from
    // "failed".
    EXPECT_EQ(state->summary().household, CreationOutcome::none);
}

TEST_F(RegistrationWizardStateTest, LetsGoRecordsTheOnboardingAsSeenAndCloses)
{
    auto state = registered();
    goTo(*state, RegistrationStep::allSet);
    QSignalSpy closed(state.get(), &RegistrationWizardScreenState::closeRequested);
    // Held without awaiting, so the time between the start and the end of finishing can be
    // examined.
    QCoro::Task<> finishing = state->complete();
    EXPECT_TRUE(state->completing());
    state->back();
    EXPECT_EQ(state->currentStep(), RegistrationStep::allSet) << "Back is off while finishing";
    // Once finishing is done the wizard asks to be closed exactly once; the back() above must not
    // have added a request.
    await(std::move(finishing));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(field(userDoc(), "welcomeSeen_onboarding").toBool());
    // Read a second time through the repository, to show that its own reader finds the flag under
    // the name the wizard stored.
    EXPECT_TRUE(await(UserRepository().getWelcomeSeen(QStringLiteral("onboarding"))));
}

TEST_F(RegistrationWizardStateTest, AWizardClosedDuringTheCreationLetsItFinishUnseen)
{
    auto state = open();
    state->selectTheme(AppThemeMode::highContrast);
    goTo(*state, RegistrationStep::details);
    fillDetails(*state);
    runInBackground(state->createAccount(), QStringLiteral("test"));
    // Destroys the state while the creation may still be under way, so the rest of it must not
    // depend on the wizard being there.
    state.reset();
    // The id is tested first because the document's path needs it. The theme is the sign that the
    // choices were stored even though nobody was left to see it.
    ASSERT_TRUE(waitUntil([&] { return !uid().isEmpty() && userDoc().contains(QStringLiteral("themeMode")); }));
    EXPECT_EQ(field(userDoc(), "themeMode").toString(), QStringLiteral("highContrast"));
    // The mail is waited for on its own, as it may be sent after the document is written.
    ASSERT_TRUE(waitUntil([&] { return mails.size() == 1; }));
}
