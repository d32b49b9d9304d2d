/*
 * Drives the dialog that sets how much of the costs a group member bears, and compares what it
 * saves with the group document in the store. Each test opens the dialog for Bob in a trip group
 * with Alice and Cara, fills in its fields and saves. A refused value keeps the dialog open with a
 * message; an accepted one closes it, and the write finishes later, so tests poll the stored
 * rates. Opening a dialog on those rates checks the way back from the store to the fields.
 */
#include "app/features/groups/dialogs/member_rates_dialog.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace member_rates_dialog_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

const QString kAlice = s("alice");
const QString kBob = s("bob");
const QString kCara = s("cara");

User person(const QString& id, const QString& name)
{
    User u(id, id + s("@example.org"), id + s("@example.org"));
    u.displayName = name;
    return u;
}

class MemberRatesDialogTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The group must exist before Bob and Cara can be added, and its id is used by both the
        // dialog and stored().
        group_ = await(repo_.createGroup(s("Trip"), GroupType::trip));
        for (const QString& m : {kBob, kCara})
            await(repo_.addMember(group_, m));
    }
    void TearDown() override
    {
        delete dialog_;
        AppFixture::TearDown();
    }

    // Reads the group document afresh on each call, so it can be polled, and decodes it with the
    // repository's own parser.
    std::map<QString, MemberRate> stored() { return GroupRepository::memberRatesFromData(read(s("groups/") + group_)); }

    // An empty user list stands for all three members, so it cannot be used to test a dialog
    // without users. The dialog deletes itself after a successful save, and the returned reference
    // must not be used from then on.
    MemberRatesDialog& open(std::map<QString, MemberRate> rates = {}, std::vector<User> users = {})
    {
        if (users.empty())
            users = {person(kAlice, s("Alice")), person(kBob, s("Bob")), person(kCara, s("Cara"))};
        dialog_ = new MemberRatesDialog(group_, person(kBob, s("Bob")), std::move(rates), std::move(users), repo_);
        return *dialog_;
    }
    // Saves; true when the dialog closed (and its write was started).
    bool save()
    {
        dialog_->save();
        return testing_support::deletedSoon(dialog_);
    }

    // Names Alice as the repository's user on each call, while the rates being edited are Bob's.
    GroupRepository repo_{[] { return kAlice; }};
    QString group_;
    QPointer<MemberRatesDialog> dialog_;
};

TEST_F(MemberRatesDialogTest, ValuesOutsideTheStatedRangeAreRefusedWithAMessageAndTheDialogStaysOpen)
{
    struct Case {
        MemberRateType model;
        const char* typed;
        const char* message; // none: accepted
    };
    // Text that is no number gets the "Enter" message and a number out of range gets the other
    // one. 99.5 is refused and not rounded down to 99.
    const Case cases[] = {
        {MemberRateType::percentageOfShare, "150", "A percentage must be between 1 and 99."},
        {MemberRateType::percentageOfShare, "0", "A percentage must be between 1 and 99."},
        {MemberRateType::weightedParticipant, "-20", "A percentage must be between 1 and 99."},
        {MemberRateType::weightedParticipant, "99.5", "A percentage must be between 1 and 99."},
        {MemberRateType::percentageOfShare, "abc", "Enter a percentage from 1 to 99, such as 50."},
        {MemberRateType::percentageOfShare, "", "Enter a percentage from 1 to 99, such as 50."},
        {MemberRateType::budgetCap, "0", "A budget total must be a number above zero."},
        {MemberRateType::budgetCap, "lots", "Enter the budget total as a number, such as 100."},
    };
    for (const Case& c : cases) {
        MemberRatesDialog& d = open();
        d.setFullShare(false);
        d.setModel(c.model);
        d.valueField()->setText(s(c.typed));
        // Calls the dialog directly, because the fixture's save() waits for a dialog that closes
        // and this one has to stay open.
        d.save();
        EXPECT_FALSE(d.problemLabel()->isHidden()) << c.typed;
        EXPECT_EQ(d.problemLabel()->text(), s(c.message)) << c.typed;
        // Typing again clears the message.
        d.valueField()->setText(s("5"));
        EXPECT_TRUE(d.problemLabel()->isHidden());
        delete dialog_;
    }
    // Checked after all the refused values, so a write from any of them would show up here.
    EXPECT_TRUE(stored().empty());

    open();
    dialog_->setFullShare(false);
    // No model is chosen, so the percentage of share that the dialog starts with is saved. The
    // spaces are ignored, and 99 is the highest value accepted.
    dialog_->valueField()->setText(s(" 99 "));
    ASSERT_TRUE(save());
    ASSERT_TRUE(waitUntil([&] { return stored().count(kBob) == 1; }));
    EXPECT_EQ(stored().at(kBob), MemberRate(kBob, MemberRateType::percentageOfShare, 99));
}

