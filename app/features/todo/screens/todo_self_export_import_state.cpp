/*
 * Reads a user's lists out of the document store into a shared JSON file, and writes lists from a
 * picked file back as new documents. A backend class does the store work, while the state object
 * runs three coroutines, for exporting, picking and importing, and emits changed as what the
 * screen shows moves on. After a wait, each of them checks that the state object still exists
 * before it touches a member. Picking sets the preview that importing uses up, and a generation
 * number lets an import tell whether that preview is still the current one.
 */
#include "app/features/todo/screens/todo_self_export_import_state.h"

#include "app/features/todo/repositories/todo_paths.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

// Carries nothing from one call to the next; its one field is the lookup for the signed-in user.
class StoreTodoSelfExportBackend : public TodoSelfExportBackend {
public:
    explicit StoreTodoSelfExportBackend(CurrentUserId user)
        : user_(std::move(user))
    {
    }

    QString currentUserId() const override { return signedInUserId(user_); }

    // Reads the lists first and then the tasks of each with a query of its own, one after another,
    // so 10 lists take 11 queries. Tasks are passed on unfiltered. userId is taken by value, so
    // the coroutine keeps its own copy while it waits.
    QCoro::Task<std::vector<TodoExportSource>> ownListsWithTasks(QString userId) override
    {
        const docstore::Query mine = ownLists(userId);
        const docstore::QuerySnapshot lists = co_await mine.get();
        std::vector<TodoExportSource> out;
        for (const docstore::DocumentSnapshot& list : lists.docs()) {
            const docstore::CollectionReference tasks = todo::tasks(list.id());
            const docstore::QuerySnapshot taskDocs = co_await tasks.get();
            TodoExportSource source;
            source.list = list.data();
            for (const docstore::DocumentSnapshot& task : taskDocs.docs())
                source.tasks.push_back(task.data());
            out.push_back(std::move(source));
        }
        co_return out;
    }

    QCoro::Task<qint64> countOwnLists(QString userId) override
    {
        const docstore::Query mine = ownLists(userId);
        co_return co_await mine.count();
    }

    QCoro::Task<> writeList(docstore::Map list, std::vector<docstore::Map> tasks) override
    {
        const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
        const docstore::DocumentReference listDoc = todo::lists().doc();
        const docstore::CollectionReference taskCollection = listDoc.collection(QStringLiteral("tasks"));
        constexpr size_t kMax = docstore::detail::WriteQueue::kMaxWrites;
        // The list itself takes one write, so the tasks must number less than kMax: kMax - 1 tasks
        // and the list fill a single batch exactly.
        if (tasks.size() < kMax) {
            docstore::WriteBatch batch = store->batch();
            batch.set(listDoc, std::move(list));
            for (docstore::Map& task : tasks)
                batch.set(taskCollection.doc(), std::move(task));
            co_await batch.commit();
            co_return;
        }
        // More than one batch holds: the list goes first, since a shared
        // server lets only the list's members write its tasks and so must
        // find it; should a part fail, the tasks already written and then
        // the list are taken away again.
        std::vector<docstore::DocumentReference> written;
        bool listWritten = false;
        std::exception_ptr failure;
        try {
            size_t next = 0;
            while (next < tasks.size()) {
                docstore::WriteBatch batch = store->batch();
                // Holds on the first pass only, because a commit either sets the flag or throws
                // out of the loop, so the list is moved from once. It takes one place in that
                // batch: kMax tasks make two batches, the second with a single task.
                if (!listWritten)
                    batch.set(listDoc, std::move(list));
                std::vector<docstore::DocumentReference> part;
                while (next < tasks.size() && batch.size() < int(kMax)) {
                    part.push_back(taskCollection.doc());
                    batch.set(part.back(), std::move(tasks[next++]));
                }
                co_await batch.commit();
                // Reached only when the commit succeeded, so the tasks of a failed batch are not
                // recorded for removal.
                listWritten = true;
                written.insert(written.end(), part.begin(), part.end());
            }
        } catch (...) {
            // A catch handler may not contain co_await, so the exception is kept here and the
            // removal runs after the block.
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        // The list last, so its tasks are still its members' to remove.
        if (listWritten)
            written.push_back(listDoc);
        // Removes in steps of kMax, with the last step cut to what is left. If kMax tasks and the
        // list had been recorded, the first batch would hold the tasks and the second the list
        // alone.
        for (size_t from = 0; from < written.size(); from += kMax) {
            docstore::WriteBatch undo = store->batch();
            for (size_t k = from; k < std::min(written.size(), from + kMax); ++k)
                undo.remove(written[k]);
            // Caught per batch, so that one failing removal does not keep the later ones from
            // being tried.
            try {
                co_await undo.commit();
            } catch (...) {
                // The original failure is the one to report.
            }
        }
        std::rethrow_exception(failure);
    }

private:
    // Used for both the export and the count, so the two agree on which lists are the user's own.
    // A list created by someone else does not match, even if the user is a member.
    static docstore::Query ownLists(const QString& userId)
    {
        return todo::lists().where(QStringLiteral("createdBy"), docstore::Op::Equal, userId);
    }

    CurrentUserId user_;
};

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QStringList jsonFiles() { return {QStringLiteral("json")}; }

} // namespace

