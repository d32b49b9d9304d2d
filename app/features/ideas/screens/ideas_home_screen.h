#pragma once

#include "app/features/ideas/screens/ideas_home_state.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/home_body.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class IdeaListCard;
class KeyedCardColumn;

// "My Ideas": the user's idea lists, or one household's, as cards in the
// order their members gave them.
class IdeasHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit IdeasHomeScreen(std::optional<QString> householdId = std::nullopt, QWidget* parent = nullptr);
    ~IdeasHomeScreen() override;

    IdeasHomeState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    FloatingActionButton* addButton() const { return fab_; }
    // The welcome card on show, or null while the cards show.
    EmptyStateGuide* guide() const { return body_->guide(); }
    QScrollArea* listScroll() const { return scroll_; }
    // In the order shown.
    std::vector<IdeaListCard*> cards() const;
    IdeaListCard* cardAt(int row) const;

    // Tests and screenshots feed the state themselves: the screen then
    // never starts its queries, and the cards do not count their ideas.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }
    // The group picker the dialogs use; showGroupPickerDialog when empty.
    void setGroupPicker(std::function<QCoro::Task<std::optional<PickedGroup>>(QWidget*)> pick)
    {
        pickGroup_ = std::move(pick);
    }

    void openCreateDialog();
    void openEditDialog(const QString& listId);
    void deleteList(const QString& listId);
    void openList(const QString& listId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void updateView();
    void updateCards();
    IdeaListCard* makeCard(const IdeaList& list);
    std::optional<IdeaList> listOf(const QString& listId) const;
    IdeaListDialogContext dialogContext() const;

    IdeasHomeState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    HomeBody* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    // Keyed by list id, so a card, and its ideas query, lives as long as its
    // list is shown.
    KeyedCardColumn* cardColumn_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    std::function<QCoro::Task<std::optional<PickedGroup>>(QWidget*)> pickGroup_;
    bool started_ = false;
    bool startsOnShow_ = true;
    bool createOpen_ = false;
};

} // namespace orvello
