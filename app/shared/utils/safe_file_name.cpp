/*
 * Makes a file's base name from free text: unwanted characters become underscores, then outer
 * blanks and a run of leading dots come off.
 */
#include "app/shared/utils/safe_file_name.h"

#include "app/shared/utils/blank_trim.h"

namespace orvello {

QString safeFileBaseName(const QString& text, const QString& fallback)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const bool kept = c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.';
        name += kept ? c : QChar(u'_');
    }
    name = trimBlanks(name);
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    // Trimmed again for blanks behind the dots: ".. a" gives "a".
    name = trimBlanks(name.mid(dots));
    return name.isEmpty() ? fallback : name;
}

} // namespace orvello
