#include "app/features/countdown/services/countdown_timer_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/auth/auth.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

constexpr int kTimerTickMs = 1000;
// Each timer tick is aimed this much after a whole second before the end,
// so that a tick on time never finds the second it should show not yet up.
constexpr qint64 kTickAfterSecondMs = 5;
constexpr int kStopwatchTickMs = 50;
// A tick may come a little before its second is up; the seconds left are
// read as if it came on time, so an early tick still counts down.
constexpr qint64 kEarlyTickMs = 50;

qint64 nowMs() { return Clock::now().toMSecsSinceEpoch(); }

QString alarmFile()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    const QString assets = core ? core->assetsDirectory()
                                : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
    return QDir(assets).filePath(QStringLiteral("sounds/alarm.wav"));
}

class SoundEffectAlarm final : public AlarmSound {
public:
    SoundEffectAlarm()
    {
        effect_.setSource(QUrl::fromLocalFile(alarmFile()));
        effect_.setLoopCount(QSoundEffect::Infinite);
        // Without an audio device (a server, CI) the effect just stays
        // silent; once in the log is enough.
        QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this] {
            if (effect_.status() == QSoundEffect::Error && !reported_) {
                reported_ = true;
                log::logFailure(log::ui(), u"CountdownTimerService.alarm",
                                QStringLiteral("cannot play ") + effect_.source().toLocalFile());
            }
        });
    }
    void playLooped() override { effect_.play(); }
    void stop() override { effect_.stop(); }

private:
    QSoundEffect effect_;
    bool reported_ = false;
};

} // namespace

std::unique_ptr<AlarmSound> makeAlarmSound() { return std::make_unique<SoundEffectAlarm>(); }

CountdownTimerService::Backend CountdownTimerService::Backend::defaults()
{
    Backend b;
    b.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    b.load = []() -> QCoro::Task<std::optional<TimerState>> {
        const UserRepository users;
        co_return co_await users.getTimerState();
    };
    b.save = [](TimerState state) -> QCoro::Task<> {
        const UserRepository users;
        co_await users.saveTimerState(state);
    };
    b.makeSound = makeAlarmSound;
    return b;
}

CountdownTimerService& CountdownTimerService::instance()
{
    static CountdownTimerService* service = new CountdownTimerService;
    return *service;
}

CountdownTimerService::CountdownTimerService(QObject* parent)
    : CountdownTimerService(Backend::defaults(), parent)
{
}

CountdownTimerService::CountdownTimerService(Backend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
    timerTick_.setObjectName(QStringLiteral("countdownTimerTick"));
    // Coarse timers may be 5 % off, enough to show a second twice.
    timerTick_.setTimerType(Qt::PreciseTimer);
    timerTick_.setSingleShot(true);
    connect(&timerTick_, &QTimer::timeout, this, &CountdownTimerService::timerTick);
    swTick_.setObjectName(QStringLiteral("countdownStopwatchTick"));
    swTick_.setInterval(kStopwatchTickMs);
    connect(&swTick_, &QTimer::timeout, this, &CountdownTimerService::stopwatchTick);
    if (backend_.auth)
        backend_.auth->listenAuthState(
            this, [this](std::optional<platform::AuthUser> user) { onAuthState(user); });
}

CountdownTimerService::~CountdownTimerService() = default;

qint64 CountdownTimerService::swElapsed() const
{
    qint64 elapsed = swBaseElapsedMs_;
    if (swStartedAt_)
        elapsed += swStartedAt_->msecsTo(Clock::now());
    return elapsed;
}

bool CountdownTimerService::hasActivity() const
{
    return (timerTotalSeconds_ > 0 && !timerFinished_) || swElapsed() > 0;
}

void CountdownTimerService::updateSetH(int hours)
{
    setH_ = std::clamp(hours, 0, 99);
    emit changed();
}

void CountdownTimerService::updateSetM(int minutes)
{
    setM_ = std::clamp(minutes, 0, 59);
    emit changed();
}

void CountdownTimerService::updateSetS(int seconds)
{
    setS_ = std::clamp(seconds, 0, 59);
    emit changed();
}

