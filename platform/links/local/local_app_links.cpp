/*
 * Carries links from a later start of the program to the one already running, and registers the
 * program as the desktop's handler for them. startForProcess() looks for a link in the arguments
 * and offers it to a running instance; unless that accepts it, this process keeps the link as its
 * initial link and tries to listen itself. The two sides speak one line each: an encoded URL, then
 * "ok" or "refused". Received links go out through linkReceived(), while the start-up link is only
 * available from initialLink().
 */
#include "platform/links/local/local_app_links.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

// A link is a line; anything longer than this is not one of ours.
constexpr qsizetype kMaxLinkBytes = 8192;

// Weak: the host's main owns the service, so that it ends before the
// application object does.
std::weak_ptr<LocalAppLinks>& processInstanceSlot()
{
    static std::weak_ptr<LocalAppLinks> instance;
    return instance;
}

// Quoting of an Exec argument, then of the desktop file's string value.
QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Must follow the loop, so that the backslashes added there are doubled too: $ became \$ and
    // is now \\$, and one backslash in the path ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // A single % would begin a field code such as %u, so a folder named 50% is written 50%%.
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

} // namespace

LocalAppLinks::LocalAppLinks(QString dataDirectory, std::optional<QUrl> initialLink, QObject* parent)
    : AppLinks(parent)
    , name_(socketName(dataDirectory))
    , initialLink_(std::move(initialLink))
{
}

// Defined here because the header only forward-declares QLocalServer, and unique_ptr needs the
// complete type to delete it.
LocalAppLinks::~LocalAppLinks() = default;

bool LocalAppLinks::isAppLink(const QUrl& url)
{
    // The limit counts encoded bytes without the line break: 8192 passes, 8193 does not. The
    // sender (through linkFromArguments) and the receiver (in read) share this test.
    return url.isValid() && url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0
        && url.toEncoded().size() <= kMaxLinkBytes;
}

std::optional<QUrl> LocalAppLinks::linkFromArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // Strict parsing refuses a malformed argument instead of repairing it. A plain program
        // path has no scheme and is passed over.
        const QUrl url(argument, QUrl::StrictMode);
        if (isAppLink(url))
            return url;
    }
    return std::nullopt;
}

QString LocalAppLinks::socketName(const QString& dataDirectory)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // Both starts must arrive at the same name, so the path is made absolute and cleaned before
    // hashing: /data/x/ and /data/y/../x both become /data/x. Symbolic links are not resolved, so
    // two routes to one folder give two names.
    const QString folder = QFileInfo(dataDirectory).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha256);
    // Twenty hex digits keep the file name at 34 characters whatever the folder's length; Unix
    // socket paths are limited to roughly a hundred bytes.
    return QDir(runtime).filePath(QStringLiteral("orvello-%1.links").arg(QString::fromLatin1(digest.toHex().left(20))));
}

