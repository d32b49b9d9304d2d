/*
 * Follows a PayPal settlement from the button press to the opened approval page, with no network
 * and no browser. A fake server registered as the Functions plugin keeps each order request, and a
 * replaced opener keeps each address. The tests start the flow through start(), then compare the
 * requests, addresses, banners and the count of sheet closings. Where no fake is registered, the
 * flow has to end in an error.
 */
#include "app/features/payments/services/paypal_settle_up.h"
#include "app/shared/utils/external_open.h"

#include "tests/app/features/payments/payment_test_ledger.h"

#include <QLabel>
#include <QLineEdit>

#include <qcoro/qcorotimer.h>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The payment server: keeps each order request and answers with `answer`.
class FakeOrders final : public platform::Functions {
public:
    QVariantMap answer;
    QList<QVariantMap> requests;

    QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data) override
    {
        // Another function name fails loudly, so a flow calling the wrong one cannot pass.
        if (name != QLatin1String("createPayPalOrder"))
            throw platform::FunctionsError(QStringLiteral("not-found"), name);
        // Copied before the first suspension, because the reference parameters of a coroutine may
        // not outlive it.
        requests << data;
        // A real server answers later: the flow is still running meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return answer;
    }
    void registerHandler(const QString&, platform::FunctionHandler, QStringList) override { }
};

TEST(PayPalOrderRequest, CarriesTheOrderAndLeavesOutAMissingPayerAddress)
{
    // The base address ends in a slash, which must not be doubled in the return addresses, and the
    // payer's email has spaces around it, which must be trimmed.
    const QVariantMap withPayer = payPalOrderRequest(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("you"),
        QStringLiteral("you@example.org"), 12.5, QStringLiteral("EUR"), QStringLiteral("  me@example.org "),
        QStringLiteral("https://orvello.app/"));
    EXPECT_EQ(withPayer.value("groupId").toString(), "g1");
    EXPECT_EQ(withPayer.value("fromUserId").toString(), "me");
    EXPECT_EQ(withPayer.value("toUserId").toString(), "you");
    EXPECT_EQ(withPayer.value("payeeEmail").toString(), "you@example.org");
    EXPECT_EQ(withPayer.value("amount").toDouble(), 12.5);
    EXPECT_EQ(withPayer.value("currency").toString(), "EUR");
    EXPECT_EQ(withPayer.value("returnUrl").toString(), "https://orvello.app/?paypalReturn=true");
    EXPECT_EQ(withPayer.value("cancelUrl").toString(), "https://orvello.app/?paypalCancelled=true");
    EXPECT_EQ(withPayer.value("payerEmail").toString(), "me@example.org");

    // No value and a value of blanks both count as a missing address.
    for (const std::optional<QString>& missing : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        const QVariantMap without = payPalOrderRequest(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("you"),
            QStringLiteral("you@example.org"), 1, QString(), missing, QStringLiteral("https://orvello.app"));
        EXPECT_FALSE(without.contains("payerEmail"));
        EXPECT_EQ(without.value("currency").toString(), "GBP");
        // Eight keys: the group, both users, the payee's email, the amount, the currency and two
        // return addresses. A ninth would mean an empty payerEmail was sent. The currency was not
        // given, so it becomes GBP.
        EXPECT_EQ(without.size(), 8);
    }
}

class PayPalTest : public PaymentTestBase {
protected:
    void SetUp() override
    {
        PaymentTestBase::SetUp();
        // Returning true reports the page as opened, so the flow carries on as if a browser had
        // started.
        setExternalOpener([this](const QUrl& url) {
            opened_ << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it is removed before the fixture goes.
        setExternalOpener({});
        PaymentTestBase::TearDown();
    }
    void setPayPalEmail(const QString& uid, const QString& email)
    {
        docstore::Map m;
        m[QStringLiteral("paypalEmail")] = email;
        put(QStringLiteral("users/") + uid, m);
    }
    // The names map holds only Bob, the payee; the euro currency and the 12.5 reappear in the
    // order.
    QCoro::Task<> start(double amount = 12.5)
    {
        const QHash<QString, QString> names{{bob_, QStringLiteral("Bob")}};
        return initiatePayPalPayment(group_, QStringLiteral("EUR"), alice_, [this] { ++closed_; }, bob_, names, amount,
            QPointer<QWidget>(&window_));
    }

    QStringList opened_;
    int closed_ = 0;
};

TEST_F(PayPalTest, UnavailableUntilConfiguredShowsTheErrorAndWritesNothing)
{
    setPayPalEmail(bob_, QStringLiteral("bob@paypal.example"));
    await(start());
    EXPECT_EQ(closed_, 1) << "the sheet closes first";
    // Two banners in order: the connecting text, then the error that replaces it.
    ASSERT_EQ(banners().size(), 2);
    EXPECT_EQ(banners()[0], kPayPalConnectingText);
    EXPECT_TRUE(banners()[1].startsWith(kPayPalErrorPrefix)) << banners()[1].toStdString();
    // The prefix alone would tell the user nothing, so some reason must follow it.
    EXPECT_GT(banners()[1].size(), kPayPalErrorPrefix.size());
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(storedPayments().empty());
    // A flag left set after a failure would block every later press.
    EXPECT_FALSE(payPalFlowRunning());
}

TEST_F(PayPalTest, ASecondPressWhileAFlowRunsMakesNoSecondOrder)
{
    auto orders = std::make_shared<FakeOrders>();
    orders->answer.insert(QStringLiteral("approvalUrl"), QStringLiteral("https://paypal.example/approve?token=1"));
    registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), orders);
    setPayPalEmail(bob_, QStringLiteral("bob@paypal.example"));
    setPayPalEmail(alice_, QStringLiteral(" alice@paypal.example "));

