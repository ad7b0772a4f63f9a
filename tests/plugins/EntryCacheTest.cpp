// The bounded store of decoded entries, with its temporary file.
#include "plugins/archive_lzma/EntryCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using tolva::plugin::archive::lzma::EntryCache;
using tolva::test::TempDir;

namespace {

EntryCache::Bytes bytes(std::size_t size, unsigned char value)
{
    return EntryCache::Bytes(size, value);
}

/// The entry's bytes, or a one-byte marker when the cache does not give them.
EntryCache::Bytes got(EntryCache& cache, std::size_t index)
{
    EntryCache::Bytes out;
    return cache.get(index, out) ? out : bytes(1, 0xEE);
}

} // namespace

TEST(EntryCache, TheOldestLeaveMemoryForTheFileOrForNowhere)
{
    TempDir folder;
    EntryCache cache(100, folder.path());
    cache.insert(1, bytes(40, 1), true);
    cache.insert(2, bytes(40, 2), false);
    cache.insert(3, bytes(40, 3), true);
    cache.insert(4, bytes(40, 4), true);
    EXPECT_EQ(cache.getMemorySize(), 80u);
    EXPECT_EQ(cache.getFileSize(), 40u);
    EXPECT_FALSE(cache.contains(2));
    for (std::size_t i : {1, 3, 4}) {
        EXPECT_TRUE(cache.contains(i));
        EXPECT_EQ(got(cache, i), bytes(40, static_cast<unsigned char>(i))) << i;
    }
    // Larger than the whole budget: to the file at once, or not at all.
    cache.insert(5, bytes(101, 5), true);
    cache.insert(6, bytes(101, 6), false);
    EXPECT_EQ(got(cache, 5), bytes(101, 5));
    EXPECT_FALSE(cache.contains(6));
    EXPECT_EQ(cache.getMemorySize(), 80u);
    // An entry is kept once; an empty one costs nothing.
    cache.insert(4, bytes(10, 9), true);
    cache.insert(7, EntryCache::Bytes(), false);
    EXPECT_EQ(got(cache, 4), bytes(40, 4));
    EXPECT_TRUE(cache.contains(7));
    EXPECT_EQ(cache.getCount(), 5u);

    cache.clear();
    EXPECT_EQ(cache.getCount(), 0u);
    EXPECT_EQ(cache.getMemorySize(), 0u);
    EXPECT_EQ(cache.getFileSize(), 0u);
    EXPECT_FALSE(cache.contains(1));
    cache.insert(1, bytes(200, 8), true);
    EXPECT_EQ(got(cache, 1), bytes(200, 8));
}

TEST(EntryCache, WithoutAFileWhatLeavesMemoryIsDropped)
{
    TempDir folder;
    EntryCache cache(100, folder.file("missing"));
    cache.insert(1, bytes(60, 1), true);
    cache.insert(2, bytes(60, 2), true);
    cache.insert(3, bytes(200, 3), true);
    EXPECT_FALSE(cache.contains(1));
    EXPECT_FALSE(cache.contains(3));
    EXPECT_EQ(got(cache, 2), bytes(60, 2));
    EXPECT_EQ(cache.getFileSize(), 0u);
}
