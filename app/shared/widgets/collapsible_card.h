#pragma once

#include "app/shared/widgets/card.h"

#include <QFont>
#include <QString>

class QToolButton;
class QVBoxLayout;

namespace orvello {

// How a collapsible card's header looks; forms and the profile differ.
struct CollapsibleCardStyle {
    Card::Variant variant = Card::Variant::outlined;
    int iconSize = 20;
    int headerHeight = 44;
    QFont::Weight titleWeight = QFont::DemiBold;
    // A plain band with an arrow that says which way it folds, instead of
    // the header button alone.
    bool arrow = false;
    int bodySpacing = 10;
};

// A card holding a group of fields that opens and closes under its header
// (the section's icon and title). The header is "sectionHeader", the body
// "sectionBody", and the card carries its title as "sectionTitle".
class CollapsibleCard : public Card {
public:
    CollapsibleCard(const QString& title, const QString& iconName, bool expanded, const CollapsibleCardStyle& style,
        QWidget* parent = nullptr);

    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }
    bool isExpanded() const;

private:
    QToolButton* header_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

} // namespace orvello
