#pragma once

// Two-factor and account-action tests: the local platform of AppFixture, a
// window for banners, and the app's dialogs answered in order by the test.

#include "app/features/profile/two_factor_setup_state.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/auth/local/totp.h"
#include "tests/support/app_fixture.h"

#include <QLineEdit>
#include <QWidget>

#include <deque>
#include <functional>

class SecurityTest : public AppFixture {
protected:
    using Answer = std::function<void(orvello::AppDialog&)>;

    void SetUp() override
    {
        AppFixture::SetUp();
        orvello::BannerQueue::instance().attach(&window_);
        QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown, &window_,
            [this](const QString& text) { banners_ << text; });
        orvello::setAppDialogResponder([this](orvello::AppDialog& dialog) {
            asked_ << dialog.title();
            if (answers_.empty()) {
                dialog.dismiss();
                return;
            }
            const Answer next = answers_.front();
            answers_.pop_front();
            next(dialog);
        });
    }

    void TearDown() override
    {
        orvello::setAppDialogResponder({});
        orvello::BannerQueue::instance().clear();
        orvello::BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    std::shared_ptr<platform::Auth> auth() const { return auth_; }

    void answer(Answer a) { answers_.push_back(std::move(a)); }
    static Answer press(bool confirm)
    {
        return [confirm](orvello::AppDialog& d) { d.finishWith(confirm); };
    }
    static Answer type(QString text)
    {
        return [text](orvello::AppDialog& d) { d.finishWith(text); };
    }
    static Answer cancel()
    {
        return [](orvello::AppDialog& d) { d.dismiss(); };
    }

    // The banners shown since the last call; the next one then shows at
    // once rather than after this one's time.
    QStringList takeBanners()
    {
        const QStringList out = banners_;
        banners_.clear();
        orvello::BannerQueue::instance().clear();
        return out;
    }

    void advance(int seconds) { now_ = now_.addSecs(seconds); }
    QString codeNow(const QByteArray& secret) const { return platform::totp::code(secret, now_.toSecsSinceEpoch()); }

    // Enrols an authenticator app on the signed-in account through the
    // screen's state; its raw secret.
    QByteArray enrol()
    {
        orvello::TwoFactorSetupState state(auth());
        testing_support::await(state.startEnrolment());
        const QByteArray secret = platform::totp::base32Decode(state.secretKeyForTesting()).value_or(QByteArray());
        testing_support::await(state.confirmCode(codeNow(secret)));
        EXPECT_TRUE(state.totpEnrolled());
        takeBanners();
        // A code is taken once: the next one belongs to the next step.
        advance(30);
        return secret;
    }

    QWidget window_;
    QStringList banners_;
    QStringList asked_;
    std::deque<Answer> answers_;
};
