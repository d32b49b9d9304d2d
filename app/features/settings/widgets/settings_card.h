#pragma once

#include "app/shared/widgets/card.h"

#include <QColor>
#include <QString>

class QLabel;

namespace orvello {

// A link card of the settings page: the icon in a round badge, a title, a
// subtitle under it and an arrow pointing right; a click opens its screen.
class SettingsCard : public Card {
    Q_OBJECT
public:
    // The accent colours the administrator entry uses instead of the
    // theme's primary colour; invalid colours keep the theme's.
    struct Accent {
        QColor badge;
        QColor foreground;
        QColor outline;
    };

    SettingsCard(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent = nullptr,
                 Accent accent = {});

    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QColor outline_;
};

} // namespace orvello
