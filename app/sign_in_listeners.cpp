/*
 * Carries out what follows from a change of user: it ends the previous user's streams, follows the
 * new user's unread notifications and number format, and links whatever was waiting for a verified
 * address. It also routes tapped notifications to a game lobby and checks the address again when
 * the app comes to the front. The functions at the end handle the return from PayPal: they read
 * the token from the link, have the server capture the order, report the outcome in a dialog and
 * open the group concerned. Slow work runs in coroutines, which check after waiting that there is
 * still a navigation stack to show things on.
 */
#include "app/sign_in_listeners.h"

#include "app/shared/models/group_type.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/encryption_key_service.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/notification_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"
#include "platform/functions/functions.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace orvello {

namespace {

constexpr std::chrono::milliseconds kNotificationBanner{5000};
// Long enough to cover the server call; the banner is normally taken down earlier, when the call
// returns or fails.
constexpr std::chrono::milliseconds kCapturingBanner{30000};

// Takes the name by value, since the coroutine may still need it after the caller's string is
// gone.
QCoro::Task<> openScreen(QString screen)
{
    static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen)));
}

// What was waiting for a verified address: the guest accounts it stood for
// and the households that invited it by e-mail.
QCoro::Task<> linkVerifiedAddress(QString email)
{
    const UserRepository users;
    // If this throws, the invitations are not claimed in this run; both steps are tried again at
    // the next occasion.
    co_await users.linkPendingAccounts(email);
    const HouseholdRepository households;
    static_cast<void>(co_await households.claimEmailInvitations(email));
}

} // namespace

// Only stores the service. Nothing is listened to until start() is called.
SignInListeners::SignInListeners(std::shared_ptr<platform::Auth> auth, QObject* parent)
    : QObject(parent)
    , auth_(std::move(auth))
{
}

SignInListeners::~SignInListeners() = default;

void SignInListeners::start()
{
    if (started_)
        return;
    // A second call returns above; without that the signals would be connected twice and their
    // handlers would run twice.
    started_ = true;
    // Without an account service there are no sign-in events, but taps and application state are
    // still followed.
    if (auth_)
        auth_->listenAuthState(this, [this](std::optional<platform::AuthUser> user) { onAuthState(user); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &SignInListeners::onApplicationStateChanged);
    NotificationService& notifications = NotificationService::instance();
    connect(&notifications, &NotificationService::pendingTapChanged, this, &SignInListeners::onNotificationTap);
    // A tap that came in before the connection above has already sent its signal, so it is picked
    // up here, once the event loop runs. If it has been consumed by then, the handler finds
    // nothing and returns.
    if (notifications.pendingTap())
        QTimer::singleShot(0, this, &SignInListeners::onNotificationTap);
}

void SignInListeners::onAuthState(const std::optional<platform::AuthUser>& user)
{
    // Banners of the previous user must never follow the change.
    unread_.remove();
    seen_.clear();
    // The new user's first batch counts as already known again, see onUnreadNotifications().
    firstBatchAbsorbed_ = false;
    // Nor the previous user's way of writing amounts.
    numberFormat_.remove();
    // Applies until the user's document arrives below, and stays in force while nobody is signed
    // in.
    setCurrentNumberFormat(QStringLiteral("ukUs"));

    if (!user) {
        runInBackground(EncryptionKeyService::instance().clear(), QStringLiteral("SignInListeners.clearKey"),
                        log::user());
        return;
    }
    // No key is fetched here: each is loaded when its fields are first read
    // or written, and only its owners are given it.

    // The user this change names, not whoever the account service reports
    // by the time the stream starts.
    const QString uid = user->uid;
    const AppNotificationRepository notifications([uid] { return uid; });
    // The stream callback can come after this object is gone; the guarded pointer is null then and
    // the batch is ignored.
    QPointer<SignInListeners> self(this);
    unread_ = notifications.streamUnread(
        [self](const std::vector<AppNotification>& unread) {
            if (self)
                self->onUnreadNotifications(unread);
        },
        [](const QString&) { /* the bell and banners just stay quiet */ });

    // Followed rather than read once, so that a format chosen in settings,
    // in the set-up wizard or on another device applies at once.
    try {
        // Failures are caught in two places: the error callback gets those of the running stream,
        // the catch block those thrown while it is being set up. Either way the rest of the
        // sign-in work goes on.
        numberFormat_ = users::doc(uid).listen(
            [](const docstore::DocumentSnapshot& snapshot) {
                // A user without a document yet is passed on as an empty value, which leaves the
                // choice of format to numberFormatOf().
                setCurrentNumberFormat(UserRepository::numberFormatOf(
                    snapshot.exists() ? std::optional<docstore::Map>(snapshot.data()) : std::nullopt));
            },
            [](const docstore::StoreError& e) { log::logFailure(log::user(), u"SignInListeners.numberFormat", e); });
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"SignInListeners.numberFormat", e);
    }

    const UserRepository users;
    if (user->emailVerified && !user->email.isEmpty())
        runInBackground(linkVerifiedAddress(user->email), QString());
    runInBackground(users.refreshFcmToken(), QString());
}

