/*
 * Hands a former account's expense splits to a current member. repairStaleMember drives it: it
 * awaits the dialog's choice, has the admin check run, lets the repository change the splits, then
 * shows the count and asks for a reload. The screen is tested after the dialog and again after the
 * write; if it has gone by then, the change stands and just the message and reload are skipped.
 */
#include "app/features/payments/widgets/stale_member_repair.h"

#include "app/features/payments/services/payment_service.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

// Only 1 takes the singular, so a count of 0 gives "Repaired 0 splits."
QString repairedText(int count)
{
    return QStringLiteral("Repaired ") + QString::number(count) + QStringLiteral(" split")
        + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(".");
}

AppDialog* makeRepairDialog(
    const QString& balanceText, const std::vector<std::pair<QString, QString>>& members, QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Repair orphaned member data"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("repairDialog"));
    dialog->setMessage(QStringLiteral("A balance of ") + balanceText
        + QStringLiteral(" belongs to a former member whose account data was not fully migrated. Assign it to a "
                         "current member to correct the balance."));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Assign to member"), body);
    setTextStyle(caption, TextRole::labelLarge);
    layout->addWidget(caption);
    auto* box = new QComboBox(body);
    box->setObjectName(QStringLiteral("assignTo"));
    box->setAccessibleName(QStringLiteral("Assign to member"));
    // The blank first entry carries an empty id, so no member is preselected and a choice has to
    // be made on purpose.
    box->addItem(QString(), QString());
    // The id travels as the item's data, which keeps two members with the same name apart.
    for (const auto& [id, name] : members)
        box->addItem(name, id);
    layout->addWidget(box);
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    // The id is known only at the moment of pressing, so the handler reads it from the box and
    // finishes the dialog with it; an empty id leaves the dialog open.
    QPushButton* repair = dialog->addButton(QStringLiteral("Repair"), ButtonVariant::filled, [dialog, box] {
        const QString id = box->currentData().toString();
        if (!id.isEmpty())
            dialog->finishWith(id);
    });
    // Set by hand because the blank entry was selected before the connection below existed, so no
    // signal reports it.
    repair->setEnabled(false);
    QObject::connect(box, &QComboBox::currentIndexChanged, repair,
        [repair, box] { repair->setEnabled(!box->currentData().toString().isEmpty()); });
    return dialog;
}

QCoro::Task<std::optional<QString>> askRepairTarget(
    QString balanceText, std::vector<std::pair<QString, QString>> members, QWidget* parent)
{
    AppDialog* dialog = makeRepairDialog(balanceText, members, parent);
    co_return co_await showAppDialog<QString>(dialog);
}

QCoro::Task<> repairStaleMember(QString groupId, QString oldUserId, std::vector<std::pair<QString, QString>> members,
    QString balanceText, QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    QCoro::Task<std::optional<QString>> asking = askRepairTarget(balanceText, std::move(members), screen);
    const std::optional<QString> target = co_await std::move(asking);
    // No target means cancelled. Without the screen nothing is repaired, even when a member was
    // chosen.
    if (!target || !screen)
        co_return;
    int changed = 0;
    try {
        // Runs before the repository is touched: if it throws, no split changes and the failure
        // banner shows.
        co_await PaymentService::requireAdmin(groupId);
        const FirestoreExpenseSplitRepository splits;
        changed = co_await splits.repairMemberSplits(groupId, oldUserId, *target);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (screen)
            BannerQueue::instance().show(QStringLiteral("Repair failed: ") + text);
        co_return;
    }
    if (!screen)
        co_return;
    BannerQueue::instance().show(repairedText(changed));
    if (reloadFresh)
        reloadFresh();
}

} // namespace orvello
