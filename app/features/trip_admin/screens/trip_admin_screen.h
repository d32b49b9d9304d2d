/*
 * Shows a trip group's hub as Qt widgets over a TripAdminState, which holds the data and the
 * rules. The page keeps separate widgets for loading, failure and the list beside one stacked
 * widget, and hands out its parts through accessors as plain pointers. Each traveller's card is
 * built from a TripMemberCard value and has no link back to the state.
 */
#pragma once

#include "app/features/trip_admin/screens/trip_admin_state.h"
#include "app/shared/widgets/card.h"

#include <QWidget>

#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class HubCard;
class TripMemberCardWidget;

// A trip group's administration page: its trip information, kit lists and
// bookings, and how far each traveller has filled in their trip profile.
class TripAdminScreen : public QWidget {
    Q_OBJECT
public:
    TripAdminScreen(QString groupId, QString groupName, TripAdminBackend backend = defaultTripAdminBackend(),
        QWidget* parent = nullptr);
    ~TripAdminScreen() override;

    TripAdminState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QStackedWidget* body() const { return body_; }
    QWidget* loadingPage() const { return loading_; }
    QLabel* errorLabel() const { return error_; }
    HubCard* groupInfoCard() const { return infoCard_; }
    HubCard* kitListCard() const { return kitCard_; }
    HubCard* groupKitCard() const { return groupKitCard_; }
    HubCard* bookingsCard() const { return bookingsCard_; }
    QLabel* membersHeading() const { return heading_; }
    // Returns a reference to the page's own vector, not a copy, so a caller that keeps it sees
    // later changes to the list.
    const std::vector<TripMemberCardWidget*>& memberCards() const { return members_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    // QCoro::Task can only be moved, so the caller gives up the coroutine it passes and cannot
    // await it afterwards.
    void open(QCoro::Task<> task, const char* where);

    TripAdminState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* failed_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    HubCard* infoCard_ = nullptr;
    HubCard* kitCard_ = nullptr;
    HubCard* groupKitCard_ = nullptr;
    HubCard* bookingsCard_ = nullptr;
    QLabel* heading_ = nullptr;
    std::vector<TripMemberCardWidget*> members_;
};

// One traveller's card: avatar, name, chips, the profile's progress and
// the warning of sections awaiting the member's review.
class TripMemberCardWidget : public Card {
    Q_OBJECT
public:
    explicit TripMemberCardWidget(const TripMemberCard& card, QWidget* parent = nullptr);

    const TripMemberCard& card() const { return card_; }
    QString avatarInitials() const;
    QStringList chipTexts() const;
    QString progressText() const;
    bool showsWarning() const;
    QString barColorName() const { return barColor_; }

private:
    // The card's own copy, taken at construction. No method replaces it, so a member whose data
    // changed needs a new widget.
    TripMemberCard card_;
    QString barColor_;
    QWidget* avatar_ = nullptr;
    QWidget* warning_ = nullptr;
    QLabel* progress_ = nullptr;
    QStringList chips_;
};

} // namespace orvello
