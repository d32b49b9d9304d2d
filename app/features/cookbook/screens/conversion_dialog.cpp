#include "app/features/cookbook/screens/conversion_dialog.h"

namespace orvello {

ConversionState::ConversionState(double qty, QString unit, QString name, QStringList targetUnits)
    : qty_(qty)
    , unit_(std::move(unit))
    , name_(std::move(name))
    , targetUnits_(std::move(targetUnits))
{
}

void ConversionState::chooseTarget(int index)
{
    if (index >= 0 && index < targetUnits_.size())
        targetIndex_ = index;
}

std::optional<QString> ConversionState::target() const
{
    if (targetIndex_ < 0 || targetIndex_ >= targetUnits_.size())
        return std::nullopt;
    return targetUnits_.at(targetIndex_);
}

QString ConversionState::headline() const { return {}; }
std::optional<ConversionResult> ConversionState::result() const { return std::nullopt; }
QString ConversionState::resultText() const { return {}; }
std::optional<QString> ConversionState::densityText() const { return std::nullopt; }

ConversionDialog::ConversionDialog(
    double qty, const QString& unit, const QString& name, const QStringList& targetUnits, QWidget* parent)
    : QDialog(parent)
    , state_(qty, unit, name, targetUnits)
{
}

void ConversionDialog::refresh() { }

std::optional<ConversionResult> ConversionDialog::ask(
    QWidget*, double, const QString&, const QString&, const QStringList&)
{
    return std::nullopt;
}

} // namespace orvello
