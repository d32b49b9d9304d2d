#pragma once

#include <QObject>
#include <QString>

namespace orvello {

// What the page header needs of the countdown timer and stopwatch, as one
// value: the countdown feature publishes it on every change of its service,
// so shared code follows the countdown without including the feature.
struct CountdownActivitySnapshot {
    int timerTotalSeconds = 0; // 0 when no timer is set
    int timerRemainingSeconds = 0;
    bool timerRunning = false;
    bool timerFinished = false;
    qint64 stopwatchElapsedMs = 0; // stored elapsed time plus, while running, the time since the start
    bool stopwatchRunning = false;

    bool hasTimer() const { return timerTotalSeconds > 0 && !timerFinished; }
    bool hasStopwatch() const { return stopwatchElapsedMs > 0; }
    bool hasActivity() const { return hasTimer() || hasStopwatch(); }

    friend bool operator==(const CountdownActivitySnapshot&, const CountdownActivitySnapshot&) = default;
};

// The process-wide countdown activity. Idle until the countdown feature
// publishes; without that feature every header shows its subtitle.
class CountdownActivity : public QObject {
    Q_OBJECT
public:
    // Created at first use, never released.
    static CountdownActivity& instance();
    // The app uses instance(); tests make their own.
    explicit CountdownActivity(QObject* parent = nullptr);

    const CountdownActivitySnapshot& snapshot() const { return snapshot_; }
    bool hasActivity() const { return snapshot_.hasActivity(); }

    // Notifies only when the value differs from the one held.
    void publish(const CountdownActivitySnapshot& snapshot);

signals:
    void changed();

private:
    CountdownActivitySnapshot snapshot_;
};

} // namespace orvello
