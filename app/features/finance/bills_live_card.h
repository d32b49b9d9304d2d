#pragma once

#include "app/shared/widgets/hub_card.h"
#include "platform/docstore/document_store.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QShowEvent;

namespace orvello {

class CountChip;

// The figures of the bill-splits card: how many of the user's groups are
// active, and the user's net position across them in their default
// currency (positive when the others owe the user). Each result of the
// groups query starts a new balance step; a step still reading when a newer
// result arrives is superseded, its total dropped.
class BillsLiveCardState : public QObject {
    Q_OBJECT
public:
    enum class Tone { grey, green, red };

    // One active group as the groups query delivered it.
    struct ActiveGroup {
        QString id;
        docstore::Map fields;
    };

    explicit BillsLiveCardState(QObject* parent = nullptr);
    ~BillsLiveCardState() override;

    // Asks for the default currency and opens the groups query; later calls
    // do nothing.
    void start();
    // One result of the groups query.
    void onGroups(const docstore::QuerySnapshot& groups);

    int activeCount() const { return activeCount_; }
    double totalBalance() const { return totalBalance_; }
    QString currencyCode() const { return currencyCode_; }
    bool calculating() const { return calculating_; }

    QString balanceText() const { return balanceText(calculating_, totalBalance_, currencyCode_); }
    Tone balanceTone() const { return balanceTone(calculating_, totalBalance_); }
    static QString balanceText(bool calculating, double total, const QString& currencyCode);
    static Tone balanceTone(bool calculating, double total);

    // The signed-in user's share of every group's balances, each group's
    // converted to `currency`; a group whose ledger cannot be read or
    // reckoned adds nothing. The groups are read at the same time.
    static QCoro::Task<double> loadBalance(std::vector<ActiveGroup> groups, QString uid, QString currency);

signals:
    void changed();

private:
    QCoro::Task<> lookUpCurrency();
    void startBalanceStep(std::vector<ActiveGroup> groups);
    QCoro::Task<> runBalanceStep(int generation, std::vector<ActiveGroup> groups, QString currency);

    int activeCount_ = 0;
    double totalBalance_ = 0.0;
    QString currencyCode_ = QStringLiteral("GBP");
    bool calculating_ = true;
    docstore::ListenerRegistration groupsListener_;

    bool started_ = false;
    // The balances are converted to the default currency, so a result that
    // arrives before the currency waits for it here.
    bool currencyKnown_ = false;
    std::optional<std::vector<ActiveGroup>> waitingGroups_;
    // Bumped by every groups result; a balance step of an older one is
    // dropped when it ends.
    int generation_ = 0;
};

// "My Bill Splits" on the finance hub: the "Active" chip and the balance
// text under the title. Starts its state when first shown; the state (and
// its query) ends with the card.
class BillsLiveCard : public HubCard {
    Q_OBJECT
public:
    explicit BillsLiveCard(QWidget* parent = nullptr);

    BillsLiveCardState& state() { return *state_; }
    CountChip* activeChip() const { return chip_; }
    QLabel* balanceLabel() const { return balance_; }

    static QColor toneColour(BillsLiveCardState::Tone tone);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    BillsLiveCardState* state_ = nullptr;
    CountChip* chip_ = nullptr;
    QLabel* balance_ = nullptr;
};

} // namespace orvello
