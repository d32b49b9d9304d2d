#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace orvello {

// A text without the blanks at its ends. The byte-order mark counts as a
// blank: text pasted from other programs brings it, and a name made only of
// it would otherwise look empty yet be stored.
inline QString trimBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// A field's text without the blanks at its ends, or none when nothing is
// left: what an optional text field stores.
inline std::optional<QString> trimmedTextOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace orvello
