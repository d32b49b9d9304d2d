#include "app/features/notifications/message_centre_tap_actions.h"

namespace orvello {

MessageCentreTapActions::MessageCentreTapActions(QPointer<MessageCentreHost> host)
    : host_(std::move(host))
{
}

QCoro::Task<> MessageCentreTapActions::onTap(AppNotification) { co_return; }

} // namespace orvello
