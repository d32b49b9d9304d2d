#include "tests/platform/docstore/store_fixture.h"

std::string engineName(const ::testing::TestParamInfo<EngineKind>& info)
{
    return info.param == EngineKind::Postgres ? "Postgres" : "Sqlite";
}

ORVELLO_STORE_ENGINES(StoreTest);
