#pragma once

#include <QWidget>

class QLabel;

namespace orvello {

// The root view. It owns the screen for the rest of the process once
// start-up has shown it.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(QWidget* parent = nullptr);

private:
    QLabel* title_ = nullptr;
};

} // namespace orvello
