/*
 * Shows the elapsed time of the stopwatch held by the service and turns two buttons into calls on
 * it, keeping no time itself. A click goes to the service, whose changed signal brings control
 * back to refresh(), which reads the time and the running state and updates the widgets. build()
 * has to come before the first refresh(), which writes to the widgets it creates.
 */
#include "app/features/countdown/screens/countdown_stopwatch_tab.h"

#include "app/features/countdown/screens/countdown_time_formats.h"
#include "app/features/countdown/screens/countdown_timer_widgets.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

CountdownStopwatchTab::CountdownStopwatchTab(QWidget* parent)
    : CountdownStopwatchTab(&CountdownTimerService::instance(), parent)
{
}

CountdownStopwatchTab::CountdownStopwatchTab(CountdownTimerService* service, QWidget* parent)
    : QWidget(parent)
    , service_(service)
{
    setObjectName(QStringLiteral("countdownStopwatchTab"));
    build();
    if (service_)
        connect(service_, &CountdownTimerService::changed, this, &CountdownStopwatchTab::refresh);
    // changed reports only later changes, so a stopwatch already running or paused when the tab
    // opens is shown by this call.
    refresh();
}

void CountdownStopwatchTab::build()
{
    const ScrollPage page = makeScrollPage(this, QMargins(24, 32, 24, 32), 32, PageWidth::Form);
    page.column->addStretch(1);
    // Made for the widest time it shows, from one hour on.
    readout_ = new CountdownReadout(QStringLiteral("00:00:00.00"), 72, QFont::Thin, page.content);
    readout_->setObjectName(QStringLiteral("stopwatchTime"));
    page.column->addWidget(readout_, 0, Qt::AlignHCenter);

    auto* controls = new QWidget(page.content);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch(1);
    playPause_ = countdownRoundButton(QStringLiteral("play_arrow"), QStringLiteral("Start"), true, controls);
    playPause_->setObjectName(QStringLiteral("stopwatchPlayPause"));
    reset_ = countdownRoundButton(QStringLiteral("restart_alt"), QStringLiteral("Reset"), false, controls);
    reset_->setObjectName(QStringLiteral("stopwatchReset"));
    row->addWidget(playPause_);
    row->addWidget(reset_);
    row->addStretch(1);
    page.column->addWidget(controls);
    page.column->addStretch(1);

    // The service is asked at click time, not the icon. swStart() takes a new start moment, so it
    // is called only while stopped; swPause() first adds the span just run to the stored time.
    connect(playPause_, &QPushButton::clicked, this, [this] {
        if (!service_)
            return;
        if (service_->swRunning())
            service_->swPause();
        else
            service_->swStart();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (service_)
            service_->swReset();
    });
}

void CountdownStopwatchTab::refresh()
{
    if (!service_)
        return;
    // 83,450 ms reads "01:23.45".
    readout_->setText(fmtStopwatch(service_->swElapsed()));
    // As an int it compares with shownRunning_, whose initial -1 matches neither state, so the
    // first refresh sets the button.
    const int running = service_->swRunning() ? 1 : 0;
    if (running == shownRunning_)
        return;
    shownRunning_ = running;
    if (running)
        setCountdownButtonIcon(playPause_, QStringLiteral("pause"), QStringLiteral("Pause"));
    else
        setCountdownButtonIcon(playPause_, QStringLiteral("play_arrow"), QStringLiteral("Start"));
}

} // namespace orvello
