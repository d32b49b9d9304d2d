/*
 * Runs the shopping import dialogs and the CSV export, and performs the writes behind them. Each
 * flow receives a target, which says what is being filled, and a set of service callbacks for
 * storage, files and banners, so the dialogs do not call the repositories directly. A dialog keeps
 * its selection in a model, a widget or a shared pick object; its Add button reads that selection
 * at the click and closes the dialog once the writes succeed. Widgets can vanish while a coroutine
 * is suspended, so those used after an await are mostly held by QPointer and checked again.
 */
#include "app/features/shopping/dialogs/shopping_import_dialogs.h"

#include "app/features/shopping/dialogs/shopping_item_dialog_state.h"

#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/themes/scaled_font.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/utils/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvello {

namespace {

const QColor kUnassignedOrange(0xE6, 0x51, 0x00);
const QColor kUnassignedGround(0xFF, 0xF3, 0xE0);
const QColor kAlreadyAmber(0xF5, 0x7C, 0x00);
const QColor kGrey(0x75, 0x75, 0x75);

// A function-local static is created on first use, so the hook can be set or read at any point of
// start-up without depending on initialisation order between source files. It returns a reference,
// which lets the setter assign through it.
std::function<void(ShoppingImportServices&)>& servicesHook()
{
    static std::function<void(ShoppingImportServices&)> hook;
    return hook;
}

// ---- the standard services: free coroutines taking their values, so no
// lambda's captures have to outlive a suspension ----

QCoro::Task<> bulkListIn(ShoppingRepository repository, QString listId, QStringList names,
    std::vector<std::optional<ShoppingItemQty>> quantities)
{
    co_await repository.addListItemsBulk(std::move(listId), std::move(names), std::move(quantities));
}

// The repository's template call takes the names before the id, the reverse of its list call.
// Keeping both orders inside these two helpers lets addItemsBulk have one signature for lists and
// templates.
QCoro::Task<> bulkTemplateIn(ShoppingRepository repository, QString templateId, QStringList names,
    std::vector<std::optional<ShoppingItemQty>> quantities)
{
    co_await repository.addTemplateItemsBulk(std::move(names), std::move(templateId), std::move(quantities));
}

QCoro::Task<> appendIn(ShoppingRepository repository, std::vector<ShoppingListItem> items, QString listId)
{
    co_await repository.appendItemsToList(std::move(items), std::move(listId));
}

QCoro::Task<std::vector<ShoppingListItem>> listItemsIn(ShoppingRepository repository, QString listId)
{
    std::vector<ShoppingListItem> items = co_await repository.getListItems(std::move(listId));
    co_return items;
}

QCoro::Task<std::vector<ShoppingTemplateItem>> templateItemsIn(ShoppingRepository repository, QString templateId)
{
    std::vector<ShoppingTemplateItem> items = co_await repository.getTemplateItems(std::move(templateId));
    co_return items;
}

QCoro::Task<> addManyIn(ProductGroupRepository groups, QString groupId, QStringList names)
{
    co_await groups.bulkMoveItemsToGroup(std::move(names), std::move(groupId), {});
}

QCoro::Task<> addOneIn(ProductGroupRepository groups, QString groupId, QString name)
{
    co_await groups.addItemToGroup(std::move(groupId), std::move(name));
}

QCoro::Task<> removeOneIn(ProductGroupRepository groups, QString groupId, QString name)
{
    co_await groups.removeItemFromGroup(std::move(groupId), std::move(name));
}

QCoro::Task<std::vector<ProductGroup>> groupsIn(ProductGroupRepository groups)
{
    std::vector<ProductGroup> mine = co_await groups.getMyGroups();
    co_return mine;
}

QCoro::Task<> syncIn(ProductGroupRepository groups, ProductGroupRepository::ItemCategorySync request)
{
    co_await groups.syncItemCategoryAcrossMembers(std::move(request));
}

QCoro::Task<> shareIn(QByteArray bytes, QString fileName, QString subject)
{
    // The file has to exist before its path can be handed to the share step. An exception from
    // either step travels through the returned task to exportShoppingCsv, which reports it.
    const QString path = writeShareFile(fileName, bytes);
    QCoro::Task<bool> sharing = shareFile(ShareRequest {path, QStringLiteral("text/csv"), std::move(subject)});
    // The bool result is dropped on purpose with the cast, so a share that ends with false is
    // treated like one that ends with true and gives no banner.
    static_cast<void>(co_await std::move(sharing));
}

// ---- small pieces of the dialogs ----

QLabel* greyLine(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kGrey)));
    return label;
}

AppDialog* importDialog(const QString& title, const QString& objectName, QWidget* parent)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(460);
    return dialog;
}

QPushButton* cancelButton(AppDialog* dialog)
{
    // Cancel closes with an empty result. The flows below discard the dialog's result anyway,
    // because their writes run while the dialog is still open.
    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    return cancel;
}

QPushButton* addButton(AppDialog* dialog)
{
    // The button gets no action of its own here. connectAdd wires the click, so that the dialog
    // can stay open until the writes have finished.
    QPushButton* add = dialog->addButton(QStringLiteral("Add items"), ButtonVariant::filled, {});
    add->setObjectName(QStringLiteral("addButton"));
    return add;
}

// Disabling at zero does more than grey the button out: runAdd also refuses to start while the
// button is disabled, so an empty selection starts no write.
void setAddLabel(QPushButton* add, qsizetype count)
{
    add->setText(shoppingAddItemsLabel(count));
    add->setEnabled(count > 0);
}

// A chip the user taps to pick a category: the group's name, or the orange
// prompt. "&" is doubled, as a button reads it as a shortcut mark.
void styleCategoryChip(QPushButton* chip, const std::optional<ProductGroup>& group)
{
    const AppTheme& theme = AppThemes::current();
    if (group) {
        QString shown = group->name;
        shown.replace(u'&', QStringLiteral("&&"));
        chip->setIcon(icon(QStringLiteral("label"), theme.colors.primary));
        chip->setText(shown);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 4px 10px; }")
                                .arg(cssColor(theme.colors.surfaceContainerHigh), cssColor(theme.colors.onSurface),
                                    cssColor(theme.colors.outlineVariant)));
    } else {
        chip->setIcon(icon(QStringLiteral("help_outline"), kUnassignedOrange));
        chip->setText(QStringLiteral("Tap to assign category"));
        // The orange serves as both text and border colour, which is why %2 appears twice and two
        // arguments fill three places.
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                                           " border-radius: 8px; padding: 4px 10px; }")
                                .arg(cssColor(kUnassignedGround), cssColor(kUnassignedOrange)));
    }
    // The dynamic property carries the group's id on the widget itself, as the visible text may be
    // altered by the doubled ampersands. It is a null string when no category is set.
    chip->setProperty("groupId", group ? group->id : QString());
}

