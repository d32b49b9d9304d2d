#pragma once

#include <QAbstractButton>

namespace orvello {

// An on/off switch: a rounded track with a round thumb at the end that
// stands for the state, in the theme's colours. Checkable; toggled() tells
// a change.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvello
