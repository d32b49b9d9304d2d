#pragma once

#include "app/features/notifications/message_centre_host.h"
#include "app/shared/models/app_notification.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace orvello {

// What a tap on an inbox item (or its "Open game" entry) does, by the
// notice's type: file it and open the screen it is about, or ask the user to
// answer an invitation or proposal. Fields the sender wrote are never
// trusted for who may answer what.
class MessageCentreTapActions {
public:
    explicit MessageCentreTapActions(QPointer<MessageCentreHost> host);

    QCoro::Task<> onTap(AppNotification notification);

private:
    QPointer<MessageCentreHost> host_;
};

} // namespace orvello
