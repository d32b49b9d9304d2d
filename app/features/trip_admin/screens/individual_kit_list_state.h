#pragma once

#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"
#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// One heading of a kit list and the items under it, in the order shown.
template <typename Item>
struct KitSection {
    QString name;
    std::vector<Item> items;
    friend bool operator==(const KitSection&, const KitSection&) = default;
};
using PersonalKitSection = KitSection<PersonalKitItem>;
using SuggestedKitSection = KitSection<SuggestedKitItem>;

// What the kit list asks of the person; the view answers with dialogs and
// the banner queue, tests answer directly. An empty optional is "Cancel".
struct IndividualKitListPrompts {
    // Without an item: a new one.
    std::function<QCoro::Task<std::optional<PersonalKitItem>>(std::optional<PersonalKitItem>)> editPersonal;
    std::function<QCoro::Task<std::optional<SuggestedKitItem>>(std::optional<SuggestedKitItem>)> editSuggested;
    // The confirmation's title and text, true for its confirm button.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
    std::function<QCoro::Task<std::optional<std::vector<PersonalKitItem>>>()> pastePersonal;
    std::function<QCoro::Task<std::optional<std::vector<SuggestedKitItem>>>()> pasteSuggested;
    std::function<void(BannerRequest)> showBanner;
};

IndividualKitListPrompts defaultIndividualKitListPrompts(QWidget* dialogParent);

// A member's own packing list in one trip group and the group's suggested
// list, without widgets. The member's list is theirs alone; an admin's
// extra rights are over the suggested list only.
class IndividualKitListState : public QObject {
    Q_OBJECT
public:
    enum class Tab { myKit = 0, suggested = 1 };
    // The device-wide choice, shared by every group and account.
    static inline const QString kPackedToBottomKey = QStringLiteral("kit_packed_to_bottom");
    static constexpr int kRetryMs = 3000;

    // `currentUserId` picks the member for tests; the signed-in account's
    // otherwise, read once here.
    IndividualKitListState(QString groupId, QString groupName, bool isAdmin, CurrentUserId currentUserId = {},
        QObject* parent = nullptr);
    ~IndividualKitListState() override;

    void setPrompts(IndividualKitListPrompts prompts) { prompts_ = std::move(prompts); }
    // Follows both lists and reads the packed-to-bottom choice. Called once.
    void start();

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    const QString& userId() const { return userId_; }
    bool isAdmin() const { return isAdmin_; }
    const std::vector<PersonalKitItem>& personalItems() const { return personal_; }
    const std::vector<SuggestedKitItem>& suggestedItems() const { return suggested_; }
    bool packedToBottom() const { return packedToBottom_; }
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // Whether each stream has delivered once: until then an empty list
    // means "not read yet", not "nothing there".
    bool personalLoaded() const { return personalLoaded_; }
    bool suggestedLoaded() const { return suggestedLoaded_; }
    // Why a list could not be read (it is tried again); empty while fine.
    const QString& loadError() const { return loadError_; }

    // What the header and the floating button offer on the current tab.
    bool showsPackedToggle() const { return tab_ == Tab::myKit; }
    bool showsPaste() const { return tab_ == Tab::myKit || isAdmin_; }
    bool showsAddButton() const { return showsPaste(); }
    QString addButtonText() const { return tab_ == Tab::myKit ? QStringLiteral("Add Item") : QStringLiteral("Add Suggested"); }
    QString packedToggleTooltip() const;

    std::vector<PersonalKitSection> personalSections() const { return personalSections(personal_, packedToBottom_); }
    std::vector<SuggestedKitSection> suggestedSections() const { return suggestedSections(suggested_); }
    int packedCount() const;

    // What the streams and the preference deliver; tests call them directly.
    void applyPersonal(std::vector<PersonalKitItem> items);
    void applySuggested(std::vector<SuggestedKitItem> items);
    void applyPackedToBottom(bool on);

    // The screen's actions. Each asks first where the screen asks, then
    // writes through the repository; a failed write shows its error and
    // leaves the lists as the streams last gave them.
    QCoro::Task<> addPersonalItem();
    QCoro::Task<> editPersonalItem(PersonalKitItem item);
    QCoro::Task<> deletePersonalItem(PersonalKitItem item);
    QCoro::Task<> togglePersonalItem(PersonalKitItem item);
    // A new suggested item without one.
    QCoro::Task<> addOrEditSuggested(std::optional<SuggestedKitItem> item);
    QCoro::Task<> deleteSuggested(SuggestedKitItem item);
    QCoro::Task<> acceptSuggestedList();
    QCoro::Task<> pastePersonalItems();
    QCoro::Task<> pasteSuggestedItems();
    // Shows the new choice at once, then stores it.
    QCoro::Task<> togglePackedToBottom();

    // The rules themselves, for the view and for tests. My Kit's sections
    // come in the order their first item does; the suggested list's in the
    // categories' fixed order, then the rest as they first occur.
    static std::vector<PersonalKitSection> personalSections(
        const std::vector<PersonalKitItem>& items, bool packedToBottom);
    static std::vector<SuggestedKitSection> suggestedSections(const std::vector<SuggestedKitItem>& items);
    static QString titleText(const QString& groupName);
    static QString packedText(int packed, int total);
    static QString acceptText(qsizetype count);
    static QString pastedText(qsizetype count, bool suggested);
    static QString personalEmptyText();
    static QString suggestedEmptyText(bool isAdmin);
    static std::vector<HelpSection> helpSections();

signals:
    void personalChanged();
    void suggestedChanged();
    void packedToBottomChanged();
    void tabChanged();
    void loadErrorChanged();

private:
    void subscribePersonal();
    void subscribeSuggested();
    void setLoadError(QString error);
    QCoro::Task<> loadPackedPref();
    void showFailure(const QString& what, std::exception_ptr error);

    QString groupId_;
    QString groupName_;
    bool isAdmin_ = false;
    QString userId_;
    TripAdminRepository repository_;
    IndividualKitListPrompts prompts_;
    std::vector<PersonalKitItem> personal_;
    std::vector<SuggestedKitItem> suggested_;
    bool packedToBottom_ = false;
    bool personalLoaded_ = false;
    bool suggestedLoaded_ = false;
    Tab tab_ = Tab::myKit;
    QString loadError_;
    QTimer personalRetry_;
    QTimer suggestedRetry_;
    docstore::ListenerRegistration personalListener_;
    docstore::ListenerRegistration suggestedListener_;
    bool started_ = false;
};

} // namespace orvello
