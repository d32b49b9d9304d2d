/*
 * Works the household screens through their real widgets: it finds buttons by object name, clicks
 * them and reads the labels that result. Dialogs are answered by a DialogLog handler, which must
 * be in place before the click that opens one. Loading and saving finish later than the click, so
 * most results are polled with waitUntil() before the rest of the screen is read.
 */
#include "app/features/household/contact_invite_screen.h"
#include "app/features/household/household_feature.h"
#include "app/features/household/household_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "tests/app/features/household/household_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_screen_widget_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// The match is on the exact text, so callers pass the label as the dialog shows it. Only the first
// match is clicked.
void pressButton(AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Collects the texts of all labels with that object name, in the order found. Rows of one kind
// share a name, so the result reads as a list of rows.
QStringList labelTexts(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>(name)) {
        // isHidden() looks at the label's own flag only; a label inside a hidden parent is still
        // collected, unlike in shown().
        if (!l->isHidden())
            out << l->text();
    }
    return out;
}

// Finds the first widget of that type and name which no hidden parent conceals. A null result
// means either that none exists or that all of them are hidden, so a test can use it for both.
template <typename W>
W* shown(const QWidget* root, const QString& name)
{
    for (W* w : root->findChildren<W*>(name)) {
        // Asks about visibility relative to the window, so the answer does not depend on whether
        // the window itself is on screen.
        if (w->isVisibleTo(root->window()))
            return w;
    }
    return nullptr;
}

// Builds the screen through the registry, the way the feature registers it, instead of calling its
// constructor.
class HouseholdWidgetTest : public HouseholdTest {
protected:
    std::unique_ptr<HouseholdScreen> openScreen()
    {
        // Has to come before build(), which can only find screens that are registered.
        registerHouseholdFeature();
        std::unique_ptr<QWidget> page(ScreenRegistry::instance().build(screens::kHousehold));
        auto* screen = qobject_cast<HouseholdScreen*>(page.get());
        EXPECT_TRUE(screen);
        // Hands ownership from the QWidget pointer to the typed one; without the release both
        // would delete the same screen.
        page.release();
        std::unique_ptr<HouseholdScreen> owned(screen);
        owned->resize(520, 900);
        owned->show();
        EXPECT_TRUE(waitUntil([&] { return !owned->state().loading(); }));
        return owned;
    }
};

} // namespace

// Follows one click from the empty view to the finished household: the dialog offers the default
// name, the typed one is trimmed, and the header, the member count and the owner's buttons follow.
TEST_F(HouseholdWidgetTest, CreatingFromTheNoHouseholdViewShowsTheNewHousehold)
{
    signInAsAlice();
    BannerLog banners;
    const auto screen = openScreen();
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"My Household"_s);
    EXPECT_FALSE(shown<QWidget>(screen->content(), u"invitationCard"_s));

    DialogLog dialogs([](AppDialog& d) {
        auto* field = d.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), u"My Household"_s);
        field->setText(u" Flat 9 "_s);
        pressButton(d, u"Create"_s);
    });
    QPushButton* create = shown<QPushButton>(screen->content(), u"createHouseholdButton"_s);
    ASSERT_TRUE(create);
    create->click();

    // Both conditions are needed: the household may be set while a load is still running, and the
    // widgets are read right after this.
    ASSERT_TRUE(waitUntil([&] { return screen->state().household().has_value() && !screen->state().loading(); }));
    EXPECT_EQ(dialogs.titles, QStringList{u"Create household"_s});
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"Flat 9"_s);
    EXPECT_TRUE(labelTexts(screen->content(), u"cardHeading"_s).contains(u"Members (1)"_s));
    EXPECT_TRUE(shown<QPushButton>(screen->content(), u"deleteHouseholdButton"_s));
    EXPECT_TRUE(waitUntil([&] { return shown<QToolButton>(screen->header(), u"renameHouseholdButton"_s) != nullptr; }));
}

