/*
 * Drives the steps of a setup wizard as real widgets: each test builds a step with recording
 * callbacks, shows it, hands it state through its setters, clicks what a user would click, and
 * compares texts, visibility and calls. The steps only report clicks, so a test that wants a
 * changed selection hands it in again with a setter. Widgets are found by object name, which makes
 * those names part of what the tests pin down. A step has to be shown before visibility is
 * checked, because a child of a hidden window never counts as visible.
 */
#include "app/features/auth/feature_bundles.h"
#include "app/features/auth/setup_steps.h"
#include "app/shared/models/currency.h"
#include "app/shared/widgets/chip.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace setup_steps_test {

using namespace orvello;

namespace {

// Takes the codes from the built-in list itself, so the full set used below stays full when a
// currency is added there.
QStringList allCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

// A missing widget is recorded as a failure under its name, but EXPECT does not end the test, so
// the returned pointer can still be null. The lookup goes through all descendants, not just direct
// children.
template <typename W>
W* child(QWidget* parent, const QString& name)
{
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Null counts as not shown, so a row that was never built and one that is hidden pass the same
// check. isVisible() also needs each ancestor to be shown.
bool shows(QWidget* w)
{
    return w && w->isVisible();
}

} // namespace

// The button offers to select until nothing is left to select, while the note depends only on the
// selection being empty. The two therefore change at different points, which the three cases
// separate.
TEST(SetupSteps, TheFeatureStepsSelectAllButtonAndNoteFollowTheSelection)
{
    // Declared before the step because the callbacks hold it by reference and must not outlive it.
    QStringList calls;
    FeatureStep step(FeatureStep::Actions{[&](const QString& key) { calls << QStringLiteral("toggle ") + key; },
                                          [&] { calls << QStringLiteral("selectAll"); },
                                          [&] { calls << QStringLiteral("deselectAll"); }, {}, {}});
    step.resize(480, 760);
    step.show();
    auto* selectAll = child<QPushButton>(&step, QStringLiteral("selectAllButton"));
    auto* note = child<QLabel>(&step, QStringLiteral("nothingSelectedNote"));
    EXPECT_EQ(note->text(), QStringLiteral("Nothing selected — you can enable features at any time in Settings."));

    struct Case {
        QStringList selected;
        const char* button;
        bool note;
        const char* click;
    };
    // One key short of the full set is the nearest case that must still offer "Select all".
    QStringList five = allFeatureBundleKeys();
    five.removeLast();
    for (const Case& c : {Case{{}, "Select all", true, "selectAll"}, Case{five, "Select all", false, "selectAll"},
                          Case{allFeatureBundleKeys(), "Deselect all", false, "deselectAll"}}) {
        SCOPED_TRACE(c.selected.size());
        step.setSelected(c.selected);
        EXPECT_EQ(selectAll->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(shows(note), c.note);
        // Clearing here leaves just this case's click in the list. The click does not alter the
        // selection by itself; the next case sets its own.
        calls.clear();
        QTest::mouseClick(selectAll, Qt::LeftButton);
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.click)});
    }
    calls.clear();
    // Without a position the click lands in the middle of the card, so whatever lies there must
    // let the card report its key.
    QTest::mouseClick(child<QWidget>(&step, QStringLiteral("bundleCard_household")), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("toggle household")});
    // The footer has no skip.
    EXPECT_FALSE(shows(child<QPushButton>(&step, QStringLiteral("skipButton"))));
    EXPECT_EQ(child<QPushButton>(&step, QStringLiteral("mainButton"))->text(), QStringLiteral("Continue"));
}

