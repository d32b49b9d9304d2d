/*
 * Slides a panel up from the bottom of a host window and hands back a value when it closes. The
 * sheet itself is a dimmed overlay covering the host, with the content inside a panel at its foot.
 * panelRect() works out where that panel rests, and opening, dragging, host resizes and content
 * changes all place it from there. finishWith() and dismiss() both go through finish(), which
 * resolves the result, slides the panel out and then deletes the sheet.
 */
#include "app/shared/widgets/bottom_sheet.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {
constexpr int kMaxWidth = 640;
constexpr int kHandleArea = 22;
constexpr int kSlideMs = 200;

// Paints the panel's background, with only the top corners rounded since the bottom edge sits
// against the window's, and the handle bar when asked for.
class SheetPanel : public QWidget {
public:
    SheetPanel(bool handle, int radius, QWidget* parent)
        : QWidget(parent)
        , handle_(handle)
        , radius_(radius)
    {
        setObjectName(QStringLiteral("bottomSheetPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppThemes::current();
        // Zero is a valid radius and gives square corners; only a negative one falls back to the
        // theme.
        const double r = radius_ >= 0 ? radius_ : t.components.sheetRadius;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box(rect());
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.left(), box.top(), box.left() + r, box.top());
        path.lineTo(box.right() + 1 - r, box.top());
        path.quadTo(box.right() + 1, box.top(), box.right() + 1, box.top() + r);
        path.lineTo(box.right() + 1, box.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, t.colors.surfaceContainerLow);
        if (t.mode == AppThemeMode::highContrast) {
            p.setPen(QPen(Qt::black, 2));
            p.drawPath(path);
        }
        if (handle_) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(t.colors.onSurfaceVariant, 0.4));
            p.drawRoundedRect(QRectF(width() / 2.0 - 16, 10, 32, 4), 2, 2);
        }
    }

private:
    bool handle_;
    int radius_;
};
} // namespace

BottomSheet* BottomSheet::open(QWidget* content, Options options, QWidget* host)
{
    QWidget* window = host ? host : Navigator::instance().hostWindow();
    if (!window) {
        delete content;
        return nullptr;
    }
    return new BottomSheet(content, options, window);
}

BottomSheet* BottomSheet::of(const QWidget* widget)
{
    // The search starts at the widget itself, so passing a sheet returns that sheet.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<BottomSheet*>(const_cast<QWidget*>(w)))
            return sheet;
    return nullptr;
}

