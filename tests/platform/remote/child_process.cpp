/*
 * Drives the server and client programs as child processes that talk in lines. ChildProcess splits
 * stdout into lines, keeps them for waitForLine(), hands each to a callback and holds recent
 * stderr for a failed test. ServerProcess waits for the line naming its port. ClientProcess sends
 * numbered commands and sorts what comes back into replies by id and snapshots by tag. Waiting
 * goes through waitUntil, and most waits also end when the child exits.
 */
#include "tests/platform/remote/child_process.h"

#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdio>

namespace procs {

namespace {

constexpr int kStopTimeoutMs = 30000;
// Enough of a child's stderr to see why it failed, without flooding the log.
constexpr qsizetype kKeptErrorBytes = 16 * 1024;

} // namespace

QString programPath(const QString& name) { return QCoreApplication::applicationDirPath() + u'/' + name; }

ChildProcess::ChildProcess(QString name)
    : name_(std::move(name))
{
}

// The output is printed only if the current test has failed, and before kill() lets the process
// go.
ChildProcess::~ChildProcess()
{
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "--- %s ---\n%s\n", qPrintable(name_), qPrintable(diagnostics()));
    kill();
}

// Can be called again for a restart: lines and read position begin anew, while the stderr log goes
// on, with a mark between runs.
void ChildProcess::start(const QString& program, const QStringList& arguments)
{
    kill();
    process_ = std::make_unique<QProcess>();
    partial_.clear();
    lines_.clear();
    seen_ = 0;
    errors_ += "[started]\n";
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    QObject::connect(process_.get(), &QProcess::readyReadStandardError, [this] {
        errors_ += process_->readAllStandardError();
        if (errors_.size() > kKeptErrorBytes)
            errors_ = errors_.right(kKeptErrorBytes);
    });
    process_->start(program, arguments);
}

bool ChildProcess::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

// Stops the child without judging how it ended, unlike terminate() and closeInput(). The last
// stderr and the exit status are taken before the QProcess is dropped, as they cannot be read
// afterwards.
void ChildProcess::kill()
{
    if (!process_)
        return;
    if (isRunning()) {
        process_->kill();
        process_->waitForFinished(kStopTimeoutMs);
    }
    errors_ += process_->readAllStandardError();
    errors_ += exitText();
    process_.reset();
}

void ChildProcess::terminate()
{
    if (isRunning())
        process_->terminate();
    awaitExit("on SIGTERM");
}

void ChildProcess::closeInput()
{
    if (isRunning())
        process_->closeWriteChannel();
    awaitExit("once its input closed");
}

void ChildProcess::awaitExit(const char* how)
{
    if (!process_)
        return;
    // waitForFinished() also returns false for a process that has already ended, so isRunning()
    // tells a real time-out from that. An orderly stop needs a normal exit with code 0.
    if (!process_->waitForFinished(kStopTimeoutMs) && isRunning())
        ADD_FAILURE() << qPrintable(name_) << " did not stop " << how;
    else if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0)
        ADD_FAILURE() << qPrintable(name_) << " stopped " << how << " with " << exitText().trimmed().toStdString();
    // Ends a child that is still running, and collects its output in either case.
    kill();
}

void ChildProcess::send(const QByteArray& line)
{
    // Nothing is sent to a child that has stopped; a caller waiting for the answer then gets none.
    if (isRunning())
        process_->write(line + '\n');
}

void ChildProcess::readOutput()
{
    partial_ += process_->readAllStandardOutput();
    // A read may end in mid-line: "ready a\nsnap" gives the line "ready a" and leaves "snap" for
    // the next read.
    for (qsizetype end; (end = partial_.indexOf('\n')) >= 0;) {
        lines_.push_back(partial_.left(end));
        partial_.remove(0, end + 1);
        if (onLine_)
            onLine_(lines_.back());
    }
}

// Continues where the last call stopped. Lines passed over are not offered again, so wait for
// lines in the order in which they are printed.
std::optional<QByteArray> ChildProcess::waitForLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs)
{
    std::optional<QByteArray> found;
    testing_support::waitUntil(
        [&] {
            for (; seen_ < lines_.size(); ++seen_) {
                if (match(lines_[seen_])) {
                    // Steps past the match too, so the next call begins after it.
                    found = lines_[seen_++];
                    return true;
                }
            }
            // Ends the wait early when the child is gone. The lines are searched first, so one
            // printed before the exit is still found.
            return !isRunning();
        },
        timeoutMs);
    return found;
}

QByteArray ChildProcess::exitText() const
{
    if (!process_ || isRunning())
        return {};
    return "[exit " + QByteArray::number(process_->exitCode()) + (process_->exitStatus() == QProcess::CrashExit ? " by a signal" : "") + "]\n";
}

QString ChildProcess::diagnostics() const
{
    QByteArray text = errors_ + exitText();
    // The last lines it printed since its last start, each cut short.
    constexpr size_t kLines = 20;
    text += "[stdout]\n";
    // The comparison keeps the unsigned subtraction from wrapping: 50 lines start at index 30, 5
    // lines at 0.
    for (size_t i = lines_.size() > kLines ? lines_.size() - kLines : 0; i < lines_.size(); ++i)
        text += lines_[i].left(400) + '\n';
    return QString::fromUtf8(text);
}

ServerProcess::ServerProcess(QString name, QString dataDirectory, QByteArray postgresConnInfo)
    : dataDirectory_(std::move(dataDirectory))
    , postgres_(std::move(postgresConnInfo))
    , process_(std::move(name))
{
}

