/*
 * Builds the form for one expense claim item and turns user actions into calls on a
 * ClaimItemDialogState, which holds the values and does the saving. Typing goes straight from a
 * field into the state; most other changes come back through the state's changed signal, which
 * runs redraw and, if the receipt lists differ, rebuilds the row of thumbnails. Pictures, dates
 * and saves run as coroutines that can outlast the dialog, so they hold it by QPointer and test
 * that after waiting. openClaimItemDialog ties it together: it creates state and dialog, waits for
 * the close and cancels the state when no result came back.
 */
#include "app/features/expense_claims/widgets/claim_item_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/wrap_row.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kClaimItemDialogThumbSize = 72;
constexpr int kClaimItemDialogThumbRadius = 8;
constexpr int kClaimItemDialogBodyWidth = 480;
const QColor kClaimItemDialogRemoveRed(0xE5, 0x39, 0x35);

// A receipt in the row: the picture cropped to fill the square once it has
// loaded, else a grey square with an image icon.
class ClaimItemDialogThumbnail : public QWidget {
public:
    // An empty `open` makes the thumbnail inert: it gets no hand cursor and a click on it does
    // nothing.
    ClaimItemDialogThumbnail(std::function<void()> open, QWidget* parent)
        : QWidget(parent)
        , open_(std::move(open))
    {
        setFixedSize(kClaimItemDialogThumbSize, kClaimItemDialogThumbSize);
        if (open_)
            setCursor(Qt::PointingHandCursor);
    }

    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }
    bool showsImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The clip has to be set before anything is painted, since it rounds the corners of both
        // the grey fill and the picture. The fill also shows through a picture with transparent
        // parts.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kClaimItemDialogThumbRadius, kClaimItemDialogThumbRadius);
        painter.setClipPath(clip);
        painter.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
        if (!image_.isNull()) {
            painter.drawImage(coverFitRect(QSizeF(image_.size()), QRectF(rect())), image_);
            return;
        }
        drawIconGlyph(&painter, rect(), u"image"_s, QColor(0x9E, 0x9E, 0x9E), 28);
    }
    // Acts on release and tests the position, so a press that is dragged off the thumbnail before
    // letting go opens nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (open_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> open_;
    QImage image_;
};

// The small red circle with a white cross over a thumbnail's corner.
class ClaimItemDialogRemoveButton : public QToolButton {
public:
    explicit ClaimItemDialogRemoveButton(QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(u"claimReceiptRemove"_s);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Remove receipt"_s);
        setAccessibleName(u"Remove receipt"_s);
    }

protected:
    // Paints the whole button itself without calling the base class, so no style frame or
    // background appears behind the circle. The ellipse is inset by one pixel a side, 18 across in
    // the 20 pixel button, which keeps its smoothed edge from being cut off.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() ? kClaimItemDialogRemoveRed.darker(115) : kClaimItemDialogRemoveRed);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        drawIconGlyph(&painter, rect(), u"close"_s, Qt::white, 14);
    }
};

// A widget of the receipts row: the row lays each out at its size hint.
template <typename Base>
class ClaimItemDialogTile : public Base {
public:
    // A plain QWidget without a layout has no valid size hint, and a tool button's hint depends on
    // its icon and style. Fixing the size alone would not change what sizeHint reports, so the
    // size is kept and returned from both hints as well.
    ClaimItemDialogTile(QSize size, QWidget* parent)
        : Base(parent)
        , size_(size)
    {
        Base::setFixedSize(size);
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

QLabel* claimItemDialogLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"fieldLabel"_s);
    return label;
}

// A field with a fixed text before or after it ("£ ", "@ 45p/mile").
QWidget* claimItemDialogAffixed(QLineEdit* field, QLabel* prefix, QLabel* suffix, QWidget* parent)
{
    // Adding the field and labels to this layout moves them under `row`, whatever parent they were
    // created with. Either label may be null and is then left out; the field takes all the width
    // that remains.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (prefix)
        layout->addWidget(prefix);
    layout->addWidget(field, 1);
    if (suffix) {
        setTextTone(suffix, TextTone::muted);
        layout->addWidget(suffix);
    }
    return row;
}

