/*
 * Shows banners one at a time at the bottom of a host window and paints them. show() appends a
 * request to the queue; showNext() takes the front one when nothing is on screen, builds its
 * Banner, places it and starts a timer unless it persists. The timeout, the action and the close
 * button all go through hideCurrent(), which empties current_ and then calls showNext() again. An
 * event filter on the host places the banner anew when the host is resized.
 */
#include "app/shared/widgets/banner_queue.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace orvello {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;
} // namespace

Banner::Banner(const BannerRequest& request, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("banner"));
    setAttribute(Qt::WA_StyledBackground, false);
    error_ = request.error;
    busy_ = request.busy;
    // Dropped when error is set, so a banner is never both, and text and background colours are
    // picked from the same pair.
    primary_ = request.primary && !request.error;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    if (busy_) {
        auto* spinner = new Spinner(this, 16);
        spinner->setObjectName(QStringLiteral("bannerSpinner"));
        spinner->setColor(AppThemes::current().components.bannerForeground);
        layout->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    label_ = new QLabel(request.text, this);
    label_->setObjectName(QStringLiteral("bannerText"));
    // Banners carry error texts and names from other people's documents.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumHeight(36);
    if (error_)
        label_->setStyleSheet(QStringLiteral("color: %1;").arg(AppThemes::current().colors.onError.name()));
    else if (primary_)
        label_->setStyleSheet(QStringLiteral("color: %1;").arg(AppThemes::current().colors.onPrimary.name()));
    layout->addWidget(label_, 1);
    if (request.action) {
        action_ = new QPushButton(request.action->label, this);
        action_->setObjectName(QStringLiteral("bannerAction"));
        action_->setCursor(Qt::PointingHandCursor);
        connect(action_, &QPushButton::clicked, this, &Banner::actionPressed);
        layout->addWidget(action_, 0, Qt::AlignVCenter);
    } else if (!request.persist) {
        // With no button at the end, the right margin grows from 8 to 16 to match the left.
        layout->setContentsMargins(16, 6, 16, 6);
    }
    if (request.persist) {
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("bannerClose"));
        close_->setAutoRaise(true);
        close_->setIcon(icon(QStringLiteral("close"), AppThemes::current().components.bannerForeground));
        close_->setToolTip(QStringLiteral("Dismiss"));
        close_->setCursor(Qt::PointingHandCursor);
        connect(close_, &QToolButton::clicked, this, &Banner::closePressed);
        layout->addWidget(close_, 0, Qt::AlignVCenter);
    }
}

QString Banner::text() const
{
    return label_->text();
}

void Banner::paintEvent(QPaintEvent*)
{
    const ComponentStyle& s = AppThemes::current().components;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow goes first. In a banner 48 high it spans 2 to 48 and the body 0 to 46, so a 2
    // pixel strip shows below the body.
    p.setBrush(withAlpha(Qt::black, 0.18));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 4, 4);
    const ColorScheme& c = AppThemes::current().colors;
    p.setBrush(error_ ? c.error : primary_ ? c.primary : s.bannerBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 4, 4);
}

BannerQueue& BannerQueue::instance()
{
    static BannerQueue* queue = new BannerQueue;
    return *queue;
}

BannerQueue::BannerQueue(QObject* parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &BannerQueue::hideCurrent);
}

void BannerQueue::attach(QWidget* host)
{
    // Only later banners use the new host; one already on screen stays in its own parent.
    host_ = host;
}

QWidget* BannerQueue::host() const
{
    if (host_)
        return host_;
    return Navigator::instance().hostWindow();
}

void BannerQueue::show(const QString& text, std::chrono::milliseconds duration, std::optional<BannerAction> action)
{
    show(BannerRequest{text, duration, std::move(action)});
}

void BannerQueue::show(BannerRequest request)
{
    waiting_.push_back(std::move(request));
    if (!current_)
        showNext();
}

void BannerQueue::hideCurrent()
{
    // A banner closed early leaves its timer running. If the next one persists, it starts no timer
    // of its own, and the old timeout would close it.
    timer_.stop();
    // current_ is a QPointer: if the host was destroyed and took the banner with it, hidden() is
    // not emitted but the queue still moves on.
    if (Banner* banner = current_) {
        const QString text = banner->text();
        // Emptied before hidden() is emitted, so a slot that calls show() can bring up a banner at
        // once; the showNext() below then finds current_ set and does nothing.
        current_ = nullptr;
        banner->hide();
        // Deletion is deferred because this can run inside a click signal from the banner's own
        // button.
        banner->deleteLater();
        emit hidden(text);
    }
    showNext();
}

void BannerQueue::dismiss(const QString& text)
{
    if (current_ && current_->text() == text) {
        hideCurrent();
        return;
    }
    // Only the first waiting request with this text goes; later duplicates stay queued.
    const auto waiting = std::find_if(
        waiting_.begin(), waiting_.end(), [&text](const BannerRequest& request) { return request.text == text; });
    if (waiting != waiting_.end())
        waiting_.erase(waiting);
}

void BannerQueue::clear()
{
    // Must come before hideCurrent(), which would otherwise show the next waiting banner.
    waiting_.clear();
    hideCurrent();
}

void BannerQueue::showNext()
{
    if (current_ || waiting_.empty())
        return;
    QWidget* h = host();
    if (!h) {
        // Nowhere to show them: they would only pile up.
        waiting_.clear();
        return;
    }
    BannerRequest request = std::move(waiting_.front());
    waiting_.pop_front();
    auto* banner = new Banner(request, h);
    current_ = banner;
    if (request.action) {
        // Copied out because the lambda outlives the local request.
        std::function<void()> onPressed = request.action->onPressed;
        connect(banner, &Banner::actionPressed, this, [this, banner, onPressed] {
            // The banner may already have been replaced when the signal arrives; without this
            // check the click would close its successor. Closing comes before the callback, so a
            // banner shown by the callback queues behind those already waiting.
            if (current_ == banner)
                hideCurrent();
            if (onPressed)
                onPressed();
        });
    }
    connect(banner, &Banner::closePressed, this, [this, banner] {
        if (current_ == banner)
            hideCurrent();
    });
    // The filter moves only when the host changes, and the old host is released so that its
    // resizes no longer reach the queue.
    if (watchedHost_ != h) {
        if (watchedHost_)
            watchedHost_->removeEventFilter(this);
        h->installEventFilter(this);
        watchedHost_ = h;
    }
    place();
    banner->show();
    banner->raise();
    // A duration of zero or less becomes 1 ms, so such a banner still closes through the timer.
    if (!request.persist)
        timer_.start(std::max<std::chrono::milliseconds>(request.duration, std::chrono::milliseconds(1)));
    emit shown(request.text);
}

void BannerQueue::place()
{
    Banner* banner = current_;
    if (!banner || !banner->parentWidget())
        return;
    const QWidget* h = banner->parentWidget();
    // A host 1000 wide gives a banner of 600 at x 200; a host 400 wide gives 368 at x 16.
    const int width = std::min(kMaxWidth, h->width() - 2 * kMargin);
    // The label wraps, so the height depends on the width chosen above; a plain size hint would
    // not account for it.
    const int height = banner->layout()->hasHeightForWidth() ? banner->layout()->totalHeightForWidth(width)
                                                             : banner->sizeHint().height();
    banner->setGeometry((h->width() - width) / 2, h->height() - kMargin - height, width, height);
}

bool BannerQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedHost_ && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace orvello
