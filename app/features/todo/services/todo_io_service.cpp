#include "app/features/todo/services/todo_io_service.h"

#include <stdexcept>

namespace orvello {

QCoro::Task<> TodoIoService::exportToCsv(QString, QList<TodoTask>) { throw std::runtime_error("not built yet"); co_return; }
QCoro::Task<> TodoIoService::exportAllToCsv(QList<TodoListExport>) { throw std::runtime_error("not built yet"); co_return; }
QCoro::Task<> TodoIoService::exportToPdf(QString, QList<TodoTask>, QMap<QString, QString>) { throw std::runtime_error("not built yet"); co_return; }
QCoro::Task<> TodoIoService::exportAllToPdf(QList<TodoListExport>) { throw std::runtime_error("not built yet"); co_return; }
QCoro::Task<std::optional<TodoImportResult>> TodoIoService::pickAndParseCsv() { co_return std::nullopt; }
TodoTaskFields todoImportTaskFields(const TodoImportTask&) { return {}; }
QCoro::Task<bool> showTodoImportPreview(QWidget*, QString, TodoImportResult) { co_return false; }

} // namespace orvello
