// Bad input: files that cannot be opened or are no 7z archives, damaged and encrypted entries,
// names that are not in the archive. Each gives its message and leaves nothing open behind.
#include "ArchiveTestSupport.h"
#include "plugins/archive_lzma/ArchiveReader.h"
#include "support/TempDir.h"

#include <OgreException.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

using namespace tolva::test;

namespace {

// Counts every entry that readdir lists in /proc/self/fd, including "." and ".." and the
// descriptor of the open directory itself. Only the difference between two counts is meaningful,
// because these fixed extras cancel out. If the directory cannot be opened, the count is 0. Both
// counts are then 0, so the check passes without proving anything.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

class ArchiveLoadFailure : public ArchiveTestBase {
protected:
    /// Loads the fixture expecting the internal-error exception; returns its description.
    void expectLoadFailure(const std::string& path, const std::string& message, long line)
    {
        // The count is taken before the archive is constructed. A descriptor that the constructor
        // or load opens and leaves open after the failure then shows up as a difference at the
        // check below.
        std::size_t before = openDescriptors();
        lzma::Archive archive(path, "LZMA");
        try {
            archive.load();
            // This is reached only when load returns without throwing. The descriptor and listing
            // checks below still run in that case.
            ADD_FAILURE() << path << " loaded";
        } catch (const Ogre::InternalErrorException& e) {
            // The description is the path with the message appended, for example
            // fixture("empty.7z") followed by " is not a valid LZMA archive.".
            EXPECT_EQ(e.getDescription(), path + message);
            // Source, file and line together identify which throw in load fired. Callers pass 176
            // for a file that cannot be opened and 193 for one that is not a valid archive.
            EXPECT_EQ(e.getSource(), "load");
            EXPECT_STREQ(e.getFile(), "Archive");
            EXPECT_EQ(e.getLine(), line);
        }
        EXPECT_EQ(openDescriptors(), before) << path << " left a file open";
        // Both the directory listing and the file listing must be empty after a failed load, so no
        // partly read entries stay behind.
        EXPECT_TRUE(archive.list(true, true)->empty());
        EXPECT_TRUE(archive.list(true, false)->empty());
    }
};

// This fixture has no members of its own. Its name groups the tests about opening entries of a
// loaded archive, as opposed to loading one.
class ArchiveOpenFailure : public ArchiveTestBase { };

} // namespace

TEST_F(ArchiveLoadFailure, MissingFileFailsToOpen)
{
    // A missing file fails at the open step, which is the line-176 throw, before any format check.
    expectLoadFailure(fixture("no-such-archive.7z"), " failed to open.", 176);
}

TEST_F(ArchiveLoadFailure, FilesThatAreNot7z)
{
    // A zero-length file gets the same message and line as a file in some other format.
    for (const char* name : {"not-7z.zip", "not-7z.tar", "not-7z.txt", "empty.7z"}) {
        expectLoadFailure(fixture(name), " is not a valid LZMA archive.", 193);
    }
}

TEST_F(ArchiveLoadFailure, TruncatedDamagedAndEncryptedHeaders)
{
    for (const char* name :
        {"truncated.7z", "damaged-header.7z", "encrypted-header.7z", "huge-count.7z", "unfinished.7z"}) {
        expectLoadFailure(fixture(name), " is not a valid LZMA archive.", 193);
    }
}

TEST_F(ArchiveLoadFailure, AnArchiveFinishedWithoutEntriesIsNoFailure)
{
    // An archive that is finished but holds no entries loads without throwing. This sets it apart
    // from unfinished.7z above.
    auto archive = loaded("no-entries.7z");
    EXPECT_TRUE(archive->list(true, true)->empty());
    EXPECT_TRUE(archive->list(true, false)->empty());
}

TEST_F(ArchiveLoadFailure, AFolderIsNoArchive)
{
    // A directory passes the open step and fails the format check, so it gets the line-193 message
    // and not the failed-to-open one.
    expectLoadFailure(std::string(TOLVA_ARCHIVE_FIXTURES), " is not a valid LZMA archive.", 193);
}

