#pragma once

#include "app/shared/services/live_counts.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvello {

// One count of a live card: its chip's label and colour.
struct HubCountChip {
    QString label;
    QColor colour;
};

// The chips a tile's live card shows, in order; none for a tile without
// live counts. `shared` is the theme's tertiary colour, else its secondary.
std::vector<HubCountChip> hubCountChips(const QString& tileId);

// The live counts behind a tile's chips, one per chip: the household's
// to-do lists, its active shopping lists and templates, its idea lists the
// user is in, the user's own, shared and published recipes of either book,
// or the expenses of its bill-split group; none for a tile without chips.
QStringList hubCountNames(const QString& tileId);

// The live counts of one hub card, in the order of its chips.
class HubLiveCounts : public LiveCounts {
    Q_OBJECT
public:
    // `subject` is the household id, or the group id for "bill_split".
    HubLiveCounts(QString tileId, QString subject, QObject* parent = nullptr);
    ~HubLiveCounts() override;

    QString tileId() const { return tileId_; }

private:
    QString tileId_;
};

} // namespace orvello
