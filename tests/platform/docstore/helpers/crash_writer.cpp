// Writes commits to a store as fast as it can and prints "ack <n>" after each
// one is acknowledged, until it is killed.
#include "platform/docstore/local/sqlite_engine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: docstore_crash_writer FILE FIRST\n");
        return 2;
    }
    try {
        docstore::SqliteEngine engine(QString::fromLocal8Bit(argv[1]));
        const QString payload(2000, QLatin1Char('p'));
        for (qint64 i = QByteArray(argv[2]).toLongLong();; ++i) {
            docstore::WriteOperation doc;
            doc.path = QStringLiteral("crash/%1").arg(i);
            doc.data = {{QStringLiteral("i"), i}, {QStringLiteral("payload"), payload}};
            docstore::WriteOperation mirror;
            mirror.path = QStringLiteral("mirror/%1").arg(i);
            mirror.data = {{QStringLiteral("i"), i}};
            engine.commitNow({doc, mirror});
            std::printf("ack %lld\n", static_cast<long long>(i));
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "docstore_crash_writer: %s\n", e.what());
        return 1;
    }
}
