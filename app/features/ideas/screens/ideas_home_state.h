#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/group_picker_dialog.h"
#include "app/shared/widgets/list_dialog_state.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The accent colours a list can take, in the picker's order (ARGB).
inline constexpr const auto& kIdeaListPalette = kListAccentPalette;

// A card's two numbers. Any value in convertedToTaskListId counts as
// converted, whatever its kind: only a missing or null one leaves an idea
// open.
struct IdeaCounts {
    int open = 0;
    int converted = 0;
    static IdeaCounts of(const docstore::QuerySnapshot& snapshot);
    friend bool operator==(const IdeaCounts&, const IdeaCounts&) = default;
};

// What the home shows: the welcome card alone (no lists, or lists before
// the welcome was dismissed) or the cards.
enum class IdeasHomeView { noLists, welcome, cards };

// What the home asks of the person; the view fills it with dialogs and the
// banner queue, tests answer directly.
struct IdeasHomePrompts {
    std::function<QCoro::Task<std::optional<bool>>(IdeaList list)> confirmDelete;
    std::function<void(BannerRequest request)> showBanner;
};

IdeasHomePrompts defaultIdeasHomePrompts(QWidget* dialogParent);

// The ideas home without widgets: the user's (or a household's) lists as
// the stream delivers them, the welcome flag, and what the cards do to
// whole lists.
class IdeasHomeState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 3000;

    explicit IdeasHomeState(std::optional<QString> householdId, QObject* parent = nullptr);
    ~IdeasHomeState() override;

    void setPrompts(IdeasHomePrompts prompts) { prompts_ = std::move(prompts); }
    // Follows the lists and reads the welcome flag. Called once.
    void start();

    const std::optional<QString>& householdId() const { return householdId_; }
    const std::vector<IdeaList>& lists() const { return lists_; }
    bool welcomeSeen() const { return welcomeSeen_; }
    IdeasHomeView view() const;
    bool canMoveUp(int row) const { return row > 0 && row < static_cast<int>(lists_.size()); }
    bool canMoveDown(int row) const { return row >= 0 && row + 1 < static_cast<int>(lists_.size()); }

    // A drop's arithmetic: `to` counts places before the card is taken out,
    // as a drag reports it.
    static std::vector<IdeaList> movedLists(std::vector<IdeaList> lists, int from, int to);

    // What the stream and the welcome read deliver; tests call them directly.
    void applyLists(std::vector<IdeaList> lists);
    void applyWelcomeSeen(bool seen);

    // Shows the new order at once and stores it without waiting; the next
    // snapshot shows what was stored.
    void moveList(int from, int to);
    void moveUp(int row) { moveList(row, row - 1); }
    void moveDown(int row) { moveList(row, row + 2); }

    QCoro::Task<> dismissWelcome();
    QCoro::Task<> deleteListDialog(IdeaList list);

    static std::vector<HelpSection> helpSections();
    static EmptyStateGuideOptions guideOptions();
    // "1 member", "0 members", "3 members".
    static QString membersText(qsizetype count);
    // "Permanently delete "Trips" and all its ideas? This cannot be undone."
    static QString deleteMessage(const QString& listName);

signals:
    void listsChanged();
    void welcomeChanged();

private:
    void subscribe();
    QCoro::Task<> loadWelcomeState();

    std::optional<QString> householdId_;
    IdeaRepository repository_;
    IdeasHomePrompts prompts_;
    std::vector<IdeaList> lists_;
    // True until the stored answer says otherwise, so the lists show while
    // it is read.
    bool welcomeSeen_ = true;
    QTimer retryTimer_;
    docstore::ListenerRegistration listener_;
    bool started_ = false;
};

// What the list dialogs need from the home that opens them.
struct IdeaListDialogContext {
    QWidget* parent = nullptr;
    // In a household's home, new lists belong to it.
    std::optional<QString> householdId;
    // The group picker; showGroupPickerDialog when empty.
    std::function<QCoro::Task<std::optional<PickedGroup>>(QWidget* over)> pickGroup;
};

// The working values of one "New ideas list" or "Edit list" dialog and its
// writes, without widgets.
class IdeaListDialogState : public ListDialogState {
    Q_OBJECT
public:
    // Without a list: the create dialog.
    IdeaListDialogState(IdeaListDialogContext context, std::optional<IdeaList> list, QObject* parent = nullptr);

    QString title() const;
    const IdeaListDialogContext& context() const { return context_; }
    const std::optional<IdeaList>& list() const { return list_; }

    QString initialName() const { return list_ ? list_->name : QString(); }
    QString initialDescription() const { return list_ ? list_->description.value_or(QString()) : QString(); }

    // An edit dialog of a linked list reads the group's name for its chip;
    // the id stays when the group cannot be read.
    QCoro::Task<> loadGroupName();

protected:
    QCoro::Task<> write(QString name, std::optional<QString> description) override;

private:
    IdeaListDialogContext context_;
    std::optional<IdeaList> list_;
    IdeaRepository repository_;
};

} // namespace orvello
