/*
 * Builds the tab with the insurance policies above the accessibility switches and text fields. The
 * tab works on its own copy of the policy list: showPolicies replaces it together with the lock
 * state and the unreadable values, and rebuildPolicies then makes the whole policy section anew
 * from those three. Adding and deleting both change a copy of the list and pass it to handBack,
 * which shows it here first and then gives it to the screen's hook. Nothing is stored here.
 * Unlocking and adding are coroutines, so the tab may be gone when a wait ends.
 */
#include "app/features/trip_admin/screens/insurance_accessibility_tab.h"

#include "app/features/trip_admin/screens/insurance_policy_dialog.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_record_id.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/row_actions.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QString kInsuranceLockText = u"Policy numbers are encrypted. Authenticate to view."_s;
// The shield of a policy card.
const QColor kInsuranceShieldColour(0x2E, 0x7D, 0x32);

// The name under which the set of unreadable values lists a policy's number: the id "p1" gives
// "insurance.p1.policyNumber". If the two spellings differed, a number that failed to decrypt
// would show as an empty label instead of the error text.
QString insurancePolicyNumberKey(const QString& policyId)
{
    return u"insurance.%1.policyNumber"_s.arg(policyId);
}

} // namespace

// Builds the lasting part of the tab once; only the policy section is made again later. Until the
// first showPolicies the list is empty and counts as locked, so the rebuild at the end shows the
// lock banner and the add button.
InsuranceAccessibilityTab::InsuranceAccessibilityTab(InsuranceAccessibilityTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    setObjectName(u"insuranceAccessibilityTab"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(new ProfileSectionHeader(u"Travel Insurance"_s, this));
    // A layout of its own keeps the place between the two headers, so a rebuilt policy section
    // lands there and not at the bottom of the tab.
    policiesLayout_ = new QVBoxLayout;
    policiesLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(policiesLayout_);

    layout->addWidget(new ProfileSectionHeader(u"Accessibility & Special Needs"_s, this));
    mobility_ = new QCheckBox(u"Mobility assistance required"_s, this);
    mobility_->setObjectName(u"mobilitySwitch"_s);
    layout->addWidget(mobility_);
    medication_ = new QCheckBox(u"Medication in hand luggage"_s, this);
    medication_->setObjectName(u"medicationSwitch"_s);
    layout->addWidget(medication_);
    auto* subtitle = new QLabel(u"Flag for security declarations"_s, this);
    subtitle->setObjectName(u"medicationSubtitle"_s);
    setTextStyle(subtitle, TextRole::bodySmall);
    setTextTone(subtitle, TextTone::muted);
    // Under the switch's text, not under its box.
    subtitle->setContentsMargins(26, 0, 0, 0);
    layout->addWidget(subtitle);
    // clicked, not toggled: showSwitches sets them without a change.
    connect(mobility_, &QCheckBox::clicked, this, [this](bool on) {
        // A hook may be left unset, and calling an empty std::function throws.
        if (hooks_.mobilityChanged)
            hooks_.mobilityChanged(on);
    });
    connect(medication_, &QCheckBox::clicked, this, [this](bool on) {
        if (hooks_.medicationChanged)
            hooks_.medicationChanged(on);
    });

    dietary_ = new ProfileField(u"Dietary requirements (comma-separated)"_s, 1, ProfileField::Kind::Text, this);
    dietary_->setObjectName(u"dietaryField"_s);
    language_ = new ProfileField(u"Language assistance needs"_s, 1, ProfileField::Kind::Text, this);
    language_->setObjectName(u"languageField"_s);
    other_ = new ProfileField(u"Other accommodations"_s, 3, ProfileField::Kind::Text, this);
    other_->setObjectName(u"otherField"_s);
    for (ProfileField* field : {dietary_, language_, other_})
        layout->addWidget(field);
    // Takes up the spare height, so the fields stay together at the top.
    layout->addStretch(1);
    rebuildPolicies();
}

// All three values are replaced before the rebuild, because the banner and the cards read them
// from the members.
void InsuranceAccessibilityTab::showPolicies(std::vector<TravelInsurance> policies, bool unlocked, UnreadableValues unreadable)
{
    policies_ = std::move(policies);
    unlocked_ = unlocked;
    unreadable_ = std::move(unreadable);
    rebuildPolicies();
}

void InsuranceAccessibilityTab::showSwitches(bool mobilityAssistance, bool medicationInHandLuggage)
{
    mobility_->setChecked(mobilityAssistance);
    medication_->setChecked(medicationInHandLuggage);
}

// Throws the policy section away and makes a new one from policies_, unlocked_ and unreadable_.
// Pointers to cards, banner or add button obtained before a call must not be kept after it.
void InsuranceAccessibilityTab::rebuildPolicies()
{
    // The old cards go later: this may run from one of their own bins.
    const bool hadFocus = policiesContent_ && policiesContent_->isAncestorOf(QWidget::focusWidget());
    // Whether the focus was inside had to be asked before this, since hiding a widget takes the
    // focus away from it.
    if (policiesContent_) {
        // deleteLater acts only once control is back in the event loop. Hidden, the old section
        // takes no room in the layout beside the new one until then.
        policiesContent_->hide();
        policiesContent_->deleteLater();
    }
    // These point into the section about to be deleted. The banner has to be reset here because an
    // unlocked tab makes no new one, and lockBanner() would otherwise return the old pointer.
    cards_.clear();
    banner_ = nullptr;

    policiesContent_ = new QWidget(this);
    auto* column = new QVBoxLayout(policiesContent_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!unlocked_) {
        banner_ = new LockBanner(kInsuranceLockText, policiesContent_);
        banner_->setObjectName(u"policiesLockBanner"_s);
        connect(banner_, &LockBanner::unlockRequested, this,
            [this] { runInBackground(runUnlock(), u"InsuranceAccessibilityTab.unlock"_s); });
        column->addWidget(banner_);
    }
    // The cards stand in the order of policies_, so an index into cards_ is also the index of its
    // policy.
    for (const TravelInsurance& policy : policies_) {
        Card* card = buildCard(policy, policiesContent_);
        cards_.append(card);
        column->addWidget(card);
    }
    add_ = new QPushButton(icon(u"add"_s), u"Add insurance policy"_s, policiesContent_);
    add_->setObjectName(u"addPolicyButton"_s);
    setButtonVariant(add_, ButtonVariant::outlined);
    connect(add_, &QPushButton::clicked, this,
        [this] { runInBackground(addPolicy(), u"InsuranceAccessibilityTab.addPolicy"_s); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    policiesLayout_->addWidget(policiesContent_);
    // The focused button or card went with the old section. The add button is there even when the
    // list is empty, so the keyboard keeps a place in this part of the tab.
    if (hadFocus)
        add_->setFocus();
}

// Makes the card for one policy: shield, provider over number, and the bin. The policy is only
// read during the call; what the bin needs later is copied.
Card* InsuranceAccessibilityTab::buildCard(const TravelInsurance& policy, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* card = new Card(Card::Variant::outlined, parent);
    card->setObjectName(u"insurancePolicyCard"_s);
    // Focusable so that the keyboard reaches its bin and its menu.
    card->setFocusPolicy(Qt::StrongFocus);
    card->setAccessibleName(policy.provider);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    QLabel* shield = iconLabel(u"shield"_s, 28, kInsuranceShieldColour, card);
    shield->setObjectName(u"shieldIcon"_s);
    row->addWidget(shield);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* provider = new QLabel(policy.provider, card);
    provider->setObjectName(u"providerLabel"_s);
    setTextStyle(provider, TextRole::titleSmall);
    texts->addWidget(provider);
    auto* number = new QLabel(card);
    number->setObjectName(u"policyNumberLabel"_s);
    // Three cases. While locked, the mask stands in for the number, whatever it holds. Once
    // unlocked, an empty number whose key is in unreadable_ shows the error text. Otherwise the
    // number is shown as it is, so an empty one without a key, such as one never filled in, leaves
    // the label blank and raises no error.
    if (!unlocked_) {
        number->setText(kMaskedValue);
    } else if (policy.policyNumber.isEmpty() && unreadable_.contains(insurancePolicyNumberKey(policy.id))) {
        number->setText(kCouldNotDecryptText);
        setTextTone(number, TextTone::error);
    } else {
        number->setText(policy.policyNumber);
        QFont mono = number->font();
        mono.setFamilies({u"Noto Sans Mono"_s, u"DejaVu Sans Mono"_s});
        mono.setStyleHint(QFont::Monospace);
        mono.setFixedPitch(true);
        number->setFont(mono);
        // Only a number really shown can be selected for copying, not the mask or the error text.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    texts->addWidget(number);
    row->addLayout(texts, 1);

    auto* remove = new QToolButton(card);
    remove->setObjectName(u"deleteButton"_s);
    remove->setIcon(icon(u"delete"_s, colors.error));
    remove->setToolTip(u"Delete"_s);
    remove->setAccessibleName(u"Delete"_s);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(remove);
    // A copy, because the click comes long after this call, when the reference to the policy may
    // no longer be valid.
    const QString id = policy.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { deletePolicy(id); });
    RowActions::Button bin;
    bin.destructive = true;
    bin.shortcut = QKeySequence(Qt::Key_Delete);
    (new RowActions(card))->addButton(remove, bin);
    return card;
}

// Keeps the lock state and the unreadable values and changes the list alone. The tab gets a copy
// and the hook, called last, gets the original by move; the other way round the tab would show an
// emptied list.
void InsuranceAccessibilityTab::handBack(std::vector<TravelInsurance> policies)
{
    showPolicies(policies, unlocked_, unreadable_);
    if (hooks_.policiesChanged)
        hooks_.policiesChanged(std::move(policies));
}

// Removes the policy at once, without asking. An unknown id changes nothing and does not call the
// hook, so the screen is not marked changed for it.
void InsuranceAccessibilityTab::deletePolicy(const QString& policyId)
{
    std::vector<TravelInsurance> list = policies_;
    const auto at = std::find_if(list.begin(), list.end(), [&policyId](const TravelInsurance& p) { return p.id == policyId; });
    if (at == list.end())
        return;
    list.erase(at);
    handBack(std::move(list));
}

// The local copy of the hook lives in the coroutine's frame, so the function lasts through the
// wait even if the tab does not. No member is touched after the wait.
QCoro::Task<> InsuranceAccessibilityTab::runUnlock()
{
    const auto unlock = hooks_.unlock;
    if (!unlock)
        co_return;
    QCoro::Task<bool> unlocking = unlock();
    // The screen shows the tab again once unlocked.
    static_cast<void>(co_await std::move(unlocking));
}

QCoro::Task<> InsuranceAccessibilityTab::addPolicy()
{
    // A second click while the dialog is open does nothing, so there is one dialog at a time.
    if (dialogBusy_)
        co_return;
    QPointer<InsuranceAccessibilityTab> self(this);
    dialogBusy_ = true;
    // Shared by this coroutine and the dialog's callback, so the callback has somewhere valid to
    // write whichever of the two ends first.
    auto typed = std::make_shared<std::optional<InsurancePolicyFormText>>();
    AppDialog* dialog = buildInsurancePolicyDialog(this, [typed](InsurancePolicyFormText text) { *typed = std::move(text); });
    const std::optional<bool> added = co_await showAppDialog<bool>(dialog);
    // The tab may have been destroyed while the dialog was open; from here on members are used, so
    // this check has to come first.
    if (!self)
        co_return;
    dialogBusy_ = false;
    // Cancelling gives no value at all. The text is filled in before the dialog closes with true,
    // so a confirmed add has both.
    if (!added || !*added || !*typed)
        co_return;
    // Read after the wait, so changes made to the list while the dialog was open are kept.
    std::vector<TravelInsurance> list = policies_;
    // Deleting and the unreadable keys find a policy by its id alone, so the ids in use are handed
    // over when a new one is made.
    QStringList ids;
    for (const TravelInsurance& policy : list)
        ids.append(policy.id);
    list.push_back(newTravelInsurance(**typed, newTravellerRecordId(ids)));
    handBack(std::move(list));
}

} // namespace orvello
