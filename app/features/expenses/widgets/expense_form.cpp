/*
 * Supplies the building blocks of an expense form: receipt picking and conversion, a currency
 * choice, an exchange rate row, a privacy switch and a save button. A receipt travels from
 * askForReceipt through the source sheet and the file dialog to prepareFile and prepare, which
 * hand back either a file ready to store or a message saying why it was refused. The widgets keep
 * only what they need for display: user actions leave them as signals, and the owner sets their
 * state through setters, which emit none of those signals.
 */
#include "app/features/expenses/widgets/expense_form.h"

#include "app/shared/models/currency.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/spinner.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

const QColor kPdfRed(0xD3, 0x2F, 0x2F);
const QColor kPictureBlue(0x19, 0x76, 0xD2);
const QColor kAmber(0xFF, 0xA0, 0x00);

constexpr int kPreviewHeight = 120;
constexpr int kPreviewRadius = 8;

// A refusal is a ReceiptChoice without a file but with a message. It differs from the empty
// optional that chooseReceiptFile returns when nothing was picked.
ReceiptChoice refused(const QString& message) { return ReceiptChoice{std::nullopt, message}; }

// Shared by the check before reading and the checks on the finished bytes. The figure is written
// out in the text, so a change to kMaxBytes has to be repeated here.
QString sizeLimitText() { return QStringLiteral("The receipt is larger than 10 MB and cannot be attached."); }

} // namespace

namespace receipt_files {

// Expects a MIME type; an empty one counts as no picture. ReceiptSection uses the same test to
// choose between picture and PDF display.
bool isPicture(const QString& contentType) { return contentType.startsWith(QLatin1String("image/")); }

// Decides by the content of the bytes, not by a file name or extension. A PDF and a JPEG that is
// narrow enough keep their original bytes; PNGs and wider JPEGs are drawn anew and encoded as
// JPEG. Each path checks the size of the bytes that would actually be stored.
ReceiptChoice prepare(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return refused(QStringLiteral("The file is empty."));
    // PDFs are recognised by their leading signature alone and are not parsed, so a damaged PDF
    // passes here.
    if (bytes.startsWith("%PDF-")) {
        if (bytes.size() > kMaxBytes)
            return refused(sizeLimitText());
        return ReceiptChoice{ReceiptFile{bytes, QStringLiteral("application/pdf")}, {}};
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer carries no file name, so the format comes from the data itself. Asking for it
    // before read() turns away other formats without decoding the whole picture.
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg")
        return refused(QStringLiteral("The file is neither a picture (JPEG or PNG) nor a PDF."));
    // Applies the orientation stored in the photo's metadata while reading. The re-encoded copy is
    // drawn from these pixels, so without this a photo taken with a turned camera would be saved
    // lying on its side. It also means that width() below is the width as seen, after turning.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return refused(QStringLiteral("The picture could not be read."));

    // Only PNG and the two spellings of JPEG get this far, so whatever is not PNG is JPEG.
    const bool jpeg = format != "png";
    // Passing the original bytes on avoids a second lossy compression. This path also keeps the
    // picture's metadata, unlike the redrawn one.
    if (jpeg && image.width() <= kMaxWidth) {
        if (bytes.size() > kMaxBytes)
            return refused(sizeLimitText());
        return ReceiptChoice{ReceiptFile{bytes, QStringLiteral("image/jpeg")}, {}};
    }
    // Receipts are kept as JPEG or PDF (the storage takes nothing else), so
    // a PNG is re-encoded; a photo of a receipt needs no more than this
    // width to stay legible. Transparency becomes white, as on paper.
    QImage flat(image.width() <= kMaxWidth ? image.size() : image.size().scaled(kMaxWidth, image.height(), Qt::KeepAspectRatio),
        QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before the drawing; see-through
    // parts of a PNG let this colour show.
    flat.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&flat);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling happens here, by drawing into the target's full rectangle. A picture twice as
        // wide as kMaxWidth ends up with half its width and half its height; one that is narrow
        // enough is drawn at its own size.
        painter.drawImage(flat.rect(), image);
    }
    const QImage& scaled = flat;
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    if (!scaled.save(&target, "JPEG", kJpegQuality))
        return refused(QStringLiteral("The picture could not be read."));
    // Checked after encoding, because only the result is stored: a PNG above the limit is accepted
    // if its JPEG fits.
    if (out.size() > kMaxBytes)
        return refused(sizeLimitText());
    return ReceiptChoice{ReceiptFile{out, QStringLiteral("image/jpeg")}, {}};
}

ReceiptChoice prepareFile(const QString& path)
{
    QFile file(path);
    // Never read more than a picture could sensibly be before scaling.
    constexpr qint64 kMaxRead = 8 * kMaxBytes;
    // The bound is eight times the storage limit because a large picture may still shrink enough
    // in prepare, which applies the real limit. The size is checked before opening, so an
    // oversized file is never loaded into memory.
    if (file.size() > kMaxRead)
        return refused(sizeLimitText());
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("The file could not be opened: ") + file.errorString());
    return prepare(file.readAll());
}

} // namespace receipt_files

