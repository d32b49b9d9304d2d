#pragma once

#include <QAbstractButton>
#include <QColor>

namespace orvello {

// The chips of the kit, painted from the current theme. A choice chip is
// one of a set (put the set in an exclusive QButtonGroup), a filter chip
// toggles and shows a tick while selected, an action chip runs something.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { choice, filter, action };

    Chip(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // A leading icon (a Material icon name); a selected filter chip shows
    // its tick in its place.
    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }
    // A selected chip in these colours instead of the theme's (a tag group
    // told apart by colour); invalid colours restore the theme's.
    void setSelectedColors(const QColor& fill, const QColor& text);
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString leadingGlyph() const;

    Kind kind_;
    QString iconName_;
    QColor selectedFill_;
    QColor selectedText_;
    bool hovered_ = false;
};

class ChoiceChip : public Chip {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr)
        : Chip(Kind::choice, text, parent)
    {
    }
};

class FilterChip : public Chip {
    Q_OBJECT
public:
    explicit FilterChip(const QString& text, QWidget* parent = nullptr)
        : Chip(Kind::filter, text, parent)
    {
    }
};

class ActionChip : public Chip {
    Q_OBJECT
public:
    explicit ActionChip(const QString& text, const QString& iconName = QString(), QWidget* parent = nullptr)
        : Chip(Kind::action, text, parent)
    {
        setIconName(iconName);
    }
};

} // namespace orvello
