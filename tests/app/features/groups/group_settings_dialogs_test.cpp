/*
 * Tests the create-group and edit-group dialogs at two levels: state objects are driven directly
 * for selection, validation and saving, and the dialogs themselves are driven through their named
 * child widgets. The shared fixture signs in one user with a small currency profile and reads
 * group documents back, so a test can compare what the state reports with what was stored. Edit
 * tests build a group with tripGroup(), load it through EditGroupArguments::fromDocument, change
 * it and save. Dialog tests install a responder that captures the dialog, start the show coroutine
 * without blocking, click, and then wait for the outcome to be done.
 */
#include "app/features/groups/dialogs/group_settings_dialogs.h"
#include "app/features/groups/dialogs/group_settings_state.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/chip.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::startAwaiting;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// Keeps the order of the list; an empty list gives an empty array.
Array codes(const QStringList& list)
{
    Array out;
    for (const QString& c : list)
        out.emplace_back(c);
    return out;
}

// Holds the signed-in user and the helpers that read stored documents. Every read goes back to the
// store, so an expectation on group() checks what was written and not what a state object still
// holds in memory.
class GroupSettingsTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since signUp() and put() work on what it sets up.
        AppFixture::SetUp();
        uid_ = signUp(s("ada@example.com")).uid;
        // EUR is the default but is not among the enabled currencies. That lets a test tell the
        // selection at start (EUR) from the list shown at start (GBP, USD).
        Map profile;
        profile[s("defaultCurrency")] = s("EUR");
        profile[s("enabledCurrencies")] = codes({s("GBP"), s("USD")});
        put(s("users/") + uid_, profile);
    }
    void TearDown() override
    {
        // The responders set by the dialog tests capture a local QPointer by reference. Clearing
        // the responder here keeps a later dialog from calling one whose local is gone.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Reads the document afresh on each call, so call it again after a save; a map kept from
    // before does not change.
    Map group(const QString& id) { return read(s("groups/") + id); }
    // Counts the whole collection, so the tests that expect 0 or 1 rely on starting with no
    // groups.
    qsizetype groupCount() { return await(store().collection(s("groups")).get()).size(); }

    // A trip the signed-in user created, with rates, dates, categories and
    // a hidden feature.
    QString tripGroup()
    {
        // The group is created with EUR alone and then filled in by separate updates. Each one is
        // awaited before the next, and all of them need the id that createGroup() returns.
        GroupRepository groups;
        const QString id = await(groups.createGroup(s("Lisbon"), GroupType::trip, s("EUR")));
        await(groups.updateGroupCurrencies(id, {s("EUR"), s("USD"), s("GBP")}));
        // The EUR rate is stored on purpose for the tests: EUR is the editor's own currency, so
        // the edit state lists no rate for it, and a save drops it from the document.
        await(groups.updateGroupExchangeRates(id, {{s("USD"), 0.85}, {s("GBP"), 1.5}, {s("EUR"), 2.0}}));
        // Both ends are midnight local time; the tests compare only the date part.
        await(groups.updateGroupDates(id, QDateTime(QDate(2026, 5, 1), QTime(0, 0)), QDateTime(QDate(2026, 5, 9), QTime(0, 0))));
        await(groups.updateGroupCategories(id, QStringList{s("FOOD_DINING")}));
        await(groups.updateHiddenFeatures(id, {s("agenda")}));
        await(groups.updateBalanceDisplay(id, s("tap")));
        return id;
    }

    std::unique_ptr<EditGroupDialogState> editState(const QString& id)
    {
        // The state is built from the document as it is at this moment. EUR is passed as the
        // editor's own currency and uid_ as the editor, who is an administrator of the group
        // because that user created it.
        return std::make_unique<EditGroupDialogState>(EditGroupArguments::fromDocument(id, group(id)), s("EUR"), uid_);
    }

    // Id of the user signed up in SetUp. It stays that user's id when a test signs up somebody
    // else later.
    QString uid_;
};

// ---- Create ----------------------------------------------------------------------

