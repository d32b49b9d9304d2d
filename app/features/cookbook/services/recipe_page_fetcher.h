#pragma once

#include "app/features/cookbook/services/recipe_parser.h"
#include "platform/http/http_client.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace orvello {

// A page that could not be fetched or read; text() is what the web tab
// shows under the address.
class RecipeFetchError : public std::exception {
public:
    explicit RecipeFetchError(QString text);
    QString text() const { return text_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString text_;
    QByteArray what_;
};

// Fetches a recipe page with one GET and reads it with the parser.
class RecipePageFetcher {
public:
    static constexpr std::chrono::milliseconds kTimeout {15000};
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    // No client: the app's own, looked up when a fetch starts.
    explicit RecipePageFetcher(std::shared_ptr<platform::HttpClient> http = {}, std::chrono::milliseconds timeout = kTimeout);

    // "Please enter a full URL starting with https://" for an address (already
    // trimmed) that is not an http or https one written in lower case.
    static std::optional<QString> addressError(const QString& address);

    // The page at `address` parsed; throws RecipeFetchError with the text to
    // show for every failure, the parser's included.
    QCoro::Task<ParsedRecipe> fetchRecipe(QString address) const;

    // The body as text in the character set the page declares: the
    // Content-Type header's, else a <meta> near the top of the page; UTF-8
    // when none is declared or the declared one is unknown. Malformed bytes
    // become replacement characters.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);
    // The character set `contentType` or the page's head names, lower case;
    // empty when neither does.
    static QByteArray declaredCharset(const QByteArray& body, const QByteArray& contentType);

    // The web tab's text for a failure of the fetch (any exception).
    static QString failureText(const std::exception_ptr& failure);
    static QString statusText(int status);

private:
    std::shared_ptr<platform::HttpClient> http_;
    std::chrono::milliseconds timeout_;
};

} // namespace orvello
