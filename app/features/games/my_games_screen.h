#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace orvello {

class AppHeader;

// One game on the hub: its picture (with the icon that stands in when the
// picture is missing), its texts, its colour and the home screen it opens.
struct GameCard {
    QString imagePath;
    QString fallbackIcon;
    QString title;
    QString tagline;
    QString description;
    QColor accent;
    QString screen;
};

// The four games, in the order the hub shows them.
const std::vector<GameCard>& gameCards();

// The game's icon on a square tinted with its colour, where its picture
// could not be loaded.
class FallbackIcon : public QFrame {
    Q_OBJECT
public:
    FallbackIcon(const QString& iconName, const QColor& accent, QWidget* parent = nullptr);

    QString iconName() const { return iconName_; }
    QColor accent() const { return accent_; }
    QLabel* iconLabel() const { return icon_; }

private:
    QString iconName_;
    QColor accent_;
    QLabel* icon_ = nullptr;
};

// "My Games": a card per game, each opening that game's home screen on top.
// It keeps no state of its own.
class MyGamesScreen : public QWidget {
    Q_OBJECT
public:
    explicit MyGamesScreen(QWidget* parent = nullptr);

    AppHeader* header() const { return header_; }
    // The card of the game at `index` in gameCards(), or null.
    QWidget* card(int index) const;

private:
    QWidget* gameCard(const GameCard& game, int index, QWidget* parent);

    AppHeader* header_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace orvello
