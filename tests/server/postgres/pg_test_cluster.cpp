#include "tests/server/postgres/pg_test_cluster.h"

#include "server/postgres/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace testing_pg {

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin");

// Quotes a value for a libpq connection string.
QByteArray quoted(const QByteArray& v)
{
    QByteArray out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// Run as root, the folder is handed to another account, which must reach
// it: under /tmp, not a TMPDIR that may be root's alone.
QString folderTemplate()
{
    return ::geteuid() == 0 ? QStringLiteral("/tmp/orvello-pg-XXXXXX") : QDir::temp().filePath(QStringLiteral("orvello-pg-XXXXXX"));
}

class Cluster {
public:
    Cluster()
        : dir_(folderTemplate())
    {
        if (!QFile::exists(kBin + QStringLiteral("/initdb")) || !QFile::exists(kBin + QStringLiteral("/pg_ctl")))
            throw std::runtime_error("PostgreSQL 15 is not installed (no initdb/pg_ctl in /usr/lib/postgresql/15/bin); "
                                     "scripts/install-deps installs it");
        if (!dir_.isValid())
            throw std::runtime_error("Could not make a temporary folder for the test cluster");
        // PostgreSQL refuses to run as root; CI runs as root, so the
        // cluster then belongs to the postgres (or nobody) account.
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw)
                pw = ::getpwnam("nobody");
            if (!pw)
                throw std::runtime_error("Running as root with neither a postgres nor a nobody account to run the test cluster");
            runAs_ = QString::fromLocal8Bit(pw->pw_name);
            if (::chown(dir_.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("Could not hand the test cluster's folder to its account");
        }
        run(QStringLiteral("initdb"),
            {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("orvello"),
                QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
        // Durability does not matter for a cluster thrown away after the run.
        const QString serverOptions = QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                                                     "-c full_page_writes=off -c max_connections=200")
                                          .arg(dir_.path());
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-D"), data(),
                QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), serverOptions});
        started_ = true;
        conninfo_ = "host=" + quoted(dir_.path().toUtf8()) + " port=5432 user=orvello dbname=postgres";
    }

    ~Cluster()
    {
        if (!started_)
            return;
        // At exit, without an event loop: a plain blocking stop.
        const QByteArray command = (runAs_.isEmpty() ? QByteArray() : "runuser -u " + runAs_.toLocal8Bit() + " -- ") + kBin.toLocal8Bit()
            + "/pg_ctl stop -s -m immediate -D " + quoted(data().toLocal8Bit()) + " >/dev/null 2>&1";
        (void)std::system(command.constData());
    }

    QByteArray conninfo() const { return conninfo_; }

private:
    QString data() const { return dir_.filePath(QStringLiteral("data")); }

    void run(const QString& tool, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (runAs_.isEmpty())
            p.start(kBin + u'/' + tool, args);
        else
            p.start(QStringLiteral("runuser"), QStringList {QStringLiteral("-u"), runAs_, QStringLiteral("--"), kBin + u'/' + tool} + args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            QByteArray log = p.readAll();
            QFile server(dir_.filePath(QStringLiteral("server.log")));
            if (server.open(QIODevice::ReadOnly))
                log += server.readAll();
            throw std::runtime_error(("Could not start the test cluster (" + tool.toStdString() + "): " + log.toStdString()));
        }
    }

    QTemporaryDir dir_;
    QString runAs_;
    bool started_ = false;
    QByteArray conninfo_;
};

Cluster& cluster()
{
    // Made at first use and stopped by its destructor when the process exits.
    static Cluster c;
    return c;
}

std::atomic<int> schemas {0};

} // namespace

QByteArray clusterConninfo() { return cluster().conninfo(); }

TestSchema::TestSchema()
    : name_(QStringLiteral("t_%1_%2").arg(::getpid()).arg(++schemas))
{
    // The name is digits and underscores only.
    exec("CREATE SCHEMA " + name_.toUtf8());
}

TestSchema::~TestSchema()
{
    try {
        exec("DROP SCHEMA " + name_.toUtf8() + " CASCADE");
    } catch (const std::exception&) {
        // Thrown away with the cluster anyway.
    }
}

QByteArray TestSchema::conninfo() const { return clusterConninfo() + " options=" + quoted("-c search_path=" + name_.toUtf8()); }

void TestSchema::exec(const QByteArray& sql) const
{
    orvello::server::pg::Connection c(clusterConninfo());
    c.script(sql.constData(), QStringLiteral("Test SQL"));
}

} // namespace testing_pg
