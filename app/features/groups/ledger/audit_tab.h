#pragma once

#include "app/shared/models/activity_type.h"
#include "app/shared/services/group_ledger_view.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace orvello {

// The ledger's fourth tab: who changed what, newest first, with how long
// ago. It shows the entries the view lets this viewer see and changes only
// when the screen loads again; the ages move on every minute.
class AuditTab : public QWidget {
    Q_OBJECT
public:
    explicit AuditTab(QWidget* parent = nullptr);

    void setView(const GroupLedgerView& view);

    // "just now", "5m ago", "3h ago", "6d ago", then the month and day.
    static QString relativeTime(const QDateTime& time, const QDateTime& now);
    // The row's first line: the actor's name ("Someone" when unknown), " · "
    // and the entry's description; a recorded settlement that already opens
    // with the actor's name shows its description alone.
    static QString titleFor(const GroupActivity& activity, const QHash<QString, QString>& names);
    static QString iconNameFor(ActivityType type);

private:
    // Redoes the "5m ago" of every row in place, keeping the scroll position.
    void updateTimes();

    QVBoxLayout* rows_ = nullptr;
};

} // namespace orvello
