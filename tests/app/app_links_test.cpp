/*
 * Runs a whole App against a fake link source and checks what the user gets to see. The fixture
 * signs up an account and issues its mail code, FakeLinks supplies one link for the start and lets
 * the test emit more, and ShownToUser collects banners and dialogs. A start link has to be stored
 * before startApp, since the app asks for it as it starts.
 */
#include "app/app.h"
#include "app/features/auth/account_action_links.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/app/features/auth/shown_to_user.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_links_test {

using namespace orvello;
using platform::AccountActionLink;
using platform::AccountMail;
using testing_support::waitUntil;

namespace {

// Links as the desktop hands them over: one at start, more while running.
class FakeLinks : public platform::AppLinks {
public:
    std::optional<QUrl> initial;
    std::optional<QUrl> initialLink() const override { return initial; }
};

class AppLinksTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // In place before any app exists, so a banner raised by the start link is caught.
        shown_ = std::make_unique<ShownToUser>();
    }
    void TearDown() override
    {
        // The app goes while its recorder is still there; the loop then runs for 20 ms so that
        // deferred work can finish before the base fixture is torn down.
        app_.reset();
        shown_.reset();
        waitUntil([] { return false; }, 20);
        AppFixture::TearDown();
    }

    void startApp()
    {
        AppOptions options = AppOptions::defaults();
        options.links = links_;
        options.startLocationLookup = {}; // no outside lookups here
        app_ = std::make_unique<App>(std::move(options));
    }

    std::shared_ptr<FakeLinks> links_ = std::make_shared<FakeLinks>();
    std::unique_ptr<App> app_;
    std::unique_ptr<ShownToUser> shown_;
};

} // namespace

TEST_F(AppLinksTest, TheStartLinkAndLaterLinksAreOpened)
{
    signUp(QStringLiteral("ada@example.com"));
    testing_support::await(auth_->sendEmailVerification());
    const QString code = auth_->lastActionCodeForTesting(QStringLiteral("ada@example.com"), AccountMail::Kind::VerifyEmail);
    links_->initial = AccountActionLink{AccountMail::Kind::VerifyEmail, code}.toUrl();
    startApp();
    ASSERT_TRUE(waitUntil([this] { return shown_->banners.contains(kEmailVerifiedText); }));
    EXPECT_TRUE(auth_->currentUser()->emailVerified);

    // Malformed and foreign links change nothing; a reset link opens its
    // dialog.
    for (const char* text : {"orvello://auth/action?mode=bogus&oobCode=1", "orvello://", "orvello://pay?token=T"})
        emit links_->linkReceived(QUrl(QString::fromLatin1(text)));
    emit links_->linkReceived(AccountActionLink{AccountMail::Kind::ResetPassword, QStringLiteral("c0de")}.toUrl());
    ASSERT_TRUE(waitUntil([this] { return !shown_->asked.isEmpty(); }));
    // Runs the loop for 50 ms, giving a stray dialog or banner from the three bad links time to
    // turn up in the exact lists below.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(shown_->asked, QStringList{QStringLiteral("completeResetDialog")});
    EXPECT_EQ(shown_->banners, QStringList{kEmailVerifiedText});
}

} // namespace app_links_test
