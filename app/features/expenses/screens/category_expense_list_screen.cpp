/*
 * Shows a list of expenses as cards with converted amounts and each member's share, and turns the
 * receipts of ticked cards into one PDF. The state object holds the inputs, the selection and the
 * download flag, and its signal makes the screen run refresh(), which derives the visible buttons,
 * selection bar and card borders afresh. Cards are built once from the inputs; only their frame
 * and tick box change later. A download copies what it needs, fetches the receipts in list order,
 * lays them out as full pages and hands the bytes to a sink, by default a save dialog. Failures
 * along that path are exceptions that end as one banner.
 */
#include "app/features/expenses/screens/category_expense_list_screen.h"

#include "platform/core/atomic_file.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/split_calculator.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/spinner.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {

// Used both for the writer's margins and for the height ReceiptPage reports, and the two must
// agree: a page element computed with a smaller margin than the writer's would be taller than the
// room it gets.
constexpr double kMargin = 56.69;
// PDF page sizes come in points, 72 to the inch, so a page 595 points wide is drawn 595 * 150 / 72
// = 1240 pixels wide. Raising this sharpens the pages, while memory per page grows with its
// square.
constexpr double kDpi = 150;
const QColor kGrey(0xFF757575);

QString money(const QString& symbol, double amount) { return formatMoney(symbol, amount); }

// One A4 page of the receipts document: an optional title in bold 14 pt,
// 8 pt below it the picture, scaled to fit whole and centred in what is
// left. It claims the whole page, so every receipt starts a page of its own.
class ReceiptPage : public pdf::Element {
public:
    // Takes an empty title for pages of a receipt PDF, in which case the picture gets the full
    // area.
    ReceiptPage(QString title, QImage picture)
        : title_(std::move(title))
        , picture_(std::move(picture))
    {
    }
    // Ignores the offered width and the picture's shape, because the claim is a fixed one: the
    // page height less both margins and half a point.
    double height(const pdf::LayoutContext&, double) const override
    {
        // Just short of the page, so that nothing else fits beside it.
        return pdf::PdfReportWriter::kPageHeight - 2 * kMargin - 0.5;
    }
    // Works downwards from the top of the rectangle: the title takes the height it needs once
    // wrapped, and the picture gets what remains.
    void paint(QPainter& painter, const pdf::LayoutContext& ctx, const QRectF& rect) const override
    {
        double top = rect.top();
        if (!title_.isEmpty()) {
            const QFont font = ctx.font(pdf::TextStyle{14, true, false, Qt::black});
            painter.setFont(font);
            painter.setPen(Qt::black);
            // Measured with the painter's current font, so the font has to be set first. The same
            // flags are used for measuring and drawing; different ones could wrap the text
            // differently and let it run into the picture.
            const QRectF bounds = painter.boundingRect(QRectF(rect.left(), top, rect.width(), rect.height()),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title_);
            painter.drawText(bounds, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title_);
            top = bounds.bottom() + 8;
        }
        const QRectF area(rect.left(), top, rect.width(), rect.bottom() - top);
        // A title that wraps over the whole page leaves no height for the picture, and a null
        // picture has no size to scale; both end here with the title alone.
        if (area.height() <= 0 || picture_.isNull())
            return;
        // Scales up as well as down. A 1000 x 500 picture in a 480 x 700 area becomes 480 x 240,
        // and the centring below then leaves (700 - 240) / 2 = 230 above it and the same beneath.
        const QSizeF fitted = QSizeF(picture_.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.left() + (area.width() - fitted.width()) / 2,
            area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, picture_);
    }

private:
    QString title_;
    QImage picture_;
};

// Every page of a receipt PDF at 150 dots per inch.
std::vector<QImage> renderPages(const QByteArray& bytes)
{
    // QBuffer wants a pointer to a byte array it may modify, hence the copy. The order of these
    // three locals matters: the document reads from the buffer and the buffer from the copy, and
    // destruction runs in reverse, so the reader goes first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A file that loads but holds no pages counts as unreadable too, since it would otherwise drop
    // out of the result without a word. The exception text reaches the user through the download's
    // failure banner.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        throw std::runtime_error("a receipt PDF could not be read");
    std::vector<QImage> pages;
    for (int i = 0; i < document.pageCount(); ++i) {
        const QSizeF points = document.pagePointSize(i);
        const QSize pixels(qRound(points.width() * kDpi / 72), qRound(points.height() * kDpi / 72));
        QImage page = document.render(i, pixels);
        // One page that fails to draw gives up the whole receipt rather than returning a document
        // with a gap.
        if (page.isNull())
            throw std::runtime_error("a receipt PDF page could not be drawn");
        pages.push_back(std::move(page));
    }
    return pages;
}

