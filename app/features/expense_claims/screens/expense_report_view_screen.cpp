/*
 * Shows a finished report as a scrolling page: a summary, one card per category, the total and, if
 * there are any, receipt thumbnails. The constructor hands the data to a view state and then
 * builds the widgets from it once; after that, only the thumbnails change. The first showEvent()
 * starts the state, whose thumbChanged signal is matched by URL against the widgets in thumbs_. A
 * click on a thumbnail runs openReceipt(), which reads the full picture and shows it in a dialog.
 */
#include "app/features/expense_claims/screens/expense_report_view_screen.h"

#include "app/features/expense_claims/screens/expense_report_detail_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

    // Side of the square in pixels, used for both the fixed size and the size hint.
    constexpr int kExpenseReportViewThumb = 100;

    // Text is set as plain because titles, notes and descriptions are typed by people: something
    // like "<b>" has to appear as written and not be taken as rich text. The object name is also
    // what the style sheet selectors below match on.
    QLabel* expenseReportViewLabel(const QString& text, int pixelSize, int weight, QWidget* parent,
        const QString& objectName = {})
    {
        auto* label = new QLabel(text, parent);
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        QFont f = label->font();
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        label->setFont(f);
        return label;
    }

    // Reads the colour from the theme in use at the time of the call and writes it into the
    // label's own style sheet.
    void expenseReportViewMuted(QLabel* label)
    {
        label->setStyleSheet(u"color: %1;"_s.arg(cssColor(AppThemes::current().colors.onSurfaceVariant)));
    }

    // An icon that says which glyph it is, so a test can tell.
    QLabel* expenseReportViewIcon(const QString& name, int size, const QColor& colour, QWidget* parent)
    {
        QLabel* label = iconLabel(name, size, colour, parent);
        label->setProperty("iconName", name);
        return label;
    }

    // A receipt at 100 by 100, cropped to fill, rounded by 8: grey with a
    // spinner while it is read, a broken picture when it could not be, and
    // a spinner over it while its full picture is on the way. A click or
    // Enter opens it.
    class ExpenseReportViewThumbnail : public QWidget {
    public:
        // The widget keeps its URL as the key by which later updates find it, and knows nothing
        // about reading the picture; open is called for that. Strong focus lets the Tab key reach
        // it as well as a click.
        ExpenseReportViewThumbnail(QString url, std::function<void()> open, QWidget* parent)
            : QWidget(parent)
            , url_(std::move(url))
            , open_(std::move(open))
        {
            setObjectName(u"expenseReceiptThumbnail"_s);
            setFixedSize(kExpenseReportViewThumb, kExpenseReportViewThumb);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
            setToolTip(u"Open receipt"_s);
            setAccessibleName(u"Receipt"_s);
            spinner_ = new Spinner(this, 24);
            // Needs the fixed size set above: (100 - 24) / 2 puts the spinner at 38, 38, in the
            // centre.
            spinner_->move((width() - 24) / 2, (height() - 24) / 2);
        }

        const QString& url() const { return url_; }
        QSize sizeHint() const override { return {kExpenseReportViewThumb, kExpenseReportViewThumb}; }
        // The status drives three things together: the tooltip, the spinner and what paintEvent()
        // draws. A failed thumbnail can still be clicked, since opening reads the full picture
        // separately.
        void setThumb(const ExpenseReceiptThumb& thumb)
        {
            thumb_ = thumb;
            setToolTip(thumb.status == ExpenseReceiptThumb::Status::failed ? u"Could not load image"_s
                                                                            : u"Open receipt"_s);
            updateSpinner();
            update();
        }
        void setOpening(bool opening)
        {
            opening_ = opening;
            updateSpinner();
        }

    protected:
        // Painted in layers: grey ground, then picture or broken-image glyph, then the dark veil
        // while opening, then the focus ring. While loading, just the ground is drawn and the
        // spinner child sits on top.
        void paintEvent(QPaintEvent*) override
        {
            const ColorScheme& c = AppThemes::current().colors;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 8, 8);
            // Set before the first fill so that the ground, the picture and the veil all get the
            // rounded corners.
            painter.setClipPath(clip);
            painter.fillRect(rect(), c.surfaceContainerHigh);
            if (thumb_.status == ExpenseReceiptThumb::Status::loaded)
                painter.drawImage(QRectF(rect()), thumb_.image);
            else if (thumb_.status == ExpenseReceiptThumb::Status::failed)
                drawIconGlyph(&painter, rect(), u"broken_image"_s, c.onSurfaceVariant, 32);
            if (opening_)
                painter.fillRect(rect(), QColor(0, 0, 0, 90));
            if (hasFocus()) {
                // The ring is drawn without the clip, which would shave its outer edge. Its 2
                // pixel pen is centred on the line, so moving the rectangle in by 1 keeps the
                // whole stroke inside the widget.
                painter.setClipping(false);
                painter.setPen(QPen(c.primary, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
            }
        }
        // Acts on release and only inside the square, so dragging off before letting go cancels
        // the click.
        void mouseReleaseEvent(QMouseEvent* event) override
        {
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                open_();
        }
        // Space works like Enter, as on a button. Other keys go to the base class, which lets them
        // travel on to the parent.
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
                open_();
                return;
            }
            QWidget::keyPressEvent(event);
        }
        // paintEvent() asks hasFocus() for the ring, so gaining and losing focus both request a
        // repaint.
        void focusInEvent(QFocusEvent* event) override
        {
            QWidget::focusInEvent(event);
            update();
        }
        void focusOutEvent(QFocusEvent* event) override
        {
            QWidget::focusOutEvent(event);
            update();
        }

    private:
        // One spinner serves two waits. A loaded thumbnail shows it again while its full picture
        // is read, and a late thumbnail result does not hide it as long as opening_ is set.
        void updateSpinner() { spinner_->setVisible(opening_ || thumb_.status == ExpenseReceiptThumb::Status::loading); }

        QString url_;
        std::function<void()> open_;
        ExpenseReceiptThumb thumb_;
        Spinner* spinner_ = nullptr;
        bool opening_ = false;
    };

    // The status label in its colour on a light wash of it, fully rounded.
    QLabel* expenseReportViewPill(ExpenseReportStatus status, QWidget* parent)
    {
        // Uses the same colour rule as the detail page, so a status looks alike on both. The text
        // takes the full colour and the ground the same colour at 12% opacity.
        const QColor colour = ExpenseReportDetailState::statusColour(status);
        QLabel* pill = expenseReportViewLabel(expenseReportStatusLabel(status), 12, QFont::DemiBold, parent,
            u"expenseReportStatusPill"_s);
        pill->setStyleSheet(u"QLabel#expenseReportStatusPill { color: %1; background: %2; border-radius: 11px;"
                            " padding: 3px 12px; }"_s.arg(cssColor(colour), cssColor(withAlpha(colour, 0.12))));
        return pill;
    }

} // namespace

