/*
 * Checks a password change from its form rules to its effect on the account. The rules are tested
 * as a plain table without a fixture. The other tests sign up an account, queue the dialog answers
 * and only then start the change, because the responder hands out one answer per opened dialog and
 * dismisses a dialog that finds the queue empty. The outcome is read from outside: the busy calls,
 * the banners, the documents in the mail collection and new sign-ins with the old and the new
 * password.
 */
#include "security_fixture.h"

#include "app/features/profile/account_actions.h"
#include "app/features/profile/password_change_dialog.h"

#include <QLabel>
#include <QPushButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace account_actions_password_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kNewPassword = QStringLiteral("Brand-new-pass 7");

// Several rows break more than one rule, so they pin the order: empty fields, then the match, then
// length, uppercase, lowercase, digit and special character. "short" against "other" is both too
// short and different, and the difference is what gets reported.
TEST(PasswordChangeChecks, TheFirstFailedCheckIsReportedInOrder)
{
    const struct {
        const char* current;
        const char* next;
        const char* confirmation;
        // No value means that the input passes every check. The length limit is tested from both
        // sides: "Abcdefg-1" has 9 characters and fails, "Abcdefgh 1" has exactly 10 and passes.
        std::optional<QString> expected;
    } cases[] = {
        {"", "Valid-pass-10", "Valid-pass-10", "Please fill in all fields"},
        {"old", "", "", "Please fill in all fields"},
        {"old", "Valid-pass-10", "", "Please fill in all fields"},
        {" ", " ", " ", "Password must be at least 10 characters"}, // blanks count as text
        {"old", "short", "other", "New passwords do not match"},  // before any rule
        {"old", "Valid-pass-10", "valid-pass-10", "New passwords do not match"},
        {"old", "Abcdefg-1", "Abcdefg-1", "Password must be at least 10 characters"},
        {"old", "abcdefgh-12", "abcdefgh-12", "Password must include an uppercase letter"},
        {"old", "ABCDEFGH-12", "ABCDEFGH-12", "Password must include a lowercase letter"},
        {"old", "Abcdefghij-", "Abcdefghij-", "Password must include a number"},
        {"old", "Abcdefghi1", "Abcdefghi1", "Password must include a special character"},
        {"old", "Abcdefgh 1", "Abcdefgh 1", std::nullopt}, // a space is a special character
        {"old", "Valid-pass-10", "Valid-pass-10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkPasswordChange(c.current, c.next, c.confirmation), c.expected)
            << c.current << " / " << c.next << " / " << c.confirmation;
}

class PasswordChangeTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        signUp(kEmail);
        // The window owns the screen as its Qt parent, so the tests must not delete it.
        screen_ = new QWidget(&window_);
    }

    // Fills the dialog and presses "Change"; the dialog stays open while a
    // check fails, so the test answers the message it shows by fixing it.
    static Answer fill(QString current, QString next, QString confirmation, QStringList* shownErrors = nullptr)
    {
        // The answer runs later, when the dialog opens, so it captures copies of the texts. Only
        // the pointer to the error list is shared, and that list must outlive the change.
        return [=](AppDialog& d) {
            auto* dialog = qobject_cast<PasswordChangeDialog*>(&d);
            ASSERT_NE(dialog, nullptr);
            dialog->field(PasswordChangeDialog::current)->setText(current);
            dialog->field(PasswordChangeDialog::newPassword)->setText(next);
            dialog->field(PasswordChangeDialog::confirmation)->setText(confirmation);
            dialog->findChild<QPushButton*>("changeButton")->click();
            // Without an error list there is no second try. The repair only makes the confirmation
            // equal to the new password, so it cures a mismatch but not a password that breaks
            // another rule.
            if (shownErrors && dialog->errorText()) {
                *shownErrors << dialog->findChild<QLabel*>("passwordChangeError")->text();
                // Fixed and sent again.
                dialog->field(PasswordChangeDialog::confirmation)->setText(next);
                dialog->findChild<QPushButton*>("changeButton")->click();
            }
        };
    }

    // Each call of the busy callback is appended, so the list shows order as well as number:
    // {true, false} is one start followed by one end. The list must live until the task has been
    // awaited.
    QCoro::Task<> change(QList<bool>* busy)
    {
        co_await account_actions::changePassword(screen_, [busy](bool on) { *busy << on; });
    }

    qsizetype mails() { return await(store().collection(QStringLiteral("mail")).get()).size(); }

    QWidget* screen_ = nullptr;
};

