#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class Card;
class RotatingArrow;

// Shows or hides `widget` with a fade of `durationMs`; without a shown window
// the change is immediate. The widget's visibility follows at once when it
// appears and at the end of the fade when it goes, so a new call in the
// middle of a fade takes over from it.
void fadeVisible(QWidget* widget, bool visible, int durationMs = 200);

// An expandable card of the settings page: a header with the section's
// icon in a round badge, its title, a grey one-line summary and an arrow;
// a click on the header opens or closes the body under it. Starts closed.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    void setSummary(const QString& summary);
    QString summary() const;
    QString title() const;

    // The body shown while open; the section takes ownership.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!expanded_); }

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Card* card_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    RotatingArrow* arrow_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QWidget* body_ = nullptr;
    bool expanded_ = false;
};

} // namespace orvello
