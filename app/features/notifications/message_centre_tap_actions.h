#pragma once

#include "app/features/notifications/message_centre_host.h"
#include "app/shared/models/app_notification.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

// What a tap on an inbox item (or its "Open game" entry) does, by the
// notice's type: file it and open the screen it is about, or ask the user to
// answer an invitation or proposal. Fields the sender wrote are never
// trusted for who may answer what: the household, the item and its owners
// are read from the store before anything is written.
//
// onTap keeps nothing of this object once it has returned, so a temporary
// may start it. It never throws: a failed answer shows "Error: " and the
// failure, any other failure is logged; once the host is gone (the screen
// closed) nothing more is shown or opened.
class MessageCentreTapActions {
public:
    // Opens a screen of the registry above the message centre without
    // waiting for it to close.
    using OpenScreen = std::function<void(const QString& screen, const QVariantMap& params)>;

    // An empty `openScreen` pushes through the app's screen registry.
    explicit MessageCentreTapActions(QPointer<MessageCentreHost> host, OpenScreen openScreen = {});

    QCoro::Task<> onTap(AppNotification notification);

    // The to-do list colour a tapped to-do notice opens with.
    static constexpr qint64 kTodoListColour = 0xFF2196F3;

private:
    QPointer<MessageCentreHost> host_;
    OpenScreen openScreen_;
};

// "£" with thousands separators and no decimals: 1234.4 is "£1,234".
QString tapMoneyText(double amount);

} // namespace orvello