// Resolves to the chosen source, or to nothing if the sheet ends without a choice. The enum
// travels through the sheet's QVariant as an int and is cast back at the end, so both sides must
// keep to that form.
QCoro::Task<std::optional<ReceiptSource>> showReceiptSourceSheet(QWidget* host)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    const auto addChoice = [content, column](const QString& iconName, const QString& text, ReceiptSource source) {
        auto* button = new QPushButton(icon(iconName), text, content);
        setButtonVariant(button, ButtonVariant::text);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 12px;"));
        // The handler copies content and source, since it runs long after addChoice has returned.
        // With content as the context object, the connection ends when the content is destroyed.
        QObject::connect(button, &QPushButton::clicked, content, [content, source] {
            // The sheet is looked up at click time because it does not exist yet when the buttons
            // are made; showBottomSheet receives the finished content later.
            if (BottomSheet* sheet = BottomSheet::of(content))
                sheet->finishWith(int(source));
        });
        column->addWidget(button);
    };
    addChoice(QStringLiteral("photo_library"), QStringLiteral("Choose from gallery"), ReceiptSource::gallery);
    addChoice(QStringLiteral("attach_file"), QStringLiteral("Choose file (PDF or image)"), ReceiptSource::file);
    const std::optional<QVariant> chosen = co_await showBottomSheet(content, BottomSheet::Options{}, host);
    if (!chosen)
        co_return std::nullopt;
    co_return static_cast<ReceiptSource>(chosen->toInt());
}

