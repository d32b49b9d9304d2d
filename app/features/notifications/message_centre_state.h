#pragma once

#include "app/features/notifications/message_centre_host.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

inline const QString kMessageCentreLoadErrorText = QStringLiteral("Could not load messages");

// The message centre's lists and rules, without widgets: the inbox, the
// archived and the deleted notices, select mode and its bulk actions, the
// local list updates after each single write, and the texts the header and
// the rows show.
class MessageCentreState : public MessageCentreHost {
    Q_OBJECT
public:
    enum Tab { inboxTab = 0, archivedTab = 1, deletedTab = 2 };
    static constexpr int kTabCount = 3;

    // One entry of a row's action menu; destructive entries show in red.
    struct MenuItem {
        QString icon;
        QString label;
        std::function<void()> action;
        bool destructive = false;
    };

    // What a tap on an inbox item (or "Open game") does; by default the
    // tap actions of the feature. Tests give their own.
    using TapRunner = std::function<QCoro::Task<>(QPointer<MessageCentreHost>, AppNotification)>;

    explicit MessageCentreState(AppNotificationRepository repository = {}, QObject* parent = nullptr);
    ~MessageCentreState() override;

    void setView(QWidget* view) { view_ = view; }
    QWidget* view() const override { return view_; }
    void setTapRunner(TapRunner runner) { tapRunner_ = std::move(runner); }

    // Loads the inbox and starts the two purges, none awaited. Once.
    void start();

    const std::vector<AppNotification>& list(Tab tab) const { return lists_[tab]; }
    const std::vector<AppNotification>& inbox() const { return lists_[inboxTab]; }
    const std::vector<AppNotification>& archived() const { return lists_[archivedTab]; }
    const std::vector<AppNotification>& deleted() const { return lists_[deletedTab]; }
    bool loading() const { return loading_; }
    // Whether the tab's list has been read from the store this visit.
    bool isLoaded(Tab tab) const { return loaded_[tab]; }
    // The last read of the tab's list failed: the error's text.
    std::optional<QString> loadError(Tab tab) const { return errors_[tab]; }
    // Bumped whenever the tab's list changes, so a view redraws only what did.
    int revision(Tab tab) const { return revisions_[tab]; }

    Tab currentTab() const { return currentTab_; }
    // The tab bar settled on `tab`: Archived and Deleted are read the first
    // time they are shown.
    void setCurrentTab(int tab);

    bool selectMode() const { return selectMode_; }
    const QSet<QString>& selectedIds() const { return selected_; }
    bool isSelected(const QString& id) const { return selected_.contains(id); }

    int unreadCount() const;
    QString titleText() const;
    // None in select mode.
    std::optional<QString> subtitleText() const;
    bool offersMarkAllRead() const { return !selectMode_ && unreadCount() > 0; }
    bool bulkBarShown() const { return !selected_.isEmpty(); }
    bool bulkArchiveOffered() const { return currentTab_ != archivedTab; }

    // The reads. A failure is kept as the tab's error, never thrown.
    QCoro::Task<> load();
    QCoro::Task<> loadArchived();
    QCoro::Task<> loadDeleted();
    // The tab's read again after a failure.
    QCoro::Task<> retry(Tab tab);

    // Single-item actions: the write, then the local lists. They throw what
    // the write threw and then leave the lists as they were.
    QCoro::Task<> markUnread(QString id);
    QCoro::Task<> archiveItem(QString id) override;
    QCoro::Task<> softDelete(QString id);
    QCoro::Task<> unarchive(QString id);
    QCoro::Task<> undelete(QString id);
    void showAsRead(const QString& id) override;
    QCoro::Task<> markAllRead();

    // A tap on an inbox item (or its "Open game").
    QCoro::Task<> openItem(AppNotification notification);

    void enterSelectMode(const QString& id);
    void toggleSelection(const QString& id);
    void selectAll();
    void cancelSelection();
    // Throw what a write threw; select mode has ended either way.
    QCoro::Task<> bulkArchive();
    QCoro::Task<> bulkDelete();

    // The entries of a row's menu on `tab`; none in select mode. Actions
    // start their work without waiting; a failure shows a banner.
    std::vector<MenuItem> menuItems(Tab tab, const AppNotification& notification);

    // Starts `task` without waiting; its failure is logged under `where` and
    // shown as "Error: " and its text.
    void runAction(QCoro::Task<> task, QString where);

    // The rules of the rows, for the view and for tests.
    static QString relativeTime(const std::optional<QDateTime>& time, const QDateTime& now);
    static QColor colourForType(const QString& type);
    static QString iconForType(const QString& type);
    // The game's icon for the game types; empty for every other type.
    static QString gameIconForType(const QString& type);

signals:
    // The header, the bottom bar or select mode changed.
    void changed();
    // The tab's list (its items, loading or error) changed.
    void listChanged(int tab);
    // A failed action, as the short banner shows it.
    void failed(const QString& message);

private:
    QCoro::Task<> readList(Tab tab, bool mergeLocal);
    QCoro::Task<> bulk(bool archive);
    void reloadAfterBulk();
    void touch(Tab tab);
    void putFirst(Tab tab, AppNotification n);
    void joinInbox(AppNotification n);
    bool removeFrom(Tab tab, const QString& id);
    const AppNotification* find(Tab tab, const QString& id) const;

    AppNotificationRepository repository_;
    QPointer<QWidget> view_;
    TapRunner tapRunner_;
    std::array<std::vector<AppNotification>, kTabCount> lists_;
    std::array<bool, kTabCount> loaded_ {false, false, false};
    std::array<bool, kTabCount> reading_ {false, false, false};
    std::array<std::optional<QString>, kTabCount> errors_;
    std::array<int, kTabCount> revisions_ {0, 0, 0};
    bool loading_ = true;
    bool started_ = false;
    bool selectMode_ = false;
    QSet<QString> selected_;
    Tab currentTab_ = inboxTab;
};

} // namespace orvello
