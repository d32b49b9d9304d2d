/*
 * Sets up the platform the wizard tests run on. SetUp registers a local account service, app core
 * and HTTP client in the registry the base fixture provides, and points the location lookup at a
 * server inside the test. services() then hands the wizard the same account, theme and location
 * objects that the tests inspect. Tests steer the run through public members, such as mailFails
 * and ipService, and read the effects from mails, theme and the signed-in user.
 */
#pragma once

#include "app/features/auth/registration_wizard_screen.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/theme_service.h"
#include "platform/core/local/local_app_core.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/local_http_server.h"

#include <QDir>

#include <stdexcept>
#include <vector>

// The app's local platform, with an account service whose e-mails are
// collected (and can be made to fail), an IP-location service on 127.0.0.1
// and a theme service of the test's own.
class RegistrationWizardFixture : public AppFixture {
protected:
    void SetUp() override
    {
        // Has to run first: the directory, registry and clock value used below belong to the base
        // fixture.
        AppFixture::SetUp();
        const QString authDir = dir_.filePath(QStringLiteral("accounts"));
        QDir().mkpath(authDir);
        platform::LocalAuth::Options options;
        options.dataDirectory = authDir;
        options.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        options.clock = [this] { return now_; };
        // mailFails is read when a mail is sent, so one account service can fail a first attempt
        // and serve a second. A failed mail never reaches mails.
        options.mailSender = [this](platform::AccountMail mail) -> QCoro::Task<> {
            if (mailFails)
                throw platform::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The mail could not be sent."));
            mails.push_back(std::move(mail));
            co_return;
        };
        auth_ = std::make_shared<platform::LocalAuth>(options);
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);

        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), QStringLiteral("1.0.0+1"));
        core_->overrideSetting(orvello::LocationService::urlSettingKey(), ipService.address());
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        registry_.add<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp),
                                            std::make_shared<platform::QtHttpClient>());
        orvello::UserRepository::setSignInWaitForTesting(std::chrono::milliseconds(200));
    }

    // createGroup is copied here, so a test has to assign it before it opens a wizard. The theme
    // and location go as plain pointers to members, so the wizard must not outlive the fixture.
    orvello::RegistrationWizardServices services()
    {
        orvello::RegistrationWizardServices s;
        s.auth = auth_;
        s.theme = &theme;
        s.location = &location;
        s.createGroup = createGroup;
        return s;
    }

    // The country the IP service reports, with its currency.
    void answerLocation(const char* currency)
    {
        const QByteArray body = QByteArray(R"({"country_code":"FR","country_name":"France","currency":")") + currency + "\"}";
        // The body is captured by value because the handler runs after this call has returned.
        ipService.setHandler([body](const testing_support::LocalHttpServer::Request&) {
            return testing_support::LocalHttpServer::Reply::json(body);
        });
    }

    static QStringList allCodes()
    {
        QStringList codes;
        for (const orvello::Currency& c : orvello::builtInCurrencies())
            codes << c.code;
        return codes;
    }

    static docstore::Value field(const docstore::Map& map, const char* key)
    {
        // A missing key reads as a default value, so tests that must tell "not stored" from
        // "empty" use contains().
        const auto it = map.find(QString::fromLatin1(key));
        return it == map.end() ? docstore::Value() : it->second;
    }

    QString uid() const { return auth_->currentUser() ? auth_->currentUser()->uid : QString(); }

    static QString email() { return QStringLiteral("ada@example.com"); }
    static QString goodPassword() { return QStringLiteral("Analytical-Engine-1843"); }

    // Details that pass every check.
    static void fillDetails(orvello::RegistrationWizardScreenState& state)
    {
        // The padding checks the trimming: the tests expect "Ada Lovelace" and "020 7946 0000" to
        // be stored.
        state.setFullName(QStringLiteral("  Ada Lovelace "));
        state.setPhone(QStringLiteral(" 020 7946 0000 "));
        state.setEmail(QStringLiteral(" ") + email() + QStringLiteral(" "));
        state.setPassword(goodPassword());
        state.setConfirmPassword(goodPassword());
    }
    static void goTo(orvello::RegistrationWizardScreenState& state, orvello::RegistrationStep step)
    {
        // Only moves forward, and through next(), which stores nothing. A step that is not active
        // is never met, so the walk ends on the last step instead.
        while (state.currentStep() != step && state.stepIndex() + 1 < int(state.activeSteps().size()))
            state.next();
    }

    bool mailFails = false;
    std::vector<platform::AccountMail> mails;
    testing_support::LocalHttpServer ipService;
    std::shared_ptr<platform::LocalAppCore> core_;
    orvello::ThemeService theme;
    orvello::LocationService location;
    std::function<QCoro::Task<QString>(QString, orvello::GroupType, QString)> createGroup;
};
