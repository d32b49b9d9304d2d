#pragma once

#include "platform/docstore/document_store.h"

#include <QColor>
#include <QObject>
#include <QString>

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

// The live counts of one hub card: the household's to-do lists, its active
// shopping lists and templates, its idea lists the user is in, or the
// expenses of its bill-split group. Each count is the size of its query's
// latest result, 0 until the first. The queries open once, at the first
// start(), and close with the object; a failing query keeps its count.
class HubLiveCounts : public QObject {
    Q_OBJECT
public:
    // `subject` is the household id, or the group id for "bill_split".
    HubLiveCounts(QString tileId, QString subject, QObject* parent = nullptr);
    ~HubLiveCounts() override;

    QString tileId() const { return tileId_; }
    QString subject() const { return subject_; }
    void start();
    bool started() const { return started_; }
    const std::vector<int>& counts() const { return counts_; }

signals:
    void changed();

private:
    void set(std::size_t index, int count);

    QString tileId_;
    QString subject_;
    bool started_ = false;
    std::vector<int> counts_;
    std::vector<docstore::ListenerRegistration> listeners_;
};

} // namespace orvello
