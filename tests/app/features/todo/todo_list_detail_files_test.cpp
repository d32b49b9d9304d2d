// The list screen's file actions: a picked CSV file's tasks created in the
// list after the preview, the visible tasks shared as CSV or PDF, and every
// failure as a red banner.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"

#include "tests/app/features/todo/todo_list_detail_fixture.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"

#include "app/features/todo/dialogs/todo_import_preview_dialog.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"

#include <QFile>
#include <QPushButton>

#include <stdexcept>

using namespace orvello;
using testing_support::await;

namespace {

// Takes the list screen's import and export through three setups: the state on the real store, the
// state on a recording backend, and the whole screen. An import runs from the picked file through
// parsing and the preview to one creation per task and a closing banner, and the tests stop it at
// different points along the way. File choice, sharing and dialogs are answered by installed
// handlers, while the CSV text goes through the actual parsing. Those handlers outlast a single
// call, so they are cleared again after use.
const QByteArray kFilesCsv = "Title,Description,Status,Priority,Due Date,Start Date,Estimated Minutes,Subtasks\r\n"
                             "\"Paint, then varnish\",\"Two coats,\nsand between\",Completed,ASAP,2025-04-01,,45,\"Sand; Paint, twice\"\r\n"
                             "Tidy up,,Not started,,,,,\r\n";

// Returns a handler that ignores the file filters and always picks shed.csv. The content is
// captured by value because the handler runs after this function has returned, and the path stays
// empty because the bytes travel in the result.
PickHandler pickingFilesCsv(QByteArray content)
{
    return [content](const QStringList&) -> std::optional<PickedFile> {
        return PickedFile{QStringLiteral("shed.csv"), QString(), content};
    };
}

// The list screen's state on the app's backend and a real store.
class ListFilesStoreTest : public AppFixture {
protected:
    void TearDown() override
    {
        // The handler and the fixed clock would otherwise carry over into later tests.
        setPickHandler({});
        Clock::reset();
        AppFixture::TearDown();
    }
};

TEST_F(ListFilesStoreTest, ImportCreatesEachTaskWithItsSubtasksInFileOrder)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Shed"), 0xFF4CAF50));
    // Subtask ids are built from the time, so the clock has to stand still before the import for
    // an id to be compared in full.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1743000000000));
    setPickHandler(pickingFilesCsv(kFilesCsv));

    TodoListDetailState state(listId, QStringLiteral("Shed"), 0xFF4CAF50, makeTodoListDetailBackend());
    QList<BannerRequest> banners;
    QStringList previewed;
    TodoListDetailPrompts prompts;
    prompts.showBanner = [&](BannerRequest request) { banners << request; };
    prompts.confirmImport = [&](QString listName, TodoImportResult result) -> QCoro::Task<bool> {
        // Records what the preview was asked: the list's name, the file's name and the number of
        // tasks, which are compared in that order below.
        previewed << listName << result.fileName << QString::number(result.tasks.size());
        co_return true;
    };
    state.setPrompts(std::move(prompts));
    await(state.importCsv());

    EXPECT_EQ(previewed, QStringList({QStringLiteral("Shed"), QStringLiteral("shed.csv"), QStringLiteral("2")}));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].text, QStringLiteral("2 tasks imported."));
    EXPECT_FALSE(banners[0].error);

    QList<TodoTask> stored = await(repository.getTasksForList(listId));
    // Sorted by the stored sortOrder, so the check is on the written order and not on the order of
    // the query.
    std::sort(stored.begin(), stored.end(), [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; });
    ASSERT_EQ(stored.size(), 2);
    const TodoTask& paint = stored[0];
    EXPECT_EQ(paint.title, QStringLiteral("Paint, then varnish"));
    // The quoted cell keeps its comma and its line break, so a break inside quotes does not start
    // a new task.
    EXPECT_EQ(paint.description, QStringLiteral("Two coats,\nsand between"));
    // The file says Completed for this task, but the status is not taken over.
    EXPECT_EQ(paint.status, TodoStatus::notStarted) << "imported tasks start afresh";
    EXPECT_EQ(paint.priority, TodoPriority::asap);
    // A date without a time becomes midnight in local time.
    EXPECT_EQ(paint.completeByDate, QDateTime(QDate(2025, 4, 1), QTime(0, 0)));
    // The cell is empty in the file, which gives no value rather than a default date.
    EXPECT_FALSE(paint.startByDate.has_value());
    EXPECT_EQ(paint.estimatedMinutes, 45);
    ASSERT_EQ(paint.subtasks.size(), 2);
    // The id is the clock's time in microseconds and the subtask's index: 1743000000000 ms times
    // 1000, then "_0" for the first.
    EXPECT_EQ(paint.subtasks[0].id, QStringLiteral("1743000000000000_0"));
    EXPECT_EQ(paint.subtasks[0].title, QStringLiteral("Sand"));
    // Subtasks are separated by semicolons, so "Sand; Paint, twice" gives two titles, and the
    // comma stays inside the second.
    EXPECT_EQ(paint.subtasks[1].title, QStringLiteral("Paint, twice"));
    EXPECT_EQ(paint.subtasks[1].sortOrder, 1);
    EXPECT_FALSE(paint.subtasks[1].completed);
    EXPECT_EQ(stored[1].title, QStringLiteral("Tidy up"));
    EXPECT_TRUE(stored[1].subtasks.isEmpty());
    EXPECT_FALSE(stored[1].description.has_value());
}

