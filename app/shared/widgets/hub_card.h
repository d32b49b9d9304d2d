#pragma once

#include "app/shared/widgets/card.h"

#include <QColor>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace orvello {

class CountChip;
class WrapRow;

// The frame of the hub and dashboard cards: the feature's icon in a filled
// circle, the title in bold, under it a muted subtitle and/or a wrapping
// row of count chips, and a chevron at the end. The whole card reacts to a
// tap (clicked()). Children: "hubCardTitle", "hubCardSubtitle", "hubCardChips".
class HubCard : public Card {
    Q_OBJECT
public:
    HubCard(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    // A stored icon (a favourite's code point) instead of a named one.
    void setIconCodePoint(char32_t codePoint);
    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    // An empty text hides the subtitle.
    void setSubtitle(const QString& text);
    QLabel* subtitleLabel() const { return subtitle_; }
    // A chip added at the end of the chip row.
    CountChip* addChip(const QString& label, const QColor& tint, int count = 0);
    // Any other content under the title, in the order added.
    void addContent(QWidget* content);

private:
    QLabel* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    WrapRow* chips_ = nullptr;
    QVBoxLayout* texts_ = nullptr;
};

} // namespace orvello
