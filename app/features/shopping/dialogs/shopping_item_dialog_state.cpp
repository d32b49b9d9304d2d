#include "app/features/shopping/dialogs/shopping_item_dialog_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QSet>

#include <exception>
#include <stdexcept>
#include <utility>

namespace orvello {

namespace {

constexpr int kMaxSuggestions = 6;

// Each call gets its repository by value, so a write still running after
// the dialog (and its services) went away keeps what it uses.
QCoro::Task<QString> addListItemIn(ShoppingRepository repository, QString listId, ShoppingItemFields fields)
{
    QCoro::Task<QString> pending = repository.addListItem(listId, fields);
    QString id = co_await std::move(pending);
    co_return id;
}

QCoro::Task<QString> addTemplateItemIn(ShoppingRepository repository, QString templateId, ShoppingItemFields fields)
{
    QCoro::Task<QString> pending = repository.addTemplateItem(templateId, fields);
    QString id = co_await std::move(pending);
    co_return id;
}

QCoro::Task<> updateListItemIn(ShoppingRepository repository, QString listId, QString itemId, ShoppingItemFields fields)
{
    QCoro::Task<> pending = repository.updateListItem(listId, itemId, fields);
    co_await std::move(pending);
}

QCoro::Task<> updateTemplateItemIn(
    ShoppingRepository repository, QString templateId, QString itemId, ShoppingItemFields fields)
{
    QCoro::Task<> pending = repository.updateTemplateItem(templateId, itemId, fields);
    co_await std::move(pending);
}

QCoro::Task<> deleteListItemIn(ShoppingRepository repository, QString itemId, QString listId, bool wasTicked)
{
    QCoro::Task<> pending = repository.deleteListItem(itemId, listId, wasTicked);
    co_await std::move(pending);
}

QCoro::Task<> deleteTemplateItemIn(ShoppingRepository repository, QString itemId, QString templateId)
{
    QCoro::Task<> pending = repository.deleteTemplateItem(itemId, templateId);
    co_await std::move(pending);
}

QCoro::Task<QString> uploadListImageIn(ShoppingRepository repository, QByteArray bytes, QString itemId, QString listId,
    std::optional<QString> existing)
{
    QCoro::Task<QString> pending = repository.uploadItemImage(bytes, itemId, listId, existing);
    QString url = co_await std::move(pending);
    co_return url;
}

QCoro::Task<QString> uploadTemplateImageIn(ShoppingRepository repository, QByteArray bytes, QString itemId,
    QString templateId, std::optional<QString> existing)
{
    QCoro::Task<QString> pending = repository.uploadTemplateItemImage(bytes, itemId, templateId, existing);
    QString url = co_await std::move(pending);
    co_return url;
}

QCoro::Task<> removeListImageIn(ShoppingRepository repository, QString url, QString itemId, QString listId)
{
    QCoro::Task<> pending = repository.removeItemImage(url, itemId, listId);
    co_await std::move(pending);
}

QCoro::Task<> removeTemplateImageIn(ShoppingRepository repository, QString url, QString itemId, QString templateId)
{
    QCoro::Task<> pending = repository.removeTemplateItemImage(url, itemId, templateId);
    co_await std::move(pending);
}

QCoro::Task<> addToGroupIn(ProductGroupRepository groups, QString groupId, QString name)
{
    QCoro::Task<> pending = groups.addItemToGroup(groupId, name);
    co_await std::move(pending);
}

QCoro::Task<> removeFromGroupIn(ProductGroupRepository groups, QString groupId, QString name)
{
    QCoro::Task<> pending = groups.removeItemFromGroup(groupId, name);
    co_await std::move(pending);
}

QCoro::Task<std::vector<ProductGroup>> groupsOf(ProductGroupRepository groups)
{
    QCoro::Task<std::vector<ProductGroup>> pending = groups.getMyGroups();
    std::vector<ProductGroup> result = co_await std::move(pending);
    co_return result;
}

QCoro::Task<> syncIn(ProductGroupRepository groups, ProductGroupRepository::ItemCategorySync request)
{
    QCoro::Task<> pending = groups.syncItemCategoryAcrossMembers(request);
    co_await std::move(pending);
}

QCoro::Task<std::optional<QByteArray>> pickFrom(QWidget* parent, ImageSource source)
{
    QCoro::Task<std::optional<QByteArray>> pending = pickImage(parent, source, ImagePickOptions{});
    std::optional<QByteArray> bytes = co_await std::move(pending);
    co_return bytes;
}

ShoppingItemDialogServices commonServices(ProductGroupRepository productGroups)
{
    ShoppingItemDialogServices services;
    services.addItemToGroup = [productGroups](QString groupId, QString name) {
        return addToGroupIn(productGroups, std::move(groupId), std::move(name));
    };
    services.removeItemFromGroup = [productGroups](QString groupId, QString name) {
        return removeFromGroupIn(productGroups, std::move(groupId), std::move(name));
    };
    services.getMyGroups = [productGroups] { return groupsOf(productGroups); };
    services.syncItemCategory = [productGroups](ProductGroupRepository::ItemCategorySync request) {
        return syncIn(productGroups, std::move(request));
    };
    services.pickImage = [](QWidget* parent, ImageSource source) { return pickFrom(parent, source); };
    services.banner = [](const QString& text) { BannerQueue::instance().show(text); };
    return services;
}

// An unset service is a failed call, thrown where the caller catches it.
template <typename F, typename... Args>
auto invoke(const F& service, Args... args) -> decltype(service(std::move(args)...))
{
    if (!service)
        throw std::logic_error("shopping item dialog: service not set");
    return service(std::move(args)...);
}

std::optional<QString> presentText(const QString& text)
{
    QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> nameOf(const std::optional<ProductGroup>& group)
{
    if (!group)
        return std::nullopt;
    return group->name;
}

// The hand-on and the reload run after the dialog closed and outlive it;
// neither reports anything to the person.
QCoro::Task<> followGroupChange(ShoppingItemDialogServices services, QPointer<QWidget> screen, bool hadScreen,
    std::function<void(std::vector<ProductGroup>)> replaceGroups,
    std::optional<ProductGroupRepository::ItemCategorySync> sync)
{
    if (sync) {
        try {
            QCoro::Task<> pending = invoke(services.syncItemCategory, *sync);
            co_await std::move(pending);
        } catch (...) {
            log::logFailure(log::ui(), u"ShoppingItemDialog.syncCategoryToHousehold", std::current_exception());
        }
    }
    std::vector<ProductGroup> groups;
    try {
        QCoro::Task<std::vector<ProductGroup>> pending = invoke(services.getMyGroups);
        groups = co_await std::move(pending);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingItemDialog.reloadGroups", std::current_exception());
        co_return;
    }
    if (hadScreen && screen.isNull())
        co_return;
    if (replaceGroups)
        replaceGroups(std::move(groups));
}

} // namespace

ShoppingItemDialogServices ShoppingItemDialogServices::forList(
    ShoppingRepository repository, ProductGroupRepository productGroups)
{
    ShoppingItemDialogServices services = commonServices(std::move(productGroups));
    services.addItem = [repository](QString listId, ShoppingItemFields fields) {
        return addListItemIn(repository, std::move(listId), std::move(fields));
    };
    services.updateItem = [repository](QString listId, QString itemId, ShoppingItemFields fields) {
        return updateListItemIn(repository, std::move(listId), std::move(itemId), std::move(fields));
    };
    services.deleteItem = [repository](QString itemId, QString listId, bool wasTicked) {
        return deleteListItemIn(repository, std::move(itemId), std::move(listId), wasTicked);
    };
    services.uploadImage = [repository](QByteArray bytes, QString itemId, QString listId,
                               std::optional<QString> existing) {
        return uploadListImageIn(repository, std::move(bytes), std::move(itemId), std::move(listId), std::move(existing));
    };
    services.removeImage = [repository](QString url, QString itemId, QString listId) {
        return removeListImageIn(repository, std::move(url), std::move(itemId), std::move(listId));
    };
    return services;
}

ShoppingItemDialogServices ShoppingItemDialogServices::forTemplate(
    ShoppingRepository repository, ProductGroupRepository productGroups)
{
    ShoppingItemDialogServices services = commonServices(std::move(productGroups));
    services.addItem = [repository](QString templateId, ShoppingItemFields fields) {
        return addTemplateItemIn(repository, std::move(templateId), std::move(fields));
    };
    services.updateItem = [repository](QString templateId, QString itemId, ShoppingItemFields fields) {
        return updateTemplateItemIn(repository, std::move(templateId), std::move(itemId), std::move(fields));
    };
    services.deleteItem = [repository](QString itemId, QString templateId, bool) {
        return deleteTemplateItemIn(repository, std::move(itemId), std::move(templateId));
    };
    services.uploadImage = [repository](QByteArray bytes, QString itemId, QString templateId,
                               std::optional<QString> existing) {
        return uploadTemplateImageIn(
            repository, std::move(bytes), std::move(itemId), std::move(templateId), std::move(existing));
    };
    services.removeImage = [repository](QString url, QString itemId, QString templateId) {
        return removeTemplateImageIn(repository, std::move(url), std::move(itemId), std::move(templateId));
    };
    return services;
}

std::optional<ProductGroupRepository::ItemCategorySync> householdCategorySync(const ShoppingItemDialogContext& context,
    std::optional<QString> addToGroupName, QString itemName, std::optional<QString> removeFromGroupName)
{
    if (!context.householdId || context.householdId->isEmpty() || context.householdMembers.isEmpty())
        return std::nullopt;
    ProductGroupRepository::ItemCategorySync request;
    request.householdId = *context.householdId;
    request.memberUids = context.householdMembers;
    request.itemName = std::move(itemName);
    request.addToGroupName = std::move(addToGroupName);
    request.removeFromGroupName = std::move(removeFromGroupName);
    return request;
}

ShoppingDialogItem ShoppingDialogItem::of(const ShoppingListItem& item)
{
    return {item.id, item.name, item.itemCount, item.size, item.sizeUnit, item.notes, item.barcode, item.imageUrl,
        item.ticked};
}

ShoppingDialogItem ShoppingDialogItem::of(const ShoppingTemplateItem& item)
{
    return {item.id, item.name, item.itemCount, item.size, item.sizeUnit, item.notes, item.barcode, item.imageUrl,
        false};
}

// ---- the shared half ----

ShoppingItemDialogState::ShoppingItemDialogState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
    ShoppingItemDialogServices services, QObject* parent)
    : QObject(parent)
    , holder_(holder)
    , context_(std::move(context))
    , services_(std::move(services))
    , hadScreen_(!context_.screen.isNull())
{
}

void ShoppingItemDialogState::setName(const QString& text)
{
    name_ = text;
    if (marksSources_) {
        suggestions_ = buildShoppingSuggestions(text, context_.templateNames, context_.groupItemNames);
    } else {
        suggestions_.clear();
        for (const QString& suggested : buildGroupNameSuggestions(text, context_.groupItemNames))
            suggestions_.push_back({false, suggested});
    }
    emit suggestionsChanged();
}

void ShoppingItemDialogState::chooseSuggestion(int index)
{
    if (index < 0 || index >= static_cast<int>(suggestions_.size()))
        return;
    name_ = suggestions_[static_cast<size_t>(index)].name;
    suggestions_.clear();
    emit nameReplaced();
    emit suggestionsChanged();
    if (addsGroupOnChoice_ && !group_)
        setGroup(findShoppingGroup(context_.groups, name_));
}

void ShoppingItemDialogState::setGroup(std::optional<ProductGroup> group)
{
    group_ = std::move(group);
    emit groupChanged();
}

QCoro::Task<> ShoppingItemDialogState::pickPhoto(QWidget* parent, ImageSource source)
{
    QPointer<ShoppingItemDialogState> self(this);
    const ShoppingItemDialogServices services = services_;
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> pending = invoke(services.pickImage, parent, source);
        bytes = co_await std::move(pending);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingItemDialog.pickPhoto", std::current_exception());
        co_return;
    }
    if (!self || !bytes)
        co_return;
    takePhoto(std::move(*bytes));
}

