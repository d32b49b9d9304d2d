#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

namespace orvello {

// The app-wide countdown timer and stopwatch. For now it carries what the
// root view follows (the alarm) and the header's activity; the timer, the
// stopwatch, their ticks, the sound and the saved state arrive with the
// countdown feature.
class CountdownTimerService : public QObject {
    Q_OBJECT
public:
    // Created at first use, never released.
    static CountdownTimerService& instance();
    // The app uses instance(); tests make their own.
    explicit CountdownTimerService(QObject* parent = nullptr);

    int totalSeconds() const { return totalSeconds_; }
    int remainingSeconds() const { return remainingSeconds_; }
    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }
    std::optional<QDateTime> swStartTime() const { return swStartTime_; }
    qint64 swElapsed() const;
    bool hasActivity() const;
    // True while a finished countdown is sounding.
    bool alert() const { return alert_; }

    // A running countdown reached zero: the alarm starts.
    void raiseAlert();
    // Stops the alarm and clears the alert and finished flags.
    void dismissAlert();

signals:
    // Every change of state.
    void changed();

private:
    int totalSeconds_ = 0;
    int remainingSeconds_ = 0;
    bool running_ = false;
    bool finished_ = false;
    std::optional<QDateTime> swStartTime_;
    qint64 swStoredElapsedMs_ = 0;
    bool alert_ = false;
};

} // namespace orvello
