#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace orvello {

// Texts such as "just now" and "5m ago" go stale while a screen stays open.
// One timer for the whole app, due at each whole minute of the wall clock,
// tells the screens that show them to redo those texts; it runs only while
// some screen listens.
class RelativeTimeTicker : public QObject {
    Q_OBJECT
public:
    static RelativeTimeTicker& instance();

    // Calls `onTick` at every tick until `context` is destroyed.
    void subscribe(QObject* context, std::function<void()> onTick);

    int subscriberCount() const { return subscribers_; }
    bool isRunning() const { return timer_.isActive(); }
    // Milliseconds to the next tick, counted from `msecsSinceEpoch`.
    static int msecsToNextTick(qint64 msecsSinceEpoch);

    // Test seam: a tick now, as if the minute had turned.
    void tickForTesting() { tick(); }

signals:
    void ticked();

private:
    RelativeTimeTicker();
    void tick();
    void schedule();

    QTimer timer_;
    int subscribers_ = 0;
};

} // namespace orvello
