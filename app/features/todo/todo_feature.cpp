#include "app/features/todo/todo_feature.h"

#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_home_screen.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/screens/todo_task_comments_screen.h"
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
    // Opened bare by the favourite and the tools tile, with `householdId`
    // by the household hub.
    ScreenRegistry::instance().setBuilder(screens::kToDoHome, [](const QVariantMap& params) -> QWidget* {
        const QString household = params.value(QStringLiteral("householdId")).toString();
        return new ToDoHomeScreen(household.isEmpty() ? std::nullopt : std::optional<QString>(household));
    });
    ScreenRegistry::instance().setBuilder(screens::kTodoTaskComments, [](const QVariantMap& params) -> QWidget* {
        TodoCommentsArgs args;
        args.listId = params.value(QStringLiteral("listId")).toString();
        args.listName = params.value(QStringLiteral("listName")).toString();
        args.memberIds = params.value(QStringLiteral("memberIds")).toStringList();
        args.taskId = params.value(QStringLiteral("taskId")).toString();
        args.taskTitle = params.value(QStringLiteral("taskTitle")).toString();
        args.listColor = params.value(QStringLiteral("colorValue"), TodoList::kDefaultColorValue).toLongLong();
        return new TodoTaskCommentsScreen(std::move(args));
    });
    // Nothing re-plans a reminder when its mute ends, so each start plans
    // every list's reminders again; the first frame does not wait for that.
    StartupPieces::instance().set(StartupPiece::todoReminders, []() -> QCoro::Task<> {
        TodoNotificationService& reminders = TodoNotificationService::instance();
        co_await reminders.init();
        runInBackground(reminders.replanAll(), QStringLiteral("TodoNotificationService.replanAll"), log::startup());
        // Deleted tasks wait 14 days; the first start after that removes them.
        const TodoRepository repository;
        runInBackground(
            [](TodoRepository r) -> QCoro::Task<> { static_cast<void>(co_await r.purgeExpiredTasks()); }(repository),
            QStringLiteral("TodoRepository.purgeExpiredTasks"), log::startup());
    });
}

} // namespace orvello