// Delegates with the standard backend; the constructor below takes another one, for instance in
// tests.
ExpenseReportViewScreen::ExpenseReportViewScreen(ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories, QWidget* parent)
    : ExpenseReportViewScreen(
        std::move(report), std::move(items), std::move(categories), expenseReportViewBackend(), parent)
{
}

ExpenseReportViewScreen::ExpenseReportViewScreen(ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories, ExpenseReportViewBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"expenseReportViewScreen"_s);
    // The screen is the parent, so the state is destroyed with it. It has to exist before build(),
    // which reads the groups, the totals and the receipt URLs from it.
    state_ = new ExpenseReportViewState(
        std::move(report), std::move(items), std::move(categories), std::move(backend), this);
    build();
    connect(state_, &ExpenseReportViewState::thumbChanged, this, [this](const QString& url) {
        // Does not stop at the first match, so if a URL stands in the list twice, both thumbnails
        // are updated. The picture is fetched from the state because the signal carries just the
        // URL.
        for (QWidget* w : std::as_const(thumbs_)) {
            // The thumbnail class has no Q_OBJECT macro, so qobject_cast is not available. The
            // static cast holds because buildReceipts() puts nothing but this class into thumbs_.
            auto* thumb = static_cast<ExpenseReportViewThumbnail*>(w);
            if (thumb->url() == url)
                thumb->setThumb(state_->thumb(url));
        }
    });
}