TEST_F(ArchiveLoadFailure, UnloadClosesTheFile)
{
    std::size_t before = openDescriptors();
    {
        auto archive = loaded("solid.7z");
        EXPECT_EQ(readAll(archive->open("scripts/file05.txt")), generatedFile(5));
        // After an entry has been read, the loaded archive holds at least one more descriptor. The
        // next step shows that unload releases it.
        EXPECT_GT(openDescriptors(), before);
        archive->unload();
        EXPECT_EQ(openDescriptors(), before);
        // Loading again means the scope ends with a loaded archive, so its destruction is tested
        // too.
        archive->load();
    }
    // Deleted while loaded: nothing stays open either.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ArchiveOpenFailure, NameNotInTheArchive)
{
    auto archive = loaded("entries.7z");
    // An unknown name yields a null stream, and each failure adds one logged line.
    EXPECT_FALSE(archive->open("missing.txt"));
    // These names differ from real entries only by case (top.txt, README.txt, Readme.txt) or by a
    // trailing slash on the directory "dir". Each of them must still count as not found.
    EXPECT_FALSE(archive->open("TOP.TXT"));
    EXPECT_FALSE(archive->open("readme.txt"));
    EXPECT_FALSE(archive->open("dir/"));
    EXPECT_EQ(mLines,
        std::vector<std::string>(
            {"missing.txt failed to be found in archive.", "TOP.TXT failed to be found in archive.",
                "readme.txt failed to be found in archive.", "dir/ failed to be found in archive."}));
    // Every not-found message is logged at the normal level.
    for (Ogre::LogMessageLevel level : mLevels) {
        EXPECT_EQ(level, Ogre::LML_NORMAL);
    }
}

TEST_F(ArchiveOpenFailure, CrcMismatchIsAFailureNotData)
{
    // crc.7z is stored.7z with the first data byte inverted, which belongs to second.txt.
    auto intact = loaded("stored.7z");
    // This reads the undamaged archive first as a reference for the content of second.txt.
    EXPECT_EQ(readAll(intact->open("second.txt")), "second stored file\n");

    auto archive = loaded("crc.7z");
    // A checksum failure returns a null stream and a single extraction message, instead of handing
    // out the damaged bytes.
    EXPECT_FALSE(archive->open("second.txt"));
    EXPECT_EQ(mLines, std::vector<std::string>({"second.txt failed to extract correctly."}));
    // The damaged neighbour does not spoil the entry after it, nor a second try.
    EXPECT_EQ(readAll(archive->open("stored.txt")), "stored data that will be damaged\n");
    EXPECT_FALSE(archive->open("second.txt"));

    // A fresh archive reads stored.txt without first going through the failed second.txt. This
    // shows that the result above does not depend on that order.
    auto fresh = loaded("crc.7z");
    EXPECT_EQ(readAll(fresh->open("stored.txt")), "stored data that will be damaged\n");
}

TEST_F(ArchiveOpenFailure, EncryptedEntryFailsToExtract)
{
    auto archive = loaded("encrypted.7z");
    // The entry is listed, so exists is true, but its data cannot be extracted. The message is the
    // extraction failure, not the not-found one.
    EXPECT_TRUE(archive->exists("secret.txt"));
    EXPECT_FALSE(archive->open("secret.txt"));
    EXPECT_EQ(mLines, std::vector<std::string>({"secret.txt failed to extract correctly."}));
}

TEST_F(ArchiveOpenFailure, OpenBeforeLoadFindsNothing)
{
    lzma::Archive archive(fixture("entries.7z"), "LZMA");
    EXPECT_FALSE(archive.open("top.txt"));
    EXPECT_FALSE(archive.exists("top.txt"));
    // An unknown name gives time 0. Of the three calls, only open logs, so exactly one line is
    // expected.
    EXPECT_EQ(archive.getModifiedTime("top.txt"), 0);
    EXPECT_EQ(mLines, std::vector<std::string>({"top.txt failed to be found in archive."}));
}

TEST_F(ArchiveOpenFailure, AnArchiveRewrittenSinceLoadGivesNoDataOfAnotherEntry)
{
    // The same entry grown, and another entry of the same size in its place.
    for (const char* changed : {"changed-size.7z", "changed-name.7z"}) {
        // Each iteration gets its own temporary directory, so the two cases never share a file.
        TempDir dir;
        const std::string path = dir.write("pack.7z", readFile(fixture("before-change.7z")));
        lzma::Archive archive(path, "LZMA");
        // The entry table is read from before-change.7z. It is not read again after the file is
        // overwritten.
        archive.load();
        // Rewritten in place: the archive's open file now reads the new content.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << readFile(fixture(changed));

        // Clearing the log means only this iteration's messages are compared.
        mLines.clear();
        // In both cases the open must end in an extraction failure. This includes changed-name.7z,
        // where the entry in that place has the same size as before.
        EXPECT_FALSE(archive.open("entry.txt")) << changed;
        EXPECT_EQ(mLines, std::vector<std::string>({"entry.txt failed to extract correctly."})) << changed;
    }
}

TEST(ArchiveReaderData, DataOfAnotherLengthThanExpectedIsRefusedAndNotReadBeyond)
{
    // The reader is driven directly on a raw descriptor, below the Archive class.
    const int fd = ::open(fixture("before-change.7z").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // 17 is the size of the first entry of before-change.7z. The assertion on header.size checks
    // this for every case.
    const std::uint64_t actual = 17;
    const struct {
        std::uint64_t expected;
        bool accepted;
    } cases[] = {{actual, true}, {actual - 1, false}, {actual + 1, false}, {0, false}};
    for (const auto& c : cases) {
        // A new reader is built for each case over the same descriptor. Each case asserts that
        // open and next again reach an entry of size 17.
        lzma::ArchiveReader reader(fd);
        lzma::ArchiveReader::Header header;
        ASSERT_TRUE(reader.open());
        ASSERT_EQ(reader.next(header), lzma::ArchiveReader::Step::Entry);
        ASSERT_EQ(header.size, actual);
        lzma::EntryCache::Bytes data;
        EXPECT_EQ(reader.readData(c.expected, data), c.accepted) << c.expected;
        // Even a refused read leaves at most the expected number of bytes: at most 16 for expected
        // 16, and none for 0.
        EXPECT_LE(data.size(), c.expected) << c.expected;
    }
    ::close(fd);
}
