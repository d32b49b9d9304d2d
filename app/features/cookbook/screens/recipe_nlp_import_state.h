#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/recipe_page_fetcher.h"
#include "app/features/cookbook/services/recipe_parser.h"
#include "app/shared/help/help_section.h"
#include "app/shared/utils/image_picker.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The import screen without widgets: the three tabs' contents, the fetch and
// the recognition, and the review that hands the parsed recipe to the
// editor. Nothing is stored here; the editor saves.
class RecipeNlpImportState : public QObject {
    Q_OBJECT
public:
    enum Tab { paste = 0, web = 1, photo = 2 };

    // Pushes the editor on the recipe and waits until it closes.
    using OpenEditor = std::function<QCoro::Task<>(Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail)>;
    using ShowBanner = std::function<void(const QString& text)>;

    explicit RecipeNlpImportState(
        std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false, QObject* parent = nullptr);
    ~RecipeNlpImportState() override;

    static std::vector<HelpSection> helpSections();
    // The book's template: its lines joined by line breaks, none after the last.
    static QString templateText(bool isCocktail);
    static QString pasteHint();

    // The editor by default; tests watch what would open.
    void setOpenEditor(OpenEditor open) { openEditor_ = std::move(open); }
    // The app's banner queue by default.
    void setShowBanner(ShowBanner show) { showBanner_ = std::move(show); }
    void setFetcher(RecipePageFetcher fetcher) { fetcher_ = std::move(fetcher); }
    // The window the image picker's dialogs belong to.
    void setPickerParent(QWidget* parent) { pickerParent_ = parent; }

    const std::optional<RecipeRepository>& repository() const { return repo_; }
    bool isCocktail() const { return isCocktail_; }

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    QString pasteText() const { return pasteText_; }
    void setPasteText(const QString& text);
    QString address() const { return address_; }
    void setAddress(const QString& address);
    bool busy() const { return busy_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<QByteArray>& pickedImage() const { return pickedImage_; }
    bool recognising() const { return recognising_; }
    const std::optional<QString>& recognisedText() const { return recognisedText_; }

    // The paste field takes the book's template.
    void loadTemplate();
    // The trimmed paste text parsed and reviewed; a blank one does nothing.
    QCoro::Task<> parseText();
    // The address fetched, parsed and reviewed; failures end in errorText().
    QCoro::Task<> fetchUrl();
    // A picture from `source` read as text, parsed and reviewed; a cancelled
    // pick does nothing.
    QCoro::Task<> pickImage(ImageSource source);
    // Shows the parse's warnings, opens the editor on its recipe and, once
    // the editor closes, empties every tab.
    QCoro::Task<> openReview(ParsedRecipe parsed);

signals:
    void changed();
    // The paste text or the address changed by the state itself.
    void textsChanged();
    void tabChanged(int tab);

private:
    void banner(const QString& text) const;
    void clearAll();

    std::optional<RecipeRepository> repo_;
    bool isCocktail_ = false;
    OpenEditor openEditor_;
    ShowBanner showBanner_;
    RecipePageFetcher fetcher_;
    QPointer<QWidget> pickerParent_;

    Tab tab_ = paste;
    QString pasteText_;
    QString address_;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::optional<QByteArray> pickedImage_;
    bool recognising_ = false;
    std::optional<QString> recognisedText_;
};

} // namespace orvello