// The app's sink: asks where to save, then writes the file whole.
QCoro::Task<> saveWithDialog(QByteArray bytes, QString fileName)
{
    const QString path = QFileDialog::getSaveFileName(Navigator::instance().hostWindow(), QStringLiteral("Save PDF"),
        QDir::home().filePath(fileName), QStringLiteral("PDF documents (*.pdf)"));
    // An empty path means the dialog was cancelled. Returning normally keeps the caller from
    // reporting that as a failure.
    if (path.isEmpty())
        co_return;
    // The writer reports trouble as a non-empty text; it becomes an exception here so that the
    // download's single catch block handles it together with fetch and PDF errors.
    if (const QString error = platform::writeFileAtomically(path, bytes); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

// Plain text is forced because titles and names are typed by people: QLabel would otherwise guess
// the format and could treat a title such as "<b>Lunch</b>" as markup.
QLabel* text(const QString& value, QWidget* parent, const QString& objectName = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Replaces the whole style sheet of the label, so further rules belong in the extra argument and
// not in an earlier setStyleSheet call. Returns the same label so that calls can be nested.
QLabel* tinted(QLabel* label, const QColor& colour, const QString& extra = {})
{
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(cssColor(colour), extra));
    return label;
}

QToolButton* headerButton(const QString& iconName, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, Qt::white));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    return button;
}

// A card that toggles its selection on a click, except on its receipt icon.
class ExpenseCardFrame : public QFrame {
public:
    ExpenseCardFrame(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent)
        , onClick_(std::move(onClick))
    {
    }

protected:
    // Reacts on release and only inside the frame, so dragging off the card before letting go
    // cancels the click. The labels pass their mouse events up to the card, whereas the receipt
    // button keeps its own.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

} // namespace

// Output order is input order: a two-page PDF receipt followed by a photo gives three pages. Only
// the photo carries its title. One unreadable receipt throws, and no document is produced at all.
QByteArray buildReceiptsPdf(const std::vector<ReceiptPdfSource>& receipts)
{
    pdf::PdfReportWriter writer;
    writer.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    for (const ReceiptPdfSource& receipt : receipts) {
        // A receipt without a content type is taken for a picture and has to decode as one.
        if (receipt.contentType && *receipt.contentType == QLatin1String("application/pdf")) {
            for (QImage& page : renderPages(receipt.bytes))
                writer.add(std::make_shared<ReceiptPage>(QString(), std::move(page)));
        } else {
            QImage picture;
            if (!picture.loadFromData(receipt.bytes))
                throw std::runtime_error(QStringLiteral("the receipt of \"%1\" is not a picture").arg(receipt.title).toStdString());
            writer.add(std::make_shared<ReceiptPage>(receipt.title, std::move(picture)));
        }
    }
    return writer.write();
}

// Reduces a title to characters fit for a file name. "../5/3" first becomes "..-5-3", then
// ".-5-3", then "-5-3", and is returned as "-5-3_receipts.pdf". Letters of any script stay;
// characters such as colons, quotes and backslashes are dropped.
QString receiptsFileName(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            name += c;
        else if (c == u'/')
            name += u'-'; // a period title such as 5/3
    }
    name = name.trimmed();
    // Repeats because one pass is not enough: "...." turns into ".." and only the second round
    // leaves a single dot.
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    // A leading dot would make the file hidden on Unix-like systems.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Punctuation alone names nothing.
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        name = QStringLiteral("expenses");
    return name + QStringLiteral("_receipts.pdf");
}

CategoryExpenseListState::CategoryExpenseListState(CategoryExpenseListInputs inputs, QObject* parent)
    : QObject(parent)
    , inputs_(std::move(inputs))
    , sink_(saveWithDialog)
{
}

// The rate stored with the expense wins over the shared table, so an expense saved at 0.85 keeps
// that figure when the table now says 0.90. With neither, the rate is 1.0 and the amount is taken
// over one for one.
double CategoryExpenseListState::rateOf(const Expense& expense) const
{
    if (expense.exchangeRate)
        return *expense.exchangeRate;
    const auto found = inputs_.exchangeRates.constFind(expense.currencyCode);
    return found != inputs_.exchangeRates.constEnd() ? *found : 1.0;
}