// Takes the backend by value so that the readReceipt callable, with whatever it captured, lives in
// this coroutine's frame until the read ends, even if the dialog and its state go first. Callers
// check beforehand that readReceipt is set, as calling an empty std::function throws.
QCoro::Task<QByteArray> claimItemDialogRead(ClaimItemDialogBackend backend, QString url)
{
    QCoro::Task<QByteArray> pending = backend.readReceipt(std::move(url), ClaimItemDialogState::kReceiptMaxBytes);
    QByteArray bytes = co_await std::move(pending);
    co_return bytes;
}

} // namespace

// The state must not be null: its title is read before the body runs. The dialog becomes its
// parent and so deletes it, unless the caller takes it back as openClaimItemDialog does. All
// widgets and both buttons have to exist before the first redraw, which touches them without
// checks.
ClaimItemDialog::ClaimItemDialog(ClaimItemDialogState* state, QWidget* parent)
    : AppDialog(state->title(), parent)
    , state_(state)
{
    setObjectName(u"claimItemDialog"_s);
    state_->setParent(this);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(6);

    column->addWidget(claimItemDialogLabel(u"Category"_s, body));
    // Entries go in in the order of the state's categories, so selectedIndex can serve directly as
    // the combo box index. Each carries its category id as item data, which is what the activated
    // handler hands back to the state.
    category_ = new QComboBox(body);
    category_->setObjectName(u"claimItemCategory"_s);
    category_->setAccessibleName(u"Category"_s);
    const QColor grey(0x75, 0x75, 0x75);
    for (const ExpenseCategory& category : state_->categories())
        category_->addItem(icon(category.icon(), grey), category.name, category.id);
    // An item of a category no longer offered shows none picked.
    category_->setCurrentIndex(state_->selectedIndex());
    column->addWidget(category_);

    column->addSpacing(6);
    column->addWidget(claimItemDialogLabel(u"Description"_s, body));
    description_ = new QLineEdit(state_->description, body);
    description_->setObjectName(u"claimItemDescription"_s);
    description_->setAccessibleName(u"Description"_s);
    column->addWidget(description_);

    column->addSpacing(6);
    date_ = new QPushButton(icon(u"calendar_today"_s), state_->dateButtonText(), body);
    date_->setObjectName(u"claimItemDate"_s);
    setButtonVariant(date_, ButtonVariant::text);
    column->addWidget(date_, 0, Qt::AlignLeft);

    auto* numbers = new QDoubleValidator(this);
    numbers->setNotation(QDoubleValidator::StandardNotation);
    numbers->setLocale(QLocale::c());
    milesRow_ = new QWidget(body);
    milesRow_->setObjectName(u"claimItemMilesRow"_s);
    auto* milesColumn = new QVBoxLayout(milesRow_);
    milesColumn->setContentsMargins(0, 6, 0, 0);
    milesColumn->setSpacing(6);
    milesColumn->addWidget(claimItemDialogLabel(u"Miles"_s, milesRow_));
    miles_ = new QLineEdit(state_->milesText(), milesRow_);
    miles_->setObjectName(u"claimItemMiles"_s);
    miles_->setAccessibleName(u"Miles"_s);
    miles_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    milesSuffix_ = new QLabel(state_->milesSuffix(), milesRow_);
    milesSuffix_->setObjectName(u"claimItemMilesSuffix"_s);
    milesColumn->addWidget(claimItemDialogAffixed(miles_, nullptr, milesSuffix_, milesRow_));
    column->addWidget(milesRow_);

    column->addSpacing(6);
    column->addWidget(claimItemDialogLabel(u"Amount (£)"_s, body));
    amount_ = new QLineEdit(state_->amountText(), body);
    amount_->setObjectName(u"claimItemAmount"_s);
    amount_->setAccessibleName(u"Amount (£)"_s);
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(claimItemDialogAffixed(amount_, new QLabel(u"£ "_s, body), nullptr, body));

    column->addSpacing(10);
    auto* receiptsLabel = new QLabel(u"Receipts"_s, body);
    setTextStyle(receiptsLabel, TextRole::labelSmall);
    setTextTone(receiptsLabel, TextTone::muted);
    column->addWidget(receiptsLabel);
    // Stays in place for the dialog's whole life while the row inside it is replaced by
    // redrawReceipts. It has to be added to the column before then, because the new row takes its
    // parent from this layout.
    receiptsSlot_ = new QVBoxLayout;
    receiptsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(receiptsSlot_);
    column->addStretch(1);
    scroll->setWidget(body);
    scroll->setMinimumWidth(kClaimItemDialogBodyWidth + 12);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll_ = scroll;
    setBody(scroll);

    cancel_ = addButton(u"Cancel"_s, ButtonVariant::text, [this] { dismiss(); });
    cancel_->setObjectName(u"cancelButton"_s);
    save_ = addButton(state_->saveText(), ButtonVariant::filled,
        [this] { runInBackground(save(), u"ClaimItemDialog.save"_s); });
    save_->setObjectName(u"saveButton"_s);

    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the box above cannot change the category in the state.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        state_->selectCategory(category_->itemData(index).toString());
    });
    connect(description_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Each sentence starts with a capital, as a phone's keyboard would
        // make it: the letter just typed, not what is pasted or edited.
        const int cursor = description_->cursorPosition();
        const QString capitalised = ClaimItemDialogState::capitaliseTyped(text, cursor);
        if (capitalised != text) {
            // setText sends no textEdited, so this handler does not call itself. It does move the
            // cursor to the end, hence the reset; the position still fits because one letter was
            // swapped for one.
            description_->setText(capitalised);
            description_->setCursorPosition(cursor);
        }
        // Read back from the field rather than from `text`, which still holds the letter before it
        // was capitalised.
        state_->description = description_->text();
    });
    // Editing the miles works the amount out anew and replaces one typed by hand. The amount can
    // still be changed afterwards: its own handler stores the text and leaves the miles alone.
    connect(miles_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_->setMilesText(text);
        amount_->setText(state_->amountText());
    });
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setAmountText(text); });
    const QPointer<ClaimItemDialog> self(this);
    connect(date_, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        DatePickerOptions options;
        options.initial = self->state_->date().date();
        options.first = ClaimItemDialogState::firstSelectable();
        options.last = ClaimItemDialogState::lastSelectable();
        options.parent = self.data();
        // The coroutine lambda captures nothing and gets its values as arguments. Arguments are
        // copied into the coroutine's frame, while captures would live in the temporary lambda
        // object, which is gone once this statement ends and the picker is still open.
        runInBackground(
            [](QPointer<ClaimItemDialog> dialog, DatePickerOptions asked) -> QCoro::Task<> {
                const std::optional<QDate> picked = co_await showAppDatePicker(std::move(asked));
                if (picked && dialog)
                    dialog->state_->pickDate(*picked);
            }(self, std::move(options)),
            u"ClaimItemDialog.pickDate"_s);
    });
    // Enter in a field saves just as the button does. If a save is already running, the state
    // refuses the second one.
    for (QLineEdit* field : {description_, miles_, amount_})
        connect(field, &QLineEdit::returnPressed, this, [this] { runInBackground(save(), u"ClaimItemDialog.save"_s); });
    connect(state_, &ClaimItemDialogState::changed, this, &ClaimItemDialog::redraw);

    redraw();
    // A new item starts at the amount, with the first category already picked. For a mileage
    // category the amount follows from the miles, so the focus goes to the category at the top
    // instead.
    if (state_->isNew() && !state_->showsMileage())
        amount_->setFocus();
    else
        category_->setFocus();
}