using todo_detail_test::DetailStateTest;
using todo_detail_test::RecordingBackend;

// A backend whose task creation fails for one title.
class FilesFailingBackend : public RecordingBackend {
public:
    FilesFailingBackend(std::shared_ptr<todo_detail_test::Recorded> r, QString failingTitle)
        : RecordingBackend(std::move(r))
        , failingTitle_(std::move(failingTitle))
    {
    }
    QCoro::Task<QString> createTask(
        QString listId, QString title, std::optional<QString> description, TodoTaskFields fields) override
    {
        // Thrown before the base class is called, so the failing title is not recorded. Inside a
        // coroutine the exception is kept in the task and reaches the caller when it awaits it.
        if (title == failingTitle_)
            throw std::runtime_error("permission-denied");
        QCoro::Task<QString> created = RecordingBackend::createTask(listId, title, description, std::move(fields));
        QString id = co_await std::move(created);
        co_return id;
    }

private:
    QString failingTitle_;
};

class ListFilesStateTest : public DetailStateTest {
protected:
    void SetUp() override
    {
        DetailStateTest::SetUp();
        // Comes after the base SetUp, because the prompts are installed on the state it provides.
        installPrompts();
    }
    // Kept apart from SetUp because prompts belong to one state object: a test that replaces the
    // state has to call this again.
    void installPrompts()
    {
        TodoListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request; };
        prompts.confirmImport = [this](QString, TodoImportResult result) -> QCoro::Task<bool> {
            ++previews;
            previewedTasks = result.tasks.size();
            // Read when the preview is asked for, so a test can change the answer after the setup.
            const bool answer = importAnswer;
            co_return answer;
        };
        state->setPrompts(std::move(prompts));
    }
    void TearDown() override
    {
        setPickHandler({});
        setShareHandler({});
        DetailStateTest::TearDown();
    }
    // Picks the creations out of the recorded calls by their text; each entry holds the title
    // first, as in "create First |".
    QStringList creations() const { return r->calls.filter(QStringLiteral("create ")); }

    bool importAnswer = true;
    int previews = 0;
    // -1 means that no preview has been asked for, which a file with 0 tasks could not be confused
    // with.
    qsizetype previewedTasks = -1;
};

TEST_F(ListFilesStateTest, ACancelledChoiceOrPreviewCreatesNothingAndSaysNothing)
{
    // No value stands for a file choice that was cancelled, so the preview must not be reached.
    setPickHandler([](const QStringList&) -> std::optional<PickedFile> { return std::nullopt; });
    await(state->importCsv());
    EXPECT_EQ(previews, 0);

    setPickHandler(pickingFilesCsv(kFilesCsv));
    importAnswer = false;
    await(state->importCsv());
    EXPECT_EQ(previews, 1);
    // The file was read and parsed before the question, so the refusal is what kept its two tasks
    // from being created.
    EXPECT_EQ(previewedTasks, 2);
    EXPECT_TRUE(creations().isEmpty());
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(ListFilesStateTest, FilesThatCannotBeReadEndInARedBannerWithTheReason)
{
    // The first content has nothing but blanks and line breaks. The second has a good header, but
    // the bytes FF and FE never occur in UTF-8.
    const struct {
        QByteArray content;
        const char* banner;
    } cases[] = {
        {QByteArray("\r\n  \n"), "Import failed: The selected file is empty."},
        {QByteArray("Title\n\xFF\xFE"), "Import failed: The selected file is not UTF-8 text. Save it as CSV (UTF-8) and try again."},
    };
    for (const auto& c : cases) {
        banners.clear();
        setPickHandler(pickingFilesCsv(c.content));
        await(state->importCsv());
        ASSERT_EQ(banners.size(), 1);
        EXPECT_EQ(banners[0].text, QString::fromUtf8(c.banner));
        EXPECT_TRUE(banners[0].error);
    }
    // Both files fail while they are being read, before anyone is asked to confirm.
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(creations().isEmpty());
}

TEST_F(ListFilesStateTest, AFailedCreationKeepsTheTasksBeforeItAndStopsThere)
{
    // Replaces the fixture's state with one on the failing backend. It shares the recorder r, so
    // creations() still sees its calls, but it needs its own prompts.
    state = std::make_unique<TodoListDetailState>(QStringLiteral("l1"), QStringLiteral("Chores"), 0xFF2196F3,
        std::make_unique<FilesFailingBackend>(r, QStringLiteral("Second")));
    installPrompts();
    setPickHandler(pickingFilesCsv("Title\nFirst\nSecond\nThird\n"));
    await(state->importCsv());
    const QStringList created = creations();
    // First is created, Second throws and Third is never tried, so one record remains; nothing
    // already created is taken back.
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created[0].startsWith(QStringLiteral("create First |")));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners[0].error);
    EXPECT_TRUE(banners[0].text.startsWith(QStringLiteral("Import failed: "))) << banners[0].text.toStdString();
    EXPECT_TRUE(banners[0].text.contains(QStringLiteral("permission-denied")));
}