bool LocalAppLinks::handToRunningInstance(const QString& dataDirectory, const QUrl& link, int timeoutMs)
{
    // Uses blocking waits, so it works before this process runs an event loop. Each wait gets the
    // full timeoutMs again, so the whole exchange can take longer than that.
    QLocalSocket socket;
    socket.connectToServer(socketName(dataDirectory));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(link.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer says the running instance has the link; without it this
    // start goes on and opens the link itself.
    while (!socket.canReadLine()) {
        // The second check matters when the wait fails although the answer is already buffered, as
        // when the peer replies and closes at once.
        if (!socket.waitForReadyRead(timeoutMs) && !socket.canReadLine())
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool LocalAppLinks::listen()
{
    // A repeated call changes nothing; server_ is set only after listening succeeded, so a failed
    // call can be tried again.
    if (server_)
        return true;
    // Asked first: listening with access options replaces whatever socket
    // file is there, a live instance's included.
    QLocalSocket probe;
    // The probe sends no line; a live instance just sees a connection that opens and closes.
    probe.connectToServer(name_);
    if (probe.waitForConnected(500))
        return false;
    // Left behind by an instance that did not end cleanly.
    QLocalServer::removeServer(name_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        log::logFailure(log::service(), u"LocalAppLinks.listen", server->errorString());
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &LocalAppLinks::accept);
    server_ = std::move(server);
    return true;
}

bool LocalAppLinks::isListening() const
{
    return server_ && server_->isListening();
}

void LocalAppLinks::accept()
{
    // Takes every waiting connection, since several may have queued up before this slot ran.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that came before the connection above was made may not raise readyRead again, so
        // they are read now.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LocalAppLinks::read(QLocalSocket* socket)
{
    // A partial line stays buffered until the next readyRead. A peer that sends more than the
    // limit without a line break is cut off, which bounds the memory it can use.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLinkBytes)
            socket->abort();
        return;
    }
    // The largest accepted link is 8192 bytes, 8193 with its line break, so it fits whole.
    const QByteArray line = socket->readLine(kMaxLinkBytes + 2).trimmed();
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!isAppLink(url)) {
        log::logFailure(log::service(), u"LocalAppLinks.read", QStringLiteral("refused a link that is not orvello://"));
        socket->write("refused\n");
        socket->disconnectFromServer();
        return;
    }
    // Answered before the link goes on: whatever the receiver does next, the
    // other start must learn that it can exit.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit linkReceived(url);
}

std::shared_ptr<LocalAppLinks> LocalAppLinks::startForProcess(const QStringList& arguments,
                                                              const QString& dataDirectory)
{
    const std::optional<QUrl> link = linkFromArguments(arguments);
    if (link && handToRunningInstance(dataDirectory, *link))
        return nullptr;
    auto links = std::make_shared<LocalAppLinks>(dataDirectory, link);
    // The result is not checked: if listening fails, the program still starts and keeps its own
    // link.
    links->listen();
    if (!qEnvironmentVariableIsSet("ORVELLO_DATA_DIR")) {
        const QString applications =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("applications"));
        registerSchemeHandler(applications, QCoreApplication::applicationFilePath());
    }
    processInstanceSlot() = links;
    return links;
}

std::shared_ptr<LocalAppLinks> LocalAppLinks::processInstance()
{
    return processInstanceSlot().lock();
}

QString LocalAppLinks::desktopEntry(const QString& programPath)
{
    if (programPath.isEmpty() || programPath.contains(u'\n') || programPath.contains(u'\r'))
        return {};
    // arg() fills only %1; %u stays in the text for the desktop to replace with the clicked link.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvello\n"
                          "Comment=Life administration: shared expenses, lists, household and more\n"
                          "Exec=%1 %u\n"
                          "Icon=orvello\n"
                          "Terminal=false\n"
                          "Categories=Office;Finance;\n"
                          "MimeType=x-scheme-handler/orvello;\n")
        .arg(quoteExecArgument(programPath));
}

bool LocalAppLinks::registerSchemeHandler(const QString& applicationsDirectory, const QString& programPath)
{
    const QByteArray entry = desktopEntry(programPath).toUtf8();
    if (entry.isEmpty()) {
        log::logFailure(log::service(), u"LocalAppLinks.registerSchemeHandler", QStringLiteral("the program path cannot be written into a desktop entry"));
        return false;
    }
    const QString path = QDir(applicationsDirectory).filePath(QStringLiteral("orvello.desktop"));
    QFile existing(path);
    // An identical file ends the work here, so an ordinary start neither rewrites it nor runs the
    // updater.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == entry)
        return true;
    existing.close();
    if (const QString error = writeFileAtomically(path, entry); !error.isEmpty()) {
        log::logFailure(log::service(), u"LocalAppLinks.registerSchemeHandler", error);
        return false;
    }
    // The desktop finds scheme handlers through its cache of MIME types.
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    // Started detached and not waited for; a system without the tool still counts as registered,
    // since the entry is written.
    if (!updater.isEmpty())
        QProcess::startDetached(updater, {applicationsDirectory});
    return true;
}

} // namespace platform
