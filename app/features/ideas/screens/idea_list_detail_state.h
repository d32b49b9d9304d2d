#pragma once

#include "app/features/ideas/models/idea.h"
#include "app/features/ideas/models/idea_list.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/user.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// Everything the list screen asks of the world outside it. The app's one
// forwards to the idea, user and to-do repositories; tests record.
class IdeaListDetailBackend {
public:
    using IdeasHandler = std::function<void(std::vector<Idea> ideas)>;
    using ErrorHandler = std::function<void(QString error)>;

    virtual ~IdeaListDetailBackend() = default;

    virtual QString currentUserId() const = 0;
    virtual QCoro::Task<std::optional<User>> currentUser() = 0;
    virtual QCoro::Task<std::optional<IdeaList>> getList(QString listId) = 0;
    // Newest first.
    virtual docstore::ListenerRegistration streamIdeas(QString listId, IdeasHandler onIdeas, ErrorHandler onError) = 0;
    virtual QCoro::Task<QStringList> getTagsForList(QString listId) = 0;
    virtual QCoro::Task<QString> addIdea(QString listId, QString idea, std::optional<QString> context,
        std::optional<QString> tag, QString addedByName) = 0;
    virtual QCoro::Task<> updateIdea(
        QString listId, QString ideaId, QString idea, std::optional<QString> context, std::optional<QString> tag) = 0;
    virtual QCoro::Task<> deleteIdea(QString listId, QString ideaId) = 0;
    virtual QCoro::Task<> toggleReaction(QString listId, QString ideaId, bool thumbsUp) = 0;
    virtual QCoro::Task<> markConverted(QString listId, QString ideaId, QString taskListId, QString taskId) = 0;
    // The signed-in user's own to-do lists, in their order.
    virtual QCoro::Task<QList<TodoListSummary>> getTodoLists() = 0;
    virtual QCoro::Task<QString> createTask(QString listId, QString title, std::optional<QString> description) = 0;
};

// The backend of the running app.
std::unique_ptr<IdeaListDetailBackend> makeIdeaListDetailBackend();

// What an edit hands back: the texts as typed.
struct IdeaEdit {
    QString idea;
    QString context;
    QString tag;
};

// What the screen asks the person; the view shows dialogs, tests answer
// directly. An empty answer is a dialog closed without one.
struct IdeaListDetailPrompts {
    // The to-do list chosen for the idea (the first one offered unless the
    // person picks another), or nothing for "Cancel".
    std::function<QCoro::Task<std::optional<TodoListSummary>>(Idea idea, QList<TodoListSummary> lists)> pickTodoList;
    // true for "Remove".
    std::function<QCoro::Task<bool>(Idea idea)> confirmRemove;
    // The edit dialog: it calls `save` with what was typed on each "Save"
    // and closes only when that returns true.
    std::function<QCoro::Task<>(Idea idea, std::function<QCoro::Task<bool>(IdeaEdit edit)> save)> editIdea;
    std::function<void(BannerRequest request)> showBanner;
};

// The author name stored with a new idea: the display name, else the
// e-mail address; nothing when the user record has neither.
std::optional<QString> ideaAuthorName(const std::optional<User>& user);

// The help entries of the screen's header, in their order.
std::vector<HelpSection> ideaListDetailHelp();

// One idea list's capture form and its ideas, without widgets.
class IdeaListDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr int kResubscribeMs = 3000;
    // Stored when no name can be had for the signed-in user: the readers
    // show the same for an idea without one, and `addedBy` still says who.
    static inline const QString kUnknownAuthor = QStringLiteral("Unknown");

    // `complete` is false when the opener gave only the list's id and name:
    // the rest (members, creator, group) is then read once, for the members
    // screen.
    IdeaListDetailState(IdeaList list, bool complete, std::unique_ptr<IdeaListDetailBackend> backend,
        QObject* parent = nullptr);
    ~IdeaListDetailState() override;

    void setPrompts(IdeaListDetailPrompts prompts) { prompts_ = std::move(prompts); }
    // Takes the user, loads the author name and the tags, follows the ideas.
    void start();

    const IdeaList& list() const { return list_; }
    const QString& currentUserId() const { return uid_; }
    const std::vector<Idea>& ideas() const { return ideas_; }
    const QStringList& tagSuggestions() const { return tags_; }
    const std::optional<QString>& authorName() const { return authorName_; }
    bool isExpanded() const { return expanded_; }
    bool isSaving() const { return saving_; }
    const QString& ideaText() const { return ideaText_; }
    const QString& contextText() const { return contextText_; }
    const QString& tagText() const { return tagText_; }
    bool isSubscribed() const { return ideasListener_.isActive(); }
    int subscriptionCount() const { return subscriptions_; }

    // The form.
    void setIdeaText(const QString& text) { ideaText_ = text; }
    void setContextText(const QString& text) { contextText_ = text; }
    void setTagText(const QString& text) { tagText_ = text; }
    void expand();
    // A suggestion chip: its tag replaces the tag field's text.
    void pickTag(const QString& tag);

    // "Save", or Enter in the idea field. True when an idea was stored; a
    // request while one is under way, or of an idea of blanks, does nothing.
    QCoro::Task<bool> save();
    QCoro::Task<> toggleReaction(Idea idea, bool thumbsUp);
    QCoro::Task<> edit(Idea idea);
    QCoro::Task<> remove(Idea idea);
    QCoro::Task<> convert(Idea idea);
    // The list as the members screen wants it (read in full once when the
    // opener gave only part of it).
    QCoro::Task<IdeaList> fullList();

    // Test seam: ideas as if the stream had delivered them.
    void applyIdeas(std::vector<Idea> ideas);

signals:
    void ideasChanged();
    // The form's flags, its texts (cleared after a save) or the tags.
    void formChanged();

private:
    QCoro::Task<> loadAuthorName();
    QCoro::Task<> loadTags();
    QCoro::Task<QString> authorForSave();
    void subscribe();
    void streamFailed(const QString& error);
    void banner(const QString& text, std::chrono::milliseconds duration);

    IdeaList list_;
    bool complete_ = true;
    std::shared_ptr<IdeaListDetailBackend> backend_;
    IdeaListDetailPrompts prompts_;
    QString uid_;
    std::vector<Idea> ideas_;
    QString ideaText_, contextText_, tagText_;
    bool expanded_ = false;
    bool saving_ = false;
    QStringList tags_;
    std::optional<QString> authorName_;
    docstore::ListenerRegistration ideasListener_;
    QTimer resubscribe_;
    int subscriptions_ = 0;
    bool started_ = false;
};

// The shown ideas as rows for the idea card: a snapshot that changes only
// some ideas updates those rows; a change of which ideas show, or of their
// order, resets.
class IdeaListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role : int { IdeaRole = Qt::UserRole + 1, MineUpRole, MineDownRole };

    explicit IdeaListModel(QObject* parent = nullptr);

    void setCurrentUserId(const QString& uid) { uid_ = uid; }
    void setIdeas(const std::vector<Idea>& ideas);
    const Idea* ideaAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Idea> ideas_;
    QString uid_;
};

} // namespace orvello

Q_DECLARE_METATYPE(orvello::Idea)
