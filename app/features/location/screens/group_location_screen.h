#pragma once

#include "app/features/location/screens/group_location_state.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class TileMapWidget;

// The map of the group's members who share their position with the user,
// and the group's places; the user's own sharing starts and stops here.
class GroupLocationScreen : public QWidget {
    Q_OBJECT
public:
    GroupLocationScreen(QString groupId, QString groupName, QString currentUid, bool mayManagePlaces,
        QStringList memberIds, GroupLocationServices services = {}, QWidget* parent = nullptr);
    ~GroupLocationScreen() override;

    GroupLocationScreenState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    // Null unless the user may manage the places.
    QToolButton* managePlacesButton() const { return managePlaces_; }
    FloatingActionButton* shareButton() const { return fab_; }
    QPushButton* setPositionButton() const { return setPosition_; }
    TileMapWidget* map() const { return map_; }
    // The page in front: the map, the empty state or the error.
    QWidget* currentPage() const;
    QWidget* mapPage() const { return mapPage_; }
    QWidget* emptyPage() const { return emptyPage_; }
    QWidget* errorPage() const { return errorPage_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QLabel* errorMessage() const { return errorMessage_; }
    QPushButton* retryButton() const { return retry_; }

    // The map's right-click menu at `pos` (map pixels); the caller owns it.
    QMenu* mapMenu(QPoint pos);
    // The member's details (a tapped marker), in a bottom sheet.
    void showMemberDetail(const MemberLocation& record);
    // The sheet's content, for the sheet and for tests.
    QWidget* memberDetailContent(const MemberLocation& record) const;

    static QString emptyTitleText();
    static QString emptyHintText();
    static QString errorText();

    // Tests and screenshots that start the state themselves.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBody();
    void rebuildHeader();
    void refreshChrome();
    void refreshBody();
    void refreshMap();
    void placeButtons();
    void loadPhoto(const QString& address);
    QCoro::Task<> openSharingSheet();
    QCoro::Task<> openManagePlaces();
    QCoro::Task<> pickMyPosition();

    GroupLocationScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerSubtitle_;
    QPointer<QToolButton> managePlaces_;
    QWidget* body_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* mapPage_ = nullptr;
    TileMapWidget* map_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QPushButton* retry_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    QPushButton* setPosition_ = nullptr;
    // Loaded member photos by address; an address is asked for once.
    QHash<QString, QImage> photos_;
    QSet<QString> photosAsked_;
    bool started_ = false;
    bool startsOnShow_ = true;
    bool sheetOpen_ = false;
};

} // namespace orvello
