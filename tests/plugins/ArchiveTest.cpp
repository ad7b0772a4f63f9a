// Listing, finding, times and reading of entries, on archives made by the 7z command.
#include "ArchiveTestSupport.h"
#include "plugins/archive_lzma/Factory.h"
#include "support/TempDir.h"

#include <OgreArchiveManager.h>
#include <OgreDataStream.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <map>
#include <random>

using namespace tolva::test;
using Names = std::vector<std::string>;

namespace {

// Copies the list into a vector so that gtest compares whole sequences, order included.
Names names(const Ogre::StringVectorPtr& list)
{
    return Names(list->begin(), list->end());
}

// Searches linearly by full filename and returns null when no entry matches. The pointer points
// into infos and stays valid only while that list lives.
const Ogre::FileInfo* infoOf(const Ogre::FileInfoListPtr& infos, const std::string& name)
{
    for (const Ogre::FileInfo& info : *infos) {
        if (info.filename == name) {
            return &info;
        }
    }
    return nullptr;
}

class ArchiveListing : public ArchiveTestBase { };
class ArchiveOpen : public ArchiveTestBase { };

} // namespace

TEST_F(ArchiveListing, RecursiveAndDirectoryFlagsSelectEntries)
{
    auto archive = loaded("matrix.7z");
    // Without the recursive flag only top-level files are listed. With the directory flag only
    // directories are listed. matrix.7z has a single directory, so "dir" appears both recursively
    // and non-recursively.
    EXPECT_EQ(names(archive->list(false, false)), Names({"top.txt"}));
    EXPECT_EQ(names(archive->list(true, false)), Names({"dir/inner.txt", "top.txt"}));
    EXPECT_EQ(names(archive->list(true, true)), Names({"dir"}));
    EXPECT_EQ(names(archive->list(false, true)), Names({"dir"}));
    // With "*" and the same flags, find returns the same files as list(true, false).
    EXPECT_EQ(names(archive->find("*", true, false)), Names({"dir/inner.txt", "top.txt"}));
}

TEST_F(ArchiveListing, KeepsTheArchivesOwnOrder)
{
    auto archive = loaded("entries.7z");
    // The order 7z wrote: not sorted by name ("empty.txt" before "README.txt").
    EXPECT_EQ(names(archive->list(true, false)),
        Names({"empty.txt", "README.txt", "Readme.txt", "dir/inner.txt", "dir/sub/deep.material",
            "fa\xC3\xA7"
            "ade-\xC3\xBC.txt",
            "top.txt"}));
    // "dir/sub" appears only in the recursive directory listing, because it is nested one level
    // down.
    EXPECT_EQ(names(archive->list(true, true)), Names({"dir", "dir/sub", "emptydir"}));
    EXPECT_EQ(names(archive->list(false, true)), Names({"dir", "emptydir"}));
}

TEST_F(ArchiveListing, PatternsMatchTheBaseNameOnly)
{
    auto archive = loaded("entries.7z");
    // The non-recursive search is empty because the only .material entry is two directories deep.
    EXPECT_EQ(names(archive->find("*.material", true)), Names({"dir/sub/deep.material"}));
    EXPECT_TRUE(archive->find("*.material", false)->empty());
    EXPECT_EQ(names(archive->find("inner.txt", true)), Names({"dir/inner.txt"}));
    // A pattern matches a directory by its base name, and the result is the full path.
    EXPECT_EQ(names(archive->find("sub", true, true)), Names({"dir/sub"}));
    // A pattern holding "/" is never matched against the path.
    EXPECT_TRUE(archive->find("dir/inner.txt", true)->empty());
    EXPECT_TRUE(archive->find("*/inner.txt", true)->empty());
    // findFileInfo applies the same base-name rule.
    EXPECT_TRUE(archive->findFileInfo("dir/*", true)->empty());
    // Case-sensitive.
    EXPECT_TRUE(archive->find("*.MATERIAL", true)->empty());
    // Both capitalisations match "R*", and they come out in archive order.
    EXPECT_EQ(names(archive->find("R*.txt", true)), Names({"README.txt", "Readme.txt"}));
}