TEST_F(GroupSettingsTest, CreateStartsFromTheUsersCurrenciesAndKeepsOneSelected)
{
    CreateGroupDialogState state;
    // The expectations below depend on the stored profile, so start() has to finish first.
    await(state.start());
    EXPECT_EQ(state.type(), GroupType::home);
    EXPECT_EQ(state.selectedCurrencies(), QStringList{s("EUR")});

    // Captures the state by reference and asks for the visible list at each call, so the same
    // helper shows the effect of later toggles and searches.
    const auto shown = [&state] {
        QStringList out;
        for (const Currency& c : state.visibleCurrencies())
            out << c.code;
        return out;
    };
    // The default is selected though only "Show all currencies" lists it.
    EXPECT_EQ(shown(), (QStringList{s("GBP"), s("USD")}));
    // The text names what the next press will do, not what is shown now, so it changes with each
    // toggle.
    EXPECT_EQ(state.showAllText(), s("Show all currencies"));
    state.toggleShowAll();
    EXPECT_TRUE(shown().contains(s("EUR")));
    EXPECT_EQ(state.showAllText(), s("Show My Currencies only"));

    state.toggleCurrency(s("EUR")); // the last one stays
    EXPECT_EQ(state.selectedCurrencies(), QStringList{s("EUR")});
    // Newly selected codes go to the end: EUR, then EUR GBP, then EUR GBP USD. With others
    // selected EUR can now be removed, which leaves GBP first.
    state.toggleCurrency(s("GBP"));
    state.toggleCurrency(s("USD"));
    EXPECT_EQ(state.selectedCurrencies(), (QStringList{s("EUR"), s("GBP"), s("USD")}));
    state.toggleCurrency(s("EUR"));
    EXPECT_EQ(state.selectedCurrencies(), (QStringList{s("GBP"), s("USD")}));

    // Searching narrows only the visible list. A selected currency that the search hides stays
    // selected.
    state.setSearchText(s("zzzz"));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(state.selectedCurrencies(), (QStringList{s("GBP"), s("USD")}));
    // The code USD does not contain this word, so the search must look at more than the code.
    state.setSearchText(s("dollar"));
    EXPECT_TRUE(shown().contains(s("USD")));
}

// The rows on offer depend on the group type, while the set of hidden keys belongs to the state
// and outlives a change of type.
TEST_F(GroupSettingsTest, FeatureRowsFollowTheTypeButHiddenKeysStay)
{
    const auto keys = [](GroupType t) {
        QStringList out;
        for (const GroupFeatureRow& r : groupFeatureRowsFor(t))
            out << r.key;
        return out;
    };
    // The lists are compared with their order, so moving a row fails here too. For trip only the
    // number of rows is checked.
    EXPECT_EQ(keys(GroupType::meal), (QStringList{s("expenses"), s("todoList"), s("ideaList")}));
    EXPECT_EQ(keys(GroupType::home), (QStringList{s("expenses"), s("todoList"), s("ideaList"), s("location")}));
    EXPECT_EQ(keys(GroupType::trip).size(), 8);

    // start() is not called: the type and the hidden keys can be set without loading the profile.
    CreateGroupDialogState state;
    state.setType(GroupType::trip);
    state.setFeatureShown(s("agenda"), false);
    // The key hidden under trip must survive this change. It leaves the list only when the feature
    // is shown again below.
    state.setType(GroupType::couple);
    EXPECT_EQ(state.hiddenFeatures(), QStringList{s("agenda")});
    state.setFeatureShown(s("agenda"), true);
    EXPECT_TRUE(state.hiddenFeatures().isEmpty());
}

