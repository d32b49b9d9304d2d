/*
 * Passes the links of verification and reset mails to openAccountActionLink() and checks what the
 * user is shown and what changes in the account. A mail has to be sent first, because code() reads
 * the last code issued for the address. ShownToUser collects banners and dialogs, and its answer
 * callback plays the person at the dialog, so it is set before the link is opened. A link of a
 * known kind yields true even when its code is wrong, while other links yield false and show
 * nothing.
 */
#include "app/features/auth/account_action_links.h"
#include "app/features/auth/password_reset_dialog.h"
#include "app/shared/services/store_access.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/app/features/auth/shown_to_user.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orvello;
using platform::AccountActionLink;
using platform::AccountMail;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
// Contains an uppercase letter, which the dialog insists on.
const QString kNewPassword = QStringLiteral("A-new-password-2");

// The app's services on a temporary folder; one account, signed in; the
// banners shown and the dialogs asked for are collected.
class AccountActionLinksTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp(kEmail).uid;
        shown_ = std::make_unique<ShownToUser>();
    }
    void TearDown() override
    {
        // Stops collecting before the base class takes the app's services down.
        shown_.reset();
        AppFixture::TearDown();
    }

    QString code(AccountMail::Kind kind) const { return auth_->lastActionCodeForTesting(kEmail, kind); }
    // Built by AccountActionLink itself, so these links follow the format the app writes.
    static QUrl link(AccountMail::Kind kind, const QString& code) { return AccountActionLink{kind, code}.toUrl(); }

    QString uid_;
    std::unique_ptr<ShownToUser> shown_;
};

// Fills the new-password dialog and presses "Set password".
void submit(AppDialog& dialog, const QString& code, const QString& password)
{
    // A null code leaves the field as the link filled it. An empty string that is not null would
    // overwrite it.
    if (!code.isNull())
        dialog.findChild<QLineEdit*>(QStringLiteral("resetCodeField"))->setText(code);
    dialog.findChild<QLineEdit*>(QStringLiteral("newPasswordField"))->setText(password);
    dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
}

// Empty while no error is shown. isHidden() asks about the label itself, so the result does not
// depend on the dialog being on screen.
QString errorOf(AppDialog& dialog)
{
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("resetError"));
    return error->isHidden() ? QString() : error->text();
}

} // namespace

TEST_F(AccountActionLinksTest, AVerifyLinkVerifiesTheAddressAndTakesOverInvitations)
{
    // Stands for an invitation: a guest with Ada's address who is already a member of the group,
    // next to bob.
    const QString guest = await(UserRepository().createGuestUser(kEmail, QStringLiteral("flat"), QStringLiteral("Ada")));
    put(QStringLiteral("groups/flat"),
        fieldsOf(QStringLiteral("name"), QStringLiteral("Flat"), QStringLiteral("members"),
                         docstore::Array{docstore::Value(QStringLiteral("bob")), docstore::Value(guest)}));
    await(auth_->sendEmailVerification());
    ASSERT_FALSE(auth_->currentUser()->emailVerified);

    EXPECT_TRUE(await(openAccountActionLink(link(AccountMail::Kind::VerifyEmail, code(AccountMail::Kind::VerifyEmail)))));
    EXPECT_EQ(shown_->banners, QStringList{kEmailVerifiedText});
    EXPECT_TRUE(auth_->currentUser()->emailVerified);
    EXPECT_FALSE(exists(QStringLiteral("users/") + guest)) << "the guest was linked to the account";
    const docstore::Map group = read(QStringLiteral("groups/flat"));
    const docstore::Array* members = fields::optArray(group, "members");
    ASSERT_NE(members, nullptr);
    // The group now lists the account's own uid, and the guest's document is gone.
    EXPECT_NE(std::find(members->begin(), members->end(), docstore::Value(uid_)), members->end());
    EXPECT_TRUE(shown_->asked.isEmpty());
}

TEST_F(AccountActionLinksTest, AWrongVerifyCodeSaysSoAndVerifiesNothing)
{
    await(auth_->sendEmailVerification());
    // Still true: the link was recognised and dealt with, even though its code was refused.
    EXPECT_TRUE(await(openAccountActionLink(link(AccountMail::Kind::VerifyEmail, QStringLiteral("not-the-code")))));
    EXPECT_EQ(shown_->banners, QStringList{QStringLiteral("The code is invalid. It may be malformed, expired or already used.")});
    EXPECT_FALSE(auth_->currentUser()->emailVerified);
}

