#pragma once

#include <QColor>
#include <QWidget>

namespace orvello {

// A thin bar of spent and forecast against a limit: spent from the left in
// green (red once over the limit), then the forecast beyond it in light
// green (light orange once over). Takes no room without a limit.
class BudgetForecastBar : public QWidget {
    Q_OBJECT
public:
    explicit BudgetForecastBar(QWidget* parent = nullptr);

    void setFigures(double spent, double forecast, double limit);

    // The shares of the width the two segments reach, each capped at 1.
    double spentShare() const;
    double forecastShare() const;
    QColor spentColour() const;
    QColor forecastColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double spent_ = 0;
    double forecast_ = 0;
    double limit_ = 0;
};

} // namespace orvello
