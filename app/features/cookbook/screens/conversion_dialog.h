#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace orvello {

struct ConversionResult {
    double qty = 0;
    QString unit {};
};

// What the conversion dialog shows for one quantity and the chosen target
// unit, with no widget.
class ConversionState {
public:
    ConversionState(double qty, QString unit, QString name, QStringList targetUnits);

    const QStringList& targetUnits() const { return targetUnits_; }
    int targetIndex() const { return targetIndex_; }
    // Out-of-range indices are ignored.
    void chooseTarget(int index);
    std::optional<QString> target() const;

    // "2 cup  plain flour".
    QString headline() const;
    // None when the quantity cannot be converted to the chosen unit.
    std::optional<ConversionResult> result() const;
    // "= 240 g", or "Cannot convert — ingredient density unknown".
    QString resultText() const;
    // "Density estimate based on: plain flour" when the two units are of
    // different groups; none otherwise or without a result.
    std::optional<QString> densityText() const;

private:
    double qty_ = 0;
    QString unit_;
    QString name_;
    QStringList targetUnits_;
    int targetIndex_ = 0;
};

// "Convert unit": the quantity converted to a chosen unit, applied only
// when there is a result.
class ConversionDialog : public QDialog {
    Q_OBJECT
public:
    ConversionDialog(double qty, const QString& unit, const QString& name, const QStringList& targetUnits,
        QWidget* parent = nullptr);

    const ConversionState& state() const { return state_; }
    QComboBox* targetBox() const { return target_; }
    QPushButton* applyButton() const { return apply_; }
    // Set once "Apply" closed the dialog.
    const std::optional<ConversionResult>& chosen() const { return chosen_; }

    // Modal; the converted quantity and its unit, or none when cancelled.
    static std::optional<ConversionResult> ask(
        QWidget* parent, double qty, const QString& unit, const QString& name, const QStringList& targetUnits);

private:
    void refresh();

    ConversionState state_;
    QComboBox* target_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* density_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::optional<ConversionResult> chosen_;
};

} // namespace orvello
