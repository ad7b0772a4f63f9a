// The block of each entry, read from archives packed by the 7z command in every layout it offers,
// against the blocks the 7z command itself lists.
#include "ArchiveTestSupport.h"
#include "plugins/archive_lzma/BlockTable.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>

using namespace tolva::test;
using lzma::BlockTable;

namespace {

/// The block of each entry as `7z l -slt` lists them, in the archive's order; none for no data.
std::vector<std::size_t> blocksListedBy7z(const TempDir& dir, const std::string& archive)
{
    // The listing goes to a file in the temporary directory and is overwritten on each call.
    const std::string listing = dir.file("listing.txt");
    EXPECT_EQ(std::system(("7z l -slt '" + archive + "' > '" + listing + "'").c_str()), 0);
    std::vector<std::size_t> blocks;
    std::istringstream lines(readFile(listing));
    bool entries = false;
    for (std::string line; std::getline(lines, line);) {
        // Lines before the first line of dashes are not entry properties, so they are skipped.
        entries = entries || line.rfind("----------", 0) == 0;
        if (entries && line.rfind("Block = ", 0) == 0) {
            const std::string number = line.substr(8);
            // An empty block number marks an entry without data, which is mapped to msNoBlock.
            blocks.push_back(number.empty() ? BlockTable::msNoBlock : std::stoul(number));
        }
    }
    return blocks;
}

std::vector<std::size_t> blocksRead(const std::string& archive, bool& known)
{
    const int fd = ::open(archive.c_str(), O_RDONLY);
    BlockTable table;
    // known is false when the header cannot be read. The blocks are collected either way and are
    // expected to be empty then.
    known = table.read(fd);
    ::close(fd);
    std::vector<std::size_t> blocks;
    for (std::size_t i = 0; i < table.getEntryCount(); ++i) {
        blocks.push_back(table.getBlock(i));
    }
    return blocks;
}

} // namespace

TEST(BlockTable, GivesTheBlocksThe7zCommandLists)
{
    TempDir dir;
    std::mt19937 random(9);
    // Seeded random bytes, so the content is the same on every run and hardly compresses.
    std::string noise(40000, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    dir.write("source/empty.txt", "");
    dir.write("source/folder/inner.material", "material inner\n{\n}\n");
    dir.write("source/folder/empty/.keep", "");
    dir.write("source/tool.exe", "MZ" + noise.substr(0, 9000));
    for (int i = 0; i < 7; ++i) {
        dir.write("source/level" + std::to_string(i) + (i % 2 ? ".mesh" : ".dds"), noise.substr(i * 3000, 5000 + i));
    }
    // The switch sets vary solid mode, header compression, filters, level and method. The default
    // packing is the empty string.
    const char* packings[] = {"", "-ms=off", "-ms=2f", "-ms=e", "-mhc=off", "-mx=0", "-m0=PPMd", "-m0=LZMA -mx=9",
        "-m0=BZip2", "-mf=off -ms=3f -mhc=off"};
    for (const char* switches : packings) {
        const std::string archive = dir.file("packed.7z");
        // The old archive is removed so that "7z a" starts a new file instead of adding to the
        // previous one.
        std::remove(archive.c_str());
        const std::string command
            = "cd '" + dir.file("source") + "' && 7z a -bd -y -bso0 " + switches + " '" + archive + "' .";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        bool known = false;
        const std::vector<std::size_t> read = blocksRead(archive, known);
        EXPECT_TRUE(known) << switches;
        EXPECT_EQ(read, blocksListedBy7z(dir, archive)) << switches;
    }
}

TEST(BlockTable, HeadersItCannotReadGiveNothing)
{
    for (const char* name : {"truncated.7z", "damaged-header.7z", "encrypted-header.7z", "huge-count.7z", "not-7z.zip"}) {
        bool known = true;
        // Every unreadable header yields no blocks and reports that the table is not known.
        EXPECT_TRUE(blocksRead(fixture(name), known).empty()) << name;
        EXPECT_FALSE(known) << name;
    }
}
