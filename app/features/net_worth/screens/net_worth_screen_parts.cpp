/*
 * Turns net-worth items, snapshots and partner totals into figures, captions and the widgets that
 * show them. Free functions work out shares, chart points and tile texts; the widgets keep the
 * latest input and paint from it. For the item lists, groups go through the view into the model,
 * which flattens them into rows that point back into its own copy, and the delegate reads those
 * rows to paint. Model and delegate take row heights from one place, because the view fixes its
 * height to their sum and has no scroll bars. Clicks, Enter and the context menu on a tile all end
 * in the same openRequested signal.
 */
#include "app/features/net_worth/screens/net_worth_screen_parts.h"

#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

QColor netWorthAssetColour() { return QColor(0xFF2E7D32); }
QColor netWorthDebtColour() { return QColor(0xFFC62828); }
QColor netWorthPotentialColour() { return QColor(0xFFEF6C00); }
QColor netWorthSharedColour() { return QColor(0xFF1E88E5); }
// Zero counts as an asset figure. A NaN fails the comparison and so gets the debt colour.
QColor netWorthFigureColour(double figure) { return figure >= 0 ? netWorthAssetColour() : netWorthDebtColour(); }

double netWorthAssetShare(double assets, double debts)
{
    const double total = assets + debts;
    // The negated comparison also catches a NaN total, which "total <= 0" would let through. With
    // 0 and 0 the bar gets an even split instead of a division by zero.
    if (!(total > 0))
        return 0.5;
    // 300 of assets and 100 of debts give 0.75. The clamp matters when one figure is negative: 150
    // and -50 make a total of 100 and a ratio of 1.5, held to 1.
    return std::clamp(assets / total, 0.0, 1.0);
}

QString netWorthAssetShareText(double share)
{
    // std::round takes halves away from zero, so a share of 0.625 reads as 63%.
    return u"%1% assets"_s.arg(qint64(std::round(share * 100)));
}

QString netWorthDebtShareText(double share)
{
    return u"%1% debts"_s.arg(qint64(std::round((1 - share) * 100)));
}

// A snapshot without the field still yields a value, so callers get one number per snapshot and
// the line's points stay in step with the list.
double netWorthSnapshotValue(const docstore::Map& snapshot)
{
    const auto it = snapshot.find(u"netWorth"_s);
    return it == snapshot.end() ? 0 : it->second.toDouble(0);
}

namespace {

// An empty string means "no date", and the chart then draws nothing in that caption's place.
QString netWorthChartDate(const docstore::Map& snapshot)
{
    const auto it = snapshot.find(u"recordedAt"_s);
    if (it == snapshot.end())
        return QString();
    const std::optional<docstore::Timestamp> at = it->second.asTimestamp();
    // A snapshot whose server time has not come back yet has no date.
    if (!at)
        return QString();
    // The locale is fixed, so month names do not follow the system language. The conversion to
    // local time comes first and can change the month: 23:30 UTC on 31 January reads as February
    // one hour further east.
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(at->toDateTime().toLocalTime(), u"MMM yy"_s);
}

// Gives the lowest and highest value in one pass. The empty case has to be caught first, since
// minmax_element would return end iterators that must not be dereferenced.
std::pair<double, double> netWorthMinMax(const std::vector<double>& values)
{
    if (values.empty())
        return {0, 0};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return {*lo, *hi};
}

} // namespace

NetWorthChartLabels netWorthChartLabels(const std::vector<docstore::Map>& snapshots, const QString& symbol)
{
    std::vector<double> values;
    values.reserve(snapshots.size());
    for (const docstore::Map& s : snapshots)
        values.push_back(netWorthSnapshotValue(s));
    const auto [lo, hi] = netWorthMinMax(values);
    NetWorthChartLabels labels;
    // The numbers are compared, not their compact texts: equal values give one figure, while any
    // difference gives a range even if both ends shorten to the same text. With no snapshots both
    // ends are 0, so the caption is a formatted zero.
    labels.middle = std::fabs(hi - lo) > 0
        ? netWorthFmtCompact(symbol, lo) + u" – "_s + netWorthFmtCompact(symbol, hi)
        : netWorthFmtCompact(symbol, hi);
    // First and last are taken as they stand, without sorting, so the caller must pass the
    // snapshots from oldest to newest.
    if (!snapshots.empty())
        labels.left = netWorthChartDate(snapshots.front());
    // A single snapshot leaves the right caption empty, so that the same date is not shown twice.
    if (snapshots.size() >= 2)
        labels.right = netWorthChartDate(snapshots.back());
    return labels;
}

