#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/shared/models/user.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// Everything the group kit list asks of the world outside it. The app's one
// forwards to the trip, group and user repositories; tests record.
class GroupKitListBackend {
public:
    using ItemsHandler = std::function<void(std::vector<GroupKitItem> items)>;
    using ErrorHandler = std::function<void(QString error)>;

    virtual ~GroupKitListBackend() = default;

    virtual QString currentUserId() const = 0;
    // The group document's fields; nothing for a missing document. A failed
    // read throws, so the screen can say so instead of waiting for ever.
    virtual QCoro::Task<std::optional<docstore::Map>> getGroup(QString groupId) = 0;
    // In the order of the ids; ids without a readable record are left out.
    virtual QCoro::Task<std::vector<User>> getUsersByIds(QStringList uids) = 0;
    // By sortOrder, the whole list after every change.
    virtual docstore::ListenerRegistration streamItems(QString groupId, ItemsHandler onItems, ErrorHandler onError)
        = 0;
    virtual QCoro::Task<> setProvided(QString groupId, QString itemId, bool provided) = 0;
    virtual QCoro::Task<> addItem(QString groupId, GroupKitItem item) = 0;
    virtual QCoro::Task<> addItems(QString groupId, std::vector<GroupKitItem> items) = 0;
    virtual QCoro::Task<> updateItem(QString groupId, GroupKitItem item) = 0;
    virtual QCoro::Task<> deleteItem(QString groupId, QString itemId) = 0;
    virtual QCoro::Task<> reorder(QString groupId, QStringList itemIds) = 0;
};

// The backend of the running app.
std::unique_ptr<GroupKitListBackend> makeGroupKitListBackend();

// What the item dialog hands back: the fields as typed, and the ticked
// members in the order they were ticked.
struct GroupKitItemDraft {
    QString title;
    QString quantity;
    QString notes;
    QStringList assignedTo;
};

// The members offered in the item dialog: ids in the group's order, and
// the name shown for each.
struct GroupKitMembers {
    QStringList ids;
    std::map<QString, QString> names;
};

// What the screen asks the person; the view shows dialogs, tests answer
// directly. An empty answer is a dialog closed without one.
struct GroupKitListPrompts {
    // The add dialog (no item) or the edit dialog.
    std::function<QCoro::Task<std::optional<GroupKitItemDraft>>(
        std::optional<GroupKitItem> item, GroupKitMembers members)>
        editItem;
    // true for "Remove".
    std::function<QCoro::Task<bool>(GroupKitItem item)> confirmRemove;
    // The paste dialog; the items come back with `addedBy` = `uid`.
    std::function<QCoro::Task<std::optional<std::vector<GroupKitItem>>>(QString uid)> pasteItems;
    std::function<void(BannerRequest request)> showBanner;
};

// The name a member is shown by: the display name when it holds more than
// blanks, else the e-mail address, else the id.
QString groupKitMemberName(const User& user);

// The card's title line: "Tent" for fewer than two, else "Tent ×3".
QString groupKitTitleLine(const GroupKitItem& item);

// The names of the item's assignees that have one, in assignedTo order,
// joined with ", "; empty when none has.
QString groupKitAssigneeNames(const GroupKitItem& item, const std::map<QString, QString>& names);

// "2 / 5 provided".
QString groupKitProvidedText(int provided, int total);

// The ticked members of the item dialog, in the order they were ticked: an
// item's stored assignees come first, in their order (those no longer in
// the group too, which have no row and so stay); one unticked and ticked
// again goes to the end.
class GroupKitAssigneeSelection {
public:
    explicit GroupKitAssigneeSelection(QStringList initial = {})
        : ids_(std::move(initial))
    {
    }
    void set(const QString& uid, bool ticked);
    bool contains(const QString& uid) const { return ids_.contains(uid); }
    const QStringList& ids() const { return ids_; }

private:
    QStringList ids_;
};

