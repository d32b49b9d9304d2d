/*
 * Reduces one chat turn to the map a request carries, leaving its creation time out.
 */
#include "app/features/assistant/ai_message.h"

namespace orvello {

QVariantMap AiMessage::toJson() const
{
    QVariantMap map;
    map.insert(QStringLiteral("role"), role);
    map.insert(QStringLiteral("content"), content);
    return map;
}

} // namespace orvello
