/*
 * Shows one of three states of the service's timer, setup, counting or finished, and passes each
 * input on to the service. A spinner never changes its own value: it emits the value wanted, the
 * tab hands that to a service setter, the setter clamps it and emits changed, and refresh() writes
 * the result back. refresh() takes a snapshot of the service, compares it with the last one shown
 * and touches the widgets only if they differ.
 */
#include "app/features/countdown/screens/countdown_timer_tab.h"

#include "app/features/countdown/screens/countdown_timer_widgets.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace orvello {

namespace {

// The green of "Time's up!": done, not an error.
const QColor kDoneGreen(0x4C, 0xAF, 0x50);

QPushButton* arrowButton(const QString& iconName, const QString& tooltip, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    setButtonVariant(b, ButtonVariant::text);
    b->setIcon(icon(iconName));
    b->setIconSize(QSize(36, 36));
    b->setFixedSize(56, 40);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    // The spinner itself takes the keys; the arrows are for the pointer.
    b->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow repeats clicked. Each click reads value_ afresh, so the steps go on from
    // the value the service has just written back.
    b->setAutoRepeat(true);
    return b;
}

QLabel* colon(QWidget* parent)
{
    auto* c = new QLabel(QStringLiteral(":"), parent);
    c->setStyleSheet(QStringLiteral("font-size: 48px; font-weight: 300;"));
    c->setAlignment(Qt::AlignCenter);
    return c;
}

} // namespace

// ---- CountdownSpinner

CountdownSpinner::CountdownSpinner(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    // Strong focus comes by Tab or click but not by the wheel. With Qt::WheelFocus, scrolling over
    // the spinner would give it the focus and so pass the check in wheelEvent().
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    up_ = arrowButton(QStringLiteral("keyboard_arrow_up"), QStringLiteral("More ") + label, this);
    down_ = arrowButton(QStringLiteral("keyboard_arrow_down"), QStringLiteral("Less ") + label, this);
    readout_ = new CountdownReadout(QStringLiteral("00"), 56, QFont::Light, this);
    // The first argument above only sets the size; the text starts empty, so it is set here to
    // match the initial value_ of 0.
    readout_->setText(QStringLiteral("00"));
    auto* caption = new QLabel(label, this);
    setTextStyle(caption, TextRole::labelMedium);
    setTextTone(caption, TextTone::muted);
    column->addWidget(up_, 0, Qt::AlignHCenter);
    column->addWidget(readout_, 0, Qt::AlignHCenter);
    column->addWidget(down_, 0, Qt::AlignHCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    // value_ stays as it is until setValue() is called. At 59 minutes this asks for 60, the
    // service clamps it to 59, and the spinner still shows 59.
    connect(up_, &QPushButton::clicked, this, [this] { emit stepRequested(value_ + 1); });
    connect(down_, &QPushButton::clicked, this, [this] { emit stepRequested(value_ - 1); });
}

// Emits nothing, so a value written back by refresh() cannot start another request. A value of 7
// is shown as "07".
void CountdownSpinner::setValue(int value)
{
    value_ = value;
    readout_->setText(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
}

void CountdownSpinner::wheelEvent(QWheelEvent* event)
{
    // One notch of a common mouse wheel is 120, so 240 gives two steps up and -120 one step down.
    // Integer division turns a smaller delta such as 60 into 0.
    const int steps = event->angleDelta().y() / 120;
    if (!hasFocus() || !rect().contains(event->position().toPoint()) || steps == 0) {
        // An ignored wheel event goes on to the parent widget, which lets the page scroll.
        event->ignore();
        return;
    }
    event->accept();
    emit stepRequested(value_ + steps);
}

void CountdownSpinner::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // paintEvent() draws the outline only with the focus, so both focus handlers ask for a
    // repaint: this one to draw it, the other to clear it.
    update();
}

void CountdownSpinner::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CountdownSpinner::paintEvent(QPaintEvent*)
{
    // The keys move the value of the spinner with the focus: it shows which.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemes::current().colors.primary, 2));
    // The 2 px pen is centred on the path; moving the path in by 1 px keeps the whole stroke
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

void CountdownSpinner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        emit stepRequested(value_ + 1);
    } else if (event->key() == Qt::Key_Down) {
        emit stepRequested(value_ - 1);
    } else {
        // The base class leaves the key unaccepted, so it can still reach the parent.
        QWidget::keyPressEvent(event);
    }
}