// The item the dialog's fields make, or nothing while the name is blank.
// An existing item keeps its id, provided flag, adder and place; a new one
// is added by `uid`, not provided, and placed by the repository. The
// quantity is a whole number of at least 1 (anything else reads as 1).
std::optional<GroupKitItem> groupKitItemFromDraft(
    const std::optional<GroupKitItem>& existing, const GroupKitItemDraft& draft, const QString& uid);

// `items` with the one at `from` dropped into the gap `drop` (gaps counted
// before each item, so the end is items.size()), as a drag reports it. Out
// of range positions change nothing.
std::vector<GroupKitItem> movedGroupKitItems(std::vector<GroupKitItem> items, int from, int drop);

// One trip group's shared kit list, without widgets: the items as the
// stream delivers them, who the signed-in user is in the group, and what
// the person may do. Members tick items and add them; the group's
// administrators also paste, edit, delete and reorder.
class GroupKitListState : public QObject {
    Q_OBJECT
public:
    static constexpr int kResubscribeMs = 3000;

    GroupKitListState(
        QString groupId, QString groupName, std::unique_ptr<GroupKitListBackend> backend, QObject* parent = nullptr);
    ~GroupKitListState() override;

    void setPrompts(GroupKitListPrompts prompts) { prompts_ = std::move(prompts); }
    // Reads the group and its members' names and follows the list, side by
    // side. Called once.
    void start();

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    QString title() const;
    // As last delivered (by sortOrder), or as just reordered until the next
    // delivery.
    const std::vector<GroupKitItem>& items() const { return items_; }
    const GroupKitItem* item(const QString& itemId) const;
    int providedCount() const;
    bool isAdmin() const { return admin_; }
    const std::map<QString, QString>& memberNames() const { return names_; }
    // The group's member ids, in its order, that have a name.
    const QStringList& memberList() const { return members_; }
    // Until the group and its members' names have been read.
    bool isLoading() const { return loading_; }
    // Why the group could not be read; empty when it was.
    const QString& loadError() const { return loadError_; }
    // Why the list could not be followed, while no delivery has come since.
    const QString& listError() const { return listError_; }
    bool hasItemsDelivered() const { return delivered_.has_value(); }

    // The person's actions. Each does nothing when the person may not take
    // it, and a failed write is reported in an error banner, leaving the
    // list as the stream last delivered it.
    QCoro::Task<> toggleProvided(QString itemId);
    QCoro::Task<> addItem();
    QCoro::Task<> editItem(QString itemId);
    QCoro::Task<> removeItem(QString itemId);
    QCoro::Task<> pasteItems();
    // A card dropped from row `from` into gap `drop`; the new order shows at
    // once and is written without waiting.
    void moveItem(int from, int drop);
    void moveUp(int row) { moveItem(row, row - 1); }
    void moveDown(int row) { moveItem(row, row + 2); }
    // After a failed read: the group again, and the list at once.
    void retry();

    // Test seam: items as if the stream had delivered them.
    void applyItems(std::vector<GroupKitItem> items);

signals:
    void itemsChanged();
    // The admin flag, the members, the loading flag or an error.
    void metaChanged();

private:
    QCoro::Task<> loadMeta();
    QCoro::Task<> writeReorder(QStringList ids);
    void subscribe();
    void streamFailed(const QString& error);
    void failed(const char* where, const QString& text, const std::exception& e);
    GroupKitMembers members() const;

    QString groupId_;
    QString groupName_;
    std::shared_ptr<GroupKitListBackend> backend_;
    GroupKitListPrompts prompts_;
    std::vector<GroupKitItem> items_;
    std::optional<std::vector<GroupKitItem>> delivered_;
    bool admin_ = false;
    std::map<QString, QString> names_;
    QStringList members_;
    bool loading_ = true;
    bool metaRunning_ = false;
    QString loadError_;
    QString listError_;
    docstore::ListenerRegistration listener_;
    QTimer resubscribe_;
    bool started_ = false;
};

} // namespace orvello
