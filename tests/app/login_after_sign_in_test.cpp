/*
 * Checks what a completed sign-in does to the stored data: it stamps the user's profile and, for a
 * verified address, moves a guest's group membership over to the account. Each test prepares an
 * account that is signed out again, in two of them also a group with an invited guest, and then
 * signs in through LoginScreenState. The results are read back from the store and not from the
 * screen. A failure while linking must leave the person signed in.
 */
#include "app/shared/services/store_access.h"
#include "app/login_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/user_repository.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

using namespace orvello;
using docstore::Value;
using orvello::fieldsOf;
using testing_support::await;

namespace {

// Accounts signed out again, each address verified or not; groups whose
// other member invited a guest under an account's address before the
// account existed.
class LoginAfterSignInTest : public AppFixture {
protected:
    // Verification works on the account signed in at that moment, so it has to happen between the
    // sign-up and the sign-out. The account is left signed out so that the test's own sign-in
    // triggers the stamping and linking.
    QString createAccount(const QString& email, bool verified)
    {
        const platform::AuthUser user = signUp(email);
        if (verified) {
            await(auth_->sendEmailVerification());
            await(auth_->applyActionCode(auth_->lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail)));
        }
        signOut();
        return user.uid;
    }

    // The guest's id; the group is groups/{groupId}.
    QString inviteGuest(const QString& email, const QString& groupId)
    {
        // The inviter is only an id in the member list; no account or profile is made for it.
        const QString inviter = QStringLiteral("inviter-of-") + groupId;
        const QString guest = await(UserRepository().createGuestUser(email, groupId, QStringLiteral("Invited Guest")));
        put(QStringLiteral("groups/") + groupId,
            fieldsOf(QStringLiteral("name"), QStringLiteral("Flat"), QStringLiteral("members"),
                     docstore::Array{Value(inviter), Value(guest)}, QStringLiteral("admins"),
                     docstore::Array{Value(inviter)}));
        return guest;
    }

    QStringList members(const QString& groupId)
    {
        QStringList out;
        const docstore::Map group = read(QStringLiteral("groups/") + groupId);
        // A missing group or member list gives an empty result, so a check that someone is a
        // member then fails as a plain mismatch.
        if (const docstore::Array* list = fields::optArray(group, "members"))
            for (const Value& v : *list)
                out << v.toString();
        return out;
    }

    // Signs in through the screen's state as a person would type it; true
    // when the screen was asked to close.
    bool signInThroughScreen(LoginScreenState& state, const QString& email)
    {
        bool closed = false;
        QObject::connect(&state, &LoginScreenState::closeRequested, [&closed] { closed = true; });
        // The padding stands for stray blanks in the field; sign-in works only if they are trimmed
        // first.
        state.setEmail(QStringLiteral("  ") + email + QStringLiteral(" "));
        state.setPassword(password());
        await(state.signIn());
        return closed;
    }
};

} // namespace

TEST_F(LoginAfterSignInTest, ASignInStampsTheProfileWithTheAddress)
{
    const QString email = QStringLiteral("ada@example.com");
    const QString uid = createAccount(email, false);
    // Signing up alone writes no profile, so the one read further down must come from the sign-in.
    ASSERT_FALSE(exists(QStringLiteral("users/") + uid));
    LoginScreenState state(auth_);
    EXPECT_TRUE(signInThroughScreen(state, email));
    EXPECT_EQ(state.errorText(), std::nullopt);
    const docstore::Map profile = read(QStringLiteral("users/") + uid);
    EXPECT_EQ(fields::string(profile, "email"), email);
    EXPECT_EQ(fields::string(profile, "emailNormalised"), email);
    EXPECT_TRUE(profile.count(QStringLiteral("updatedAt")));
}

TEST_F(LoginAfterSignInTest, OnlyAVerifiedAddressTakesOverTheGuestsInvitations)
{
    struct Case {
        const char* email;
        bool verified;
    };
    for (const Case& c : {Case{"verified@example.com", true}, Case{"unverified@example.com", false}}) {
        const QString email = QString::fromLatin1(c.email);
        SCOPED_TRACE(c.email);
        // Takes the part before the @, so the first case uses "group-verified" and the second
        // "group-unverified", and neither sees the other's members.
        const QString group = QStringLiteral("group-") + email.section(u'@', 0, 0);
        const QString uid = createAccount(email, c.verified);
        const QString guest = inviteGuest(email, group);
        LoginScreenState state(auth_);
        EXPECT_TRUE(signInThroughScreen(state, email));
        EXPECT_TRUE(exists(QStringLiteral("users/") + uid)) << "the profile is stamped either way";
        // The three checks turn together: for a verified address the account replaces the guest in
        // the group and the guest's profile goes; otherwise both stay as they were.
        EXPECT_EQ(members(group).contains(uid), c.verified);
        EXPECT_EQ(members(group).contains(guest), !c.verified);
        EXPECT_EQ(exists(QStringLiteral("users/") + guest), !c.verified);
        if (c.verified) {
            EXPECT_EQ(fields::string(read(QStringLiteral("users/") + uid), "displayName"), QStringLiteral("Invited Guest"));
        }
        signOut();
    }
}

TEST_F(LoginAfterSignInTest, AFailedLinkDoesNotUndoTheSignIn)
{
    const QString email = QStringLiteral("ada@example.com");
    createAccount(email, true);
    const QString guest = inviteGuest(email, QStringLiteral("flat"));
    LoginScreenState state(auth_);
    setReadsFail(true); // the linking's look-ups fail
    EXPECT_TRUE(signInThroughScreen(state, email));
    // Reads must work again before the last check, which looks the guest's profile up in the
    // store.
    setReadsFail(false);
    EXPECT_EQ(state.errorText(), std::nullopt);
    EXPECT_FALSE(state.busy());
    ASSERT_TRUE(auth_->currentUser());
    EXPECT_EQ(auth_->currentUser()->email, email);
    EXPECT_TRUE(exists(QStringLiteral("users/") + guest)) << "nothing was linked";
}
