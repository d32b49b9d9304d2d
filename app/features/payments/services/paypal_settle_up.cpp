/*
 * Runs a PayPal settle-up as one coroutine: profile addresses are read, a missing payee address is
 * asked for in a dialog, the server is asked for an order, and the approval page it names is
 * opened in the browser. A process-wide flag, held by a scope object, keeps a second run out until
 * the first has ended. The screen that started the flow is held in a QPointer and checked again
 * after the waits, since it may be destroyed meanwhile. Errors raised from the order call onwards
 * are collected in one place and shown as a single banner.
 */
#include "app/features/payments/services/paypal_settle_up.h"

#include "app/features/payments/services/payment_service.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Thirty seconds, the time handed to the banner. With the screen still there, the flow hides it
// earlier, once the server answers or the call fails.
constexpr std::chrono::milliseconds kConnectingBanner{30000};

// Handing out a reference lets RunningFlow write the same flag that payPalFlowRunning reads.
bool& running()
{
    static bool flag = false;
    return flag;
}

// Clears the running flag however the flow ends.
struct RunningFlow {
    RunningFlow() { running() = true; }
    ~RunningFlow() { running() = false; }
    // A copy would clear the flag when destroyed, while the flow itself was still under way.
    RunningFlow(const RunningFlow&) = delete;
    RunningFlow& operator=(const RunningFlow&) = delete;
};

