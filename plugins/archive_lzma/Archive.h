// The rendering engine's view of one 7z file: resource locations of type "LZMA" are opened as
// these archives. Entries are listed in the archive's own order, found by base-name patterns and
// opened as memory streams; all names are compared byte for byte.
//
// Reading uses libarchive, which only reads an archive forward and decodes a solid block from its
// start whatever entry of it is wanted. The archive therefore reads the block layout from the
// file's header (BlockTable) and decodes what a read needs and nothing else: an entry with a block
// of its own alone, and in a shared block the block from its start (or from where a pass left
// standing in it stopped) up to the entry. The entries of a shared block that a pass decodes on its
// way are kept (at most msMemoryBudget bytes in memory, the rest in a nameless temporary file),
// so that a block is decoded once in whatever order its entries are read. A level opens its
// resources in sweeps (the rendering engine parses its scripts one pattern after the other, each
// in listing order, then the level asks for meshes, textures and sounds in an order of its own),
// so up to msMostPasses passes stand in the blocks they are reading. Everything is released on
// unload.
#pragma once

#include "plugins/archive_lzma/ArchiveReader.h"
#include "plugins/archive_lzma/BlockTable.h"
#include "plugins/archive_lzma/EntryCache.h"

#include <OgreArchive.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolva::plugin::archive::lzma {

class Archive : public Ogre::Archive {
public:
    /// Most bytes of decoded entries that one archive keeps in memory.
    static const std::size_t msMemoryBudget;
    /// Most passes one archive keeps standing in the blocks they read.
    static const std::size_t msMostPasses;

    /// name is the path of the 7z file; type is the factory's type, "LZMA".
    Archive(const Ogre::String& name, const Ogre::String& archType);
    /// Releases the file and everything decoded, if the archive is still loaded.
    ~Archive() override;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isCaseSensitive() const override;
    /// Opens the file and reads its entry table. Throws Ogre::InternalErrorException
    /// "<name> failed to open." or "<name> is not a valid LZMA archive.".
    void load() override;
    void unload() override;

    /// A memory stream of the entry's bytes, or a null stream (with a log line) when there is
    /// no such entry or it cannot be decoded (damaged, unsupported, or more than the memory left
    /// can hold).
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr findFileInfo(
        const Ogre::String& pattern, bool recursive = true, bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    /// Seconds since 1970-01-01 UTC; 0 for a missing entry or one stored without a time.
    time_t getModifiedTime(const Ogre::String& filename) const override;

    /// Bytes of the 7z file read since load, entry table included. Decoding reads a block's
    /// packed bytes, so this over the file's size tells how many times its blocks were decoded.
    std::uint64_t getPackedBytesRead() const;
    /// Bytes of decoded entries held in memory, and written to the temporary file.
    std::size_t getKeptInMemory() const;
    std::uint64_t getKeptOnFile() const;

protected:
    /// The listings' filter and walk; a null flag or pattern turns that part of the filter off.
    Ogre::StringVectorPtr _find(const bool* recursive, const bool* dirs, const Ogre::String* pattern) const;
    Ogre::FileInfoListPtr _findInfo(const bool* recursive, const bool* dirs, const Ogre::String* pattern) const;

private:
    using Entry = ArchiveReader::Header;
    static const std::size_t msNoEntry;

    std::size_t getFileIndex(const Ogre::String& name) const;
    bool isFiltered(const Entry& entry, const bool* recursive, const bool* dirs, const Ogre::String* pattern) const;
    static bool isPathWithDirectory(const Ogre::String& name);
    static Ogre::String getPathComponent(const Ogre::String& name, bool basename);
    static Ogre::String getBasename(const Ogre::String& name);
    static Ogre::String getPath(const Ogre::String& name);

    /// One pass of libarchive, standing before the next data it reaches.
    struct Pass {
        std::unique_ptr<ArchiveReader> reader;
        /// The block of that data: what the pass can read next without decoding other blocks.
        std::size_t block;
        std::uint64_t lastUse;
    };

    /// Decodes the entry with this index into out; false when it cannot be decoded. Called with
    /// mMutex held.
    bool readEntry(std::size_t index, EntryCache::Bytes& out) const;
    /// One attempt of readEntry. With keep false it starts a pass of its own that skips to the
    /// entry, decoding no neighbour it could fail on, and keeps nothing.
    bool readEntryOnce(std::size_t index, bool keep, EntryCache::Bytes& out) const;
    /// The standing pass in the block that has not reached the entry yet, furthest along; else
    /// a new one (dropping the least used when too many stand). Null when the file cannot be read.
    Pass* findPass(std::size_t index, std::size_t block) const;
    void dropPass(const Pass* pass) const;
    /// The block of the entry's data, msNoBlock for none. A file whose layout could not be read
    /// is taken as one block.
    std::size_t getBlock(std::size_t index) const;
    /// Whether a decode of the entry may be asked for again cheaply: not when its block is shared.
    bool isShared(std::size_t index) const;
    /// Whether the file starts with a 7z start header whose checksum holds.
    static bool hasStartHeader(int fd);
    void logMessage(const Ogre::String& message) const;

    int mFd = -1;
    std::vector<Entry> mEntries;
    /// Index of the first entry of each name.
    std::unordered_map<std::string, std::size_t> mIndexByName;

    /// open() is const for the rendering engine but moves the reader and fills the cache.
    mutable std::mutex mMutex;
    BlockTable mBlocks;
    bool mBlocksKnown = false;
    mutable std::vector<Pass> mPasses;
    mutable std::uint64_t mUses = 0;
    mutable EntryCache mKept;
    /// Bytes of the file read by every pass since load, the entry table's included.
    mutable std::uint64_t mPackedBytesRead = 0;
};

} // namespace tolva::plugin::archive::lzma
