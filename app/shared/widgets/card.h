#pragma once

#include <QFrame>

namespace orvello {

// A card in the current theme: its colour, corner radius, border and
// shadow. Put a layout in it as in any QFrame. A clickable card reacts to
// the pointer and emits clicked().
class Card : public QFrame {
    Q_OBJECT
public:
    enum class Variant {
        elevated, // the theme's card
        filled,   // a tinted surface without shadow
        outlined, // a bordered surface without shadow
    };

    explicit Card(QWidget* parent = nullptr);
    explicit Card(Variant variant, QWidget* parent = nullptr);

    void setVariant(Variant variant);
    Variant variant() const { return variant_; }
    void setClickable(bool clickable);
    bool isClickable() const { return clickable_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Variant variant_ = Variant::elevated;
    bool clickable_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
};

} // namespace orvello
