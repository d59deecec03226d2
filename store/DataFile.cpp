#include "store/DataFile.h"

BaseDatafileObject::~BaseDatafileObject() = default;

void RadixSortKeyValues(std::vector<std::pair<uint64_t, uint32_t>>& pairs)
{
    constexpr unsigned DigitBits = 11;
    constexpr size_t Buckets = size_t(1) << DigitBits;
    uint64_t highest = 0;
    for (const auto& pair : pairs)
        highest |= pair.first;
    std::vector<std::pair<uint64_t, uint32_t>> other(pairs.size());
    std::vector<size_t> starts(Buckets);
    for (unsigned shift = 0; shift < 64 && (highest >> shift) != 0; shift += DigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const auto& pair : pairs)
            ++starts[(pair.first >> shift) & (Buckets - 1)];
        size_t start = 0;
        for (size_t& bucket : starts) {
            size_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const auto& pair : pairs)
            other[starts[(pair.first >> shift) & (Buckets - 1)]++] = pair;
        pairs.swap(other);
    }
}