// Runs an add button's writes once at a time: the button is off while they
// run; a failure is the "Import failed: " banner and the dialog stays.
QCoro::Task<> runAdd(QPointer<AppDialog> dialog, QPointer<QPushButton> add, ShoppingImportServices services,
    std::function<QCoro::Task<>()> writes, QString where)
{
    // The enabled state doubles as the lock against a second run: a click that arrives after
    // setEnabled(false) is turned away here. The writes function is a by-value parameter, so the
    // closure and what it captured live in this coroutine's frame until the task it returned has
    // finished.
    if (!dialog || !add || !add->isEnabled())
        co_return;
    add->setEnabled(false);
    try {
        QCoro::Task<> pending = writes();
        co_await std::move(pending);
    } catch (...) {
        // The exception is captured once so that the log and the banner describe the same failure.
        // Nothing in this handler awaits, as C++ does not allow co_await inside a catch block.
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), where, failure);
        if (services.banner)
            services.banner(BannerRequest {shoppingImportFailure(failure), std::chrono::milliseconds(4000), {}, true});
        // The dialog may have been closed while the writes ran, so the button is checked again
        // before it is switched back on for another try.
        if (add)
            add->setEnabled(true);
        co_return;
    }
    // Reached only when the writes finished without throwing. If the user closed the dialog in the
    // meantime there is nothing left to finish.
    if (dialog)
        dialog->finishWith(true);
}

void connectAdd(AppDialog* dialog, QPushButton* add, ShoppingImportServices services,
    std::function<QCoro::Task<>()> writes, const QString& where)
{
    // The dialog is the connection's context object, so the connection ends with it. The closure
    // keeps its own copies of the services and the writes, and each click passes fresh copies to
    // runAdd.
    QObject::connect(add, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), a = QPointer<QPushButton>(add), services, writes, where] {
            runInBackground(runAdd(d, a, services, writes, where), where);
        });
}

void showBanner(const ShoppingImportServices& services, const QString& text, bool error = false)
{
    if (services.banner)
        services.banner(BannerRequest {text, std::chrono::milliseconds(4000), {}, error});
}

QCoro::Task<> reloadGroups(ShoppingImportTarget target, ShoppingImportServices services)
{
    // The read is awaited even if the screen has gone meanwhile; the test for a screen and a
    // replaceGroups callback comes after it, so that the new groups are delivered on the state of
    // things at that moment.
    QCoro::Task<std::vector<ProductGroup>> reading = services.getMyGroups();
    std::vector<ProductGroup> groups = co_await std::move(reading);
    if (target.context.screen && target.context.replaceGroups)
        target.context.replaceGroups(std::move(groups));
}

// ---- the preview's rows ----

class PreviewDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model answers an empty string for a row without a quantity, and such a row needs one
        // line of text instead of two. buildShoppingCsvPreview adds up the same 52 and 40 to size
        // the list, so change both places together.
        const bool hasQuantity = !index.data(ShoppingCsvPreviewModel::quantityRole).toString().isEmpty();
        return {option.rect.width(), hasQuantity ? 52 : 40};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTheme& theme = AppThemes::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        const QString chip = index.data(ShoppingCsvPreviewModel::chipRole).toString();
        const bool assigned = index.data(ShoppingCsvPreviewModel::assignedRole).toBool();
        const QFont chipFont = scaledFont(option.font, 0.9);
        const QFontMetrics chipMetrics(chipFont);
        // The 26 extra pixels cover the 10 pixel padding on both sides plus a little slack. The
        // chip may take at most three fifths of the row, so a long group name cannot push the item
        // name out. In a row 400 wide, r is 384 wide and the cap is 230; a chip text of 100 pixels
        // gives a chip of 126.
        const int chipWidth = std::min(chipMetrics.horizontalAdvance(chip) + 26, r.width() * 3 / 5);
        const QRect chipRect(r.right() - chipWidth, r.center().y() - 13, chipWidth, 26);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(chipRect), 8, 8);
        painter->fillPath(pill, assigned ? theme.colors.surfaceContainerHigh : kUnassignedGround);
        painter->setPen(assigned ? theme.colors.outlineVariant : kUnassignedOrange);
        painter->drawPath(pill);
        painter->setFont(chipFont);
        painter->setPen(assigned ? theme.colors.onSurface : kUnassignedOrange);
        painter->drawText(chipRect.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
            chipMetrics.elidedText(chip, Qt::ElideRight, chipRect.width() - 20));

        // The text area ends 8 pixels before the chip. With the 400 pixel row starting at x 0 and
        // a chip of 126, the chip starts at 265 and the text is 265 - 8 - 8 = 249 wide; longer
        // names are elided to that width.
        const QRect text(r.left(), r.top(), chipRect.left() - r.left() - 8, r.height());
        const QString name = index.data(ShoppingCsvPreviewModel::nameRole).toString();
        const QString quantity = index.data(ShoppingCsvPreviewModel::quantityRole).toString();
        painter->setFont(option.font);
        painter->setPen(theme.colors.onSurface);
        const QFontMetrics nameMetrics(option.font);
        if (quantity.isEmpty()) {
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, nameMetrics.elidedText(name, Qt::ElideRight, text.width()));
        } else {
            // The two lines meet around the row's middle: the name sits on the bottom of the upper
            // half and the quantity hangs from the top of the lower half. In a 52 pixel row the
            // name's box covers offsets 6 to 26 and the quantity's starts at 28, leaving a 2 pixel
            // gap.
            painter->drawText(text.adjusted(0, 6, 0, -text.height() / 2), Qt::AlignBottom | Qt::AlignLeft,
                nameMetrics.elidedText(name, Qt::ElideRight, text.width()));
            const QFont small = scaledFont(option.font, 0.85);
            painter->setFont(small);
            painter->setPen(kGrey);
            painter->drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                QFontMetrics(small).elidedText(quantity, Qt::ElideRight, text.width()));
        }
        painter->setPen(theme.colors.outlineVariant);
        // The separator uses the full option rectangle, not the inset r, so it runs from edge to
        // edge of the row.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

QCoro::Task<> pickRowGroup(QPointer<QWidget> parent, QPointer<ShoppingCsvPreviewModel> model, int row,
    std::vector<ProductGroup> groups)
{
    // The model can be gone or the row out of range by the time this runs, and the index below is
    // unchecked. The current group is copied out before the picker opens, so nothing refers into
    // the model across the suspension.
    if (!model || row < 0 || row >= model->rowCount())
        co_return;
    const std::optional<ProductGroup> current = model->rows()[size_t(row)].group;
    QCoro::Task<std::optional<ProductGroup>> picking = pickShoppingCategory(parent, std::move(groups), current);
    const std::optional<ProductGroup> chosen = co_await std::move(picking);
    // An empty result from the picker leaves the row as it was, so this path can set or change a
    // category but does not clear one. setGroup checks the row again, as the model was out of this
    // function's hands during the await.
    if (model && chosen)
        model->setGroup(row, chosen);
}

// ---- pasted rows ----