std::unique_ptr<TodoSelfExportBackend> makeTodoSelfExportBackend(CurrentUserId user)
{
    return std::make_unique<StoreTodoSelfExportBackend>(std::move(user));
}

TodoSelfExportImportState::TodoSelfExportImportState(std::unique_ptr<TodoSelfExportBackend> backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

TodoSelfExportImportState::~TodoSelfExportImportState() = default;

int TodoSelfExportImportState::totalImportTasks() const
{
    int total = 0;
    if (preview_) {
        for (const QJsonValue& element : *preview_)
            total += todoPreviewTaskCount(element);
    }
    return total;
}

// Only exactly 1 is singular, so 0 gives "0 lists". The plural just adds an s, so the word must be
// one that forms it that way.
QString TodoSelfExportImportState::counted(int n, const QString& word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(word, n == 1 ? QString() : QStringLiteral("s"));
}

QString TodoSelfExportImportState::previewSummary() const
{
    const int lists = preview_ ? int(preview_->size()) : 0;
    return counted(lists, QStringLiteral("list")) + QStringLiteral("  ·  ")
        + counted(totalImportTasks(), QStringLiteral("task"));
}

QString TodoSelfExportImportState::exportButtonText() const
{
    return exporting_ ? QStringLiteral("Exporting…") : QStringLiteral("Export My Lists");
}

QString TodoSelfExportImportState::importButtonText() const
{
    if (importing_)
        return QStringLiteral("Importing…");
    return QStringLiteral("Import ") + counted(preview_ ? int(preview_->size()) : 0, QStringLiteral("List"));
}

// The name is set only after a file was read successfully, so after a failed pick the button asks
// for a file again.
QString TodoSelfExportImportState::fileButtonText() const
{
    return pickedFileName_.isEmpty() ? QStringLiteral("Pick JSON file") : pickedFileName_;
}

QCoro::Task<> TodoSelfExportImportState::exportLists()
{
    // The screen may close while this coroutine waits and take this object with it. The QPointer
    // then turns null, so it must be tested after each co_await before any member is used.
    QPointer<TodoSelfExportImportState> self(this);
    const QString userId = backend_->currentUserId();
    if (userId.isEmpty() || exporting_)
        co_return;
    // Set before the first wait, so that a second press during the export returns at the check
    // above.
    exporting_ = true;
    exportMessage_.clear();
    exportIsError_ = false;
    emit changed();
    try {
        QCoro::Task<std::vector<TodoExportSource>> reading = backend_->ownListsWithTasks(userId);
        std::vector<TodoExportSource> lists = co_await std::move(reading);
        if (!self)
            co_return;
        // One reading of the clock serves both the file's contents and its name. The name
        // separates hours, minutes and seconds with dashes because Windows allows no colon in file
        // names.
        const QDateTime now = Clock::now();
        const TodoExportFile file = buildTodoExportFile(std::move(lists), docstore::Timestamp::fromDateTime(now));
        ShareRequest request;
        // Named by the local date and time, which a person can read back
        // from a folder of exports, rather than by a count of milliseconds.
        request.path = writeShareFile(
            QStringLiteral("todo_export_%1.json").arg(now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))),
            file.json);
        request.mimeType = kTodoExportMimeType;
        request.subject = kTodoExportSubject;
        QCoro::Task<bool> sharing = shareFile(request);
        const bool shared = co_await std::move(sharing);
        if (!self)
            co_return;
        // A save dialog the user cancelled kept no copy: nothing to report.
        if (shared) {
            exportMessage_ = QStringLiteral("Exported ") + counted(file.listCount, QStringLiteral("list"))
                + QStringLiteral(", ") + counted(file.taskCount, QStringLiteral("task")) + QStringLiteral(".");
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        exportMessage_ = QStringLiteral("Export failed: ") + errorText(e);
        exportIsError_ = true;
    }
    // Success, a cancelled share and a reported failure all arrive here, so the button becomes
    // usable again in each case.
    exporting_ = false;
    emit changed();
}

