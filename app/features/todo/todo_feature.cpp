#include "app/features/todo/todo_feature.h"

#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/services/todo_notification_service.h"
#include "app/shared/utils/async.h"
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
    // Nothing re-plans a reminder when its mute ends, so each start plans
    // every list's reminders again; the first frame does not wait for that.
    StartupPieces::instance().set(StartupPiece::todoReminders, []() -> QCoro::Task<> {
        TodoNotificationService& reminders = TodoNotificationService::instance();
        co_await reminders.init();
        runInBackground(reminders.replanAll(), QStringLiteral("TodoNotificationService.replanAll"), log::startup());
    });
}

} // namespace orvello
