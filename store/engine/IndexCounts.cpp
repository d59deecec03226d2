// The record files' key order in memory: the running counts over the chunks.
// Part of KeyOrder.
//
// The running counts are a Fenwick tree over the chunks' counts: the sum of
// the counts of the chunks before chunk i gives its first position, and a
// change of one chunk's count costs log(chunks) steps.
#include "store/engine/KeyOrder.h"

void KeyOrder::RebuildCounts()
{
    const size_t m = chunks_.size();
    tree_.assign(m + 1, 0);
    for (size_t i = 1; i <= m; ++i) {
        tree_[i] += chunks_[i - 1].count;
        size_t parent = i + (i & (~i + 1));
        if (parent <= m)
            tree_[parent] += tree_[i];
    }
    cacheValid_ = false;
}

void KeyOrder::AddToCount(size_t chunk, int32_t delta)
{
    for (size_t i = chunk + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += static_cast<uint32_t>(delta);
    cacheValid_ = false;
}

uint32_t KeyOrder::ChunkStart(size_t chunk) const
{
    uint32_t sum = 0;
    for (size_t i = chunk; i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

void KeyOrder::Locate(uint32_t position, size_t& chunk, uint32_t& offset)
{
    if (cacheValid_ && position >= cachedStart_ &&
        position - cachedStart_ < chunks_[cachedChunk_].count) {
        chunk = cachedChunk_;
        offset = position - cachedStart_;
        return;
    }
    // The last chunk whose start is at or below the position and which
    // holds it: descend the tree by the largest steps.
    size_t at = 0;
    uint32_t before = 0;
    size_t step = 1;
    while (step * 2 < tree_.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (at + step < tree_.size() && before + tree_[at + step] <= position) {
            at += step;
            before += tree_[at];
        }
    }
    chunk = at;  // 0-based: the chunk after the `at` whole ones
    offset = position - before;
    cachedChunk_ = chunk;
    cachedStart_ = before;
    cacheValid_ = true;
}