// The first press fails on the confirmation, which the answer repairs; the second press gets past
// the checks and is refused for the wrong current password.
TEST_F(PasswordChangeTest, AWrongCurrentPasswordChangesNothing)
{
    QList<bool> busy;
    QStringList errors;
    answer(fill(QStringLiteral("not my password"), kNewPassword, QStringLiteral("mismatch"), &errors));
    await(change(&busy));
    EXPECT_EQ(errors, QStringList{"New passwords do not match"});
    // A single busy span for two presses: the failed check in the dialog did not start one of its
    // own.
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(takeBanners(), QStringList{"The email address or password is incorrect."});
    EXPECT_EQ(mails(), 0);
    // Signing out first means the next sign-ins test the stored credentials, not the session that
    // is still open.
    signOut();
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kEmail, kNewPassword)), "invalid-credential");
    EXPECT_NO_THROW(signIn(kEmail));
}

TEST_F(PasswordChangeTest, TheRightPasswordSetsTheNewOneAndQueuesTheNotice)
{
    QList<bool> busy;
    answer(fill(password(), kNewPassword, kNewPassword));
    await(change(&busy));
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(takeBanners(), QStringList{"Password changed successfully"});
    // The notice is polled for, as it may be stored after the change itself has finished. The
    // assertion stops the test here, because the first mail document is read below.
    ASSERT_TRUE(waitUntil([&] { return mails() == 1; }));
    const docstore::QuerySnapshot mail = await(store().collection(QStringLiteral("mail")).get());
    EXPECT_EQ(strings(mail.docs()[0].get("to")), QStringList{kEmail});
    signOut();
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kEmail, password())), "invalid-credential");
    EXPECT_EQ(await(auth_->signInWithEmailAndPassword(kEmail, kNewPassword)).email, kEmail);
}

TEST_F(PasswordChangeTest, CancellingTheDialogLeavesEverythingAsItWas)
{
    QList<bool> busy;
    answer(cancel());
    await(change(&busy));
    // A cancelled dialog must not touch the busy callback at all, not even with a true and false
    // pair.
    EXPECT_TRUE(busy.isEmpty());
    EXPECT_TRUE(takeBanners().isEmpty());
    EXPECT_EQ(asked_, QStringList{"Change Password"});
}

TEST_F(PasswordChangeTest, TheEyeShowsAndHidesEachFieldOnItsOwn)
{
    answer([](AppDialog& d) {
        auto& dialog = static_cast<PasswordChangeDialog&>(d);
        for (auto f : {PasswordChangeDialog::current, PasswordChangeDialog::newPassword, PasswordChangeDialog::confirmation})
            EXPECT_EQ(dialog.field(f)->echoMode(), QLineEdit::Password);
        // The field's first action is the eye. It is triggered as a click would do, and the way
        // back goes through toggleShown, so both routes are covered.
        dialog.field(PasswordChangeDialog::newPassword)->actions().first()->trigger();
        EXPECT_EQ(dialog.field(PasswordChangeDialog::newPassword)->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(dialog.field(PasswordChangeDialog::current)->echoMode(), QLineEdit::Password);
        dialog.toggleShown(PasswordChangeDialog::newPassword);
        EXPECT_EQ(dialog.field(PasswordChangeDialog::newPassword)->echoMode(), QLineEdit::Password);
        // The fields are still empty, so dismissing the dialog is what lets the awaited change
        // end.
        d.dismiss();
    });
    QList<bool> busy;
    await(change(&busy));
    EXPECT_TRUE(busy.isEmpty());
}

TEST_F(PasswordChangeTest, AnAccountWithAnAuthenticatorAppProvesItsCodeBeforeThePasswordChanges)
{
    const QByteArray secret = enrol();
    const QString right = codeNow(secret);
    // The fallback covers the case in which the real code happens to be 000000, so the wrong code
    // always differs from it.
    const QString wrong = right == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");

    QList<bool> busy;
    answer(fill(password(), kNewPassword, kNewPassword));
    // Answers are used in the order they were queued: the first goes to the password dialog, this
    // one to the code question.
    answer(type(wrong));
    await(change(&busy));
    EXPECT_EQ(asked_, QStringList({"Change Password", "Two-Factor Verification"}));
    EXPECT_EQ(busy, QList<bool>({true, false}));
    const QStringList refused = takeBanners();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_NE(refused[0], "Password changed successfully");
    EXPECT_EQ(mails(), 0);

    // The old password still proves the account, so the refusal changed nothing.
    busy.clear();
    // The titles add up over the whole test, so they are cleared to compare the second attempt
    // alone.
    asked_.clear();
    answer(fill(password(), kNewPassword, kNewPassword));
    // The code computed at the start still fits, because the test clock has not moved since.
    answer(type(right));
    await(change(&busy));
    EXPECT_EQ(asked_, QStringList({"Change Password", "Two-Factor Verification"}));
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(takeBanners(), QStringList{"Password changed successfully"});
    signOut();
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kEmail, password())), "invalid-credential");
    // A different error from the one for the old password: the new password is accepted, and the
    // sign-in stops only at the second factor.
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kEmail, kNewPassword)), "multi-factor-auth-required");
}

} // namespace

} // namespace account_actions_password_test
