/*
 * Drives the insurance and accessibility tab through recording hooks and reads the results back
 * from its widgets. The fixture fixes the clock and owns an InsuranceWorld whose hooks append
 * whatever the tab reports. A test passes state in with showPolicies or showSwitches, acts on
 * buttons or switches, then compares the recorded calls and the card texts. Dialogs are answered
 * by a responder, which has to be installed before addPolicy is awaited because it does the typing
 * and clicking.
 */
#include "app/features/trip_admin/screens/insurance_accessibility_tab.h"
#include "app/features/trip_admin/screens/insurance_policy_dialog.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/row_actions.h"

#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace insurance_accessibility_tab_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;

namespace {

// The add test expects a new policy's id to be this instant in milliseconds, as text, so changing
// the value means changing the id expected there.
const QDateTime kPolicyNow = QDateTime::fromMSecsSinceEpoch(1760000000000);

// Leaves the phones and coverage details at their defaults, so a comparison with the result also
// checks that those fields were left unset.
TravelInsurance storedPolicy(const char* id, const char* provider, const char* number)
{
    TravelInsurance p;
    p.id = s(id);
    p.provider = s(provider);
    p.policyNumber = s(number);
    return p;
}

// The screen, as the tab sees it.
struct InsuranceWorld {
    int unlockCalls = 0;
    // One entry per policiesChanged call, each holding the complete list after the change rather
    // than the difference.
    std::vector<std::vector<TravelInsurance>> handed;
    // One entry per report, in order, so both the number of reports and their values can be
    // compared.
    QList<bool> mobility;
    QList<bool> medication;

    // The callbacks keep a pointer to this object, so it has to outlive the tab that holds them.
    // In the tests the world is a fixture member and the tab a local, which gives that order.
    InsuranceAccessibilityTabHooks hooks()
    {
        InsuranceAccessibilityTabHooks h;
        // Nothing is awaited inside, and a QCoro task starts running when it is called, so the
        // count has already gone up when the click on the unlock button returns.
        h.unlock = [this]() -> QCoro::Task<bool> {
            ++unlockCalls;
            co_return true;
        };
        h.policiesChanged = [this](std::vector<TravelInsurance> policies) { handed.push_back(std::move(policies)); };
        h.mobilityChanged = [this](bool on) { mobility.append(on); };
        h.medicationChanged = [this](bool on) { medication.append(on); };
        return h;
    }
};

// "Provider|number" for each card.
QStringList policyCardTexts(const InsuranceAccessibilityTab& tab)
{
    QStringList out;
    // Both labels are looked up by object name inside each card, so the result follows the order
    // of the cards and shows the text on screen, mask included.
    for (Card* card : tab.policyCards())
        out.append(card->findChild<QLabel*>(s("providerLabel"))->text() + u'|'
            + card->findChild<QLabel*>(s("policyNumberLabel"))->text());
    return out;
}

ProfileField* policyField(AppDialog& dialog, const char* name)
{
    auto* field = dialog.findChild<ProfileField*>(s(name));
    // A function that returns a value cannot use the ASSERT macros, so a field that is not found
    // is reported here by name and the pointer is returned either way.
    EXPECT_TRUE(field) << name;
    return field;
}

// Writes all five fields each time, so an empty entry clears what an earlier call typed. Tests
// rely on this when they fill the same dialog repeatedly.
void typePolicy(AppDialog& dialog, const InsurancePolicyFormText& text)
{
    policyField(dialog, "providerField")->setText(text.provider);
    policyField(dialog, "policyNumberField")->setText(text.policyNumber);
    policyField(dialog, "emergencyPhoneField")->setText(text.emergencyPhone);
    policyField(dialog, "claimPhoneField")->setText(text.claimPhone);
    policyField(dialog, "coverageField")->setText(text.coverageDetails);
}

class InsuranceAccessibilityTabTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kPolicyNow); }
    void TearDown() override
    {
        // The responder is shared by all dialogs and its lambda may hold references to locals of
        // the finished test, so it must not survive into the next one. The fixed clock is undone
        // for the same reason of isolation.
        setAppDialogResponder({});
        Clock::reset();
    }

    InsuranceWorld world_;
};

} // namespace