ClaimItemDialog::~ClaimItemDialog() = default;

// Finds the tiles by object name among the row's direct children, which come in the order they
// were created. redrawReceipts builds the kept ones first, so position i in shownKept_ is also
// position i here; loadThumbnail relies on that.
QList<QWidget*> ClaimItemDialog::thumbnails() const
{
    QList<QWidget*> out;
    if (!receipts_)
        return out;
    for (QWidget* child : receipts_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == u"claimReceiptKept"_s || child->objectName() == u"claimReceiptNew"_s)
            out << child;
    }
    return out;
}

// Runs on every changed signal, so it must be cheap and repeatable. It leaves the description,
// miles and amount texts alone, as setting them here would disturb the cursor while someone types.
void ClaimItemDialog::redraw()
{
    milesRow_->setVisible(state_->showsMileage());
    date_->setText(state_->dateButtonText());
    const bool busy = state_->isSaving();
    save_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // The save reads the fields and walks the receipts as it goes: nothing
    // of them changes under it.
    for (QWidget* field : std::initializer_list<QWidget*> {category_, description_, date_, miles_, amount_})
        field->setEnabled(!busy);
    setDismissible(!busy);
    // The row is rebuilt when a list differs from what was last drawn, not for a new date or the
    // start of a save. The test for a missing row covers the first call, when all lists may be
    // empty and therefore equal.
    if (shownKept_ != state_->keptReceipts() || shownNew_ != state_->newReceipts() || !receipts_)
        redrawReceipts();
    receipts_->setEnabled(!busy);
}