int CountdownTimerService::secondsLeftAt(qint64 at) const
{
    const qint64 leftMs = timerEndsAtMs_ - at - kEarlyTickMs;
    if (leftMs <= 0)
        return 0;
    return int((leftMs + 999) / 1000);
}

void CountdownTimerService::startTimerTick()
{
    // Aimed at the moments the seconds left change rather than every second
    // from now: a timer restored mid-second then still shows each second
    // for a whole second and rings one second after its end, not up to two.
    const qint64 left = timerEndsAtMs_ - nowMs();
    qint64 wait = 0;
    if (left > 0)
        wait = left % kTimerTickMs == 0 ? kTimerTickMs : left % kTimerTickMs;
    else
        wait = std::max<qint64>(kTimerTickMs + left, 0);
    timerTick_.start(int(wait + kTickAfterSecondMs));
}

void CountdownTimerService::timerStart()
{
    if (timerTotalSeconds_ == 0) {
        const int total = setH_ * 3600 + setM_ * 60 + setS_;
        if (total == 0)
            return;
        timerTotalSeconds_ = total;
        timerRemainingSeconds_ = total;
    }
    // A resumed timer counts its first second from now; one already running
    // keeps its end.
    if (!timerRunning_)
        timerEndsAtMs_ = nowMs() + qint64(timerRemainingSeconds_) * 1000;
    timerFinished_ = false;
    timerRunning_ = true;
    ++restoreGeneration_;
    startTimerTick();
    emit changed();
    saveState();
}

