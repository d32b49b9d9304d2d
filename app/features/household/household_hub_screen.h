#pragma once

#include "app/features/household/household_hub_cards.h"
#include "app/features/household/household_hub_state.h"
#include "app/shared/themes/app_themes.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// "My Household": the household card, the feature cards in the user's
// order and the tile editor, drawn from HouseholdHubState.
class HouseholdHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit HouseholdHubScreen(QWidget* parent = nullptr);
    ~HouseholdHubScreen() override;

    HouseholdHubState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QWidget* content() const { return content_; }
    // The live counts of a card on screen, or null.
    HubLiveCounts* liveCounts(const QString& tileId) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildHeader();
    QWidget* noHouseholdView(QWidget* parent);
    QWidget* hubView(QWidget* parent);
    QWidget* editorView(QWidget* parent);
    QWidget* householdCard(QWidget* parent);
    // "Set Up Household" and "Manage" both open the household screen.
    QPushButton* openHouseholdButton(const QString& text, const char* name, ButtonVariant variant, QWidget* parent);
    QWidget* tileCard(const QString& id, QWidget* parent);
    QWidget* linkedGroupCard(const QString& id, QWidget* parent);
    // The counts of a live card, kept across redraws while its tile and
    // subject stay; made and started on first use.
    HubLiveCounts* countsFor(const QString& tileId, const QString& subject);
    void dropCountsNotIn(const QSet<QString>& kept);

    HouseholdHubState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    int headerMode_ = -1;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QMap<QString, HubLiveCounts*> counts_;
    bool started_ = false;
};

} // namespace orvello