TEST_F(ArchiveListing, FileInfoSplitsPathAndBaseName)
{
    auto archive = loaded("entries.7z");
    Ogre::FileInfoListPtr infos = archive->listFileInfo(true, false);
    // Seven files, the same count as the recursive file listing of this archive.
    ASSERT_EQ(infos->size(), 7u);
    const Ogre::FileInfo* inner = infoOf(infos, "dir/inner.txt");
    ASSERT_NE(inner, nullptr);
    // Each record points back to the archive that produced it.
    EXPECT_EQ(inner->archive, archive.get());
    // The path keeps its trailing slash and the base name is what follows the last slash. A
    // top-level entry has an empty path.
    EXPECT_EQ(inner->path, "dir/");
    EXPECT_EQ(inner->basename, "inner.txt");
    EXPECT_EQ(inner->uncompressedSize, 11u);
    // Both sizes are 11, the length of "inner file\n".
    EXPECT_EQ(inner->compressedSize, 11u);
    const Ogre::FileInfo* deep = infoOf(infos, "dir/sub/deep.material");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->path, "dir/sub/");
    EXPECT_EQ(deep->basename, "deep.material");
    const Ogre::FileInfo* top = infoOf(infos, "top.txt");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->path, "");
    EXPECT_EQ(top->basename, "top.txt");

    Ogre::FileInfoListPtr found = archive->findFileInfo("*.material", true, false);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().filename, "dir/sub/deep.material");
    // findFileInfo returns the same record data as listFileInfo for the same entry.
    EXPECT_EQ(found->front().uncompressedSize, deep->uncompressedSize);
}

TEST_F(ArchiveListing, ExistsComparesWholeNamesCaseSensitively)
{
    auto archive = loaded("entries.7z");
    EXPECT_TRUE(archive->isCaseSensitive());
    EXPECT_TRUE(archive->exists("top.txt"));
    // Directories count as existing entries, even an empty one.
    EXPECT_TRUE(archive->exists("dir"));
    EXPECT_TRUE(archive->exists("dir/sub/deep.material"));
    EXPECT_TRUE(archive->exists("emptydir"));
    EXPECT_FALSE(archive->exists("TOP.txt"));
    EXPECT_FALSE(archive->exists("Top.txt"));
    // Names must match whole and with exact case. A trailing slash, a bare base name or an empty
    // name never match.
    EXPECT_FALSE(archive->exists("dir/"));
    EXPECT_FALSE(archive->exists("inner.txt"));
    EXPECT_FALSE(archive->exists(""));
}

TEST_F(ArchiveListing, ModificationTimesInSecondsSince1970)
{
    auto archive = loaded("matrix.7z");
    // top.txt has no time in matrix.7z and reports 0. The directory carries the same time as the
    // file inside it.
    EXPECT_EQ(archive->getModifiedTime("top.txt"), 0);
    EXPECT_EQ(archive->getModifiedTime("dir/inner.txt"), 1230768000);
    EXPECT_EQ(archive->getModifiedTime("dir"), 1230768000);
    // A missing name and a wrong-case name also give 0, which cannot be told apart from an entry
    // that has no time.
    EXPECT_EQ(archive->getModifiedTime("missing.txt"), 0);
    EXPECT_EQ(archive->getModifiedTime("TOP.txt"), 0);

    auto noTime = loaded("notime.7z");
    ASSERT_TRUE(noTime->exists("notime.txt"));
    // The entry exists and still reports 0, which shows that 0 here means no stored time.
    EXPECT_EQ(noTime->getModifiedTime("notime.txt"), 0);
}

TEST_F(ArchiveListing, NonAsciiNamesUnderTheCLocale)
{
    // Every program starts in the C locale; say so explicitly, as libarchive depends on it.
    std::setlocale(LC_ALL, "C");
    auto archive = loaded("entries.7z");
    const std::string name = "fa\xC3\xA7"
                             "ade-\xC3\xBC.txt";
    EXPECT_TRUE(archive->exists(name));
    EXPECT_EQ(readAll(archive->open(name)), "non-ASCII name\n");

    // A Latin-1 byte in a file name: 7z keeps it as the private-use character U+EFE9.
    auto bytes = loaded("bytes.7z");
    const std::string latin = "caf\xEE\xBF\xA9.txt";
    EXPECT_EQ(names(bytes->list(true, false)), Names({latin}));
    EXPECT_EQ(readAll(bytes->open(latin)), "latin-1 name\n");
    // Loading and reading must leave the process locale as it was.
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
}

