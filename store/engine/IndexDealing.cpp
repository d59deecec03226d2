// The record files' key order in memory: the end of the build at the open,
// the untyped half. Part of KeyOrder.
//
// The records set aside by the parts of the build are gathered, without a
// copy, for DatafileIndex<T> to find their chunks; then each waits in its
// chunk, pending and unsorted, until the chunk is first used. A build that
// kept no record, or a dense one, is sorted whole instead.
#include "store/engine/KeyOrder.h"

uint32_t KeyOrder::BeginDealingEntries()
{
    dealing_ = Dealing();
    if (build_.dense) {
        std::vector<unsigned char> entries = std::move(build_.entries);
        build_ = Build();
        BuildDense(entries);
        return 0;
    }
    CloseCompact();
    Dealing& d = dealing_;
    d.aside = std::move(build_.joinedAside);
    d.aside.push_back(std::move(build_.setAside));
    build_ = Build();
    d.starts.assign(1, 0);
    for (const std::vector<unsigned char>& piece : d.aside)
        d.starts.push_back(d.starts.back() + static_cast<uint32_t>(piece.size() / entrySize_));
    const uint32_t n = d.starts.back();
    if (chunks_.empty()) {
        // Nothing kept: every record is sorted among the others.
        std::vector<unsigned char> all;
        all.reserve(static_cast<size_t>(n) * entrySize_);
        for (const std::vector<unsigned char>& piece : d.aside)
            all.insert(all.end(), piece.begin(), piece.end());
        dealing_ = Dealing();
        BuildDense(all);
        return 0;
    }
    d.chunkOf.resize(n);
    d.dealing = true;
    return n;
}

void KeyOrder::EndDealing()
{
    Dealing d = std::move(dealing_);
    dealing_ = Dealing();
    if (!d.dealing)
        return;
    const uint32_t n = static_cast<uint32_t>(d.chunkOf.size());
    // Each chunk's share in one piece, sorted when the chunk is first used.
    std::vector<uint32_t> shares(chunks_.size(), 0);
    for (uint32_t chunk : d.chunkOf)
        ++shares[chunk];
    // Where each chunk's next one goes.
    std::vector<unsigned char*> next(chunks_.size(), nullptr);
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        if (shares[chunk] == 0)
            continue;
        Compact& c = *chunks_[chunk].compact;
        c.pending.resize(static_cast<size_t>(shares[chunk]) * entrySize_);
        next[chunk] = c.pending.data();
        chunks_[chunk].count += shares[chunk];
        count_ += shares[chunk];
    }
    ForEachSetAside(d, 0, n, [this, &d, &next](uint32_t i, const unsigned char* entry) {
        const uint32_t chunk = d.chunkOf[i];
        CopyBytes(next[chunk], entry, entrySize_);
        next[chunk] += entrySize_;
        if (chunk == 0 && Compare(entry, Fence(0)) < 0)
            SetFence(0, entry);
    });
    RebuildCounts();
}
