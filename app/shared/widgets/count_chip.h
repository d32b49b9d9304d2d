#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace orvello {

// A whole number in a small pill tinted with the chip's colour, followed by
// its label in grey: the counts of the hub and dashboard cards. Found in
// tests as "countChip_" + label, its number as the child "countValue".
class CountChip : public QWidget {
    Q_OBJECT
public:
    CountChip(const QString& label, int count, const QColor& tint, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return count_; }
    QString label() const { return label_; }

private:
    QString label_;
    int count_ = 0;
    QLabel* value_ = nullptr;
};

} // namespace orvello
