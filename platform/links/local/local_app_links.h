#pragma once

#include "platform/links/app_links.h"

#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

// App links on this desktop. The first start of the program for a data
// folder listens on a local socket in the user's runtime folder; a later
// start for the same folder that carries an orvello:// link hands the link
// over that socket and exits.
class LocalAppLinks final : public AppLinks {
    Q_OBJECT
public:
    LocalAppLinks(QString dataDirectory, std::optional<QUrl> initialLink, QObject* parent = nullptr);
    ~LocalAppLinks() override;

    std::optional<QUrl> initialLink() const override { return initialLink_; }

    // Starts taking links from later starts. False when another live
    // instance already takes them (a socket left by a crashed one is
    // replaced).
    bool listen();
    bool isListening() const;

    // The host's start-up: null when the arguments' link was handed to a
    // running instance (the program then exits); otherwise the service,
    // listening, with the arguments' link as its initial link. Also
    // registers the scheme with the desktop, except when the data folder was
    // given through ORVELLO_DATA_DIR (tests and portable runs must not take
    // over the desktop's handler).
    static std::shared_ptr<LocalAppLinks> startForProcess(const QStringList& arguments, const QString& dataDirectory);
    // The instance startForProcess made, for the plugin table; null before
    // and after its owner let it go.
    static std::shared_ptr<LocalAppLinks> processInstance();

    // The first argument that is a well-formed orvello:// link.
    static std::optional<QUrl> linkFromArguments(const QStringList& arguments);
    static bool isAppLink(const QUrl& url);
    // The socket path for a data folder, in the user's runtime folder.
    static QString socketName(const QString& dataDirectory);
    // True when a running instance took the link.
    static bool handToRunningInstance(const QString& dataDirectory, const QUrl& link, int timeoutMs = 3000);

    // The desktop entry that makes `programPath` the handler of orvello://.
    // Empty when the path cannot be written into one (a line break in it).
    static QString desktopEntry(const QString& programPath);
    // Writes orvello.desktop into `applicationsDirectory` when it is missing
    // or differs; returns false (and logs) when it cannot.
    static bool registerSchemeHandler(const QString& applicationsDirectory, const QString& programPath);

private:
    void accept();
    void read(QLocalSocket* socket);

    QString name_;
    std::optional<QUrl> initialLink_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace platform
