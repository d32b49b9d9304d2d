/*
 * Runs the import behind the three tabs: it holds their contents, fetches a page or reads a
 * picture, parses the text and opens the editor. Every route ends in openReview(), which waits for
 * the editor and then empties the tabs. The long steps are coroutines, and the object may be
 * destroyed while one waits, so those that use members afterwards hold a QPointer and leave when
 * it is null. Members are set before the signal that announces them, because listeners read them
 * back.
 */
#include "app/features/cookbook/screens/recipe_nlp_import_state.h"

#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/features/cookbook/services/recipe_text_recognition.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QStringList>
#include <QWidget>

#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Large enough that a photographed page keeps letters the recogniser can
// read; the picker's own bound is for avatars and covers.
constexpr int kPictureBound = 4096;
constexpr int kPictureQuality = 90;

// The default for openEditor_. It takes its arguments by value, so that the coroutine owns them
// however long it runs.
QCoro::Task<> openRecipeEditor(Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail)
{
    // Whatever the editor ends with, the import is over.
    static_cast<void>(co_await CookbookRecipeEditScreen::open(std::move(recipe), std::move(repo), isCocktail));
}

// Rethrows the stored exception to sort it by type: a TextRecognitionError shows its own message,
// anything else falls through to the general text. The pointer must not be null, which
// rethrow_exception() does not allow.
QString recognitionFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TextRecognitionError& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return log::shownText(failure);
}

} // namespace

RecipeNlpImportState::RecipeNlpImportState(std::optional<RecipeRepository> repo, bool isCocktail, QObject* parent)
    : QObject(parent)
    , repo_(std::move(repo))
    , isCocktail_(isCocktail)
    , openEditor_(openRecipeEditor)
{
}

RecipeNlpImportState::~RecipeNlpImportState() = default;

std::vector<HelpSection> RecipeNlpImportState::helpSections()
{
    return {
        {u"text_fields"_s, u"Paste Text"_s,
            u"Copy a recipe from any source and paste it into the text area. Tap \"Parse Recipe\" to extract the "
            u"title, ingredients and method automatically. Works on all platforms."_s},
        {u"link"_s, u"Web URL"_s,
            u"Enter the full URL of a recipe page. The app fetches and parses structured recipe data from the page. "
            u"Note: not available when using the web version of the app due to browser security restrictions "
            u"\u2014 use the Paste Text tab instead."_s},
        {u"photo_camera"_s, u"Image / Camera"_s,
            u"Take a photo or pick an image of a printed or handwritten recipe. On-device text recognition extracts "
            u"the content and parses it automatically. Available on the mobile app only."_s},
        {u"preview"_s, u"Preview & Save"_s,
            u"After parsing, a panel appears at the bottom showing the number of ingredients and steps found. Edit "
            u"the title and serving count, then tap \"Save & Edit Recipe\" to create the recipe and open it in the "
            u"editor."_s},
    };
}

