// What reading entries decodes: an entry with a block of its own only when it is opened, a shared
// block only as far as the entries read need and once whatever the order, with at most the memory
// budget held in memory and the rest in a nameless temporary file, whose loss costs only time.
// What is decoded is counted as the bytes of the file read (a decode of a block reads its packed
// bytes), on entries of random bytes, which pack no smaller.
#include "ArchiveTestSupport.h"
#include "support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace tolva::test;

namespace {

const std::size_t MB = 1 << 20;
// The memory the README says an archive keeps decoded entries in.
const std::size_t StatedBound = 16 * MB;
// What a pass reads besides entries: the start header and the entry table, in reads of 64 KB.
const std::uint64_t PassSlack = 256 * 1024;

std::string randomBytes(unsigned seed, std::size_t size)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&bytes[i], &value, 8);
    }
    return bytes;
}

std::string entryName(int i)
{
    return "e" + std::to_string(10 + i) + ".bin";
}

/// Entries e10.bin, e11.bin... of random bytes, packed in that order.
struct Packed {
    std::string path;
    std::vector<std::string> contents;
};

enum class Packing {
    BlockPerEntry, ///< `7z a -ms=off`, stored
    BlocksOfTwo, ///< `7z a -ms=2f`
    OneBlock, ///< one block, by libarchive's writer
};

Packed pack(const TempDir& dir, Packing packing, int count, std::size_t size)
{
    Packed packed;
    packed.path = dir.file("packed.7z");
    for (int i = 0; i < count; ++i) {
        packed.contents.push_back(randomBytes(static_cast<unsigned>(i + 1), size));
    }
    if (packing != Packing::OneBlock) {
        for (int i = 0; i < count; ++i) {
            dir.write("source/" + entryName(i), packed.contents[i]);
        }
        const std::string switches = packing == Packing::BlockPerEntry ? "-mx=0 -ms=off" : "-m0=Deflate -mx=1 -ms=2f";
        const std::string command = "cd '" + dir.file("source") + "' && 7z a -bd -y -bso0 " + switches + " '"
            + packed.path + "' " + "e*.bin";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return packed;
    }
    struct archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    // Random bytes pack into deflate's stored blocks, which the decoder reads as it goes.
    archive_write_set_format_option(writer, "7zip", "compression", "deflate");
    archive_write_set_format_option(writer, "7zip", "compression-level", "1");
    archive_write_open_filename(writer, packed.path.c_str());
    for (int i = 0; i < count; ++i) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, entryName(i).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(size));
        archive_write_header(writer, entry);
        archive_write_data(writer, packed.contents[i].data(), size);
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
    return packed;
}

class ArchiveDecoding : public ArchiveTestBase {
protected:
    void expectEntry(lzma::Archive& archive, const Packed& packed, int i)
    {
        EXPECT_TRUE(readAll(archive.open(entryName(i))) == packed.contents[i]) << entryName(i);
    }

    /// Every entry opened from the last to the first, with the memory bound checked after each.
    void readBackwards(lzma::Archive& archive, const Packed& packed)
    {
        std::size_t most = 0;
        for (int i = static_cast<int>(packed.contents.size()) - 1; i >= 0; --i) {
            expectEntry(archive, packed, i);
            most = std::max(most, archive.getKeptInMemory());
        }
        EXPECT_LE(most, StatedBound);
    }
};

/// Sets TMPDIR for as long as it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        mOld = old ? old : "";
        mHadOne = old != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() { mHadOne ? setenv("TMPDIR", mOld.c_str(), 1) : unsetenv("TMPDIR"); }

private:
    std::string mOld;
    bool mHadOne;
};

/// Descriptors of this process open on files in the folder (a nameless file shows its folder).
int filesOpenIn(const std::string& folder)
{
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        count += target.rfind(folder + "/", 0) == 0;
    }
    return count;
}

} // namespace