// The currency check comes before the rate, so a rate stored on an expense already in the display
// currency has no effect. Otherwise the rate counts display units per unit of the expense's
// currency: 20.00 at 0.85 gives 17.00.
double CategoryExpenseListState::toDisplay(const Expense& expense, double amount) const
{
    if (expense.currencyCode == inputs_.displayCurrency)
        return amount;
    return amount * rateOf(expense);
}

// Adds the converted amounts unrounded; formatting happens once, on the finished sum.
double CategoryExpenseListState::listTotal() const
{
    double total = 0;
    for (const Expense& e : inputs_.expenses)
        total += toDisplay(e, e.totalAmount);
    return total;
}

QString CategoryExpenseListState::countText() const
{
    const auto n = inputs_.expenses.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" expense") : QStringLiteral(" expenses"));
}

// Keeps the order of the inputs, which shownShares() and the share rows of a card rely on when
// they match entries by index. An expense without splits gives an empty list.
std::vector<ExpenseSplit> CategoryExpenseListState::splitsOf(const QString& expenseId) const
{
    std::vector<ExpenseSplit> out;
    for (const ExpenseSplit& s : inputs_.splits) {
        if (s.expenseItemId == expenseId)
            out.push_back(s);
    }
    return out;
}

// Converts the shares and has them brought to whole cents together, not one by one, as separately
// rounded shares need not add up to the rounded total. The result is read by the same index as the
// splits.
std::vector<double> CategoryExpenseListState::shownShares(const Expense& expense, const std::vector<ExpenseSplit>& splits) const
{
    std::vector<double> converted;
    converted.reserve(splits.size());
    // Index of the share handed over as the remainder's place. It stays 0 under the firstUser
    // policy, and also when the payer has no split of their own; otherwise it is the payer's, for
    // example 2 when the payer is third.
    std::size_t remainder = 0;
    for (std::size_t i = 0; i < splits.size(); ++i) {
        converted.push_back(toDisplay(expense, splits[i].shareAmount));
        if (expense.roundingPolicy != RoundingPolicy::firstUser && splits[i].userId == expense.paidBy)
            remainder = i;
    }
    return SplitCalculator::toWholeCents(converted, remainder);
}

QString CategoryExpenseListState::nameOf(const QString& userId) const
{
    const auto found = inputs_.memberNames.constFind(userId);
    return found != inputs_.memberNames.constEnd() ? *found : QStringLiteral("Unknown");
}

// Looks only at payments from the current user to the expense's payer that name this expense in
// their allocations. No user, or no such payment, gives no status, and the card then shows no
// chip.
std::optional<QString> CategoryExpenseListState::paymentStatus(const Expense& expense) const
{
    const QString me = inputs_.userId;
    if (me.isEmpty())
        return std::nullopt;
    bool named = false;
    double allocated = 0;
    for (const Payment& p : inputs_.payments) {
        if (p.fromUserId != me || p.toUserId != expense.paidBy)
            continue;
        const auto found = p.allocations.find(expense.id);
        if (found != p.allocations.end()) {
            // Tracked apart from the sum, so an allocation of zero still counts as naming the
            // expense.
            named = true;
            allocated += found->second;
        }
    }
    if (!named)
        return std::nullopt;
    // Allocations are compared as they stand, so the share has to be brought into the display
    // currency first. The rule is the same as in toDisplay().
    const double rate = expense.currencyCode == inputs_.displayCurrency ? 1.0 : rateOf(expense);
    double myShare = 0;
    for (const ExpenseSplit& s : splitsOf(expense.id)) {
        if (s.userId == me)
            myShare += s.shareAmount * rate;
    }
    // A share below half a cent counts as settled, which also avoids dividing by zero. Paying too
    // much is capped at 1. With a share of 17.00, an allocation of 10.00 gives about 0.59.
    const double fraction = myShare < 0.005 ? 1.0 : std::clamp(allocated / myShare, 0.0, 1.0);
    // The tolerance absorbs rounding from the conversion: 16.99 of 17.00 is 0.9994 and reads PAID,
    // while 16.98 is 0.9988 and reads PART PAID. The card picks its chip colour by comparing with
    // the exact text "PAID".
    return fraction >= 0.999 ? QStringLiteral("PAID") : QStringLiteral("PART PAID");
}