void ClaimItemDialog::fitScroll()
{
    // As tall as the form up to a height that fits a laptop's screen; the
    // form scrolls beyond it.
    QWidget* body = scroll_->widget();
    // The result is -1 when the layout has no height that depends on its width, and the size hint
    // is used instead. A form 430 high gives a minimum of 430, one of 700 gives 560 and scrolls.
    const int height = body->layout()->totalHeightForWidth(kClaimItemDialogBodyWidth);
    scroll_->setMinimumHeight(std::min(height > 0 ? height : body->sizeHint().height(), 560));
}

void ClaimItemDialog::redrawReceipts()
{
    // The copies are taken first because buildThumbnail and loadThumbnail index into them rather
    // than into the state's lists.
    shownKept_ = state_->keptReceipts();
    shownNew_ = state_->newReceipts();
    if (receipts_) {
        // This can run inside the clicked signal of a remove button that sits in the old row, so
        // deleting the row at once would destroy the button while it is still sending. It is
        // hidden now and deleted when control is back in the event loop.
        receipts_->hide();
        receipts_->deleteLater();
    }
    receipts_ = new WrapRow(8, receiptsSlot_->parentWidget());
    receipts_->setObjectName(u"claimItemReceipts"_s);
    for (int i = 0; i < shownKept_.size(); ++i)
        receipts_->add(buildThumbnail(i, true));
    for (int i = 0; i < shownNew_.size(); ++i)
        receipts_->add(buildThumbnail(i, false));

    // Level with the thumbnails, which leave room above for their cross.
    auto* addSlot = new ClaimItemDialogTile<QWidget>(QSize(kClaimItemDialogThumbSize, kClaimItemDialogThumbSize + 8), receipts_);
    addReceipt_ = new ClaimItemDialogTile<QToolButton>(QSize(kClaimItemDialogThumbSize, kClaimItemDialogThumbSize), addSlot);
    addReceipt_->move(0, 8);
    addReceipt_->setObjectName(u"claimReceiptAdd"_s);
    addReceipt_->setIcon(icon(u"add_a_photo"_s, QColor(0x75, 0x75, 0x75)));
    addReceipt_->setIconSize(QSize(28, 28));
    addReceipt_->setToolTip(u"Add receipt"_s);
    addReceipt_->setCursor(Qt::PointingHandCursor);
    addReceipt_->setStyleSheet(u"QToolButton#claimReceiptAdd { border: 1px solid #BDBDBD; border-radius: %1px; background: transparent; }"
                               "QToolButton#claimReceiptAdd:hover { background: rgba(0, 0, 0, 0.04); }"
                               "QToolButton#claimReceiptAdd::menu-indicator { image: none; width: 0; }"_s
                                   .arg(kClaimItemDialogThumbRadius));
    addReceipt_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addReceipt_);
    menu->setObjectName(u"claimReceiptSources"_s);
    const QPointer<ClaimItemDialog> self(this);
    QAction* camera = menu->addAction(icon(u"camera_alt"_s), u"Take photo"_s);
    camera->setObjectName(u"takePhoto"_s);
    connect(camera, &QAction::triggered, this, [self] {
        if (self)
            runInBackground(self->pickReceipt(true), u"ClaimItemDialog.pickImage"_s);
    });
    QAction* gallery = menu->addAction(icon(u"photo_library"_s), u"Choose from gallery"_s);
    gallery->setObjectName(u"chooseFromGallery"_s);
    connect(gallery, &QAction::triggered, this, [self] {
        if (self)
            runInBackground(self->pickReceipt(false), u"ClaimItemDialog.pickImage"_s);
    });
    addReceipt_->setMenu(menu);
    receipts_->add(addSlot);
    receiptsSlot_->addWidget(receipts_);
    fitScroll();
}

