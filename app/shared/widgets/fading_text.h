#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

namespace orvello {

// Wrapped text in the theme's small body style that fades out at the bottom
// when it does not fit; the whole text is its tooltip.
class FadingText : public QWidget {
    Q_OBJECT
public:
    explicit FadingText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override { return QSize(160, 36); }
    QSize minimumSizeHint() const override { return QSize(40, 12); }
    // Whether the wrapped text is taller than the widget at its width, which
    // is when the fade is drawn.
    bool overflows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at the widget's width; the height it takes.
    qreal layOut(QTextLayout& layout) const;

    QString text_;
};

} // namespace orvello
