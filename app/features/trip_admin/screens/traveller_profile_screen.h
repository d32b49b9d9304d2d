/*
 * Declares the widget that shows one TravellerProfileState, which holds the form's values and
 * talks to the backend, through a header, a tab bar, stacked pages and four tab widgets. The
 * inline getters hand out the raw pointers kept here without checking them. Most widget types are
 * only forward-declared, so code that includes this header must include a widget's own header
 * before it can use what a getter returns.
 */
#pragma once

#include "app/features/trip_admin/screens/traveller_profile_state.h"

#include <QWidget>

#include <array>

class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace orvello {

class AppHeader;
class EmergencyContactsTab;
class IdentityPassportTab;
class InsuranceAccessibilityTab;
class MedicalTab;
class ProfileField;
class Spinner;

// Where the signed-in user keeps their own traveller profile and medical
// record, in four tabs; the sensitive parts stay behind the unlock.
class TravellerProfileScreen : public QWidget {
    Q_OBJECT
public:
    enum Tab { identity = 0, contacts = 1, insurance = 2, medical = 3 };

    // The default backend works on the real repositories and services; passing another one
    // replaces them for this screen. Being explicit, the constructor does not let a backend turn
    // into a screen by conversion.
    explicit TravellerProfileScreen(
        TravellerProfileBackend backend = defaultTravellerProfileBackend(), QWidget* parent = nullptr);
    ~TravellerProfileScreen() override;

    TravellerProfileState* state() const { return state_; }
    // Replaces the dialogs, the banner queue and the file picker (tests).
    void setPrompts(TravellerProfilePrompts prompts);

    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    IdentityPassportTab* identityTab() const { return identity_; }
    EmergencyContactsTab* contactsTab() const { return contacts_; }
    InsuranceAccessibilityTab* insuranceTab() const { return insurance_; }
    MedicalTab* medicalTab() const { return medical_; }
    QToolButton* saveButton() const { return save_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    Spinner* busySpinner() const { return busy_; }
    QWidget* loadingPage() const { return loading_; }
    // Where the field of `field` lies, whichever tab shows it.
    ProfileField* field(TravellerTextField field) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* wrapTab(QWidget* tab);
    void connectFields();
    void refresh();
    void refreshLists();
    void runUnlock();

    // The pointers start out null, so a getter called before its widget exists returns null.
    TravellerProfileState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    IdentityPassportTab* identity_ = nullptr;
    EmergencyContactsTab* contacts_ = nullptr;
    InsuranceAccessibilityTab* insurance_ = nullptr;
    MedicalTab* medical_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    Spinner* busy_ = nullptr;
    // One slot for each text field, value-initialised so that a slot not yet assigned holds null.
    std::array<ProfileField*, kTravellerTextFieldCount> fields_ {};
};

} // namespace orvello