// Opens the same household as a member and then as its owner, so the missing buttons in the first
// half are shown to depend on the role and not on the data.
TEST_F(HouseholdWidgetTest, AMemberSeesNoOwnerControlsButCanLeave)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_}, {}, {u"one@example.com"_s});
    signInAsBob();
    const auto screen = openScreen();
    const QWidget* content = screen->content();

    EXPECT_TRUE(shown<QPushButton>(content, u"leaveHouseholdButton"_s));
    // The checks accept a button that was never built as well as one that is hidden.
    for (const char* owners : {"deleteHouseholdButton", "myContactsButton", "byEmailButton"})
        EXPECT_FALSE(shown<QPushButton>(content, QString::fromLatin1(owners))) << owners;
    for (const char* actions : {"resendMemberButton", "removeMemberButton", "resendEmailButton", "revokeEmailButton"})
        EXPECT_FALSE(shown<QToolButton>(content, QString::fromLatin1(actions))) << actions;
    EXPECT_FALSE(shown<QToolButton>(screen->header(), u"renameHouseholdButton"_s));
    EXPECT_TRUE(labelTexts(content, u"rowSubtitle"_s).contains(u"Owner"_s));

    signInAsAlice();
    const auto ownerScreen = openScreen();
    // The owner's own row carries nothing; Bob's carries both actions.
    EXPECT_EQ(ownerScreen->content()->findChildren<QToolButton*>(u"removeMemberButton"_s).size(), 1);
    // One invited address is stored, so exactly one row offers to revoke it.
    EXPECT_EQ(ownerScreen->content()->findChildren<QToolButton*>(u"revokeEmailButton"_s).size(), 1);
    EXPECT_TRUE(labelTexts(ownerScreen->content(), u"cardHeading"_s).contains(u"Pending invites (1)"_s));
}

TEST_F(HouseholdWidgetTest, InvitingByEmailThroughTheDialogListsTheAddress)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_});
    signInAsAlice();
    BannerLog banners;
    const auto screen = openScreen();

    DialogLog dialogs([](AppDialog& d) {
        auto* field = d.findChild<QLineEdit*>(u"emailField"_s);
        auto* box = d.findChild<QComboBox*>(u"relationshipBox"_s);
        ASSERT_TRUE(field && box);
        // Index -1 means that nothing has been picked yet, which is not the same as picking the
        // first entry, "Not specified".
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->placeholderText(), u"Select (optional)"_s);
        EXPECT_EQ(box->itemText(0), u"Not specified"_s);
        EXPECT_EQ(box->itemText(7), u"Other Family"_s);
        field->setText(u"new.person@example.com"_s);
        pressButton(d, u"Invite"_s);
    });
    QPushButton* byEmail = shown<QPushButton>(screen->content(), u"byEmailButton"_s);
    ASSERT_TRUE(byEmail);
    byEmail->click();

    EXPECT_TRUE(banners.waitFor(u"Invite sent — they'll receive an email to sign up."_s));
    EXPECT_EQ(dialogs.titles, QStringList{u"Invite by email"_s});
    ASSERT_TRUE(waitUntil([&] { return labelTexts(screen->content(), u"rowTitle"_s).contains(u"new.person@example.com"_s); }));
    // No account was set up for this address, so it is listed as waiting for a sign-up.
    EXPECT_TRUE(labelTexts(screen->content(), u"rowSubtitle"_s).contains(u"Awaiting sign-up"_s));
}

// Bob's contact is linked to a user and can be invited here, while Ava's has an address only and
// gets a chip in place of the button.
TEST_F(HouseholdWidgetTest, TheContactInviteScreensInviteButtonTurnsIntoInvited)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_});
    signInAsAlice();
    Contact bob(u"Bob"_s, bob_, u"bob@example.com"_s);
    putContact(alice_, bob.toJson());
    Contact ava(u"Ava"_s, std::nullopt, u"ava@example.com"_s);
    putContact(alice_, ava.toJson());
    BannerLog banners;

    ContactInviteScreen screen(u"h1"_s, {alice_}, HouseholdRepository());
    screen.resize(520, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.state().loading(); }));
    // Comparing the whole list also proves that Bob's row has no such chip.
    EXPECT_EQ(labelTexts(screen.content(), u"emailOnlyChip"_s), QStringList{u"Email only"_s});
    EXPECT_EQ(screen.content()->findChild<QLabel*>(u"emailOnlyChip"_s)->toolTip(),
        u"Use \"By email\" to invite this contact"_s);

    DialogLog dialogs([](AppDialog& d) { pressButton(d, u"Invite"_s); });
    // Ava's row offers no button, so the first one found is Bob's; the dialog title below confirms
    // it.
    QPushButton* invite = shown<QPushButton>(screen.content(), u"inviteButton"_s);
    ASSERT_TRUE(invite);
    invite->click();
    EXPECT_TRUE(banners.waitFor(u"Invitation sent to Bob."_s));
    EXPECT_EQ(dialogs.titles, QStringList{u"Invite Bob"_s});
    EXPECT_TRUE(waitUntil([&] { return labelTexts(screen.content(), u"invitedChip"_s) == QStringList{u"Invited"_s}; }));
    EXPECT_FALSE(shown<QPushButton>(screen.content(), u"inviteButton"_s));

    // Matches neither contact. The result is read without polling, so the filter has to take
    // effect as soon as the text changes.
    screen.filterField()->setText(u"nobody"_s);
    EXPECT_EQ(labelTexts(screen.content(), u"noContacts"_s), QStringList{u"No contacts found."_s});
}

} // namespace household_screen_widget_test