// Shows a banner for notifications that arrive while the user is signed in, not for the backlog.
// If the first batch is {a, b}, both are only remembered; if the next is {a, b, c}, a banner
// appears for c alone.
void SignInListeners::onUnreadNotifications(const std::vector<AppNotification>& unread)
{
    if (!firstBatchAbsorbed_) {
        for (const AppNotification& n : unread)
            seen_.insert(n.id);
        firstBatchAbsorbed_ = true;
        return;
    }
    for (const AppNotification& n : unread) {
        if (seen_.contains(n.id))
            continue;
        // Remembered before the window is checked, so a notification that came while there was no
        // window is not announced later.
        seen_.insert(n.id);
        if (Navigator::instance().hostWindow())
            BannerQueue::instance().show(n.title + QStringLiteral(": ") + n.body, kNotificationBanner);
    }
}

void SignInListeners::onApplicationStateChanged(Qt::ApplicationState state)
{
    // The address may have been verified outside the app in the meantime, so the check is repeated
    // whenever the app becomes active.
    if (state == Qt::ApplicationActive)
        runInBackground(checkPendingLinks(), QString());
}

QCoro::Task<> SignInListeners::checkPendingLinks()
{
    // The local copy keeps the service alive across the waits below, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<platform::Auth> auth = auth_;
    if (!auth || !auth->currentUser())
        co_return;
    try {
        const platform::AuthUser user = co_await auth->reload();
        // Decided on the reloaded user, as the one held before may still count as unverified.
        if (user.emailVerified && !user.email.isEmpty())
            co_await linkVerifiedAddress(user.email);
    } catch (...) {
        // Tried again the next time the app comes to the front.
    }
}

QString SignInListeners::screenForTapType(const QString& type)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("battleships_invite"), screens::kBattleshipsLobby},
        {QStringLiteral("battleships_turn"), screens::kBattleshipsLobby},
        {QStringLiteral("connect4_invite"), screens::kConnect4Lobby},
        {QStringLiteral("connect4_turn"), screens::kConnect4Lobby},
        {QStringLiteral("ws_duel_invite"), screens::kWordSearchDuelLobby},
        {QStringLiteral("ws_duel_turn"), screens::kWordSearchDuelLobby},
        {QStringLiteral("ws_realtime_invite"), screens::kWordSearchDuelLobby},
        {QStringLiteral("ws_realtime_turn"), screens::kWordSearchDuelLobby},
    };
    // A type that is not in the table gives an empty string, which the tap handler takes as
    // nothing to open.
    return table.value(type);
}

void SignInListeners::onNotificationTap()
{
    NotificationService& notifications = NotificationService::instance();
    const std::optional<NotificationService::TapData> tap = notifications.pendingTap();
    if (!tap)
        return;
    // Consumed even when it opens nothing, so it is never routed twice.
    notifications.setPendingTap(std::nullopt);
    const QString screen = screenForTapType(tap->value(QStringLiteral("type")));
    if (screen.isEmpty())
        return;
    // The screen is opened from the event loop, not from inside the signal handler, and the stack
    // is checked at that later moment. The name is captured by value because this function has
    // returned by then.
    QTimer::singleShot(0, this, [screen] {
        if (!Navigator::instance().stack())
            return;
        runInBackground(openScreen(screen), QStringLiteral("SignInListeners.onNotificationTap"));
    });
}

// ---- The payment return link

bool isPayPalReturnLink(const QUrl& link)
{
    // The value must match exactly, including case: "paypalReturn=true" counts,
    // "paypalReturn=TRUE" or a link without the parameter does not.
    return QUrlQuery(link).queryItemValue(QStringLiteral("paypalReturn")) == QLatin1String("true");
}

