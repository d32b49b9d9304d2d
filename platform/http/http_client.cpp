/*
 * Scans a response's header list in order; an absent name yields an empty QByteArray.
 */
#include "platform/http/http_client.h"

namespace platform {

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace platform
