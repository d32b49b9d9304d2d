#pragma once

#include "app/features/trip_admin/screens/trip_group_info_state.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class ProfileField;
class Spinner;

// What a trip group shares with all its members: the leader and how to
// reach them, logistics, communication, destination facts and the
// emergency meeting points. Admins edit; everyone else reads.
class TripGroupInfoScreen : public QWidget {
    Q_OBJECT
public:
    TripGroupInfoScreen(QString groupId, bool isAdmin, TripGroupInfoBackend backend = defaultTripGroupInfoBackend(),
        QWidget* parent = nullptr);
    ~TripGroupInfoScreen() override;

    TripGroupInfoState* state() const { return state_; }
    // Replaces the dialog and the banner queue (tests).
    void setPrompts(TripGroupInfoPrompts prompts) { state_->setPrompts(std::move(prompts)); }

    AppHeader* header() const { return header_; }
    QStackedWidget* body() const { return body_; }
    QWidget* loadingPage() const { return loading_; }
    QWidget* failedPage() const { return failed_; }
    QPushButton* retryButton() const { return retry_; }
    QWidget* formPage() const { return form_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QLabel* readOnlyNotice() const { return notice_; }
    QFrame* changedNotice() const { return changedNotice_; }
    QComboBox* leaderPicker() const { return leader_; }
    ProfileField* field(TripInfoField f) const { return fields_[static_cast<size_t>(f)]; }
    QPushButton* addPointButton() const { return addPoint_; }
    QLabel* noPointsLabel() const { return noPoints_; }
    // The meeting-point rows, in order.
    const std::vector<QWidget*>& pointRows() const { return pointRows_; }
    QPushButton* saveButton() const { return save_; }
    QToolButton* headerSaveButton() const { return headerSave_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildForm(QWidget* parent);
    void refresh();
    void fillFields();
    void fillLeaderPicker();
    void fillPoints();
    void runSave();

    TripGroupInfoState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* failed_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* form_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* notice_ = nullptr;
    QFrame* changedNotice_ = nullptr;
    QComboBox* leader_ = nullptr;
    std::array<ProfileField*, kTripInfoFieldCount> fields_ {};
    QPushButton* addPoint_ = nullptr;
    QVBoxLayout* points_ = nullptr;
    QLabel* noPoints_ = nullptr;
    std::vector<QWidget*> pointRows_;
    QStringList shownPoints_;
    QPushButton* save_ = nullptr;
    Spinner* saveSpinner_ = nullptr;
    QToolButton* headerSave_ = nullptr;
    Spinner* headerSpinner_ = nullptr;
    // The members the picker was filled from, so a redraw refills it only
    // when they change.
    QStringList pickerMembers_;
    bool fillingPicker_ = false;
};

} // namespace orvello
