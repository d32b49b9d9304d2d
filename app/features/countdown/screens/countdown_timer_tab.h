#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orvello {

class CountdownProgressRing;
class CountdownReadout;
class CountdownSpinner;
class CountdownTimerService;

// The countdown screen's Timer tab over the app-wide timer: the spinners
// that set it while none is set, then the ring counting down, then "Time's
// up!", with its controls. It only shows and drives the service; the timer
// runs on when the tab goes.
class CountdownTimerTab : public QWidget {
    Q_OBJECT
public:
    explicit CountdownTimerTab(QWidget* parent = nullptr);
    explicit CountdownTimerTab(CountdownTimerService* service, QWidget* parent = nullptr);

    CountdownProgressRing* ring() const { return ring_; }

private:
    enum class Mode { unset, counting, finished };
    struct Shown {
        Mode mode = Mode::unset;
        int setH = -1, setM = -1, setS = -1;
        int remaining = -1, total = -1;
        bool running = false;
        bool operator==(const Shown&) const = default;
    };

    void build();
    // Called at every notification, twenty times a second while the
    // stopwatch runs: it touches the widgets only when what they show
    // changed.
    void refresh();

    QPointer<CountdownTimerService> service_;
    Shown shown_;
    QWidget* setup_ = nullptr;
    CountdownSpinner* hours_ = nullptr;
    CountdownSpinner* minutes_ = nullptr;
    CountdownSpinner* seconds_ = nullptr;
    QPushButton* start_ = nullptr;
    CountdownProgressRing* ring_ = nullptr;
    QWidget* finished_ = nullptr;
    QWidget* controls_ = nullptr;
    QPushButton* playPause_ = nullptr;
    QPushButton* reset_ = nullptr;
};

// One number of the timer's setting: an up arrow, the value as two figures,
// a down arrow and its label. The arrows ask for one more or one less; the
// service keeps the value within its bounds. The wheel changes it only while
// it has the keyboard focus and the pointer is over it, as for every number
// box, so scrolling the page past it changes nothing.
class CountdownSpinner : public QWidget {
    Q_OBJECT
public:
    CountdownSpinner(const QString& label, QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return value_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }

signals:
    // The value the person asks for, before any bound.
    void stepRequested(int value);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    CountdownReadout* readout_ = nullptr;
};

} // namespace orvello