TEST_F(GroupSettingsTest, CreateWritesTheGroupAndItsSettings)
{
    CreateGroupDialogState state;
    await(state.start());
    // GBP and USD are added before EUR is removed, because the last selected currency cannot be
    // toggled off. The selection goes EUR, EUR GBP, EUR GBP USD, GBP USD.
    state.toggleCurrency(s("GBP"));
    state.toggleCurrency(s("USD"));
    state.toggleCurrency(s("EUR")); // the first one goes: GBP leads
    state.setType(GroupType::trip);
    state.setStartDate(QDate(2026, 7, 1));
    state.setEndDate(QDate(2026, 7, 3));
    state.setFeatureShown(s("tripAdmin"), false);
    state.setType(GroupType::other); // the dates and hidden keys are still written

    // The name is stored without its outer spaces, so it reads back as "Summer". createdId() is
    // used only after the result is known to be created, hence ASSERT and not EXPECT.
    ASSERT_EQ(await(state.create(s("  Summer  "))), CreateGroupDialogState::Result::created);
    const Map g = group(state.createdId());
    EXPECT_EQ(g.at(s("name")).toString(), s("Summer"));
    EXPECT_EQ(g.at(s("type")).toString(), s("other"));
    EXPECT_EQ(strings(g.at(s("currencies"))), (QStringList{s("GBP"), s("USD")}));
    // The creator becomes the only administrator, which is what later lets the same user edit the
    // group.
    EXPECT_EQ(strings(g.at(s("admins"))), QStringList{uid_});
    const auto [start, end] = GroupRepository::datesFromData(g);
    EXPECT_EQ(start->date(), QDate(2026, 7, 1));
    EXPECT_EQ(end->date(), QDate(2026, 7, 3));
    EXPECT_EQ(strings(g.at(s("hiddenFeatures"))), QStringList{s("tripAdmin")});
}

TEST_F(GroupSettingsTest, CreateWithOneCurrencyWritesOnlyTheNewGroup)
{
    CreateGroupDialogState state;
    await(state.start());
    ASSERT_EQ(await(state.create(s("Flat"))), CreateGroupDialogState::Result::created);
    const Map g = group(state.createdId());
    EXPECT_EQ(strings(g.at(s("currencies"))), QStringList{s("EUR")});
    // Settings that were never touched leave no field at all, rather than a field with an empty
    // value. count() tells the two apart, where at() would need the field to exist.
    EXPECT_FALSE(g.count(s("tripStartDate")));
    EXPECT_FALSE(g.count(s("hiddenFeatures")));
    EXPECT_FALSE(g.count(s("enabledCategories")));
    EXPECT_FALSE(g.count(s("defaultExchangeRates")));
}

// The group is made, then a later step fails: "Create" again finishes that
// group with what is chosen now instead of making a second one.
TEST_F(GroupSettingsTest, ARetryAfterALaterStepFailedFinishesTheGroupAlreadyMade)
{
    CreateGroupDialogState state;
    await(state.start());
    // The second currency gives create() work to do after the group itself is written, and that is
    // the step made to fail here.
    state.toggleCurrency(s("GBP"));
    // Writing the group needs no read; checking who may add its currencies does.
    setReadsFail(true);
    EXPECT_EQ(await(state.create(s("Flat"))), CreateGroupDialogState::Result::failed);
    // Reads must work again before groupCount(), which reads the collection itself.
    setReadsFail(false);
    EXPECT_FALSE(state.error().isEmpty());
    EXPECT_EQ(groupCount(), 1);

    // Type and name both change between the two tries, so the checks below can tell that the
    // second try's choices were written and not those of the first.
    state.setType(GroupType::couple);
    ASSERT_EQ(await(state.create(s("Flat share"))), CreateGroupDialogState::Result::created);
    // Still one group: the second create() went on with the document made by the first.
    EXPECT_EQ(groupCount(), 1);
    const Map g = group(state.createdId());
    EXPECT_EQ(g.at(s("name")).toString(), s("Flat share"));
    EXPECT_EQ(g.at(s("type")).toString(), s("couple"));
    EXPECT_EQ(strings(g.at(s("currencies"))), (QStringList{s("EUR"), s("GBP")}));
}