// Uses the same test as downloadSelectedReceipts(), so the number in the tooltip is the number of
// receipts fetched. An empty storage path counts as no receipt. Change both places together.
int CategoryExpenseListState::selectedReceiptCount() const
{
    int n = 0;
    for (const Expense& e : inputs_.expenses) {
        if (selected_.contains(e.id) && e.receiptStoragePath && !e.receiptStoragePath->isEmpty())
            ++n;
    }
    return n;
}

QString CategoryExpenseListState::downloadToolTip() const
{
    const int n = selectedReceiptCount();
    if (n == 0)
        return QStringLiteral("No receipts in selection");
    return QStringLiteral("Download %1 receipt%2 as PDF").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// Reads "3 selected · 2 with receipt", or just "3 selected" when none of them has one.
QString CategoryExpenseListState::selectionText() const
{
    QString out = QString::number(selected_.size()) + QStringLiteral(" selected");
    const int receipts = selectedReceiptCount();
    if (receipts >= 1)
        out += QString::fromUtf8(" · ") + QString::number(receipts) + QStringLiteral(" with receipt");
    return out;
}

// Clears the selection in both directions: entering starts with nothing ticked and leaving forgets
// the ticks. A download already running is not affected, as it works on its own copies.
void CategoryExpenseListState::setSelectionMode(bool on)
{
    selectionMode_ = on;
    selected_.clear();
    emit changed();
}

void CategoryExpenseListState::toggle(const QString& expenseId)
{
    // remove() returns false when the id was not in the set, which is exactly the case where it
    // has to be added.
    if (!selected_.remove(expenseId))
        selected_.insert(expenseId);
    emit changed();
}

// Includes expenses without a receipt; they are filtered out later, when counting and downloading.
void CategoryExpenseListState::selectAll()
{
    for (const Expense& e : inputs_.expenses)
        selected_.insert(e.id);
    emit changed();
}

// Runs as a coroutine that may outlast the state, for instance when the screen closes during a
// fetch. After a suspension it therefore uses only its own locals until the guard pointer has been
// checked.
QCoro::Task<> CategoryExpenseListState::downloadSelectedReceipts()
{
    // Whole expenses are copied before the first wait, so ticking, clearing or closing the screen
    // meanwhile cannot change or invalidate what is being fetched.
    std::vector<Expense> chosen;
    for (const Expense& e : inputs_.expenses) {
        if (selected_.contains(e.id) && e.receiptStoragePath && !e.receiptStoragePath->isEmpty())
            chosen.push_back(e);
    }
    // Leaves before the downloading flag is set, so there is nothing to reset on this path.
    if (chosen.empty()) {
        BannerQueue::instance().show(QStringLiteral("None of the selected expenses have a receipt attached"));
        co_return;
    }
    QPointer<CategoryExpenseListState> self(this);
    downloading_ = true;
    emit changed();
    // The sink and the file name are copied now because both come from members, which may be gone
    // by the time the document is ready.
    const PdfSink sink = sink_;
    const QString fileName = receiptsFileName(inputs_.title);
    try {
        const ReceiptRepository receipts;
        std::vector<ReceiptPdfSource> sources;
        // One after another, so the pages follow the list.
        for (const Expense& e : chosen) {
            const QString path = *e.receiptStoragePath;
            QByteArray bytes = co_await receipts.downloadBytes(path);
            sources.push_back({e.title, std::move(bytes), e.receiptContentType});
        }
        QByteArray document = buildReceiptsPdf(sources);
        // Checked just before the sink runs, so no save dialog opens for a screen that has been
        // closed.
        if (!self)
            co_return;
        co_await sink(std::move(document), fileName);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"CategoryExpenseListState.downloadSelectedReceipts", e);
        // The failure is logged in either case, but the banner appears only while the state still
        // exists.
        if (self)
            BannerQueue::instance().show(QStringLiteral("Download failed: ") + QString::fromUtf8(e.what()));
    }
    // Checked again, since the state can also disappear while the sink is running. Success, a
    // cancelled dialog and a failure all pass through here, so the flag is reset after each of
    // them.
    if (!self)
        co_return;
    downloading_ = false;
    emit changed();
}

