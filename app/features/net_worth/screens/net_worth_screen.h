#pragma once

#include "app/features/net_worth/screens/net_worth_screen_state.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace orvello {

class AppHeader;
class NetWorthAssetDebtBar;
class NetWorthChart;
class NetWorthHouseholdBreakdown;
class NetWorthItemListView;
class NetWorthSummaryPill;
class Spinner;

// The signed-in user's net worth: the headline with its totals, the chart
// of snapshots, the household view with the partners' published totals,
// and the items grouped by type in three sections, each with "Add".
class NetWorthScreen : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthScreen(QWidget* parent = nullptr);
    // For tests and the benchmark: the repository the state uses.
    explicit NetWorthScreen(NetWorthRepository repository, QWidget* parent = nullptr);
    ~NetWorthScreen() override;

    NetWorthScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* snapshotButton() const { return snapshotButton_; }
    QWidget* viewSwitch() const { return viewSwitch_; }
    QPushButton* individualButton() const { return individual_; }
    QPushButton* householdButton() const { return household_; }
    QWidget* filterSwitch() const { return filterSwitch_; }
    QPushButton* filterButton(NetWorthItemFilter filter) const;
    QLabel* captionLabel() const { return caption_; }
    QLabel* headlineLabel() const { return headline_; }
    QPushButton* potentialChip() const { return potentialChip_; }
    NetWorthSummaryPill* pill(NetWorthKind kind) const;
    NetWorthAssetDebtBar* bar() const { return bar_; }
    QWidget* householdArea() const { return householdArea_; }
    Spinner* partnersSpinner() const { return partnersSpinner_; }
    NetWorthHouseholdBreakdown* breakdown() const { return breakdown_; }
    QWidget* chartCard() const { return chartCard_; }
    NetWorthChart* chart() const { return chart_; }
    QPushButton* addButton(NetWorthKind kind) const;
    NetWorthItemListView* list(NetWorthKind kind) const;
    QLabel* emptyLabel(NetWorthKind kind) const;

    // Tests and screenshots feed the state themselves: the screen then
    // starts no reads when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    // The add dialog of a section; resolves when it closes.
    QCoro::Task<> addItem(NetWorthKind kind);
    void openItem(const NetWorthItem& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Section {
        QPushButton* add = nullptr;
        NetWorthItemListView* list = nullptr;
        QLabel* empty = nullptr;
    };

    void build();
    QWidget* buildSummaryCard();
    QWidget* buildSection(NetWorthKind kind, Section& section);
    void updateSummary();
    void updateLists();

    NetWorthScreenState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* snapshotButton_ = nullptr;
    QWidget* viewSwitch_ = nullptr;
    QPushButton* individual_ = nullptr;
    QPushButton* household_ = nullptr;
    QWidget* filterSwitch_ = nullptr;
    QPushButton* filterAll_ = nullptr;
    QPushButton* filterOwn_ = nullptr;
    QPushButton* filterShared_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* headline_ = nullptr;
    QPushButton* potentialChip_ = nullptr;
    NetWorthSummaryPill* assetsPill_ = nullptr;
    NetWorthSummaryPill* debtsPill_ = nullptr;
    NetWorthSummaryPill* potentialPill_ = nullptr;
    NetWorthAssetDebtBar* bar_ = nullptr;
    QWidget* householdArea_ = nullptr;
    Spinner* partnersSpinner_ = nullptr;
    NetWorthHouseholdBreakdown* breakdown_ = nullptr;
    QWidget* chartCard_ = nullptr;
    NetWorthChart* chart_ = nullptr;
    Section assets_;
    Section debts_;
    Section potential_;
    bool started_ = false;
    bool startsOnShow_ = true;
};

} // namespace orvello
