#pragma once

#include <QAbstractButton>
#include <QColor>

namespace orvello {

// The floating action button: a 56-pixel icon button, or an extended one
// with a label, in the theme's floating-button colours.
class FloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FloatingActionButton(const QString& iconName, const QString& label = QString(),
                                  QWidget* parent = nullptr);

    static constexpr int kSize = 56;

    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }
    // A fill of the screen's own (a list's colour) in place of the theme's,
    // with a white icon; an invalid colour gives the theme's back.
    void setFillColor(const QColor& color);
    QColor fillColor() const { return fill_; }
    bool isExtended() const { return !text().isEmpty(); }
    // Stands 16 pixels in from its parent's bottom right corner, above the
    // page it floats over.
    void placeInCorner();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString iconName_;
    QColor fill_;
    bool hovered_ = false;
};

} // namespace orvello
