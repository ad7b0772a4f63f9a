// Decoded entries of one 7z archive kept after they were decoded, so that reading them (again, or
// after a pass through their solid block went by them) costs no second decode. At most the budget
// in bytes is held in memory, the latest entries; older ones that are marked worth keeping go to a
// temporary file that has no name from the moment it is made, so that nothing of it is left when
// the program ends in any way. A file that cannot be made or written (a full or read-only folder)
// only means those entries are dropped: reading them later decodes them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolva::plugin::archive::lzma {

class EntryCache {
public:
    using Bytes = std::vector<unsigned char>;

    /// folder: where the temporary file goes; empty for $TMPDIR, else /tmp, as the file is made.
    explicit EntryCache(std::size_t budget, std::string folder = std::string());
    ~EntryCache();
    EntryCache(const EntryCache&) = delete;
    EntryCache& operator=(const EntryCache&) = delete;

    /// Whether the entry's bytes are held, in memory or on file.
    bool contains(std::size_t index) const;
    /// Copies the entry's bytes into out. False when they are not held, or the file does not give
    /// them back (then they are forgotten).
    bool get(std::size_t index, Bytes& out);
    /// Keeps the bytes of an entry that is not held yet, in memory, moving the oldest entries in
    /// memory out until they fit: to the file when they were kept to the file, else nowhere. Data
    /// larger than the whole budget goes to the file at once, or is not kept.
    void insert(std::size_t index, Bytes data, bool toFile);
    /// Forgets everything and closes the file.
    void clear();

    std::size_t getBudget() const { return mBudget; }
    std::size_t getMemorySize() const { return mMemorySize; }
    std::uint64_t getFileSize() const { return mFileEnd; }
    std::size_t getCount() const { return mMemory.size() + mOnFile.size(); }

private:
    struct Held {
        Bytes data;
        bool toFile;
    };
    struct Place {
        std::uint64_t offset;
        std::size_t size;
    };

    /// Appends the bytes to the file, making it first. False when the file refuses them; it is
    /// then used no more for new entries.
    bool writeToFile(std::size_t index, const Bytes& data);
    int openFile();

    std::size_t mBudget;
    std::string mFolder;
    std::size_t mMemorySize = 0;
    std::unordered_map<std::size_t, Held> mMemory;
    /// Indices in memory in the order they were inserted: the front moves out first.
    std::deque<std::size_t> mOrder;
    std::unordered_map<std::size_t, Place> mOnFile;
    int mFd = -1;
    bool mFileRefused = false;
    std::uint64_t mFileEnd = 0;
};

} // namespace tolva::plugin::archive::lzma
