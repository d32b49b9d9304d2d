#include "app/features/trip_admin/screens/trip_medical_section.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

TripMedicalState::TripMedicalState(TripMedicalViewer viewer, QObject* parent)
    : QObject(parent)
    , viewer_(std::move(viewer))
{
}

TripMedicalState::~TripMedicalState() = default;

void TripMedicalState::setRecord(std::optional<TripProfile> record)
{
    record_ = std::move(record);
    emit changed();
}

void TripMedicalState::setLoadFailed(bool failed)
{
    loadFailed_ = failed;
    emit changed();
}

void TripMedicalState::setUnlocked(bool unlocked)
{
    unlocked_ = unlocked;
    emit changed();
}

bool TripMedicalState::offersEditor() const { return false; }
bool TripMedicalState::offersEmergencyAccess() const { return false; }
QCoro::Task<> TripMedicalState::editMedical() { co_return; }
QCoro::Task<> TripMedicalState::accessEmergency() { co_return; }
QCoro::Task<QString> TripMedicalState::saveMedical(MedicalInfo) { co_return QString(); }
MedicalInfo TripMedicalState::medicalFromTexts(const EditorTexts&) { return {}; }
TripMedicalState::EditorTexts TripMedicalState::textsFromMedical(const MedicalInfo&) { return {}; }

TripMedicalSection::TripMedicalSection(TripMedicalViewer viewer, QWidget* parent)
    : Card(Variant::outlined, parent)
    , state_(new TripMedicalState(std::move(viewer), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Medical Information"), this));
    connect(state_, &TripMedicalState::recordChanged, this, &TripMedicalSection::recordChanged);
}

bool TripMedicalSection::isExpanded() const { return false; }
void TripMedicalSection::setExpanded(bool) { }
void TripMedicalSection::rebuild() { }

bool confirmTripMedicalEmergency(QWidget*, const QString&) { return false; }

} // namespace orvello
