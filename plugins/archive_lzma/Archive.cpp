#include "plugins/archive_lzma/Archive.h"

#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreString.h>

#include <algorithm>
#include <cstring>
#include <lzma.h>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::plugin::archive::lzma {

const std::size_t Archive::msMemoryBudget = 16 * 1024 * 1024;
const std::size_t Archive::msMostPasses = 4;
const std::size_t Archive::msNoEntry = std::numeric_limits<std::size_t>::max();

Archive::Archive(const Ogre::String& name, const Ogre::String& archType)
    : Ogre::Archive(name, archType)
    , mKept(msMemoryBudget)
{
}

Archive::~Archive()
{
    unload();
}

bool Archive::isCaseSensitive() const
{
    return true;
}

void Archive::load()
{
    unload();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes; a
    // regular file reads the same either way.
    int fd = ::open(mName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw Ogre::InternalErrorException(
            Ogre::Exception::ERR_INTERNAL_ERROR, mName + " failed to open.", "load", "Archive", 176);
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A folder, a pipe or a device: nothing that can be read as a 7z file.
        ::close(fd);
        throw Ogre::InternalErrorException(
            Ogre::Exception::ERR_INTERNAL_ERROR, mName + " is not a valid LZMA archive.", "load", "Archive", 193);
    }

    std::vector<Entry> entries;
    bool valid;
    std::uint64_t tableBytes = 0;
    {
        ArchiveReader reader(fd, &tableBytes);
        valid = reader.open();
        Entry entry;
        while (valid) {
            ArchiveReader::Step step = reader.next(entry);
            if (step == ArchiveReader::Step::End) {
                break;
            }
            valid = step == ArchiveReader::Step::Entry;
            if (valid) {
                entries.push_back(entry);
            }
        }
    }
    // libarchive takes a file whose start header is all zeros as an archive without entries;
    // that is what 7z leaves while it packs or when it is stopped (the start header is written
    // last), and it is no archive. An empty one that 7z finished has the header's checksum.
    if (valid && entries.empty() && !hasStartHeader(fd)) {
        valid = false;
    }
    if (!valid) {
        // The rendering engine never unloads an archive whose load failed: close it here.
        ::close(fd);
        throw Ogre::InternalErrorException(
            Ogre::Exception::ERR_INTERNAL_ERROR, mName + " is not a valid LZMA archive.", "load", "Archive", 193);
    }

    BlockTable blocks;
    const bool blocksKnown = blocks.read(fd, &tableBytes) && blocks.getEntryCount() == entries.size();

    std::lock_guard<std::mutex> lock(mMutex);
    mFd = fd;
    mPackedBytesRead = tableBytes;
    mEntries = std::move(entries);
    mBlocks = std::move(blocks);
    mBlocksKnown = blocksKnown;
    for (std::size_t i = 0; mBlocksKnown && i < mEntries.size(); ++i) {
        // An entry with data and no block, or the other way round: not the file libarchive read.
        mBlocksKnown = (mEntries[i].size > 0) == (mBlocks.getBlock(i) != BlockTable::msNoBlock);
    }
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].named) {
            mIndexByName.emplace(mEntries[i].name, i);
        }
    }
}

void Archive::unload()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPasses.clear();
    mKept.clear();
    mEntries.clear();
    mBlocks = BlockTable();
    mBlocksKnown = false;
    mIndexByName.clear();
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

Ogre::DataStreamPtr Archive::open(const Ogre::String& filename, bool) const
{
    std::size_t index = getFileIndex(filename);
    if (index == msNoEntry) {
        logMessage(filename + " failed to be found in archive.");
        return Ogre::DataStreamPtr();
    }

    // Running out of memory is one more way an entry cannot be extracted: the entry's data, the
    // cache and the stream all grow with the entry's size.
    try {
        EntryCache::Bytes data;
        if (mEntries[index].size > 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            bool read = false;
            try {
                read = readEntry(index, data);
            } catch (const std::bad_alloc&) {
                // The passes may have stopped somewhere inside an entry: the next open starts anew.
                mPasses.clear();
            }
            if (!read) {
                logMessage(filename + " failed to extract correctly.");
                return Ogre::DataStreamPtr();
            }
        }
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(filename, data.size(), true, true));
        if (!data.empty()) {
            std::memcpy(static_cast<Ogre::MemoryDataStream&>(*stream).getPtr(), data.data(), data.size());
        }
        return stream;
    } catch (const std::bad_alloc&) {
        logMessage(filename + " failed to extract correctly.");
        return Ogre::DataStreamPtr();
    }
}

