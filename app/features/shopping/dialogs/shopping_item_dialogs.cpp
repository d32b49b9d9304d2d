/*
 * Builds the add, edit, delete and category dialogs for shopping items on lists and templates,
 * plus the name matching behind their suggestions. A form writes what the person enters into a
 * state object and redraws its parts when that state signals a change. The primary button starts a
 * background task that runs the state's add or save and closes the dialog only on success. Form
 * and state are children of the dialog, so the tasks that use them after a wait hold QPointers and
 * check them first. The entry points without services build the standard ones and call their
 * counterparts that take them.
 */
#include "app/features/shopping/dialogs/shopping_item_dialogs.h"

#include "app/features/shopping/dialogs/shopping_item_dialog_state.h"
#include "app/features/shopping/widgets/item_quantity_field.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace orvello {

// ---- the shared rules ----

std::optional<ProductGroup> findShoppingGroup(const std::vector<ProductGroup>& groups, const QString& name)
{
    // The whole name must match, ignoring case: "milk" finds a group holding "Milk" but not one
    // holding only "Oat milk". If several groups hold the name, the first in the given order wins.
    const QString wanted = name.toLower();
    for (const ProductGroup& group : groups) {
        for (const QString& item : group.items) {
            if (item.toLower() == wanted)
                return group;
        }
    }
    return std::nullopt;
}

// Matches a substring at any position, ignoring case, with template names ahead of group names.
// For the query "mi", templates {"Milk"} and group names {"milk", "Mint"} give "Milk" as a
// template and "Mint" as a group item; the second "milk" is dropped.
std::vector<ShoppingSuggestion> buildShoppingSuggestions(
    const QString& query, const QStringList& templateNames, const QStringList& groupItemNames)
{
    std::vector<ShoppingSuggestion> out;
    if (query.isEmpty())
        return out;
    const QString needle = query.toLower();
    // Lower-case names already listed, shared by both walks, so a template name hides the same
    // name from the groups and a name repeated in one list shows once.
    QSet<QString> taken;
    const auto walk = [&](const QStringList& names, bool isTemplate) {
        for (const QString& name : names) {
            // The cap of six counts both sources together and is tested before each name. Six
            // template matches therefore leave no room for a group name.
            if (static_cast<int>(out.size()) >= 6)
                return;
            const QString lower = name.toLower();
            if (!lower.contains(needle) || taken.contains(lower))
                continue;
            taken.insert(lower);
            // The name keeps its original spelling; the lower-case form serves only for comparing.
            out.push_back({isTemplate, name});
        }
    };
    // Order matters here: the walk that runs first gets the places under the cap and wins a name
    // found in both lists.
    walk(templateNames, true);
    walk(groupItemNames, false);
    return out;
}

// Unlike buildShoppingSuggestions, this keeps repeats: "Milk" and "milk" would both be listed, and
// both count towards the six.
QStringList buildGroupNameSuggestions(const QString& query, const QStringList& groupItemNames)
{
    QStringList out;
    // Every string contains the empty string, so without this test an empty field would suggest
    // the first six names.
    if (query.isEmpty())
        return out;
    const QString needle = query.toLower();
    for (const QString& name : groupItemNames) {
        if (out.size() >= 6)
            break;
        if (name.toLower().contains(needle))
            out.append(name);
    }
    return out;
}

QCoro::Task<> syncShoppingCategoryToHousehold(const ShoppingItemDialogContext& context,
    std::optional<QString> addToGroupName, QString itemName, std::optional<QString> removeFromGroupName)
{
    // Taken before the first wait: the caller's context may be gone after it.
    std::optional<ProductGroupRepository::ItemCategorySync> request = householdCategorySync(
        context, std::move(addToGroupName), std::move(itemName), std::move(removeFromGroupName));
    // Copied into this coroutine, so the repository object the call runs on lives until the wait
    // is over.
    const ProductGroupRepository productGroups = context.productGroups;
    // No request means there is nobody to hand the change on to, so the task ends without calling
    // the repository.
    if (!request)
        co_return;
    QCoro::Task<> pending = productGroups.syncItemCategoryAcrossMembers(*request);
    co_await std::move(pending);
}