TEST_F(ListFilesStateTest, ExportsHandTheVisibleTasksWhateverTheFilterAndReportFailuresInRed)
{
    TodoTask done = todo_detail_test::task("b", TodoStatus::completed, 1);
    done.assignedTo = QStringLiteral("ada");
    show({todo_detail_test::task("a", TodoStatus::notStarted, 0), done});
    // With this filter on, the screen's list would hold only task b, so an export that followed
    // the filter would lose task a.
    state->tapFilter(TodoStatus::completed);
    QByteArray shared;
    QString subject;
    setShareHandler([&](const ShareRequest& request) {
        QFile file(request.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The content is copied while the handler runs, so the checks do not depend on the file
        // still being there afterwards.
        shared = file.readAll();
        subject = request.subject;
        return true;
    });
    await(state->exportCsv());
    EXPECT_EQ(subject, QStringLiteral("Chores_tasks.csv"));
    // The header and two rows make three pieces; a line break after the last row would make a
    // fourth.
    EXPECT_EQ(QString::fromUtf8(shared).split(QLatin1Char('\n')).size(), 3) << "both tasks, not only the filtered one";

    await(state->exportPdf());
    EXPECT_EQ(subject, QStringLiteral("Chores_tasks.pdf"));
    // The same handler served this export too, so the shared bytes are now those of the PDF.
    const testing_support::PdfText pdf(shared);
    ASSERT_TRUE(pdf.loaded());
    EXPECT_TRUE(pdf.hasAnywhere(QStringLiteral("Task a")));
    EXPECT_TRUE(pdf.hasAnywhere(QStringLiteral("Task b")));
    EXPECT_TRUE(banners.isEmpty());

    // An exception from the share handler must end in a banner that carries its text, and not
    // leave the export call.
    setShareHandler([](const ShareRequest&) -> bool { throw std::runtime_error("Could not save Chores_tasks.csv: disk full"); });
    await(state->exportCsv());
    await(state->exportPdf());
    ASSERT_EQ(banners.size(), 2);
    EXPECT_EQ(banners[0].text, QStringLiteral("Export failed: Could not save Chores_tasks.csv: disk full"));
    EXPECT_TRUE(banners[0].error);
    EXPECT_TRUE(banners[1].text.startsWith(QStringLiteral("Export failed: ")));
    EXPECT_TRUE(banners[1].error);
}

// The screen's own wiring: its preview is the import dialog, and its
// banners go to the window's queue.
TEST(ListFilesScreenTest, TheScreenPreviewsTheFileAndImportsWhatThePersonConfirms)
{
    // The backend moves into the screen, so the test keeps its own share of the recorder to read
    // the calls afterwards.
    auto recorded = std::make_shared<todo_detail_test::Recorded>();
    TodoListDetailScreen screen(QStringLiteral("l1"), QStringLiteral("Shed"), 0xFF4CAF50, std::make_unique<RecordingBackend>(recorded));
    screen.resize(420, 760);
    screen.show();
    // The queue is one shared instance, so leftover banners are cleared before it is attached to
    // this screen.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(&screen);
    QStringList shown;
    // The connection is kept so that it can be cut by hand: the queue outlives the test, while the
    // lambda refers to a local list.
    const QMetaObject::Connection watching
        = QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, [&](const QString& text) { shown << text; });
    setPickHandler(pickingFilesCsv(kFilesCsv));
    QString intro;
    setAppDialogResponder([&](AppDialog& dialog) {
        auto* preview = qobject_cast<TodoImportPreviewDialog*>(&dialog);
        ASSERT_NE(preview, nullptr);
        intro = preview->intro()->text();
        preview->importButton()->click();
    });

    await(screen.importCsv());
    // This test has no fixture to clean up after it, and the responder refers to the local intro,
    // so both handlers are removed as soon as the import is done.
    setAppDialogResponder({});
    setPickHandler({});

    EXPECT_EQ(intro, QStringLiteral("These tasks will be added to \"Shed\":"));
    const QStringList created = recorded->calls.filter(QStringLiteral("create "));
    ASSERT_EQ(created.size(), 2);
    EXPECT_TRUE(created[0].startsWith(QStringLiteral("create Paint, then varnish | Two coats,\nsand between | ")));
    // Only the part after the generated id is compared, because the clock is not fixed here. The
    // number after the title is the position: 0 for Sand and 1 for "Paint, twice".
    EXPECT_TRUE(created[0].contains(QStringLiteral(":Sand:0:0,"))) << created[0].toStdString();
    EXPECT_TRUE(created[0].endsWith(QStringLiteral(":Paint, twice:1:0"))) << created[0].toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2 tasks imported.")));
    QObject::disconnect(watching);
    BannerQueue::instance().clear();
    // Detached before the screen is destroyed at the end of the test, so the queue keeps no
    // pointer to it.
    BannerQueue::instance().attach(nullptr);
}

} // namespace
