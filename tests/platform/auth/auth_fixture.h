#pragma once

#include "platform/auth/local/local_auth.h"
#include "platform/secure_storage/local/local_secure_storage.h"

#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A temporary account store with a clock the test moves and the account
// e-mails collected instead of sent.
struct AuthFixture {
    QTemporaryDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::vector<platform::AccountMail> mails;
    std::shared_ptr<platform::LocalSecureStorage> secure = makeSecure();
    std::unique_ptr<platform::LocalAuth> auth = make();

    std::shared_ptr<platform::LocalSecureStorage> makeSecure()
    {
        platform::LocalSecureStorage::Options o;
        o.useKeychain = false;
        return std::make_shared<platform::LocalSecureStorage>(dir.path(), o);
    }

    platform::LocalAuth::Options options()
    {
        platform::LocalAuth::Options o;
        o.dataDirectory = dir.path();
        o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        o.secureStorage = secure;
        o.clock = [this] { return now; };
        o.mailSender = [this](platform::AccountMail mail) -> QCoro::Task<> {
            mails.push_back(std::move(mail));
            co_return;
        };
        return o;
    }

    std::unique_ptr<platform::LocalAuth> make() { return std::make_unique<platform::LocalAuth>(options()); }

    void advance(qint64 seconds) { now = now.addSecs(seconds); }

    // Runs what the service leaves for after its answer: a reset mail is
    // handed to the sender only then.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