namespace {

// Takes 0xAARRGGBB. fromRgba keeps the alpha byte, which the plain QColor constructor for such a
// value ignores; the colours below all use FF, fully opaque.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

const QColor kPinAmber = argb(0xFFFFA000);
const QColor kHistoryGrey = argb(0xFF9E9E9E);
const QColor kUnassignedOrange = argb(0xFFE65100);
const QColor kUnassignedGround = argb(0xFFFFF3E0);
const QColor kPlaceholderGrey = argb(0xFFEEEEEE);
constexpr int kPreviewSide = 72;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// Gives a square thumbnail, or a null pixmap when the bytes are not a readable image. refreshPhoto
// turns a null pixmap into the placeholder.
QPixmap previewOf(const QByteArray& bytes)
{
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes))
        return {};
    // Expanding scales until the shorter side is 72, then the copy cuts the overhang at the right
    // or bottom. A 200 x 100 picture becomes 144 x 72, and its left 72 columns are kept.
    return pixmap.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
        .copy(0, 0, kPreviewSide, kPreviewSide);
}

// The form both dialogs share. The fields keep their own text while the
// person types; the state's name goes back into the field only when a
// suggestion replaced it.
class ShoppingItemForm : public QWidget {
public:
    // The suggestions, the category and the photo are each connected to the state and then filled
    // once by their refresh method, because the signals report only later changes. edit_ is null
    // in an add dialog, which is how the photo code knows that there is no stored picture.
    ShoppingItemForm(ShoppingItemDialogState* state, QWidget* parent)
        : QWidget(parent)
        , state_(state)
        , edit_(qobject_cast<EditShoppingItemState*>(state))
    {
        setObjectName(QStringLiteral("shoppingItemForm"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        column->addWidget(fieldLabel(QStringLiteral("Item name *"), this));
        name_ = new QLineEdit(state_->name(), this);
        name_->setObjectName(QStringLiteral("itemNameField"));
        name_->setAccessibleName(QStringLiteral("Item name *"));
        // textChanged also fires when code sets the text. The flag lets only the person's own
        // typing reach the state; otherwise a chosen suggestion would come back as a new query.
        connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!applying_)
                state_->setName(text);
        });
        column->addWidget(name_);