// Builds the tile for one entry of shownKept_ or shownNew_; the index must be valid for that list.
// A kept receipt can be opened and shows its picture, at once if it is in images_ and otherwise
// when loadThumbnail finishes. A new one gets neither and stays the grey square.
QWidget* ClaimItemDialog::buildThumbnail(int index, bool kept)
{
    const QString url = kept ? shownKept_.at(index) : QString();
    std::function<void()> open;
    if (kept)
        open = [this, url] { openKept(url); };
    // Room at the top right for the cross, which stands half outside.
    auto* shell = new ClaimItemDialogTile<QWidget>(QSize(kClaimItemDialogThumbSize + 8, kClaimItemDialogThumbSize + 8), receipts_);
    shell->setObjectName(kept ? u"claimReceiptKept"_s : u"claimReceiptNew"_s);
    // Must be created before the remove button. Siblings stack in order of creation, so the cross
    // ends up on top, and since this class has no Q_OBJECT of its own, the findChild in
    // loadThumbnail matches the first child widget of the shell.
    auto* thumb = new ClaimItemDialogThumbnail(std::move(open), shell);
    thumb->move(0, 8);
    if (kept) {
        thumb->setToolTip(u"View receipt"_s);
        if (images_.contains(url))
            thumb->setImage(images_.value(url));
        else
            loadThumbnail(url);
    }
    auto* remove = new ClaimItemDialogRemoveButton(shell);
    // With a shell 80 wide and a button of 20 this is x = 60, so the circle is centred at about
    // (70, 10), close to the thumbnail's top right corner at (72, 8).
    remove->move(kClaimItemDialogThumbSize + 8 - remove->width(), 0);
    // The captured index stays right because any change to the lists makes redraw replace the row,
    // with new buttons and new indexes.
    connect(remove, &QToolButton::clicked, this, [this, index, kept] {
        if (kept)
            state_->removeKeptReceipt(index);
        else
            state_->removeNewReceipt(index);
    });
    return shell;
}