// ---- CountdownTimerTab

CountdownTimerTab::CountdownTimerTab(QWidget* parent)
    : CountdownTimerTab(&CountdownTimerService::instance(), parent)
{
}

// service may be null: the tab then connects to nothing, and the handlers and refresh() check
// before each use. service_ is a QPointer, so it also becomes null if the service is destroyed
// first.
CountdownTimerTab::CountdownTimerTab(CountdownTimerService* service, QWidget* parent)
    : QWidget(parent)
    , service_(service)
{
    setObjectName(QStringLiteral("countdownTimerTab"));
    build();
    if (service_)
        connect(service_, &CountdownTimerService::changed, this, &CountdownTimerTab::refresh);
    refresh();
}

// Puts the panels of all modes in one column; refresh() then picks the visible ones. It runs once,
// before the first refresh(), which uses the widgets without null checks.
void CountdownTimerTab::build()
{
    const ScrollPage page = makeScrollPage(this, QMargins(24, 32, 24, 32), 24, PageWidth::Form);
    page.column->addStretch(1);

    setup_ = new QWidget(page.content);
    setup_->setObjectName(QStringLiteral("timerSetup"));
    auto* setupColumn = new QVBoxLayout(setup_);
    setupColumn->setContentsMargins(0, 0, 0, 0);
    setupColumn->setSpacing(20);
    auto* heading = new QLabel(QStringLiteral("Set Timer"), setup_);
    setTextStyle(heading, TextRole::titleLarge);
    setupColumn->addWidget(heading, 0, Qt::AlignHCenter);
    auto* spinners = new QHBoxLayout;
    spinners->setSpacing(8);
    hours_ = new CountdownSpinner(QStringLiteral("hours"), setup_);
    hours_->setObjectName(QStringLiteral("timerHours"));
    minutes_ = new CountdownSpinner(QStringLiteral("min"), setup_);
    minutes_->setObjectName(QStringLiteral("timerMinutes"));
    seconds_ = new CountdownSpinner(QStringLiteral("sec"), setup_);
    seconds_->setObjectName(QStringLiteral("timerSeconds"));
    spinners->addStretch(1);
    spinners->addWidget(hours_);
    spinners->addWidget(colon(setup_));
    spinners->addWidget(minutes_);
    spinners->addWidget(colon(setup_));
    spinners->addWidget(seconds_);
    spinners->addStretch(1);
    setupColumn->addLayout(spinners);
    start_ = new QPushButton(icon(QStringLiteral("play_arrow"), AppThemes::current().components.buttonForeground),
                             QStringLiteral("Start"), setup_);
    start_->setObjectName(QStringLiteral("timerStart"));
    setButtonVariant(start_, ButtonVariant::filled);
    start_->setMinimumWidth(160);
    start_->setIconSize(QSize(20, 20));
    setupColumn->addWidget(start_, 0, Qt::AlignHCenter);
    page.column->addWidget(setup_);

    ring_ = new CountdownProgressRing(page.content);
    page.column->addWidget(ring_, 0, Qt::AlignHCenter);

    finished_ = new QWidget(page.content);
    finished_->setObjectName(QStringLiteral("timerFinished"));
    auto* finishedColumn = new QVBoxLayout(finished_);
    finishedColumn->setContentsMargins(0, 0, 0, 0);
    finishedColumn->setSpacing(12);
    finishedColumn->addWidget(iconLabel(QStringLiteral("check_circle"), 96, kDoneGreen, finished_), 0,
                              Qt::AlignHCenter);
    auto* timesUp = new QLabel(QStringLiteral("Time's up!"), finished_);
    timesUp->setObjectName(QStringLiteral("timerTimesUp"));
    setTextStyle(timesUp, TextRole::headlineMedium);
    finishedColumn->addWidget(timesUp, 0, Qt::AlignHCenter);
    page.column->addWidget(finished_);

    controls_ = new QWidget(page.content);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch(1);
    // The icon and label here are only a start; the first refresh() replaces them to suit the
    // running state.
    playPause_ = countdownRoundButton(QStringLiteral("pause"), QStringLiteral("Pause"), true, controls_);
    playPause_->setObjectName(QStringLiteral("timerPlayPause"));
    reset_ = countdownRoundButton(QStringLiteral("restart_alt"), QStringLiteral("Reset"), false, controls_);
    reset_->setObjectName(QStringLiteral("timerReset"));
    row->addWidget(playPause_);
    row->addWidget(reset_);
    row->addStretch(1);
    page.column->addWidget(controls_);
    page.column->addStretch(1);

    // Builds a slot for one setter of the service. The inner lambda copies this and the member
    // pointer, so it stays valid after step itself goes out of scope at the end of build().
    const auto step = [this](void (CountdownTimerService::*set)(int)) {
        return [this, set](int value) {
            if (service_)
                (service_->*set)(value);
        };
    };
    connect(hours_, &CountdownSpinner::stepRequested, this, step(&CountdownTimerService::updateSetH));
    connect(minutes_, &CountdownSpinner::stepRequested, this, step(&CountdownTimerService::updateSetM));
    connect(seconds_, &CountdownSpinner::stepRequested, this, step(&CountdownTimerService::updateSetS));
    connect(start_, &QPushButton::clicked, this, [this] {
        if (service_)
            service_->timerStart();
    });
    connect(playPause_, &QPushButton::clicked, this, [this] {
        if (!service_)
            return;
        // timerStart() also resumes: with a total already set it ignores the spinners and counts
        // on from the seconds left. A 90 second timer paused at 40 runs for 40 more.
        if (service_->timerRunning())
            service_->timerPause();
        else
            service_->timerStart();
    });
    // The reset also zeroes the set hours, minutes and seconds, so the setup panel comes back with
    // its spinners at 00.
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (service_)
            service_->timerReset();
    });
}

