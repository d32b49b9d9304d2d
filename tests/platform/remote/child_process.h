#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Programs the multi-process tests start beside themselves (bin/), read line
// by line and stop or kill. Every wait is on output with a timeout generous
// enough for a sanitized build on two cores; nothing sleeps.
namespace procs {

inline constexpr int kStartTimeoutMs = 60000;
inline constexpr int kReplyTimeoutMs = 60000;

// The path of a program built beside the test binary.
QString programPath(const QString& name);

// One child process. Its stderr is kept and printed when the test has
// failed, so that a failure shows what the child said.
class ChildProcess {
public:
    explicit ChildProcess(QString name);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void start(const QString& program, const QStringList& arguments);
    bool isRunning() const;
    // SIGKILL, then waits for the exit.
    void kill();
    // SIGTERM, then waits for the exit (SIGKILL after a timeout); a failure
    // unless it exits with 0.
    void terminate();
    // Closes its stdin and waits for the exit, as terminate() does.
    void closeInput();

    void send(const QByteArray& line);
    // The first line not seen by an earlier wait that `match` accepts; the
    // lines before it count as seen.
    std::optional<QByteArray> waitForLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs);
    // Called for every complete line of stdout, as it arrives.
    void onLine(std::function<void(const QByteArray&)> handler) { onLine_ = std::move(handler); }

    const QString& name() const { return name_; }
    // What the process printed on stderr, and how it ended.
    QString diagnostics() const;

private:
    void readOutput();
    QByteArray exitText() const;
    void awaitExit(const char* how);

    QString name_;
    std::unique_ptr<QProcess> process_;
    QByteArray partial_;
    std::vector<QByteArray> lines_;
    size_t seen_ = 0;
    QByteArray errors_;
    std::function<void(const QByteArray&)> onLine_;
};

// orvello-server on 127.0.0.1, started again on the port it was first given
// (the first start takes a free one), over the same data folder or
// PostgreSQL database.
class ServerProcess {
public:
    ServerProcess(QString name, QString dataDirectory, QByteArray postgresConnInfo = {});

    // Starts and waits until it listens; false (with the reason recorded)
    // when it does not.
    bool start();
    void kill() { process_.kill(); }
    void terminate() { process_.terminate(); }
    bool isRunning() const { return process_.isRunning(); }

    quint16 port() const { return port_; }
    QUrl url() const;
    QString diagnostics() const { return process_.diagnostics(); }

private:
    QString dataDirectory_;
    QByteArray postgres_;
    quint16 port_ = 0;
    ChildProcess process_;
};

// A listener's latest snapshot, as a client printed it.
struct Snapshot {
    bool fromCache = false;
    bool pending = false;
    // Document path → data, as JSON.
    QJsonObject docs;
};

// The test program remote_client: one device with its own folder (cache,
// queue, kept session), signed in to a server as one account.
class ClientProcess {
public:
    // `program` is another device program of the same arguments and commands.
    ClientProcess(QString name, QString folder, QString email, QString program = QStringLiteral("remote_client"));

    // Starts and waits for "ready"; `create` signs the account up first.
    // False when it does not get there.
    bool start(const QUrl& url, bool create = false);
    void kill() { process_.kill(); }
    // Stops it as a user would: stdin closed, and a failure unless it exits
    // with 0 (under the sanitizers, also without leaks).
    void quit() { process_.closeInput(); }
    bool isRunning() const { return process_.isRunning(); }

    // Sends a command and returns its id, without waiting.
    qint64 post(const QByteArray& command);
    // The reply to `id` ("ok …" or "error …"); nothing on timeout.
    std::optional<QByteArray> reply(qint64 id, int timeoutMs = kReplyTimeoutMs);
    // post + reply; the reply's text after "ok", or nothing when it was an
    // error or did not come (recorded as a test failure).
    std::optional<QByteArray> run(const QByteArray& command, int timeoutMs = kReplyTimeoutMs);

    std::optional<Snapshot> latest(const QByteArray& tag) const;
    // Waits until the latest snapshot of `tag` satisfies `match`.
    bool waitForSnapshot(const QByteArray& tag, const std::function<bool(const Snapshot&)>& match, int timeoutMs = kReplyTimeoutMs);

    const QString& uid() const { return uid_; }
    const QString& name() const { return process_.name(); }
    QString diagnostics() const { return process_.diagnostics(); }

private:
    void take(const QByteArray& line);

    QString folder_;
    QString email_;
    QString program_;
    QString uid_;
    qint64 nextId_ = 1;
    std::map<qint64, QByteArray> replies_;
    std::map<QByteArray, Snapshot> snapshots_;
    ChildProcess process_;
};

} // namespace procs