class PasteRows : public QWidget {
public:
    PasteRows(ShoppingImportTarget target, QWidget* parent)
        : QWidget(parent)
        , target_(std::move(target))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* intro = new QLabel(QStringLiteral("Paste or type items below \u2014 one per line."), this);
        intro->setWordWrap(true);
        column->addWidget(intro);
        field_ = new QPlainTextEdit(this);
        field_->setObjectName(QStringLiteral("pasteField"));
        field_->setPlaceholderText(QStringLiteral("Milk\nBread\nEggs\n..."));
        const int line = field_->fontMetrics().lineSpacing();
        // The field grows between four and eight lines of the current font, with 16 pixels for the
        // frame and margins. A line spacing of 17 gives 84 to 152 pixels.
        field_->setMinimumHeight(line * 4 + 16);
        field_->setMaximumHeight(line * 8 + 16);
        column->addWidget(field_);
        auto* clipboard = new QPushButton(icon(QStringLiteral("content_paste")), QStringLiteral("Paste from clipboard"), this);
        clipboard->setObjectName(QStringLiteral("pasteFromClipboard"));
        setButtonVariant(clipboard, ButtonVariant::text);
        column->addWidget(clipboard, 0, Qt::AlignLeft);
        parsedPart_ = new QWidget(this);
        auto* parsed = new QVBoxLayout(parsedPart_);
        parsed->setContentsMargins(0, 0, 0, 0);
        parsed->addWidget(new Divider(parsedPart_));
        count_ = new QLabel(parsedPart_);
        count_->setObjectName(QStringLiteral("parsedCount"));
        parsed->addWidget(count_);
        auto* scroll = new QScrollArea(parsedPart_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(260);
        rowsHost_ = new QWidget(scroll);
        rowsHost_->setObjectName(QStringLiteral("pastedRows"));
        rows_ = new QVBoxLayout(rowsHost_);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(4);
        // The stretch keeps the rows at the top and stays the last entry of the layout. redraw()
        // counts on that: it stops clearing at one entry and inserts rows in front of it.
        rows_->addStretch(1);
        scroll->setWidget(rowsHost_);
        parsed->addWidget(scroll);
        column->addWidget(parsedPart_);
        parsedPart_->hide();

        // setPlainText emits textChanged too, so clipboard text goes through the same parsing as
        // typed text and the paste button needs no parsing of its own.
        connect(field_, &QPlainTextEdit::textChanged, this, [this] { reparse(); });
        connect(clipboard, &QPushButton::clicked, this, [this] {
            const QString text = QApplication::clipboard()->text();
            // An empty clipboard, or one without text, leaves what the user has already typed
            // alone; otherwise the clipboard replaces the whole field.
            if (!text.isEmpty())
                field_->setPlainText(text);
        });
    }

    QPlainTextEdit* field() const { return field_; }
    const std::vector<PastedItem>& items() const { return items_; }
    std::function<void()> onChange;

private:
    void reparse()
    {
        // The previous items go in with the new text, since the text itself holds no record of the
        // categories picked on the rows. The new vector is complete before it replaces the old
        // one.
        items_ = reparsePastedItems(field_->toPlainText(), items_, target_.context.groups);
        redraw();
    }

    void redraw()
    {
        // takeAt hands ownership of the layout item to the caller and does not delete its widget,
        // so both are deleted here. As the deletion is immediate, redraw() must not be called
        // directly from the signal of a button that sits in one of these rows.
        while (rows_->count() > 1) {
            QLayoutItem* item = rows_->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < int(items_.size()); ++i)
            rows_->insertWidget(i, rowFor(i));
        parsedPart_->setVisible(!items_.empty());
        count_->setText(shoppingItemCountText(qsizetype(items_.size())) + QStringLiteral(" \u2014 tap a category to change:"));
        // Called on every redraw, including those that change just a category. By then items_ is
        // up to date, so the owner can count it for the Add button.
        if (onChange)
            onChange();
    }

    QWidget* rowFor(int i)
    {
        const PastedItem& item = items_[size_t(i)];
        auto* row = new QWidget(rowsHost_);
        row->setObjectName(QStringLiteral("pastedRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(item.name, row);
        name->setObjectName(QStringLiteral("pastedName"));
        line->addWidget(name, 1);
        auto* chip = new QPushButton(row);
        chip->setObjectName(QStringLiteral("categoryChip"));
        styleCategoryChip(chip, item.chosenGroup);
        line->addWidget(chip);
        // The row is identified by its position. That holds because a redraw replaces every row
        // and its connections together, so a button on screen refers to the current items_.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            runInBackground(pick(QPointer<PasteRows>(this), i), QStringLiteral("PasteItemsDialog.pick"));
        });
        // The button to take a category away exists only on rows that have one; after the reset
        // the rebuilt row comes without it.
        if (item.chosenGroup) {
            auto* clear = new QToolButton(row);
            clear->setObjectName(QStringLiteral("removeCategory"));
            clear->setIcon(icon(QStringLiteral("close")));
            clear->setAutoRaise(true);
            clear->setToolTip(QStringLiteral("Remove category"));
            line->addWidget(clear);
            connect(clear, &QToolButton::clicked, this, [this, i] {
                if (i < int(items_.size())) {
                    items_[size_t(i)].chosenGroup.reset();
                    // A direct redraw would delete the very button whose clicked signal is still
                    // being delivered. Queuing it lets the handler return first, and the call is
                    // dropped if this widget is destroyed before the event is processed.
                    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
                }
            });
        }
        return row;
    }

    // Static, with the widget passed as a QPointer, because the paste dialog may be destroyed
    // while the category picker is open and a member coroutine would then resume on a dead object.
    static QCoro::Task<> pick(QPointer<PasteRows> self, int i)
    {
        if (!self || i >= int(self->items_.size()))
            co_return;
        QCoro::Task<std::optional<ProductGroup>> picking
            = pickShoppingCategory(self, self->target_.context.groups, self->items_[size_t(i)].chosenGroup);
        const std::optional<ProductGroup> chosen = co_await std::move(picking);
        // All the conditions are tested anew after the wait: the widget may be gone, the picker
        // may have been left without a choice, or the text may have been edited to fewer items so
        // that the index no longer exists.
        if (!self || !chosen || i >= int(self->items_.size()))
            co_return;
        self->items_[size_t(i)].chosenGroup = chosen;
        self->redraw();
    }

