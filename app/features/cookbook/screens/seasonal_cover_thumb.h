#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace orvello {

// A recipe's cover as a small square with rounded corners or as a circle,
// read from its download address through the books' cover cache. Until it loads, and when it cannot be
// read, it shows its fallback: a glyph of the icon font, or an empty disc.
class SeasonalCoverThumb : public QWidget {
    Q_OBJECT
public:
    enum class Shape { rounded, circle };

    // An empty `fallbackIcon` leaves the fallback an empty disc.
    SeasonalCoverThumb(QString address, int side, Shape shape, QString fallbackIcon, QWidget* parent = nullptr);

    const QString& address() const { return address_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // True once the read has ended, with a picture or without.
    bool isSettled() const { return settled_; }

    QSize sizeHint() const override { return {side_, side_}; }

signals:
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The cover read (or not) settles the thumbnail once.
    void take(const QImage& image);

    QString address_;
    int side_ = 40;
    Shape shape_ = Shape::rounded;
    QString fallbackIcon_;
    QImage picture_;
    bool settled_ = false;
};

} // namespace orvello
