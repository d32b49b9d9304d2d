#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace orvello {

// A line of large figures of a fixed size, made for the widest text it will
// show: a new text repaints it and asks nothing of the layout around it, so
// a display that changes twenty times a second costs one small repaint.
class CountdownReadout : public QWidget {
    Q_OBJECT
public:
    // `widest` is the longest text it will be given ("00:00:00.00").
    CountdownReadout(const QString& widest, int pixelSize, int weight, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // Invalid: the theme's text colour.
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont readoutFont() const;

    QString widest_;
    QString text_;
    int pixelSize_;
    int weight_;
    QColor color_;
};

// The countdown ring: a light track with the share still to run filled
// clockwise from the top, and the time left written in its middle.
class CountdownProgressRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 230;
    static constexpr int kStroke = 12;

    explicit CountdownProgressRing(QWidget* parent = nullptr);

    // Repaints only when something shown changes.
    void setTime(int remainingSeconds, int totalSeconds);
    double fraction() const;
    // Red from ten seconds down, the theme's primary colour before.
    QColor ringColor() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int remaining_ = 0;
    int total_ = 0;
};

// The timer's and stopwatch's red: the same in every theme, as an alarm is.
QColor countdownRed();

// A round button holding one icon; its tooltip names what it does.
QPushButton* countdownRoundButton(const QString& iconName, const QString& tooltip, bool filled, QWidget* parent);
void setCountdownButtonIcon(QPushButton* button, const QString& iconName, const QString& tooltip);

} // namespace orvello
