#pragma once

#include "app/shared/services/user_repository.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Auth;
struct AuthUser;
} // namespace platform

namespace orvello {

// The alarm's sound, looped until stopped. Playing may fail (no audio
// device, a missing file); the alarm goes on silently then.
class AlarmSound {
public:
    virtual ~AlarmSound() = default;
    virtual void playLooped() = 0;
    virtual void stop() = 0;
};

// The shipped alarm ("sounds/alarm.wav" of the assets) on the default
// audio output.
std::unique_ptr<AlarmSound> makeAlarmSound();

// The app-wide countdown timer and stopwatch, one per process, whose state
// belongs to the signed-in person: it is read back at each sign-in, cleared
// at sign-out, and written after each of their actions, so a running timer
// or stopwatch follows them across restarts and devices.
//
// A running timer is held as the moment it ends; each tick reads the
// seconds left from the clock, so a late tick, a stalled event loop or a
// sleeping machine never makes it ring late. The stopwatch likewise is its
// start moment plus what earlier runs added up; its tick only redraws.
class CountdownTimerService : public QObject {
    Q_OBJECT
public:
    using TimerState = UserRepository::TimerState;

    // Where the service reads who is signed in, loads and saves its state,
    // and what it plays. Tests swap any of them.
    struct Backend {
        // Null: nobody ever signs in, nothing is restored.
        std::shared_ptr<platform::Auth> auth;
        std::function<QCoro::Task<std::optional<TimerState>>()> load;
        std::function<QCoro::Task<>(TimerState)> save;
        // Asked once, at the first alarm.
        std::function<std::unique_ptr<AlarmSound>()> makeSound;

        // The app's accounts, the user document and the shipped sound.
        static Backend defaults();
    };

    // Created at first use, never released.
    static CountdownTimerService& instance();
    // The app uses instance(); tests make their own.
    explicit CountdownTimerService(QObject* parent = nullptr);
    explicit CountdownTimerService(Backend backend, QObject* parent = nullptr);
    ~CountdownTimerService() override;

    // The timer as set with the spinners.
    int setH() const { return setH_; }
    int setM() const { return setM_; }
    int setS() const { return setS_; }
    // 0 while no timer is set.
    int timerTotalSeconds() const { return timerTotalSeconds_; }
    int timerRemainingSeconds() const { return timerRemainingSeconds_; }
    bool timerRunning() const { return timerRunning_; }
    bool timerFinished() const { return timerFinished_; }
    // True while the alarm sounds.
    bool alerting() const { return alerting_; }

    qint64 swBaseElapsedMs() const { return swBaseElapsedMs_; }
    std::optional<QDateTime> swStartedAt() const { return swStartedAt_; }
    // Read from the clock at every call, never counted from ticks.
    qint64 swElapsed() const;
    bool swRunning() const { return swStartedAt_.has_value(); }

    // A timer set and not finished, or stopwatch time above zero.
    bool hasActivity() const;

    // The set values, held within 0–99 hours and 0–59 minutes and seconds.
    void updateSetH(int hours);
    void updateSetM(int minutes);
    void updateSetS(int seconds);

    // Starts a timer from the set values or resumes a paused one. Nothing
    // happens when no timer is set and the set values are all zero.
    void timerStart();
    void timerPause();
    // Unsets the timer and its set values; an alarm already sounding goes
    // on until dismissed.
    void timerReset();
    // Stops the alarm; the timer stays, paused at zero.
    void dismissAlert();

    // From now; the time of earlier runs stays.
    void swStart();
    void swPause();
    void swReset();

    // The ticks the service's own timers deliver while in use: the timer's
    // just after each second of its countdown, the stopwatch's every 50 ms. Public so a test on a fixed clock drives them.
    void timerTick();
    void stopwatchTick();
    bool timerTicking() const { return timerTick_.isActive(); }
    // -1 while the timer does not tick.
    int msToNextTimerTick() const { return timerTick_.remainingTime(); }
    bool stopwatchTicking() const { return swTick_.isActive(); }

signals:
    // Every change of state and every tick.
    void changed();

private:
    void onAuthState(const std::optional<platform::AuthUser>& user);
    QCoro::Task<> restore(quint64 generation);
    void clearAll();
    void startAlert();
    void stopAlert();
    void saveState();
    TimerState stateToSave() const;
    // Whole seconds left at `nowMs` of a running timer, rounded up.
    int secondsLeftAt(qint64 nowMs) const;
    void startTimerTick();

    Backend backend_;
    int setH_ = 0;
    int setM_ = 0;
    int setS_ = 0;
    int timerTotalSeconds_ = 0;
    int timerRemainingSeconds_ = 0;
    bool timerRunning_ = false;
    bool timerFinished_ = false;
    bool alerting_ = false;
    // Milliseconds since the epoch at which the running timer reaches zero.
    qint64 timerEndsAtMs_ = 0;
    qint64 swBaseElapsedMs_ = 0;
    std::optional<QDateTime> swStartedAt_;

    bool restoredForUser_ = false;
    QString restoredUid_;
    // Bumped at every sign-in change and by the person's own actions, so a
    // saved state read for an earlier sign-in, or older than what was just
    // done, is dropped when it arrives.
    quint64 restoreGeneration_ = 0;

    QTimer timerTick_;
    QTimer swTick_;
    std::unique_ptr<AlarmSound> sound_;
};

} // namespace orvello
