#include "app/features/todo/todo_feature.h"

#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/services/todo_notification_service.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/utils/startup_pieces.h"

namespace orvello {

void registerTodoFeature()
{
    ScreenRegistry::instance().setBuilder(screens::kTodoListDetail, [](const QVariantMap& params) -> QWidget* {
        const qint64 colour = params.value(QStringLiteral("colorValue"), TodoList::kDefaultColorValue).toLongLong();
        return new TodoListDetailScreen(params.value(QStringLiteral("listId")).toString(),
            params.value(QStringLiteral("listName")).toString(), colour);
    });
    StartupPieces::instance().set(StartupPiece::todoReminders,
                                  []() -> QCoro::Task<> { co_await TodoNotificationService::instance().init(); });
}

} // namespace orvello