        suggestions_ = new QListWidget(this);
        suggestions_->setObjectName(QStringLiteral("itemSuggestions"));
        suggestions_->setMaximumHeight(180);
        suggestions_->setUniformItemSizes(true);
        suggestions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // The row number is read now because the item itself may be deleted before the timer
            // runs. The form is the timer's context, so a choice still pending when the form goes
            // away is dropped.
            const int row = suggestions_->row(item);
            // Deferred: choosing clears the list whose click this is.
            QTimer::singleShot(0, this, [this, row] { state_->chooseSuggestion(row); });
        });
        column->addWidget(suggestions_);
        connect(state_, &ShoppingItemDialogState::suggestionsChanged, this, &ShoppingItemForm::refreshSuggestions);
        connect(state_, &ShoppingItemDialogState::nameReplaced, this, [this] {
            // setText emits textChanged before it returns, so the flag has to be up around exactly
            // this call.
            applying_ = true;
            name_->setText(state_->name());
            applying_ = false;
        });
        refreshSuggestions();

        // The quantity is read from the state once, to fill the field. After that it flows only
        // from the field to the state, so a quantity set on the state elsewhere would not show
        // here.
        const ShoppingItemQty& qty = state_->quantity();
        quantity_ = new ItemQuantityField(qty.itemCount, qty.size, qty.sizeUnit, this);
        quantity_->setObjectName(QStringLiteral("itemQuantityField"));
        connect(quantity_, &ItemQuantityField::quantityChanged, this,
            [this](const ShoppingItemQty& value) { state_->setQuantity(value); });
        column->addWidget(quantity_);

        notes_ = new QLineEdit(state_->notes(), this);
        notes_->setObjectName(QStringLiteral("itemNotesField"));
        notes_->setPlaceholderText(QStringLiteral("Notes (optional)"));
        notes_->setAccessibleName(QStringLiteral("Notes (optional)"));
        connect(notes_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->setNotes(text); });
        column->addWidget(notes_);

        barcode_ = new QLineEdit(state_->barcode(), this);
        barcode_->setObjectName(QStringLiteral("itemBarcodeField"));
        barcode_->setPlaceholderText(QStringLiteral("Barcode / ISBN (optional)"));
        barcode_->setAccessibleName(QStringLiteral("Barcode / ISBN (optional)"));
        // Only a hint for on-screen keyboards. Letters from a hardware keyboard or a paste are
        // still accepted and reach the state as typed.
        barcode_->setInputMethodHints(Qt::ImhDigitsOnly);
        barcode_->addAction(icon(QStringLiteral("qr_code"), kHistoryGrey), QLineEdit::LeadingPosition);
        connect(barcode_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->setBarcode(text); });
        column->addWidget(barcode_);

        auto* categoryRow = new QHBoxLayout;
        categoryRow->setSpacing(4);
        category_ = new QPushButton(this);
        category_->setObjectName(QStringLiteral("categoryChip"));
        category_->setCursor(Qt::PointingHandCursor);
        category_->setLayoutDirection(Qt::LeftToRight);
        // A click handler cannot wait for the picker, so the choice runs as a background task that
        // applies its own result.
        connect(category_, &QPushButton::clicked, this, [this] {
            runInBackground(pickCategory(), QStringLiteral("ShoppingItemForm.pickCategory"));
        });
        categoryRow->addWidget(category_);
        clearCategory_ = new QToolButton(this);
        clearCategory_->setObjectName(QStringLiteral("clearCategoryButton"));
        clearCategory_->setIcon(icon(QStringLiteral("close")));
        clearCategory_->setToolTip(QStringLiteral("Remove category"));
        clearCategory_->setAccessibleName(QStringLiteral("Remove category"));
        clearCategory_->setAutoRaise(true);
        connect(clearCategory_, &QToolButton::clicked, this, [this] { state_->setGroup(std::nullopt); });
        categoryRow->addWidget(clearCategory_);
        categoryRow->addStretch(1);
        column->addLayout(categoryRow);
        connect(state_, &ShoppingItemDialogState::groupChanged, this, &ShoppingItemForm::refreshCategory);
        refreshCategory();

        column->addWidget(new Divider(this));

        auto* photoRow = new QHBoxLayout;
        photoRow->setSpacing(12);
        preview_ = new QLabel(this);
        preview_->setObjectName(QStringLiteral("photoPreview"));
        preview_->setFixedSize(kPreviewSide, kPreviewSide);
        preview_->setAlignment(Qt::AlignCenter);
        photoRow->addWidget(preview_, 0, Qt::AlignTop);
        auto* photoButtons = new QVBoxLayout;
        auto* sources = new QHBoxLayout;
        camera_ = new QPushButton(icon(QStringLiteral("photo_camera")), QStringLiteral("Camera"), this);
        camera_->setObjectName(QStringLiteral("cameraButton"));
        setButtonVariant(camera_, ButtonVariant::outlined);
        // Asked once, while the form is built. A camera connected later is usable only from the
        // next dialog.
        camera_->setEnabled(cameraAvailable());
        connect(camera_, &QPushButton::clicked, this, [this] { pick(ImageSource::camera); });
        sources->addWidget(camera_);
        auto* gallery = new QPushButton(icon(QStringLiteral("photo_library")), QStringLiteral("Gallery"), this);
        gallery->setObjectName(QStringLiteral("galleryButton"));
        setButtonVariant(gallery, ButtonVariant::outlined);
        connect(gallery, &QPushButton::clicked, this, [this] { pick(ImageSource::gallery); });
        sources->addWidget(gallery);
        photoButtons->addLayout(sources);
        removePhoto_ = new QPushButton(icon(QStringLiteral("delete")), QStringLiteral("Remove image"), this);
        removePhoto_->setObjectName(QStringLiteral("removeImageButton"));
        setButtonVariant(removePhoto_, ButtonVariant::destructiveText);
        // removePhoto is virtual, so this one button serves both dialogs: the edit state's
        // override also deals with the stored picture.
        connect(removePhoto_, &QPushButton::clicked, this, [this] { state_->removePhoto(); });
        photoButtons->addWidget(removePhoto_, 0, Qt::AlignLeft);
        photoButtons->addStretch(1);
        photoRow->addLayout(photoButtons, 1);
        column->addLayout(photoRow);
        connect(state_, &ShoppingItemDialogState::photoChanged, this, &ShoppingItemForm::refreshPhoto);
        refreshPhoto();
        // The stored picture loads behind the open form. Until it arrives stored_ is null, so the
        // placeholder shows.
        if (edit_ && edit_->item().imageUrl)
            runInBackground(loadStoredPhoto(*edit_->item().imageUrl), QStringLiteral("ShoppingItemForm.loadStoredPhoto"));
    }

    QLineEdit* nameField() const { return name_; }

