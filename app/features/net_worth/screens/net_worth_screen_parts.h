#pragma once

// The display parts of the net-worth screen: the summary pills, the
// asset/debt bar, the chart of snapshots, the household breakdown and the
// grouped item list. None keeps state of its own beyond what the screen
// hands in; the figures they show are worked out by the free functions
// below, which the tests reach directly.

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/screens/net_worth_screen_state.h"
#include "platform/docstore/value.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointF>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QLabel;
class QListView;
class QVBoxLayout;

namespace orvello {

// Meaningful colours: assets and figures of zero or more, debts and
// negative figures, potential liabilities, the co-owned badge.
QColor netWorthAssetColour();
QColor netWorthDebtColour();
QColor netWorthPotentialColour();
QColor netWorthSharedColour();
QColor netWorthFigureColour(double figure);

// The asset share of assets + debts, held to 0..1; one half when the total
// is not above zero.
double netWorthAssetShare(double assets, double debts);
// "<n>% assets" and "<n>% debts", each rounded on its own.
QString netWorthAssetShareText(double share);
QString netWorthDebtShareText(double share);

// The chart's three captions: oldest date, value range, newest date.
struct NetWorthChartLabels {
    QString left {};
    QString middle {};
    QString right {};
};
// A snapshot's netWorth as a number, 0 when missing.
double netWorthSnapshotValue(const docstore::Map& snapshot);
NetWorthChartLabels netWorthChartLabels(const std::vector<docstore::Map>& snapshots, const QString& symbol);
// The line's points in a w × h area: the lowest value at 85 % of the height
// from the top, the highest at 10 %; nothing for fewer than two values.
std::vector<QPointF> netWorthSparklinePoints(const std::vector<double>& values, double w, double h);

// The user's share of a co-owned item in whole percent.
int netWorthSharePercent(const NetWorthItem& item, const QString& uid);
// The tile's one-line subtitle: notes and/or the provider or registration.
struct NetWorthSubtitle {
    QString text {};
    bool muted = false;
};
NetWorthSubtitle netWorthSubtitle(const NetWorthItem& item);
// The line under a tile's value; first match wins.
struct NetWorthAnnotation {
    enum class Kind { none, autoLoan, estimate, wholeValue };
    Kind kind = Kind::none;
    // "Auto", "Est." or "of £…".
    QString text {};
    // "conf. £…" beside an estimate.
    QString extra {};
    bool negativeGrowth = false;
};
NetWorthAnnotation netWorthAnnotation(const NetWorthItem& item, const QString& symbol);

// A label above a short amount in its colour.
class NetWorthSummaryPill : public QWidget {
    Q_OBJECT
public:
    NetWorthSummaryPill(const QString& label, const QColor& colour, QWidget* parent = nullptr);
    void setAmount(double amount, const QString& symbol);
    QString amountText() const;

private:
    QLabel* label_ = nullptr;
    QLabel* amount_ = nullptr;
};

// The green and red split of assets and debts with the two shares under it.
class NetWorthAssetDebtBar : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthAssetDebtBar(QWidget* parent = nullptr);
    void setFigures(double assets, double debts);
    double share() const { return share_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double share_ = 0.5;
};

// The net worth over the snapshots, with its dates and range underneath.
class NetWorthChart : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthChart(QWidget* parent = nullptr);
    void setSnapshots(const std::vector<docstore::Map>& snapshots, const QString& symbol);
    const NetWorthChartLabels& labels() const { return labels_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    NetWorthChartLabels labels_;
};

// "Breakdown": "You" and one row per partner summary.
class NetWorthHouseholdBreakdown : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthHouseholdBreakdown(QWidget* parent = nullptr);
    void setFigures(double assets, double debts, const std::vector<NetWorthPartnerEntry>& partners,
        const QString& symbol);
    // Each row as "name|figure[|age]", for tests.
    QStringList rowTexts() const;

private:
    QVBoxLayout* rows_ = nullptr;
    QStringList texts_;
};

// The rows of one section: group labels and item tiles.
class NetWorthItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsLabelRole = Qt::UserRole + 1 };
    struct Row {
        QString label {};
        const NetWorthItem* item = nullptr;
    };

    explicit NetWorthItemListModel(NetWorthKind kind, QObject* parent = nullptr);
    void setGroups(std::vector<NetWorthItemGroup> groups, QString uid, QString symbol);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    NetWorthKind kind() const { return kind_; }
    const Row& row(int index) const { return rows_[std::size_t(index)]; }
    const QString& uid() const { return uid_; }
    const QString& symbol() const { return symbol_; }
    // The rows' whole height, so that the list never scrolls on its own.
    int contentHeight() const;
    static int rowHeight(bool isLabel);

private:
    NetWorthKind kind_;
    std::vector<NetWorthItemGroup> groups_;
    std::vector<Row> rows_;
    QString uid_;
    QString symbol_;
};

// Paints the group labels and the tiles: the type's icon badge, the name
// with its "Shared n%" badge, the subtitle, the value for the user and the
// annotation under it.
class NetWorthItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A section's list: sized to its rows (the page scrolls, not the list),
// a tile opens its item.
class NetWorthItemListView : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthItemListView(NetWorthKind kind, QWidget* parent = nullptr);
    void setGroups(std::vector<NetWorthItemGroup> groups, QString uid, QString symbol);
    NetWorthItemListModel* model() const { return model_; }
    QListView* view() const { return view_; }

signals:
    void openRequested(const NetWorthItem& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NetWorthItemListModel* model_ = nullptr;
    QListView* view_ = nullptr;
};

} // namespace orvello
