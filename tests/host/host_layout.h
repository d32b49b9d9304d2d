#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

// A copy of the program laid out as installed: orvello and its platform
// library in one folder, and data/app.so beside them. Runs it offscreen on
// the data folder userdata/ (or another one set with setUserData).
class HostLayout {
public:
    explicit HostLayout(const QString& appLibrary)
    {
        const QString bin = dir_.path();
        QFile::copy(QStringLiteral(ORVELLO_HOST_BINARY), bin + "/orvello");
        QFile::setPermissions(bin + "/orvello", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(ORVELLO_PLATFORM_LIBRARY),
                    bin + "/" + QFileInfo(QStringLiteral(ORVELLO_PLATFORM_LIBRARY)).fileName());
        QDir(bin).mkpath(QStringLiteral("data"));
        if (!appLibrary.isEmpty())
            QFile::copy(appLibrary, bin + "/data/app.so");
        QDir(bin).mkpath(QStringLiteral("userdata"));
        userData_ = bin + "/userdata";
    }

    struct Run {
        int exitCode = -1;
        bool finished = false;
        QString stderrText;
        QJsonObject report;
    };

    Run run(const QStringList& args, int timeoutMs = 20000)
    {
        QProcess process;
        startIn(process, args);
        Run r;
        r.finished = process.waitForFinished(timeoutMs);
        return finish(process, r);
    }

    // As run(), with this process's event loop running meanwhile (a proxy
    // in the test process forwards only then), and `during` called between
    // its passes.
    Run runServing(const QStringList& args, const std::function<void()>& during, int timeoutMs = 20000)
    {
        QProcess process;
        startIn(process, args);
        Run r;
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (during)
                during();
        }
        r.finished = process.waitForFinished(0) || process.state() == QProcess::NotRunning;
        return finish(process, r);
    }

    QString userData() const { return userData_; }
    void setUserData(const QString& path)
    {
        QDir().mkpath(path);
        userData_ = path;
    }
    // Set in the program's environment from the next run on; a null
    // QString removes a variable set before.
    void setEnv(const QString& name, const QString& value)
    {
        if (value.isNull())
            extraEnv_.remove(name);
        else
            extraEnv_.insert(name, value);
    }
    // Writes the data folder's settings.json.
    bool writeSettings(const QByteArray& json) const
    {
        QFile file(userData_ + "/settings.json");
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
    }
    QString path() const { return dir_.path(); }

private:
    void startIn(QProcess& process, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVELLO_DATA_DIR"), userData_);
        env.insert(QStringLiteral("FAKE_APP_REPORT"), reportPath());
        env.insert(extraEnv_);
        process.setProcessEnvironment(env);
        QFile::remove(reportPath());
        process.start(dir_.path() + "/orvello", args);
    }

    Run& finish(QProcess& process, Run& r)
    {
        if (!r.finished) {
            process.kill();
            process.waitForFinished();
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.stderrText = QString::fromUtf8(process.readAllStandardError());
        QFile report(reportPath());
        if (report.open(QIODevice::ReadOnly))
            r.report = QJsonDocument::fromJson(report.readAll()).object();
        return r;
    }

    QString reportPath() const { return dir_.path() + "/report.json"; }
    QTemporaryDir dir_;
    QString userData_;
    QProcessEnvironment extraEnv_;
};