QCoro::Task<> TodoSelfExportImportState::pickFile()
{
    QPointer<TodoSelfExportImportState> self(this);
    fileError_.clear();
    preview_.reset();
    pickedFileName_.clear();
    // Each pick takes a new number. If pick 1 is still open when pick 2 starts, 1 no longer equals
    // the current 2, and the late result of pick 1 is dropped.
    const quint64 generation = ++previewGeneration_;
    // Announced before the dialog opens, so the old preview is gone while the user chooses.
    emit changed();
    try {
        // The qualified name is needed: inside this class a plain pickFile means the member
        // function, which hides the free one.
        QCoro::Task<std::optional<PickedFile>> picking = orvello::pickFile(jsonFiles());
        const std::optional<PickedFile> picked = co_await std::move(picking);
        // self is tested first, because the generation cannot be read from a deleted object. A
        // cancelled pick can end without a signal, as the cleared state was already announced.
        if (!self || !picked || generation != previewGeneration_)
            co_return;
        QJsonArray lists = readTodoExportFile(pickedFileContent(*picked));
        pickedFileName_ = picked->name;
        preview_ = std::move(lists);
    } catch (const std::exception& e) {
        if (!self || generation != previewGeneration_)
            co_return;
        fileError_ = QStringLiteral("Could not parse file: ") + errorText(e);
    }
    emit changed();
}

QCoro::Task<> TodoSelfExportImportState::importLists()
{
    QPointer<TodoSelfExportImportState> self(this);
    const QString userId = backend_->currentUserId();
    if (userId.isEmpty() || !preview_ || importing_)
        co_return;
    // What this import writes, whatever is picked while it runs.
    const QJsonArray lists = *preview_;
    const quint64 generation = previewGeneration_;
    importing_ = true;
    importMessage_.clear();
    importIsError_ = false;
    emit changed();

    int listsImported = 0;
    int tasksImported = 0;
    try {
        // The whole file is checked before the first write, so that a value
        // of the wrong kind anywhere leaves the account as it was.
        std::vector<TodoImportList> checked;
        for (qsizetype i = 0; i < lists.size(); ++i)
            checked.push_back(checkTodoImportList(lists[i], int(i)));
        // Counted after the check, so a file that fails it costs no query.
        QCoro::Task<qint64> counting = backend_->countOwnLists(userId);
        const qint64 existing = co_await std::move(counting);
        if (!self)
            co_return;
        for (size_t i = 0; i < checked.size(); ++i) {
            // Positions go on from the user's own count: with 3 lists already there, the imported
            // ones get 3, 4, 5 and so on. This call and the task count below must come before the
            // tasks are moved out of checked[i].
            docstore::Map list = todoImportListDocument(checked[i], userId, existing + qint64(i));
            const int taskCount = int(checked[i].tasks.size());
            QCoro::Task<> writing = backend_->writeList(std::move(list), std::move(checked[i].tasks));
            co_await std::move(writing);
            if (!self)
                co_return;
            // Raised only once writeList has returned, because after a failure this number also
            // serves as the index of the first list not yet written.
            ++listsImported;
            tasksImported += taskCount;
        }
        importMessage_ = QStringLiteral("Imported ") + counted(listsImported, QStringLiteral("list"))
            + QStringLiteral(" and ") + counted(tasksImported, QStringLiteral("task")) + QStringLiteral(".");
        // A pick made during the import has raised the generation, and its preview and file name
        // must then stay.
        if (generation == previewGeneration_) {
            preview_.reset();
            pickedFileName_.clear();
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        importMessage_ = QStringLiteral("Import failed: ") + errorText(e);
        importIsError_ = true;
        // Each list went in whole or not at all: the ones written leave the
        // preview, and the next press writes only the rest.
        if (generation == previewGeneration_ && preview_ && listsImported > 0) {
            QJsonArray rest;
            // With 5 lists and a failure on the third, listsImported is 2, so entries 2, 3 and 4
            // remain. The next press counts the user's lists afresh, so positions go on after the
            // two already written.
            for (qsizetype i = listsImported; i < lists.size(); ++i)
                rest.append(lists[i]);
            preview_ = std::move(rest);
        }
    }
    importing_ = false;
    emit changed();
}

} // namespace orvello