void CountdownTimerService::timerPause()
{
    timerTick_.stop();
    if (timerRunning_)
        timerRemainingSeconds_ = secondsLeftAt(nowMs());
    timerRunning_ = false;
    timerEndsAtMs_ = 0;
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::timerReset()
{
    timerTick_.stop();
    timerTotalSeconds_ = 0;
    timerRemainingSeconds_ = 0;
    setH_ = 0;
    setM_ = 0;
    setS_ = 0;
    timerRunning_ = false;
    timerFinished_ = false;
    timerEndsAtMs_ = 0;
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::timerTick()
{
    if (!timerRunning_) {
        timerTick_.stop();
        return;
    }
    const qint64 at = nowMs();
    // Zero stays on show for the second after the end, as a counted-down
    // display would have it; a tick that comes later than that (the loop
    // stalled, the machine slept) rings at once rather than show zero first.
    const bool zeroShown = timerRemainingSeconds_ < 1;
    const bool zeroSecondOver = at >= timerEndsAtMs_ + kTimerTickMs - kEarlyTickMs;
    if (zeroShown || zeroSecondOver) {
        timerTick_.stop();
        timerRunning_ = false;
        timerFinished_ = true;
        timerRemainingSeconds_ = 0;
        timerEndsAtMs_ = 0;
        startAlert();
        return;
    }
    timerRemainingSeconds_ = secondsLeftAt(at);
    startTimerTick();
    emit changed();
}

void CountdownTimerService::startAlert()
{
    alerting_ = true;
    if (!sound_ && backend_.makeSound)
        sound_ = backend_.makeSound();
    if (sound_)
        sound_->playLooped();
    emit changed();
}

void CountdownTimerService::stopAlert()
{
    if (sound_)
        sound_->stop();
    alerting_ = false;
}

void CountdownTimerService::dismissAlert()
{
    stopAlert();
    timerFinished_ = false;
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::swStart()
{
    swStartedAt_ = Clock::now();
    swTick_.stop();
    swTick_.start();
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::swPause()
{
    if (swStartedAt_)
        swBaseElapsedMs_ += swStartedAt_->msecsTo(Clock::now());
    swStartedAt_.reset();
    swTick_.stop();
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::swReset()
{
    swBaseElapsedMs_ = 0;
    swStartedAt_.reset();
    swTick_.stop();
    ++restoreGeneration_;
    emit changed();
    saveState();
}

void CountdownTimerService::stopwatchTick()
{
    if (!swStartedAt_) {
        swTick_.stop();
        return;
    }
    emit changed();
}

CountdownTimerService::TimerState CountdownTimerService::stateToSave() const
{
    TimerState s;
    s.setH = setH_;
    s.setM = setM_;
    s.setS = setS_;
    // The end moment itself, not now plus the seconds on show: saved
    // mid-second, that would move the end up to a second later.
    s.timerExpiresAtMs = timerRunning_ ? timerEndsAtMs_ : 0;
    s.timerRemainingSeconds = !timerRunning_ && timerTotalSeconds_ >= 1 ? timerRemainingSeconds_ : 0;
    s.swBaseElapsedMs = swBaseElapsedMs_;
    s.swStartedAtMs = swStartedAt_ ? swStartedAt_->toMSecsSinceEpoch() : 0;
    return s;
}

void CountdownTimerService::saveState()
{
    if (!backend_.save)
        return;
    // Each save writes the whole state, so a failed one is made good by
    // the next action; nothing waits for it.
    const auto save = backend_.save;
    runInBackground(save(stateToSave()), QStringLiteral("CountdownTimerService.saveState"), log::user());
}

void CountdownTimerService::onAuthState(const std::optional<platform::AuthUser>& user)
{
    if (!user) {
        restoredForUser_ = false;
        restoredUid_.clear();
        ++restoreGeneration_;
        clearAll();
        return;
    }
    if (restoredForUser_ && restoredUid_ == user->uid)
        return;
    // Another account without a sign-out between: the last one's timer is
    // not theirs.
    if (restoredForUser_)
        clearAll();
    restoredForUser_ = true;
    restoredUid_ = user->uid;
    runInBackground(restore(++restoreGeneration_), QStringLiteral("CountdownTimerService.restore"), log::user());
}

QCoro::Task<> CountdownTimerService::restore(quint64 generation)
{
    if (!backend_.load)
        co_return;
    QPointer<CountdownTimerService> self(this);
    const auto load = backend_.load;
    std::optional<TimerState> saved;
    try {
        saved = co_await load();
    } catch (...) {
        log::logFailure(log::user(), u"CountdownTimerService.restore", std::current_exception());
    }
    if (!self || generation != restoreGeneration_ || !saved)
        co_return;

    setH_ = std::clamp(saved->setH, 0, 99);
    setM_ = std::clamp(saved->setM, 0, 59);
    setS_ = std::clamp(saved->setS, 0, 59);
    const int total = setH_ * 3600 + setM_ * 60 + setS_;
    timerTick_.stop();
    timerRunning_ = false;
    timerFinished_ = false;
    timerEndsAtMs_ = 0;
    timerTotalSeconds_ = 0;
    timerRemainingSeconds_ = 0;
    if (saved->timerExpiresAtMs < 1) {
        if (saved->timerRemainingSeconds > 0 && total > 0) {
            timerTotalSeconds_ = total;
            timerRemainingSeconds_ = int(std::min<qint64>(saved->timerRemainingSeconds, total));
        }
    } else if (total > 0) {
        const qint64 at = nowMs();
        timerTotalSeconds_ = total;
        if (saved->timerExpiresAtMs - at < 1000) {
            // It ran out while the app was closed: shown as finished, silently.
            timerFinished_ = true;
        } else {
            timerEndsAtMs_ = saved->timerExpiresAtMs;
            timerRemainingSeconds_ = std::min(secondsLeftAt(at), total);
            timerRunning_ = true;
            startTimerTick();
        }
    }

    swBaseElapsedMs_ = std::max<qint64>(saved->swBaseElapsedMs, 0);
    swTick_.stop();
    swStartedAt_.reset();
    if (saved->swStartedAtMs > 0) {
        swStartedAt_ = QDateTime::fromMSecsSinceEpoch(saved->swStartedAtMs);
        swTick_.start();
    }
    emit changed();
}

void CountdownTimerService::clearAll()
{
    stopAlert();
    timerTick_.stop();
    swTick_.stop();
    timerTotalSeconds_ = 0;
    timerRemainingSeconds_ = 0;
    setH_ = 0;
    setM_ = 0;
    setS_ = 0;
    swBaseElapsedMs_ = 0;
    timerRunning_ = false;
    timerFinished_ = false;
    timerEndsAtMs_ = 0;
    swStartedAt_.reset();
    emit changed();
}

} // namespace orvello
