#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

// A self-signed certificate and its key, made by openssl in `folder` under
// `name`: a server's own when given to --tls-cert/--tls-key, and the CA a
// client trusts when it trusts that server.
struct TestCertificate {
    QString certificateFile;
    QString keyFile;
    QString error; // empty when made

    // `subjectAltName` as openssl takes it: "IP:127.0.0.1", "DNS:example.com".
    static TestCertificate make(const QString& folder, const QString& name, const QString& subjectAltName = QStringLiteral("IP:127.0.0.1"))
    {
        TestCertificate c;
        c.certificateFile = QDir(folder).filePath(name + QStringLiteral("-cert.pem"));
        c.keyFile = QDir(folder).filePath(name + QStringLiteral("-key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + subjectAltName.section(u':', 1), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=") + subjectAltName, QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"),
                c.certificateFile});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            c.error = QString::fromLocal8Bit(openssl.readAllStandardError()) + openssl.errorString();
        return c;
    }
};
