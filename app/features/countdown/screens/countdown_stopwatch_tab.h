#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace orvello {

class CountdownReadout;
class CountdownTimerService;

// The countdown screen's Stopwatch tab over the app-wide stopwatch: the
// time in hundredths, start or pause, and reset. While the stopwatch runs
// the service notifies twenty times a second; each repaints the time alone.
class CountdownStopwatchTab : public QWidget {
    Q_OBJECT
public:
    explicit CountdownStopwatchTab(QWidget* parent = nullptr);
    explicit CountdownStopwatchTab(CountdownTimerService* service, QWidget* parent = nullptr);

    CountdownReadout* readout() const { return readout_; }

private:
    void build();
    void refresh();

    QPointer<CountdownTimerService> service_;
    CountdownReadout* readout_ = nullptr;
    QPushButton* playPause_ = nullptr;
    QPushButton* reset_ = nullptr;
    int shownRunning_ = -1;
};

} // namespace orvello