// Blocks until the file dialog closes. An empty optional means the user cancelled; a ReceiptChoice
// without a file means a file was picked but refused, and its message says why.
std::optional<ReceiptChoice> chooseReceiptFile(QWidget* parent, ReceiptSource source)
{
    const bool pictures = source == ReceiptSource::gallery;
    const QString folder = QStandardPaths::writableLocation(
        pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getOpenFileName(parent,
        pictures ? QStringLiteral("Choose from gallery") : QStringLiteral("Choose file (PDF or image)"), folder,
        pictures ? receipt_files::kPictureFilter : receipt_files::kFileFilter);
    if (path.isEmpty())
        return std::nullopt;
    return receipt_files::prepareFile(path);
}

// The form is held by a QPointer because it may be destroyed while the sheet is open.
QCoro::Task<std::optional<ReceiptChoice>> askForReceipt(QPointer<QWidget> form)
{
    const std::optional<ReceiptSource> source = co_await showReceiptSourceSheet(form ? form->window() : nullptr);
    // The form is tested again after the wait, since it becomes the parent of the file dialog.
    if (!form || !source)
        co_return std::nullopt;
    co_return chooseReceiptFile(form, *source);
}

// The locale is fixed so that month names stay English whatever the system language. The time of
// day is dropped, and single-digit days get no leading zero.
QString expenseDateText(const QDateTime& date) { return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(date.date(), QStringLiteral("d MMM yyyy")); }

// ---- CurrencySelector -------------------------------------------------------

namespace {

// The code in brackets is the one passed in, not one read back from the currency that was looked
// up.
QString longName(const QString& code)
{
    const Currency c = currencyFromCodeOrDefault(code);
    return c.symbol + u' ' + c.name + QStringLiteral(" (") + code + u')';
}

} // namespace

// Chooses one of three forms by the number of codes: a plain label for none or one, a row of
// buttons for two to four, a drop-down from five on. The form is settled here once. The body must
// use the members, because the parameters have been moved from.
CurrencySelector::CurrencySelector(QStringList codes, QString selected, QWidget* parent)
    : QWidget(parent)
    , codes_(std::move(codes))
    , selected_(std::move(selected))
{
    setObjectName(QStringLiteral("currencySelector"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (codes_.size() <= 1) {
        // With an empty list the label falls back to the selected code.
        label_ = new QLabel(QStringLiteral("Currency: ") + longName(codes_.value(0, selected_)), this);
        setTextTone(label_, TextTone::muted);
        layout->addWidget(label_);
        layout->addStretch(1);
        return;
    }
    if (codes_.size() <= 4) {
        segments_ = new QButtonGroup(this);
        segments_->setExclusive(true);
        for (const QString& code : codes_) {
            auto* button = new QPushButton(currencyFromCodeOrDefault(code).symbol + u' ' + code, this);
            button->setCheckable(true);
            button->setChecked(code == selected_);
            button->setProperty("code", code);
            setButtonVariant(button, code == selected_ ? ButtonVariant::tonal : ButtonVariant::outlined);
            segments_->addButton(button);
            layout->addWidget(button);
            // clicked fires for user clicks but not for setChecked, so setSelected can update the
            // buttons without reporting a choice.
            connect(button, &QPushButton::clicked, this, [this, code] { choose(code); });
        }
        layout->addStretch(1);
        return;
    }
    auto* column = new QVBoxLayout;
    label_ = new QLabel(QStringLiteral("Currency"), this);
    setTextStyle(label_, TextRole::labelMedium);
    column->addWidget(label_);
    dropDown_ = new QComboBox(this);
    for (const QString& code : codes_)
        dropDown_->addItem(longName(code), code);
    // indexOf gives -1 for a code that is not in the list, and the drop-down then shows its first
    // entry.
    dropDown_->setCurrentIndex(std::max(0, int(codes_.indexOf(selected_))));
    column->addWidget(dropDown_);
    layout->addLayout(column, 1);
    // activated is emitted only for the user's own picks, unlike currentIndexChanged, so
    // setCurrentIndex in setSelected does not lead back into choose.
    connect(dropDown_, &QComboBox::activated, this, [this](int index) { choose(dropDown_->itemData(index).toString()); });
}

// The label is the fallback and is not tested for, because the drop-down form has a label_ too.
QString CurrencySelector::kind() const
{
    if (segments_)
        return QStringLiteral("segments");
    if (dropDown_)
        return QStringLiteral("dropdown");
    return QStringLiteral("label");
}

QList<QPushButton*> CurrencySelector::segments() const
{
    QList<QPushButton*> out;
    if (segments_) {
        // The cast holds because the constructor puts nothing but QPushButtons into the group.
        for (QAbstractButton* b : segments_->buttons())
            out << static_cast<QPushButton*>(b);
    }
    return out;
}

// Shows a code without emitting currencyChosen; user picks go through choose instead.
void CurrencySelector::setSelected(const QString& code)
{
    selected_ = code;
    if (segments_) {
        for (QAbstractButton* b : segments_->buttons()) {
            const bool chosen = b->property("code").toString() == code;
            // An exclusive group ignores unchecking its checked button. The previous one is
            // released when the new one is checked, so the loop works in either order.
            b->setChecked(chosen);
            // The outlined style draws no checked state of its own.
            setButtonVariant(b, chosen ? ButtonVariant::tonal : ButtonVariant::outlined);
        }
    }
    if (dropDown_)
        dropDown_->setCurrentIndex(std::max(0, int(codes_.indexOf(code))));
}

// The selection is updated before the signal, so a handler that reads it sees the new code.
// Picking the current entry again emits the signal too.
void CurrencySelector::choose(const QString& code)
{
    setSelected(code);
    emit currencyChosen(code);
}

// ---- ExchangeRateRow --------------------------------------------------------

ExchangeRateRow::ExchangeRateRow(QString refreshToolTip, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("exchangeRateRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    caption_ = new QLabel(this);
    setTextStyle(caption_, TextRole::labelMedium);
    column->addWidget(caption_);
    auto* field = new QHBoxLayout;
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("exchangeRateInput"));
    input_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->addWidget(input_, 1);
    tag_ = new QLabel(this);
    tag_->setObjectName(QStringLiteral("exchangeRateTag"));
    setTextTone(tag_, TextTone::muted);
    field->addWidget(tag_);
    column->addLayout(field);
    layout->addLayout(column, 1);
    spinner_ = new Spinner(this, 20);
    spinner_->hide();
    layout->addWidget(spinner_, 0, Qt::AlignBottom);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("exchangeRateRefresh"));
    refresh_->setIcon(icon(QStringLiteral("refresh")));
    refresh_->setToolTip(refreshToolTip);
    refresh_->setAutoRaise(true);
    layout->addWidget(refresh_, 0, Qt::AlignBottom);
    connect(refresh_, &QToolButton::clicked, this, &ExchangeRateRow::refreshRequested);
}

void ExchangeRateRow::setCodes(const QString& from, const QString& to)
{
    // For EUR and USD this reads "1 EUR = __ USD"; the blank stands for the number in the input
    // below.
    caption_->setText(QStringLiteral("1 ") + from + QStringLiteral(" = __ ") + to);
}

void ExchangeRateRow::setTag(const QString& tag)
{
    tag_->setText(tag);
    tag_->setVisible(!tag.isEmpty());
}

// Spinner and refresh button take turns, so no second refresh can be requested by click while one
// is shown as running.
void ExchangeRateRow::setRunning(bool running)
{
    spinner_->setVisible(running);
    refresh_->setVisible(!running);
}

// ---- ReceiptSection ---------------------------------------------------------

namespace {

// Fills the whole size and cuts off what sticks out evenly on both sides. A 400 by 400 picture for
// 320 by 120 is scaled to 320 by 320 and drawn at y = (120 - 320) / 2 = -100, losing 100 pixels at
// the top and at the bottom. A null image gives a fully transparent pixmap of the same size.
QPixmap roundedCrop(const QImage& image, QSize size)
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    if (image.isNull())
        return out;
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kPreviewRadius, kPreviewRadius);
    painter.setClipPath(clip);
    painter.drawImage(QPoint((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2), filled);
    return out;
}

} // namespace

ReceiptSection::ReceiptSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    attach_ = new QPushButton(icon(QStringLiteral("attach_file")), QStringLiteral("Attach receipt"), this);
    attach_->setObjectName(QStringLiteral("attachReceiptButton"));
    setButtonVariant(attach_, ButtonVariant::outlined);
    column->addWidget(attach_, 0, Qt::AlignLeft);

    // Groups everything that belongs to an attached receipt, so show can swap it for the attach
    // button in one step.
    attached_ = new QWidget(this);
    auto* attachedColumn = new QVBoxLayout(attached_);
    attachedColumn->setContentsMargins(0, 0, 0, 0);
    preview_ = new QLabel(attached_);
    preview_->setObjectName(QStringLiteral("receiptPreview"));
    preview_->setFixedHeight(kPreviewHeight);
    attachedColumn->addWidget(preview_);
    auto* line = new QHBoxLayout;
    fileIcon_ = new QLabel(attached_);
    line->addWidget(fileIcon_);
    caption_ = new QLabel(attached_);
    caption_->setObjectName(QStringLiteral("receiptCaption"));
    line->addWidget(caption_, 1);
    change_ = new QPushButton(icon(QStringLiteral("swap_horiz")), QStringLiteral("Change"), attached_);
    change_->setObjectName(QStringLiteral("changeReceiptButton"));
    setButtonVariant(change_, ButtonVariant::text);
    line->addWidget(change_);
    remove_ = new QPushButton(icon(QStringLiteral("delete")), QStringLiteral("Remove"), attached_);
    remove_->setObjectName(QStringLiteral("removeReceiptButton"));
    setButtonVariant(remove_, ButtonVariant::destructiveText);
    line->addWidget(remove_);
    attachedColumn->addLayout(line);
    column->addWidget(attached_);

    connect(attach_, &QPushButton::clicked, this, &ReceiptSection::pickRequested);
    connect(change_, &QPushButton::clicked, this, &ReceiptSection::pickRequested);
    connect(remove_, &QPushButton::clicked, this, &ReceiptSection::removeRequested);
    show(std::nullopt, std::nullopt);
}

