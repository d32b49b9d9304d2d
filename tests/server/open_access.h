#pragma once

#include "server/access_policy.h"

// For the tests of the transport, which write made-up collections: any
// signed-in account may do anything but touch another user's users/{uid}
// or the server's own bookkeeping.
inline orvello::server::AccessPolicy openAccess()
{
    using orvello::server::AccessPolicy;
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    const auto owner = [](const AccessPolicy::Context& c) { return c.id("user") == c.uid(); };
    return AccessPolicy({
        {QStringLiteral("_server/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("users/{user}"), owner, {}, owner, owner, owner, {}},
        {QStringLiteral("users/{user}/**"), owner, owner, owner, owner, owner, {}},
        // A drop box: anyone leaves a document, only its owner reads it.
        {QStringLiteral("inboxes/{user}/items/{item}"), owner, owner, anyone, owner, owner, {}},
        {QStringLiteral("**"), anyone, anyone, anyone, anyone, anyone, {}},
        {QStringLiteral("**/{collection}"), {}, anyone, {}, {}, {}, {}},
    });
}