// Creates every widget refresh() touches and builds the cards, and only then connects the signal
// and calls refresh() for the first time.
CategoryExpenseListScreen::CategoryExpenseListScreen(CategoryExpenseListInputs inputs, QWidget* parent)
    : QWidget(parent)
    , state_(new CategoryExpenseListState(std::move(inputs), this))
{
    setObjectName(QStringLiteral("categoryExpenseListScreen"));
    const CategoryExpenseListInputs& in = state_->inputs();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    select_ = headerButton(QStringLiteral("checklist"), QStringLiteral("Select expenses to download receipts"), this);
    select_->setObjectName(QStringLiteral("selectReceiptsButton"));
    download_ = headerButton(QStringLiteral("download"), QString(), this);
    download_->setObjectName(QStringLiteral("downloadReceiptsButton"));
    spinner_ = new Spinner(this, 20);
    spinner_->setColor(Qt::white);
    cancel_ = headerButton(QStringLiteral("close"), QStringLiteral("Cancel selection"), this);
    cancel_->setObjectName(QStringLiteral("cancelSelectionButton"));
    connect(select_, &QToolButton::clicked, state_, [this] { state_->setSelectionMode(true); });
    connect(cancel_, &QToolButton::clicked, state_, [this] { state_->setSelectionMode(false); });
    // The task is started and not awaited, so the click returns while the download goes on; the
    // changed signals report its start and end.
    connect(download_, &QToolButton::clicked, state_, [this] {
        runInBackground(state_->downloadSelectedReceipts(), QStringLiteral("CategoryExpenseListState.downloadSelectedReceipts"));
    });

    AppHeaderOptions options;
    options.title = in.title;
    options.actions = {select_, spinner_, download_, cancel_};
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("categoryStrip"));
    // Selecting by object name keeps the background on the strip itself; a bare rule would be
    // inherited by the labels inside it.
    strip->setStyleSheet(QStringLiteral("QFrame#categoryStrip { background: %1; }").arg(cssColor(withAlpha(in.accent, 0.12))));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 12, 16, 12);
    auto* dot = new QLabel(strip);
    dot->setFixedSize(14, 14);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(cssColor(in.accent)));
    stripRow->addWidget(dot);
    auto* title = text(in.title, strip, QStringLiteral("stripTitle"));
    setTextStyle(title, TextRole::titleSmall);
    stripRow->addWidget(title, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(0);
    // The total and the count are written once. The state's signal concerns selection and
    // download, so refresh() leaves them alone.
    auto* total = text(money(in.currencySymbol, state_->listTotal()), strip, QStringLiteral("listTotal"));
    total->setAlignment(Qt::AlignRight);
    total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    figures->addWidget(total);
    auto* count = tinted(text(state_->countText(), strip, QStringLiteral("listCount")), kGrey);
    count->setAlignment(Qt::AlignRight);
    setTextStyle(count, TextRole::bodySmall);
    figures->addWidget(count);
    stripRow->addLayout(figures);
    layout->addWidget(strip);

    selectionBar_ = new QFrame(this);
    selectionBar_->setObjectName(QStringLiteral("selectionBar"));
    selectionBar_->setStyleSheet(QStringLiteral("QFrame#selectionBar { background: %1; }")
                                     .arg(cssColor(withAlpha(AppThemes::current().colors.primaryContainer, 0.4))));
    auto* barRow = new QHBoxLayout(selectionBar_);
    barRow->setContentsMargins(16, 4, 8, 4);
    selectionLabel_ = text(QString(), selectionBar_, QStringLiteral("selectionText"));
    barRow->addWidget(selectionLabel_, 1);
    selectAll_ = new QPushButton(QStringLiteral("Select all"), selectionBar_);
    selectAll_->setObjectName(QStringLiteral("selectAllButton"));
    setButtonVariant(selectAll_, ButtonVariant::text);
    connect(selectAll_, &QPushButton::clicked, state_, [this] { state_->selectAll(); });
    barRow->addWidget(selectAll_);
    layout->addWidget(selectionBar_);

    if (in.expenses.empty()) {
        auto* empty = text(QStringLiteral("No expenses in this category"), this, QStringLiteral("noExpenses"));
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, TextTone::muted);
        layout->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget(scroll);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        // Each card is also filed under its expense id, which is how refresh() and card() find it
        // again.
        for (const Expense& e : in.expenses) {
            QWidget* card = buildCard(e);
            card->setParent(body);
            column->addWidget(card);
            cards_.insert(e.id, card);
        }
        // Takes up the spare height, so a short list stays at the top instead of spreading its
        // cards apart.
        column->addStretch(1);
        scroll->setWidget(body);
        layout->addWidget(scroll, 1);
    }

    connect(state_, &CategoryExpenseListState::changed, this, &CategoryExpenseListScreen::refresh);
    refresh();
}

