#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/shared/models/contact.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// The share dialog without widgets: who sees the recipe as last written,
// the owner's households and linked contacts, the search query, and the
// writes. Every change is written at once; the access shown moves only
// after a write has gone through, so a failed one leaves everything as it
// was.
class RecipeShareDialogState : public QObject {
    Q_OBJECT
public:
    using AccessChanged = std::function<void(const RecipeAccess&)>;
    using Household = std::pair<QString, QString>; // (id, name)

    RecipeShareDialogState(Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess,
        QObject* parent = nullptr);
    ~RecipeShareDialogState() override;

    // Reads the households and the first list of linked contacts, neither
    // awaited. Called once, when the dialog opens.
    void start();

    const Recipe& recipe() const { return recipe_; }
    const RecipeAccess& access() const { return access_; }
    bool canPublish() const { return canPublish_; }
    // True while a change of level or household is being written; level and
    // household choices do nothing meanwhile.
    bool isSaving() const { return saving_; }
    // The last change of level or household was not written; cleared when
    // the next one starts.
    bool saveFailed() const { return saveFailed_; }
    const std::vector<Household>& households() const { return households_; }
    const std::vector<Contact>& contacts() const { return contacts_; }

    // Whether the level's choice can be taken now.
    bool levelEnabled(AccessLevel level) const;
    // The drop-down shows only at the household level, once there is a
    // household to pick.
    bool showsHouseholdPicker() const { return access_.level == AccessLevel::household && !households_.empty(); }

    // The search field's text as typed; the query is it trimmed and
    // lower-cased.
    void setSearchText(const QString& text);
    QString query() const { return query_; }

    // The owner and everyone who already sees or edits the recipe.
    QSet<QString> excludedUids() const;
    // The linked contacts that can still be added, in the contacts' order,
    // narrowed by the query to those whose name or e-mail holds it.
    std::vector<Contact> candidates() const;
    // The line shown when a query matches nobody; none otherwise.
    std::optional<QString> noMatchText() const;
    // The contact's name for a linked user, else the user id itself.
    QString nameFor(const QString& uid) const;

    static QString noContactsText() { return QStringLiteral("No app contacts found."); }
    static QString noContactsHint() { return QStringLiteral("Add contacts in the Contacts section first."); }
    static QString saveFailedText() { return QStringLiteral("Could not save the change"); }

    // The writes. A level or household change is refused while another is
    // being written; the adds and removes are not. Failures are logged, and
    // only a level or household change shows one (saveFailed).
    QCoro::Task<> setLevel(AccessLevel level);
    QCoro::Task<> chooseHousehold(QString householdId);
    QCoro::Task<> addViewer(QString uid);
    QCoro::Task<> addEditor(QString uid);
    QCoro::Task<> removeViewer(QString uid);
    QCoro::Task<> removeEditor(QString uid);

    // What the reads deliver; tests may call them directly.
    void applyHouseholds(std::vector<Household> households);
    void applyContacts(const std::vector<Contact>& contacts);

signals:
    void changed();

private:
    QCoro::Task<> loadHouseholds();
    // The household's members other than the owner; none when the read
    // fails.
    QCoro::Task<QStringList> viewersOf(QString householdId) const;
    void accessWritten(const RecipeAccess& access);
    void writeFailed(QStringView where, const std::exception_ptr& error);

    Recipe recipe_;
    RecipeRepository repo_;
    bool canPublish_ = false;
    AccessChanged onAccess_;
    RecipeAccess access_;
    bool saving_ = false;
    bool saveFailed_ = false;
    std::vector<Household> households_;
    std::vector<Contact> contacts_;
    QString query_;
    docstore::ListenerRegistration contactsListener_;
    bool contactsTaken_ = false;
};

} // namespace orvello
