#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/ideas_home_state.h"
#include "app/shared/widgets/elided_line.h"
#include "app/shared/widgets/reorderable_card.h"

class QLabel;

namespace orvello {

// One idea list on the home: its colour stripe, name, description, idea
// counts and members; arrows, edit and delete come with the pointer or the
// focus and stay in its right-click menu; the drag handle stays shown.
// While it lives it follows its list's ideas for the two counts.
class IdeaListCard : public ReorderableCard {
    Q_OBJECT
public:
    // Without `countIdeas` the counts stay at 0 until setCounts (tests and
    // screenshots, which have no store behind them).
    IdeaListCard(const IdeaList& list, bool countIdeas, QWidget* parent = nullptr);

    const IdeaList& list() const { return list_; }
    // A new version of the same list, and where it now stands.
    void setList(const IdeaList& list, bool first, bool last);
    void setCounts(IdeaCounts counts);
    IdeaCounts counts() const { return counts_; }

    QLabel* nameLabel() const { return name_; }
    // Hidden without a description.
    QLabel* descriptionLabel() const { return description_; }
    QLabel* openCountLabel() const { return openCount_; }
    QLabel* convertedCountLabel() const { return convertedCount_; }
    QLabel* membersLabel() const { return members_; }
    QLabel* linkedIcon() const { return linked_; }

signals:
    void openRequested();

private:
    void follow();
    void updateDescription();

    IdeaList list_;
    IdeaRepository repository_;
    docstore::ListenerRegistration ideasListener_;
    IdeaCounts counts_;
    QWidget* stripe_ = nullptr;
    QLabel* name_ = nullptr;
    ElidedLine* description_ = nullptr;
    QLabel* openCount_ = nullptr;
    QLabel* convertedCount_ = nullptr;
    QLabel* members_ = nullptr;
    QLabel* linked_ = nullptr;
};

} // namespace orvello