private:
    // Rows must stay in the order of the state's suggestions, because a click hands its row number
    // to chooseSuggestion as the index. Sorting or filtering rows here would choose the wrong
    // name.
    void refreshSuggestions()
    {
        suggestions_->clear();
        for (const ShoppingSuggestion& suggestion : state_->suggestions()) {
            auto* row = new QListWidgetItem(suggestion.name, suggestions_);
            if (state_->marksSuggestionSources()) {
                row->setIcon(suggestion.isTemplate ? icon(QStringLiteral("push_pin"), kPinAmber)
                                                   : icon(QStringLiteral("history"), kHistoryGrey));
                row->setData(Qt::UserRole, suggestion.isTemplate);
            }
        }
        suggestions_->setVisible(!state_->suggestions().empty());
        // As tall as its rows, up to the cap; beyond it the list scrolls.
        const int rows = suggestions_->count();
        // Uniform item sizes let the first row stand for the rest. Without rows sizeHintForRow
        // would give -1, hence the 0. With a frame of 1, three rows of 20 give 60 + 2 + 2 = 64,
        // while six rows of 30 give 184 and are held at 180.
        const int rowHeight = rows > 0 ? suggestions_->sizeHintForRow(0) : 0;
        suggestions_->setFixedHeight(std::min(180, rows * rowHeight + 2 * suggestions_->frameWidth() + 2));
    }

    void refreshCategory()
    {
        // Called at the start and on each groupChanged. Both branches set icon, text and style, so
        // nothing of the previous look remains when a category is assigned or cleared.
        const std::optional<ProductGroup>& group = state_->group();
        const AppTheme& theme = AppThemes::current();
        if (group) {
            category_->setIcon(icon(QStringLiteral("label"), theme.colors.primary));
            // A button reads "&" as a shortcut mark: "Dairy & Eggs" would lose it.
            QString shown = group->name;
            shown.replace(u'&', QStringLiteral("&&"));
            category_->setText(shown + QStringLiteral("  ✎"));
            category_->setStyleSheet(
                QStringLiteral("QPushButton#categoryChip { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 8px; padding: 6px 12px; }")
                    .arg(cssColor(theme.colors.surfaceContainerHigh), cssColor(theme.colors.onSurface),
                        cssColor(theme.colors.outlineVariant)));
        } else {
            category_->setIcon(icon(QStringLiteral("help_outline"), kUnassignedOrange));
            category_->setText(QStringLiteral("Tap to assign category  ✎"));
            // %2 is used twice, so the border takes the text colour; the assigned look above
            // passes a third colour for its border.
            category_->setStyleSheet(
                QStringLiteral("QPushButton#categoryChip { background: %1; color: %2; border: 1px solid %2;"
                               " border-radius: 8px; padding: 6px 12px; }")
                    .arg(cssColor(kUnassignedGround), cssColor(kUnassignedOrange)));
        }
        category_->setProperty("groupId", group ? group->id : QString());
        clearCategory_->setVisible(group.has_value());
    }

    void refreshPhoto()
    {
        // A picked photo comes before the stored one. showsStoredPhoto is already false once the
        // stored photo was removed or replaced, so stored_ may stay filled without being shown.
        QPixmap shown;
        if (state_->pickedPhoto())
            shown = previewOf(*state_->pickedPhoto());
        else if (edit_ && edit_->showsStoredPhoto())
            shown = stored_;
        if (shown.isNull()) {
            preview_->setPixmap(icon(QStringLiteral("image"), kHistoryGrey).pixmap(32, 32));
            preview_->setStyleSheet(
                QStringLiteral("QLabel#photoPreview { background: %1; border-radius: 8px; }").arg(cssColor(kPlaceholderGrey)));
            preview_->setProperty("showing", QStringLiteral("placeholder"));
        } else {
            preview_->setPixmap(shown);
            preview_->setStyleSheet(QString());
            // Reached only with a picture to show, so without a picked photo it must be the stored
            // one.
            preview_->setProperty("showing", state_->pickedPhoto() ? QStringLiteral("picked") : QStringLiteral("stored"));
        }
        // Goes by the state and not by the pixmap: a stored photo that is still loading, or a
        // picked one that cannot be drawn, can be removed while the placeholder is showing.
        removePhoto_->setVisible(state_->hasPhoto());
    }

    void pick(ImageSource source)
    {
        runInBackground(state_->pickPhoto(this, source), QStringLiteral("ShoppingItemForm.pick"));
    }

    QCoro::Task<> pickCategory()
    {
        // The form can be deleted while the picker is open; the pointer then reads as null and the
        // choice is dropped.
        QPointer<ShoppingItemForm> self(this);
        // Taken when the picker opens, so a change to the context's groups during the wait does
        // not affect the rows on offer.
        const std::vector<ProductGroup> groups = state_->context().groups;
        const std::optional<ProductGroup> current = state_->group();
        QCoro::Task<std::optional<ProductGroup>> pending = pickShoppingCategory(this, groups, current);
        const std::optional<ProductGroup> chosen = co_await std::move(pending);
        // No choice means the picker was dismissed, which keeps the current category. Clearing it
        // is left to the button beside the chip.
        if (!self || !chosen)
            co_return;
        state_->setGroup(chosen);
    }

    // The address is taken by value, so the coroutine has its own copy and does not depend on the
    // state's item during the load.
    QCoro::Task<> loadStoredPhoto(QString url)
    {
        QPointer<ShoppingItemForm> self(this);
        // A copy held by this coroutine, so the load does not run on an object inside a state that
        // may be deleted meanwhile.
        const ShoppingRepository repository = state_->context().repository;
        QCoro::Task<std::optional<QByteArray>> pending = repository.loadItemImage(url);
        const std::optional<QByteArray> bytes = co_await std::move(pending);
        // A picture that could not be had leaves the placeholder in place, with no message from
        // here.
        if (!self || !bytes)
            co_return;
        stored_ = previewOf(*bytes);
        // Draws through refreshPhoto instead of setting the preview directly, so a photo picked or
        // removed during the load is not covered by the late arrival.
        refreshPhoto();
    }

    // Not owned. The dialog functions create the state as a child of the same dialog as this form.
    ShoppingItemDialogState* state_;
    // The same object as state_ seen as an edit state, or null in an add dialog; test it before
    // use.
    EditShoppingItemState* edit_;
    // True only while the nameReplaced handler puts the state's name into the field.
    bool applying_ = false;
    QLineEdit* name_ = nullptr;
    QListWidget* suggestions_ = nullptr;
    ItemQuantityField* quantity_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QLineEdit* barcode_ = nullptr;
    QPushButton* category_ = nullptr;
    QToolButton* clearCategory_ = nullptr;
    QLabel* preview_ = nullptr;
    QPushButton* camera_ = nullptr;
    QPushButton* removePhoto_ = nullptr;
    // The thumbnail of the stored photo, already cut to size. Null until loadStoredPhoto finishes,
    // and kept when the photo is hidden.
    QPixmap stored_;
};