    ShoppingImportTarget target_;
    std::vector<PastedItem> items_;
    QPlainTextEdit* field_ = nullptr;
    QWidget* parsedPart_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// ---- the source-list and product-group pickers: a drop-down, then rows
// with boxes ----

// One row with its box at the leading side, the name, an optional subtitle
// and an optional trailing mark.
QWidget* boxRow(QWidget* parent, const QString& name, const std::optional<QString>& subtitle, bool checked,
    std::function<void(bool)> onToggle, QWidget* trailing = nullptr)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("itemRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("itemBox"));
    // Set before the signal is connected, so building a row never calls onToggle. Otherwise each
    // redraw of ticked rows would report toggles and could set off further redraws.
    box->setChecked(checked);
    line->addWidget(box);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(name, row);
    title->setObjectName(QStringLiteral("itemName"));
    texts->addWidget(title);
    if (subtitle) {
        auto* sub = new QLabel(*subtitle, row);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(cssColor(kGrey)));
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    if (trailing) {
        // The mark may arrive without a parent, as the combine dialog's does; from here on the row
        // owns it and deletes it with itself.
        trailing->setParent(row);
        line->addWidget(trailing);
    }
    // The row is the context object, so the callback goes away with the row it belongs to.
    QObject::connect(box, &QCheckBox::toggled, row, std::move(onToggle));
    return row;
}

// The body all three pickers share: the drop-down, the states below it and
// a scrolling column of rows the dialog fills.
class PickerBody : public QWidget {
public:
    PickerBody(const QString& label, const QString& hint, const QStringList& entries, bool withSelectButtons,
        QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(label, this));
        combo_ = new QComboBox(this);
        combo_->setObjectName(QStringLiteral("sourceCombo"));
        combo_->setPlaceholderText(hint);
        combo_->addItems(entries);
        // No entry is current at first, which is what makes the placeholder text show. The dialogs
        // connect to currentIndexChanged only after this constructor, so this reset starts no
        // load.
        combo_->setCurrentIndex(-1);
        column->addWidget(combo_);
        // Without the flag, both buttons and their container stay null. connectSelectButtons uses
        // the buttons unchecked, so it may be called just for bodies built with the flag, as the
        // list and group dialogs do and the combine dialog does not.
        if (withSelectButtons) {
            selectButtons_ = new QWidget(this);
            auto* line = new QHBoxLayout(selectButtons_);
            line->setContentsMargins(0, 0, 0, 0);
            line->addStretch(1);
            selectAll_ = new QPushButton(QStringLiteral("Select all"), selectButtons_);
            selectAll_->setObjectName(QStringLiteral("selectAllButton"));
            setButtonVariant(selectAll_, ButtonVariant::text);
            clear_ = new QPushButton(QStringLiteral("Clear"), selectButtons_);
            clear_->setObjectName(QStringLiteral("clearButton"));
            setButtonVariant(clear_, ButtonVariant::text);
            line->addWidget(selectAll_);
            line->addWidget(clear_);
            column->addWidget(selectButtons_);
            selectButtons_->hide();
        }
        // The order in which the pages are added fixes their numbers: 0 is the message, 1 the
        // spinner and 2 the rows. showMessage, showLoading and showRows use these numbers
        // directly, so a new page belongs at the end.
        pages_ = new QStackedWidget(this);
        message_ = greyLine(QString(), pages_);
        message_->setObjectName(QStringLiteral("pickerMessage"));
        message_->setAlignment(Qt::AlignCenter);
        message_->setMinimumHeight(60);
        pages_->addWidget(message_);
        auto* spinnerPage = new QWidget(pages_);
        auto* spinnerLine = new QHBoxLayout(spinnerPage);
        auto* spinner = new Spinner(spinnerPage, 28);
        spinner->setObjectName(QStringLiteral("loadingSpinner"));
        spinnerLine->addWidget(spinner, 0, Qt::AlignCenter);
        pages_->addWidget(spinnerPage);
        auto* scroll = new QScrollArea(pages_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(200);
        rowsHost_ = new QWidget(scroll);
        rowsHost_->setObjectName(QStringLiteral("itemRows"));
        rows_ = new QVBoxLayout(rowsHost_);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(0);
        // The trailing stretch must stay last in the layout, since clearRows stops at one
        // remaining entry and addRow inserts in front of the last.
        rows_->addStretch(1);
        scroll->setWidget(rowsHost_);
        pages_->addWidget(scroll);
        column->addWidget(pages_);
    }

