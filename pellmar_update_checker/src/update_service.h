#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pellmar {

// Watches for new versions of the installed program: one check when the
// app starts and one every four hours after that. The check against the
// published version file arrives with the update checker itself; until then
// a check finds nothing.
class UpdateService : public QObject {
    Q_OBJECT
public:
    static UpdateService& instance();
    explicit UpdateService(QObject* parent = nullptr);

    static constexpr std::chrono::seconds checkInterval{14400};

    // The first call runs the first check and starts the periodic one;
    // later calls do nothing. A failed check changes nothing and is not
    // reported.
    QCoro::Task<> init();

    bool isStarted() const { return started_; }
    int checksRun() const { return checksRun_; }

private:
    QCoro::Task<> check();

    bool started_ = false;
    int checksRun_ = 0;
    QTimer timer_;
};

} // namespace pellmar
