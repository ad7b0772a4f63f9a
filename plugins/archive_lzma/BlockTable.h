// Which block of a 7z file holds each entry's data, read from the file's own header. libarchive
// reads the same header but does not say, and the archive needs it to decode no more than a read
// asks for: an entry with a block of its own is decoded alone, and the entries of a shared
// (solid) block can only be decoded from the block's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tolva::plugin::archive::lzma {

class BlockTable {
public:
    /// The block of an entry without data (an empty file or a folder).
    static constexpr std::size_t msNoBlock = std::numeric_limits<std::size_t>::max();

    /// Reads the header of the 7z file open on fd. Every byte read is added to bytesRead, when
    /// given. False, with nothing known, when the header is one this reader does not take
    /// (damaged, encrypted, packed by a method other than LZMA, LZMA2 or none): the archive then
    /// reads as if it were one block, which reads right at the old cost.
    bool read(int fd, std::uint64_t* bytesRead = nullptr);

    /// Entries in the header's order, which is libarchive's.
    std::size_t getEntryCount() const { return mBlocks.size(); }
    /// The block of the entry with this index, or msNoBlock.
    std::size_t getBlock(std::size_t entry) const { return mBlocks[entry]; }
    /// Whether the entry's block holds the data of other entries too.
    bool isShared(std::size_t entry) const;

private:
    std::vector<std::size_t> mBlocks;
    /// Entries with data in each block.
    std::vector<std::size_t> mEntriesInBlock;
};

} // namespace tolva::plugin::archive::lzma