TEST_F(MemberRatesDialogTest, OpensFromTheStoredRateAndAFullShareClearsIt)
{
    MemberRatesDialog& fresh = open();
    EXPECT_TRUE(fresh.fullShare());
    fresh.setFullShare(false);
    EXPECT_EQ(fresh.model(), MemberRateType::percentageOfShare);
    EXPECT_TRUE(fresh.valueField()->text().isEmpty());
    EXPECT_EQ(fresh.valueLabel()->text(), s("Percentage (1–99)"));
    // One field for every model: the text stays when the model changes.
    fresh.valueField()->setText(s("40"));
    fresh.setModel(MemberRateType::budgetCap);
    EXPECT_EQ(fresh.valueField()->text(), s("40"));
    EXPECT_EQ(fresh.valueLabel()->text(), s("Budget total"));
    delete dialog_;

    // Written through the repository, so the next dialog starts from a rate that has been stored
    // and read back. The 50 comes back in the field as "50.0".
    await(repo_.setMemberRate(group_, kBob, MemberRate(kBob, MemberRateType::weightedParticipant, 50)));
    MemberRatesDialog& existing = open(stored());
    EXPECT_FALSE(existing.fullShare());
    EXPECT_EQ(existing.model(), MemberRateType::weightedParticipant);
    EXPECT_EQ(existing.valueField()->text(), s("50.0"));
    existing.setFullShare(true);
    ASSERT_TRUE(save());
    // A full share is stored as no entry at all. Bob's was the single rate, so the map becomes
    // empty.
    ASSERT_TRUE(waitUntil([&] { return stored().empty(); }));
}

TEST_F(MemberRatesDialogTest, ABudgetCapGivesItsOverflowToTheMemberShown)
{
    // Saved without touching "Overflow goes to": the first other member,
    // archived ones included.
    MemberRatesDialog& d = open();
    // Three members less Bob, whose own overflow cannot go to himself.
    ASSERT_EQ(d.overflowCandidates().size(), 2u);
    d.setFullShare(false);
    d.setModel(MemberRateType::budgetCap);
    d.valueField()->setText(s("250"));
    EXPECT_FALSE(d.shownOverflowMember().has_value());
    d.setOverflowMode(s("specific"));
    // Alice is shown without anyone picking her. The saved rate must carry her id, so that what is
    // stored matches what the user saw.
    EXPECT_EQ(d.shownOverflowMember(), kAlice);
    EXPECT_EQ(d.overflowMemberBox()->currentText(), s("Alice"));
    ASSERT_TRUE(save());
    ASSERT_TRUE(waitUntil([&] { return stored().count(kBob) == 1; }));
    EXPECT_EQ(stored().at(kBob), MemberRate(kBob, MemberRateType::budgetCap, 250, s("specific"), kAlice));

    // The only member profile: "specific" with nobody to name.
    MemberRatesDialog& alone = open(stored(), {person(kBob, s("Bob"))});
    EXPECT_EQ(alone.valueField()->text(), s("250.0"));
    EXPECT_FALSE(alone.shownOverflowMember().has_value());
    alone.valueField()->setText(s("80"));
    ASSERT_TRUE(save());
    // Bob already has an entry from the first save, so counting entries would succeed at once. The
    // new value of 80 is what shows that the second write has landed.
    ASSERT_TRUE(waitUntil([&] { return stored().at(kBob).value == 80; }));
    EXPECT_EQ(stored().at(kBob), MemberRate(kBob, MemberRateType::budgetCap, 80, s("specific"), std::nullopt));
}

} // namespace

} // namespace member_rates_dialog_test