// Each empty entry becomes a blank line between two parts of the template. The result lands in the
// paste field and goes through the same parser as any pasted text.
QString RecipeNlpImportState::templateText(bool isCocktail)
{
    if (isCocktail) {
        return QStringList {u"Cocktail Title"_s, QString(), u"A short description of the cocktail."_s, QString(),
            u"Base spirit: [e.g. Gin, Vodka, Rum, Whisky, Tequila / Mezcal]"_s,
            u"Type: [e.g. Cocktail, Long Drink, Mocktail, Shooter]"_s, u"Servings: 1"_s, u"Prep time: 5 minutes"_s,
            u"Difficulty: [Easy / Medium / Hard]"_s, u"Dietary flags: [e.g. Vegan, Gluten-free]"_s, QString(),
            u"Ingredients"_s, u"25 ml [spirit]"_s, u"25 ml [mixer]"_s, u"15 ml [syrup or juice]"_s, QString(),
            u"Garnish:"_s, u"1 slice [fruit]"_s, QString(), u"Method"_s,
            u"Combine all ingredients in a shaker with ice."_s, u"Shake well and strain into a chilled glass."_s,
            u"Garnish and serve immediately."_s, QString(), u"Notes"_s, u"Any tips or variations here."_s, QString(),
            u"Source"_s, u"[e.g. Custom creation / Book name / Website]"_s}
            .join(u'\n');
    }
    return QStringList {u"Recipe Title"_s, QString(), u"A short description of the dish."_s, QString(),
        u"Cuisine type: [e.g. Italian, Asian, French, British]"_s, u"Meal type: [e.g. Dinner, Lunch, Dessert, Snack]"_s,
        u"Servings: [number]"_s, u"Prep time: [number] minutes"_s, u"Cook time: [number] minutes"_s,
        u"Difficulty: [Easy / Medium / Hard]"_s, u"Dietary flags: [e.g. Vegan, Vegetarian, Gluten-free]"_s, QString(),
        u"Ingredients"_s, u"[quantity] [unit] ingredient"_s, u"[quantity] [unit] ingredient"_s, QString(),
        u"For the sauce:"_s, u"[quantity] [unit] ingredient"_s, QString(), u"Method"_s, u"Step one of the method."_s,
        u"Step two of the method."_s, u"Step three of the method."_s, QString(), u"Notes"_s,
        u"Any tips, substitutions or serving suggestions."_s, QString(), u"Source"_s,
        u"[e.g. Custom creation / Book name / Website]"_s}
        .join(u'\n');
}

QString RecipeNlpImportState::pasteHint()
{
    return u"Paste recipe text here\u2026\n\nInclude the title, ingredients and method."_s;
}

void RecipeNlpImportState::setTab(Tab tab)
{
    // Stops the echo: the tab bar reports its index back after tabChanged has moved it.
    if (tab == tab_)
        return;
    tab_ = tab;
    emit tabChanged(tab_);
}

void RecipeNlpImportState::setPasteText(const QString& text)
{
    // An equal text sends no signal, which ends the round trip between the field and the state.
    if (text == pasteText_)
        return;
    pasteText_ = text;
    emit textsChanged();
}

void RecipeNlpImportState::setAddress(const QString& address)
{
    if (address == address_)
        return;
    address_ = address;
    emit textsChanged();
}

void RecipeNlpImportState::banner(const QString& text) const
{
    // A function that was set takes precedence; an empty one tests false and leaves the text to
    // the shared queue.
    if (showBanner_)
        showBanner_(text);
    else
        BannerQueue::instance().show(text);
}

// Empties everything first and signals afterwards, so no listener sees a half-cleared state. The
// tab stays selected, and busy_ and recognising_ are left to the tasks that set them.
void RecipeNlpImportState::clearAll()
{
    pasteText_.clear();
    address_.clear();
    pickedImage_.reset();
    recognisedText_.reset();
    errorText_.reset();
    emit textsChanged();
    emit changed();
}

void RecipeNlpImportState::loadTemplate()
{
    // Replaces whatever the paste field held; going through the setter is what tells the screen.
    setPasteText(templateText(isCocktail_));
    banner(u"Template loaded \u2014 edit and tap Parse Recipe."_s);
}

QCoro::Task<> RecipeNlpImportState::parseText()
{
    const QString text = pasteText_.trimmed();
    if (text.isEmpty())
        co_return;
    ParsedRecipe parsed = RecipeParser::parseText(text);
    co_await openReview(std::move(parsed));
}