    // A QCoro task runs at once up to its first suspension, so the first flow is already under way
    // when the second starts. The second must end without an order of its own.
    QCoro::Task<> first = start();
    QCoro::Task<> second = start();
    await(std::move(second));
    await(std::move(first));
    ASSERT_EQ(orders->requests.size(), 1);
    // Alice's address was saved with spaces around it and arrives trimmed.
    EXPECT_EQ(orders->requests[0].value("payerEmail").toString(), "alice@paypal.example");
    EXPECT_EQ(orders->requests[0].value("currency").toString(), "EUR");
    EXPECT_EQ(orders->requests[0].value("fromUserId").toString(), alice_);
    EXPECT_EQ(opened_, QStringList{"https://paypal.example/approve?token=1"});

    // Once finished, a new press makes a new order; an answer without an
    // approval address is an error.
    orders->answer.clear();
    // The flow must accept a new press after the previous one ended, which brings the total to two
    // requests.
    await(start());
    EXPECT_EQ(orders->requests.size(), 2);
    EXPECT_EQ(banners().last(), kPayPalErrorPrefix + kNoApprovalUrlText);
}

TEST_F(PayPalTest, APayeeWithoutAnAddressIsAskedForOne)
{
    auto orders = std::make_shared<FakeOrders>();
    orders->answer.insert(QStringLiteral("approvalUrl"), QStringLiteral("https://paypal.example/a"));
    registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), orders);
    setPayPalEmail(bob_, QString());

    QStringList messages;
    QStringList errors;
    // Counts the dialogs still to cancel. The first sees 1 and cancels, leaving 0; the second sees
    // 0 and goes on to fill in the form.
    int cancelNext = 1;
    setAppDialogResponder([&](AppDialog& d) {
        messages << d.messageLabel()->text();
        if (cancelNext-- > 0) {
            buttonNamed(d, QStringLiteral("Cancel"))->click();
            return;
        }
        auto* field = d.findChild<QLineEdit*>(QStringLiteral("paypalEmailField"));
        auto* error = d.findChild<QLabel*>(QStringLiteral("paypalEmailError"));
        // An address whose domain has no dot is refused and the dialog stays open, so the same
        // responder call can try again.
        field->setText(QStringLiteral("bob@paypal"));
        buttonNamed(d, QStringLiteral("Continue to PayPal"))->click();
        // A hidden label is noted as empty text, so the comparison below also proves that the
        // error was visible.
        errors << (error->isHidden() ? QString() : error->text());
        field->setText(QStringLiteral("  bob@paypal.example "));
        buttonNamed(d, QStringLiteral("Continue to PayPal"))->click();
    });
    await(start());
    EXPECT_TRUE(orders->requests.isEmpty()) << "cancelled: no order";
    // Not even the connecting banner may appear, since the flow ends at the question.
    EXPECT_TRUE(banners().isEmpty());

    await(start());
    EXPECT_EQ(messages.value(0),
        QStringLiteral("Bob has not saved a PayPal email in their profile. If you know it, enter it below to proceed."));
    EXPECT_EQ(errors, QStringList{"Enter a valid email address"});
    ASSERT_EQ(orders->requests.size(), 1);
    EXPECT_EQ(orders->requests[0].value("payeeEmail").toString(), "bob@paypal.example");
    // Alice saved no address in this test, so the request leaves the payer's out.
    EXPECT_FALSE(orders->requests[0].contains("payerEmail"));
}

} // namespace
