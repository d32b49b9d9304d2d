#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/models/group_type.h"
#include "app/shared/models/payment.h"
#include "app/shared/models/user.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/services/group_repository.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QMenu;

namespace orvello {

// One entry of the group detail screen's overflow menu.
struct GroupDetailMenuEntry {
    QString value;
    QString title;
    QString subtitle;
    QString iconName;
    // Drawn in the error colour.
    bool destructive = false;
};

// What the menu needs of the group detail screen, handed in so that the
// actions run (and are tested) without it.
struct GroupDetailMenuContext {
    QString groupId;
    QString groupName;
    GroupType type = GroupType::other;
    // As the screen was opened or, since, its last load read the group.
    bool archived = false;
    // Archiving, deleting and the group's categories are the
    // administrators' own: others are not offered them.
    bool isAdmin = false;
    // The group's own categories, none when it uses its type's defaults.
    std::optional<QStringList> enabledCategories;
    // The signed-in user's default currency.
    QString currencyCode = QStringLiteral("GBP");
    std::map<QString, double> exchangeRates;

    // The screen the actions belong to: banners, navigation and callbacks
    // happen only while it is still shown.
    QPointer<QWidget> screen;
    // Reloads the screen's data with the payments read from the server.
    std::function<void()> reloadFresh;
    // Leaves the screen for the one that opened it.
    std::function<void()> closeScreen;
    // Waits for the screen's current data load; nothing when it failed.
    // What the signed-in member may see of it: the summary shows no other
    // member's private expense.
    std::function<QCoro::Task<std::optional<GroupLedgerData>>()> currentDataLoad;
    // The held selection after the categories were saved.
    std::function<void(const std::optional<QStringList>&)> categoriesChanged;
};

// The group detail screen's "Spending summary" action and overflow menu.
// It lives as long as its screen (its parent); every flow stops quietly
// when the screen closes while it waits.
class GroupDetailMenu : public QObject {
    Q_OBJECT
public:
    static inline const QString kManageMembers = QStringLiteral("manage_members");
    static inline const QString kCategories = QStringLiteral("categories");
    static inline const QString kArchive = QStringLiteral("archive");
    static inline const QString kUnarchive = QStringLiteral("unarchive");
    static inline const QString kDelete = QStringLiteral("delete");

    static inline const QString kSpendingSummaryText = QStringLiteral("Spending summary");
    static inline const QString kSpendingSummaryIcon = QStringLiteral("bar_chart");

    // The screens the menu opens, replaceable in tests.
    struct Openers {
        // Pushes a registered screen and resolves when it pops.
        std::function<QCoro::Task<std::optional<QVariant>>(QString screen, QVariantMap params)> pushScreen;
        // The category chooser: the chosen ids, or nothing when the person
        // leaves without saving.
        std::function<QCoro::Task<std::optional<QStringList>>(GroupType type, QStringList initial)> editCategories;
    };
    static Openers defaultOpeners();

    explicit GroupDetailMenu(GroupDetailMenuContext context, GroupRepository repository = GroupRepository(),
        QObject* parent = nullptr);

    void setOpeners(Openers openers) { openers_ = std::move(openers); }

    const GroupDetailMenuContext& context() const { return context_; }
    // The held selection, updated after each saved edit.
    const std::optional<QStringList>& enabledCategories() const { return context_.enabledCategories; }

    static std::vector<GroupDetailMenuEntry> entries(bool archived, bool isAdmin);
    std::vector<GroupDetailMenuEntry> entries() const { return entries(context_.archived, context_.isAdmin); }

    // A popup of the entries (null when there are none); choosing one runs
    // handleMenuSelection without waiting.
    QMenu* buildMenu(QWidget* parent);

    // Runs the entry's flow to its end; an unknown value does nothing.
    QCoro::Task<> handleMenuSelection(QString value);
    QCoro::Task<> openSpendingSummary();

    // Where the category chooser starts: the held selection, else the
    // built-in list of the group's type (never the user's saved defaults).
    static QStringList initialCategories(GroupType type, const std::optional<QStringList>& held);
    // The spending summary's params (see screens::kSpendingSummary).
    static QVariantMap spendingSummaryParams(
        const GroupDetailMenuContext& context, const GroupLedgerData& data, const QString& userId);

private:
    QCoro::Task<> manageMembers();
    QCoro::Task<> editGroupCategories();
    QCoro::Task<> confirmAndRun(QString value);
    bool screenShown() const { return !context_.screen.isNull(); }

    GroupDetailMenuContext context_;
    GroupRepository repository_;
    Openers openers_;
};

} // namespace orvello
