#pragma once

#include "app/shared/services/balance_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class LiveReload;
class Spinner;

// One load of the signed-in user's position across all their groups.
struct TotalBalanceData {
    // Net amount per person, in the order they first turned up; positive
    // when owed money.
    std::vector<std::pair<QString, double>> aggregatedBalances;
    QString currencySymbol;
    QString currentUid;
    double myBalance = 0;
    std::vector<Settlement> settlements;
    QHash<QString, QString> userNames;
    // The members of each counted group: a suggested payment between two
    // people who share none of them cannot be recorded in any group.
    std::vector<QStringList> groupMembers;
    // The counted groups, in the order read.
    QStringList groupIds;

    bool shareAGroup(const QString& a, const QString& b) const;
    // The list's order: the signed-in user first, then by amount, highest
    // first.
    std::vector<std::pair<QString, double>> orderedBalances() const;
    // "You" for the signed-in user, else the name, else "Unknown".
    QString displayName(const QString& uid) const;
};

class TotalBalanceState : public QObject {
    Q_OBJECT
public:
    enum class Status { waiting, failed, delivered };

    explicit TotalBalanceState(QObject* parent = nullptr);

    // Starts the first load.
    void start();
    // Starts a new load; one still running is not stopped, only the newest
    // is shown.
    void reload();
    // The same, ending when that load has been shown (or overtaken).
    QCoro::Task<> refresh();
    // Another device's change: the figures shown stay until the new ones
    // are in, and stay when the new load fails.
    void reloadQuietly();
    // Follows the user's groups and their expenses and payments from
    // start() on.
    LiveReload* liveReload() const { return live_; }

    Status status() const { return status_; }
    const std::optional<TotalBalanceData>& data() const { return data_; }
    bool canExport() const { return status_ == Status::delivered && data_.has_value(); }

    // Reads every group the user is a member of (soft-deleted ones left
    // out) and adds up their balances.
    static QCoro::Task<TotalBalanceData> load();

    // Builds the report from the current load and offers it for saving.
    QCoro::Task<> exportPdf(QPointer<QWidget> screen);

    // Texts of the view, kept here so they are tested without widgets.
    static QString amountText(const QString& symbol, double value);
    static QString overallTitle(double myBalance, const QString& symbol);
    static QString overallSubtitle(double myBalance);
    static QString suggestionsSubtitle(int count);
    // "+£0.00", "-£12.50": every tile shows its sign, zero included.
    static QString balanceTileAmount(const QString& symbol, double amount);
    // Red goes with the minus the tile writes, so a net of -0.004, which
    // reads +£0.00, is not shown as a debt.
    static bool balanceTileIsDebt(double amount);

signals:
    void changed();

private:
    QCoro::Task<> runLoad(int generation, bool quiet = false);
    void followGroups();

    Status status_ = Status::waiting;
    std::optional<TotalBalanceData> data_;
    int generation_ = 0;
    LiveReload* live_ = nullptr;
};

class TotalBalanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit TotalBalanceScreen(QWidget* parent = nullptr);

    TotalBalanceState& state() { return *state_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* refreshButton() const { return refresh_; }
    QWidget* body() const { return body_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildList(const TotalBalanceData& data);

    TotalBalanceState* state_ = nullptr;
    QToolButton* export_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* failed_ = nullptr;
    QWidget* allSettled_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
