#pragma once

#include "app/features/trip_admin/screens/trip_bookings_state.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class AppHeader;
class Card;
class Spinner;
struct ScrollPage;

// A trip group's bookings: the group's shared ones first, then a section
// per member with their own bookings and the group bookings they are on.
// Long groups are drawn section by section: what fills the window first,
// the rest in later turns of the event loop.
class TripBookingsScreen : public QWidget {
    Q_OBJECT
public:
    // The section key of the group's own bookings (member sections are
    // keyed by uid).
    static inline const QString kGroupSection = QStringLiteral("#group");

    explicit TripBookingsScreen(
        TripBookingsArgs args, TripBookingsBackend backend = defaultTripBookingsBackend(), QWidget* parent = nullptr);
    ~TripBookingsScreen() override;

    TripBookingsState* state() const { return state_; }
    // Replaces the dialogs and the viewer (tests).
    void setPrompts(TripBookingsPrompts prompts);
    AppHeader* header() const { return header_; }
    QWidget* loadingPage() const { return loading_; }
    // The section's card once drawn, or null.
    Card* section(const QString& key) const;
    // The section's booking rows, in order, once drawn.
    std::vector<QWidget*> rows(const QString& key) const;
    // True once every section is drawn.
    bool isFullyBuilt() const { return pending_.empty() && built_; }
    // Draws every section now (tests, screenshots).
    void buildAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Section {
        QPointer<Card> card;
        QToolButton* header = nullptr;
        QLabel* badge = nullptr;
        QWidget* body = nullptr;
        QVBoxLayout* bodyLayout = nullptr;
        std::vector<TripBookingRow> rows;
        TripBookingsListStatus status = TripBookingsListStatus::loading;
        std::vector<QWidget*> rowWidgets;
        std::size_t builtRows = 0;
        bool headBuilt = false;
        bool tailBuilt = false;
        bool expanded = true;
    };

    void build();
    void stateChanged();
    void rebuildAll();
    // Draws the section's next pieces until `budget` pixels are filled;
    // the pixels used. Done when the section is complete.
    int buildSection(const QString& key, int budget, bool& done);
    void buildUntil(int budget);
    void scheduleRest();
    void pageGrew();
    void createCard(const QString& key, Section& section);
    void refreshSection(const QString& key);
    void clearBody(Section& section);
    QWidget* makeTile(const QString& key, const TripBookingRow& row);
    QWidget* makeHead(const QString& key, const Section& section);
    QWidget* makeTail(const QString& key, const Section& section);
    std::vector<TripBookingRow> rowsFor(const QString& key) const;
    TripBookingsListStatus statusFor(const QString& key) const;
    int countFor(const QString& key) const;

    TripBookingsState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<QString> order_;
    std::map<QString, Section> sections_;
    std::deque<QString> pending_;
    int generation_ = 0;
    bool built_ = false;
    bool started_ = false;
};

// "Move to group booking": the prompt, "Select all" / "Deselect all" and a
// box per member; "Confirm" closes it with the ticked uids (a QStringList),
// "Cancel" with nothing.
AppDialog* buildTripMemberPickerDialog(QWidget* parent, const QString& title, const QString& prompt,
    const TripMemberNames& members, const QStringList& selected);

// "Copy booking to…": a row per candidate; choosing one closes it with the
// uid.
AppDialog* buildTripCopyTargetDialog(QWidget* parent, const TripMemberNames& candidates);

TripBookingsPrompts defaultTripBookingsPrompts(QWidget* context, TripBookingsBackend backend);

} // namespace orvello