TEST_F(ArchiveDecoding, DecodesWhatTheOpenedEntriesNeedAndNothingTwice)
{
    struct Row {
        const char* name;
        Packing packing;
        std::vector<int> opens;
        int decoded; ///< entries of 1 MB the opens must decode, each once
        std::size_t passes; ///< passes over the file's table they may start
    };
    const std::vector<Row> rows = {
        {"a block per entry, opened out of order", Packing::BlockPerEntry, {7, 2, 5}, 3, 3},
        {"a block per entry, one entry twice", Packing::BlockPerEntry, {4, 4, 6}, 2, 2},
        {"a block per entry, in the archive's order", Packing::BlockPerEntry, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 1},
        {"one block, as far as the entry", Packing::OneBlock, {3}, 4, 1},
        {"one block, back and forth", Packing::OneBlock, {5, 1, 2, 6, 0, 5}, 7, 1},
        {"blocks of two, the last entry and then the first", Packing::BlocksOfTwo, {7, 0}, 3, 2},
        {"blocks of two, read in turns", Packing::BlocksOfTwo, {0, 4, 2, 1, 5, 3}, 6, 3},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const Packed packed = pack(dir, row.packing, 8, MB);
        lzma::Archive archive(packed.path, "LZMA");
        archive.load();
        const std::uint64_t loaded = archive.getPackedBytesRead();
        for (int i : row.opens) {
            expectEntry(archive, packed, i);
        }
        const std::uint64_t read = archive.getPackedBytesRead() - loaded;
        EXPECT_GE(read, row.decoded * MB) << row.name;
        EXPECT_LE(read, row.decoded * MB + row.passes * PassSlack)
            << row.name << ": " << double(read) / MB << " MB read for " << row.decoded << " entries of 1 MB";
        EXPECT_TRUE(mLines.empty()) << row.name << ": " << mLines.front();
    }
}

TEST_F(ArchiveDecoding, ABlockLargerThanTheMemoryBudgetIsDecodedOnceInReverseWithTheRestOnANamelessFile)
{
    TempDir dir;
    TempDir temporary;
    const TemporaryFolder folder(temporary.path());
    const int entries = static_cast<int>(StatedBound / MB) * 5 / 2;
    const Packed packed = pack(dir, Packing::OneBlock, entries, MB);
    lzma::Archive archive(packed.path, "LZMA");
    archive.load();
    const std::uint64_t loaded = archive.getPackedBytesRead();
    readBackwards(archive, packed);
    const std::uint64_t read = archive.getPackedBytesRead() - loaded;
    EXPECT_LE(read, entries * MB + 2 * PassSlack) << double(read) / MB << " MB read for " << entries << " MB";
    EXPECT_GE(archive.getKeptOnFile(), (entries - 1) * MB - StatedBound);
    // Open, and in the temporary folder, but with no name there.
    EXPECT_GE(filesOpenIn(temporary.path()), 1);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    archive.unload();
    EXPECT_EQ(filesOpenIn(temporary.path()), 0);
    EXPECT_TRUE(mLines.empty()) << mLines.front();
}

TEST_F(ArchiveDecoding, ATemporaryFolderThatRefusesTheFileCostsOnlyTime)
{
    TempDir dir;
    const int entries = static_cast<int>(StatedBound / MB) * 3 / 2;
    const Packed packed = pack(dir, Packing::OneBlock, entries, MB);
    const std::string plainFile = dir.write("plain", "not a folder");
    struct Row {
        const char* name;
        std::string folder;
        std::uint64_t fileLimit; ///< bytes a file may grow to, 0 for no limit
    };
    const std::vector<Row> rows = {
        {"a folder that does not exist", dir.file("missing"), 0},
        {"a file in place of the folder", plainFile, 0},
        {"a folder that fills up", dir.path(), 3 * MB + MB / 2},
    };
    for (const Row& row : rows) {
        const TemporaryFolder folder(row.folder);
        struct rlimit before = {};
        getrlimit(RLIMIT_FSIZE, &before);
        if (row.fileLimit) {
            // Past the limit a write fails (EFBIG) as on a full disk (ENOSPC), instead of the signal.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = before;
            limit.rlim_cur = row.fileLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        lzma::Archive archive(packed.path, "LZMA");
        archive.load();
        const std::uint64_t loaded = archive.getPackedBytesRead();
        readBackwards(archive, packed);
        setrlimit(RLIMIT_FSIZE, &before);
        const std::uint64_t read = archive.getPackedBytesRead() - loaded;
        EXPECT_GT(read, entries * MB + 2 * PassSlack) << row.name << ": what did not fit was not decoded again";
        EXPECT_EQ(archive.getKeptOnFile() > 0, row.fileLimit > 0) << row.name;
        EXPECT_LE(archive.getKeptOnFile(), row.fileLimit) << row.name;
        EXPECT_TRUE(mLines.empty()) << row.name << ": " << mLines.front();
    }
}
