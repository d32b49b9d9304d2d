/*
 * Checks when an e-mail address counts as verified, and how the banner that asks for verification
 * behaves. The rule is tested on its own with a table; the rest runs on a fixture where Ana is
 * signed in, unverified, and a guest profile still holds her place in Bob's group. Clicks on the
 * banner go through click(), which waits for the action to end, and the outcome is read from the
 * messages, the `verified` signal and the store. Verification has a second effect that the tests
 * follow throughout: the guest profile disappears and Ana's own account takes its place among the
 * members.
 */
#include "app/features/groups/widgets/email_verification_banner.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"
#include "platform/mail/local/local_mail_worker.h"

#include "tests/support/app_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

TEST(EmailVerification, AGoogleSignInOrAVerifiedFlagCounts)
{
    struct Case {
        const char* what;
        bool signedIn;
        bool flag;
        QStringList providers;
        bool counts;
    };
    const Case cases[] = {
        {"nobody signed in", false, false, {}, true},
        {"password, unverified", true, false, {QStringLiteral("password")}, false},
        {"password, verified", true, true, {QStringLiteral("password")}, true},
        {"google, flag off", true, false, {QStringLiteral("password"), QStringLiteral("google.com")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Left empty for "nobody signed in", which counts as verified because there is no address
        // to ask about.
        std::optional<platform::AuthUser> user;
        if (c.signedIn) {
            user.emplace();
            user->uid = QStringLiteral("u1");
            user->emailVerified = c.flag;
            user->providers = c.providers;
        }
        EXPECT_EQ(EmailVerification::countsAsVerified(user), c.counts);
    }
}

// Bob invited Ana by e-mail before she had an account: a guest profile
// holds her place in his group. Ana has now signed up, unverified. The
// account e-mails go through the mail worker's `mail` collection, as in the
// embedded app.
class EmailVerificationBannerTest : public AppFixture {
protected:
    static constexpr const char* kAna = "ana@example.org";

    void SetUp() override
    {
        AppFixture::SetUp();
        // Set before the sign-ups, so that account mail sent from then on lands in the store,
        // where mailTo() can find it.
        auth_->setMailSender(platform::LocalMailWorker::accountMailSender(store_));
        bob_ = signUp(QStringLiteral("bob@example.org")).uid;
        // Bob is needed only for his uid. He is signed out so that Ana's sign-up, the last step on
        // the accounts, leaves her as the current user.
        signOut();
        put(QStringLiteral("users/guestAna"),
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Ana (invited)"), QStringLiteral("email"),
                QString::fromLatin1(kAna), QStringLiteral("emailNormalised"), QString::fromLatin1(kAna),
                QStringLiteral("isPending"), true, QStringLiteral("invitedToGroups"),
                docstore::Array{docstore::Value(QStringLiteral("flat"))}));
        // The guest's id stands in the members where Ana's uid is expected after linking.
        put(QStringLiteral("groups/flat"),
            fieldsOf(QStringLiteral("name"), QStringLiteral("Flat"), QStringLiteral("members"),
                docstore::Array{docstore::Value(bob_), docstore::Value(QStringLiteral("guestAna"))},
                QStringLiteral("admins"), docstore::Array{docstore::Value(bob_)}));
        ana_ = signUp(QString::fromLatin1(kAna)).uid;
        BannerQueue::instance().attach(&window_);
    }
    void TearDown() override
    {
        // The banner goes before the base fixture takes down what it works with, and the queue is
        // detached before window_ is destroyed.
        delete banner_;
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    void open()
    {
        banner_ = new EmailVerificationBanner(nullptr, &window_);
        // The spy and the message connection are in place before a test can click, so that no
        // outcome is missed.
        verified_ = std::make_unique<QSignalSpy>(banner_.data(), &EmailVerificationBanner::verified);
        // What the banner hands the queue, which shows one message at a time.
        QObject::connect(&banner_->state(), &EmailVerificationBannerState::message, &window_,
            [this](const QString& t) { banners_ << t; });
        window_.resize(480, 160);
        banner_->resize(480, 160);
        window_.show();
    }
    // Waits for the action that a click started to end.
    void click(QPushButton* button)
    {
        // Asks whether the button would show within the banner, which doesn't depend on the window
        // being on screen.
        ASSERT_TRUE(button && button->isVisibleTo(banner_));
        // Counted before the click: an action that ends at once may already have added its message
        // when mouseClick returns.
        const qsizetype before = banners_.size();
        QTest::mouseClick(button, Qt::LeftButton);
        // Not being busy is also true before an action has started, so a new message or a
        // `verified` signal is required as well.
        ASSERT_TRUE(waitUntil([&] { return !banner_->state().busy() && (banners_.size() > before || verified_->size() > 0); }));
    }
    std::vector<docstore::DocumentSnapshot> mailTo(const QString& address)
    {
        std::vector<docstore::DocumentSnapshot> out;
        const docstore::QuerySnapshot all = await(store().collection(QStringLiteral("mail")).get());
        for (const docstore::DocumentSnapshot& doc : all.docs()) {
            // The recipient list has to be exactly this one address; mail that also goes to others
            // is not counted.
            if (strings(doc.get(QStringLiteral("to"))) == QStringList{address})
                out.push_back(doc);
        }
        return out;
    }
    // Asks the auth service for the code directly, so a test can compare it with what the mail
    // contains.
    QString lastCode() const
    {
        return auth_->lastActionCodeForTesting(QString::fromLatin1(kAna), platform::AccountMail::Kind::VerifyEmail);
    }
    // Both halves of linking: the guest profile is gone, and the members are exactly Bob and Ana.
    // A leftover guest id or a double entry fails the comparison.
    bool guestLinked()
    {
        return !exists(QStringLiteral("users/guestAna"))
            && strings(read(QStringLiteral("groups/flat"))[QStringLiteral("members")]) == (QStringList{bob_, ana_});
    }

    QString bob_;
    QString ana_;
    QWidget window_;
    QPointer<EmailVerificationBanner> banner_;
    std::unique_ptr<QSignalSpy> verified_;
    QStringList banners_;
};

TEST_F(EmailVerificationBannerTest, ResendQueuesTheVerificationMailAndTheCodeInItVerifiesAndLinks)
{
    open();
    EXPECT_FALSE(EmailVerification().isEmailVerified());
    EXPECT_TRUE(banner_->resendButton()->isVisible());
    EXPECT_TRUE(banner_->doneButton()->isVisible());
    EXPECT_FALSE(banner_->spinner()->isVisible());
    // Signing up may have sent mail already, so the resend is measured as one more than this
    // count.
    const std::size_t sentAtSignUp = mailTo(QString::fromLatin1(kAna)).size();

    click(banner_->resendButton());
    EXPECT_EQ(banners_.last(), kVerificationSentText);
    // The message is checked twice, as the banner's signal and as what the queue really shows. The
    // assertion guards the pointer used next.
    ASSERT_TRUE(BannerQueue::instance().current());
    EXPECT_EQ(BannerQueue::instance().current()->text(), kVerificationSentText);
    const auto mails = mailTo(QString::fromLatin1(kAna));
    ASSERT_EQ(mails.size(), sentAtSignUp + 1);
    EXPECT_TRUE(mails.back().get(QStringLiteral("message.text")).toString().contains(lastCode()));

    // "Done" before the code is used: nothing linked, the banner stays.
    click(banner_->doneButton());
    EXPECT_EQ(banners_.last(), kNotYetVerifiedText);
    EXPECT_EQ(verified_->size(), 0);
    EXPECT_TRUE(exists(QStringLiteral("users/guestAna")));

    // A wrong code is refused with the service's reason.
    banner_->codeField()->setText(QStringLiteral("not-the-code"));
    click(banner_->doneButton());
    EXPECT_TRUE(banners_.last().startsWith(kCodeRefusedPrefix)) << banners_.last().toStdString();
    EXPECT_EQ(verified_->size(), 0);

    // The code from the mail, pasted with stray blanks: all of it shows, the
    // button says it verifies it, and the outcome is confirmed.
    QLineEdit* field = banner_->codeField();
    // The blanks must not count as part of the code: with two before it and one after, it still
    // has to be accepted.
    field->setText(QStringLiteral("  ") + lastCode() + QStringLiteral(" "));
    EXPECT_EQ(banner_->doneButton()->text(), kVerifyCodeText);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 40, field->width())
        << "the whole code shows beside the clear button";
    click(banner_->doneButton());
    // No further wait is needed: click() returned after the action had ended, and by then the flag
    // is set and the guest is linked.
    ASSERT_EQ(verified_->size(), 1);
    EXPECT_EQ(banners_.last(), kAddressVerifiedText);
    EXPECT_TRUE(auth_->currentUser()->emailVerified);
    EXPECT_TRUE(guestLinked());
    // The button's text follows the field: with text in it the button offers to verify the code,
    // without any it goes back to "done".
    field->clear();
    EXPECT_EQ(banner_->doneButton()->text(), kVerificationDoneText);
}

TEST_F(EmailVerificationBannerTest, ResendFailuresSayWhatHappened)
{
    struct Case {
        const char* what;
        // Thrown from inside the mail sender, so the error takes the same way to the banner as a
        // real failure to send. An AuthError's code, here "internal", appears in the message but
        // its own text, "boom", does not. A StoreError gets the general text.
        std::function<void()> fail;
        QString text;
    };
    const Case cases[] = {
        {"rate-limited",
            [] { throw platform::AuthError(QStringLiteral("too-many-requests"), QStringLiteral("slow down")); },
            kTooManyAttemptsText},
        {"another refusal", [] { throw platform::AuthError(QStringLiteral("internal"), QStringLiteral("boom")); },
            QStringLiteral("Could not send (internal) — try again shortly.")},
        {"no mail store", [] { throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached")); },
            kCouldNotSendText},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::function<void()> fail = c.fail;
        // The co_return makes this a coroutine, so the exception reaches the caller when the task
        // is awaited and not at the call itself. The function is captured by value because the
        // sender stays installed after this pass of the loop.
        auth_->setMailSender([fail](platform::AccountMail) -> QCoro::Task<> {
            fail();
            co_return;
        });
        click(banner_->resendButton());
        EXPECT_EQ(banners_.last(), c.text);
        EXPECT_TRUE(banner_->resendButton()->isVisible()) << "the buttons come back";
    }

    // Signed out, nothing is asked of the service.
    signOut();
    click(banner_->resendButton());
    EXPECT_EQ(banners_.last(), kCouldNotSendText);
    // countsAsVerified() is true for nobody, yet the banner must not take being signed out for
    // success: it reports "not yet" and emits nothing.
    click(banner_->doneButton());
    EXPECT_EQ(banners_.last(), kNotYetVerifiedText);
    EXPECT_EQ(verified_->size(), 0);
}

TEST_F(EmailVerificationBannerTest, AnAddressVerifiedMeanwhileIsPickedUpByTheRefreshAndByTheBanner)
{
    // Verified elsewhere (the e-mail's link): the account the app holds
    // still says unverified until it is reloaded.
    open();
    await(auth_->sendEmailVerification());
    // Read right after sending, while it is the latest code for this address.
    const QString code = lastCode();

    // Three outcomes are told apart: no value means that the callback never ran, otherwise it
    // holds what the callback was given.
    std::optional<bool> known;
    await(EmailVerification().refreshAuthAndLink([&](bool verified) { known = verified; }));
    EXPECT_EQ(known, std::optional<bool>(false));
    EXPECT_FALSE(guestLinked());

    // The link applied in the running app hides the open banner at once.
    await(auth_->applyActionCode(code));
    // No button is clicked here; the banner has to notice the change by itself.
    ASSERT_TRUE(waitUntil([&] { return verified_->size() == 1; }));

    // Emptied first, so that a value from the earlier call can't pass for a new one.
    known.reset();
    await(EmailVerification().refreshAuthAndLink([&](bool verified) { known = verified; }));
    EXPECT_EQ(known, std::optional<bool>(true));
    EXPECT_TRUE(guestLinked());

    // Nobody signed in: nothing to tell.
    signOut();
    known.reset();
    await(EmailVerification().refreshAuthAndLink([&](bool verified) { known = verified; }));
    EXPECT_FALSE(known);
}

} // namespace
