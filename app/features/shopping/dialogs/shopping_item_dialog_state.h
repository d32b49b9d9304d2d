#pragma once

#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/shared/utils/image_picker.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// Which kind of container the dialog's item lives in.
enum class ShoppingItemHolder { list, shoppingTemplate };

// The outside calls of the item dialogs, so tests can record them or make
// one fail. forList and forTemplate wire the repositories of a context; the
// container's id is passed on every call.
struct ShoppingItemDialogServices {
    std::function<QCoro::Task<QString>(QString containerId, ShoppingItemFields fields)> addItem;
    std::function<QCoro::Task<>(QString containerId, QString itemId, ShoppingItemFields fields)> updateItem;
    std::function<QCoro::Task<>(QString itemId, QString containerId, bool wasTicked)> deleteItem;
    std::function<QCoro::Task<QString>(
        QByteArray bytes, QString itemId, QString containerId, std::optional<QString> existingImageUrl)>
        uploadImage;
    std::function<QCoro::Task<>(QString imageUrl, QString itemId, QString containerId)> removeImage;
    std::function<QCoro::Task<>(QString groupId, QString name)> addItemToGroup;
    std::function<QCoro::Task<>(QString groupId, QString name)> removeItemFromGroup;
    std::function<QCoro::Task<std::vector<ProductGroup>>()> getMyGroups;
    std::function<QCoro::Task<>(ProductGroupRepository::ItemCategorySync request)> syncItemCategory;
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* parent, ImageSource source)> pickImage;
    // A short banner in the window's banner area.
    std::function<void(const QString& text)> banner;

    static ShoppingItemDialogServices forList(ShoppingRepository repository, ProductGroupRepository productGroups);
    static ShoppingItemDialogServices forTemplate(ShoppingRepository repository, ProductGroupRepository productGroups);
};

// What the hand-on of one category change sends, or nothing for a personal
// list or a household whose members could not be read.
std::optional<ProductGroupRepository::ItemCategorySync> householdCategorySync(const ShoppingItemDialogContext& context,
    std::optional<QString> addToGroupName, QString itemName, std::optional<QString> removeFromGroupName);

// A list item or a template item, as the edit dialog needs it.
struct ShoppingDialogItem {
    QString id;
    QString name;
    std::optional<qint64> itemCount;
    std::optional<double> size;
    std::optional<QString> sizeUnit;
    std::optional<QString> notes;
    std::optional<QString> barcode;
    std::optional<QString> imageUrl;
    bool ticked = false;

    static ShoppingDialogItem of(const ShoppingListItem& item);
    static ShoppingDialogItem of(const ShoppingTemplateItem& item);
};

// The half both dialogs share: the texts, the quantity, the category, the
// photo and the saving flag.
class ShoppingItemDialogState : public QObject {
    Q_OBJECT
public:
    ShoppingItemDialogState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
        ShoppingItemDialogServices services, QObject* parent);

    ShoppingItemHolder holder() const { return holder_; }
    const ShoppingItemDialogContext& context() const { return context_; }

    const QString& name() const { return name_; }
    // Every change of the name field; recomputes the suggestions.
    void setName(const QString& text);
    const QString& notes() const { return notes_; }
    void setNotes(const QString& text) { notes_ = text; }
    const QString& barcode() const { return barcode_; }
    void setBarcode(const QString& text) { barcode_ = text; }
    const ShoppingItemQty& quantity() const { return quantity_; }
    // As the quantity field reports it; nothing is redrawn.
    void setQuantity(const ShoppingItemQty& quantity) { quantity_ = quantity; }

    const std::vector<ShoppingSuggestion>& suggestions() const { return suggestions_; }
    // The list screen's add dialog marks where each name came from.
    bool marksSuggestionSources() const { return marksSources_; }
    // The field takes the name and the suggestions go; an add dialog
    // without a category takes the name's group.
    void chooseSuggestion(int index);

    const std::optional<ProductGroup>& group() const { return group_; }
    void setGroup(std::optional<ProductGroup> group);

    const std::optional<QByteArray>& pickedPhoto() const { return photo_; }
    // A cancelled pick changes nothing.
    QCoro::Task<> pickPhoto(QWidget* parent, ImageSource source);
    // "Remove image".
    virtual void removePhoto();
    virtual bool hasPhoto() const { return photo_.has_value(); }

    bool saving() const { return saving_; }
    // Why the last press failed (also shown as a banner).
    const QString& error() const { return error_; }