// The `paypalEmail` of users/{uid}; none when absent, not a text, or the
// read fails.
QCoro::Task<std::optional<QString>> paypalEmailOf(QString uid)
{
    // An empty id is not a failure, so it ends here without a log entry.
    if (uid.isEmpty())
        co_return std::nullopt;
    try {
        // Inside the try, so that an id checkId throws on is logged and read as no address, like a
        // failed read.
        checkId(uid);
        const docstore::DocumentReference doc = users::doc(uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        const docstore::Value value = snapshot.get("paypalEmail");
        if (!value.isString())
            co_return std::nullopt;
        co_return value.toString();
    } catch (...) {
        log::logFailure(log::ui(), u"PayPalSettleUp.paypalEmailOf", std::current_exception());
        co_return std::nullopt;
    }
}

QString trimmedBase(QString address)
{
    // The paths added later begin with a slash, so a base ending in two slashes has to lose both.
    // An empty base stays empty.
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

bool payPalFlowRunning() { return running(); }

QVariantMap payPalOrderRequest(const QString& groupId, const QString& payerId, const QString& payeeId,
    const QString& payeeEmail, double amount, const QString& currency, const std::optional<QString>& payerEmail,
    const QString& webAddress)
{
    const QString base = trimmedBase(webAddress);
    QVariantMap request;
    request.insert(QStringLiteral("groupId"), groupId);
    request.insert(QStringLiteral("fromUserId"), payerId);
    request.insert(QStringLiteral("toUserId"), payeeId);
    request.insert(QStringLiteral("payeeEmail"), payeeEmail);
    request.insert(QStringLiteral("amount"), amount);
    request.insert(QStringLiteral("currency"), currency.isEmpty() ? QStringLiteral("GBP") : currency);
    // The return and cancel addresses differ only in the query, which tells the two outcomes apart
    // when the browser comes back.
    request.insert(QStringLiteral("returnUrl"), base + QStringLiteral("/?paypalReturn=true"));
    request.insert(QStringLiteral("cancelUrl"), base + QStringLiteral("/?paypalCancelled=true"));
    // value_or turns a missing address into an empty one, so a single check covers missing and
    // blank.
    const QString payer = payerEmail.value_or(QString()).trimmed();
    if (!payer.isEmpty())
        request.insert(QStringLiteral("payerEmail"), payer);
    return request;
}

QCoro::Task<std::optional<QString>> promptPaypalEmail(QWidget* parent, QString payeeName)
{
    auto* dialog = new AppDialog(QStringLiteral("PayPal email needed"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("paypalEmailDialog"));
    dialog->setMessage(payeeName
        + QStringLiteral(" has not saved a PayPal email in their profile. If you know it, enter it below to proceed."));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("paypalEmailField"));
    field->setPlaceholderText(QStringLiteral("PayPal email address"));
    field->setAccessibleName(QStringLiteral("PayPal email address"));
    // Only a hint to input methods such as on-screen keyboards; submit decides what counts as an
    // address.
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto* label = new QLabel(QStringLiteral("PayPal email address"), body);
    setTextStyle(label, TextRole::labelMedium);
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("paypalEmailError"));
    setTextStyle(error, TextRole::bodySmall);
    setTextTone(error, TextTone::error);
    error->hide();
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(error);
    dialog->setBody(body);
    // textEdited fires when the user types but not on setText, so the message goes away with the
    // first correction.
    QObject::connect(field, &QLineEdit::textEdited, error, [error] { error->hide(); });
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    // Shared by the button and the Return key. The pattern wants a single @ with a dot somewhere
    // after it, so text without that dot shows the error line and never reaches finishWith.
    const auto submit = [dialog, field, error] {
        // Static, so the pattern is built once and not at each press.
        static const QRegularExpression pattern(kPayPalEmailPattern);
        const QString address = field->text().trimmed();
        if (pattern.match(address).hasMatch()) {
            dialog->finishWith(address);
            return;
        }
        error->setText(QStringLiteral("Enter a valid email address"));
        error->show();
    };
    dialog->addButton(QStringLiteral("Continue to PayPal"), ButtonVariant::filled, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    co_return co_await showAppDialog<QString>(dialog);
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> initiatePayPalPayment(QString groupId, QString displayCurrency, QString payerId,
    std::function<void()> closeSheet, QString payeeId, QHash<QString, QString> names, double amount,
    QPointer<QWidget> screen)
{
    if (running())
        co_return;
    // Made only after the check above: if a refused start built one, its destructor would clear
    // the flag of the flow still running.
    const RunningFlow flow;
    Q_UNUSED(payerId);

    const std::optional<QString> payeeName
        = names.contains(payeeId) ? std::optional<QString>(names.value(payeeId)) : std::nullopt;
    const QString me = signedInUserId();

    // Both profiles are read together.
    QCoro::Task<std::optional<QString>> mine = paypalEmailOf(me);
    // A QCoro task starts when it is called, so both reads are under way before the first
    // co_await.
    QCoro::Task<std::optional<QString>> theirs = paypalEmailOf(payeeId);
    std::optional<QString> payerEmail = co_await std::move(mine);
    std::optional<QString> payeeEmail = co_await std::move(theirs);
    if (payerEmail)
        payerEmail = payerEmail->trimmed();

    // The screen may have been destroyed during the reads. From here on it is the parent of the
    // prompt, so it must still exist.
    if (!screen)
        co_return;
    if (closeSheet)
        closeSheet();

    // Reached only after the sheet has been told to close, so the prompt does not compete with it.
    // An absent and an empty address are treated alike.
    if (!payeeEmail || payeeEmail->isEmpty()) {
        const QString named = payeeName.value_or(QStringLiteral("Unknown"));
        payeeEmail = co_await promptPaypalEmail(screen, named);
        // Cancelling the prompt and losing the screen while it was open both end the flow before
        // any order is asked for.
        if (!payeeEmail || !screen)
            co_return;
    }

    BannerQueue::instance().show(kPayPalConnectingText, kConnectingBanner);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<platform::Functions> functions
            = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
        // Thrown as a FunctionsError so that a missing plugin takes the same way to the error
        // banner as a failed call.
        if (!functions)
            throw platform::FunctionsError(QStringLiteral("unavailable"),
                QStringLiteral("Server functions are not available on this device."));
        const QVariantMap request = payPalOrderRequest(groupId, me, payeeId, *payeeEmail, amount, displayCurrency,
            payerEmail, EmailSettings::current().webAddress);
        const QVariantMap response = co_await functions->call(QStringLiteral("createPayPalOrder"), request);
        if (!screen)
            co_return;
        BannerQueue::instance().hideCurrent();
        // A response without the key gives an empty string here, so a missing and an empty
        // approval address raise the same error.
        const QString approval = response.value(QStringLiteral("approvalUrl")).toString();
        if (approval.isEmpty())
            throw platform::FunctionsError(QStringLiteral("internal"), kNoApprovalUrlText);
        const QUrl url(approval);
        // The order of the tests matters: openExternally is reached only for a valid http or https
        // address, so a response naming another scheme opens nothing and is reported as an error.
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
            || !openExternally(url))
            throw platform::FunctionsError(
                QStringLiteral("internal"), QStringLiteral("Could not open the PayPal page in the browser"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Success ends here without a message, as the browser has taken over.
    if (!failure || !screen)
        co_return;
    // When the call itself threw, the connecting banner is still up and has to go before the error
    // is shown.
    BannerQueue::instance().hideCurrent();
    BannerQueue::instance().show(kPayPalErrorPrefix + failureText(failure));
}

} // namespace orvello