// A newly picked file takes precedence over a stored one. The outer optional of stored says
// whether there is a stored receipt, the inner one its content type, which may be unknown. With
// neither argument only the attach button remains.
void ReceiptSection::show(const std::optional<ReceiptFile>& picked, const std::optional<std::optional<QString>>& stored)
{
    attach_->setVisible(!picked && !stored);
    attached_->setVisible(picked || stored);
    // Hidden first because only a picked picture has bytes to preview; otherwise an earlier
    // preview would stay visible.
    preview_->hide();
    if (picked) {
        if (receipt_files::isPicture(picked->contentType)) {
            // The crop is cut for the width at the time of this call and is at least 200 wide: a
            // section 150 wide gets 200, one 500 wide gets 500.
            const int width = std::max(200, this->width() > 0 ? this->width() : 320);
            preview_->setPixmap(roundedCrop(QImage::fromData(picked->bytes), QSize(width, kPreviewHeight)));
            preview_->show();
            fileIcon_->clear();
            fileIcon_->hide();
            caption_->clear();
        } else {
            fileIcon_->setText(iconGlyph(QStringLiteral("picture_as_pdf")));
            fileIcon_->setFont(iconFont(28));
            fileIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(kPdfRed.name()));
            fileIcon_->show();
            caption_->setText(QStringLiteral("PDF selected"));
        }
    } else if (stored) {
        // The type is read only once it is known to be there. A stored receipt of unknown type
        // gets the PDF icon.
        const bool picture = stored->has_value() && receipt_files::isPicture(**stored);
        fileIcon_->setText(iconGlyph(picture ? QStringLiteral("image") : QStringLiteral("picture_as_pdf")));
        fileIcon_->setFont(iconFont(28));
        fileIcon_->setStyleSheet(QStringLiteral("color: %1;").arg((picture ? kPictureBlue : kPdfRed).name()));
        fileIcon_->show();
        caption_->setText(QStringLiteral("Receipt attached"));
    }
}