// The primary button with its small spinner; `busyText` empty keeps the
// label while saving.
QPushButton* primaryButton(AppDialog* dialog, ShoppingItemDialogState* state, const QString& text,
    const QString& busyText, const QString& objectName)
{
    // The button gets no action here. The callers connect its click, so that a press starts the
    // work and the dialog closes only once that has succeeded.
    QPushButton* button = dialog->addButton(text, ButtonVariant::filled, {});
    button->setObjectName(objectName);
    auto* spinner = new Spinner(button, 14);
    spinner->setObjectName(QStringLiteral("savingSpinner"));
    spinner->setColor(Qt::white);
    spinner->hide();
    // The pointers are guarded because the slot lives in the state's connection and does not keep
    // the widgets alive. The texts are copied, as the arguments are gone by the time it runs.
    const auto refresh = [button = QPointer<QPushButton>(button), spinner = QPointer<Spinner>(spinner),
                             state = QPointer<ShoppingItemDialogState>(state), text, busyText] {
        if (!button || !spinner || !state)
            return;
        const bool saving = state->saving();
        button->setEnabled(!saving);
        // Without a busy text the button is still disabled during the save; only its label stays
        // and the spinner remains hidden.
        if (busyText.isEmpty()) {
            spinner->hide();
            return;
        }
        // The leading spaces make room for the spinner, which sits 10 pixels from the left edge.
        // On a button 36 high, a spinner 14 high gets y = (36 - 14) / 2 = 11, the vertical middle.
        button->setText(saving ? QStringLiteral("     ") + busyText : text);
        spinner->move(10, (button->height() - spinner->height()) / 2);
        spinner->setVisible(saving);
    };
    QObject::connect(state, &ShoppingItemDialogState::savingChanged, button, refresh);
    return button;
}

AppDialog* itemDialog(const QString& title, const QString& objectName, QWidget* parent)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(440);
    return dialog;
}

// Takes guarded pointers because the person can close the dialog while the write is under way.
QCoro::Task<> runAdd(QPointer<AppDialog> dialog, QPointer<AddShoppingItemState> state)
{
    if (!dialog || !state)
        co_return;
    QCoro::Task<AddShoppingItemState::Result> pending = state->add();
    const AddShoppingItemState::Result result = co_await std::move(pending);
    // After nothingToDo or failed the dialog stays open with its entries, so the person can
    // correct them and press again.
    if (dialog && result == AddShoppingItemState::Result::added)
        dialog->finishWith(true);
}