// Spreads the values evenly over the width by index, not by date, and scales them between their
// own lowest and highest value.
std::vector<QPointF> netWorthSparklinePoints(const std::vector<double>& values, double w, double h)
{
    std::vector<QPointF> points;
    if (values.size() < 2)
        return points;
    const auto [lo, hi] = netWorthMinMax(values);
    // Nearly flat histories stay flat instead of filling the height.
    const double range = std::max(std::fabs(hi - lo), 1.0);
    // The index of the last value, so that i / last runs from exactly 0 to 1. It is at least 1
    // here because shorter lists have already returned.
    const double last = double(values.size() - 1);
    points.reserve(values.size());
    // Y grows downwards, so higher values subtract more. Values 100, 200 and 150 in a 200 × 100
    // area give (0, 85), (100, 10) and (200, 47.5). With 10 and 10.5 the range is held at 1, so
    // the line climbs 37.5 rather than the full 75.
    for (std::size_t i = 0; i < values.size(); ++i)
        points.emplace_back(double(i) / last * w, 0.85 * h - (values[i] - lo) / range * 0.75 * h);
    return points;
}

int netWorthSharePercent(const NetWorthItem& item, const QString& uid)
{
    // ownerShare is the percentage of the user in userId; any other uid gets the remainder. An
    // ownerShare of 30 therefore gives 30 to that user and 70 to the other.
    const double share = uid == item.userId ? item.ownerShare : 100 - item.ownerShare;
    return int(std::round(share));
}

// Picks one detail by item type, then joins it to the notes. The text is muted only when the
// detail stands alone; as soon as there are notes, the whole line takes the normal tone.
NetWorthSubtitle netWorthSubtitle(const NetWorthItem& item)
{
    std::optional<QString> detail;
    if (item.assetDetails) {
        // Vehicles use the registration only: without one they get no detail, even if a provider
        // is stored.
        if (item.type == NetWorthItemType::car || item.type == NetWorthItemType::campervan) {
            if (item.assetDetails->vrn)
                detail = item.assetDetails->vrn->toUpper();
        } else {
            detail = item.assetDetails->provider;
        }
    }
    // An empty detail counts as none; otherwise the notes would end in a dangling separator.
    if (detail && detail->isEmpty())
        detail.reset();
    const bool hasNotes = item.notes && !item.notes->isEmpty();
    // For a car, notes "Spare" with registration "ab12" give "Spare  ·  AB12".
    if (hasNotes && detail)
        return {*item.notes + u"  ·  "_s + *detail, false};
    if (hasNotes)
        return {*item.notes, false};
    if (detail)
        return {*detail, true};
    // The empty text tells the delegate to centre the name vertically instead of leaving room for
    // a second line.
    return {};
}

// The order of the tests decides what a tile says when several apply: a co-owned item with a loan
// schedule shows "Auto", and the whole value appears only when there is neither a schedule nor a
// projection.
NetWorthAnnotation netWorthAnnotation(const NetWorthItem& item, const QString& symbol)
{
    NetWorthAnnotation a;
    if (item.hasLoanSchedule()) {
        a.kind = NetWorthAnnotation::Kind::autoLoan;
        a.text = u"Auto"_s;
    } else if (item.projectedCurrentValue()) {
        a.kind = NetWorthAnnotation::Kind::estimate;
        a.text = u"Est."_s;
        // The projection only selects this branch; the amount printed beside "Est." is the stored
        // currentValue.
        a.extra = u"conf. "_s + netWorthCcyFull(symbol, item.currentValue);
        // Missing details or a missing growth rate count as 0, which is not negative, so the
        // estimate keeps the asset colour.
        const double growth = item.assetDetails ? item.assetDetails->expectedGrowthPercent.value_or(0) : 0;
        a.negativeGrowth = growth < 0;
    } else if (item.coOwnerUid) {
        a.kind = NetWorthAnnotation::Kind::wholeValue;
        // The tile's main figure is the user's effective value, so this line supplies the full
        // amount it belongs to.
        a.text = u"of "_s + netWorthCcyFull(symbol, item.currentValue);
    }
    return a;
}

