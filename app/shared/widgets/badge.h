#pragma once

#include <QWidget>

namespace orvello {

// A small red disc with a count or a short text, drawn over the top-right
// corner of another widget when attached to it. It never takes clicks.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(QWidget* parent = nullptr);

    // Hidden at 0 or below; counts above `maxCount` read "99+" (for 99).
    void setCount(int count, int maxCount = 99);
    int count() const { return count_; }
    // A text badge ("New"); an empty text hides it.
    void setText(const QString& text);
    QString text() const { return text_; }

    // Puts the badge over the anchor's top-right corner and keeps it there.
    void attachTo(QWidget* anchor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    int count_ = 0;
    QString text_;
    QWidget* anchor_ = nullptr;
};

} // namespace orvello