// While locked, both cards show the same five bullets, even the one whose number is unreadable.
// Once unlocked, "AC-123" appears in full and the unreadable one says so instead of showing an
// empty text.
TEST_F(InsuranceAccessibilityTabTest, CardsShowTheNumberOnlyWhenUnlocked)
{
    // The key in the unreadable values below contains "p2", the id of the second policy, and that
    // is what ties the failure to its card.
    const std::vector<TravelInsurance> policies
        = {storedPolicy("p1", "Acme Travel", "AC-123"), storedPolicy("p2", "Globe", "")};
    // The second number could not be decrypted: the read holds "" for it.
    const UnreadableValues unreadable = {{s("insurance.p2.policyNumber"), s("v2:stored")}};
    InsuranceAccessibilityTab tab(world_.hooks());

    tab.showPolicies(policies, false, unreadable);
    EXPECT_EQ(policyCardTexts(tab), (QStringList {s("Acme Travel|•••••"), s("Globe|•••••")}));
    ASSERT_TRUE(tab.lockBanner());
    // The label is found by its text, and one match among the banner's labels is enough.
    bool said = false;
    for (QLabel* label : tab.lockBanner()->findChildren<QLabel*>())
        said = said || label->text() == s("Policy numbers are encrypted. Authenticate to view.");
    EXPECT_TRUE(said);
    tab.lockBanner()->unlockButton()->click();
    EXPECT_EQ(world_.unlockCalls, 1);

    // The click only reached the hook, so the test now plays the screen's part and shows the same
    // policies again as unlocked.
    tab.showPolicies(policies, true, unreadable);
    EXPECT_EQ(policyCardTexts(tab), (QStringList {s("Acme Travel|AC-123"), s("Globe|Could not decrypt")}));
    EXPECT_FALSE(tab.lockBanner());
    QLabel* number = tab.policyCards().at(0)->findChild<QLabel*>(s("policyNumberLabel"));
    // In a proportional font four "i" are narrower than four "M", so equal widths show that the
    // label uses a fixed-width font.
    const QFontMetrics metrics(number->font());
    EXPECT_EQ(metrics.horizontalAdvance(s("iiii")), metrics.horizontalAdvance(s("MMMM"))) << "a monospaced number";
    EXPECT_EQ(tab.addButton()->text(), s("Add insurance policy"));
    EXPECT_TRUE(world_.handed.empty()) << "showing hands nothing back";
}

TEST_F(InsuranceAccessibilityTabTest, AddNeedsProviderAndNumberAndBuildsATrimmedPolicy)
{
    int closed = 0;
    QString title;
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        // Counts each closing of the dialog, so a refused click can be told from an accepted one
        // while the responder is still running.
        QObject::connect(&dialog, &QDialog::finished, [&closed] { ++closed; });
        // Each entry lacks exactly one of the two required fields. The values are provider,
        // number, emergency phone, claim phone and coverage details.
        const InsurancePolicyFormText incomplete[] = {
            {s(""), s("N-1"), {}, {}, {}},
            {s("Acme"), s(""), {}, {}, {}},
        };
        for (const InsurancePolicyFormText& text : incomplete) {
            typePolicy(dialog, text);
            dialog.findChild<QPushButton*>(s("confirmButton"))->click();
        }
        EXPECT_EQ(closed, 0) << "Add without a provider or a number stays open";
        // Outer blanks are cut from each field but the line break inside the coverage text stays.
        // A claim phone of two blanks must end up unset, which is why the expected policy below
        // never mentions it.
        typePolicy(dialog, {s(" Acme "), s(" N-1 "), s(" +44 1 "), s("  "), s(" Medical\nbaggage ")});
        dialog.findChild<QPushButton*>(s("confirmButton"))->click();
    });
    InsuranceAccessibilityTab tab(world_.hooks());
    tab.showPolicies({storedPolicy("p1", "Globe", "G-9")}, true);
    await(tab.addPolicy());

    EXPECT_EQ(title, s("Add Insurance Policy"));
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(world_.handed.size(), 1u);
    // The stored policy comes first and unchanged, and the new one is appended after it.
    const std::vector<TravelInsurance>& list = world_.handed.back();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], storedPolicy("p1", "Globe", "G-9"));
    TravelInsurance expected = storedPolicy("1760000000000", "Acme", "N-1");
    expected.emergencyPhone = s("+44 1");
    expected.coverageDetails = s("Medical\nbaggage");
    EXPECT_EQ(list[1], expected);
    // No second showPolicies call was made, so the tab has added the new card by itself.
    EXPECT_EQ(policyCardTexts(tab), (QStringList {s("Globe|G-9"), s("Acme|N-1")}));
}