TEST_F(GroupSettingsTest, CreateRefusesABlankNameAndATripEndingBeforeItStarts)
{
    CreateGroupDialogState state;
    await(state.start());
    // A name of spaces alone counts as blank. The result is nothingToDo and not failed, so a
    // caller can tell it from a real error.
    EXPECT_EQ(await(state.create(s("   "))), CreateGroupDialogState::Result::nothingToDo);

    state.setType(GroupType::trip);
    // Start on 3 July and end on 1 July: the end is two days early.
    state.setStartDate(QDate(2026, 7, 3));
    state.setEndDate(QDate(2026, 7, 1));
    EXPECT_EQ(await(state.create(s("Trip"))), CreateGroupDialogState::Result::failed);
    EXPECT_EQ(state.error(), kTripEndsBeforeStartText);
    // Covers both refusals above: neither the blank name nor the reversed dates left a group
    // behind, so the checks come before the first write.
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(GroupSettingsTest, CreateDialogCreatesWhatThePersonChose)
{
    // The responder only remembers the dialog and does not answer it, so the dialog stays open for
    // the test to use. A QPointer turns null by itself once the dialog is destroyed.
    QPointer<AppDialog> dialog;
    setAppDialogResponder([&dialog](AppDialog& d) { dialog = &d; });
    // Started without blocking, because the coroutine finishes only after the clicks further down.
    // The nullptr means the dialog has no parent widget.
    auto outcome = startAwaiting(showCreateGroupDialog(nullptr));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }));
    EXPECT_EQ(dialog->title(), s("Create group"));

    dialog->findChild<QLineEdit*>(s("groupNameField"))->setText(s(" Flat 3 "));
    auto* type = dialog->findChild<QComboBox*>(s("groupTypeBox"));
    EXPECT_EQ(type->currentText(), s("Home"));
    // The index is looked up by its text, so the test does not depend on the order of the types in
    // the box.
    type->setCurrentIndex(type->findText(s("College")));
    // Finds the chip anew on each call, because a click may replace the chips and leave an old
    // pointer dangling. isVisibleTo(dialog) skips chips that are hidden within the dialog, and
    // works whether or not the dialog itself is on screen.
    const auto chip = [&dialog](const QString& code) -> FilterChip* {
        for (FilterChip* c : dialog->findChildren<FilterChip*>()) {
            if (c->property("currencyCode").toString() == code && c->isVisibleTo(dialog))
                return c;
        }
        return nullptr;
    };
    ASSERT_NE(chip(s("USD")), nullptr);
    // EUR is selected at the start but is not among the user's enabled currencies, so it has no
    // visible chip.
    EXPECT_EQ(chip(s("EUR")), nullptr);
    chip(s("USD"))->click();
    // Carries out pending deleteLater() calls now, so that chip() below cannot return a widget
    // that was already replaced.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip(s("USD"))->isSelected());
    dialog->findChild<QCheckBox*>(s("feature_ideaList"))->setChecked(false);
    dialog->findChild<QPushButton*>(s("createButton"))->click();

    // Creating the group goes on after the click returns, so wait for the coroutine to end before
    // reading its value, which is the id of the new group.
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value.has_value());
    const Map g = group(*outcome->value);
    EXPECT_EQ(g.at(s("name")).toString(), s("Flat 3"));
    EXPECT_EQ(g.at(s("type")).toString(), s("college"));
    // EUR comes first although nobody clicked it: it was selected from the start, and USD was
    // added after it.
    EXPECT_EQ(strings(g.at(s("currencies"))), (QStringList{s("EUR"), s("USD")}));
    EXPECT_EQ(strings(g.at(s("hiddenFeatures"))), QStringList{s("ideaList")});
}

// ---- Edit ------------------------------------------------------------------------

TEST_F(GroupSettingsTest, EditStartsFromTheGroupDocument)
{
    // Every expected value below comes from the updates made in tripGroup(), so the two have to be
    // changed together.
    const QString id = tripGroup();
    const auto state = editState(id);
    EXPECT_TRUE(state->canEdit());
    EXPECT_EQ(state->group().name, s("Lisbon"));
    EXPECT_EQ(state->type(), GroupType::trip);
    // The order is the stored one, not alphabetical.
    EXPECT_EQ(state->selectedCurrencies(), (QStringList{s("EUR"), s("USD"), s("GBP")}));
    EXPECT_EQ(state->startDate(), QDate(2026, 5, 1));
    EXPECT_EQ(state->endDate(), QDate(2026, 5, 9));
    EXPECT_EQ(state->hiddenFeatures(), QStringList{s("agenda")});
    EXPECT_EQ(state->balanceDisplay(), s("tap"));
    // The 1 is the single FOOD_DINING id stored with the group.
    EXPECT_EQ(state->categoryStatusText(), s("1 categories set for this group"));
    EXPECT_EQ(state->categoryButtonText(), s("Edit group categories"));
    // No rate for the editing user's own currency.
    EXPECT_EQ(state->rateCodes(), (QStringList{s("USD"), s("GBP")}));
    // Rates are shown with four decimals, so 0.85 becomes 0.8500.
    EXPECT_EQ(state->rateText(s("USD")), s("0.8500"));
    EXPECT_EQ(state->rateText(s("GBP")), s("1.5000"));
    // The rate is the amount of the user's own currency that one unit of the foreign one buys:
    // with 0.85, 1 USD is 0.85 €.
    EXPECT_EQ(state->rateLabel(s("USD")), s("1 USD = __ €"));
}