ExpenseReportViewScreen::~ExpenseReportViewScreen() = default;

void ExpenseReportViewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for example after being hidden; the flag lets only the
    // first showing start the state.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Called once from the constructor. The report, its items and the categories are turned into
// widgets here and not rebuilt later, so a changed report needs a new screen.
void ExpenseReportViewScreen::build()
{
    export_ = headerActionButton(u"picture_as_pdf"_s, u"Export PDF"_s, u"expenseReportExportButton"_s);
    copy_ = headerActionButton(u"content_copy"_s, u"Copy report to clipboard"_s, u"expenseReportCopyButton"_s);
    const QPointer<ExpenseReportViewState> state(state_);
    connect(export_, &QToolButton::clicked, this, [state] {
        // A failed export is only logged: nothing on screen reports it.
        if (state)
            runInBackground(state->exportPdf(), u"ExpenseReportViewScreen.exportPdf"_s);
    });
    // The state is the receiver, so this connection ends with it and needs no QPointer, unlike the
    // lambda above.
    connect(copy_, &QToolButton::clicked, state_, &ExpenseReportViewState::copyReport);

    AppHeaderOptions options;
    options.title = u"Expense Report"_s;
    options.actions = {export_, copy_};
    options.helpSections = ExpenseReportViewState::helpSections();
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"expenseReportViewHeader"_s);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 16), 12, PageWidth::List);

    page.column->addWidget(buildSummary(page.content));
    for (const ClaimItemGroup& group : state_->groups())
        page.column->addWidget(buildGroup(group, page.content));
    page.column->addWidget(buildTotal(page.content));
    // Without receipts the whole section is left out, heading included, and thumbs_ stays empty.
    if (!state_->receiptUrls().isEmpty()) {
        page.column->addSpacing(4);
        receipts_ = buildReceipts(page.content);
        page.column->addWidget(receipts_);
    }
    // Takes up the spare height, so that a short report keeps its cards together at the top.
    page.column->addStretch(1);
}