void CountdownTimerTab::refresh()
{
    if (!service_)
        return;
    const CountdownTimerService& s = *service_;
    Shown now;
    // A total of 0 means no timer has been started. A paused timer keeps its total and is not
    // finished, so it counts as counting and keeps its ring.
    now.mode = s.timerTotalSeconds() == 0 ? Mode::unset : s.timerFinished() ? Mode::finished : Mode::counting;
    now.setH = s.setH();
    now.setM = s.setM();
    now.setS = s.setS();
    now.remaining = s.timerRemainingSeconds();
    now.total = s.timerTotalSeconds();
    now.running = s.timerRunning();
    // The defaulted operator== compares every member of Shown. Anything more that is to be
    // displayed has to be added there, or a change in it alone would stop here.
    if (now == shown_)
        return;
    // The service clamps the hours to 0 to 99, so -1 can only mean that nothing has been shown
    // yet. The default mode and running state equal those of an unset timer; without this flag the
    // panels would not be hidden on the first pass.
    const bool first = shown_.setH < 0;
    const bool modeChanged = first || now.mode != shown_.mode;
    const bool runningChanged = first || now.running != shown_.running;
    // Replaced only after the comparisons above, which need the previous snapshot.
    shown_ = now;

    hours_->setValue(now.setH);
    minutes_->setValue(now.setM);
    seconds_->setValue(now.setS);
    // No part is negative, so the sum is at least 1 exactly when one of them is set: one hour
    // gives 1 + 0 + 0. It is not a number of seconds. timerStart() likewise does nothing for a
    // total of zero.
    start_->setEnabled(now.setH + now.setM + now.setS >= 1);
    ring_->setTime(now.remaining, now.total);
    if (runningChanged && now.running)
        setCountdownButtonIcon(playPause_, QStringLiteral("pause"), QStringLiteral("Pause"));
    else if (runningChanged)
        setCountdownButtonIcon(playPause_, QStringLiteral("play_arrow"), QStringLiteral("Resume"));
    if (modeChanged) {
        setup_->setVisible(now.mode == Mode::unset);
        ring_->setVisible(now.mode == Mode::counting);
        finished_->setVisible(now.mode == Mode::finished);
        controls_->setVisible(now.mode != Mode::unset);
        // The button sits inside controls_, which is visible in the finished mode too; hiding it
        // there leaves Reset alone.
        playPause_->setVisible(now.mode == Mode::counting);
    }
}

} // namespace orvello