    QComboBox* combo() const { return combo_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* clearButton() const { return clear_; }
    QWidget* rowsHost() const { return rowsHost_; }

    // This switches the page but keeps existing rows in the layout; they are removed by
    // showLoading or by the next draw. The select buttons are hidden because they make sense only
    // beside visible rows.
    void showMessage(const QString& text)
    {
        message_->setText(text);
        pages_->setCurrentIndex(0);
        if (selectButtons_)
            selectButtons_->hide();
    }
    void showLoading()
    {
        // The old source's rows go at once, so none of them can be toggled while the next source
        // is being read.
        clearRows();
        pages_->setCurrentIndex(1);
        if (selectButtons_)
            selectButtons_->hide();
    }
    void clearRows()
    {
        while (rows_->count() > 1) {
            QLayoutItem* item = rows_->takeAt(0);
            delete item->widget();
            delete item;
        }
    }
    // Inserts before the stretch: with the stretch alone the count is 1 and the row goes to 0;
    // with three rows the count is 4 and the new one goes to 3.
    void addRow(QWidget* row) { rows_->insertWidget(rows_->count() - 1, row); }
    void showRows()
    {
        pages_->setCurrentIndex(2);
        if (selectButtons_)
            selectButtons_->show();
    }

private:
    QComboBox* combo_ = nullptr;
    QWidget* selectButtons_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// The state of the list and group pickers: the names shown and the names
// chosen, in the order chosen.
struct NamePick {
    QStringList shown;
    // Runs parallel to shown when filled from a list. It stays empty for product groups, whose
    // items are plain names; drawNameRows therefore checks the index before reading it.
    std::vector<std::optional<QString>> subtitles;
    ShoppingNameSelection chosen;
    // Reads of source lists are numbered; only the latest one's items show.
    int reading = 0;
};

// Rebuilds all rows from the pick, which is the single source of truth for the boxes. The rows
// share ownership of the pick, but the pick knows nothing of the rows, so no ownership cycle
// arises. It is used after a load, after Select all or Clear, and after a toggle; body and add
// must be alive when it is called.
void drawNameRows(PickerBody* body, std::shared_ptr<NamePick> pick, QPushButton* add)
{
    body->clearRows();
    for (qsizetype i = 0; i < pick->shown.size(); ++i) {
        const QString name = pick->shown[i];
        const std::optional<QString> subtitle = size_t(i) < pick->subtitles.size() ? pick->subtitles[size_t(i)] : std::nullopt;
        body->addRow(boxRow(body->rowsHost(), name, subtitle, pick->chosen.contains(name),
            [body = QPointer<PickerBody>(body), pick, add = QPointer<QPushButton>(add), name](bool on) {
                // A toggle that matches the recorded choice changes nothing, so it ends here
                // without a new label or another redraw.
                if (pick->chosen.contains(name) == on)
                    return;
                pick->chosen.setChosen(name, on);
                if (add)
                    setAddLabel(add, pick->chosen.size());
                // Two rows of one name share the box: redraw them both.
                if (body)
                    QMetaObject::invokeMethod(
                        body, [body, pick, add] {
                            if (body && add)
                                drawNameRows(body, pick, add);
                        },
                        Qt::QueuedConnection);
            }));
    }
    body->showRows();
    setAddLabel(add, pick->chosen.size());
}

void connectSelectButtons(PickerBody* body, std::shared_ptr<NamePick> pick, QPushButton* add)
{
    // These buttons lie outside the rows, so they may redraw at once without deleting the sender.
    // The raw pointers are usable because body is the context object and the Add button belongs to
    // the same dialog.
    QObject::connect(body->selectAllButton(), &QPushButton::clicked, body,
        [body, pick, add] {
            // This adds to the existing choice; names chosen earlier are not removed first.
            pick->chosen.addAll(pick->shown);
            drawNameRows(body, pick, add);
        });
    QObject::connect(body->clearButton(), &QPushButton::clicked, body, [body, pick, add] {
        pick->chosen.clear();
        drawNameRows(body, pick, add);
    });
}

// Reads the chosen source list into a picker: `clear` empties the pick first and the picker spins
// meanwhile. Gives nothing to draw when the read failed (the spinner stays; choosing again retries),
// when another choice came since or the picker is gone, or when the list is empty (which it says).
template <typename Pick, typename Clear>
QCoro::Task<std::optional<std::vector<ShoppingListItem>>> readSourceItems(QPointer<PickerBody> body,
    std::shared_ptr<Pick> pick, QPointer<QPushButton> add, ShoppingImportServices services, QString listId, Clear clear,
    QString where)
{
    // The number tells a late answer from the current one. If list A is chosen (1) and then list B
    // (2) before A has answered, A's read resumes holding 1, finds 2 in the pick and gives up, so
    // its items cannot replace those of B.
    const int reading = ++pick->reading;
    // The pick is emptied and the old rows are removed in the same stretch without a suspension. A
    // row's callback can therefore not run against a pick that has been reset, and Add stays off
    // until something is chosen from the new source.
    clear();
    if (add)
        setAddLabel(add, 0);
    body->showLoading();
    std::vector<ShoppingListItem> items;
    try {
        QCoro::Task<std::vector<ShoppingListItem>> pending = services.getListItems(listId);
        items = co_await std::move(pending);
    } catch (...) {
        // No widget is touched here, so it does not matter whether the dialog still exists or
        // whether this read is still the latest.
        log::logFailure(log::ui(), where, std::current_exception());
        co_return std::nullopt;
    }
    // This has to come before the test for an empty list; otherwise an outdated empty answer could
    // put its message over the rows of a newer choice.
    if (!body || !add || reading != pick->reading)
        co_return std::nullopt;
    if (items.empty()) {
        body->showMessage(QStringLiteral("This list has no items."));
        co_return std::nullopt;
    }
    co_return items;
}

QCoro::Task<> loadSourceList(QPointer<PickerBody> body, std::shared_ptr<NamePick> pick, QPointer<QPushButton> add,
    ShoppingImportServices services, QString listId)
{
    // The clearing callback holds the pick by shared pointer, so it stays valid inside the other
    // coroutine's frame.
    QCoro::Task<std::optional<std::vector<ShoppingListItem>>> reading = readSourceItems(
        body, pick, add, std::move(services), std::move(listId),
        [pick] {
            pick->shown.clear();
            pick->subtitles.clear();
            pick->chosen.clear();
        },
        QStringLiteral("ImportFromListDialog.load"));
    const std::optional<std::vector<ShoppingListItem>> items = co_await std::move(reading);
    // An empty optional means there is nothing to draw and the page is already right. With a
    // value, body and add were found alive by readSourceItems, which is what drawNameRows needs.
    if (!items)
        co_return;
    for (const ShoppingListItem& item : *items) {
        // Both are appended in the same step to keep name and subtitle at the same index.
        pick->shown.append(item.name);
        pick->subtitles.push_back(itemSubtitleText(item));
    }
    drawNameRows(body, pick, add);
}

// ---- combining ----

struct CombinePick {
    QSet<QString> openNames;
    ShoppingCombineSelection rows;
    int reading = 0;
};

void drawCombineRows(PickerBody* body, std::shared_ptr<CombinePick> pick, QPushButton* add)
{
    body->clearRows();
    // A reference into the pick, valid because nothing in this function replaces pick->rows.
    const std::vector<ShoppingListItem>& items = pick->rows.items();
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        const bool already = pick->rows.isAlreadyOnList(i);
        // Made without a parent, as its row does not exist yet; boxRow adopts it.
        auto* mark = new QLabel;
        mark->setObjectName(already ? QStringLiteral("alreadyMark") : QStringLiteral("addMark"));
        mark->setPixmap(icon(already ? QStringLiteral("warning_amber") : QStringLiteral("add_circle_outline"),
            already ? kAlreadyAmber : AppThemes::current().colors.primary)
                            .pixmap(20, 20));
        if (already)
            mark->setToolTip(QStringLiteral("Already in this list"));
        body->addRow(boxRow(body->rowsHost(), items[size_t(i)].name, itemSubtitleText(items[size_t(i)]),
            pick->rows.isTicked(i),
            [pick, add = QPointer<QPushButton>(add), i](bool on) {
                pick->rows.setTicked(i, on);
                if (add)
                    setAddLabel(add, pick->rows.tickedCount());
            },
            mark));
    }
    body->showRows();
    setAddLabel(add, pick->rows.tickedCount());
}

QCoro::Task<> loadCombineSource(QPointer<PickerBody> body, std::shared_ptr<CombinePick> pick,
    QPointer<QPushButton> add, ShoppingImportServices services, QString listId)
{
    QCoro::Task<std::optional<std::vector<ShoppingListItem>>> reading = readSourceItems(
        body, pick, add, std::move(services), std::move(listId), [pick] { pick->rows = ShoppingCombineSelection(); },
        QStringLiteral("CombineListsDialog.load"));
    std::optional<std::vector<ShoppingListItem>> items = co_await std::move(reading);
    if (!items)
        co_return;
    // The selection compares the source's items with the open list's names, which is how a row
    // comes to be marked as already there. It takes over the items, so the optional is not used
    // afterwards.
    pick->rows = ShoppingCombineSelection(std::move(*items), pick->openNames);
    drawCombineRows(body, pick, add);
}

// ---- the writes ----

QCoro::Task<> addRowsIn(ShoppingImportTarget target, std::shared_ptr<QPointer<ShoppingCsvPreviewModel>> model,
    ShoppingImportServices services)
{
    // The shared holder contains a QPointer, so a model that went away with its dialog reads as
    // null and the write ends without doing anything.
    if (!*model)
        co_return;
    // Rows are copied at the moment of the click, with the categories assigned in the preview up
    // to then. The writes work on that copy and do not need the model any more.
    std::vector<ShoppingCsvRow> rows = (*model)->rows();
    QCoro::Task<> adding = addShoppingCsvRows(std::move(target), std::move(rows), std::move(services));
    co_await std::move(adding);
}

QCoro::Task<> addPastedIn(ShoppingImportTarget target, QPointer<PasteRows> rows, ShoppingImportServices services)
{
    if (!rows)
        co_return;
    // A copy again, so that the writes do not depend on the widget living until they are done.
    std::vector<PastedItem> items = rows->items();
    QCoro::Task<> adding = addShoppingPastedItems(std::move(target), std::move(items), std::move(services));
    co_await std::move(adding);
}

// Serves both the shopping-list and the product-group dialog, as either ends in a NamePick. The
// names go out in the order in which they were chosen.
QCoro::Task<> addNamesIn(ShoppingImportTarget target, std::shared_ptr<NamePick> pick, ShoppingImportServices services)
{
    QStringList names = pick->chosen.names();
    QCoro::Task<> adding = addShoppingNames(std::move(target), std::move(names), std::move(services));
    co_await std::move(adding);
}

QCoro::Task<> appendCombinedIn(QString listId, std::shared_ptr<CombinePick> pick, ShoppingImportServices services)
{
    // Whole items are passed, not names alone, so notes and quantities can come along. That is the
    // difference from the name-based imports, which go through addItemsBulk.
    QCoro::Task<> adding = services.appendItemsToList(pick->rows.newItems(), std::move(listId));
    co_await std::move(adding);
}

} // namespace

// ---- services ----

ShoppingImportServices ShoppingImportServices::forTarget(const ShoppingImportTarget& target)
{
    ShoppingImportServices services;
    const ShoppingRepository repository = target.context.repository;
    const ProductGroupRepository groups = target.context.productGroups;
    // The one service that depends on the kind of target. Callers pass target.id and need not know
    // whether it names a list or a template.
    if (target.isList()) {
        services.addItemsBulk = [repository](QString id, QStringList names, std::vector<std::optional<ShoppingItemQty>> q) {
            return bulkListIn(repository, std::move(id), std::move(names), std::move(q));
        };
    } else {
        services.addItemsBulk = [repository](QString id, QStringList names, std::vector<std::optional<ShoppingItemQty>> q) {
            return bulkTemplateIn(repository, std::move(id), std::move(names), std::move(q));
        };
    }
    services.appendItemsToList = [repository](std::vector<ShoppingListItem> items, QString listId) {
        return appendIn(repository, std::move(items), std::move(listId));
    };
    services.getListItems = [repository](QString listId) { return listItemsIn(repository, std::move(listId)); };
    services.getTemplateItems
        = [repository](QString templateId) { return templateItemsIn(repository, std::move(templateId)); };
    services.addItemsToGroup
        = [groups](QString groupId, QStringList names) { return addManyIn(groups, std::move(groupId), std::move(names)); };
    services.addItemToGroup
        = [groups](QString groupId, QString name) { return addOneIn(groups, std::move(groupId), std::move(name)); };
    services.removeItemFromGroup
        = [groups](QString groupId, QString name) { return removeOneIn(groups, std::move(groupId), std::move(name)); };
    services.getMyGroups = [groups] { return groupsIn(groups); };
    services.syncItemCategory
        = [groups](ProductGroupRepository::ItemCategorySync request) { return syncIn(groups, std::move(request)); };
    // The qualification is needed: inside this member function the plain name pickFile would find
    // the member of the same name instead of the namespace function.
    services.pickFile = [](QStringList extensions) { return orvello::pickFile(std::move(extensions)); };
    services.share = [](QByteArray bytes, QString fileName, QString subject) {
        return shareIn(std::move(bytes), std::move(fileName), std::move(subject));
    };
    services.banner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    // Runs last so that the hook sees a completely filled object and can replace any single
    // service while keeping the others.
    if (servicesHook())
        servicesHook()(services);
    return services;
}

// Takes effect for services built afterwards; copies already held by an open dialog stay as they
// are. Passing an empty function removes the hook, as forTarget tests it before calling.
void setShoppingImportServicesHook(std::function<void(ShoppingImportServices&)> hook)
{
    servicesHook() = std::move(hook);
}

QString shoppingImportFailure(const std::exception_ptr& failure)
{
    return shoppingImportFailedMessage(log::describe(failure));
}

// ---- the writes ----

QCoro::Task<> addShoppingCsvRows(ShoppingImportTarget target, std::vector<ShoppingCsvRow> rows,
    ShoppingImportServices services)
{
    // The items are written to the target first, then filed group by group, then the groups are
    // read again for the screen. Each step is awaited before the next begins, and an exception
    // ends the sequence and reaches runAdd, which shows it.
    if (rows.empty())
        co_return;
    QStringList names;
    names.reserve(qsizetype(rows.size()));
    std::vector<std::optional<ShoppingItemQty>> quantities;
    quantities.reserve(rows.size());
    // Each group's new names, the groups in the order their first row comes.
    QStringList groupOrder;
    // QHash keeps no insertion order, hence the separate groupOrder. For Milk in Dairy, Bread
    // without a group, Cheese in Dairy and Apple in Fruit, four names are written, groupOrder is
    // Dairy, Fruit and Dairy maps to Milk and Cheese, so two filing calls follow.
    QHash<QString, QStringList> groupNames;
    for (const ShoppingCsvRow& row : rows) {
        names.append(row.name);
        // One entry per name, empty where the row has no quantity, so that both sequences keep the
        // same length and order.
        quantities.push_back(row.quantity);
        if (!row.group)
            continue;
        // Must be asked before the line below, because operator[] creates the entry and the group
        // would then always look known.
        if (!groupNames.contains(row.group->id))
            groupOrder.append(row.group->id);
        groupNames[row.group->id].append(row.name);
    }
    QCoro::Task<> adding = services.addItemsBulk(target.id, std::move(names), std::move(quantities));
    co_await std::move(adding);
    for (const QString& groupId : groupOrder) {
        QCoro::Task<> filing = services.addItemsToGroup(groupId, groupNames.value(groupId));
        co_await std::move(filing);
    }
    QCoro::Task<> reloading = reloadGroups(target, services);
    co_await std::move(reloading);
}

QCoro::Task<> addShoppingPastedItems(ShoppingImportTarget target, std::vector<PastedItem> items,
    ShoppingImportServices services)
{
    if (items.empty())
        co_return;
    // Pasted items are filed one at a time after the bulk write, since each may need to join one
    // group, leave another, or both. The quantities argument is left empty because a pasted item
    // passes on just its name here.
    QStringList names;
    for (const PastedItem& item : items)
        names.append(item.name);
    QCoro::Task<> adding = services.addItemsBulk(target.id, std::move(names), {});
    co_await std::move(adding);
    for (const PastedItem& item : items) {
        const PastedItemGroupWrites writes = pastedItemGroupWrites(item);
        // Joining comes before leaving, so when both are set the item is not without a group
        // between the two calls, and a failure to join stops the run before the old filing is
        // removed.
        if (writes.addToGroupId) {
            QCoro::Task<> filing = services.addItemToGroup(*writes.addToGroupId, item.name);
            co_await std::move(filing);
        }
        if (writes.removeFromGroupId) {
            QCoro::Task<> unfiling = services.removeItemFromGroup(*writes.removeFromGroupId, item.name);
            co_await std::move(unfiling);
        }
        // Templates get the group writes above but skip the household sync, which applies to lists
        // alone.
        if (!target.isList())
            continue;
        std::optional<ProductGroupRepository::ItemCategorySync> sync
            = householdCategorySync(target.context, writes.syncAddToName, item.name, writes.syncRemoveFromName);
        // No value means this item has nothing to hand on, and the loop goes to the next one.
        if (!sync)
            continue;
        // The hand-on's failures are not shown: the item and the user's own
        // groups are already right.
        try {
            QCoro::Task<> handing = services.syncItemCategory(std::move(*sync));
            co_await std::move(handing);
        } catch (...) {
            log::logFailure(log::ui(), u"PasteItemsDialog.syncCategory", std::current_exception());
        }
    }
    QCoro::Task<> reloading = reloadGroups(target, services);
    co_await std::move(reloading);
}

QCoro::Task<> addShoppingNames(ShoppingImportTarget target, QStringList names, ShoppingImportServices services)
{
    if (names.isEmpty())
        co_return;
    // Unlike the CSV and paste writes, this changes no product group, so the screen's groups need
    // no reload afterwards.
    QCoro::Task<> adding = services.addItemsBulk(target.id, std::move(names), {});
    co_await std::move(adding);
}

// ---- the preview model ----

ShoppingCsvPreviewModel::ShoppingCsvPreviewModel(std::vector<ShoppingCsvRow> rows, QObject* parent)
    : QAbstractListModel(parent)
    , rows_(std::move(rows))
{
}

int ShoppingCsvPreviewModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list: Qt asks for the children of an item with a valid parent, and rows
    // have none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ShoppingCsvPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const ShoppingCsvRow& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return row.name;
    case quantityRole:
        // The empty string for a missing quantity is what makes the delegate choose the one-line
        // layout and the lower row height.
        return row.quantityText.value_or(QString());
    case chipRole:
        return row.chipText();
    case assignedRole:
        return row.group.has_value();
    default:
        return {};
    }
}