// Gives the token with its percent escapes decoded, so "A%2DB" becomes "A-B". A link of another
// kind and a return link without a token both give no value.
std::optional<QString> payPalReturnToken(const QUrl& link)
{
    if (!isPayPalReturnLink(link))
        return std::nullopt;
    const QString token = QUrlQuery(link).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

namespace {

struct GroupToOpen {
    QString id;
    QString name;
    QString type;
};

// The group the capture names; none when it names none or it cannot be read.
QCoro::Task<std::optional<GroupToOpen>> readGroup(QVariant groupId)
{
    // The id comes from the server's untyped reply; a missing entry is an invalid variant and ends
    // here as well.
    if (groupId.typeId() != QMetaType::QString)
        co_return std::nullopt;
    const QString id = groupId.toString();
    try {
        // Inside the try block, so a rejected id is logged and gives no group, like a failed read.
        // The payment is already captured at this point, and a lookup error must not make it look
        // failed.
        checkId(id);
        const docstore::DocumentReference doc = ledger::group(id);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        const docstore::Value name = snapshot.get("name");
        const docstore::Value type = snapshot.get("type");
        GroupToOpen group;
        group.id = id;
        group.name = name.isString() ? name.toString() : QStringLiteral("Group");
        // Passed through the enum and back, so the page receives one of the names the enum knows
        // instead of the raw stored text. A missing type goes in as an empty string.
        group.type = GroupTypeX::name(GroupTypeX::fromFirestore(type.isString() ? type.toString() : QString()));
        co_return group;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"App.capturePayPalPayment", e);
        co_return std::nullopt;
    }
}

// Only builds the dialog; the caller shows it and waits for it.
AppDialog* messageDialog(const QString& objectName, const QString& title, const QString& message)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(nullptr));
    dialog->setObjectName(objectName);
    dialog->setMessage(message);
    dialog->addResultButton(QStringLiteral("OK"), ButtonVariant::filled, std::nullopt);
    return dialog;
}

// Rethrows the stored exception to pick its text by type, so `error` must not be null. The
// ServiceError handler has to stay ahead of the general ones, since handlers are tried in order.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return log::describe(error);
    }
}

QCoro::Task<> captureAndOpen(QString orderId)
{
    const std::shared_ptr<platform::Functions> functions
        = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    // Thrown rather than shown here: capturePayPalPayment() turns this and a failed server call
    // into the same issue dialog.
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"),
                                       QStringLiteral("Server functions are not available on this device."));
    QVariantMap request;
    request.insert(QStringLiteral("orderId"), orderId);
    const QVariantMap result = co_await functions->call(QStringLiteral("capturePayPalOrder"), request);
    // Reached only when the call succeeded; on failure the caller takes the banner down.
    BannerQueue::instance().hideCurrent();

    const QVariant groupId = result.value(QStringLiteral("groupId"));
    const std::optional<GroupToOpen> group = co_await readGroup(groupId);

    if (!Navigator::instance().stack())
        co_return;
    AppDialog* done = messageDialog(QStringLiteral("paymentCompleteDialog"), QStringLiteral("Payment complete"),
                                    QStringLiteral("Your PayPal payment has been recorded successfully."));
    static_cast<void>(co_await done->showAndWait());
    // The navigation may have gone while the dialog was open. Without a group the payment is still
    // confirmed, but no page opens.
    if (!Navigator::instance().stack() || !group)
        co_return;

    QVariantMap params;
    params.insert(QStringLiteral("id"), group->id);
    params.insert(QStringLiteral("name"), group->name);
    params.insert(QStringLiteral("type"), group->type);
    params.insert(QStringLiteral("archived"), false);
    params.insert(QStringLiteral("initialTab"), 2);
    // Not awaited: it resolves only when the group page closes.
    runInBackground(
        [](QVariantMap p) -> QCoro::Task<> {
            // The parameters come in as an argument, which is kept in the coroutine's own frame. A
            // capture would be lost, because the lambda object is destroyed at the end of this
            // statement while the page is still open.
            static_cast<void>(co_await ScreenRegistry::instance().push(screens::kGroupDetail, std::move(p)));
        }(std::move(params)),
        QStringLiteral("App.capturePayPalPayment"));
}

} // namespace

QCoro::Task<> capturePayPalPayment(QString orderId)
{
    // Without a stack and a window there is nowhere to report the outcome, so the order is not
    // captured at all.
    if (!Navigator::instance().stack() || !Navigator::instance().hostWindow())
        co_return;
    BannerQueue::instance().show(QStringLiteral("Completing PayPal payment\u2026"), kCapturingBanner);
    std::exception_ptr failure;
    try {
        co_await captureAndOpen(std::move(orderId));
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a catch block and the dialog
        // below has to be awaited.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The failure may have come before captureAndOpen() hid the progress banner, so it is taken
    // down before the dialog appears.
    BannerQueue::instance().hideCurrent();
    if (!Navigator::instance().stack())
        co_return;
    AppDialog* issue = messageDialog(QStringLiteral("paymentIssueDialog"), QStringLiteral("Payment issue"),
                                     QStringLiteral("The PayPal payment could not be recorded: ") + errorText(failure));
    static_cast<void>(co_await issue->showAndWait());
}

} // namespace orvello