// fraction_ starts from the options but changes as the handle is dragged, while options_ keeps the
// limits it is held to.
BottomSheet::BottomSheet(QWidget* content, Options options, QWidget* host)
    : QWidget(host)
    , options_(options)
    , content_(content)
    , host_(host)
    , fraction_(options.heightFraction)
{
    setObjectName(QStringLiteral("bottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(options.showHandle, options.cornerRadius, this);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, options.showHandle ? kHandleArea : 12, 0, 0);
    if (content)
        layout->addWidget(content);

    host->installEventFilter(this);
    panel_->installEventFilter(this);
    setGeometry(host->rect());
    const QRect target = panelRect();
    // Starts one panel height below its resting place: in a host 800 high, a panel of 300 starts
    // at y 800 and rests at y 500.
    panel_->setGeometry(target.translated(0, target.height()));
    show();
    raise();
    setFocus();

    slide_ = new QPropertyAnimation(panel_, "pos", this);
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setStartValue(panel_->pos());
    slide_->setEndValue(target.topLeft());
    slide_->start();

    // Covers a sheet destroyed without finish(), for instance along with its host, so a waiting
    // caller gets an empty result. The lambda holds its own copy because the sheet's members are
    // already gone when destroyed() is emitted.
    connect(this, &QObject::destroyed, this, [r = result_]() mutable { r.resolve(std::nullopt); });
}

QRect BottomSheet::panelRect() const
{
    const int width = std::min(kMaxWidth, this->width());
    // A fixed share ignores the content: 0.5 of a height of 800 gives 400, at y 400.
    if (fraction_ > 0) {
        const int fixed = static_cast<int>(this->height() * fraction_);
        return QRect((this->width() - width) / 2, this->height() - fixed, width, fixed);
    }
    // Wrapped text needs more height in a narrow panel, so height for width replaces the size hint
    // where the layout supports it. The cap comes last: content asking for 1000 in a sheet 800
    // high gets 720 at a limit of 0.9.
    int height = panel_->layout() ? panel_->layout()->sizeHint().height() : panel_->sizeHint().height();
    if (panel_->layout() && panel_->layout()->hasHeightForWidth())
        height = panel_->layout()->totalHeightForWidth(width);
    height = std::min(height, static_cast<int>(this->height() * options_.maxHeightFraction));
    return QRect((this->width() - width) / 2, this->height() - height, width, height);
}

QCoro::Task<std::optional<QVariant>> BottomSheet::result() const
{
    return result_.wait();
}

void BottomSheet::finishWith(QVariant value)
{
    finish(std::move(value));
}

void BottomSheet::dismiss()
{
    finish(std::nullopt);
}

void BottomSheet::finish(std::optional<QVariant> value)
{
    // Only the first close counts; Escape or finishWith() during the slide out changes nothing.
    if (closing_)
        return;
    // Set before the result is resolved, so code that runs in response cannot close the sheet a
    // second time.
    closing_ = true;
    result_.resolve(std::move(value));
    slide_->stop();
    // Starting from the present position lets a sheet closed while still opening turn back without
    // a jump.
    slide_->setStartValue(panel_->pos());
    slide_->setEndValue(QPoint(panel_->x(), height()));
    // From here on clicks pass through to the page, although the overlay is visible until the
    // slide ends.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Connected only on closing, so the end of the opening slide does not delete the sheet.
    connect(slide_, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    slide_->start();
}

void BottomSheet::dragHandleTo(int y)
{
    if (closing_ || fraction_ <= 0 || height() <= 0)
        return;
    // y is the wanted top edge of the panel: 500 in a sheet 800 high asks for 0.375.
    const double wanted = double(height() - y) / height();
    dragging_ = true;
    // An opening slide still running would go on moving the panel away from the pointer.
    slide_->stop();
    // std::clamp requires minDragFraction not to exceed maxHeightFraction. The unclamped value is
    // kept for the closing test below: with a minimum of 0.3, a wanted 0.25 stays open at 0.3,
    // while 0.125 closes.
    fraction_ = std::clamp(wanted, options_.minDragFraction, options_.maxHeightFraction);
    panel_->setGeometry(panelRect());
    // Pulled a good way past the lowest height: the person means to close it.
    if (options_.dismissible && wanted < options_.minDragFraction - 0.15)
        dismiss();
}

void BottomSheet::releaseHandle() { dragging_ = false; }

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease;
    // Dragging needs both a fixed height and a lower limit; otherwise these events go on to the
    // panel untouched.
    if (mouseEvent && watched == panel_ && fraction_ > 0 && options_.minDragFraction > 0) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton && mouse->position().y() < kHandleArea) {
                dragging_ = true;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                // The mouse position is relative to the panel, which moves during the drag, so it
                // is mapped to the sheet first.
                dragHandleTo(panel_->mapTo(this, mouse->position().toPoint()).y());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragging_) {
                releaseHandle();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // A sheet sized by its content follows it when a part appears or goes.
    if (watched == panel_ && event->type() == QEvent::LayoutRequest && fraction_ <= 0 && !closing_) {
        const QRect target = panelRect();
        // While the panel is still opening, only its size and the end of the slide change, so the
        // movement carries on to the new target.
        if (slide_->state() == QAbstractAnimation::Running) {
            panel_->resize(target.size());
            slide_->setEndValue(target.topLeft());
        } else if (target != panel_->geometry()) {
            panel_->setGeometry(target);
        }
    }
    // Skipped while closing: stopping the slide then would keep finished() from firing, and the
    // sheet would never be deleted.
    if (watched == host_ && event->type() == QEvent::Resize && !closing_) {
        setGeometry(host_->rect());
        slide_->stop();
        panel_->setGeometry(panelRect());
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(AppThemes::current().colors.scrim, 0.32));
}

void BottomSheet::mousePressEvent(QMouseEvent* event)
{
    // Clicks on the panel stop at the panel; what arrives here hit the
    // dimmed page.
    if (options_.dismissible && !panel_->geometry().contains(event->position().toPoint()))
        dismiss();
    // Accepted even when the sheet is not dismissible, so the click does not reach the page
    // behind.
    event->accept();
}

void BottomSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (options_.dismissible)
            dismiss();
        // Escape is used up here in either case, so it does not close something behind a sheet
        // that must stay.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QVariant>> showBottomSheet(QWidget* content, BottomSheet::Options options, QWidget* host)
{
    BottomSheet* sheet = BottomSheet::open(content, options, host);
    // No window and a dismissed sheet both give an empty result; the caller cannot tell them
    // apart.
    if (!sheet)
        co_return std::nullopt;
    co_return co_await sheet->result();
}

} // namespace orvello