// Returns false if the child exits or the time runs out before the listening line.
bool ServerProcess::start()
{
    // The port found by one start is asked for again by the next, so clients keep a valid url()
    // across a restart.
    QStringList args {QStringLiteral("--data"), dataDirectory_, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port_)};
    if (!postgres_.isEmpty())
        args << QStringLiteral("--postgres") << QString::fromUtf8(postgres_);
    process_.start(programPath(QStringLiteral("orvello-server")), args);
    const QByteArray prefix = "orvello-server listening on ";
    const auto line = process_.waitForLine([&](const QByteArray& l) { return l.startsWith(prefix); }, kStartTimeoutMs);
    if (!line)
        return false;
    // The rest of the line is read as a URL, and only its port is used.
    port_ = quint16(QUrl(QString::fromUtf8(line->mid(prefix.size()))).port());
    return port_ != 0;
}

QUrl ServerProcess::url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port_)); }

ClientProcess::ClientProcess(QString name, QString folder, QString email, QString program)
    : folder_(std::move(folder))
    , email_(std::move(email))
    , program_(std::move(program))
    , process_(std::move(name))
{
    // Set once, as start() leaves the callback in place. It holds this, so the object must not
    // move.
    process_.onLine([this](const QByteArray& line) { take(line); });
}

bool ClientProcess::start(const QUrl& url, bool create)
{
    // Answers of an earlier run are dropped, but the command ids go on counting, so an old id
    // cannot match a new reply.
    replies_.clear();
    snapshots_.clear();
    QStringList args {QStringLiteral("--url"), url.toString(), QStringLiteral("--folder"), folder_, QStringLiteral("--email"), email_,
        QStringLiteral("--password"), QStringLiteral("Correct-horse-1")};
    if (create)
        args << QStringLiteral("--create");
    process_.start(programPath(program_), args);
    const auto ready = process_.waitForLine([](const QByteArray& l) { return l.startsWith("ready "); }, kStartTimeoutMs);
    if (!ready)
        return false;
    // Skips the six characters of "ready ".
    uid_ = QString::fromUtf8(ready->mid(6));
    return true;
}

// Sorts one line: "12 ok x" stores "ok x" as reply 12. A line that is neither a snapshot nor
// starts with a number, such as "ready u1", is ignored here.
void ClientProcess::take(const QByteArray& line)
{
    if (line.startsWith("snapshot ")) {
        // snapshot <tag> <fromCache> <pending> <json>
        const QList<QByteArray> head = line.split(' ').mid(0, 4);
        // The JSON may hold spaces, so it is cut by position. For "snapshot t 0 1 {}" the parts
        // have 8, 1, 1 and 1 characters, and with four spaces the JSON starts at 15.
        const qsizetype jsonAt = head[0].size() + head[1].size() + head[2].size() + head[3].size() + 4;
        Snapshot s;
        s.fromCache = head.value(2) == "1";
        s.pending = head.value(3) == "1";
        s.docs = QJsonDocument::fromJson(line.mid(jsonAt)).object();
        // Only the newest snapshot of a tag is kept.
        snapshots_[head.value(1)] = s;
        return;
    }
    const qsizetype space = line.indexOf(' ');
    bool numeric = false;
    const qint64 id = line.left(space).toLongLong(&numeric);
    if (space > 0 && numeric)
        replies_[id] = line.mid(space + 1);
}

// Returns at once with the id to pass to reply(), so several commands can be under way together.
qint64 ClientProcess::post(const QByteArray& command)
{
    const qint64 id = nextId_++;
    process_.send(QByteArray::number(id) + ' ' + command);
    return id;
}

std::optional<QByteArray> ClientProcess::reply(qint64 id, int timeoutMs)
{
    // Also ends when the child exits; the lookup below still finds a reply that came before that.
    testing_support::waitUntil([&] { return replies_.count(id) || !process_.isRunning(); }, timeoutMs);
    const auto it = replies_.find(id);
    if (it == replies_.end())
        return std::nullopt;
    return it->second;
}

// Posts and waits in one step. A missing answer or one that does not begin with "ok" fails the
// test as well as returning nothing.
std::optional<QByteArray> ClientProcess::run(const QByteArray& command, int timeoutMs)
{
    const auto answer = reply(post(command), timeoutMs);
    if (!answer) {
        ADD_FAILURE() << qPrintable(process_.name()) << ": no answer to \"" << command.toStdString() << '"';
        return std::nullopt;
    }
    if (!answer->startsWith("ok")) {
        ADD_FAILURE() << qPrintable(process_.name()) << ": \"" << command.toStdString() << "\" answered " << answer->toStdString();
        return std::nullopt;
    }
    // Drops "ok " and leaves the result; a bare "ok" gives an empty one.
    return answer->mid(3);
}

std::optional<Snapshot> ClientProcess::latest(const QByteArray& tag) const
{
    const auto it = snapshots_.find(tag);
    if (it == snapshots_.end())
        return std::nullopt;
    return it->second;
}

// Looks only at the newest snapshot each time, so a state that is quickly replaced can be missed.
// Unlike reply(), it runs to its time-out even if the child exits.
bool ClientProcess::waitForSnapshot(const QByteArray& tag, const std::function<bool(const Snapshot&)>& match, int timeoutMs)
{
    return testing_support::waitUntil(
        [&] {
            const auto it = snapshots_.find(tag);
            return it != snapshots_.end() && match(it->second);
        },
        timeoutMs);
}

} // namespace procs
