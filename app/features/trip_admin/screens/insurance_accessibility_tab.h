#pragma once

#include "app/features/trip_admin/models/travel_insurance.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace orvello {

class Card;
class LockBanner;
class ProfileField;

// What the insurance and accessibility tab needs of the traveller profile
// screen, which keeps every value.
struct InsuranceAccessibilityTabHooks {
    // Runs the screen's unlock; true once unlocked.
    std::function<QCoro::Task<bool>()> unlock;
    // A new list after an add or a delete: the screen shows it and marks
    // itself changed; policies are stored with the screen's save.
    std::function<void(std::vector<TravelInsurance>)> policiesChanged;
    // A switch the person turned: the screen keeps it and marks itself
    // changed.
    std::function<void(bool)> mobilityChanged;
    std::function<void(bool)> medicationChanged;
};

// The "Insurance & Accessibility" tab: the policies (lock banner while
// locked, a card each, "Add insurance policy") and the accessibility
// switches and fields. The three text fields are the screen's to fill and
// watch (dietaryField() and the others).
class InsuranceAccessibilityTab : public QWidget {
    Q_OBJECT
public:
    explicit InsuranceAccessibilityTab(InsuranceAccessibilityTabHooks hooks, QWidget* parent = nullptr);

    void showPolicies(std::vector<TravelInsurance> policies, bool unlocked, UnreadableValues unreadable = {});
    // Sets the switches without calling the hooks.
    void showSwitches(bool mobilityAssistance, bool medicationInHandLuggage);

    ProfileField* dietaryField() const { return dietary_; }
    ProfileField* languageField() const { return language_; }
    ProfileField* otherField() const { return other_; }

    // What the add button and a card's bin run.
    QCoro::Task<> addPolicy();
    void deletePolicy(const QString& policyId);

    // What is shown, for tests.
    QList<Card*> policyCards() const { return cards_; }
    LockBanner* lockBanner() const { return banner_; }
    QPushButton* addButton() const { return add_; }
    QCheckBox* mobilitySwitch() const { return mobility_; }
    QCheckBox* medicationSwitch() const { return medication_; }

private:
    void rebuildPolicies();
    void handBack(std::vector<TravelInsurance> policies);
    Card* buildCard(const TravelInsurance& policy, QWidget* parent);
    QCoro::Task<> runUnlock();

    InsuranceAccessibilityTabHooks hooks_;
    std::vector<TravelInsurance> policies_;
    bool unlocked_ = false;
    UnreadableValues unreadable_;
    QVBoxLayout* policiesLayout_ = nullptr;
    QCheckBox* mobility_ = nullptr;
    QCheckBox* medication_ = nullptr;
    ProfileField* dietary_ = nullptr;
    ProfileField* language_ = nullptr;
    ProfileField* other_ = nullptr;
    QWidget* policiesContent_ = nullptr;
    QList<Card*> cards_;
    LockBanner* banner_ = nullptr;
    QPushButton* add_ = nullptr;
    bool dialogBusy_ = false;
};

} // namespace orvello
