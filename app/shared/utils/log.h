#pragma once

// The app's logging areas, beside the platform's (store, auth, mail,
// service). Failures go through logFailure() from platform/core/log.h:
//     logFailure(log::ledger(), u"GroupRepository.getGroup", e);
#include "platform/core/log.h"

namespace orvello::log {

using platform::log::describe;
using platform::log::logFailure;

// What a person is shown for a failure: a refused call in its own words,
// without the code in front ("Not authorised to ..."), else describe().
QString shownText(const std::exception_ptr& failure);

Q_DECLARE_LOGGING_CATEGORY(startup)  // start-up steps and their times
Q_DECLARE_LOGGING_CATEGORY(user)     // the profile, settings and account linking
Q_DECLARE_LOGGING_CATEGORY(contacts) // the contact book and requests
Q_DECLARE_LOGGING_CATEGORY(ledger)   // groups, expenses, payments and activity
Q_DECLARE_LOGGING_CATEGORY(ui)       // screens, navigation and links
Q_DECLARE_LOGGING_CATEGORY(recipes)  // the recipe and cocktail books

} // namespace orvello::log