// Stacks title, period, status pill, dates and notes. The dates and the notes are optional, and
// the gaps and the divider that go with them are added only when they are present.
QWidget* ExpenseReportViewScreen::buildSummary(QWidget* parent)
{
    const ExpenseReport& report = state_->report();
    auto* card = new Card(parent);
    card->setObjectName(u"expenseReportSummary"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    QLabel* title = expenseReportViewLabel(report.title, 18, QFont::Bold, card, u"expenseReportTitle"_s);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* period = expenseReportViewLabel(claimPeriod(report), 14, QFont::Normal, card, u"expenseReportPeriod"_s);
    expenseReportViewMuted(period);
    column->addWidget(period);
    column->addSpacing(6);
    column->addWidget(expenseReportViewPill(report.status, card), 0, Qt::AlignLeft);
    // Captures by reference, which holds because it is only called within this function, while
    // card and column are still in scope.
    const auto dateLine = [&](const QString& caption, const QDateTime& when) {
        QLabel* line = expenseReportViewLabel(caption + claimDate(when), 12, QFont::Normal, card, u"expenseReportDate"_s);
        expenseReportViewMuted(line);
        column->addWidget(line);
    };
    // One gap for the pair: it comes before the first date line, whichever of the two that is.
    if (report.submittedAt || report.paidAt)
        column->addSpacing(4);
    if (report.submittedAt)
        dateLine(u"Submitted: "_s, *report.submittedAt);
    if (report.paidAt)
        dateLine(u"Paid: "_s, *report.paidAt);
    // Notes that are present but empty count as none, so no divider is left standing over a blank
    // space.
    if (report.notes && !report.notes->isEmpty()) {
        column->addSpacing(8);
        column->addWidget(new Divider(card));
        column->addSpacing(8);
        QLabel* notes = expenseReportViewLabel(*report.notes, 13, QFont::Normal, card, u"expenseReportNotes"_s);
        QFont f = notes->font();
        f.setItalic(true);
        notes->setFont(f);
        notes->setWordWrap(true);
        column->addWidget(notes);
    }
    return card;
}

// A heading row with icon, name and subtotal, then a row per item. The subtotal comes ready with
// the group and is not summed again here.
QWidget* ExpenseReportViewScreen::buildGroup(const ClaimItemGroup& group, QWidget* parent)
{
    const ColorScheme& c = AppThemes::current().colors;
    const QString name = state_->categoryName(group.categoryId);
    auto* card = new Card(parent);
    card->setObjectName(u"expenseReportGroup"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QLabel* glyph = expenseReportViewIcon(ExpenseCategory::iconFor(group.categoryId), 18, c.onSurfaceVariant, card);
    glyph->setObjectName(u"expenseReportGroupIcon"_s);
    head->addWidget(glyph);
    head->addWidget(expenseReportViewLabel(name, 14, QFont::DemiBold, card, u"expenseReportGroupName"_s), 1);
    head->addWidget(
        expenseReportViewLabel(claimMoney(group.subtotal), 14, QFont::DemiBold, card, u"expenseReportGroupSubtotal"_s));
    column->addLayout(head);
    column->addWidget(new Divider(card));
    for (const claims::ExpenseItem& item : group.items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        // An item without a description takes the category name already looked up for the heading,
        // so its row is not blank.
        QLabel* what = expenseReportViewLabel(
            item.description.isEmpty() ? name : item.description, 13, QFont::Normal, card, u"expenseReportItemText"_s);
        what->setWordWrap(true);
        left->addWidget(what);
        QString when = claimDate(item.date);
        // Same form as on the detail page: one decimal after the date, so 12.5 adds " · 12.5 mi".
        // Items without mileage show the date alone.
        if (item.mileage)
            when += u" · "_s + QString::number(*item.mileage, 'f', 1) + u" mi"_s;
        QLabel* date = expenseReportViewLabel(when, 11, QFont::Normal, card, u"expenseReportItemDate"_s);
        expenseReportViewMuted(date);
        left->addWidget(date);
        row->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        right->addWidget(expenseReportViewLabel(claimMoney(item.amount), 13, QFont::Medium, card,
                             u"expenseReportItemAmount"_s),
            0, Qt::AlignRight);
        if (!item.receiptUrls.isEmpty()) {
            QLabel* receipt = expenseReportViewIcon(u"receipt"_s, 12, c.outline, card);
            receipt->setObjectName(u"expenseReportItemReceipt"_s);
            // The tooltip gives the number of receipts, with the singular for exactly one; an item
            // with none has no icon at all.
            receipt->setToolTip(item.receiptUrls.size() == 1 ? u"1 receipt"_s
                                                              : QString::number(item.receiptUrls.size()) + u" receipts"_s);
            right->addWidget(receipt, 0, Qt::AlignRight);
        }
        // Keeps the amount and the icon at the top of the row when a long description wraps over
        // several lines on the left.
        right->addStretch(1);
        row->addLayout(right);
        column->addLayout(row);
    }
    return card;
}

QWidget* ExpenseReportViewScreen::buildTotal(QWidget* parent)
{
    const ColorScheme& c = AppThemes::current().colors;
    auto* card = new QFrame(parent);
    card->setObjectName(u"expenseReportTotal"_s);
    // The selectors name this frame, so the colours stay off other frames and labels. The labels
    // need a transparent ground to let the container colour through. The arguments are ground,
    // corner radius and text colour, in that order.
    card->setStyleSheet(u"QFrame#expenseReportTotal { background: %1; border-radius: %2px; }"
                        " QFrame#expenseReportTotal QLabel { color: %3; background: transparent; }"_s.arg(
                            cssColor(c.primaryContainer), QString::number(AppThemes::current().components.cardRadius),
                            cssColor(c.onPrimaryContainer)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    // The stretch of 1 gives the label all the spare width and so pushes the amount to the right
    // edge.
    row->addWidget(expenseReportViewLabel(state_->totalLabel(), 15, QFont::DemiBold, card, u"expenseReportTotalLabel"_s), 1);
    row->addWidget(
        expenseReportViewLabel(claimMoney(state_->total()), 20, QFont::ExtraBold, card, u"expenseReportTotalAmount"_s));
    // In line with the cards above, which keep room for their shadow.
    auto* holder = new QWidget(parent);
    auto* inset = new QVBoxLayout(holder);
    inset->setContentsMargins(3, 1, 3, 3);
    inset->addWidget(card);
    card->setParent(holder);
    return holder;
}

// Creates one thumbnail per URL, in the order the state lists them, in a row that wraps to the
// page width.
QWidget* ExpenseReportViewScreen::buildReceipts(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"expenseReportReceipts"_s);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(3, 0, 3, 0);
    column->setSpacing(8);
    column->addWidget(expenseReportViewLabel(u"Receipts"_s, 15, QFont::DemiBold, section, u"expenseReportReceiptsHeading"_s));
    auto* wrap = new WrapRow(8, section);
    wrap->setObjectName(u"expenseReportReceiptThumbs"_s);
    const QPointer<ExpenseReportViewScreen> self(this);
    for (const QString& url : state_->receiptUrls()) {
        // The click handler keeps its own copy of the URL and a QPointer to the screen. The
        // reading runs in the background, so the click returns at once.
        auto* thumb = new ExpenseReportViewThumbnail(
            url,
            [self, url] {
                if (self)
                    runInBackground(self->openReceipt(url), u"ExpenseReportViewScreen.openReceipt"_s);
            },
            wrap);
        // Takes over what the state holds at this moment; later changes come through thumbChanged.
        thumb->setThumb(state_->thumb(url));
        wrap->add(thumb);
        // Being in this list is what makes a thumbnail reachable for thumbChanged and for
        // openReceipt().
        thumbs_ << thumb;
    }
    column->addWidget(wrap);
    return section;
}

QList<QWidget*> ExpenseReportViewScreen::thumbnails() const { return thumbs_; }

// The URL is a copy because the coroutine goes on after the click handler has returned. A failed
// read ends in a banner, a successful one in the dialog, and the thumbnail's spinner is switched
// off on both ways out.
QCoro::Task<> ExpenseReportViewScreen::openReceipt(QString url)
{
    ExpenseReportViewThumbnail* found = nullptr;
    for (QWidget* w : std::as_const(thumbs_)) {
        auto* thumb = static_cast<ExpenseReportViewThumbnail*>(w);
        if (thumb->url() == url)
            found = thumb;
    }
    // Null when no thumbnail has this URL; the receipt is then still read and shown, just without
    // the spinner. Thumbnail and screen are watched separately, as either could be gone once the
    // read returns.
    const QPointer<ExpenseReportViewThumbnail> thumb(found);
    const QPointer<ExpenseReportViewScreen> self(this);
    if (thumb)
        thumb->setOpening(true);
    QByteArray bytes;
    try {
        bytes = co_await state_->readReceipt(url);
    } catch (...) {
        // Held in a variable because both the log and the banner text need it.
        const std::exception_ptr error = std::current_exception();
        log::logFailure(log::ui(), u"ExpenseReportViewScreen.openReceipt", error);
        // The log entry is written in any case, while the banner appears only if the screen still
        // exists.
        if (self)
            BannerQueue::instance().show(kReceiptLoadFailedPrefix + log::describe(error));
        if (thumb)
            thumb->setOpening(false);
        co_return;
    }
    if (thumb)
        thumb->setOpening(false);
    if (!self)
        co_return;
    // Bytes that are no picture show the viewer's broken-picture notice.
    auto* dialog = new ReceiptPictureDialog(bytes, defaultDialogParent(this));
    // Lets the coroutine wait for the dialog to close. finished covers an ordinary close and
    // destroyed a dialog deleted without one, for instance together with its parent; with finished
    // alone, the wait could then stay suspended for good.
    PendingResult<bool> closed;
    connect(dialog, &QDialog::finished, dialog, [closed]() mutable { closed.resolve(true); });
    connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    // show() returns at once, so no nested event loop runs and the wait below suspends only this
    // coroutine. Nothing after it touches the screen, which may therefore be destroyed while the
    // dialog is open.
    dialog->show();
    static_cast<void>(co_await closed.wait());
}

} // namespace orvello