// Two sources feed a chip: the set of chosen codes and the main currency. The main currency's chip
// is checked and disabled in any case, so the chips can all look selected while the set is still
// incomplete; the button has to go by the set.
TEST(SetupSteps, OtherCurrenciesDecidesByTheSetAloneAndLocksTheMainCurrency)
{
    QStringList toggled;
    OtherCurrenciesStep step(OtherCurrenciesStep::Actions{[&](const QString& c) { toggled << c; }, {}, {}, {}, {}, {}});
    step.resize(480, 760);
    step.show();
    auto* selectAll = child<QPushButton>(&step, QStringLiteral("selectAllButton"));
    auto* gbp = child<Chip>(&step, QStringLiteral("currencyChip_GBP"));
    auto* eur = child<Chip>(&step, QStringLiteral("currencyChip_EUR"));

    // Every chip looks selected, but the set holds 32 codes.
    QStringList withoutMain = allCodes();
    // Leaves out only the main currency, the one gap that the chips cannot show.
    withoutMain.removeAll(QStringLiteral("GBP"));
    step.setCurrencies(withoutMain, QStringLiteral("GBP"));
    EXPECT_EQ(selectAll->text(), QStringLiteral("Select all"));
    EXPECT_TRUE(gbp->isChecked());
    EXPECT_FALSE(gbp->isEnabled());
    EXPECT_TRUE(eur->isChecked());

    // The chips look the same as before; only GBP joining the set flips the button.
    step.setCurrencies(allCodes(), QStringLiteral("GBP"));
    EXPECT_EQ(selectAll->text(), QStringLiteral("Deselect all"));

    step.setCurrencies({}, QStringLiteral("GBP"));
    EXPECT_TRUE(gbp->isChecked()) << "the main currency's chip is selected whatever the set holds";
    EXPECT_FALSE(eur->isChecked());
    // A disabled widget drops mouse events, so this click must leave no entry and EUR stays the
    // only code reported.
    QTest::mouseClick(gbp, Qt::LeftButton);
    QTest::mouseClick(eur, Qt::LeftButton);
    EXPECT_EQ(toggled, QStringList{QStringLiteral("EUR")});
    EXPECT_FALSE(eur->isChecked()) << "the chip shows what it is handed, not its own toggle";
    EXPECT_EQ(eur->text(), QStringLiteral("€ EUR"));
}

// Busy blocks only the main action. Skip and back keep calling their callbacks, so a slow request
// cannot trap the user on the step.
TEST(SetupSteps, ABusyFooterStillLetsTheUserGoBackAndSkip)
{
    int main = 0, skip = 0, back = 0;
    StepFooter footer(QStringLiteral("Create my account"), [&] { ++main; }, [&] { ++skip; }, [&] { ++back; });
    footer.resize(400, 120);
    footer.show();
    footer.setBusy(true);
    EXPECT_FALSE(footer.mainButton()->isEnabled());
    EXPECT_TRUE(footer.mainButton()->text().isEmpty()) << "the ring stands in for the label";
    EXPECT_TRUE(shows(footer.findChild<QWidget*>(QStringLiteral("busyRing"))));
    // All three buttons are clicked while busy; the counters then show 0 for main and 1 each for
    // the others.
    QTest::mouseClick(footer.mainButton(), Qt::LeftButton);
    QTest::mouseClick(footer.skipButton(), Qt::LeftButton);
    QTest::mouseClick(footer.backButton(), Qt::LeftButton);
    EXPECT_EQ(main, 0);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(back, 1);
    // Leaving the busy state has to restore both the label and the click, so main goes from 0 to 1
    // here.
    footer.setBusy(false);
    EXPECT_EQ(footer.mainButton()->text(), QStringLiteral("Create my account"));
    QTest::mouseClick(footer.mainButton(), Qt::LeftButton);
    EXPECT_EQ(main, 1);

    // An empty skip callback is how a caller asks for a footer without a skip button.
    StepFooter noSkip(QStringLiteral("Next"), [] {}, {}, [] {});
    noSkip.show();
    EXPECT_FALSE(shows(noSkip.skipButton()));
}

