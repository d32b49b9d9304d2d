#pragma once

#include "app/shared/models/household.h"
#include "app/shared/widgets/hub_card.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace orvello {

class CountChip;

// What the home screen's groups card counts.
struct DashboardGroupCounts {
    int active = 0;
    int archived = 0;

    friend bool operator==(const DashboardGroupCounts&, const DashboardGroupCounts&) = default;
};

// A group whose `deleted` is true is left out, one whose `archived` is true
// counts as archived and every other as active; a flag stored as anything
// but a boolean reads as false.
DashboardGroupCounts countDashboardGroups(const std::vector<docstore::Map>& groups);

// "1 member", "3 members · 2 pending": the pending part counts both the
// users asked in the app and the addresses asked by e-mail, and is left
// out when there are none.
QString householdMemberLine(const Household& household);

// The home screen's "My Groups" card: the user's groups counted live as
// active and archived. The query opens with the card and ends with it; the
// counts stay 0 until its first answer, and a failing query keeps the last
// ones. The chips are "groupsActiveChip" and "groupsArchivedChip"; the
// latter shows only while some group is archived.
class GroupsDashboardCard : public HubCard {
    Q_OBJECT
public:
    explicit GroupsDashboardCard(std::function<void()> onTap, QWidget* parent = nullptr);
    ~GroupsDashboardCard() override;

    DashboardGroupCounts counts() const { return counts_; }
    CountChip* activeChip() const { return active_; }
    CountChip* archivedChip() const { return archived_; }

signals:
    void countsChanged();

private:
    void apply(DashboardGroupCounts counts);

    std::function<void()> onTap_;
    DashboardGroupCounts counts_;
    CountChip* active_ = nullptr;
    CountChip* archived_ = nullptr;
    docstore::ListenerRegistration listener_;
};

// The home screen's card of the user's household, followed live. It takes
// no space until the household has arrived, nor while the document is
// missing, whatever show() was asked for; errors of the stream keep what it
// shows. A tap opens the household hub.
class HouseholdDashboardCard : public HubCard {
    Q_OBJECT
public:
    explicit HouseholdDashboardCard(QString householdId, QWidget* parent = nullptr);
    ~HouseholdDashboardCard() override;

    QString householdId() const { return householdId_; }
    const std::optional<Household>& household() const { return household_; }
    QLabel* memberLabel() const { return subtitleLabel(); }

    // Remembered, and honoured only while there is a household to show.
    void setVisible(bool visible) override;

signals:
    void householdChanged();

private:
    void apply(const std::optional<Household>& household);

    QString householdId_;
    std::optional<Household> household_;
    bool wanted_ = true;
    docstore::ListenerRegistration listener_;
};

} // namespace orvello
