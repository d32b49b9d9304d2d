#include "app/features/trip_admin/screens/insurance_accessibility_tab.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

InsuranceAccessibilityTab::InsuranceAccessibilityTab(InsuranceAccessibilityTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    policiesLayout_ = new QVBoxLayout;
    layout->addLayout(policiesLayout_);
    mobility_ = new QCheckBox(QStringLiteral("Mobility assistance required"), this);
    medication_ = new QCheckBox(QStringLiteral("Medication in hand luggage"), this);
    dietary_ = new ProfileField(QStringLiteral("Dietary requirements (comma-separated)"), 1, ProfileField::Kind::Text, this);
    language_ = new ProfileField(QStringLiteral("Language assistance needs"), 1, ProfileField::Kind::Text, this);
    other_ = new ProfileField(QStringLiteral("Other accommodations"), 3, ProfileField::Kind::Text, this);
    for (QWidget* w : {static_cast<QWidget*>(mobility_), static_cast<QWidget*>(medication_),
             static_cast<QWidget*>(dietary_), static_cast<QWidget*>(language_), static_cast<QWidget*>(other_)})
        layout->addWidget(w);
}

void InsuranceAccessibilityTab::showPolicies(std::vector<TravelInsurance> policies, bool unlocked, UnreadableValues unreadable)
{
    policies_ = std::move(policies);
    unlocked_ = unlocked;
    unreadable_ = std::move(unreadable);
}

void InsuranceAccessibilityTab::showSwitches(bool mobilityAssistance, bool medicationInHandLuggage)
{
    mobility_->setChecked(mobilityAssistance);
    medication_->setChecked(medicationInHandLuggage);
}

} // namespace orvello