QCoro::Task<> RecipeNlpImportState::fetchUrl()
{
    // A trimmed copy, so edits to the field during the wait do not affect this run.
    const QString address = address_.trimmed();
    // One fetch at a time: the field's Enter still works while the button is
    // hidden behind the spinner.
    if (address.isEmpty() || busy_)
        co_return;
    // A refused address ends here before busy_ is set, so the spinner does not appear and only the
    // error changes.
    if (const std::optional<QString> refused = RecipePageFetcher::addressError(address)) {
        errorText_ = *refused;
        emit changed();
        co_return;
    }
    busy_ = true;
    errorText_.reset();
    emit changed();

    QPointer<RecipeNlpImportState> self(this);
    // Copied into the coroutine, because fetcher_ would go with this object if it were destroyed
    // during the wait.
    const RecipePageFetcher fetcher = fetcher_;
    std::optional<ParsedRecipe> parsed;
    QString failure;
    try {
        parsed = co_await fetcher.fetchRecipe(address);
    } catch (...) {
        // Only local variables are written here; the members have to wait for the check of self
        // below.
        failure = RecipePageFetcher::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    busy_ = false;
    if (!parsed) {
        log::logFailure(log::recipes(), u"RecipeNlpImportScreen._fetchUrl", failure);
        errorText_ = failure;
        emit changed();
        co_return;
    }
    // Sent before the review, which returns only once the editor has closed; otherwise the spinner
    // would run all that time.
    emit changed();
    co_await openReview(std::move(*parsed));
}

QCoro::Task<> RecipeNlpImportState::pickImage(ImageSource source)
{
    // One picture at a time: a second read finishing first would open a
    // second editor on the same recipe.
    if (recognising_)
        co_return;
    QPointer<RecipeNlpImportState> self(this);
    ImagePickOptions options;
    options.maxWidth = kPictureBound;
    options.maxHeight = kPictureBound;
    options.jpegQuality = kPictureQuality;
    QWidget* const parent = pickerParent_;
    std::optional<QByteArray> picture;
    try {
        // The qualified name is needed, since a plain pickImage would find this member function
        // instead of the free one.
        picture = co_await orvello::pickImage(parent, source, options);
    } catch (...) {
        // The picker reports no camera and unreadable files as a cancel; a
        // failure beyond those is only logged, the tab stays as it was.
        log::logFailure(log::recipes(), u"RecipeNlpImportScreen._pickImage", std::current_exception());
        co_return;
    }
    // A destroyed state and a cancelled pick both end here, before anything on the tab has
    // changed.
    if (!self || !picture)
        co_return;
    pickedImage_ = *picture;
    // The text of the previous picture goes as the new one appears, so the two are not shown
    // together.
    recognisedText_.reset();
    recognising_ = true;
    emit changed();

    QString text;
    std::exception_ptr failure;
    try {
        text = co_await RecipeTextRecognition::recognise(*picture);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    recognising_ = false;
    if (failure) {
        log::logFailure(log::recipes(), u"RecipeNlpImportScreen._pickImage", failure);
        emit changed();
        banner(u"OCR failed: "_s + recognitionFailureText(failure));
        co_return;
    }
    // Stored as read, even when blank; trimming is left to those who use it.
    recognisedText_ = text;
    emit changed();
    if (text.trimmed().isEmpty()) {
        banner(u"No text recognised in the image. Try a clearer photo."_s);
        co_return;
    }
    ParsedRecipe parsed = RecipeParser::parseText(text);
    co_await openReview(std::move(parsed));
}

QCoro::Task<> RecipeNlpImportState::openReview(ParsedRecipe parsed)
{
    // Warnings come up before the editor does, and also when the sign-in check below ends the
    // import.
    if (!parsed.warnings.isEmpty())
        banner(parsed.warnings.join(u' '));
    const QString uid = signedInUserId();
    // The recipe is made for a user id. Without one the import stops here, and the tabs keep their
    // contents because clearAll() is not reached.
    if (uid.isEmpty())
        co_return;
    QPointer<RecipeNlpImportState> self(this);
    // Local copies, so that the function object outlives the call it started even if this object
    // is destroyed while the editor is open.
    const OpenEditor open = openEditor_;
    const std::optional<RecipeRepository> repo = repo_;
    Recipe recipe = parsed.toRecipe(uid);
    co_await open(std::move(recipe), repo, isCocktail_);
    if (!self)
        co_return;
    clearAll();
}

} // namespace orvello
