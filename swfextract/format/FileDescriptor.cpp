/*
 * Thin wrappers that connect the descriptor helpers declared beside FileDescriptor to the FileIo
 * routines: reads pass straight through, and writes first turn the byte spans into iovec entries
 * for one gathered write.
 */
#include "FileDescriptor.h"

#include "FileIo.h"

#include <vector>

namespace swf {

ptrdiff_t readFully(int fd, void* out, size_t size) {
    return io_read_all(fd, out, size);
}

std::vector<iovec> ioPieces(std::span<const std::span<const uint8_t>> pieces) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const auto piece : pieces) {
        vectors.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
    }
    return vectors;
}

bool writeFully(int fd, std::span<const std::span<const uint8_t>> pieces) {
    const std::vector<iovec> vectors = ioPieces(pieces);
    return io_write_all(fd, vectors.data(), vectors.size()) == 0;
}

} // namespace swf
