#pragma once

#include "app/features/notifications/message_centre_state.h"
#include "app/shared/help/help_section.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class MessageCentreTabBar;
class NotificationList;

// The signed-in user's inbox of in-app notifications in three tabs (Inbox,
// Archived, Deleted), with filing one by one from each row's menu and in
// bulk from select mode.
class MessageCentreScreen : public QWidget {
    Q_OBJECT
public:
    explicit MessageCentreScreen(QWidget* parent = nullptr);
    // For tests: a state on a repository of their own.
    explicit MessageCentreScreen(MessageCentreState* state, QWidget* parent = nullptr);
    ~MessageCentreScreen() override;

    MessageCentreState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const;
    NotificationList* list(MessageCentreState::Tab tab) const { return lists_[tab]; }
    QWidget* loadingIndicator() const { return loadingPage_; }
    QWidget* bulkBar() const { return bulkBar_; }
    QToolButton* bulkArchiveButton() const { return bulkArchive_; }
    QToolButton* bulkDeleteButton() const { return bulkDelete_; }
    // The header's actions; null while not offered.
    QToolButton* markAllReadButton() const { return markAllRead_; }
    QToolButton* selectAllButton() const { return selectAll_; }
    QToolButton* cancelButton() const { return cancel_; }
    // The count beside a tab's label; null on the Inbox tab.
    QLabel* tabBadge(MessageCentreState::Tab tab) const;

    static std::vector<HelpSection> helpSections();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The small rounded count chip after a tab's label.
    class Badge : public QLabel {
    public:
        explicit Badge(QWidget* parent = nullptr);
        void setCount(int count);
    };

    void build();
    void refresh();
    void refreshList(int tab);
    void rebuildHeader();
    QToolButton* headerTextButton(const QString& text, const QString& objectName);
    QWidget* buildBulkBar();

    MessageCentreState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    MessageCentreTabBar* tabs_ = nullptr;
    std::array<Badge*, MessageCentreState::kTabCount> badges_ {nullptr, nullptr, nullptr};
    QStackedWidget* body_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::array<NotificationList*, MessageCentreState::kTabCount> lists_ {nullptr, nullptr, nullptr};
    std::array<int, MessageCentreState::kTabCount> shownRevision_ {-1, -1, -1};
    QWidget* bulkBar_ = nullptr;
    QToolButton* bulkArchive_ = nullptr;
    QToolButton* bulkDelete_ = nullptr;
    QPointer<QToolButton> markAllRead_;
    QPointer<QToolButton> selectAll_;
    QPointer<QToolButton> cancel_;
    // What the header was last built with; it is rebuilt when this changes.
    struct HeaderLook {
        QString title;
        std::optional<QString> subtitle;
        bool selectMode = false;
        bool markAllRead = false;
        friend bool operator==(const HeaderLook&, const HeaderLook&) = default;
    };
    std::optional<HeaderLook> headerLook_;
    bool started_ = false;
};

} // namespace orvello
