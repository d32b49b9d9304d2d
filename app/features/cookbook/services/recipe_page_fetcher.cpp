/*
 * Downloads a recipe page, decodes its bytes and hands the text to RecipeParser::fromHtml.
 * fetchRecipe drives the work: it takes the injected HTTP client or looks one up, awaits the
 * response, and accepts only status 200. decodeBody then chooses a character set from the byte
 * order mark, the header or the page's own meta tag, with UTF-8 as the fallback. Failures of the
 * request, the decoding or the parsing pass through failureText and leave as a RecipeFetchError
 * with a readable message.
 */
#include "app/features/cookbook/services/recipe_page_fetcher.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <unicode/ucnv.h>

#include <vector>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Browsers look for the page's own declaration only this far in.
constexpr qsizetype kMetaPrescanBytes = 1024;

const QString kErrorPrefix = u"Error fetching URL: "_s;

QString blockedText()
{
    return u"Could not fetch this page \u2014 the website may be blocking the request. Try copying the recipe text "
           u"and using the \"Paste text\" tab instead."_s;
}

// Latin-1 maps each byte to one character, so the pattern can search bytes whose encoding is not
// yet known. The result is lower case, which isUtf8 and converterName rely on.
QByteArray charsetIn(const QByteArray& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

bool isUtf8(const QByteArray& charset) { return charset == "utf-8" || charset == "utf8"; }

// Pages that say Latin-1 or ASCII are written in windows-1252 more often
// than not (curly quotes, the euro sign); it decodes both the same where
// they agree, as browsers do.
QByteArray converterName(const QByteArray& charset)
{
    static const QByteArray windows1252[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "ascii",
        "us-ascii", "cp1252", "x-cp1252", "windows-1252"};
    for (const QByteArray& label : windows1252)
        if (charset == label)
            return "windows-1252";
    return charset;
}

// Null when ICU does not know the character set.
std::optional<QString> decodeWithIcu(const QByteArray& body, const QByteArray& charset)
{
    // ICU calls return at once when status already holds a failure, so it has to start at
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.constData(), &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // No character set takes less than one byte for a UTF-16 unit pair.
    std::vector<UChar> out(size_t(body.size()) * 2 + 2);
    const int32_t length = ucnv_toUChars(
        converter, out.data(), int32_t(out.size()), body.constData(), int32_t(body.size()), &status);
    // Closed before the status is tested, so the converter is released on both paths.
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

// Does not reject malformed input: invalid bytes become U+FFFD, and a leading byte order mark is
// dropped.
QString decodeUtf8(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

// what_ is built from text_, since the parameter has been moved from by then; this needs text_
// declared before what_.
RecipeFetchError::RecipeFetchError(QString text)
    : text_(std::move(text))
    , what_(text_.toUtf8())
{
}

RecipePageFetcher::RecipePageFetcher(std::shared_ptr<platform::HttpClient> http, std::chrono::milliseconds timeout)
    : http_(std::move(http))
    , timeout_(timeout)
{
}

std::optional<QString> RecipePageFetcher::addressError(const QString& address)
{
    if (address.startsWith(u"http://"_s) || address.startsWith(u"https://"_s))
        return std::nullopt;
    return u"Please enter a full URL starting with https://"_s;
}

QString RecipePageFetcher::statusText(int status)
{
    return u"Could not fetch page ("_s + QString::number(status) + u')';
}

// Rethrows the stored exception to sort it by type, so failure must not be null. A
// RecipeFetchError keeps its text as it is, without a second prefix.
QString RecipePageFetcher::failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecipeFetchError& e) {
        return e.text();
    } catch (const platform::ServiceError& e) {
        if (e.code() == u"unavailable")
            return u"No internet connection"_s;
        if (e.code() == u"protocol-error")
            return blockedText();
        if (e.code() == u"download-size-exceeded")
            return kErrorPrefix + u"the page is larger than %1 MB"_s.arg(kMaxBodyBytes / (1024 * 1024));
        return kErrorPrefix + e.message();
    } catch (...) {
    }
    return kErrorPrefix + log::shownText(failure);
}

// Lower-case name from the Content-Type header, else from the first 1024 bytes of the page, else
// empty. "text/html; charset=ISO-8859-1" gives "iso-8859-1".
QByteArray RecipePageFetcher::declaredCharset(const QByteArray& body, const QByteArray& contentType)
{
    static const QRegularExpression headerCharset(
        u"charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"_s, QRegularExpression::CaseInsensitiveOption);
    // Both <meta charset="…"> and <meta http-equiv="Content-Type" content="…; charset=…">.
    static const QRegularExpression metaCharset(
        u"<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"_s, QRegularExpression::CaseInsensitiveOption);
    const QByteArray fromHeader = charsetIn(contentType, headerCharset);
    if (!fromHeader.isEmpty())
        return fromHeader;
    const QByteArray fromMeta = charsetIn(body.left(kMetaPrescanBytes), metaCharset);
    // A page whose bytes hold an ASCII <meta> cannot be UTF-16 whatever it says.
    if (fromMeta.startsWith("utf-16"))
        return "utf-8";
    return fromMeta;
}

QString RecipePageFetcher::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    // A byte order mark outranks any declaration.
    if (body.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8(body);
    const QByteArray charset = declaredCharset(body, contentType);
    if (charset.isEmpty() || isUtf8(charset))
        return decodeUtf8(body);
    // With "iso-8859-1" declared, ICU is opened as windows-1252 and byte 0x80 becomes the euro
    // sign. A name ICU does not know falls through to UTF-8.
    if (std::optional<QString> text = decodeWithIcu(body, converterName(charset)))
        return *text;
    return decodeUtf8(body);
}

// The address is taken by value because the coroutine can suspend; a reference could dangle by the
// time fromHtml uses it.
QCoro::Task<ParsedRecipe> RecipePageFetcher::fetchRecipe(QString address) const
{
    std::shared_ptr<platform::HttpClient> http = http_;
    if (!http)
        http = PlatformServices::get<platform::HttpClient>(platform::plugins::kHttp);
    if (!http)
        throw RecipeFetchError(kErrorPrefix + u"this installation has no network client"_s);
    platform::HttpRequestOptions options;
    options.headers = {{"User-Agent", "Mozilla/5.0 (compatible; RecipeImporter/1.0)"},
        {"Accept", "text/html,application/xhtml+xml"}};
    options.timeout = timeout_;
    options.maxBodyBytes = kMaxBodyBytes;
    options.maxRedirects = kMaxRedirects;
    const QUrl url(address);
    platform::HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await http->get(url, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw RecipeFetchError(failureText(failure));
    if (response.statusCode != 200)
        throw RecipeFetchError(statusText(response.statusCode));
    // Exceptions from decoding or parsing are converted too, so they reach the caller as the same
    // type as network failures.
    try {
        const QString html = decodeBody(response.body, response.header("Content-Type"));
        co_return RecipeParser::fromHtml(html, address);
    } catch (...) {
        failure = std::current_exception();
    }
    throw RecipeFetchError(failureText(failure));
}

} // namespace orvello