// ---- Pill ---------------------------------------------------------------

NetWorthSummaryPill::NetWorthSummaryPill(const QString& label, const QColor& colour, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    label_ = new QLabel(label, this);
    setTextTone(label_, TextTone::muted);
    QFont small = label_->font();
    small.setPixelSize(12);
    label_->setFont(small);
    amount_ = new QLabel(this);
    QFont big = amount_->font();
    big.setPixelSize(18);
    big.setBold(true);
    amount_->setFont(big);
    amount_->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    layout->addWidget(label_);
    layout->addWidget(amount_);
    // A QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Qt style sheets write the "::" of a namespaced class as "--". Naming the class keeps the
    // background and rounded corners off the two labels inside.
    setStyleSheet(u"orvello--NetWorthSummaryPill { background: %1; border-radius: 10px; }"_s.arg(
        cssColor(withAlpha(colour, 0.08))));
}

void NetWorthSummaryPill::setAmount(double amount, const QString& symbol)
{
    amount_->setText(netWorthFmtCompact(symbol, amount));
}

QString NetWorthSummaryPill::amountText() const
{
    return amount_->text();
}

// ---- Bar ----------------------------------------------------------------

NetWorthAssetDebtBar::NetWorthAssetDebtBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(sizeHint().height());
}

void NetWorthAssetDebtBar::setFigures(double assets, double debts)
{
    // Only the ratio is kept, so changing both figures in proportion leaves the bar looking the
    // same.
    share_ = netWorthAssetShare(assets, debts);
    update();
}

QSize NetWorthAssetDebtBar::sizeHint() const
{
    // Bar height, gap, then one line of text. The first two add up to the 18 at which paintEvent
    // starts the captions, so they must change together.
    return {240, 12 + 6 + fontMetrics().height()};
}

void NetWorthAssetDebtBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), 12);
    QPainterPath clip;
    // The clip rounds the outer corners only, so the two plain rectangles still meet in a straight
    // edge.
    clip.addRoundedRect(bar, 6, 6);
    p.setClipPath(clip);
    // At a width of 240 and a share of 0.75 the asset part takes 180 pixels and the debt part the
    // other 60.
    const double split = bar.width() * share_;
    p.fillRect(QRectF(0, 0, split, 12), netWorthAssetColour());
    p.fillRect(QRectF(split, 0, bar.width() - split, 12), netWorthDebtColour());
    // The captions lie below the bar, so with the clip still on they would not appear.
    p.setClipping(false);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(AppThemes::current().colors.onSurfaceVariant);
    const QRect labels(0, 18, width(), height() - 18);
    p.drawText(labels, Qt::AlignLeft | Qt::AlignTop, netWorthAssetShareText(share_));
    p.drawText(labels, Qt::AlignRight | Qt::AlignTop, netWorthDebtShareText(share_));
}

// ---- Chart --------------------------------------------------------------

NetWorthChart::NetWorthChart(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(sizeHint().height());
}

QSize NetWorthChart::sizeHint() const
{
    return {320, 80};
}

void NetWorthChart::setSnapshots(const std::vector<docstore::Map>& snapshots, const QString& symbol)
{
    // The numbers are pulled out of the maps here, so that painting needs no lookups and a new
    // delivery can be compared with the last one.
    std::vector<double> values;
    values.reserve(snapshots.size());
    for (const docstore::Map& s : snapshots)
        values.push_back(netWorthSnapshotValue(s));
    labels_ = netWorthChartLabels(snapshots, symbol);
    // Repainted only when the line changes.
    if (values != values_) {
        values_ = std::move(values);
        update();
    }
}

void NetWorthChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line = AppThemes::current().colors.primary;
    QFont small = font();
    small.setPixelSize(11);
    const int textHeight = QFontMetrics(small).height();
    // The line keeps clear of the captions along the bottom edge.
    // Inset by the end dot's radius so that it is never cut off.
    const double w = width() - 8;
    // The points are scaled to this reduced height, so even the lowest value, at 85% of it, stays
    // above the captions.
    const double h = height() - textHeight;
    // Shifts by half of the 8 pixels taken off the width, which leaves 4 on either side for the
    // dot's radius.
    p.translate(4, 0);
    const std::vector<QPointF> points = netWorthSparklinePoints(values_, w, h);
    if (!points.empty()) {
        // The filled area starts at the bottom left, follows the line, drops to the bottom right
        // and closes along the base.
        QPainterPath area(QPointF(0, h));
        for (const QPointF& pt : points)
            area.lineTo(pt);
        area.lineTo(w, h);
        area.closeSubpath();
        p.fillPath(area, withAlpha(line, 0.10));
        // The stroke needs a path of its own: drawing the area's outline would also draw its sides
        // and base.
        QPainterPath path(points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        p.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        // Set only after the line is drawn, because drawPath fills a path with the current brush
        // and would close off the open curve.
        p.setBrush(line);
        p.drawEllipse(points.back(), 4, 4);
    }
    // Undoes the shift so that the captions use the widget's full width. They are drawn even when
    // there are too few values for a line.
    p.resetTransform();
    p.setFont(small);
    p.setPen(AppThemes::current().colors.onSurfaceVariant);
    const QRect captions(0, height() - textHeight, width(), textHeight);
    p.drawText(captions, Qt::AlignLeft | Qt::AlignVCenter, labels_.left);
    p.drawText(captions, Qt::AlignHCenter | Qt::AlignVCenter, labels_.middle);
    p.drawText(captions, Qt::AlignRight | Qt::AlignVCenter, labels_.right);
}

// ---- Household breakdown -------------------------------------------------

NetWorthHouseholdBreakdown::NetWorthHouseholdBreakdown(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = new QLabel(u"Breakdown"_s, this);
    setTextTone(caption, TextTone::muted);
    QFont f = caption->font();
    f.setPixelSize(12);
    f.setBold(true);
    caption->setFont(f);
    layout->addWidget(caption);
    // The rows get a host widget with its own layout, so setFigures can empty that layout without
    // touching the caption.
    auto* rows = new QWidget(this);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    layout->addWidget(rows);
}

void NetWorthHouseholdBreakdown::setFigures(
    double assets, double debts, const std::vector<NetWorthPartnerEntry>& partners, const QString& symbol)
{
    // takeAt hands the layout item to the caller and leaves the widget alive, so both have to be
    // deleted here. Deleting the row widget takes its labels with it.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    texts_.clear();
    QWidget* host = rows_->parentWidget();
    // Builds one row and records its text in the same step, which keeps rowTexts in line with what
    // is shown.
    const auto addRow = [&](const QString& name, const QString& figure, const QColor& colour, const QString& age) {
        auto* row = new QWidget(host);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the name all the spare width and pushes the age and figure to the
        // right edge.
        h->addWidget(new QLabel(name, row), 1);
        if (!age.isEmpty()) {
            auto* ageLabel = new QLabel(age, row);
            QFont f = ageLabel->font();
            f.setPixelSize(11);
            ageLabel->setFont(f);
            ageLabel->setStyleSheet(u"color: %1;"_s.arg(cssColor(withAlpha(AppThemes::current().colors.onSurfaceVariant, 0.7))));
            h->addWidget(ageLabel);
        }
        auto* value = new QLabel(figure, row);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        value->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
        h->addWidget(value);
        rows_->addWidget(row);
        texts_ << (age.isEmpty() ? name + u'|' + figure : name + u'|' + figure + u'|' + age);
    };
    const double mine = assets - debts;
    addRow(u"You"_s, netWorthFmtCompact(symbol, mine), netWorthFigureColour(mine), QString());
    // Read once, so that every partner's age is measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const NetWorthPartnerEntry& entry : partners) {
        const NetWorthPartnerSummary& s = entry.summary;
        // Without a last update the age stays empty, and addRow then leaves out both the label and
        // the third part of the text.
        const QString age = s.lastUpdate
            ? netWorthFmtAge(std::chrono::seconds(s.lastUpdate->secsTo(now)))
            : QString();
        // Partners without data are told apart from those whose figures come to 0; they get a
        // message in a neutral colour, with the age still shown if there is one.
        if (!s.hasData) {
            addRow(s.name, u"No data synced yet"_s, AppThemes::current().colors.onSurfaceVariant, age);
            continue;
        }
        const double figure = s.assets - s.debts;
        addRow(s.name, netWorthFmtCompact(symbol, figure), netWorthFigureColour(figure), age);
    }
}

QStringList NetWorthHouseholdBreakdown::rowTexts() const
{
    return texts_;
}