// Gives a null pointer for an id that has no card.
QWidget* CategoryExpenseListScreen::card(const QString& expenseId) const { return cards_.value(expenseId); }

// Builds the fixed content of a card. Border, background and tick box state are left to refresh(),
// so the card is unfinished until that has run.
QWidget* CategoryExpenseListScreen::buildCard(const Expense& e)
{
    const CategoryExpenseListInputs& in = state_->inputs();
    const QString id = e.id;
    // Captures a copy of the id, not the expense. Outside selection mode a click on the card does
    // nothing.
    auto* card = new ExpenseCardFrame([this, id] {
        if (state_->selectionMode())
            state_->toggle(id);
    }, this);
    card->setObjectName(QStringLiteral("expenseCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    auto* check = new QCheckBox(card);
    check->setObjectName(QStringLiteral("cardCheck"));
    // Lets clicks fall through to the card, which toggles the selection; refresh() then sets the
    // tick. If the box took the click itself, it would flip without the state knowing. Refusing
    // focus closes the same gap for the keyboard.
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setFocusPolicy(Qt::NoFocus);
    first->addWidget(check);
    auto* title = text(e.title, card, QStringLiteral("cardTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    first->addWidget(title, 1);
    if (e.receiptStoragePath && !e.receiptStoragePath->isEmpty()) {
        const bool pdf = e.receiptContentType && *e.receiptContentType == QLatin1String("application/pdf");
        auto* receipt = new QToolButton(card);
        receipt->setObjectName(QStringLiteral("cardReceipt"));
        receipt->setIcon(icon(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("receipt"), kGrey));
        receipt->setAutoRaise(true);
        receipt->setToolTip(QStringLiteral("View receipt"));
        // Path and type are copied into the handler, which runs long after this method has
        // returned. The viewer gets a guarded pointer because the screen may close while the
        // receipt is loading.
        const QString path = *e.receiptStoragePath;
        const std::optional<QString> type = e.receiptContentType;
        connect(receipt, &QToolButton::clicked, this, [this, path, type] {
            runInBackground(viewReceipt(QPointer<QWidget>(this), path, type), QStringLiteral("CategoryExpenseListScreen.viewReceipt"));
        });
        first->addWidget(receipt);
    }
    if (const std::optional<QString> status = state_->paymentStatus(e)) {
        const QColor colour = *status == QLatin1String("PAID") ? QColor(0xFF4CAF50) : QColor(0xFFFFA000);
        auto* chip = text(*status, card, QStringLiteral("paymentChip"));
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %1; border-radius: 8px; "
                                           "padding: 1px 6px; font-size: 10px; font-weight: 700;")
                                .arg(cssColor(colour), cssColor(withAlpha(colour, 0.12))));
        first->addWidget(chip);
    }
    // The day is taken in local time: an expense at 23:30 UTC on 5 March shows as 6 March one hour
    // east of UTC.
    auto* date = tinted(text(e.expenseDate.toLocalTime().toString(QStringLiteral("d MMM yyyy")), card, QStringLiteral("cardDate")), kGrey);
    setTextStyle(date, TextRole::bodySmall);
    first->addWidget(date);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->addWidget(iconLabel(QStringLiteral("person"), 16, in.accent, card));
    second->addWidget(tinted(text(QStringLiteral("Paid by ") + state_->nameOf(e.paidBy), card, QStringLiteral("cardPayer")), in.accent), 1);
    // Only an expense in another currency shows its original amount and the rate line; for the
    // rest they would repeat the main amount.
    const bool foreign = e.currencyCode != in.displayCurrency;
    if (foreign) {
        auto* own = tinted(text(e.currencyCode + QLatin1Char(' ') + formatMoney(QString(), e.totalAmount), card,
                               QStringLiteral("cardOwnAmount")),
            kGrey);
        setTextStyle(own, TextRole::bodySmall);
        second->addWidget(own);
    }
    auto* amount = text(money(in.currencySymbol, state_->toDisplay(e, e.totalAmount)), card, QStringLiteral("cardAmount"));
    amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
    second->addWidget(amount);
    column->addLayout(second);
    if (foreign) {
        // Reads like "1 EUR = £0.8500". Four decimals are for display only; the conversion uses
        // the full rate.
        auto* rate = tinted(text(QStringLiteral("1 ") + e.currencyCode + QStringLiteral(" = ") + in.currencySymbol
                                    + QString::number(state_->rateOf(e), 'f', 4),
                               card, QStringLiteral("cardRate")),
            kGrey);
        setTextStyle(rate, TextRole::bodySmall);
        column->addWidget(rate);
    }

    const std::vector<ExpenseSplit> splits = state_->splitsOf(e.id);
    if (!splits.empty()) {
        column->addWidget(new Divider(card));
        const ColorScheme& colors = AppThemes::current().colors;
        // Worked out for all the splits at once, because the rounding depends on the whole set;
        // the loop below reads it in step with the splits.
        const std::vector<double> shown = state_->shownShares(e, splits);
        for (std::size_t i = 0; i < splits.size(); ++i) {
            const ExpenseSplit& s = splits[i];
            const bool payer = s.userId == e.paidBy;
            auto* row = new QFrame(card);
            row->setObjectName(QStringLiteral("shareRow"));
            if (payer)
                row->setStyleSheet(QStringLiteral("QFrame#shareRow { background: %1; border-radius: 6px; }")
                                       .arg(cssColor(withAlpha(colors.primaryContainer, 0.5))));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 3, 6, 3);
            const QString name = state_->nameOf(s.userId);
            // The question mark is for a member listed with an empty name. A member who is not
            // listed is called "Unknown" and so gets a U.
            auto* avatar = text(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), row);
            avatar->setFixedSize(22, 22);
            avatar->setAlignment(Qt::AlignCenter);
            avatar->setStyleSheet(payer ? QStringLiteral("background: %1; color: white; border-radius: 11px;").arg(cssColor(in.accent))
                                        : QStringLiteral("background: #E0E0E0; color: #616161; border-radius: 11px;"));
            line->addWidget(avatar);
            const QString bold = payer ? QStringLiteral("font-weight: 700;") : QString();
            auto* who = text(name + (payer ? QStringLiteral(" (paid)") : QString()), row, QStringLiteral("shareName"));
            who->setStyleSheet(bold);
            line->addWidget(who, 1);
            auto* share = text(money(in.currencySymbol, shown[i]), row, QStringLiteral("shareAmount"));
            share->setStyleSheet(bold);
            line->addWidget(share);
            column->addWidget(row);
        }
    }
    return card;
}

