#pragma once

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/seasonal_links_service.h"
#include "app/features/cookbook/services/seasonal_menus.h"
#include "platform/docstore/document_store.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace orvello {

// What one season's card shows.
struct SeasonCardModel {
    SeasonalMenu menu {};
    int linked = 0;
    int total = 0;
    // Cover addresses of the season's linked recipes, in the links' order,
    // those with a cached address only, at most kMaxThumbnails.
    QStringList thumbnails {};
    bool current = false;

    // "3 of 8 recipes linked"
    QString linkedLine() const;
    bool allLinked() const { return total > 0 && linked == total; }
};

// The cocktail book's inspiration page: one card per seasonal menu, with how
// many of its drinks are linked to recipes and their covers; a card opens
// its menu. It follows the links document while it exists, and reads each
// linked recipe's cover once.
class InspirationTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxThumbnails = 5;
    // Recipe id -> its cover address, or none (no recipe, no cover).
    using ImageCache = QHash<QString, std::optional<QString>>;

    InspirationTab(bool canPublish, RecipeRepository repo, QWidget* parent = nullptr);
    ~InspirationTab() override;

    // The publisher flag handed to the menus opened from now on.
    void setCanPublish(bool canPublish);
    bool canPublish() const { return canPublish_; }

    const SeasonalLinks& links() const { return links_; }
    const ImageCache& imageCache() const { return imageCache_; }
    bool isListening() const { return listener_.isActive(); }
    std::vector<SeasonCardModel> cards() const;

    // What the links stream delivers; tests may call it directly.
    void applyLinks(const SeasonalLinks& links);
    // Opens the menu's screen on the app's navigator.
    void openMenu(const SeasonalMenu& menu);

    // The card rules, without widgets.
    static SeasonCardModel cardModel(
        const SeasonalMenu& menu, const SeasonalLinks& links, const ImageCache& cache, const QString& currentSeason);

signals:
    // After each rebuild of the cards.
    void cardsChanged();
    // After a prefetch stored what it read.
    void imagesCached();

private:
    void rebuild();
    QWidget* card(const SeasonCardModel& model, QWidget* parent);
    QCoro::Task<> prefetchImages();

    bool canPublish_ = false;
    RecipeRepository repo_;
    SeasonalLinks links_;
    ImageCache imageCache_;
    // Ids being read now, so that a second delivery does not read them again.
    QSet<QString> reading_;
    QVBoxLayout* cardColumn_ = nullptr;
    docstore::ListenerRegistration listener_;
};

} // namespace orvello