// Each field below has a wrong type or an unknown value. Reading must not fail; each falls back by
// itself, and none of them affects the others.
TEST_F(GroupSettingsTest, EditReadsADamagedDocumentWithDefaults)
{
    Map damaged;
    damaged[s("name")] = s("Odd");
    // Type names are matched with their case, so "Trip" is not trip and falls back to other.
    damaged[s("type")] = s("Trip");
    damaged[s("currencies")] = 7;
    damaged[s("defaultExchangeRates")] = s("lots");
    damaged[s("tripStartDate")] = s("yesterday");
    // The array is there but holds no string, so the group counts as having no category list of
    // its own, which is not the same as an empty list.
    damaged[s("enabledCategories")] = Array{Value(3)};
    const EditGroupArguments a = EditGroupArguments::fromDocument(s("g1"), damaged);
    EXPECT_EQ(a.type, GroupType::other);
    EXPECT_EQ(a.currencies, QStringList{s("GBP")});
    EXPECT_TRUE(a.rates.empty());
    EXPECT_FALSE(a.startDate);
    EXPECT_FALSE(a.ownCategories);
    EXPECT_EQ(a.balanceDisplay, s("inline"));
}

TEST_F(GroupSettingsTest, SaveWritesEverySettingAndDropsRatesNoLongerShown)
{
    const QString id = tripGroup();
    const auto state = editState(id);
    state->toggleCurrency(s("GBP"));          // its stored rate goes
    state->toggleCurrency(s("CHF"));          // a new field, empty: no rate
    // The spaces around the number are ignored, so this is saved as 0.9.
    state->setRateText(s("USD"), s(" 0.9 "));
    state->setType(GroupType::home);
    state->setBalanceDisplay(s("inline"));
    state->setFeatureShown(s("agenda"), true);
    state->setFeatureShown(s("location"), false);
    // save() reports success through this callback as well as through its result. The flag is
    // captured by reference and is still alive because the save is awaited here.
    bool saved = false;
    ASSERT_EQ(await(state->save(s(" Lisbon flat "), [&saved](QString) { saved = true; })),
              EditGroupDialogState::Result::saved);
    EXPECT_TRUE(saved);

    const Map g = group(id);
    EXPECT_EQ(g.at(s("name")).toString(), s("Lisbon flat"));
    EXPECT_EQ(g.at(s("type")).toString(), s("home"));
    EXPECT_EQ(strings(g.at(s("currencies"))), (QStringList{s("EUR"), s("USD"), s("CHF")}));
    // The stored map is replaced, not merged. Of USD 0.85, GBP 1.5 and EUR 2.0, GBP goes with its
    // currency and EUR has no field in the dialog; CHF was left empty, so only USD at its new 0.9
    // remains.
    const std::map<QString, double> rates = GroupRepository::exchangeRatesFromData(g);
    EXPECT_EQ(rates, (std::map<QString, double>{{s("USD"), 0.9}}));
    // The type is now home, yet the trip dates are kept. The categories below were not touched and
    // are kept as well.
    EXPECT_EQ(GroupRepository::datesFromData(g).first->date(), QDate(2026, 5, 1));
    EXPECT_EQ(strings(g.at(s("enabledCategories"))), QStringList{s("FOOD_DINING")});
    EXPECT_EQ(g.at(s("balanceDisplay")).toString(), s("inline"));
    EXPECT_EQ(strings(g.at(s("hiddenFeatures"))), QStringList{s("location")});
}