QCoro::Task<> showAddDialog(ShoppingItemHolder holder, ShoppingItemDialogContext context,
    ShoppingItemDialogServices services)
{
    // Read before the context is moved into the state below; afterwards the moved-from context
    // could no longer be relied on for it.
    QWidget* parent = context.screen.data();
    AppDialog* dialog = itemDialog(QStringLiteral("Add item"), QStringLiteral("addShoppingItemDialog"), parent);
    // The dialog owns the state, so both go together and the state needs no deletion of its own.
    auto* state = new AddShoppingItemState(holder, std::move(context), std::move(services), dialog);
    auto* form = new ShoppingItemForm(state, dialog);
    dialog->setBody(form);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* add = primaryButton(dialog, state, QStringLiteral("Add"), QStringLiteral("Adding…"),
        QStringLiteral("addButton"));
    QObject::connect(add, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<AddShoppingItemState>(state)] {
            runInBackground(runAdd(d, s), QStringLiteral("ShoppingItemDialog.add"));
        });
    // Return goes through click(), which does nothing on a disabled button. Pressing it again
    // during a save therefore cannot start a second add.
    QObject::connect(form->nameField(), &QLineEdit::returnPressed, add, &QPushButton::click);
    form->nameField()->setFocus();
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    // The dialog's result is dropped: when it closes with true, the item has already been written
    // by runAdd.
    static_cast<void>(co_await std::move(shown));
}

// Yields whether the item was saved, and the category change when there was one.
struct EditOutcome {
    // Stays false after a cancel, and the other fields then keep their defaults too.
    bool saved = false;
    bool groupChanged = false;
    // Names and not groups, empty when the item had no category. They are copies, so they outlive
    // the state they come from.
    std::optional<QString> initialGroupName;
    std::optional<QString> currentGroupName;
};

QCoro::Task<EditOutcome> showEditDialog(ShoppingItemHolder holder, ShoppingItemDialogContext context,
    ShoppingItemDialogServices services, ShoppingDialogItem item)
{
    QWidget* parent = context.screen.data();
    AppDialog* dialog = itemDialog(QStringLiteral("Edit item"), QStringLiteral("editShoppingItemDialog"), parent);
    auto* state = new EditShoppingItemState(holder, std::move(context), std::move(services), std::move(item), dialog);
    QPointer<EditShoppingItemState> guard(state);
    auto* form = new ShoppingItemForm(state, dialog);
    dialog->setBody(form);
    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Only a list shows "Saving…" with the spinner. A template passes an empty text, so its button
    // is just disabled.
    const QString busy = holder == ShoppingItemHolder::list ? QStringLiteral("Saving…") : QString();
    QPushButton* save = primaryButton(dialog, state, QStringLiteral("Save"), busy, QStringLiteral("saveButton"));
    // The outcome is read before the dialog (and its state) is deleted.
    auto outcome = std::make_shared<EditOutcome>();
    // The outcome is shared between the save task and this function. What the task stores can
    // therefore be read after the wait, when the state may be gone.
    QObject::connect(save, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<EditShoppingItemState>(state), outcome] {
            // The inner lambda captures nothing and takes its values as parameters. Parameters are
            // copied into the coroutine, while captures would belong to a closure that is
            // destroyed as soon as this statement ends.
            runInBackground(
                [](QPointer<AppDialog> dialog, QPointer<EditShoppingItemState> state,
                    std::shared_ptr<EditOutcome> out) -> QCoro::Task<> {
                    if (!dialog || !state)
                        co_return;
                    QCoro::Task<EditShoppingItemState::Result> pending = state->save();
                    const EditShoppingItemState::Result result = co_await std::move(pending);
                    // Any result but saved leaves the outcome untouched and the dialog open for
                    // another try.
                    if (!dialog || !state || result != EditShoppingItemState::Result::saved)
                        co_return;
                    out->saved = true;
                    out->groupChanged = state->groupChanged();
                    if (state->initialGroup())
                        out->initialGroupName = state->initialGroup()->name;
                    if (state->group())
                        out->currentGroupName = state->group()->name;
                    // Must come last: closing lets showEditDialog go on to read the outcome, so
                    // its fields have to be filled by then.
                    dialog->finishWith(true);
                }(d, s, outcome),
                QStringLiteral("ShoppingItemDialog.save"));
        });
    // The name is not typed over when editing: nothing is focused in it.
    cancel->setFocus();
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    static_cast<void>(co_await std::move(shown));
    // After a cancel this is still the default outcome, with saved false.
    EditOutcome result = *outcome;
    co_return result;
}

