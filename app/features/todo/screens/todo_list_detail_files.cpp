#include "app/features/todo/screens/todo_list_detail_screen.h"

namespace orvello {

QCoro::Task<> TodoListDetailScreen::importCsv() { co_return; }
QCoro::Task<> TodoListDetailScreen::exportCsv() { co_return; }
QCoro::Task<> TodoListDetailScreen::exportPdf() { co_return; }

} // namespace orvello
