#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace orvello {

// One choice of a settings section: an optional leading widget, a label,
// a grey line under it and a round mark that is filled on the chosen row.
// A click (or Space / Enter) emits chosen().
class SettingsChoiceRow : public QFrame {
    Q_OBJECT
public:
    SettingsChoiceRow(const QString& label, const QString& description, QWidget* parent = nullptr);

    // The row takes the widget and shows it before the texts.
    void setLeading(QWidget* leading);
    QString label() const;
    QString description() const;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

signals:
    void chosen();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* row_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* mark_ = nullptr;
    bool selected_ = false;
};

} // namespace orvello