TEST_F(ArchiveListing, UnloadForgetsEntriesAndLoadReadsThemAgain)
{
    auto archive = loaded("matrix.7z");
    archive->unload();
    // After unload the archive behaves as if empty, with no listing, no existence and no stream.
    // Load then restores everything.
    EXPECT_TRUE(archive->list(true, false)->empty());
    EXPECT_FALSE(archive->exists("top.txt"));
    EXPECT_FALSE(archive->open("top.txt"));
    archive->load();
    EXPECT_EQ(readAll(archive->open("top.txt")), "top level file\n");
}

TEST_F(ArchiveOpen, StreamHoldsExactlyTheEntrysBytes)
{
    auto archive = loaded("entries.7z");
    Ogre::DataStreamPtr stream = archive->open("dir/inner.txt");
    ASSERT_TRUE(stream);
    // The stream is named by the full entry name, and its size is exactly the entry's length.
    EXPECT_EQ(stream->getName(), "dir/inner.txt");
    EXPECT_EQ(stream->size(), 11u);
    EXPECT_EQ(stream->getAsString(), "inner file\n");
    // The two capitalisations of readme are distinct entries with different content.
    EXPECT_EQ(readAll(archive->open("Readme.txt")), "capitalised readme\n");
    EXPECT_EQ(readAll(archive->open("README.txt")), "READ ME IN CAPITALS\n");
    EXPECT_EQ(readAll(archive->open("top.txt")), "top level file\n");
    // Opening again (now from what was kept) gives the same bytes.
    EXPECT_EQ(readAll(archive->open("dir/inner.txt")), "inner file\n");
    // Successful opens log nothing.
    EXPECT_TRUE(mLines.empty());
}

TEST_F(ArchiveOpen, EntriesWithoutDataAreEmptyStreams)
{
    auto archive = loaded("entries.7z");
    // Empty files and directories open as non-null streams of size 0 that are already at their
    // end. A name with a trailing slash, by contrast, fails to open at all.
    for (const char* name : {"empty.txt", "dir", "emptydir", "dir/sub"}) {
        Ogre::DataStreamPtr stream = archive->open(name);
        ASSERT_TRUE(stream) << name;
        EXPECT_EQ(stream->size(), 0u) << name;
        EXPECT_TRUE(stream->eof()) << name;
    }
    EXPECT_TRUE(mLines.empty());
}

TEST_F(ArchiveOpen, SecondFileOfASolidFolder)
{
    auto archive = loaded("solid.7z");
    // media/solid.material opens the folder; scripts/file01.txt follows it.
    Ogre::DataStreamPtr stream = archive->open("scripts/file01.txt");
    ASSERT_TRUE(stream);
    Ogre::FileInfoListPtr infos = archive->listFileInfo(true, false);
    const Ogre::FileInfo* info = infoOf(infos, "scripts/file01.txt");
    ASSERT_NE(info, nullptr);
    // The stream size equals the uncompressed size that the listing reports.
    EXPECT_EQ(stream->size(), info->uncompressedSize);
    EXPECT_EQ(stream->getAsString(), generatedFile(1));
}

TEST_F(ArchiveOpen, EveryEntryInAnyOrder)
{
    for (const char* file : {"solid.7z", "nonsolid.7z"}) {
        auto archive = loaded(file);
        // The archive holds 40 generated files named fileNN.txt.
        Names all = names(archive->find("file*.txt", true, false));
        ASSERT_EQ(all.size(), 40u) << file;
        auto expected
            = [](const std::string& name) { return generatedFile(std::stoi(name.substr(name.size() - 6, 2))); };
        // Listing order, backwards, a scattered order, then after unload and load.
        Names backwards(all.rbegin(), all.rend());
        Names scattered;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // 17 and 40 share no factor, so i*17 mod 40 visits every index exactly once: 0, 17,
            // 34, 11, 28 and so on.
            scattered.push_back(all[(i * 17) % all.size()]);
        }
        for (const Names* order : {&all, &backwards, &scattered}) {
            for (const std::string& name : *order) {
                EXPECT_EQ(readAll(archive->open(name)), expected(name)) << file << " " << name;
            }
        }
        // After unload and load, the reads run backwards against a freshly read table.
        archive->unload();
        archive->load();
        for (const std::string& name : backwards) {
            EXPECT_EQ(readAll(archive->open(name)), expected(name)) << file << " " << name;
        }
        // The one entry that is not generated is checked too, after all the others.
        EXPECT_EQ(readAll(archive->open("media/solid.material")), "material solid_material\n{\n}\n");
    }
    EXPECT_TRUE(mLines.empty());
}

TEST_F(ArchiveOpen, TwoArchivesOverOneFileReadIndependently)
{
    // Two archive objects over the same file read interleaved, each going forward and back.
    // Neither may disturb the other's position.
    auto first = loaded("solid.7z");
    auto second = loaded("solid.7z");
    EXPECT_EQ(readAll(first->open("scripts/file30.txt")), generatedFile(30));
    EXPECT_EQ(readAll(second->open("scripts/file02.txt")), generatedFile(2));
    EXPECT_EQ(readAll(first->open("scripts/file03.txt")), generatedFile(3));
    EXPECT_EQ(readAll(second->open("scripts/file40.txt")), generatedFile(40));
}

namespace {

/// Bytes of the generated entry number i of the large archive.
std::string largeEntry(int i, std::size_t size)
{
    // Each byte mixes the entry number, the offset and the 4096-byte page number. For example,
    // entry 1 has byte 0 = 31 and byte 4096 = (31 + 28672 + 1) & 0xFF = 32.
    std::string bytes(size, '\0');
    for (std::size_t j = 0; j < size; ++j) {
        bytes[j] = static_cast<char>((i * 31 + j * 7 + j / 4096) & 0xFF);
    }
    return bytes;
}

/// Writes an uncompressed 7z archive (a block per entry) with libarchive's own writer: larger than
/// what an archive keeps decoded, without committing megabytes of fixtures.
void writeLargeArchive(const std::string& path, int entries, std::size_t size)
{
    struct archive* writer = archive_write_new();
    ASSERT_EQ(archive_write_set_format_7zip(writer), ARCHIVE_OK);
    // "store" keeps the entries uncompressed, so the file is about entries × size bytes.
    ASSERT_EQ(archive_write_set_format_option(writer, "7zip", "compression", "store"), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (int i = 0; i < entries; ++i) {
        std::string data = largeEntry(i, size);
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("large/entry" + std::to_string(i) + ".bin").c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
        // archive_write_data returns the number of bytes accepted, and that must be the whole
        // entry.
        ASSERT_EQ(archive_write_data(writer, data.data(), data.size()), static_cast<la_ssize_t>(data.size()));
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

} // namespace

TEST_F(ArchiveOpen, ArchivesLargerThanWhatIsKeptDecoded)
{
    const int entries = 40;
    const std::size_t size = 512 * 1024;
    // 40 entries of 512 KiB make 20 MiB, which must exceed msMemoryBudget so that not every
    // decoded entry can be kept.
    ASSERT_GT(entries * size, lzma::Archive::msMemoryBudget);
    TempDir dir;
    const std::string path = dir.file("large.7z");
    writeLargeArchive(path, entries, size);

    lzma::Archive archive(path, "LZMA");
    archive.load();
    ASSERT_EQ(archive.list()->size(), static_cast<std::size_t>(entries));
    auto expectEntry = [&](int i) {
        Ogre::DataStreamPtr stream = archive.open("large/entry" + std::to_string(i) + ".bin");
        ASSERT_TRUE(stream) << i;
        EXPECT_TRUE(stream->getAsString() == largeEntry(i, size)) << "entry " << i;
    };
    // Forward, then far back, then jumps further than the kept bytes in both directions.
    for (int i = 0; i < entries; ++i) {
        expectEntry(i);
    }
    // Alternating between the two ends forces long jumps in both directions.
    for (int i : {0, 39, 1, 38, 2, 5, 20, 3, 19, 4}) {
        expectEntry(i);
    }
    // Steps of 3 from the last entry: 39, 36, … 3, 0.
    for (int i = entries - 1; i >= 0; i -= 3) {
        expectEntry(i);
    }
    EXPECT_TRUE(mLines.empty());
}

namespace {

/// Text of one entry of the level archive: words and numbers drawn from the entry's own seed,
/// which pack about as well as a level's meshes and textures do.
std::string levelEntry(unsigned seed, std::size_t size, bool script)
{
    static const char* words[] = {"vertex", "normal", "uv", "bone", "weight", "pass", "texture", "alpha"};
    // The same seed always yields the same text, so an entry can be regenerated or compared.
    std::mt19937 random(seed);
    std::string text;
    // Lines of eight word-and-number pairs are added until the size is reached, then the text is
    // cut to exactly that size.
    while (text.size() < size) {
        // A script of the rendering engine's is all comment: its parsing defines nothing.
        text += script ? "// " : "";
        for (int word = 0; word < 8; ++word) {
            text += words[random() % 8];
            text += std::to_string(random() % 100000);
            text += ' ';
        }
        text += '\n';
    }
    text.resize(size);
    return text;
}

} // namespace

TEST_F(ArchiveOpen, ALevelReadsASolidBlockLargerThanTheMemoryBudgetDecodingItOnce)
{
    // One solid LZMA block of scripts, meshes, textures and sounds, interleaved as a packer
    // that sorts by name leaves them.
    const char* scripts[] = {".material", ".program", ".particle", ".compositor"};
    const char* others[] = {".mesh", ".dds", ".ogg", ".skeleton", ".layout", ".py"};
    std::map<std::string, std::string> contents;
    std::vector<std::string> assets;
    std::size_t total = 0;
    // Entries are generated until their total size is at least twice the memory budget.
    for (unsigned i = 0; total < lzma::Archive::msMemoryBudget * 2; ++i) {
        // Every third entry is a script of 2000 to 5999 bytes. The others are 60000 to 559999
        // bytes.
        const bool script = i % 3 == 0;
        const std::string name = "part" + std::to_string(1000 + i)
            + (script ? scripts[i / 3 % 4] : others[i % 6]);
        contents[name] = levelEntry(i, script ? 2000 + i * 13 % 4000 : 60000 + i * 7919 % 500000, script);
        // Names are "part" plus a four-digit number, so the map's name order is creation order,
        // with scripts and assets interleaved.
        total += contents[name].size();
        if (!script) {
            assets.push_back(name);
        }
    }
    TempDir dir;
    const std::string path = dir.file("level.7z");
    {
        struct archive* writer = archive_write_new();
        ASSERT_EQ(archive_write_set_format_7zip(writer), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_format_option(writer, "7zip", "compression", "lzma2"), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_format_option(writer, "7zip", "compression-level", "1"), ARCHIVE_OK);
        ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
        // The map iterates in name order, so the archive stores entries in that order.
        for (const auto& [name, data] : contents) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name.c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
            ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
            ASSERT_EQ(archive_write_data(writer, data.data(), data.size()), static_cast<la_ssize_t>(data.size()));
            archive_entry_free(entry);
        }
        ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
        archive_write_free(writer);
    }
    // The file size is the yardstick for the packed bytes that the archive reads.
    const std::uint64_t fileSize = std::filesystem::file_size(path);

    // The rendering engine's own order: initialising the group parses its scripts loader by
    // loader and pattern by pattern, each pattern's entries in listing order; then the level
    // asks for its meshes, textures and sounds in an order of its own.
    lzma::Factory factory;
    // The factory is declared before the root and the root is reset before the test ends, so the
    // archive manager never outlives the factory it was given.
    auto root = std::make_unique<Ogre::Root>("", "", dir.file("ogre.log"));
    Ogre::ArchiveManager::getSingleton().addArchiveFactory(&factory);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(path, "LZMA", "Level");
    // Asks the manager for the archive at the same path and type to get the object behind the
    // location. The cast relies on the LZMA factory having created it.
    auto& archive = static_cast<lzma::Archive&>(*Ogre::ArchiveManager::getSingleton().load(path, "LZMA", true));
    groups.initialiseResourceGroup("Level");
    // A fixed seed makes the asset order scattered but the same on every run.
    std::shuffle(assets.begin(), assets.end(), std::mt19937(5));
    for (const std::string& name : assets) {
        Ogre::DataStreamPtr stream = groups.openResource(name, "Level");
        EXPECT_TRUE(stream && stream->getAsString() == contents[name]) << name;
    }
    // The counter is read before root.reset() destroys the archive.
    const std::uint64_t read = archive.getPackedBytesRead();
    root.reset();
    EXPECT_GT(read, fileSize) << "the scripts and every asset were read";
    // At most 2% more than the file may be read. For a 10 MB file that is 10.2 MB, so the solid
    // block is decoded about once and not restarted for each asset.
    EXPECT_LE(read, fileSize + fileSize / 50) << total << " bytes packed into " << fileSize << " were read "
                                  << double(read) / double(fileSize) << " times";
}