void ShoppingCsvPreviewModel::setGroup(int row, std::optional<ProductGroup> group)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    rows_[size_t(row)].group = std::move(group);
    // No roles are named, which tells views that any of them may have changed; here that covers
    // both the chip's text and its assigned colouring.
    emit dataChanged(index(row), index(row));
}

// ---- the dialogs ----

AppDialog* buildShoppingCsvPreview(ShoppingImportTarget target, std::vector<ShoppingCsvRow> rows,
    ShoppingImportServices services, QWidget* parent)
{
    // Counted before the rows are moved into the model, since the vector must not be relied on
    // after that.
    const qsizetype n = qsizetype(rows.size());
    AppDialog* dialog = importDialog(shoppingCsvPreviewTitle(n), QStringLiteral("csvPreviewDialog"), parent);
    auto* model = new ShoppingCsvPreviewModel(std::move(rows), dialog);
    auto* view = new QListView(dialog);
    view->setObjectName(QStringLiteral("previewRows"));
    view->setModel(model);
    view->setItemDelegate(new PreviewDelegate(view));
    // Rows are 40 or 52 pixels high, so the view has to ask for each size instead of reusing the
    // first one.
    view->setUniformItemSizes(false);
    view->setFrameShape(QFrame::NoFrame);
    int rowsHeight = 12;
    for (const ShoppingCsvRow& row : model->rows())
        rowsHeight += row.quantityText ? 52 : 40;
    // The list asks for the height of its rows plus 12 pixels, capped at 360, beyond which it
    // scrolls. Three rows with one quantity need 12 + 52 + 40 + 40 = 144; ten rows without any
    // come to 412 and are held to 360.
    view->setMinimumHeight(std::min(360, rowsHeight));
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A click anywhere on a row opens the category picker for it. The chip is painted by the
    // delegate and is no widget, so it has no click of its own.
    QObject::connect(view, &QListView::clicked, dialog,
        [dialog, model = QPointer<ShoppingCsvPreviewModel>(model), groups = target.context.groups](const QModelIndex& index) {
            runInBackground(pickRowGroup(dialog, model, index.row(), groups), QStringLiteral("CsvPreviewDialog.pick"));
        });
    dialog->setBody(view);
    cancelButton(dialog);
    QPushButton* add = addButton(dialog);
    // Only the text is set, so the button is enabled from the start. The preview has no tick
    // boxes, which means the count stays n for the dialog's whole life.
    add->setText(shoppingCsvAddLabel(n));
    auto held = std::make_shared<QPointer<ShoppingCsvPreviewModel>>(model);
    connectAdd(dialog, add, services,
        [target, held, services] { return addRowsIn(target, held, services); }, QStringLiteral("CsvPreviewDialog.add"));
    return dialog;
}

