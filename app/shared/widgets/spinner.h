#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace orvello {

// The progress indicator: a turning arc in the theme's primary colour. It
// turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 36);

    void setDiameter(int diameter);
    int diameter() const { return diameter_; }
    // An explicit colour (for a spinner on a coloured button); invalid
    // follows the theme.
    void setColor(const QColor& color);
    bool isSpinning() const { return timer_.isActive(); }

    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    QColor color_;
    int angle_ = 0;
    int phase_ = 0;
    QTimer timer_;
};

} // namespace orvello
