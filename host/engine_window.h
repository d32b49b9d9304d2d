#pragma once

#include <QWidget>

namespace host {

// The main window. Its content widget is where the app puts its root view;
// closing the window ends the program with exit code 0.
class EngineWindow : public QWidget {
    Q_OBJECT
public:
    EngineWindow();

    // Title, origin and size in logical pixels (Qt applies the screen scale).
    bool create(const QString& title, QPoint origin, QSize size);
    QWidget* content() const { return content_; }
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_ = nullptr;
    bool quitOnClose_ = false;
};

} // namespace host
