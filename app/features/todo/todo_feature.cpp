#include "app/features/todo/todo_feature.h"

#include "app/features/todo/services/todo_notification_service.h"
#include "app/shared/utils/startup_pieces.h"

namespace orvello {

void registerTodoFeature()
{
    StartupPieces::instance().set(StartupPiece::todoReminders,
                                  []() -> QCoro::Task<> { co_await TodoNotificationService::instance().init(); });
}

} // namespace orvello
