#pragma once

#include "app/shared/models/group_type.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/pending_result.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

class LiveReload;

// The arguments a group's ledger is opened with; fixed while it is shown.
struct GroupDetailArgs {
    QString groupId;
    QString groupName;
    GroupType groupType = GroupType::other;
    // Read-only: nothing is added, settled or brought up to date.
    bool isArchived = false;
    // 0 Expenses, 1 Balances, 2 Settlements, 3 Audit.
    int initialTab = 0;
};

// One finished load: the group's settings as it read them, and the ledger.
struct GroupLedgerLoad {
    GroupLedgerSettings settings;
    GroupLedgerData data;
};

// The group ledger's state without widgets: the load, which load is shown,
// and the view data every tab draws from. The filters, selection and
// settlement choices live in the tabs that own them.
class GroupDetailScreenState : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, failed, ready };

    explicit GroupDetailScreenState(GroupDetailArgs args, QObject* parent = nullptr);
    ~GroupDetailScreenState() override;

    const GroupDetailArgs& args() const { return args_; }

    // The opening sequence: the first load.
    void start();
    // Replace what is shown with a new load; an older load still running is
    // ignored when it ends. The fresh one reads the payments from the server
    // only, so a payment written a moment ago is in it.
    void reload();
    void reloadFresh();
    // What another device or account wrote: the shown ledger stays on screen
    // (tabs, filters, selection and scroll with it) until the new load
    // replaces it, and a failed one leaves it there.
    void reloadQuietly();
    // Follows the group, its expenses, payments and activity from start() on.
    LiveReload* liveReload() const { return live_; }

    // One load: the group, the user's currency, the ledger, the profiles it
    // names and, unless `retrying`, the due recurring expenses (after which
    // it reads everything once more). Fails when a ledger read fails.
    QCoro::Task<GroupLedgerLoad> loadData(
        docstore::Source paymentsSource = docstore::Source::Default, bool retrying = false) const;
    QCoro::Task<GroupLedgerLoad> loadDataFresh() const;

    Status status() const { return status_; }
    // "Error: " and the failure's text while the last load failed.
    QString errorText() const { return errorText_; }
    // The shown load's view data; null until a load succeeded. The shared
    // one stays valid for whoever holds it after the next load replaced it.
    const GroupLedgerView* view() const { return view_.get(); }
    std::shared_ptr<const GroupLedgerView> sharedView() const { return view_; }
    // The settings of the last finished load (the defaults before one).
    const GroupLedgerSettings& settings() const;

    // Waits for the load in progress (or takes the last one) and gives what
    // the signed-in member may see of its data, as the tabs show it: the
    // visible expenses, their splits and activity entries, every payment
    // and profile. Nothing when it failed or the state went first.
    QCoro::Task<std::optional<GroupLedgerData>> currentData();

    // The group's own categories as last loaded or, since, saved from the
    // menu (none: its type's defaults).
    const std::optional<QStringList>& enabledCategories() const { return enabledCategories_; }
    void setEnabledCategories(std::optional<QStringList> categories) { enabledCategories_ = std::move(categories); }

signals:
    // The status, the error or the view data changed.
    void changed();

private:
    QCoro::Task<> runLoad(docstore::Source source, bool quiet = false);
    void followLedger();
    QCoro::Task<GroupLedgerLoad> readOnce(docstore::Source paymentsSource) const;

    GroupDetailArgs args_;
    GroupRepository groups_;
    FirestoreExpenseRepository expenses_;
    FirestoreExpenseSplitRepository splits_;
    UserRepository users_;
    FirestorePaymentRepository payments_;

    Status status_ = Status::loading;
    QString errorText_;
    std::shared_ptr<const GroupLedgerView> view_;
    std::optional<QStringList> enabledCategories_;
    GroupLedgerSettings defaults_;
    // Counts the loads started; only the newest one's result is taken.
    quint64 generation_ = 0;
    // Those waiting in currentData() for the load in progress.
    std::vector<PendingResult<GroupLedgerData>> waiters_;
    LiveReload* live_ = nullptr;
};

} // namespace orvello