// ---- Item list ----------------------------------------------------------

namespace {

// Both heights are used through rowHeight, by the model for the total and by the delegate for
// single rows. The tile painting is laid out around the card's centre, so a smaller tile height
// needs a check of the offsets there.
constexpr int kNetWorthLabelRowHeight = 30;
constexpr int kNetWorthTileRowHeight = 76;

} // namespace

NetWorthItemListModel::NetWorthItemListModel(NetWorthKind kind, QObject* parent)
    : QAbstractListModel(parent)
    , kind_(kind)
{
}

void NetWorthItemListModel::setGroups(std::vector<NetWorthItemGroup> groups, QString uid, QString symbol)
{
    // The reset makes attached views drop their indexes before the rows, and the items they point
    // to, are replaced.
    beginResetModel();
    // The groups must be in place before the rows are built, because the rows point into groups_.
    // Those pointers hold until the next call, so nothing may change groups_ without rebuilding
    // rows_.
    groups_ = std::move(groups);
    uid_ = std::move(uid);
    symbol_ = std::move(symbol);
    rows_.clear();
    for (const NetWorthItemGroup& group : groups_) {
        // A null item marks a label row. A group of two items becomes three rows, and a group
        // without items still gets its label.
        rows_.push_back({group.label, nullptr});
        for (const NetWorthItem& item : group.items)
            rows_.push_back({QString(), &item});
    }
    endResetModel();
}

int NetWorthItemListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no nested rows, so a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant NetWorthItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.item ? r.item->name : r.label;
    // The delegate's sizeHint asks for this role, while its paint method fetches the whole row
    // from the model directly.
    case IsLabelRole:
        return r.item == nullptr;
    default:
        return {};
    }
}

Qt::ItemFlags NetWorthItemListModel::flags(const QModelIndex& index) const
{
    // Labels are neither enabled nor selectable, so keyboard navigation passes over them.
    if (!index.isValid() || rows_[std::size_t(index.row())].item == nullptr)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int NetWorthItemListModel::rowHeight(bool isLabel)
{
    return isLabel ? kNetWorthLabelRowHeight : kNetWorthTileRowHeight;
}

// One label and two tiles come to 30 + 2 × 76 = 182. Without rows the result is 0 and the list
// takes up no space.
int NetWorthItemListModel::contentHeight() const
{
    int h = 0;
    for (const Row& r : rows_)
        h += rowHeight(r.item == nullptr);
    return h;
}

QSize NetWorthItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {option.rect.width(), NetWorthItemListModel::rowHeight(index.data(NetWorthItemListModel::IsLabelRole).toBool())};
}

void NetWorthItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked, so this delegate must sit directly on a NetWorthItemListModel, with
    // no proxy model in between.
    const auto* model = static_cast<const NetWorthItemListModel*>(index.model());
    const NetWorthItemListModel::Row& row = model->row(index.row());
    const AppTheme& theme = AppThemes::current();
    // Has to be matched by a restore on both ways out, the early return for labels and the end of
    // the method; the view uses the same painter for the following rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont base = option.font;
    if (!row.item) {
        QFont f = base;
        f.setPixelSize(12);
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(theme.colors.onSurfaceVariant);
        // The extra 8 pixels at the top move the label down, closer to the tiles it heads.
        painter->drawText(option.rect.adjusted(4, 8, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter->restore();
        return;
    }
    const NetWorthItem& item = *row.item;
    const NetWorthKind kind = model->kind();
    const QColor colour = kind == NetWorthKind::potential ? netWorthPotentialColour()
        : kind == NetWorthKind::debt                      ? netWorthDebtColour()
                                                          : netWorthAssetColour();
    // The half pixels centre the one-pixel border on the pixel grid. Of the 76 pixels in a row the
    // card takes 69, which leaves 7 between neighbouring cards.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 3.5, -0.5, -3.5);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->setPen(QPen(theme.components.cardBorder, 1));
    painter->setBrush(hovered ? theme.colors.surfaceContainerHigh : theme.components.cardBackground);
    painter->drawRoundedRect(card, 12, 12);

    // The type's badge.
    const QRectF badge(card.left() + 14, card.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(colour, 0.12));
    painter->drawEllipse(badge);
    drawIconGlyph(painter, badge.toRect(), netWorthItemTypeIcon(item.type), colour, 22);

    // The value and its annotation on the right.
    const QString symbol = model->symbol();
    QFont valueFont = base;
    valueFont.setPixelSize(15);
    valueFont.setBold(true);
    const QString value = netWorthCcyFull(symbol, item.effectiveValueFor(model->uid()));
    const NetWorthAnnotation note = netWorthAnnotation(item, symbol);
    QFont small = base;
    small.setPixelSize(11);
    const QFontMetrics smallMetrics(small);
    const QFontMetrics valueMetrics(valueFont);
    const int right = int(card.right()) - 14;
    int noteWidth = 0;
    if (note.kind != NetWorthAnnotation::Kind::none) {
        // Has to match what is drawn further down: 6 for the gap before the extra text and 16 for
        // the glyph, which a whole-value note does not have. Texts 20 and 60 wide give 20 + 66 +
        // 16 = 102.
        noteWidth = smallMetrics.horizontalAdvance(note.text)
            + (note.extra.isEmpty() ? 0 : smallMetrics.horizontalAdvance(note.extra) + 6)
            + (note.kind == NetWorthAnnotation::Kind::wholeValue ? 0 : 16);
    }
    // Value and note share one right-aligned column as wide as the wider of them, and the name's
    // room is measured from its left edge.
    const int valueWidth = std::max(valueMetrics.horizontalAdvance(value), noteWidth);
    const bool twoLines = note.kind != NetWorthAnnotation::Kind::none;
    // With a note the value sits just above the card's centre and the note just below; alone, it
    // is centred.
    const int valueTop = twoLines ? int(card.center().y()) - valueMetrics.height() + 2
                                  : int(card.center().y()) - valueMetrics.height() / 2;
    painter->setFont(valueFont);
    painter->setPen(colour);
    painter->drawText(QRect(right - valueWidth, valueTop, valueWidth, valueMetrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, value);
    if (twoLines) {
        const QColor muted = theme.colors.onSurfaceVariant;
        const QRect line(right - valueWidth, int(card.center().y()) + 4, valueWidth, smallMetrics.height());
        int x = line.right();
        painter->setFont(small);
        // Each call ends its text at x and moves x to the text's left edge. The parts are
        // therefore drawn in reverse reading order: extra, text, then glyph.
        const auto drawRightToLeft = [&](const QString& text, const QColor& c) {
            const int w = smallMetrics.horizontalAdvance(text);
            painter->setPen(c);
            painter->drawText(QRect(x - w, line.top(), w, line.height()), Qt::AlignRight | Qt::AlignVCenter, text);
            x -= w;
        };
        if (note.kind == NetWorthAnnotation::Kind::wholeValue) {
            drawRightToLeft(note.text, muted);
        } else {
            if (!note.extra.isEmpty()) {
                drawRightToLeft(note.extra, muted);
                x -= 6;
            }
            // Loans stay neutral; an estimate takes the asset colour, or the potential colour when
            // the expected growth is negative.
            const QColor tone = note.kind == NetWorthAnnotation::Kind::autoLoan ? muted
                : note.negativeGrowth                                           ? netWorthPotentialColour()
                                                                                : netWorthAssetColour();
            drawRightToLeft(note.text, tone);
            const QString glyph = note.kind == NetWorthAnnotation::Kind::autoLoan ? u"auto_awesome"_s : u"trending_up"_s;
            drawIconGlyph(painter, QRect(x - 15, line.top(), 14, line.height()), glyph, tone, 12);
        }
    }

    // The name, the shared badge and the subtitle.
    const int textLeft = int(badge.right()) + 14;
    const int textRight = right - valueWidth - 16;
    QFont nameFont = base;
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    const QFontMetrics nameMetrics(nameFont);
    const NetWorthSubtitle subtitle = netWorthSubtitle(item);
    const int nameTop = subtitle.text.isEmpty() ? int(card.center().y()) - nameMetrics.height() / 2
                                                : int(card.center().y()) - nameMetrics.height();
    QString badgeText;
    int badgeWidth = 0;
    if (item.coOwnerUid) {
        badgeText = u"Shared %1%"_s.arg(netWorthSharePercent(item, model->uid()));
        badgeWidth = smallMetrics.horizontalAdvance(badgeText) + 12;
    }
    // The badge's width and gap are set aside before the name is shortened, so a long name loses
    // letters rather than covering the badge. With 200 pixels and a badge of 70 the name gets 122;
    // the floor of 0 covers very narrow tiles.
    const int nameRoom = std::max(0, textRight - textLeft - (badgeWidth ? badgeWidth + 8 : 0));
    const QString name = nameMetrics.elidedText(item.name, Qt::ElideRight, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(theme.colors.onSurface);
    painter->drawText(QRect(textLeft, nameTop, nameRoom, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (badgeWidth) {
        // Placed after the shortened name's real width, not after the room it was allowed, so the
        // badge follows a short name closely.
        const QRectF pill(textLeft + nameMetrics.horizontalAdvance(name) + 8,
            nameTop + (nameMetrics.height() - smallMetrics.height() - 4) / 2.0, badgeWidth, smallMetrics.height() + 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(netWorthSharedColour(), 0.14));
        painter->drawRoundedRect(pill, 8, 8);
        painter->setFont(small);
        painter->setPen(netWorthSharedColour());
        painter->drawText(pill, Qt::AlignCenter, badgeText);
    }
    if (!subtitle.text.isEmpty()) {
        QFont subFont = base;
        subFont.setPixelSize(12);
        const QFontMetrics subMetrics(subFont);
        painter->setFont(subFont);
        painter->setPen(subtitle.muted ? theme.colors.onSurfaceVariant : theme.colors.onSurface);
        // Runs the full way to textRight, since the badge takes room on the name's line only.
        painter->drawText(QRect(textLeft, int(card.center().y()) + 2, std::max(0, textRight - textLeft), subMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subMetrics.elidedText(subtitle.text, Qt::ElideRight, std::max(0, textRight - textLeft)));
    }
    painter->restore();
}

NetWorthItemListView::NetWorthItemListView(NetWorthKind kind, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new NetWorthItemListModel(kind, this);
    view_ = new QListView(this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling is left to the page, which works because setGroups makes this widget as tall as
    // all its rows.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setMouseTracking(true);
    // Tiles never look selected, but the view still tracks a current index, and the Enter handling
    // relies on that.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->viewport()->setAutoFillBackground(false);
    view_->setStyleSheet(u"QListView { background: transparent; }"_s);
    view_->setModel(model_);
    // setItemDelegate does not take ownership, so the view is given as the parent to free the
    // delegate with it.
    view_->setItemDelegate(new NetWorthItemDelegate(view_));
    view_->viewport()->setCursor(Qt::PointingHandCursor);
    layout->addWidget(view_);
    // Shared by the click and the menu's "Open". Label rows have no item and are ignored.
    const auto open = [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        if (const NetWorthItem* item = model_->row(index.row()).item)
            emit openRequested(*item);
    };
    connect(view_, &QListView::clicked, this, open);
    // From the keyboard: Enter on the current tile; and the right-click menu.
    view_->installEventFilter(this);
    connect(view_, &QWidget::customContextMenuRequested, this, [this, open](const QPoint& at) {
        // For a scroll area this position is in viewport coordinates, which is what indexAt
        // expects and why the menu is mapped from the viewport.
        const QModelIndex index = view_->indexAt(at);
        if (!index.isValid() || !model_->row(index.row()).item)
            return;
        auto* menu = new QMenu(view_);
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(icon(u"open_in_new"_s), u"Open"_s, this, [open, index] { open(index); });
        menu->popup(view_->viewport()->mapToGlobal(at));
    });
    // No height is taken until the first setGroups call brings rows.
    setFixedHeight(0);
}

// Enter on a tile is consumed, so the list view does not act on it as well. On a label, or with no
// current row, the key goes on to the usual handling.
bool NetWorthItemListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = view_->currentIndex();
            if (current.isValid() && model_->row(current.row()).item) {
                emit openRequested(*model_->row(current.row()).item);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NetWorthItemListView::setGroups(std::vector<NetWorthItemGroup> groups, QString uid, QString symbol)
{
    model_->setGroups(std::move(groups), std::move(uid), std::move(symbol));
    // Must follow the model's update, because the height is summed from the new rows.
    setFixedHeight(model_->contentHeight());
    // Laid out now rather than on the view's delayed timer, so that the
    // frame after a delivery already shows the tiles.
    view_->doItemsLayout();
}

} // namespace orvello
