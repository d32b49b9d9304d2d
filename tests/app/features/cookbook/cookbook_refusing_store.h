#pragma once

#include "tests/support/app_fixture.h"
#include "tests/support/pass_through_engine.h"

#include <functional>

// The fixture's store file behind an engine that refuses the commits a test
// picks, as an unreachable server would, to see what a half-done run keeps.
class CookbookRefusingEngine final : public PassThroughEngine {
public:
    using Refuse = std::function<bool(const std::vector<docstore::WriteOperation>&)>;

    CookbookRefusingEngine(const QString& file, Refuse refuse)
        : PassThroughEngine(file)
        , refuse_(std::move(refuse))
    {
    }

    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        if (refuse_(writes))
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        co_return co_await PassThroughEngine::commit(std::move(writes), std::move(expected));
    }

private:
    Refuse refuse_;
};

// Makes the app's store one over the fixture's file that refuses what
// `refuse` picks; the fixture's own store() still reads and writes freely.
inline void useCookbookRefusingStore(platform::PluginRegistry& registry, const QString& file,
    CookbookRefusingEngine::Refuse refuse)
{
    registry.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
        std::make_shared<docstore::DocumentStore>(std::make_shared<CookbookRefusingEngine>(file, std::move(refuse))));
}