void ShoppingItemDialogState::takePhoto(QByteArray bytes)
{
    photo_ = std::move(bytes);
    emit photoChanged();
}

void ShoppingItemDialogState::removePhoto()
{
    photo_.reset();
    emit photoChanged();
}

void ShoppingItemDialogState::setSaving(bool saving)
{
    if (saving_ == saving)
        return;
    saving_ = saving;
    emit savingChanged();
}

void ShoppingItemDialogState::fail(const QString& prefix, const std::exception_ptr& failure, QStringView where)
{
    log::logFailure(log::ui(), where, failure);
    error_ = prefix + log::describe(failure);
    setSaving(false);
    if (services_.banner)
        services_.banner(error_);
}

ShoppingItemFields ShoppingItemDialogState::fields(const QString& trimmedName) const
{
    ShoppingItemFields out;
    out.name = trimmedName;
    out.itemCount = quantity_.itemCount;
    out.size = quantity_.size;
    out.sizeUnit = quantity_.sizeUnit;
    out.notes = presentText(notes_);
    out.barcode = presentText(barcode_);
    return out;
}

void ShoppingItemDialogState::scheduleGroupFollowUp(
    std::optional<QString> addTo, QString itemName, std::optional<QString> removeFrom) const
{
    std::optional<ProductGroupRepository::ItemCategorySync> sync
        = householdCategorySync(context_, std::move(addTo), std::move(itemName), std::move(removeFrom));
    runInBackground(followGroupChange(services_, context_.screen, hadScreen_, context_.replaceGroups, std::move(sync)),
        QStringLiteral("ShoppingItemDialog.followGroupChange"));
}

