#pragma once

#include "app/features/location/models/member_location.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvello {

class AppDialog;
class Chip;
class LocationSharingSheetState;
struct LocationSharingSheetServices;
class Spinner;

// What the group location screen hands its sharing sheet.
struct LocationSharingSheetArgs {
    QString groupId;
    // The signed-in member's own record in the group, none before they
    // ever saved one.
    std::optional<MemberLocation> own;
    // The other members (user id, name), in the screen's order.
    QList<std::pair<QString, QString>> otherMembers;
    // Writes the record and starts (true) or stops following the position.
    std::function<QCoro::Task<>(MemberLocation location, bool startTracking)> save;
    std::function<QCoro::Task<>()> disable;
};

// The sheet's content: the title, the switch, while it is on who may see
// the position and the window, and the one button.
class LocationSharingSheet : public QWidget {
    Q_OBJECT
public:
    LocationSharingSheet(LocationSharingSheetArgs args, LocationSharingSheetServices services, QWidget* parent = nullptr);
    // With the device's position, the stored consent and the app's dialogs.
    explicit LocationSharingSheet(LocationSharingSheetArgs args, QWidget* parent = nullptr);

    LocationSharingSheetState& state() { return *state_; }
    QCheckBox* sharingSwitch() const { return switch_; }
    QPushButton* fromButton() const { return fromButton_; }
    QPushButton* actionButton() const { return action_; }
    QLabel* untilLine() const { return untilLine_; }
    // "Everyone" first, then one per other member; empty without others.
    const std::vector<Chip*>& shareWithChips() const { return memberChips_; }
    // "+1h", "+2h", "+4h", "End of day", "Custom…".
    const std::vector<Chip*>& endChips() const { return endChips_; }

private:
    void build();
    QWidget* buildSharingSection();
    void refresh();
    void closeSheet();

    LocationSharingSheetState* state_ = nullptr;
    QCheckBox* switch_ = nullptr;
    QWidget* section_ = nullptr;
    std::vector<Chip*> memberChips_;
    std::vector<Chip*> endChips_;
    QPushButton* fromButton_ = nullptr;
    QLabel* untilLine_ = nullptr;
    QPushButton* action_ = nullptr;
    Spinner* spinner_ = nullptr;
};

// The consent question, not dismissible: it closes with true for "I agree"
// and false for "Cancel".
AppDialog* buildLocationConsentDialog(QWidget* parent = nullptr);

// Opens "My location sharing" over the window; resolves when it closes,
// after a successful save or when dismissed without one.
QCoro::Task<> showLocationSharingSheet(LocationSharingSheetArgs args);

} // namespace orvello