TEST_F(GroupSettingsTest, SaveRefusesUnusableRatesAndWritesNothing)
{
    const QString id = tripGroup();
    // One text for the rate field, with a label that names the case when an expectation fails.
    struct Case {
        const char* text;
        const char* why;
    };
    // The texts fail for different reasons: some are no number, some are a number that is zero or
    // negative, and some are not finite. 1e999 is well formed but larger than a double can hold
    // (about 1.8e308), and 0,85 must not be read as 0 or 85.
    const Case cases[] = {
        {"0", "zero"}, {"0.0000", "zero with decimals"}, {"-1.2", "negative"}, {"abc", "not a number"},
        {"0,85", "decimal comma"}, {"inf", "infinite"}, {"nan", "not a number"}, {"1e999", "overflows"},
    };
    // Each case gets a new state, so an error or a text left by one cannot make the next one pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto state = editState(id);
        state->setRateText(s("USD"), s(c.text));
        EXPECT_EQ(await(state->save(s("Renamed"))), EditGroupDialogState::Result::refused);
        EXPECT_EQ(state->error(), s("The rate for USD must be a number above zero, such as 0.8500, or left empty."));
        // The save also asked for a new name. Finding the old one shows that a bad rate stops the
        // whole save, not only the rates.
        EXPECT_EQ(group(id).at(s("name")).toString(), s("Lisbon"));
    }
    // An empty field is no rate at all, not a refusal.
    const auto state = editState(id);
    // Spaces alone count as empty, so this save goes through and the stored USD rate of 0.85 is
    // removed.
    state->setRateText(s("USD"), s("  "));
    EXPECT_EQ(await(state->save(s("Lisbon"))), EditGroupDialogState::Result::saved);
    EXPECT_FALSE(GroupRepository::exchangeRatesFromData(group(id)).count(s("USD")));
}

TEST_F(GroupSettingsTest, SaveRefusesATripEndingBeforeItStarts)
{
    const QString id = tripGroup();
    const auto state = editState(id);
    // The start stays at 1 May from the document, so this end is one day too early.
    state->setEndDate(QDate(2026, 4, 30));
    EXPECT_EQ(await(state->save(s("Lisbon"))), EditGroupDialogState::Result::refused);
    EXPECT_EQ(state->error(), kTripEndsBeforeStartText);
    // The stored end is still 9 May, so nothing was written. The same state is then corrected and
    // saved, which shows that a refusal does not lock it.
    EXPECT_EQ(GroupRepository::datesFromData(group(id)).second->date(), QDate(2026, 5, 9));
    state->setEndDate(QDate(2026, 5, 1)); // one day is fine
    EXPECT_EQ(await(state->save(s("Lisbon"))), EditGroupDialogState::Result::saved);
}

