// The key order over key bytes, with key lengths and an order no record
// type has: what it gives depends on nothing but the length and the
// comparison it is handed.
#include "store/engine/KeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order handed in: by the bytes read backwards, so that no order of the
// bytes as they stand could pass for it.
uint32_t keyLength = 0;

int BackwardsCompare(const unsigned char* a, const unsigned char* b)
{
    for (uint32_t i = keyLength; i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void SortBackwards(unsigned char* entries, size_t n)
{
    const size_t size = keyLength + 4;
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto slotOf = [&](size_t i) {
        uint32_t slot;
        std::memcpy(&slot, entries + i * size + keyLength, 4);
        return slot;
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int byKey = BackwardsCompare(entries + a * size, entries + b * size);
        return byKey != 0 ? byKey < 0 : slotOf(a) < slotOf(b);
    });
    std::vector<unsigned char> sorted(n * size);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&sorted[i * size], entries + order[i] * size, size);
    std::copy(sorted.begin(), sorted.end(), entries);
}

// The model: (key read backwards, slot) pairs in order.
using OrderModel = std::vector<std::pair<std::string, uint32_t>>;

std::string Backwards(const std::string& key)
{
    return std::string(key.rbegin(), key.rend());
}

void ExpectSame(KeyOrder& order, const OrderModel& model)
{
    ASSERT_EQ(order.Count(), model.size());
    std::vector<unsigned char> key(keyLength);
    for (uint32_t p = 0; p < order.Count(); ++p) {
        uint32_t slot = 0;
        ASSERT_TRUE(order.SlotAt(p, slot));
        ASSERT_TRUE(order.KeyAt(p, key.data()));
        ASSERT_EQ(Backwards(std::string(key.begin(), key.end())), model[p].first) << p;
        ASSERT_EQ(slot, model[p].second) << p;
    }
}

class KeyOrderTest : public testing::TestWithParam<uint32_t> {};

// Keys of every length the copies treat apart, from one byte to more than
// 32; long shared leading bytes (the dense chunks' prefixes) and many equal
// keys; enough records for chunks to split and to empty again.
TEST_P(KeyOrderTest, GivesTheOrderItIsHandedForAnyKeyLength)
{
    keyLength = GetParam();
    KeyOrder order(keyLength, &BackwardsCompare, &SortBackwards,
                   [](uint32_t, uint32_t, unsigned char*) { return false; });
    OrderModel model;
    std::mt19937 random(keyLength);
    std::vector<std::string> keys;
    for (uint32_t slot = 0; slot < 6000; ++slot) {
        std::string key(keyLength, '\x11');
        // The last byte orders first: a few values there, so that runs of
        // keys share their leading bytes read backwards.
        key[keyLength - 1] = static_cast<char>(random() % 3);
        for (uint32_t i = 0; i + 1 < keyLength; ++i)
            key[i] = static_cast<char>(random() % (slot % 5 == 0 ? 2 : 256));
        if (slot % 7 == 0 && !keys.empty())
            key = keys[random() % keys.size()];
        keys.push_back(key);
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
        uint32_t at = 0;
        ASSERT_TRUE(order.UpperBound(bytes, at));
        ASSERT_TRUE(order.Insert(at, bytes, slot));
        const std::pair<std::string, uint32_t> entry{Backwards(key), slot};
        model.insert(std::upper_bound(model.begin(), model.end(), entry), entry);
    }
    ExpectSame(order, model);

    // Searches: the bounds of every key inserted, and of keys between them.
    for (size_t i = 0; i < keys.size(); i += 37) {
        std::string key = keys[i];
        for (int between = 0; between < 2; ++between) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
            uint32_t lower = 0, upper = 0;
            ASSERT_TRUE(order.LowerBound(bytes, lower));
            ASSERT_TRUE(order.UpperBound(bytes, upper));
            const std::string backwards = Backwards(key);
            auto byKey = [](const std::pair<std::string, uint32_t>& e, const std::string& k) { return e.first < k; };
            auto keyBy = [](const std::string& k, const std::pair<std::string, uint32_t>& e) { return k < e.first; };
            EXPECT_EQ(lower, std::lower_bound(model.begin(), model.end(), backwards, byKey) - model.begin());
            EXPECT_EQ(upper, std::upper_bound(model.begin(), model.end(), backwards, keyBy) - model.begin());
            key[0] = static_cast<char>(key[0] ^ 1);
        }
    }

    // Erasing most of them, and moving some to other slots.
    for (uint32_t n = 0; n < 5000; ++n) {
        const uint32_t p = static_cast<uint32_t>(random() % model.size());
        if (n % 4 == 0) {
            // A slot past every other keeps the model's order of equal keys.
            const uint32_t slot = 100000 + n;
            ASSERT_TRUE(order.PrepareSetSlot(p));
            order.SetSlot(p, slot);
            model[p].second = slot;
            continue;
        }
        ASSERT_TRUE(order.PrepareErase(p));
        order.Erase(p);
        model.erase(model.begin() + p);
    }
    ExpectSame(order, model);
    // A whole sort gives the same order, equal keys by slot.
    ASSERT_TRUE(order.Sort());
    std::stable_sort(model.begin(), model.end());
    ExpectSame(order, model);
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, KeyOrderTest, testing::Values(1u, 3u, 5u, 8u, 13u, 17u, 33u, 200u));

}  // namespace