Ogre::StringVectorPtr Archive::list(bool recursive, bool dirs) const
{
    return _find(&recursive, &dirs, nullptr);
}

Ogre::FileInfoListPtr Archive::listFileInfo(bool recursive, bool dirs) const
{
    return _findInfo(&recursive, &dirs, nullptr);
}

Ogre::StringVectorPtr Archive::find(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    return _find(&recursive, &dirs, &pattern);
}

Ogre::FileInfoListPtr Archive::findFileInfo(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    return _findInfo(&recursive, &dirs, &pattern);
}

bool Archive::exists(const Ogre::String& filename) const
{
    return getFileIndex(filename) != msNoEntry;
}

time_t Archive::getModifiedTime(const Ogre::String& filename) const
{
    std::size_t index = getFileIndex(filename);
    return index == msNoEntry ? 0 : mEntries[index].modified;
}

std::uint64_t Archive::getPackedBytesRead() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPackedBytesRead;
}

std::size_t Archive::getKeptInMemory() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKept.getMemorySize();
}

std::uint64_t Archive::getKeptOnFile() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKept.getFileSize();
}

Ogre::StringVectorPtr Archive::_find(const bool* recursive, const bool* dirs, const Ogre::String* pattern) const
{
    Ogre::StringVectorPtr names(new Ogre::StringVector());
    for (const Entry& entry : mEntries) {
        if (!isFiltered(entry, recursive, dirs, pattern)) {
            names->push_back(entry.name);
        }
    }
    return names;
}

Ogre::FileInfoListPtr Archive::_findInfo(const bool* recursive, const bool* dirs, const Ogre::String* pattern) const
{
    Ogre::FileInfoListPtr infos(new Ogre::FileInfoList());
    for (const Entry& entry : mEntries) {
        if (isFiltered(entry, recursive, dirs, pattern)) {
            continue;
        }
        Ogre::FileInfo info;
        info.archive = this;
        info.filename = entry.name;
        Ogre::StringUtil::splitFilename(entry.name, info.basename, info.path);
        info.compressedSize = static_cast<std::size_t>(entry.size);
        info.uncompressedSize = static_cast<std::size_t>(entry.size);
        infos->push_back(info);
    }
    return infos;
}

std::size_t Archive::getFileIndex(const Ogre::String& name) const
{
    auto it = mIndexByName.find(name);
    return it == mIndexByName.end() ? msNoEntry : it->second;
}

bool Archive::isFiltered(const Entry& entry, const bool* recursive, const bool* dirs, const Ogre::String* pattern) const
{
    // An entry whose name libarchive could not give can be neither listed nor opened.
    if (!entry.named) {
        return true;
    }
    if (dirs && entry.directory != *dirs) {
        return true;
    }
    if (recursive && !*recursive && isPathWithDirectory(entry.name)) {
        return true;
    }
    if (pattern && !Ogre::StringUtil::match(getBasename(entry.name), *pattern, true)) {
        return true;
    }
    return false;
}

bool Archive::isPathWithDirectory(const Ogre::String& name)
{
    return name.find('/') != Ogre::String::npos;
}

Ogre::String Archive::getPathComponent(const Ogre::String& name, bool basename)
{
    Ogre::String base, path;
    Ogre::StringUtil::splitFilename(name, base, path);
    return basename ? base : path;
}

Ogre::String Archive::getBasename(const Ogre::String& name)
{
    return getPathComponent(name, true);
}

Ogre::String Archive::getPath(const Ogre::String& name)
{
    return getPathComponent(name, false);
}

bool Archive::readEntry(std::size_t index, EntryCache::Bytes& out) const
{
    if (mKept.get(index, out)) {
        return true;
    }
    if (readEntryOnce(index, true, out)) {
        return true;
    }
    // The first attempt may have failed on a damaged neighbour it decoded on the way; a pass
    // that only skips to the entry checks nothing but the entry itself.
    return readEntryOnce(index, false, out);
}