void ClaimItemDialog::loadThumbnail(const QString& url)
{
    // The mark in loading_ is never taken off, so a URL is read at most once per dialog however
    // often the row is rebuilt. When a read throws or the bytes are no picture, the grey square
    // stays.
    if (loading_.value(url) || !state_->backend().readReceipt)
        return;
    loading_.insert(url, true);
    const QPointer<ClaimItemDialog> self(this);
    runInBackground(
        [](QPointer<ClaimItemDialog> dialog, ClaimItemDialogBackend backend, QString address) -> QCoro::Task<> {
            QCoro::Task<QByteArray> reading = claimItemDialogRead(std::move(backend), address);
            const QByteArray bytes = co_await std::move(reading);
            if (!dialog)
                co_return;
            // Scaled to cover twice the thumbnail's side, which keeps it sharp on dense screens
            // without holding the full photo in memory: 4000 by 3000 becomes 192 by 144. Scaling a
            // null image gives a null image, so the check below also catches bytes that could not
            // be decoded.
            const QImage image = QImage::fromData(bytes).scaled(kClaimItemDialogThumbSize * 2, kClaimItemDialogThumbSize * 2,
                Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            if (image.isNull())
                co_return;
            // Stored before the tile is looked up, so a later rebuild finds the picture even if
            // the receipt has no tile now. The row may have been replaced during the read, which
            // is why the tile is found again by URL instead of through a pointer kept from before.
            dialog->images_.insert(address, image);
            const int at = int(dialog->shownKept_.indexOf(address));
            const QList<QWidget*> thumbs = dialog->thumbnails();
            if (at >= 0 && at < thumbs.size()) {
                if (auto* thumb = thumbs.at(at)->findChild<ClaimItemDialogThumbnail*>())
                    thumb->setImage(image);
            }
        }(self, state_->backend(), url),
        u"ClaimItemDialog.readReceipt"_s);
}

// Reads the receipt again in full, because images_ holds just the shrunken copy. Unlike a
// thumbnail, which fails quietly, a failure here shows a banner, as the user asked for the
// picture; it is dropped if the dialog has closed meanwhile.
void ClaimItemDialog::openKept(const QString& url)
{
    if (!state_->backend().readReceipt)
        return;
    const QPointer<ClaimItemDialog> self(this);
    runInBackground(
        [](QPointer<ClaimItemDialog> dialog, ClaimItemDialogBackend backend, QString address) -> QCoro::Task<> {
            QByteArray bytes;
            try {
                QCoro::Task<QByteArray> reading = claimItemDialogRead(std::move(backend), address);
                bytes = co_await std::move(reading);
            } catch (...) {
                if (dialog)
                    BannerQueue::instance().show(kReceiptLoadFailedPrefix + log::describe(std::current_exception()));
                co_return;
            }
            if (!dialog)
                co_return;
            auto* viewer = new ReceiptPictureDialog(bytes, dialog.data());
            viewer->resize(900, 700);
            viewer->show();
        }(self, state_->backend(), url),
        u"ClaimItemDialog.viewReceipt"_s);
}

QCoro::Task<> ClaimItemDialog::pickReceipt(bool camera)
{
    const QPointer<ClaimItemDialog> self(this);
    ImagePickOptions options;
    // The receipt keeps its detail: only the quality is asked for.
    options.maxWidth = 4096;
    options.maxHeight = 4096;
    options.jpegQuality = 80;
    // Without a camera on this desktop the file dialog stands in for it.
    const ImageSource source = camera && cameraAvailable() ? ImageSource::camera : ImageSource::gallery;
    const std::optional<QByteArray> picked = co_await pickImage(this, source, options);
    // Nothing of the dialog may be touched before this check, since it can close while the picker
    // is open.
    if (!self || !picked)
        co_return;
    // The bytes go to a file because the upload takes a local path. Adding that path makes the
    // state send changed, which draws the new tile.
    const QString path = state_->storePickedImage(*picked);
    if (path.isEmpty()) {
        BannerQueue::instance().show(u"The photo could not be kept"_s);
        co_return;
    }
    state_->addNewReceipt(path);
}

QCoro::Task<> ClaimItemDialog::save()
{
    const QPointer<ClaimItemDialog> self(this);
    // Fields filled by code send no textEdited, so description and amount are read once more here.
    // The miles are not, because setMilesText would work out the amount again and overwrite one
    // entered by hand.
    state_->description = description_->text();
    state_->setAmountText(amount_->text());
    const ClaimItemSaveResult result = co_await state_->save();
    // Just a finished save closes the dialog. After a refusal or a failure it stays open with its
    // entries, ready for another try.
    if (self && result == ClaimItemSaveResult::saved)
        finishWith(true);
}

// `parent` is used before the first wait and not after it, so it need not outlive this call. The
// other arguments are held by value and moved into the state.
QCoro::Task<> openClaimItemDialog(QWidget* parent, QString reportId, std::vector<ExpenseCategory> activeCategories,
    std::optional<claims::ExpenseItem> item, double mileageRatePence, ClaimItemDialogBackend backend)
{
    if (activeCategories.empty()) {
        BannerQueue::instance().show(kNoActiveClaimCategoriesText);
        co_return;
    }
    auto* state = new ClaimItemDialogState(
        std::move(reportId), std::move(activeCategories), std::move(item), mileageRatePence, std::move(backend));
    // The state stays while the dialog closes, so a cancel can still tidy up.
    const QPointer<ClaimItemDialogState> guard(state);
    auto* dialog = new ClaimItemDialog(state, defaultDialogParent(parent));
    // The dialog's constructor made itself the parent, which would delete the state along with it.
    // Undoing that and using deleteLater lets the state last until the event loop runs after the
    // dialog is destroyed; `guard` tells whether it is still there.
    state->setParent(nullptr);
    QObject::connect(dialog, &QObject::destroyed, state, &QObject::deleteLater);
    const std::optional<QVariant> result = co_await dialog->showAndWait();
    // save ends the dialog with a value, so an empty result means it was closed without saving,
    // and uploads left over from a failed save are removed.
    if (guard && !result)
        guard->cancel();
}

} // namespace orvello
