// What the co-owner card shows the owner and an invitee, and which controls
// each of them gets.

#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_co_owner_section_test {

using namespace orvello;
using namespace Qt::StringLiterals;

namespace {

class NetWorthCoOwnerSectionTest : public AppFixture {
protected:
    // The order matters: signing up also signs in, so the owner comes last and is the current user
    // when each test starts. Tests from the invitee's side call signIn() themselves.
    void SetUp() override
    {
        AppFixture::SetUp();
        invitee_ = signUp(u"ina@example.com"_s).uid;
        owner_ = signUp(u"owen@example.com"_s).uid;
    }

    // A property without a co-owner, belonging to owner_. Its value of 320000 is the base for the
    // portions expected below.
    NetWorthItem flat() const
    {
        NetWorthItem item;
        item.id = u"flat"_s;
        item.userId = owner_;
        item.name = u"Flat"_s;
        item.type = NetWorthItemType::secondProperty;
        item.currentValue = 320000;
        return item;
    }
    // The same flat shared with the invitee. ownerShare is the owner's part whoever is looking, so
    // 70 leaves 30 for the co-owner.
    NetWorthItem sharedFlat(const char* status) const
    {
        NetWorthItem item = flat();
        item.coOwnerUid = invitee_;
        item.coOwnerEmail = u"ina@example.com"_s;
        item.coOwnerRelationship = Relationship::sibling;
        item.coOwnerStatus = QString::fromUtf8(status);
        item.ownerShare = 70;
        return item;
    }

    // Gives the text a user would read: a hidden label counts as empty, and so does one that does
    // not exist. isHidden() is used because the section is not shown in these tests, which would
    // make isVisible() false for every child.
    static QString text(const QWidget& section, const char* name)
    {
        const QLabel* label = section.findChild<QLabel*>(QString::fromUtf8(name));
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Searches for a plain QWidget, so it finds push buttons and tool buttons alike.
    static bool has(const QWidget& section, const char* name)
    {
        const QWidget* widget = section.findChild<QWidget*>(QString::fromUtf8(name));
        return widget && !widget->isHidden();
    }

    QString owner_;
    QString invitee_;
};

TEST_F(NetWorthCoOwnerSectionTest, WithoutACoOwnerOnlyTheOwnerMayAddOne)
{
    NetWorthCoOwnerSection mine(flat(), NetWorthRepository(), QColor(0xFF388E3C), {});
    EXPECT_EQ(text(mine, "coOwnerNone"), u"No co-owner assigned"_s);
    ASSERT_TRUE(has(mine, "coOwnerAdd"));
    EXPECT_EQ(mine.findChild<QPushButton*>(u"coOwnerAdd"_s)->text(), u"Add"_s);

    // The item stays the same and only the signed-in user changes. The switch comes before the
    // second section is built, so that it is built for the invitee.
    signIn(u"ina@example.com"_s);
    NetWorthCoOwnerSection theirs(flat(), NetWorthRepository(), QColor(0xFF388E3C), {});
    EXPECT_EQ(text(theirs, "coOwnerNone"), u"No co-owner assigned"_s);
    EXPECT_FALSE(has(theirs, "coOwnerAdd"));
}

// The split and both controls are the same in all three states; only the status chip differs, and
// an accepted co-owner has none. The portion is 70% of 320000, which is 224000.
TEST_F(NetWorthCoOwnerSectionTest, TheOwnerSeesTheSplitTheirPortionAndTheControls)
{
    struct Case {
        const char* status;
        const char* chip;
    };
    for (const Case& c : {Case {"pending", "Awaiting response"}, Case {"rejected", "Declined"}, Case {"accepted", ""}}) {
        NetWorthCoOwnerSection section(sharedFlat(c.status), NetWorthRepository(), QColor(0xFF388E3C), {});
        EXPECT_EQ(text(section, "coOwnerEmail"), u"ina@example.com"_s);
        EXPECT_EQ(text(section, "coOwnerRelationshipLabel"), u"Sibling"_s);
        EXPECT_EQ(text(section, "coOwnerStatusText"), QString::fromUtf8(c.chip)) << c.status;
        EXPECT_EQ(text(section, "coOwnerShareText"), u"Your share: 70%  ·  Co-owner: 30%"_s);
        EXPECT_EQ(text(section, "coOwnerPortion"), u"Your portion: £224,000.00"_s);
        const QToolButton* edit = section.findChild<QToolButton*>(u"coOwnerEdit"_s);
        const QToolButton* remove = section.findChild<QToolButton*>(u"coOwnerRemove"_s);
        ASSERT_TRUE(edit && remove);
        EXPECT_EQ(edit->toolTip(), u"Edit co-owner"_s);
        EXPECT_EQ(remove->toolTip(), u"Remove co-owner"_s);
    }
}

TEST_F(NetWorthCoOwnerSectionTest, AnInviteeReadsTheirOwnShareAndChangesNothing)
{
    signIn(u"ina@example.com"_s);
    NetWorthItem item = sharedFlat("pending");
    // The card turns the stored share round for an invitee: 100 - 65 = 35, and 35% of 320000 is
    // 112000. An uneven split makes a mix-up of the two sides visible.
    item.ownerShare = 65;
    NetWorthCoOwnerSection section(item, NetWorthRepository(), QColor(0xFF388E3C), {});
    EXPECT_EQ(text(section, "coOwnerStatusText"), u"Awaiting response"_s);
    // 35 % is theirs; the rest, 65 %, the owner's.
    EXPECT_EQ(text(section, "coOwnerShareText"), u"Your share: 35%  ·  Co-owner: 65%"_s);
    EXPECT_EQ(text(section, "coOwnerPortion"), u"Your portion: £112,000.00"_s);
    EXPECT_FALSE(has(section, "coOwnerEdit"));
    EXPECT_FALSE(has(section, "coOwnerRemove"));
    EXPECT_FALSE(has(section, "coOwnerAdd"));
}

// Works on the state alone, without widgets. When the e-mail is missing, the question uses the
// lower-case "co-owner" in its place, while the label on the card is capitalised.
TEST_F(NetWorthCoOwnerSectionTest, TheRemoveQuestionNamesTheCoOwnerByEmail)
{
    NetWorthCoOwnerSectionState named(sharedFlat("accepted"), NetWorthRepository());
    EXPECT_EQ(named.removeQuestion(), u"Remove ina@example.com as co-owner? The item will revert to sole ownership."_s);
    NetWorthItem anonymous = sharedFlat("accepted");
    anonymous.coOwnerEmail.reset();
    NetWorthCoOwnerSectionState unnamed(anonymous, NetWorthRepository());
    EXPECT_EQ(unnamed.removeQuestion(), u"Remove co-owner as co-owner? The item will revert to sole ownership."_s);
    EXPECT_EQ(unnamed.coOwnerLabel(), u"Co-owner"_s);
}

// The section starts without a co-owner, so the e-mail and the status can only come from
// setItem(). Pending events are processed first, so a refresh that is queued has run before the
// labels are read.
TEST_F(NetWorthCoOwnerSectionTest, ASectionFollowsTheWorkingCopyItIsGiven)
{
    NetWorthCoOwnerSection section(flat(), NetWorthRepository(), QColor(0xFF388E3C), {});
    section.setItem(sharedFlat("pending"));
    QCoreApplication::processEvents();
    EXPECT_EQ(text(section, "coOwnerEmail"), u"ina@example.com"_s);
    EXPECT_EQ(text(section, "coOwnerStatusText"), u"Awaiting response"_s);
}

} // namespace

} // namespace net_worth_co_owner_section_test