signals:
    // The suggestions, the name (after a choice), the group or the photo
    // changed: the view redraws those parts.
    void suggestionsChanged();
    void nameReplaced();
    void groupChanged();
    void photoChanged();
    void savingChanged();

protected:
    virtual void takePhoto(QByteArray bytes);
    void setSaving(bool saving);
    void fail(const QString& prefix, const std::exception_ptr& failure, QStringView where);
    ShoppingItemFields fields(const QString& trimmedName) const;
    // The hand-on and the group reload that follow a category change on the
    // list screen, after the dialog closed.
    void scheduleGroupFollowUp(std::optional<QString> addTo, QString itemName, std::optional<QString> removeFrom) const;

    ShoppingItemHolder holder_;
    ShoppingItemDialogContext context_;
    ShoppingItemDialogServices services_;
    bool hadScreen_ = false;
    bool marksSources_ = false;
    bool addsGroupOnChoice_ = true;
    QString name_;
    QString notes_;
    QString barcode_;
    ShoppingItemQty quantity_;
    std::vector<ShoppingSuggestion> suggestions_;
    std::optional<ProductGroup> group_;
    std::optional<QByteArray> photo_;
    bool saving_ = false;
    QString error_;
};

class AddShoppingItemState : public ShoppingItemDialogState {
    Q_OBJECT
public:
    AddShoppingItemState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
        ShoppingItemDialogServices services, QObject* parent = nullptr);

    enum class Result { nothingToDo, failed, added };
    // Writes the item, then its photo, then its category. Each step is done
    // once: after a failure a second press retries only what is still
    // missing for the item already written, so it never makes a second one.
    QCoro::Task<Result> add();
    const std::optional<QString>& writtenId() const { return writtenId_; }

protected:
    void takePhoto(QByteArray bytes) override;

private:
    std::optional<QString> writtenId_;
    QString writtenName_;
    // The photo as uploaded (its address, and whether a later pick replaced it).
    std::optional<QString> uploadedUrl_;
    bool photoUploaded_ = false;
    std::optional<QString> groupWrittenId_;
};

class EditShoppingItemState : public ShoppingItemDialogState {
    Q_OBJECT
public:
    EditShoppingItemState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
        ShoppingItemDialogServices services, ShoppingDialogItem item, QObject* parent = nullptr);

    const ShoppingDialogItem& item() const { return item_; }
    const std::optional<ProductGroup>& initialGroup() const { return initialGroup_; }
    bool groupChanged() const;
    // The stored photo shows until "Remove image" hides it or a pick
    // replaces it.
    bool showsStoredPhoto() const { return item_.imageUrl && !removeStored_ && !photo_; }
    bool removesStoredPhoto() const { return removeStored_; }
    void removePhoto() override;
    bool hasPhoto() const override { return photo_.has_value() || showsStoredPhoto(); }

    enum class Result { nothingToDo, failed, saved };
    // Writes the fields, the photo and the category; a failure is a banner
    // and the dialog stays usable. A photo step that succeeded is not
    // repeated by a second press.
    QCoro::Task<Result> save();

protected:
    void takePhoto(QByteArray bytes) override;

private:
    ShoppingDialogItem item_;
    std::optional<ProductGroup> initialGroup_;
    bool removeStored_ = false;
    bool photoDone_ = false;
};

// The template screen's step after an edit that changed the category: the
// groups are read again for the screen, then a banner names the change.
QCoro::Task<> finishTemplateCategoryChange(ShoppingItemDialogContext context, ShoppingItemDialogServices services,
    std::optional<QString> initialGroupName, std::optional<QString> currentGroupName);

// The dialogs on given services (the declared ones use the standard services).
QCoro::Task<> showAddListItemDialog(ShoppingItemDialogContext context, ShoppingItemDialogServices services);
QCoro::Task<> showEditListItemDialog(
    ShoppingItemDialogContext context, ShoppingListItem item, ShoppingItemDialogServices services);
QCoro::Task<> showDeleteListItemDialog(
    ShoppingItemDialogContext context, ShoppingListItem item, ShoppingItemDialogServices services);
QCoro::Task<> showAddTemplateItemDialog(ShoppingItemDialogContext context, ShoppingItemDialogServices services);
QCoro::Task<> showEditTemplateItemDialog(
    ShoppingItemDialogContext context, ShoppingTemplateItem item, ShoppingItemDialogServices services);
QCoro::Task<> showDeleteTemplateItemDialog(
    ShoppingItemDialogContext context, ShoppingTemplateItem item, ShoppingItemDialogServices services);

} // namespace orvello