// Needs no state object: it asks, then deletes with a single service call. The word in `where`
// only completes the question, as in: Remove "Milk" from this list?
QCoro::Task<> showDeleteDialog(ShoppingItemDialogContext context, ShoppingItemDialogServices services,
    ShoppingDialogItem item, QString where)
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Remove item");
    options.message = QStringLiteral("Remove \"") + item.name + QStringLiteral("\" from this ") + where + u'?';
    options.confirmText = QStringLiteral("Remove");
    options.cancelText = QStringLiteral("Cancel");
    options.destructive = true;
    options.parent = context.screen.data();
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(options);
    const std::optional<bool> answer = co_await std::move(asked);
    // A question closed without an answer counts as no.
    if (!answer.value_or(false))
        co_return;
    try {
        // Thrown inside the try, so an unset service is logged and shown in the banner just like a
        // deletion that failed.
        if (!services.deleteItem)
            throw std::logic_error("shopping item dialog: service not set");
        // services, item and context are parameters held by this coroutine, so they last until the
        // deletion has finished.
        QCoro::Task<> pending = services.deleteItem(item.id, context.containerId, item.ticked);
        co_await std::move(pending);
    } catch (...) {
        // The failure ends here and is not passed on, so the caller's task completes in the same
        // way whether or not the item was removed.
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"ShoppingItemDialog.delete", failure);
        if (services.banner)
            services.banner(QStringLiteral("Error removing item: ") + log::describe(failure));
    }
}

} // namespace

// Yields the chosen group, or nothing when the dialog is dismissed. The groups are taken by value
// because the chosen index is looked up in them after the wait, and it has to mean the same group
// as when the rows were made.
QCoro::Task<std::optional<ProductGroup>> pickShoppingCategory(
    QWidget* parent, std::vector<ProductGroup> groups, std::optional<ProductGroup> current)
{
    auto* dialog = new AppDialog(QStringLiteral("Choose category"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("chooseCategoryDialog"));
    auto* rows = new QListWidget(dialog);
    rows->setObjectName(QStringLiteral("categoryRows"));
    rows->setMinimumWidth(280);
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        const ProductGroup& group = groups[static_cast<size_t>(i)];
        auto* row = new QListWidgetItem(group.name, rows);
        // The index stored here is what the dialog finishes with when the row is clicked, so it
        // must be the position in groups.
        row->setData(Qt::UserRole, i);
        // Compared by id, so the current category is still marked if its name differs from the one
        // in the list.
        if (current && current->id == group.id) {
            QFont bold = row->font();
            bold.setBold(true);
            row->setFont(bold);
            row->setData(Qt::UserRole + 1, true);
            rows->setCurrentItem(row);
        }
    }
    QObject::connect(rows, &QListWidget::itemClicked, dialog,
        [dialog](QListWidgetItem* row) { dialog->finishWith(row->data(Qt::UserRole)); });
    dialog->setBody(rows);
    QCoro::Task<std::optional<int>> shown = showAppDialog<int>(dialog);
    const std::optional<int> index = co_await std::move(shown);
    // Covers a dismissed dialog and keeps the lookup within bounds: with three groups only 0, 1
    // and 2 pass.
    if (!index || *index < 0 || *index >= static_cast<int>(groups.size()))
        co_return std::nullopt;
    ProductGroup chosen = groups[static_cast<size_t>(*index)];
    co_return chosen;
}

// ---- lists ----

