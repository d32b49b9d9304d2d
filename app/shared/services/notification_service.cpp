/*
 * Connects push messaging to desktop notifications, the user's stored token and the pending tap.
 * init() first asks for permission and prepares the notifications, and only then connects handlers
 * for sign-in, token refresh, arriving messages and opened ones. Saving and showing run as
 * background tasks in static coroutines that own their arguments, so they do not depend on this
 * object. Taps, from the start-up message or a later signal, meet in setPendingTap(), where the
 * newest replaces the one before.
 */
#include "app/shared/services/notification_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvello {

namespace plugins = platform::plugins;

namespace {

// Only builds the error; the caller throws it. `what` begins the sentence, so it is passed with a
// capital letter.
platform::ServiceError missing(const QString& what)
{
    return platform::ServiceError(QStringLiteral("unavailable"), what + QStringLiteral(" is not available on this device."));
}

} // namespace

NotificationService& NotificationService::instance()
{
    static auto* service = new NotificationService;
    return *service;
}

NotificationService::NotificationService(QObject* parent)
    : QObject(parent)
{
}

// An empty optional clears the tap. The signal goes out even when the value is unchanged, so a
// second tap with equal data is still noticed.
void NotificationService::setPendingTap(std::optional<TapData> tap)
{
    pendingTap_ = std::move(tap);
    emit pendingTapChanged();
}

std::optional<platform::LocalNotification> NotificationService::localNotificationFor(const platform::PushMessage& message)
{
    if (!message.notification)
        return std::nullopt;
    platform::LocalNotification n;
    // The seed is fixed, so the same title and body give the same id, whatever the data holds. The
    // narrowing to int can make it negative.
    n.id = static_cast<int>(qHashMulti(0, message.notification->title, message.notification->body));
    n.title = message.notification->title;
    n.body = message.notification->body;
    n.channelId = QStringLiteral("kestova_expenses");
    n.channelName = QStringLiteral("Expense Notifications");
    // Without data the payload stays unset instead of becoming "{}". With it, each value is
    // written as a JSON string: a = 1 gives {"a":"1"}.
    if (!message.data.isEmpty()) {
        QJsonObject data;
        for (auto it = message.data.cbegin(); it != message.data.cend(); ++it)
            data.insert(it.key(), it.value());
        n.payload = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    }
    return n;
}

QCoro::Task<> NotificationService::init()
{
    // Once per run, whatever the outcome: a second attempt would stack the
    // listeners of the first.
    if (started_)
        co_return;
    // Set before the first co_await, so a call made while the permission request is pending
    // returns too.
    started_ = true;

    const std::shared_ptr<platform::PushMessaging> push = PlatformServices::get<platform::PushMessaging>(plugins::kPushMessaging);
    if (!push)
        throw missing(QStringLiteral("Push messaging"));
    co_await push->requestPermission();

    // Messages for an installation that is not running wait on the bus
    // until it asks; the app has nothing to do for them in the background.

    const std::shared_ptr<platform::LocalNotifications> local
        = PlatformServices::get<platform::LocalNotifications>(plugins::kLocalNotifications);
    if (!local)
        throw missing(QStringLiteral("Desktop notifications"));
    // Awaited before messageReceived is connected, so that no message is shown through a service
    // that is not ready.
    co_await local->initialize();

    // Sign-in is optional here: without it the steps below still run, and only the saving at
    // sign-in is left out.
    if (const std::shared_ptr<platform::Auth> auth = PlatformServices::get<platform::Auth>(plugins::kAuth)) {
        // Weak, because a handler connected to `auth` that held it strongly would keep it alive
        // through its own connection.
        const std::weak_ptr<platform::Auth> weakAuth = auth;
        const std::weak_ptr<platform::PushMessaging> weakPush = push;
        auto onSignIn = [weakAuth, weakPush] {
            const auto a = weakAuth.lock();
            const auto p = weakPush.lock();
            // The signal also comes at sign-out, when there is no user to save a token for.
            if (a && p && a->currentUser())
                runInBackground(saveCurrentToken(p), {});
        };
        connect(auth.get(), &platform::Auth::authStateChanged, this, onSignIn);
        // The sign-in stream starts with the state it finds.
        onSignIn();
    }
    connect(push.get(), &platform::PushMessaging::tokenRefreshed, this,
            [](const QString& token) { runInBackground(saveToken(token), {}); });
    const std::weak_ptr<platform::LocalNotifications> weakLocal = local;
    connect(push.get(), &platform::PushMessaging::messageReceived, this, [weakLocal](const platform::PushMessage& m) {
        const auto l = weakLocal.lock();
        if (const auto notification = localNotificationFor(m); notification && l)
            runInBackground(showNow(l, *notification), QStringLiteral("NotificationService.show"));
    });

    // Awaited before messageOpenedApp is connected: the other way round, the older start-up
    // message could overwrite a newer tap.
    const std::optional<platform::PushMessage> initial = co_await push->getInitialMessage();
    if (initial)
        setPendingTap(initial->data);
    connect(push.get(), &platform::PushMessaging::messageOpenedApp, this,
            [this](const platform::PushMessage& m) { setPendingTap(m.data); });
}

QCoro::Task<> NotificationService::saveCurrentToken(std::shared_ptr<platform::PushMessaging> push)
{
    const QString token = co_await push->getToken();
    // An empty token is not written, so it cannot replace one stored earlier.
    if (!token.isEmpty())
        co_await saveToken(token);
}

QCoro::Task<> NotificationService::saveToken(QString token)
{
    // updateUserFields does nothing when nobody is signed in.
    docstore::Map fields;
    fields.insert_or_assign(QStringLiteral("fcmToken"), docstore::Value(token));
    co_await UserRepository().updateUserFields(std::move(fields));
}

// Both arguments are taken by value: the slot that starts this returns while show() may still be
// running, and its own pointer and notification go with it.
QCoro::Task<> NotificationService::showNow(std::shared_ptr<platform::LocalNotifications> local,
                                           platform::LocalNotification notification)
{
    co_await local->show(std::move(notification));
}

} // namespace orvello
