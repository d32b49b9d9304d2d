#include "app/features/trip_admin/models/kit_paste_import.h"

#include "app/features/trip_admin/models/kit_categories.h"
#include "app/shared/utils/blank_trim.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace orvello {

using namespace Qt::StringLiterals;

std::vector<KitPasteLine> splitKitPaste(const QString& text)
{
    std::vector<KitPasteLine> lines;
    const QStringList rows = text.split(u'\n');
    for (const QString& row : rows) {
        // Trimming takes the CR of a CRLF too, and the byte-order mark that
        // some programs put before the first line, which would otherwise
        // hide a comment's "#".
        const QString line = trimBlanks(row);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'|');
        KitPasteLine item;
        item.name = trimBlanks(fields.at(0));
        if (item.name.isEmpty())
            continue;
        if (fields.size() > 1)
            item.second = trimBlanks(fields.at(1));
        if (fields.size() > 2) {
            const QString notes = trimBlanks(fields.at(2));
            if (!notes.isEmpty())
                item.notes = notes;
        }
        lines.push_back(std::move(item));
    }
    return lines;
}

qint64 readKitQuantity(const QString& text)
{
    const QString trimmed = trimBlanks(text);
    // toLongLong alone would also take "0x10" and surrounding blanks; only
    // a sign and decimal digits count as a number here.
    qsizetype digitsFrom = 0;
    if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        digitsFrom = 1;
    if (trimmed.size() == digitsFrom)
        return 1;
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        const char16_t c = trimmed.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 1;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < 1)
        return 1;
    return value;
}

std::vector<PersonalKitItem> parsePersonalPaste(const QString& text)
{
    std::vector<PersonalKitItem> items;
    for (KitPasteLine& line : splitKitPaste(text)) {
        PersonalKitItem item;
        item.title = std::move(line.name);
        item.category = matchKitCategory(line.second);
        item.notes = std::move(line.notes);
        item.isChecked = false;
        item.source = PersonalKitItem::kSourcePersonal;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<SuggestedKitItem> parseSuggestedPaste(const QString& text)
{
    std::vector<SuggestedKitItem> items;
    for (KitPasteLine& line : splitKitPaste(text)) {
        SuggestedKitItem item;
        item.title = std::move(line.name);
        item.category = matchKitCategory(line.second);
        item.notes = std::move(line.notes);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<GroupKitItem> parseGroupKitPaste(const QString& text, const QString& userId)
{
    std::vector<GroupKitItem> items;
    for (KitPasteLine& line : splitKitPaste(text)) {
        GroupKitItem item;
        item.title = std::move(line.name);
        item.notes = std::move(line.notes);
        // The stored quantity is 32 bits; a pasted 64-bit count is kept as
        // the largest it can hold rather than wrapping to a negative one.
        item.quantity = static_cast<int>(
            std::min<qint64>(readKitQuantity(line.second), std::numeric_limits<int>::max()));
        item.addedBy = userId;
        items.push_back(std::move(item));
    }
    return items;
}

QString kitQuantityTitleLine(const QString& title, qint64 quantity)
{
    if (quantity < 2)
        return title;
    return title + u" \u00D7"_s + QString::number(quantity);
}

QString kitItemCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" item"_s : u" items"_s);
}

} // namespace orvello