TEST_F(AccountActionLinksTest, AResetLinkOpensTheNewPasswordDialogWithItsCode)
{
    // Signed out first, so that the sign-in at the end depends on the new password.
    signOut();
    await(auth_->sendPasswordResetEmail(kEmail));
    const QString sent = code(AccountMail::Kind::ResetPassword);
    QString prefilled;
    QString weakError;
    // Runs while openAccountActionLink() is being awaited, so the local variables captured by
    // reference are still alive.
    shown_->answer = [&](AppDialog& dialog) {
        prefilled = dialog.findChild<QLineEdit*>(QStringLiteral("resetCodeField"))->text();
        // The rule of a new account's password holds here too.
        submit(dialog, QString(), QStringLiteral("alllowercase-1"));
        // Can be read straight after the click, because this rule is checked before the service is
        // asked. The dialog stays open, and the second submit uses the same one.
        weakError = errorOf(dialog);
        submit(dialog, QString(), kNewPassword);
    };
    EXPECT_TRUE(await(openAccountActionLink(link(AccountMail::Kind::ResetPassword, sent))));
    EXPECT_EQ(shown_->asked, QStringList{QStringLiteral("completeResetDialog")});
    EXPECT_EQ(prefilled, sent);
    EXPECT_EQ(weakError, QStringLiteral("Password must include an uppercase letter"));
    EXPECT_EQ(shown_->banners, QStringList{kPasswordChangedText});
    // The real proof of the change: the new password signs in.
    await(auth_->signInWithEmailAndPassword(kEmail, kNewPassword));
    EXPECT_TRUE(auth_->currentUser());
}

TEST_F(AccountActionLinksTest, AWrongResetCodeKeepsTheDialogOpenAndThePasswordUnchanged)
{
    signOut();
    await(auth_->sendPasswordResetEmail(kEmail));
    QString shown;
    shown_->answer = [&](AppDialog& dialog) {
        // Overwrites the "abc" that the link put into the field.
        submit(dialog, QStringLiteral("not-the-code"), kNewPassword);
        // The service answers later; the person reads the message and gives up.
        auto* poll = new QTimer(&dialog);
        // Polls because the refusal arrives through the event loop. An empty text means no answer
        // yet; once there is one, dismiss() closes the dialog and lets the awaited call finish.
        // The timer is a child of the dialog and goes away with it.
        QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &shown] {
            shown = errorOf(dialog);
            if (!shown.isEmpty())
                dialog.dismiss();
        });
        poll->start(10);
    };
    EXPECT_TRUE(await(openAccountActionLink(link(AccountMail::Kind::ResetPassword, QStringLiteral("abc")))));
    EXPECT_EQ(shown, QStringLiteral("The code is invalid. It may be malformed, expired or already used."));
    EXPECT_TRUE(shown_->banners.isEmpty());
    // Signs in with the account's first password, which the refused code must not have changed.
    await(auth_->signInWithEmailAndPassword(kEmail, password()));
    EXPECT_TRUE(auth_->currentUser()) << "the old password still works";
}

TEST_F(AccountActionLinksTest, OtherAndMalformedLinksAreLeftAlone)
{
    // Each entry falls short in some way: no code, a code that is only a space, an unknown mode,
    // another path, another scheme, a payment link, text that is no URL, and nothing at all.
    const QStringList links = {
        QStringLiteral("orvello://auth/action?mode=verifyEmail"),
        QStringLiteral("orvello://auth/action?mode=resetPassword&oobCode=%20"),
        QStringLiteral("orvello://auth/action?mode=signIn&oobCode=abc"),
        QStringLiteral("orvello://auth/elsewhere?mode=verifyEmail&oobCode=abc"),
        QStringLiteral("https://example.com/auth/action?mode=verifyEmail&oobCode=abc"),
        QStringLiteral("orvello://pay?paypalReturn=true&token=T1"),
        QStringLiteral("::not a link::"),
        QString(),
    };
    for (const QString& text : links) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(await(openAccountActionLink(QUrl(text))));
    }
    EXPECT_TRUE(shown_->asked.isEmpty());
    EXPECT_TRUE(shown_->banners.isEmpty());
    // SetUp left the account signed in, so currentUser() can be read here.
    EXPECT_FALSE(auth_->currentUser()->emailVerified);
}
