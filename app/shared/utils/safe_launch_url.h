#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// True for an ordinary web link, http or https with a host: the only kind of
// address from user data (a profile's website, a booking's link) that the
// app hands to the browser. Mail, telephone, script and file links, and text
// without a scheme, are not.
bool isOpenableWebLink(const QUrl& url);

// Opens `text` in the browser when it is such a link; does nothing for
// anything else, and reports nothing either way.
QCoro::Task<> safeLaunchUrl(std::optional<QString> text);

} // namespace orvello