bool Archive::readEntryOnce(std::size_t index, bool keep, EntryCache::Bytes& out) const
{
    if (mFd < 0) {
        return false;
    }
    const std::size_t block = getBlock(index);
    std::unique_ptr<ArchiveReader> own;
    Pass* pass = nullptr;
    if (keep) {
        pass = findPass(index, block);
    } else {
        own = std::make_unique<ArchiveReader>(mFd, &mPackedBytesRead);
        if (!own->open()) {
            return false;
        }
    }
    if (keep && !pass) {
        return false;
    }
    ArchiveReader& reader = keep ? *pass->reader : *own;

    // Until a pass has read data, libarchive only counts what it skips, and then decodes the
    // wanted entry's block from its start; after that, whatever a pass skips is decoded. So a
    // pass skips other blocks' entries before it reads anything, and reads the entries of the
    // entry's block before it, which decodes no more than skipping them would: libarchive 3.6
    // loses its place in some blocks (those its own writer makes) when it decodes what it
    // skipped. It keeps what it reads there, unless it is a pass of its own, which reads to get
    // past a damaged neighbour and checks nothing but the entry.
    Entry header;
    while (reader.getNextIndex() <= index) {
        const std::size_t current = reader.getNextIndex();
        const Entry& expected = mEntries[current];
        // The file must still be the one whose table was read at load.
        if (reader.next(header) != ArchiveReader::Step::Entry || header.name != expected.name
            || header.size != expected.size) {
            dropPass(pass);
            return false;
        }
        if (current == index) {
            break;
        }
        if (header.size > 0 && getBlock(current) == block) {
            EntryCache::Bytes passed;
            const bool read = reader.readData(header.size, passed);
            if (keep && !read) {
                dropPass(pass);
                return false;
            }
            if (keep && !mKept.contains(current)) {
                mKept.insert(current, std::move(passed), true);
            }
        }
    }
    if (!reader.readData(mEntries[index].size, out)) {
        dropPass(pass);
        return false;
    }
    if (pass) {
        // The pass now serves the block of the next data it reaches: from a block of its own
        // (entries read in the archive's order) it goes on without reading the table again. A
        // pass past the last data can serve nothing more: its decoder is freed now.
        std::size_t next = reader.getNextIndex();
        while (next < mEntries.size() && getBlock(next) == BlockTable::msNoBlock) {
            ++next;
        }
        if (next == mEntries.size()) {
            dropPass(pass);
        } else {
            pass->block = getBlock(next);
        }
    }
    mKept.insert(index, out, isShared(index));
    return true;
}

Archive::Pass* Archive::findPass(std::size_t index, std::size_t block) const
{
    Pass* found = nullptr;
    for (Pass& pass : mPasses) {
        const std::size_t next = pass.reader->getNextIndex();
        if (pass.block == block && next <= index && (!found || next > found->reader->getNextIndex())) {
            found = &pass;
        }
    }
    if (!found) {
        auto reader = std::make_unique<ArchiveReader>(mFd, &mPackedBytesRead);
        if (!reader->open()) {
            return nullptr;
        }
        if (mPasses.size() >= msMostPasses) {
            dropPass(&*std::min_element(mPasses.begin(), mPasses.end(),
                [](const Pass& a, const Pass& b) { return a.lastUse < b.lastUse; }));
        }
        mPasses.push_back(Pass{std::move(reader), block, 0});
        found = &mPasses.back();
    }
    found->lastUse = ++mUses;
    return found;
}

void Archive::dropPass(const Pass* pass) const
{
    if (pass) {
        mPasses.erase(mPasses.begin() + (pass - mPasses.data()));
    }
}

std::size_t Archive::getBlock(std::size_t index) const
{
    if (mEntries[index].size == 0) {
        return BlockTable::msNoBlock;
    }
    return mBlocksKnown ? mBlocks.getBlock(index) : 0;
}

bool Archive::isShared(std::size_t index) const
{
    return !mBlocksKnown || mBlocks.isShared(index);
}

bool Archive::hasStartHeader(int fd)
{
    unsigned char start[32];
    if (::pread(fd, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) {
        return false;
    }
    std::uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) {
        stored = stored << 8 | start[8 + i];
    }
    return lzma_crc32(start + 12, 20, 0) == stored;
}

void Archive::logMessage(const Ogre::String& message) const
{
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr()) {
        logs->logMessage(message, Ogre::LML_NORMAL, false);
    } else {
        std::cerr << message << std::endl;
    }
}

} // namespace tolva::plugin::archive::lzma
