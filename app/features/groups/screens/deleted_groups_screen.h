#pragma once

#include "app/shared/models/group_type.h"
#include "app/shared/services/group_repository.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class Spinner;

// One soft-deleted group as this screen reads it.
struct DeletedGroup {
    QString id;
    QString name;                        // "Unnamed group" when absent
    std::optional<QDateTime> deletedAt;  // none while the server time is pending
    GroupType type = GroupType::other;
    int memberCount = 0;
    std::optional<QDateTime> createdAt;
    QStringList currencies;
    // Restoring and deleting for good are the administrators'.
    bool canManage = false;
};

// The recently deleted groups: the signed-in user's soft-deleted groups
// still inside the restore window, each restorable or deletable for good.
// Opening it deletes for good the expired groups the user administers.
class DeletedGroupsScreenState : public QObject {
    Q_OBJECT
public:
    explicit DeletedGroupsScreenState(GroupRepository repository = GroupRepository(), QObject* parent = nullptr);

    // Subscribes to the deleted groups and starts the purge of expired ones.
    void start();

    // False until the live query has delivered its first result.
    bool loaded() const { return all_.has_value(); }
    // The groups inside the window, the cut-off taken now.
    std::vector<DeletedGroup> listed() const;

    static int daysRemaining(const std::optional<QDateTime>& deletedAt);
    // "Deleted 3 Mar 2026 · 5 days to restore"
    static QString subtitleText(const DeletedGroup& group);
    // Red at 1 day or fewer.
    static bool subtitleUrgent(const DeletedGroup& group);
    static QString typeLabel(GroupType type);
    static QString typeIconName(GroupType type);
    static QString dateText(const QDateTime& when);

    QCoro::Task<> restore(QString groupId, QString name);
    // Asks first; nothing happens on "Cancel".
    QCoro::Task<> permanentlyDelete(QString groupId, QString name);

    // The purge, with plain values so that it runs to its end after the
    // screen closes.
    static QCoro::Task<> purgeExpired(GroupRepository repository, QStringList groupIds);

    // Where banners and dialogs belong; they are shown only while it exists.
    void setScreen(QWidget* screen) { screen_ = screen; }

signals:
    void changed();

private:
    void take(const docstore::QuerySnapshot& snapshot);

    GroupRepository repository_;
    docstore::ListenerRegistration listener_;
    std::optional<std::vector<DeletedGroup>> all_;
    bool purgeStarted_ = false;
    QPointer<QWidget> screen_;
};

class DeletedGroupsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeletedGroupsScreen(GroupRepository repository = GroupRepository(), QWidget* parent = nullptr);

    DeletedGroupsScreenState& state() { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* makeCard(const DeletedGroup& group);

    DeletedGroupsScreenState* state_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QSet<QString> expanded_;
    bool started_ = false;
};

} // namespace orvello