QCoro::Task<> importShoppingCsv(ShoppingImportTarget target, ShoppingImportServices services)
{
    const QPointer<QWidget> screen = target.context.screen;
    QByteArray bytes;
    try {
        // Reading the content sits inside the same try as the picking, so both kinds of failure
        // end in one banner.
        QCoro::Task<std::optional<PickedFile>> picking = services.pickFile({QStringLiteral("csv")});
        const std::optional<PickedFile> picked = co_await std::move(picking);
        // Either the user picked no file or the screen closed while the picker was open; a preview
        // would then have nothing to show or nowhere to belong.
        if (!picked || !screen)
            co_return;
        bytes = pickedFileContent(*picked);
    } catch (...) {
        // A file that cannot be read is said so, never passed over in silence.
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"ShoppingCsvImport.pick", failure);
        showBanner(services, shoppingImportFailure(failure), true);
        co_return;
    }
    if (bytes.isEmpty())
        co_return;
    ShoppingCsvImport read = readShoppingCsv(bytes, target.context.groups);
    if (!read.error.isEmpty()) {
        // A problem the parser reports is shown as an ordinary message; the error flag is kept for
        // exceptions such as the one handled above.
        showBanner(services, read.error);
        co_return;
    }
    // The groups used for matching the rows and those offered in the preview come from the same
    // target, so both work from one snapshot.
    AppDialog* dialog = buildShoppingCsvPreview(target, std::move(read.rows), services, screen);
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
}

QCoro::Task<> exportShoppingCsv(ShoppingImportTarget target, ShoppingImportServices services)
{
    const QPointer<QWidget> screen = target.context.screen;
    try {
        QString text;
        if (target.isList()) {
            // The two kinds of target yield different item types, so each branch has its own read
            // and its own CSV builder. The paths meet again at the finished text, and an empty
            // source ends with a message before any file is written.
            QCoro::Task<std::vector<ShoppingListItem>> reading = services.getListItems(target.id);
            const std::vector<ShoppingListItem> items = co_await std::move(reading);
            if (items.empty()) {
                showBanner(services, QStringLiteral("No items to export"));
                co_return;
            }
            text = shoppingListCsv(items, target.context.groups);
        } else {
            QCoro::Task<std::vector<ShoppingTemplateItem>> reading = services.getTemplateItems(target.id);
            const std::vector<ShoppingTemplateItem> items = co_await std::move(reading);
            if (items.empty()) {
                showBanner(services, QStringLiteral("No items to export"));
                co_return;
            }
            text = shoppingTemplateCsv(items, target.context.groups);
        }
        // The desktop's share step offers the file under its subject as the
        // name to save it as, so the subject is the file's own name: the
        // words " — shopping list" would leave the copy without ".csv", and
        // the import's picker would not show it.
        const QString fileName = shoppingCsvFileName(target.name);
        QCoro::Task<> sharing = services.share(text.toUtf8(), fileName, fileName);
        co_await std::move(sharing);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"ShoppingCsvExport.share", failure);
        // The failure is logged in any case, but the banner appears only while the screen that
        // asked for the export still exists.
        if (screen)
            showBanner(services, QStringLiteral("Export failed: ") + log::describe(failure), true);
    }
}

