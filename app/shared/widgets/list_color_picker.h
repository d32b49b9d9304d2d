#pragma once

#include <QList>
#include <QWidget>

#include <span>

class QAbstractButton;

namespace orvello {

// A list's colour swatches in one row; the chosen one is ringed and ticked.
class ListColorPicker : public QWidget {
    Q_OBJECT
public:
    ListColorPicker(std::span<const qint64> palette, qint64 chosen, QWidget* parent = nullptr);
    void setChosen(qint64 argb);
    qint64 chosen() const { return chosen_; }
    QList<QAbstractButton*> swatches() const { return swatches_; }
    // The swatch drawn ticked, or null when the colour is not in the palette.
    QAbstractButton* tickedSwatch() const;

signals:
    void picked(qint64 argb);

private:
    qint64 chosen_;
    QList<QAbstractButton*> swatches_;
};

} // namespace orvello