// Choosing the format that is already set is still an answer from the user, so the chip must not
// swallow the click as "no change".
TEST(SetupSteps, TappingTheSelectedFormatChipStillReportsIt)
{
    QStringList formats;
    CurrencyStep step(SetupFlow::registration,
                      CurrencyStep::Actions{{}, [&](const QString& f) { formats << f; }, {}, {}, {}});
    step.resize(480, 760);
    step.show();
    // Set before the first click so that the ukUs chip is already selected when it is pressed.
    step.setNumberFormat(QStringLiteral("ukUs"));
    auto* ukUs = child<FormatChip>(&step, QStringLiteral("formatChip_ukUs"));
    EXPECT_TRUE(ukUs->isSelected());
    QTest::mouseClick(ukUs, Qt::LeftButton);
    QTest::mouseClick(child<FormatChip>(&step, QStringLiteral("formatChip_european")), Qt::LeftButton);
    EXPECT_EQ(formats, (QStringList{QStringLiteral("ukUs"), QStringLiteral("european")}));
}

// Each bundle card reads whole in the window sizes a desktop offers, its
// half-width cards included: no title or description is cut short.
TEST(SetupSteps, EveryBundleCardShowsItsWholeText)
{
    // The card width follows the window width, and with it the wrapping of the text, so each width
    // is measured on a step of its own.
    for (const int windowWidth : {480, 720, 1280}) {
        FeatureStep step(FeatureStep::Actions{{}, {}, {}, {}, {}});
        step.resize(windowWidth, 800);
        step.show();
        // Lets pending layout work finish; until then card->width() may not be the width the card
        // ends up with.
        QApplication::processEvents();
        for (const FeatureBundle& bundle : featureBundles()) {
            auto* card = child<QWidget>(&step, QStringLiteral("bundleCard_") + bundle.key);
            // Breaks the text into lines for the card's real width. Joining the lines with spaces
            // gives the source text back only if no word was dropped or shortened, and the height
            // check then covers lines that would not fit.
            const BundleCardText text = bundleCardText(bundle.title, bundle.description, card->width());
            const std::string where = std::to_string(windowWidth) + " " + bundle.key.toStdString();
            EXPECT_EQ(text.title.join(u' '), bundle.title) << where;
            EXPECT_EQ(text.description.join(u' '), bundle.description) << where;
            EXPECT_GE(card->height(), text.height) << where << ": the card is too short for its text";
        }
    }
}

