#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvello {

// Stands in for a screen whose feature is not built yet: it names the
// screen, and a pushed one offers the way back. Each is replaced by the
// real screen when its feature arrives.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // `screenName` is the class the page stands for ("DashboardScreen"); it
    // is also the page's object name, so tests and routes can tell pages
    // apart.
    PlaceholderPage(const QString& title, const QString& screenName, QWidget* parent = nullptr);

    QString title() const;
    QString screenName() const { return objectName(); }

    // A button under the title.
    QPushButton* addAction(const QString& text, std::function<void()> onClick);
    QPushButton* backButton() const { return back_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QPushButton* back_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
};

} // namespace orvello