// ---- PrivateExpenseSwitch ---------------------------------------------------

PrivateExpenseSwitch::PrivateExpenseSwitch(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("privateExpenseSwitch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    icon_ = new QLabel(this);
    icon_->setFont(iconFont(24));
    layout->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Private expense"), this);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Only visible to the payer and split members"), this);
    setTextStyle(line, TextRole::bodySmall);
    setTextTone(line, TextTone::muted);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    toggle_ = new QCheckBox(this);
    toggle_->setObjectName(QStringLiteral("privateToggle"));
    layout->addWidget(toggle_);
    // The icon is brought up to date before the signal goes out, so listeners find the switch
    // already in its new look.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        updateIcon();
        emit toggled(on);
    });
    updateIcon();
}

void PrivateExpenseSwitch::setOn(bool on)
{
    // Blocking the checkbox keeps a value set by code from being reported as a user's toggle. The
    // handler in the constructor does not run either, which is why the icon is updated by hand
    // below.
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(on);
    updateIcon();
}

bool PrivateExpenseSwitch::isOn() const { return toggle_->isChecked(); }

void PrivateExpenseSwitch::updateIcon()
{
    const bool on = toggle_->isChecked();
    icon_->setText(iconGlyph(on ? QStringLiteral("lock") : QStringLiteral("lock_open")));
    // The closed state's amber is fixed, while the open state takes its colour from the theme
    // current at this call.
    const QColor colour = on ? kAmber : AppThemes::current().colors.onSurfaceVariant;
    icon_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

// ---- SaveButton -------------------------------------------------------------

SaveButton::SaveButton(QString text, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Uses the member, because the parameter has been moved into it.
    button_ = new QPushButton(text_, this);
    button_->setObjectName(QStringLiteral("saveButton"));
    button_->setMinimumHeight(48);
    auto* inner = new QHBoxLayout(button_);
    inner->setContentsMargins(16, 0, 0, 0);
    spinner_ = new Spinner(button_, 18);
    spinner_->hide();
    inner->addWidget(spinner_, 0, Qt::AlignVCenter);
    inner->addStretch(1);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &SaveButton::clicked);
}

// Saving and allowed are kept as separate flags. If setAllowed(true) arrives during a save, the
// button stays disabled until setSaving(false).
void SaveButton::setSaving(bool saving)
{
    saving_ = saving;
    refreshLook();
}

void SaveButton::setAllowed(bool allowed)
{
    allowed_ = allowed;
    refreshLook();
}

// Derives text, enabled state and spinner from the two flags together, so the order of the setter
// calls does not matter. A disabled button emits no clicks, which keeps a second save from being
// started while one is running.
void SaveButton::refreshLook()
{
    button_->setText(saving_ ? QStringLiteral("Saving...") : text_);
    button_->setEnabled(allowed_ && !saving_);
    spinner_->setVisible(saving_);
}

} // namespace orvello