// The step is filled twice, first with almost nothing and then with names, bundles and outcomes,
// so rows must both stay away and appear on the same widget.
TEST(SetupSteps, TheSummaryShowsOnlyWhatHappened)
{
    AllSetStep step(SetupFlow::registration, AllSetStep::Actions{[] {}, [] {}});
    step.resize(480, 900);
    step.show();
    // Looks the row up on each call instead of keeping a pointer across setSummary(). It records
    // no failure on null, since a row that does not exist is a valid result here.
    auto row = [&](const char* name) { return step.findChild<SummaryRow*>(QStringLiteral("summaryRow_") + QString::fromLatin1(name)); };

    SetupSummary s;
    s.email = QStringLiteral("ada@example.com");
    s.mainCurrency = QStringLiteral("XYZ");
    step.setSummary(s);
    EXPECT_FALSE(shows(row("name")));
    EXPECT_EQ(row("email")->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(row("currency")->text(), QStringLiteral("£ GBP — British Pound")) << "an unknown code shows the pound's entry";
    EXPECT_FALSE(shows(row("household")));
    EXPECT_FALSE(shows(row("group")));
    EXPECT_TRUE(shows(row("noFeatures")));
    EXPECT_EQ(row("noFeatures")->text(), QStringLiteral("All features hidden — enable in Settings"));
    EXPECT_FALSE(shows(step.findChild<QLabel*>(QStringLiteral("featuresCaption"))));

    s.fullName = QStringLiteral("Ada Lovelace");
    s.selectedBundles = {QStringLiteral("net_worth"), QStringLiteral("trips_finance")};
    // One outcome succeeds and the other fails, so the error look is checked per row and not for
    // the summary as a whole.
    s.household = CreationOutcome::created;
    s.group = CreationOutcome::failed;
    step.setSummary(s);
    EXPECT_EQ(row("name")->text(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(row("household")->text(), QStringLiteral("Household created"));
    EXPECT_FALSE(row("household")->isError());
    EXPECT_EQ(row("group")->text(), QStringLiteral("First group could not be created"));
    EXPECT_TRUE(row("group")->isError());
    EXPECT_FALSE(shows(row("noFeatures")));
    EXPECT_TRUE(shows(step.findChild<QLabel*>(QStringLiteral("featuresCaption"))));
    EXPECT_TRUE(shows(step.findChild<QWidget*>(QStringLiteral("featureChip_net_worth"))));
    EXPECT_TRUE(shows(step.findChild<QWidget*>(QStringLiteral("featureChip_trips_finance"))));
    // The household row comes from the creation outcome, the chips from the selected bundles. A
    // created household must not add a chip for a bundle nobody selected.
    EXPECT_EQ(step.findChild<QWidget*>(QStringLiteral("featureChip_household")), nullptr);

    // Both ways off the step are closed while it finishes.
    step.setFinishing(true);
    EXPECT_FALSE(step.finishButton()->isEnabled());
    EXPECT_FALSE(step.backButton()->isEnabled());

    // With no back callback in the onboarding flow the button is not built at all, and neither is
    // the email row, hence the null checks.
    AllSetStep onboarding(SetupFlow::onboarding, AllSetStep::Actions{[] {}, {}});
    EXPECT_EQ(onboarding.backButton(), nullptr);
    EXPECT_EQ(onboarding.findChild<SummaryRow*>(QStringLiteral("summaryRow_email")), nullptr);
}

// The heading cheers only when nothing failed: a household or group that
// could not be made turns it into a plain "almost done" over the red row.
TEST(SetupSteps, TheSummaryHeadingNeverCheersAboveAFailure)
{
    struct Case {
        CreationOutcome household;
        CreationOutcome group;
        bool allSet;
    };
    // Only a failed outcome spoils the heading: none and pending both still count as all set. One
    // failure is enough, whichever of the two it is.
    const Case cases[] = {
        {CreationOutcome::none, CreationOutcome::none, true},
        {CreationOutcome::created, CreationOutcome::created, true},
        {CreationOutcome::pending, CreationOutcome::created, true},
        {CreationOutcome::created, CreationOutcome::failed, false},
        {CreationOutcome::failed, CreationOutcome::none, false},
        {CreationOutcome::failed, CreationOutcome::failed, false},
    };
    for (const SetupFlow flow : {SetupFlow::registration, SetupFlow::onboarding}) {
        AllSetStep step(flow, AllSetStep::Actions{[] {}, [] {}});
        step.resize(480, 900);
        step.show();
        // These two pointers are kept across every setSummary() below, so the labels have to be
        // updated in place and not replaced.
        auto* title = child<QLabel>(&step, QStringLiteral("allSetTitle"));
        auto* lead = child<QLabel>(&step, QStringLiteral("allSetLead"));
        for (const Case& c : cases) {
            SetupSummary s;
            s.email = QStringLiteral("ada@example.com");
            s.mainCurrency = QStringLiteral("GBP");
            s.household = c.household;
            s.group = c.group;
            step.setSummary(s);
            // The outcomes as numbers, to tell in a failure message which case of the loop broke.
            const std::string where = std::to_string(int(c.household)) + "/" + std::to_string(int(c.group));
            if (c.allSet) {
                EXPECT_EQ(title->text(), QStringLiteral("You're all set!")) << where;
                EXPECT_EQ(lead->text(), QStringLiteral("Here's what we've configured for you.")) << where;
                EXPECT_TRUE(shows(step.findChild<QWidget*>(QStringLiteral("icon_check_circle_outline")))) << where;
            } else {
                EXPECT_EQ(title->text(), QStringLiteral("Almost done")) << where;
                EXPECT_TRUE(lead->text().startsWith(QStringLiteral("Not everything could be set up."))) << where;
                // The cheering cases run first on the same step, so the icon has existed by now
                // and must be gone, not merely hidden.
                EXPECT_EQ(step.findChild<QWidget*>(QStringLiteral("icon_check_circle_outline")), nullptr) << where;
            }
        }
    }
}

} // namespace setup_steps_test
