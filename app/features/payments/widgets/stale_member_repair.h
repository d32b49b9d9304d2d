#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;

namespace orvello {

class AppDialog;

// "Repair orphaned member data": the person picks the current member who
// takes over a former account's shares. `members` are (user id, name) in
// the order the screen knows them. The chosen id, or none when cancelled.
AppDialog* makeRepairDialog(const QString& balanceText, const std::vector<std::pair<QString, QString>>& members,
    QWidget* parent = nullptr);
QCoro::Task<std::optional<QString>> askRepairTarget(
    QString balanceText, std::vector<std::pair<QString, QString>> members, QWidget* parent = nullptr);

// "Repaired 1 split." / "Repaired 3 splits."
QString repairedText(int count);

// Asks, then moves every split of `oldUserId` in the group to the chosen
// member; says how many moved ("Repair failed: " and the error when it
// fails) and has the screen reload. Nothing happens when cancelled.
QCoro::Task<> repairStaleMember(QString groupId, QString oldUserId, std::vector<std::pair<QString, QString>> members,
    QString balanceText, QPointer<QWidget> screen, std::function<void()> reloadFresh);

} // namespace orvello
