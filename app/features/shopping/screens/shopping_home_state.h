#pragma once

#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

class LiveReload;

// The home's three tabs, in the tab bar's order.
enum class ShoppingHomeTab { active = 0, templates = 1, archived = 2 };

// A card menu's entries; each card offers some of them, in this order.
enum class ShoppingCardAction { moveToHousehold, moveToPersonal, copy, unarchive, remove };

// The line under a card saying whose the document is.
struct ShoppingOwnership {
    enum class Kind { group, household, personal };
    Kind kind = Kind::personal;
    QString iconName;
    QString text;
    friend bool operator==(const ShoppingOwnership&, const ShoppingOwnership&) = default;
};

// What the opening dialogs learn before they show: the context's templates
// and the user's groups as (id, name).
struct ShoppingGroupChoice {
    QString id;
    QString name;
    friend bool operator==(const ShoppingGroupChoice&, const ShoppingGroupChoice&) = default;
};

// Everything the home asks of the person and of the navigator. The view
// fills it with the app's dialogs, banners and screens; tests answer directly.
struct ShoppingHomePrompts {
    // true for "Delete", false for "Cancel", empty when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QString message)> confirmDelete;
    std::function<void(BannerRequest request)> showBanner;
    // Pushes a registered screen; nothing waits for it to pop.
    std::function<void(QString screen, QVariantMap params)> openScreen;
};

// The app's prompts: the confirmation dialog, the banner queue and the
// screen registry.
ShoppingHomePrompts defaultShoppingHomePrompts(QWidget* dialogParent);

// The shopping home's tabs, cards and card actions, without widgets. Each
// tab follows one live query; the view draws what it holds.
class ShoppingHomeState : public QObject {
    Q_OBJECT
public:
    explicit ShoppingHomeState(
        std::optional<QString> householdId, ShoppingRepository repository = ShoppingRepository(), QObject* parent = nullptr);
    ~ShoppingHomeState() override;

    void setPrompts(ShoppingHomePrompts prompts) { prompts_ = std::move(prompts); }
    // Follows the three queries and reads the currency, household and
    // welcome flag. Called once.
    void start();

    // The screen's argument: none is the personal view.
    const std::optional<QString>& householdId() const { return householdId_; }
    // Decides whether "Move to household" is offered.
    const std::optional<QString>& workingHouseholdId() const { return workingHouseholdId_; }
    const std::optional<QString>& householdName() const { return householdName_; }
    const QString& currencySymbol() const { return currencySymbol_; }
    bool welcomeSeen() const { return welcomeSeen_; }
    // The welcome stands in place of the tabs only for a user who never
    // dismissed it and, once all three queries have answered, has no list
    // or template: it must never hide what the user has, nor tell them to
    // create a first list they already have.
    bool showsWelcome() const;
    ShoppingHomeTab tab() const { return tab_; }
    void setTab(ShoppingHomeTab tab);
    const ShoppingRepository& repository() const { return repository_; }

    // None until the tab's query has delivered.
    const std::optional<std::vector<ShoppingList>>& activeLists() const { return active_; }
    const std::optional<std::vector<ShoppingTemplate>>& templates() const { return templates_; }
    const std::optional<std::vector<ShoppingList>>& archivedLists() const { return archived_; }

    // Newest createdAt first.
    static void sortActive(std::vector<ShoppingList>& lists);
    // Oldest createdAt first.
    static void sortTemplates(std::vector<ShoppingTemplate>& templates);
    // Newest first by archivedAt, a list without one by its createdAt.
    static void sortArchived(std::vector<ShoppingList>& lists);

    // The first rule that applies: group, household, personal.
    ShoppingOwnership ownershipOf(const ShoppingList& list) const;
    ShoppingOwnership ownershipOf(const ShoppingTemplate& item) const;
    // The archived card shows a line only for a group or a household.
    std::optional<ShoppingOwnership> archivedOwnershipOf(const ShoppingList& list) const;
    // "Tesco · Weekly · £12.50\nCompleted 3 Mar 2026".
    QString archivedSubtitle(const ShoppingList& list) const;
    static QString formatDate(const QDateTime& when);

    std::vector<ShoppingCardAction> listActions(const ShoppingList& list) const;
    std::vector<ShoppingCardAction> templateActions(const ShoppingTemplate& item) const;
    static std::vector<ShoppingCardAction> archivedActions();

    // What the queries deliver; tests call them directly.
    void applyActive(std::vector<ShoppingList> lists);
    void applyTemplates(std::vector<ShoppingTemplate> templates);
    void applyArchived(std::vector<ShoppingList> lists);
    void applyWelcomeSeen(bool seen);

    // Card actions; each reports through a banner.
    QCoro::Task<> moveList(ShoppingList list, bool toHousehold);
    QCoro::Task<> moveTemplate(ShoppingTemplate item, bool toHousehold);
    QCoro::Task<> unarchiveList(ShoppingList list);
    // Asks first; a refusal or failure is a banner and the card stays.
    QCoro::Task<> deleteList(ShoppingList list, bool archived);
    QCoro::Task<> deleteTemplate(ShoppingTemplate item);

    void openList(const ShoppingList& list);
    void openTemplate(const ShoppingTemplate& item);
    void openProductGroups();

    QCoro::Task<> dismissWelcome();

    // For the creation dialogs: the context's templates and the first
    // answer of the user's groups, read side by side.
    struct CreateListData {
        std::vector<ShoppingTemplate> templates;
        std::vector<ShoppingGroupChoice> groups;
    };
    QCoro::Task<CreateListData> loadCreateListData() const;
    // The signed-in user's household, read for the copy dialog.
    static QCoro::Task<std::optional<QString>> userHouseholdId();

    void banner(QString text);

signals:
    // A tab's cards (or its loading state) changed.
    void listsChanged(ShoppingHomeTab tab);
    // The welcome, currency, household or tab changed.
    void chromeChanged();

private:
    void subscribe();
    // Emits what a delivery changed: its tab, and the chrome when the
    // welcome comes or goes with it.
    void delivered(ShoppingHomeTab tab, bool welcomeBefore);
    void followSupportingData();
    QCoro::Task<> loadSupportingData();
    QCoro::Task<> loadWelcomeState();

    std::optional<QString> householdId_;
    ShoppingRepository repository_;
    ShoppingHomePrompts prompts_;
    std::optional<QString> workingHouseholdId_;
    std::optional<QString> householdName_;
    QString currencySymbol_ = QStringLiteral("£");
    bool welcomeSeen_ = true;
    ShoppingHomeTab tab_ = ShoppingHomeTab::active;
    std::optional<std::vector<ShoppingList>> active_;
    std::optional<std::vector<ShoppingTemplate>> templates_;
    std::optional<std::vector<ShoppingList>> archived_;
    docstore::ListenerRegistration activeListener_;
    docstore::ListenerRegistration templatesListener_;
    docstore::ListenerRegistration archivedListener_;
    std::unique_ptr<LiveReload> supportingReload_;
    bool started_ = false;
};

} // namespace orvello