// Return in a one-line field adds, as a desktop form does; in the coverage
// details it is a new line, and with the number missing nothing is added.
TEST_F(InsuranceAccessibilityTabTest, ReturnInAOneLineFieldAddsThePolicy)
{
    int closed = 0;
    setAppDialogResponder([&](AppDialog& dialog) {
        QObject::connect(&dialog, &QDialog::finished, [&closed] { ++closed; });
        typePolicy(dialog, {s("Acme"), s(""), {}, {}, {}});
        // The key goes to the inner editor, the widget that would have the focus when someone
        // types.
        QTest::keyClick(policyField(dialog, "providerField")->editor(), Qt::Key_Return);
        EXPECT_EQ(closed, 0) << "Return without a number stays open";
        // Now the form is complete, so the next Return could add the policy if the coverage field
        // did not keep it as a line break.
        typePolicy(dialog, {s("Acme"), s("N-1"), {}, {}, s("Medical")});
        QTest::keyClick(policyField(dialog, "coverageField")->editor(), Qt::Key_Return);
        EXPECT_EQ(closed, 0) << "Return in the coverage details is a new line";
        // The claim phone is still empty here: it is optional and does not stop Return from
        // adding.
        QTest::keyClick(policyField(dialog, "claimPhoneField")->editor(), Qt::Key_Return);
    });
    InsuranceAccessibilityTab tab(world_.hooks());
    await(tab.addPolicy());

    EXPECT_EQ(closed, 1);
    ASSERT_EQ(world_.handed.size(), 1u);
    ASSERT_EQ(world_.handed.back().size(), 1u);
    EXPECT_EQ(world_.handed.back()[0].policyNumber, s("N-1"));
}

// Both required fields are filled in, so an empty result can only come from the cancel button and
// not from the refusal of an incomplete form.
TEST_F(InsuranceAccessibilityTabTest, CancelAddsNothing)
{
    setAppDialogResponder([](AppDialog& dialog) {
        typePolicy(dialog, {s("Acme"), s("N-1"), {}, {}, {}});
        dialog.findChild<QPushButton*>(s("cancelButton"))->click();
    });
    InsuranceAccessibilityTab tab(world_.hooks());
    await(tab.addPolicy());
    EXPECT_TRUE(world_.handed.empty());
    EXPECT_TRUE(tab.policyCards().isEmpty());
}

TEST_F(InsuranceAccessibilityTabTest, TheBinRemovesThePolicyWithoutAsking)
{
    int asked = 0;
    // Dismissing any dialog that did open keeps the test from hanging on it, and the count still
    // reveals that it appeared.
    setAppDialogResponder([&asked](AppDialog& dialog) {
        ++asked;
        dialog.dismiss();
    });
    InsuranceAccessibilityTab tab(world_.hooks());
    // Shown locked on purpose: the remaining card stays masked, yet the list handed back has to
    // carry the real number "N-1", not the bullets.
    tab.showPolicies({storedPolicy("p1", "Globe", "G-9"), storedPolicy("p2", "Acme", "N-1")}, false);
    Card* first = tab.policyCards().at(0);
    auto* bin = first->findChild<QToolButton*>(s("deleteButton"));
    EXPECT_EQ(bin->toolTip(), s("Delete"));
    ASSERT_TRUE(RowActions::of(first));
    ASSERT_EQ(RowActions::of(first)->actions().size(), 1u);
    bin->click();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(world_.handed.size(), 1u);
    EXPECT_EQ(world_.handed.back(), (std::vector<TravelInsurance> {storedPolicy("p2", "Acme", "N-1")}));
    EXPECT_EQ(policyCardTexts(tab), (QStringList {s("Acme|•••••")}));
}

TEST_F(InsuranceAccessibilityTabTest, SwitchesTellTheScreenOnlyWhenThePersonTurnsThem)
{
    InsuranceAccessibilityTab tab(world_.hooks());
    tab.showSwitches(true, true);
    EXPECT_TRUE(tab.mobilitySwitch()->isChecked());
    EXPECT_TRUE(tab.medicationSwitch()->isChecked());
    EXPECT_TRUE(world_.mobility.isEmpty());
    EXPECT_TRUE(world_.medication.isEmpty());

    // Both switches start on, so one click reports false for mobility and two clicks report false
    // and then true for medication.
    tab.mobilitySwitch()->click();
    tab.medicationSwitch()->click();
    tab.medicationSwitch()->click();
    EXPECT_EQ(world_.mobility, (QList<bool> {false}));
    EXPECT_EQ(world_.medication, (QList<bool> {false, true}));

    // Medication is on again after its two clicks, so this call really turns it off, and the count
    // staying at two shows that a change made by the screen is not reported back.
    tab.showSwitches(false, false);
    EXPECT_EQ(world_.mobility.size(), 1);
    EXPECT_EQ(world_.medication.size(), 2);
    EXPECT_EQ(tab.mobilitySwitch()->text(), s("Mobility assistance required"));
    EXPECT_EQ(tab.medicationSwitch()->text(), s("Medication in hand luggage"));
    EXPECT_EQ(tab.findChild<QLabel*>(s("medicationSubtitle"))->text(), s("Flag for security declarations"));
    EXPECT_EQ(tab.dietaryField()->label(), s("Dietary requirements (comma-separated)"));
    EXPECT_EQ(tab.languageField()->label(), s("Language assistance needs"));
    EXPECT_EQ(tab.otherField()->label(), s("Other accommodations"));
    // The type of the editor is what is checked, since QPlainTextEdit accepts several lines; its
    // height is not measured.
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(tab.otherField()->editor())) << "three lines";
}

} // namespace insurance_accessibility_tab_test
