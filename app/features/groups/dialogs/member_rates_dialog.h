#pragma once

#include "app/shared/models/member_rate.h"
#include "app/shared/models/user.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/widgets/app_dialog.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace orvello {

// One member's contribution rate in a group: a full share, or one of the
// three reduced models with its value. "Save" checks the value first: a
// value the dialog cannot store keeps it open with a message under the
// field; a good one closes the dialog and then writes.
class MemberRatesDialog : public AppDialog {
    Q_OBJECT
public:
    MemberRatesDialog(QString groupId, User member, std::map<QString, MemberRate> memberRates, std::vector<User> users,
        GroupRepository repository = GroupRepository(), QWidget* parent = nullptr);

    bool fullShare() const { return fullShare_; }
    void setFullShare(bool fullShare);
    MemberRateType model() const { return model_; }
    void setModel(MemberRateType model);
    QString overflowMode() const { return overflowMode_; }
    void setOverflowMode(const QString& mode);
    // The member "Overflow goes to" shows; none while it is not shown.
    std::optional<QString> shownOverflowMember() const;
    void setOverflowMember(const QString& uid);
    // Id and label of every other member, archived ones included.
    const std::vector<std::pair<QString, QString>>& overflowCandidates() const { return candidates_; }

    QLineEdit* valueField() const { return value_; }
    QLabel* valueLabel() const { return valueLabel_; }
    QLabel* problemLabel() const { return problem_; }
    QPushButton* saveButton() const { return save_; }
    QComboBox* overflowModeBox() const { return modeBox_; }
    QComboBox* overflowMemberBox() const { return memberBox_; }

    // The rate "Save" would store, or the message that refuses the value.
    // None with no message: a full share (the entry is cleared).
    struct Decision {
        std::optional<MemberRate> rate;
        QString problem;
    };
    Decision decide() const;
    void save();

    // A stored value as the field shows it: shortest exact form, at least
    // one decimal ("50.0", "33.5").
    static QString valueText(double value);
    static QString labelOf(const User& user);

private:
    void refresh();

    QString groupId_;
    User member_;
    GroupRepository repository_;
    bool fullShare_ = true;
    MemberRateType model_ = MemberRateType::percentageOfShare;
    QString overflowMode_ = QStringLiteral("equal");
    std::optional<QString> overflowMember_;
    std::vector<std::pair<QString, QString>> candidates_;

    QRadioButton* fullRadio_ = nullptr;
    QRadioButton* reducedRadio_ = nullptr;
    QRadioButton* percentRadio_ = nullptr;
    QRadioButton* weightedRadio_ = nullptr;
    QRadioButton* capRadio_ = nullptr;
    QWidget* models_ = nullptr;
    QVBoxLayout* modelsLayout_ = nullptr;
    QWidget* valueBox_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLabel* problem_ = nullptr;
    QWidget* capBox_ = nullptr;
    QComboBox* modeBox_ = nullptr;
    QWidget* memberRow_ = nullptr;
    QComboBox* memberBox_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace orvello