QCoro::Task<> pasteShoppingItems(ShoppingImportTarget target, ShoppingImportServices services)
{
    AppDialog* dialog = importDialog(QStringLiteral("Paste items"), QStringLiteral("pasteItemsDialog"), target.context.screen);
    auto* rows = new PasteRows(target, dialog);
    dialog->setBody(rows);
    cancelButton(dialog);
    QPushButton* add = addButton(dialog);
    setAddLabel(add, 0);
    // Plain pointers are enough: the callback is a member of rows and fires only from its redraw,
    // and the button belongs to the same dialog. Set before the dialog is shown, it catches the
    // first edit.
    rows->onChange = [rows, add] { setAddLabel(add, qsizetype(rows->items().size())); };
    connectAdd(dialog, add, services,
        [target, r = QPointer<PasteRows>(rows), services] { return addPastedIn(target, r, services); },
        QStringLiteral("PasteItemsDialog.add"));
    // The cursor starts in the field, so the user can type or paste straight away.
    rows->field()->setFocus();
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
}

QCoro::Task<> combineShoppingLists(ShoppingImportTarget target, ShoppingImportServices services)
{
    const std::vector<ShoppingList> sources = combineSourceLists(target.candidateLists);
    if (sources.empty()) {
        showBanner(services, QStringLiteral("No other active lists to combine with."));
        co_return;
    }
    const QPointer<QWidget> screen = target.context.screen;
    auto pick = std::make_shared<CombinePick>();
    try {
        // The open list's names are read before the dialog appears, because every source the user
        // picks is compared with them. If that read fails, the dialog does not open and the
        // failure goes to the log.
        QCoro::Task<std::vector<ShoppingListItem>> reading = services.getListItems(target.id);
        const std::vector<ShoppingListItem> open = co_await std::move(reading);
        pick->openNames = shoppingNameKeys(open);
    } catch (...) {
        log::logFailure(log::ui(), u"CombineListsDialog.openItems", std::current_exception());
        co_return;
    }
    if (!screen)
        co_return;
    QStringList entries;
    // Entries and sources share one order, which lets the combo's index be used directly on the
    // captured copy of sources below.
    for (const ShoppingList& list : sources)
        entries.append(list.name);
    AppDialog* dialog = importDialog(QStringLiteral("Combine lists"), QStringLiteral("combineListsDialog"), screen);
    auto* body = new PickerBody(QStringLiteral("Source list"), QStringLiteral("Select a list to merge in"), entries, false, dialog);
    body->showMessage(QStringLiteral("Select a source list above."));
    dialog->setBody(body);
    cancelButton(dialog);
    QPushButton* add = addButton(dialog);
    setAddLabel(add, 0);
    QObject::connect(body->combo(), &QComboBox::currentIndexChanged, body,
        [body, pick, add = QPointer<QPushButton>(add), services, sources](int index) {
            // The combo can report -1 when no entry is current, so the index is tested before it
            // is used on the vector.
            if (index < 0 || index >= int(sources.size()))
                return;
            runInBackground(loadCombineSource(body, pick, add, services, sources[size_t(index)].id),
                QStringLiteral("CombineListsDialog.load"));
        });
    connectAdd(dialog, add, services,
        [listId = target.id, pick, services] { return appendCombinedIn(listId, pick, services); },
        QStringLiteral("CombineListsDialog.add"));
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
}

QCoro::Task<> importFromShoppingList(ShoppingImportTarget target, ShoppingImportServices services)
{
    // All the candidates are offered here, whereas combining first narrows them with
    // combineSourceLists. The entry labels come from importSourceLabel for the same reason of
    // order as there: index for index with this vector.
    const std::vector<ShoppingList> sources = target.candidateLists;
    if (sources.empty()) {
        showBanner(services,
            target.isList() ? QStringLiteral("No other shopping lists found to import from.")
                            : QStringLiteral("No shopping lists found to import from."));
        co_return;
    }
    QStringList entries;
    for (const ShoppingList& list : sources)
        entries.append(importSourceLabel(list));
    AppDialog* dialog = importDialog(
        QStringLiteral("Import from shopping list"), QStringLiteral("importFromListDialog"), target.context.screen);
    auto* body = new PickerBody(QStringLiteral("Shopping list"), QStringLiteral("Select a list"), entries, true, dialog);
    body->showMessage(QStringLiteral("Select a list above to choose items to import."));
    dialog->setBody(body);
    cancelButton(dialog);
    QPushButton* add = addButton(dialog);
    setAddLabel(add, 0);
    // The pick is shared by the rows, the select buttons, the loader and the Add button. Owning it
    // jointly lets a read that is still pending finish without harm after the dialog has closed.
    auto pick = std::make_shared<NamePick>();
    connectSelectButtons(body, pick, add);
    QObject::connect(body->combo(), &QComboBox::currentIndexChanged, body,
        [body, pick, add = QPointer<QPushButton>(add), services, sources](int index) {
            if (index < 0 || index >= int(sources.size()))
                return;
            runInBackground(loadSourceList(body, pick, add, services, sources[size_t(index)].id),
                QStringLiteral("ImportFromListDialog.load"));
        });
    connectAdd(dialog, add, services, [target, pick, services] { return addNamesIn(target, pick, services); },
        QStringLiteral("ImportFromListDialog.add"));
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
}

QCoro::Task<> importFromProductGroup(ShoppingImportTarget target, ShoppingImportServices services)
{
    // The groups already hold their items in memory, so this dialog reads nothing on a choice and
    // needs neither the spinner nor the numbering of reads that the list dialog uses.
    const std::vector<ProductGroup> groups = target.context.groups;
    if (groups.empty()) {
        showBanner(services, QStringLiteral("No product groups found. Visit Product Groups to set them up."));
        co_return;
    }
    QStringList entries;
    for (const ProductGroup& group : groups)
        entries.append(group.name);
    AppDialog* dialog = importDialog(
        QStringLiteral("Import from product group"), QStringLiteral("importFromGroupDialog"), target.context.screen);
    auto* body = new PickerBody(QStringLiteral("Product group"), QStringLiteral("Select a group"), entries, true, dialog);
    body->showMessage(target.isList() ? QStringLiteral("Select a group above to choose items to add.")
                                      : QStringLiteral("Select a group above to choose items to import."));
    dialog->setBody(body);
    cancelButton(dialog);
    QPushButton* add = addButton(dialog);
    setAddLabel(add, 0);
    auto pick = std::make_shared<NamePick>();
    connectSelectButtons(body, pick, add);
    QObject::connect(body->combo(), &QComboBox::currentIndexChanged, body, [body, pick, add, groups](int index) {
        if (index < 0 || index >= int(groups.size()))
            return;
        // The three fields change together before the draw: new names, no subtitles and no
        // leftover choices from the group shown before. A group without items gives an empty row
        // page with Add disabled.
        pick->shown = groups[size_t(index)].items;
        pick->subtitles.clear();
        pick->chosen.clear();
        drawNameRows(body, pick, add);
    });
    connectAdd(dialog, add, services, [target, pick, services] { return addNamesIn(target, pick, services); },
        QStringLiteral("ImportFromGroupDialog.add"));
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
}

} // namespace orvello