// The repository makes these checks itself, so a caller that skips the dialog's own validation is
// refused as well.
TEST_F(GroupSettingsTest, TheRepositoryRefusesBadRatesDatesAndNonAdministrators)
{
    const QString id = tripGroup();
    GroupRepository groups;
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own case: every ordered comparison with it is false, so a test such as "rate
    // <= 0" would let it pass.
    for (const double bad : {0.0, -2.0, inf, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(errorCodeOf(groups.updateGroupExchangeRates(id, {{s("USD"), bad}})), s("invalid-argument"));
    EXPECT_EQ(errorCodeOf(groups.updateGroupDates(id, QDateTime(QDate(2026, 5, 2), QTime(0, 0)),
                                                  QDateTime(QDate(2026, 5, 1), QTime(0, 0)))),
              s("invalid-argument"));

    // A member who is not an administrator.
    const QString bob = signUp(s("bob@example.com")).uid;
    await(groups.addMember(id, bob));
    GroupRepository asBob;
    EXPECT_EQ(errorCodeOf(asBob.updateGroup(id, s("Mine"), GroupType::home)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(asBob.updateGroupExchangeRates(id, {{s("USD"), 2.0}})), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(asBob.updateHiddenFeatures(id, {})), s("permission-denied"));

    // The same rule seen from the state: bob is a member but not in the group's admins, so
    // canEdit() is false and save() is refused with a text to show, and the stored name stays as
    // it was.
    const auto state = std::make_unique<EditGroupDialogState>(
        EditGroupArguments::fromDocument(id, group(id)), s("GBP"), bob);
    EXPECT_FALSE(state->canEdit());
    EXPECT_EQ(await(state->save(s("Mine"))), EditGroupDialogState::Result::refused);
    EXPECT_EQ(state->error(), kAdminsOnlySettingsText);
    EXPECT_EQ(group(id).at(s("name")).toString(), s("Lisbon"));
}

TEST_F(GroupSettingsTest, CategoriesComeFromTheChooser)
{
    const QString id = tripGroup();
    const auto state = editState(id);
    // Stands for what the person picks in the chooser. The opener captures it by reference, so
    // changing it between calls changes the next reply: a list means "Done", no value means
    // "Back".
    std::optional<QStringList> answer = QStringList{s("FOOD_COFFEE"), s("TRAVEL_HOTELS")};
    GroupType askedType = GroupType::other;
    QStringList askedStart;
    const EditGroupDialogState::CategoryEditOpener opener = [&](GroupType type, QStringList start)
        -> QCoro::Task<std::optional<QStringList>> {
        askedType = type;
        askedStart = start;
        // A copy: GCC 12 moves from a captured reference named in co_return.
        std::optional<QStringList> reply = answer;
        co_return reply;
    };

    // Without an own list the chooser starts from the (new) type's list.
    state->resetCategories();
    EXPECT_EQ(state->categoryStatusText(), s("Using type defaults"));
    EXPECT_EQ(state->categoryButtonText(), s("Customise for this group"));
    // The type changes after the reset, so the chooser must be given the list for meal and not the
    // one for the stored trip.
    state->setType(GroupType::meal);
    await(state->editCategories(opener));
    EXPECT_EQ(askedType, GroupType::meal);
    EXPECT_EQ(askedStart, builtInCategoryDefaultsFor(s("meal")));
    EXPECT_EQ(state->ownCategories(), answer);

    // Back from the chooser changes nothing; an empty "Done" is 0 ids.
    answer.reset();
    // The chooser now starts from the group's own two ids instead of the type's list, and they
    // stay in place because no value came back.
    await(state->editCategories(opener));
    EXPECT_EQ(askedStart, (QStringList{s("FOOD_COFFEE"), s("TRAVEL_HOTELS")}));
    EXPECT_EQ(state->ownCategories()->size(), 2);
    // An empty list is still a value, so unlike Back it replaces the two ids.
    answer = QStringList{};
    await(state->editCategories(opener));
    EXPECT_EQ(state->categoryStatusText(), s("0 categories set for this group"));

    // Saving the empty list removes the stored FOOD_DINING field instead of writing an empty
    // array, so the document again has no list of its own.
    ASSERT_EQ(await(state->save(s("Lisbon"))), EditGroupDialogState::Result::saved);
    EXPECT_FALSE(group(id).count(s("enabledCategories")));
}

TEST_F(GroupSettingsTest, EditDialogShowsARefusedRateAndSavesOnceMended)
{
    const QString id = tripGroup();
    QPointer<AppDialog> dialog;
    setAppDialogResponder([&dialog](AppDialog& d) { dialog = &d; });
    EditGroupDialogOptions options;
    options.group = EditGroupArguments::fromDocument(id, group(id));
    options.defaultCurrency = s("EUR");
    // The options are a by-value parameter, so they live in the coroutine's own frame while it is
    // suspended. The lambda has no captures, which matters because the lambda object itself is
    // gone after this statement.
    auto outcome = startAwaiting([](EditGroupDialogOptions o) -> QCoro::Task<std::optional<bool>> {
        co_return co_await showEditGroupDialog(std::move(o));
    }(options));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }));
    EXPECT_EQ(dialog->title(), s("Edit Group Settings"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(s("groupNameField"))->text(), s("Lisbon"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(s("balanceDisplayBox"))->currentText(), s("Tap to reveal balances"));
    EXPECT_EQ(dialog->findChild<QLabel*>(s("categoryStatus"))->text(), s("1 categories set for this group"));

    auto* usd = dialog->findChild<QLineEdit*>(s("rateField_USD"));
    ASSERT_NE(usd, nullptr);
    // The field already holds 0.8500 and typed keys are added to the text, so it is emptied first.
    usd->clear();
    QTest::keyClicks(usd, s("-3"));
    dialog->findChild<QPushButton*>(s("saveButton"))->click();
    // The label exists from the start and is only hidden, so it can be looked up before there is
    // an error. isHidden() asks about the label alone, whatever the state of the dialog around it.
    auto* error = dialog->findChild<QLabel*>(s("formError"));
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_TRUE(error->text().contains(s("USD")));
    // A refused save leaves the dialog open, so the coroutine has not returned and the same field
    // can be corrected.
    EXPECT_FALSE(outcome->done);

    usd->clear();
    QTest::keyClicks(usd, s("0.75"));
    dialog->findChild<QPushButton*>(s("saveButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, std::optional<bool>(true));
    // Comparing for equality is fine here, since 0.75 is exact in binary.
    EXPECT_EQ(GroupRepository::exchangeRatesFromData(group(id)).at(s("USD")), 0.75);
}

TEST_F(GroupSettingsTest, EditDialogsCategoryButtonHandsOverToTheChooser)
{
    const QString id = tripGroup();
    QPointer<AppDialog> dialog;
    setAppDialogResponder([&dialog](AppDialog& d) { dialog = &d; });
    // Declared before the opener that writes to it by reference, and alive until the end of the
    // test.
    QStringList handedOver;
    EditGroupDialogOptions options;
    options.group = EditGroupArguments::fromDocument(id, group(id));
    options.defaultCurrency = s("EUR");
    options.openCategories = [&handedOver](GroupType, QStringList start) -> QCoro::Task<std::optional<QStringList>> {
        handedOver = start;
        // Three ids, so that the new status text differs from the 1 shown at the start.
        std::optional<QStringList> chosen = QStringList{s("FOOD_DINING"), s("FOOD_COFFEE"), s("TRAVEL_FLIGHTS")};
        co_return chosen;
    };
    auto outcome = startAwaiting([](EditGroupDialogOptions o) -> QCoro::Task<std::optional<bool>> {
        co_return co_await showEditGroupDialog(std::move(o));
    }(options));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }));
    dialog->findChild<QPushButton*>(s("categoryButton"))->click();
    // The section is drawn anew; the old one goes at the next deferred delete.
    ASSERT_TRUE(waitUntil([&] {
        // Two labels with this name can exist for a moment, so findChild() might return the old
        // one. All are searched for one that is not hidden and has the new count.
        for (QLabel* status : dialog->findChildren<QLabel*>(s("categoryStatus")))
            if (!status->isHidden() && status->text() == s("3 categories set for this group"))
                return true;
        return false;
    }));
    // The group has its own list, so the chooser was started from that and not from the defaults
    // for a trip.
    EXPECT_EQ(handedOver, QStringList{s("FOOD_DINING")});
    dialog->findChild<QPushButton*>(s("saveButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    // The click on save stores the ids in the order the chooser gave them.
    EXPECT_EQ(strings(group(id).at(s("enabledCategories"))),
              (QStringList{s("FOOD_DINING"), s("FOOD_COFFEE"), s("TRAVEL_FLIGHTS")}));
}

TEST_F(GroupSettingsTest, EditDialogOffersNoSaveToANonAdministrator)
{
    const QString id = tripGroup();
    const EditGroupArguments args = EditGroupArguments::fromDocument(id, group(id));
    // The options below carry no user id, so this sign-up is what makes the dialog see somebody
    // who is not an administrator.
    signUp(s("bob@example.com"));
    QPointer<AppDialog> dialog;
    setAppDialogResponder([&dialog](AppDialog& d) { dialog = &d; });
    EditGroupDialogOptions options;
    options.group = args;
    options.defaultCurrency = s("GBP");
    auto outcome = startAwaiting([](EditGroupDialogOptions o) -> QCoro::Task<std::optional<bool>> {
        co_return co_await showEditGroupDialog(std::move(o));
    }(options));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }));
    // The button is not created at all, rather than disabled, and the message says why.
    EXPECT_EQ(dialog->findChild<QPushButton*>(s("saveButton")), nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), kAdminsOnlySettingsText);
    dialog->findChild<QPushButton*>(s("cancelButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    // Cancelling ends with a value of false, which is not the same as an optional with no value.
    EXPECT_EQ(outcome->value, std::optional<bool>(false));
}

} // namespace
