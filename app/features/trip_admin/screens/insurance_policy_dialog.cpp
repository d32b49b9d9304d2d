/*
 * Builds the dialog for adding an insurance policy and turns its typed text into a policy. The
 * dialog itself makes no policy: on "Add" it checks the text, passes it to the callback and closes
 * with true. The caller then calls newTravelInsurance with an id of its choosing, which is where
 * the text is trimmed.
 */
#include "app/features/trip_admin/screens/insurance_policy_dialog.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Text of blanks alone counts as not given: "  " becomes nullopt, while " 555 " becomes "555".
std::optional<QString> insurancePolicyOptional(const QString& typed)
{
    const QString trimmed = trimBlanks(typed);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The two fields marked "*" decide; the other three may stay empty.
bool insurancePolicyFormAcceptable(const InsurancePolicyFormText& text)
{
    return !text.provider.isEmpty() && !text.policyNumber.isEmpty();
}

// Members not set here keep the defaults of TravelInsurance.
TravelInsurance newTravelInsurance(const InsurancePolicyFormText& text, const QString& id)
{
    TravelInsurance policy;
    policy.id = id;
    policy.provider = trimBlanks(text.provider);
    policy.policyNumber = trimBlanks(text.policyNumber);
    policy.emergencyPhone = insurancePolicyOptional(text.emergencyPhone);
    policy.emergencyClaimPhone = insurancePolicyOptional(text.claimPhone);
    policy.coverageDetails = insurancePolicyOptional(text.coverageDetails);
    return policy;
}

// The body and the fields are children of the dialog and go with it, which is why the button's
// function can hold plain pointers to them.
AppDialog* buildInsurancePolicyDialog(QWidget* parent, std::function<void(InsurancePolicyFormText)> onAdd)
{
    auto* dialog = new AppDialog(u"Add Insurance Policy"_s, parent);
    dialog->setObjectName(u"insurancePolicyDialog"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Adds each field to the column as it is made, so the order of the calls below is the order on
    // screen.
    const auto field = [body, column](const char* name, const QString& label, int lines, ProfileField::Kind kind) {
        auto* f = new ProfileField(label, lines, kind, body);
        f->setObjectName(QString::fromLatin1(name));
        column->addWidget(f);
        return f;
    };
    ProfileField* provider = field("providerField", u"Provider *"_s, 1, ProfileField::Kind::Text);
    ProfileField* number = field("policyNumberField", u"Policy number *"_s, 1, ProfileField::Kind::Text);
    ProfileField* assistance = field("emergencyPhoneField", u"Emergency assistance phone"_s, 1, ProfileField::Kind::Phone);
    ProfileField* claim = field("claimPhoneField", u"24hr emergency claim number"_s, 1, ProfileField::Kind::Phone);
    ProfileField* coverage = field("coverageField", u"Coverage details"_s, 2, ProfileField::Kind::Text);
    body->setMinimumWidth(360);
    dialog->setBody(body);
    // Closes without a value, which the caller can tell apart from the true that "Add" gives.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    QPushButton* confirm = dialog->addButton(u"Add"_s, ButtonVariant::filled,
            [dialog, provider, number, assistance, claim, coverage, onAdd = std::move(onAdd)] {
                InsurancePolicyFormText text;
                text.provider = provider->text();
                text.policyNumber = number->text();
                text.emergencyPhone = assistance->text();
                text.claimPhone = claim->text();
                text.coverageDetails = coverage->text();
                if (!insurancePolicyFormAcceptable(text))
                    return;
                // Comes before closing, so the text is already with the caller when its wait for
                // the dialog ends.
                if (onAdd)
                    onAdd(text);
                dialog->finishWith(true);
            });
    confirm->setObjectName(u"confirmButton"_s);
    confirmOnReturn(body, confirm);
    // Typing can start at once in the first required field.
    provider->editor()->setFocus();
    return dialog;
}

} // namespace orvello
