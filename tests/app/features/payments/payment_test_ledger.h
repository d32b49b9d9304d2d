/*
 * Gives the payment tests their accounts, group, window and sample data. SetUp signs the members
 * up, builds the group and routes every banner into a list; TearDown releases the process-wide
 * hooks before the window goes. A test usually starts from ledger(), adds its own expenses and
 * payments, and passes a callback that counts in reloads_.
 */
#pragma once

// A group of three on the test store (Alice signed in and its creator, Bob
// and Carol members) and the ledger the payment sheets are handed.

#include "app/features/payments/services/payment_service.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>

class PaymentTestBase : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(QStringLiteral("bob@example.org")).uid;
        carol_ = signUp(QStringLiteral("carol@example.org")).uid;
        // Signing up also signs in, so Alice comes last: she then creates the group and is the
        // current user when the test starts.
        alice_ = signUp(QStringLiteral("alice@example.org")).uid;
        group_ = testing_support::await(groups_.createGroup(QStringLiteral("Flat"), orvello::GroupType::home));
        testing_support::await(groups_.addMember(group_, bob_));
        testing_support::await(groups_.addMember(group_, carol_));
        window_.resize(800, 900);
        window_.show();
        orvello::BannerQueue::instance().attach(&window_);
        // The queue outlives each test. With window_ as the context object, the connection ends
        // when the window is destroyed.
        QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown, &window_,
            [this](const QString& t) {
                banners_ << t;
                // Each banner stays up for seconds; the next would wait.
                QTimer::singleShot(0, &window_, [] { orvello::BannerQueue::instance().hideCurrent(); });
            });
    }
    void TearDown() override
    {
        // The responder may refer to locals of the finished test, and the queue points at this
        // window; both outlive the fixture, so they are released here.
        orvello::setAppDialogResponder({});
        orvello::BannerQueue::instance().clear();
        orvello::BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // The banners shown so far, once the queue has shown them all.
    QStringList& banners()
    {
        // The wait is bounded and its result ignored, so a stuck queue yields the banners so far.
        // The list is returned by reference, which lets a test clear it.
        testing_support::waitUntil([] {
            return !orvello::BannerQueue::instance().current() && orvello::BannerQueue::instance().waitingCount() == 0;
        }, 1000);
        return banners_;
    }

    static orvello::User member(const QString& id, const QString& name, const QString& email)
    {
        orvello::User u(id, email, email.toLower());
        // An empty name leaves displayName unset, which is how Carol becomes the member known only
        // by her email.
        if (!name.isEmpty())
            u.displayName = name;
        return u;
    }
    // The month must be 1 to 12 for the date to be valid.
    static orvello::Expense expense(const QString& id, const QString& paidBy, double total, int month)
    {
        orvello::Expense e(id, QStringLiteral("g"), id, total, paidBy, QDateTime(QDate(2026, month, 1), QTime(9, 0)));
        e.currencyCode = QStringLiteral("GBP");
        return e;
    }

    // Expenses, splits and payments stay empty for the test to fill. Call it after SetUp, which
    // sets the ids used here.
    orvello::PaymentLedger ledger() const
    {
        orvello::PaymentLedger l;
        l.groupId = group_;
        l.displayCurrency = QStringLiteral("GBP");
        l.symbol = QStringLiteral("£");
        l.paymentFallbackCurrency = QStringLiteral("GBP");
        l.members = {member(alice_, QStringLiteral("Alice"), QStringLiteral("alice@example.org")),
            member(bob_, QStringLiteral("Bob"), QStringLiteral("bob@example.org")),
            member(carol_, QString(), QStringLiteral("carol@example.org"))};
        l.names = {{alice_, QStringLiteral("Alice")}, {bob_, QStringLiteral("Bob")},
            {carol_, QStringLiteral("carol@example.org")}};
        l.me = alice_;
        return l;
    }

    // Encodes a small real picture, so code that decodes the receipt has something to work on.
    static QByteArray pngBytes()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    std::vector<orvello::Payment> storedPayments()
    {
        // The temporary repository lives until the whole expression ends, and await returns only
        // when the read is done.
        return testing_support::await(orvello::FirestorePaymentRepository().getPayments(group_));
    }

    // The text must match exactly: the result is null otherwise, and callers click it straight
    // away.
    static QPushButton* buttonNamed(orvello::AppDialog& dialog, const QString& text)
    {
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    orvello::GroupRepository groups_;
    QString alice_, bob_, carol_, group_;
    QWidget window_;
    QStringList banners_;
    int reloads_ = 0;
};
