#pragma once

#include "app/shared/models/app_notification.h"
#include "platform/auth/auth.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// The root view's listeners that belong to no screen: on each sign-in
// change the encryption key, the unread notifications shown as banners, the
// linking of accounts and household invitations sent to a verified address
// before it had an account, and the push token; a fresh look at the
// verified address when the app comes to the front; and
// tapped push messages, which open the lobby of the game they name.
class SignInListeners : public QObject {
    Q_OBJECT
public:
    explicit SignInListeners(std::shared_ptr<platform::Auth> auth, QObject* parent = nullptr);
    ~SignInListeners() override;

    // Subscribes to sign-in changes, the application's state and tapped
    // push messages; a tap already pending is taken after the first frame.
    void start();

    // The ids of unread notifications known since the last sign-in change.
    const QSet<QString>& seenNotificationIds() const { return seen_; }
    bool firstBatchAbsorbed() const { return firstBatchAbsorbed_; }

    // A list from the unread stream: the first after a sign-in change is
    // taken in silently, later ones give a banner per new item.
    void onUnreadNotifications(const std::vector<AppNotification>& unread);
    // Coming back to the front re-reads the user, so an address verified in
    // a mail program links the pending accounts without a new sign-in.
    void onApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<> checkPendingLinks();
    // Takes NotificationService's pending tap, if any, and opens its page
    // after the current frame.
    void onNotificationTap();

    // The page a tapped message of `type` opens, empty for none.
    static QString screenForTapType(const QString& type);

private:
    void onAuthState(const std::optional<platform::AuthUser>& user);

    std::shared_ptr<platform::Auth> auth_;
    bool started_ = false;
    docstore::ListenerRegistration unread_;
    docstore::ListenerRegistration numberFormat_;
    QSet<QString> seen_;
    bool firstBatchAbsorbed_ = false;
};

// The PayPal order id of a payment return link (paypalReturn=true with a
// token); none for every other link, a return link without a token
// included.
std::optional<QString> payPalReturnToken(const QUrl& link);
// True for a link with paypalReturn=true, whether or not it can be used.
bool isPayPalReturnLink(const QUrl& link);

// Completes the payment on the server and opens the group on its
// settlements; a failure shows the "Payment issue" dialog. Does nothing
// before the navigation stack exists.
QCoro::Task<> capturePayPalPayment(QString orderId);

} // namespace orvello