// ---- add ----

AddShoppingItemState::AddShoppingItemState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
    ShoppingItemDialogServices services, QObject* parent)
    : ShoppingItemDialogState(holder, std::move(context), std::move(services), parent)
{
    marksSources_ = holder == ShoppingItemHolder::list;
}

QCoro::Task<AddShoppingItemState::Result> AddShoppingItemState::add()
{
    const QString trimmed = trimBlanks(name_);
    if (trimmed.isEmpty() || saving_)
        co_return Result::nothingToDo;
    QPointer<AddShoppingItemState> self(this);
    const ShoppingItemDialogServices services = services_;
    const QString containerId = context_.containerId;
    const bool onList = holder_ == ShoppingItemHolder::list;
    error_.clear();
    setSaving(true);
    try {
        if (!writtenId_) {
            const ShoppingItemFields written = fields(trimmed);
            QCoro::Task<QString> pending = invoke(services.addItem, containerId, written);
            const QString id = co_await std::move(pending);
            if (!self)
                co_return Result::added;
            writtenId_ = id;
            writtenName_ = trimmed;
        }
        const QString itemId = *writtenId_;
        if (photo_ && !photoUploaded_) {
            const QByteArray bytes = *photo_;
            const std::optional<QString> previous = uploadedUrl_;
            QCoro::Task<QString> pending = invoke(services.uploadImage, bytes, itemId, containerId, previous);
            const QString url = co_await std::move(pending);
            if (!self)
                co_return Result::added;
            uploadedUrl_ = url;
            photoUploaded_ = true;
        }
        if (group_ && groupWrittenId_ != group_->id) {
            const ProductGroup group = *group_;
            QCoro::Task<> pending = invoke(services.addItemToGroup, group.id, writtenName_);
            co_await std::move(pending);
            if (!self)
                co_return Result::added;
            groupWrittenId_ = group.id;
            if (onList) {
                scheduleGroupFollowUp(group.name, writtenName_, std::nullopt);
            } else {
                // The template screen shows the new item under its group
                // before the dialog closes; a failed read leaves the old ones.
                try {
                    QCoro::Task<std::vector<ProductGroup>> reload = invoke(services.getMyGroups);
                    std::vector<ProductGroup> groups = co_await std::move(reload);
                    if (!self)
                        co_return Result::added;
                    if (!(hadScreen_ && context_.screen.isNull()) && context_.replaceGroups)
                        context_.replaceGroups(std::move(groups));
                } catch (...) {
                    log::logFailure(log::ui(), u"ShoppingItemDialog.reloadGroups", std::current_exception());
                }
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            fail(QStringLiteral("Could not add item: "), failure, u"ShoppingItemDialog.add");
        co_return Result::failed;
    }
    co_return Result::added;
}

void EditShoppingItemState::takePhoto(QByteArray bytes)
{
    removeStored_ = false;
    photoDone_ = false;
    ShoppingItemDialogState::takePhoto(std::move(bytes));
}

// A photo picked after one was uploaded replaces it on the next press.
void AddShoppingItemState::takePhoto(QByteArray bytes)
{
    photoUploaded_ = false;
    ShoppingItemDialogState::takePhoto(std::move(bytes));
}

// ---- edit ----

EditShoppingItemState::EditShoppingItemState(ShoppingItemHolder holder, ShoppingItemDialogContext context,
    ShoppingItemDialogServices services, ShoppingDialogItem item, QObject* parent)
    : ShoppingItemDialogState(holder, std::move(context), std::move(services), parent)
    , item_(std::move(item))
{
    addsGroupOnChoice_ = false;
    name_ = item_.name;
    notes_ = item_.notes.value_or(QString());
    barcode_ = item_.barcode.value_or(QString());
    quantity_ = ShoppingItemQty{item_.itemCount, item_.size, item_.sizeUnit};
    initialGroup_ = findShoppingGroup(context_.groups, item_.name);
    group_ = initialGroup_;
}

bool EditShoppingItemState::groupChanged() const
{
    // None equals none; otherwise the ids decide, not the names.
    if (initialGroup_.has_value() != group_.has_value())
        return true;
    return initialGroup_ && initialGroup_->id != group_->id;
}

void EditShoppingItemState::removePhoto()
{
    removeStored_ = true;
    photoDone_ = false;
    ShoppingItemDialogState::removePhoto();
}

QCoro::Task<EditShoppingItemState::Result> EditShoppingItemState::save()
{
    const QString trimmed = trimBlanks(name_);
    if (trimmed.isEmpty() || saving_)
        co_return Result::nothingToDo;
    QPointer<EditShoppingItemState> self(this);
    const ShoppingItemDialogServices services = services_;
    const QString containerId = context_.containerId;
    const ShoppingDialogItem item = item_;
    error_.clear();
    setSaving(true);
    try {
        const ShoppingItemFields written = fields(trimmed);
        QCoro::Task<> updated = invoke(services.updateItem, containerId, item.id, written);
        co_await std::move(updated);
        if (!self)
            co_return Result::saved;
        if (!photoDone_) {
            if (removeStored_ && item.imageUrl) {
                const QString stored = *item.imageUrl;
                QCoro::Task<> removed = invoke(services.removeImage, stored, item.id, containerId);
                co_await std::move(removed);
                if (!self)
                    co_return Result::saved;
                item_.imageUrl.reset();
            } else if (photo_) {
                const QByteArray bytes = *photo_;
                const std::optional<QString> stored = item.imageUrl;
                QCoro::Task<QString> uploaded = invoke(services.uploadImage, bytes, item.id, containerId, stored);
                const QString url = co_await std::move(uploaded);
                if (!self)
                    co_return Result::saved;
                item_.imageUrl = url;
                photo_.reset();
            }
            photoDone_ = true;
        }
        const bool changed = groupChanged();
        if (group_) {
            const QString groupId = group_->id;
            QCoro::Task<> added = invoke(services.addItemToGroup, groupId, trimmed);
            co_await std::move(added);
            if (!self)
                co_return Result::saved;
        }
        if (initialGroup_ && changed) {
            const QString groupId = initialGroup_->id;
            QCoro::Task<> removed = invoke(services.removeItemFromGroup, groupId, item.name);
            co_await std::move(removed);
            if (!self)
                co_return Result::saved;
        }
        if (changed && holder_ == ShoppingItemHolder::list)
            scheduleGroupFollowUp(nameOf(group_), trimmed, nameOf(initialGroup_));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            fail(QStringLiteral("Could not save item: "), failure, u"ShoppingItemDialog.save");
        co_return Result::failed;
    }
    co_return Result::saved;
}

QCoro::Task<> finishTemplateCategoryChange(ShoppingItemDialogContext context, ShoppingItemDialogServices services,
    std::optional<QString> initialGroupName, std::optional<QString> currentGroupName)
{
    const bool hadScreen = !context.screen.isNull();
    try {
        QCoro::Task<std::vector<ProductGroup>> pending = invoke(services.getMyGroups);
        std::vector<ProductGroup> groups = co_await std::move(pending);
        if (hadScreen && context.screen.isNull())
            co_return;
        if (context.replaceGroups)
            context.replaceGroups(std::move(groups));
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingItemDialog.reloadGroups", std::current_exception());
    }
    if (!services.banner)
        co_return;
    if (!currentGroupName)
        services.banner(QStringLiteral("Removed from ") + initialGroupName.value_or(QString()));
    else
        services.banner(QStringLiteral("Assigned to ") + *currentGroupName);
}

} // namespace orvello
