#pragma once

#include "app/shared/models/product_group.h"
#include "app/shared/services/product_group_repository.h"
#include "app/shared/widgets/banner_queue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class DraggableFab;
class ProductGroupCard;

// What the product groups screen asks of the world; the app's forwards to
// ProductGroupRepository, tests answer from memory.
class ProductGroupsBackend {
public:
    virtual ~ProductGroupsBackend() = default;
    virtual docstore::ListenerRegistration streamMyGroups(
        ProductGroupRepository::GroupsHandler onGroups, ProductGroupRepository::ErrorHandler onError) = 0;
    virtual QCoro::Task<QStringList> getMyAllItems() = 0;
    virtual QCoro::Task<> addItemToGroup(QString groupId, QString name) = 0;
    virtual QCoro::Task<> removeItemFromGroup(QString groupId, QString name) = 0;
    virtual QCoro::Task<QString> addCustomGroup(QString name) = 0;
    virtual QCoro::Task<> deleteGroup(QString groupId) = 0;
    virtual QCoro::Task<> resetToSystemDefaults() = 0;
};

std::unique_ptr<ProductGroupsBackend> makeProductGroupsBackend(ProductGroupRepository repository = ProductGroupRepository());

// The product groups screen without widgets: the live groups, the names
// the add rows suggest from, and every write with its report.
class ProductGroupsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 6;

    explicit ProductGroupsState(std::unique_ptr<ProductGroupsBackend> backend, QObject* parent = nullptr);
    ~ProductGroupsState() override;

    // Unset, banners go to the app's banner queue.
    void setBannerSink(std::function<void(BannerRequest)> sink) { showBanner_ = std::move(sink); }
    // Follows the groups and loads all names.
    void start();

    // None until the live query first delivers.
    const std::optional<std::vector<ProductGroup>>& groups() const { return groups_; }
    const QStringList& allItems() const { return allItems_; }

    // "1 item", "0 items".
    static QString countLabel(qsizetype count);
    // The first six of `allItems` whose lower-cased form holds the
    // lower-cased text as typed; none for an empty text.
    static QStringList suggestions(const QString& text, const QStringList& allItems);

    QCoro::Task<> loadAllItems();
    bool isSaving(const QString& groupId) const { return saving_.contains(groupId); }
    // True when the name went in; nothing happens for a blank text or while
    // that group's row is saving. A failure is a banner.
    QCoro::Task<bool> addItem(QString groupId, QString text);
    // A failure goes unreported: the live query shows what is stored.
    QCoro::Task<> removeItem(QString groupId, QString name);
    // True when the group was made (the dialog then closes); a blank name
    // makes nothing, and a failure keeps the dialog open unreported.
    QCoro::Task<bool> createGroup(QString name);
    QCoro::Task<> deleteGroup(QString groupId);
    QCoro::Task<> resetToDefaults();

    // Test seams: a result or an error of the live query.
    void applyGroups(const std::vector<ProductGroup>& groups);

signals:
    void groupsChanged();
    void allItemsChanged();
    void savingChanged(const QString& groupId);

private:
    void banner(const QString& text, bool error);

    std::shared_ptr<ProductGroupsBackend> backend_;
    std::function<void(BannerRequest)> showBanner_;
    docstore::ListenerRegistration listener_;
    std::optional<std::vector<ProductGroup>> groups_;
    QStringList allItems_;
    QSet<QString> saving_;
};

// The user's product groups: custom groups made and deleted, names added
// and removed, and everything reset to the built-in set.
class ProductGroupsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductGroupsScreen(QWidget* parent = nullptr);
    // Test seam: the screen on a backend of the test's.
    explicit ProductGroupsScreen(std::unique_ptr<ProductGroupsBackend> backend, QWidget* parent = nullptr);
    ~ProductGroupsScreen() override;

    ProductGroupsState* state() const { return state_; }
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    AppHeader* header() const { return header_; }
    QMenu* menu() const { return menu_; }
    QStackedWidget* body() const { return body_; }
    QWidget* spinnerPage() const { return spinnerPage_; }
    QWidget* emptyState() const { return empty_; }
    QPushButton* loadDefaultsButton() const { return loadDefaults_; }
    QScrollArea* groupList() const { return scroll_; }
    QWidget* fab() const;
    // The card of a group, while it is shown.
    ProductGroupCard* card(const QString& groupId) const { return cards_.value(groupId); }

    // The dialogs, open while they wait.
    QCoro::Task<> newGroupDialog();
    QCoro::Task<> confirmDelete(ProductGroup group);
    QCoro::Task<> confirmReset();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void updateGroups();

    ProductGroupsState* state_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
    AppHeader* header_ = nullptr;
    QMenu* menu_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* loadDefaults_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* cardsColumn_ = nullptr;
    QHash<QString, ProductGroupCard*> cards_;
    DraggableFab* fabHolder_ = nullptr;
};

// One group's card, kept by group id so it stays open across updates.
class ProductGroupCard : public QWidget {
    Q_OBJECT
public:
    ProductGroupCard(ProductGroupsState* state, ProductGroup group, QWidget* parent);

    void setGroup(const ProductGroup& group);
    const ProductGroup& group() const { return group_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QLabel* nameLabel() const { return name_; }
    QLabel* countLabel() const { return count_; }
    // Custom groups only.
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* expandButton() const { return expand_; }
    QLineEdit* addField() const { return field_; }
    QToolButton* addButton() const { return add_; }
    QListWidget* suggestionList() const { return suggestions_; }
    // The remove buttons of the names, in stored order.
    std::vector<QToolButton*> removeButtons() const;

    void submit();

signals:
    void deleteRequested(const ProductGroup& group);

private:
    void showItems();
    void showSuggestions();
    void showSaving();

    ProductGroupsState* state_;
    ProductGroup group_;
    bool expanded_ = false;
    QLabel* name_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* expand_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* itemsColumn_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* add_ = nullptr;
    QWidget* addSpinner_ = nullptr;
    QListWidget* suggestions_ = nullptr;
};

} // namespace orvello
