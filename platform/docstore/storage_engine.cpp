/*
 * Supplies the defaults for an engine without a cache or server by passing the richer calls on to
 * its plain reads and commit(), and decodes a stored document's fields on first use.
 */
#include "platform/docstore/storage_engine.h"

namespace docstore {

const Map& EncodedDocument::fields() const
{
    // Concurrent callers wait here for the one decode; if it throws, bytes_ is still whole and the
    // next call tries again.
    std::call_once(decoded_, [this] {
        fields_ = decode_(QByteArrayView(bytes_.constData(), bytes_.size()));
        bytes_.clear();
        // clear() keeps the capacity; this frees the heap block of a document over 120 bytes.
        bytes_.squeeze();
    });
    return fields_;
}

QCoro::Task<DocumentRead> StorageEngine::readDocument(QString path, ReadOptions)
{
    DocumentRead read;
    read.document = co_await getDocument(std::move(path));
    co_return read;
}

QCoro::Task<QueryRead> StorageEngine::readQuery(QueryDefinition query, ReadOptions)
{
    QueryRead read;
    read.documents = co_await runQuery(std::move(query));
    co_return read;
}

QCoro::Task<Timestamp> StorageEngine::commitTransaction(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    co_return co_await commit(std::move(writes), std::move(expected));
}

QCoro::Task<std::vector<CommitOutcome>> StorageEngine::commitGroup(std::vector<GroupedCommit> commits)
{
    std::vector<CommitOutcome> outcomes(commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) {
        // Named, not a temporary of the awaiting expression: a failure
        // thrown out of that expression would end such a temporary twice.
        QCoro::Task<Timestamp> task = commit(std::move(commits[i].writes), std::move(commits[i].expected));
        try {
            const Timestamp time = co_await std::move(task);
            outcomes[i].time = time;
        } catch (...) {
            // Kept rather than rethrown, so the loop goes on: when commit 1 of 0 to 2 fails,
            // commit 2 is still tried.
            outcomes[i].error = std::current_exception();
        }
    }
    co_return outcomes;
}

std::shared_ptr<Watch> StorageEngine::watch(const ListenTarget&) { return std::make_shared<Watch>(); }

} // namespace docstore