// Sets everything from the state and remembers nothing itself, so it can run at any time and any
// number of times. New selection-dependent widgets belong here, not in the click handlers.
void CategoryExpenseListScreen::refresh()
{
    const bool selecting = state_->selectionMode();
    select_->setVisible(!selecting);
    cancel_->setVisible(selecting);
    spinner_->setVisible(selecting && state_->downloading());
    // Swaps places with the spinner. Hiding the button during a download is what keeps the user
    // from starting a second one.
    download_->setVisible(selecting && !state_->downloading());
    // Needs a selection, not a receipt: with only receiptless expenses ticked it stays enabled,
    // the tooltip says so, and a press shows a banner.
    download_->setEnabled(!state_->selected().isEmpty());
    download_->setToolTip(state_->downloadToolTip());
    // Appears once the first card is ticked, so "Select all" is not offered on an empty selection.
    selectionBar_->setVisible(selecting && !state_->selected().isEmpty());
    selectionLabel_->setText(state_->selectionText());
    const QColor primary = AppThemes::current().colors.primary;
    for (auto it = cards_.begin(); it != cards_.end(); ++it) {
        const bool on = state_->selected().contains(it.key());
        it.value()->setStyleSheet(QStringLiteral("QFrame#expenseCard { background: %1; border-radius: 12px; border: %2; }")
                                      .arg(cssColor(AppThemes::current().components.cardBackground),
                                          on ? QStringLiteral("2px solid ") + cssColor(primary)
                                             : QStringLiteral("1px solid ") + cssColor(AppThemes::current().colors.outlineVariant)));
        // Looked up by the object name given in buildCard(); renaming it there would leave the
        // boxes without updates. Setting the tick cannot loop back, as no handler is connected to
        // the box.
        if (auto* check = it.value()->findChild<QCheckBox*>(QStringLiteral("cardCheck"))) {
            check->setVisible(selecting);
            check->setChecked(on);
        }
    }
}

} // namespace orvello
