// The list screen's file actions: a CSV file's tasks into the list, and the
// visible tasks out as CSV or PDF.
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/features/todo/services/todo_io_service.h"
#include "app/shared/utils/log.h"

#include <QMap>
#include <QPointer>

#include <exception>

namespace orvello {

namespace {

// Uses the showBanner prompt if one is set and the app's own banner queue otherwise, so a state
// without prompts still reports its failures.
void showFailure(const TodoListDetailPrompts& prompts, const QString& text)
{
    BannerRequest request;
    request.text = text;
    request.error = true;
    if (prompts.showBanner)
        prompts.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

} // namespace

// Picks and parses a file, asks for confirmation, creates the tasks, then reports through a
// banner. The object can be destroyed during each co_await, so self is tested before members are
// used again. A cancelled pick, a missing confirmImport prompt or a "no" ends it without a banner.
QCoro::Task<> TodoListDetailState::importCsv()
{
    QPointer<TodoListDetailState> self(this);
    // The loop below awaits once per task and does not test self, so this shared pointer and the
    // copied list id let an import finish after the state is gone.
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const QString listId = listId_;
    const QString listName = listName_;
    qsizetype imported = -1;
    QString failure;
    try {
        QCoro::Task<std::optional<TodoImportResult>> picking = TodoIoService::pickAndParseCsv();
        const std::optional<TodoImportResult> parsed = co_await std::move(picking);
        if (!parsed || !self || !prompts_.confirmImport)
            co_return;
        // The copy keeps the callable alive while its dialog is open. A coroutine lambda's
        // captures live in the callable, not in the coroutine frame, so they would go with
        // prompts_ if the state were destroyed.
        const auto confirm = prompts_.confirmImport;
        QCoro::Task<bool> asking = confirm(listName, *parsed);
        const bool yes = co_await std::move(asking);
        if (!yes || !self)
            co_return;
        // One after the other, in file order; what was created before a
        // failure stays.
        for (const TodoImportTask& task : parsed->tasks) {
            TodoTaskFields fields = todoImportTaskFields(task);
            QCoro::Task<QString> creating = backend->createTask(listId, task.title, task.description, std::move(fields));
            static_cast<void>(co_await std::move(creating));
        }
        imported = parsed->tasks.size();
    } catch (...) {
        failure = log::describe(std::current_exception());
        log::logFailure(log::ui(), u"TodoListDetailState.importCsv", std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showFailure(prompts_, QStringLiteral("Import failed: ") + failure);
        co_return;
    }
    // One task reads "1 task imported."; 0 and 3 read "0 tasks imported." and "3 tasks imported."
    banner(QString::number(imported) + QStringLiteral(" task") + (imported == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" imported."));
}

QCoro::Task<> TodoListDetailState::exportCsv()
{
    QPointer<TodoListDetailState> self(this);
    QString failure;
    try {
        QCoro::Task<> exporting = TodoIoService::exportToCsv(listName_, visible_);
        co_await std::move(exporting);
    } catch (...) {
        failure = log::describe(std::current_exception());
        log::logFailure(log::ui(), u"TodoListDetailState.exportCsv", std::current_exception());
    }
    // self comes first because prompts_ belongs to the object, which may have gone during the
    // export.
    if (self && !failure.isEmpty())
        showFailure(prompts_, QStringLiteral("Export failed: ") + failure);
}

QCoro::Task<> TodoListDetailState::exportPdf()
{
    QPointer<TodoListDetailState> self(this);
    // Looks up labels by user id for the PDF. If an id occurs twice, the later label replaces the
    // earlier one.
    QMap<QString, QString> names;
    for (const TodoMemberLabel& member : memberLabels_)
        names.insert(member.uid, member.label);
    QString failure;
    try {
        QCoro::Task<> exporting = TodoIoService::exportToPdf(listName_, visible_, std::move(names));
        co_await std::move(exporting);
    } catch (...) {
        failure = log::describe(std::current_exception());
        log::logFailure(log::ui(), u"TodoListDetailState.exportPdf", std::current_exception());
    }
    if (self && !failure.isEmpty())
        showFailure(prompts_, QStringLiteral("Export failed: ") + failure);
}

QCoro::Task<> TodoListDetailScreen::importCsv()
{
    co_await state_->importCsv();
}

QCoro::Task<> TodoListDetailScreen::exportCsv()
{
    co_await state_->exportCsv();
}

QCoro::Task<> TodoListDetailScreen::exportPdf()
{
    co_await state_->exportPdf();
}

} // namespace orvello