QCoro::Task<> showAddListItemDialog(ShoppingItemDialogContext context, ShoppingItemDialogServices services)
{
    QCoro::Task<> shown = showAddDialog(ShoppingItemHolder::list, std::move(context), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showAddListItemDialog(ShoppingItemDialogContext context)
{
    // Built in a statement of its own. Inside the call below, the context might be moved from
    // before its repositories were read, since the order of arguments is not fixed.
    ShoppingItemDialogServices services = ShoppingItemDialogServices::forList(context.repository, context.productGroups);
    QCoro::Task<> shown = showAddListItemDialog(std::move(context), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showEditListItemDialog(
    ShoppingItemDialogContext context, ShoppingListItem item, ShoppingItemDialogServices services)
{
    // The list item is reduced to the common ShoppingDialogItem, which lets one edit dialog serve
    // lists and templates.
    QCoro::Task<EditOutcome> shown
        = showEditDialog(ShoppingItemHolder::list, std::move(context), std::move(services), ShoppingDialogItem::of(item));
    // The outcome is not needed for a list; only the template version acts on it.
    static_cast<void>(co_await std::move(shown));
}

QCoro::Task<> showEditListItemDialog(ShoppingItemDialogContext context, ShoppingListItem item)
{
    ShoppingItemDialogServices services = ShoppingItemDialogServices::forList(context.repository, context.productGroups);
    QCoro::Task<> shown = showEditListItemDialog(std::move(context), std::move(item), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showDeleteListItemDialog(
    ShoppingItemDialogContext context, ShoppingListItem item, ShoppingItemDialogServices services)
{
    // Which container is affected is decided by the services and the context's container id, not
    // by the word "list", which appears only in the question.
    QCoro::Task<> shown = showDeleteDialog(
        std::move(context), std::move(services), ShoppingDialogItem::of(item), QStringLiteral("list"));
    co_await std::move(shown);
}

QCoro::Task<> showDeleteListItemDialog(ShoppingItemDialogContext context, ShoppingListItem item)
{
    ShoppingItemDialogServices services = ShoppingItemDialogServices::forList(context.repository, context.productGroups);
    QCoro::Task<> shown = showDeleteListItemDialog(std::move(context), std::move(item), std::move(services));
    co_await std::move(shown);
}

// ---- templates ----

QCoro::Task<> showAddTemplateItemDialog(ShoppingItemDialogContext context, ShoppingItemDialogServices services)
{
    QCoro::Task<> shown = showAddDialog(ShoppingItemHolder::shoppingTemplate, std::move(context), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showAddTemplateItemDialog(ShoppingItemDialogContext context)
{
    // The services have to fit the holder: this overload goes on to the template dialog, so it
    // wires the template calls and not those of forList.
    ShoppingItemDialogServices services
        = ShoppingItemDialogServices::forTemplate(context.repository, context.productGroups);
    QCoro::Task<> shown = showAddTemplateItemDialog(std::move(context), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showEditTemplateItemDialog(
    ShoppingItemDialogContext context, ShoppingTemplateItem item, ShoppingItemDialogServices services)
{
    // Context and services are copied here, not moved, because the category step after the dialog
    // still needs them.
    QCoro::Task<EditOutcome> shown = showEditDialog(
        ShoppingItemHolder::shoppingTemplate, context, services, ShoppingDialogItem::of(item));
    const EditOutcome outcome = co_await std::move(shown);
    // Both conditions count: a cancelled dialog has saved nothing, and a save that kept the
    // category leaves no change to announce.
    if (!outcome.saved || !outcome.groupChanged)
        co_return;
    // Runs after the dialog has closed, on the names kept in the outcome. Taking an item out of
    // "Dairy" without a new category passes "Dairy" as the initial name and nothing as the current
    // one.
    QCoro::Task<> finished = finishTemplateCategoryChange(
        std::move(context), std::move(services), outcome.initialGroupName, outcome.currentGroupName);
    co_await std::move(finished);
}

QCoro::Task<> showEditTemplateItemDialog(ShoppingItemDialogContext context, ShoppingTemplateItem item)
{
    ShoppingItemDialogServices services
        = ShoppingItemDialogServices::forTemplate(context.repository, context.productGroups);
    QCoro::Task<> shown = showEditTemplateItemDialog(std::move(context), std::move(item), std::move(services));
    co_await std::move(shown);
}

QCoro::Task<> showDeleteTemplateItemDialog(
    ShoppingItemDialogContext context, ShoppingTemplateItem item, ShoppingItemDialogServices services)
{
    // Shares the question and the failure banner with the list version; only the wording and the
    // services passed in differ.
    QCoro::Task<> shown = showDeleteDialog(
        std::move(context), std::move(services), ShoppingDialogItem::of(item), QStringLiteral("template"));
    co_await std::move(shown);
}

QCoro::Task<> showDeleteTemplateItemDialog(ShoppingItemDialogContext context, ShoppingTemplateItem item)
{
    ShoppingItemDialogServices services
        = ShoppingItemDialogServices::forTemplate(context.repository, context.productGroups);
    QCoro::Task<> shown = showDeleteTemplateItemDialog(std::move(context), std::move(item), std::move(services));
    co_await std::move(shown);
}

} // namespace orvello
