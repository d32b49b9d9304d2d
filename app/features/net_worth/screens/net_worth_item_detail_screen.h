#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class NetWorthAssetDetailsCard;
class NetWorthCoOwnerSection;
class NetWorthItemDetailState;
class NetWorthLoanScheduleCard;
struct NetWorthItemDetailBackend;

// One net-worth item: its value with the change since the first recorded
// value, its value history, and the co-owner section. The owner records new
// values, edits the name, type and notes, and deletes the item; an invited
// co-owner who has not answered yet only reads it. The screen works on a
// copy of the item it was opened with and never reads the item again.
class NetWorthItemDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthItemDetailScreen(NetWorthItem item, NetWorthRepository repo, QWidget* parent = nullptr);
    // Tests: the number format and the proposal step from `backend`.
    NetWorthItemDetailScreen(
        NetWorthItem item, NetWorthRepository repo, NetWorthItemDetailBackend backend, QWidget* parent = nullptr);
    ~NetWorthItemDetailScreen() override;

    NetWorthItemDetailState* state() const { return state_; }

    AppHeader* header() const { return header_; }
    QToolButton* editButton() const { return editButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    QPushButton* updateButton() const { return updateButton_; }
    QWidget* valueCard() const { return valueCard_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* deltaLabel() const { return deltaText_; }
    QLabel* notesLabel() const { return notes_; }
    QLabel* autoCalculatedLabel() const { return autoText_; }
    // Where the account or vehicle details card (or its add button) and the
    // loan schedule card go.
    QWidget* assetDetailsSlot() const { return assetSlot_; }
    NetWorthAssetDetailsCard* assetDetailsCard() const { return assetCard_; }
    QPushButton* addAssetDetailsButton() const { return addAssetDetailsButton_; }
    QWidget* loanScheduleSlot() const { return loanSlot_; }
    NetWorthLoanScheduleCard* loanScheduleCard() const { return loanCard_; }
    QPushButton* addLoanScheduleButton() const { return addLoanScheduleButton_; }
    NetWorthCoOwnerSection* coOwnerSection() const { return coOwner_; }
    QWidget* historyList() const { return historyList_; }
    QLabel* emptyHistoryLabel() const { return emptyHistory_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    AppHeader* makeHeader();
    QWidget* buildValueCard(QWidget* parent);
    void refreshItem();
    void refreshHistory();
    void refreshAssetDetails();
    void refreshLoanSchedule();

    NetWorthItemDetailState* state_ = nullptr;
    QVBoxLayout* outer_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QString headerTitle_;
    QWidget* valueCard_ = nullptr;
    QLabel* typeIcon_ = nullptr;
    QLabel* typeText_ = nullptr;
    QLabel* value_ = nullptr;
    QWidget* autoLine_ = nullptr;
    QLabel* autoIcon_ = nullptr;
    QLabel* autoText_ = nullptr;
    QWidget* deltaLine_ = nullptr;
    QLabel* deltaIcon_ = nullptr;
    QLabel* deltaText_ = nullptr;
    QLabel* notes_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QWidget* assetSlot_ = nullptr;
    NetWorthAssetDetailsCard* assetCard_ = nullptr;
    QPushButton* addAssetDetailsButton_ = nullptr;
    QWidget* loanSlot_ = nullptr;
    NetWorthLoanScheduleCard* loanCard_ = nullptr;
    QPushButton* addLoanScheduleButton_ = nullptr;
    NetWorthCoOwnerSection* coOwner_ = nullptr;
    QWidget* historyList_ = nullptr;
    QVBoxLayout* historyRows_ = nullptr;
    QLabel* emptyHistory_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
