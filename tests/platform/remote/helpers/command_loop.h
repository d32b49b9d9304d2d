#pragma once

// The line protocol of the test client programs: the test writes one
// command per line to stdin, "<id> <command> <args…>", and reads each
// answer in order from stdout, "<id> ok [value]" or "<id> error <code>
// <message>". Commands run one after another; the end of stdin quits.

#include "platform/core/service_error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <unistd.h>

namespace test_client {

inline void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class CommandLoop : public QObject {
public:
    // Runs one command's words (the id first); its value goes after "ok".
    using Runner = std::function<QCoro::Task<QByteArray>(QList<QByteArray> words)>;

    explicit CommandLoop(Runner run)
        : run_(std::move(run))
        , stdin_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&stdin_, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdin_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input_.append(buffer, qsizetype(n));
        for (qsizetype end; (end = input_.indexOf('\n')) >= 0;) {
            commands_.push_back(input_.left(end).trimmed());
            input_.remove(0, end + 1);
        }
        if (!running_)
            drain();
    }

    QCoro::Task<> drain()
    {
        running_ = true;
        while (!commands_.empty()) {
            const QByteArray line = commands_.front();
            commands_.pop_front();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> words = line.split(' ');
            const QByteArray id = words.value(0);
            try {
                const QByteArray value = co_await run_(words);
                printLine(id + " ok" + (value.isEmpty() ? QByteArray() : ' ' + value));
            } catch (const platform::ServiceError& e) {
                printLine(id + " error " + e.code().toUtf8() + ' ' + e.message().toUtf8().replace('\n', ' '));
            } catch (const std::exception& e) {
                printLine(id + " error internal " + QByteArray(e.what()).replace('\n', ' '));
            }
        }
        running_ = false;
    }

    Runner run_;
    QSocketNotifier stdin_;
    QByteArray input_;
    std::deque<QByteArray> commands_;
    bool running_ = false;
};

} // namespace test_client
