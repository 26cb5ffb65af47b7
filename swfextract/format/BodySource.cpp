/*
 * Hands the SWF reader the body of a file as a byte stream, whether stored plain, zlib-compressed
 * through ISA-L's inflater, or LZMA-compressed through liblzma's raw LZMA1 decoder. InputFile
 * opens and checks the file, or gives out bytes from memory when it has no descriptor;
 * makeBodySource picks the source for the compression. Each compressed source refills a buffer of
 * at most 256 KiB from the file as its decoder drains it, and once its stream has ended every read
 * returns 0. ZlibSource can also count the bytes that follow its stream.
 */
#include "BodySource.h"

#include "FileDescriptor.h"
#include "SwfError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace swf {

// Opened without blocking, so that a FIFO (which would wait for a writer) or a
// device named as the input is refused at once instead of holding the caller.
InputFile::InputFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    // The message carries the system's reason, taken from errno.
    if (!fd_.valid()) {
        throw SwfError(std::string("cannot open the file: ") + std::strerror(errno));
    }
    struct stat st {};
    // Directories, FIFOs and devices are refused, as is a file that fstat cannot describe.
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw SwfError("not a regular file");
    }
    // O_NONBLOCK is cleared once the file is known to be regular, so the reads below block as
    // usual.
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw SwfError(std::string("cannot open the file: ") + std::strerror(errno));
    }
    // The size at opening; the compressed sources size their input buffers from it.
    size_ = static_cast<uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

size_t InputFile::read(uint8_t* out, size_t n) {
    // Without a descriptor, bytes come from memory_, which shrinks by each read; at its end reads
    // return 0.
    if (!fd_.valid()) {
        const size_t take = std::min(n, memory_.size());
        std::copy_n(memory_.begin(), take, out);
        memory_ = memory_.subspan(take);
        return take;
    }
    // A negative count is a read error, reported with errno's text.
    const ptrdiff_t got = readFully(fd_.get(), out, n);
    if (got < 0) {
        throw SwfError(std::string("cannot read the file: ") + std::strerror(errno));
    }
    return size_t(got);
}

namespace {

// Input buffers take the smaller of this and the file's size, so a small file gets a buffer no
// larger than itself.
constexpr size_t kInputChunk = 256 * 1024;

class RawSource final : public BodySource {
public:
    explicit RawSource(InputFile& file) : file_(file) {}
    size_t read(uint8_t* out, size_t n) override { return file_.read(out, n); }

private:
    InputFile& file_;
};

// Counts what is left in the file after a compressed stream ended, reading
// it through `scratch` (the input buffer, whose bytes are spent by then).
std::string describeTrailing(size_t leftInBuffer, InputFile& file, std::span<uint8_t> scratch) {
    uint64_t extra = leftInBuffer;
    uint8_t byte = 0;
    // An empty buffer, which a zero-size file gives, would make every read return 0 at once; a
    // one-byte local is read through instead.
    if (scratch.empty()) {
        scratch = {&byte, 1};
    }
    // Reads to the end of the file: 3 bytes left in the buffer and 10 more in the file give "13
    // bytes follow the end of the compressed data".
    while (size_t got = file.read(scratch.data(), scratch.size())) {
        extra += got;
    }
    // Nothing follows, so there is nothing to report.
    if (extra == 0) {
        return {};
    }
    return std::to_string(extra) + " bytes follow the end of the compressed data";
}

// The reason a zlib stream broke, for the user.
const char* inflateFailure(int rc) {
    // Any code not listed here is reported as "unknown error".
    switch (rc) {
    case ISAL_INVALID_BLOCK:
        return "invalid block";
    case ISAL_INVALID_SYMBOL:
        return "invalid code";
    case ISAL_INVALID_LOOKBACK:
        return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
        return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD:
        return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
        return "incorrect data check";
    case ISAL_NEED_DICT:
        return "needs a preset dictionary";
    default:
        return "unknown error";
    }
}

class ZlibSource final : public BodySource {
public:
    explicit ZlibSource(InputFile& file)
        : file_(file), input_(size_t(std::min<uint64_t>(kInputChunk, file.size()))),
          stream_(new inflate_state) {
        isal_inflate_init(stream_.get());
        stream_->crc_flag = ISAL_ZLIB; // the zlib header and the Adler-32 checked
    }

    size_t read(uint8_t* out, size_t n) override {
        if (ended_ || n == 0) {
            return 0;
        }
        inflate_state& stream = *stream_;
        stream.next_out = out;
        // avail_out is 32 bits wide, so a call offers at most 2^30 bytes and may return less than
        // n mid-stream.
        stream.avail_out = static_cast<uint32_t>(std::min<size_t>(n, 1u << 30));
        const uint32_t offered = stream.avail_out;
        while (stream.avail_out > 0) {
            // The buffer is refilled only once the inflater has used all of it; a read of 0 marks
            // the end of the file.
            if (stream.avail_in == 0 && !inputEnded_) {
                const size_t got = file_.read(input_.data(), input_.size());
                inputEnded_ = got == 0;
                stream.next_in = input_.data();
                stream.avail_in = static_cast<uint32_t>(got);
            }
            const uint32_t inBefore = stream.avail_in;
            const uint32_t outBefore = stream.avail_out;
            const int rc = isal_inflate(&stream);
            if (rc != ISAL_DECOMP_OK) {
                throw SwfError(std::string("the zlib-compressed data is damaged (") +
                               inflateFailure(rc) + ")");
            }
            // The stream is complete: this call returns what it wrote, and every later call
            // returns 0.
            if (stream.block_state == ISAL_BLOCK_FINISH) {
                ended_ = true;
                break;
            }
            if (stream.avail_in == 0 && inputEnded_ && stream.avail_out > 0) {
                // The file stops inside the compressed stream.
                ended_ = true;
                // trailingData then reports nothing, since nothing follows the stream.
                truncated_ = true;
                break;
            }
            // A pass that used no input and made no output means the inflater is stuck; stopping
            // here keeps the loop from spinning.
            if (stream.avail_in == inBefore && stream.avail_out == outBefore) {
                throw SwfError("the zlib-compressed data is damaged (no progress)");
            }
        }
        // The bytes written by this call: 4096 offered with 1000 left unfilled gives 3096.
        return offered - stream.avail_out;
    }

    std::string trailingData() override {
        if (truncated_) {
            return {};
        }
        // The inflater reads ahead up to eight bytes at a time: those past
        // the stream's end are still in its bit buffer, not in avail_in.
        return describeTrailing(stream_->avail_in + size_t(stream_->read_in_length) / 8, file_,
                                input_);
    }

private:
    InputFile& file_;
    // The file's compressed bytes between reads; what is still unread in it counts as trailing
    // data.
    std::vector<uint8_t> input_;
    std::unique_ptr<inflate_state> stream_; // large: on the heap, set up by isal_inflate_init
    bool inputEnded_ = false;
    bool ended_ = false;
    bool truncated_ = false;
};

// The LZMA flavour stored in SWF files: after the 8-byte header come a 4-byte
// compressed length and 5 bytes of LZMA properties, then raw LZMA1 data.
class LzmaSource final : public BodySource {
public:
    LzmaSource(InputFile& file, uint64_t expectedSize, uint32_t largestDictionary)
        : file_(file), input_(size_t(std::min<uint64_t>(kInputChunk, file.size()))) {
        // Bytes 0 to 3 hold the compressed length, which is read past but not used; bytes 4 to 8
        // are the properties.
        uint8_t head[9];
        if (file_.read(head, sizeof head) != sizeof head) {
            throw SwfError("the LZMA header is truncated");
        }
        lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
        // A successful decode allocates filter.options, which is freed on each path below.
        if (lzma_properties_decode(&filter, nullptr, head + 4, 5) != LZMA_OK) {
            throw SwfError("the LZMA properties are damaged");
        }
        auto* options = static_cast<lzma_options_lzma*>(filter.options);
        // A dictionary never needs to be larger than the data it decodes.
        const uint64_t needed = std::max<uint64_t>(expectedSize, LZMA_DICT_SIZE_MIN);
        if (options->dict_size > needed) {
            options->dict_size = static_cast<uint32_t>(needed);
        }
        // The limit is checked after the trim, so a large declared dictionary over a small body
        // still passes.
        if (options->dict_size > largestDictionary) {
            free(options);
            throw SwfError("the LZMA dictionary is larger than " + sizeText(largestDictionary));
        }
        // A raw decoder takes a filter chain ended by LZMA_VLI_UNKNOWN, with no container around
        // the data.
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret rc = lzma_raw_decoder(&stream_, filters);
        free(options);
        if (rc != LZMA_OK) {
            throw SwfError("cannot start the LZMA decoder");
        }
    }
    // lzma_end frees what the decoder allocated.
    ~LzmaSource() override { lzma_end(&stream_); }

    size_t read(uint8_t* out, size_t n) override {
        if (ended_ || n == 0) {
            return 0;
        }
        stream_.next_out = out;
        stream_.avail_out = n;
        while (stream_.avail_out > 0) {
            if (stream_.avail_in == 0 && !inputEnded_) {
                const size_t got = file_.read(input_.data(), input_.size());
                inputEnded_ = got == 0;
                stream_.next_in = input_.data();
                stream_.avail_in = got;
            }
            const size_t before = stream_.avail_out;
            const size_t inBefore = stream_.avail_in;
            const lzma_ret rc = lzma_code(&stream_, LZMA_RUN);
            // The data carried an end marker: this call returns what it wrote and later calls
            // return 0.
            if (rc == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            if (rc != LZMA_OK) {
                throw SwfError(rc == LZMA_MEM_ERROR ? "not enough memory for the LZMA decoder"
                                                    : "the LZMA-compressed data is damaged");
            }
            // Data without an end marker ends once the file is spent and a pass that had no input
            // made no output; without this check the loop would not end.
            if (inputEnded_ && stream_.avail_in == 0 && stream_.avail_out == before &&
                inBefore == 0) {
                ended_ = true; // input exhausted: the data ends here
                break;
            }
        }
        // The bytes written by this call.
        return n - stream_.avail_out;
    }

private:
    InputFile& file_;
    std::vector<uint8_t> input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool inputEnded_ = false;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<BodySource> makeBodySource(InputFile& file, Compression compression,
                                           uint64_t expectedSize, const Limits& limits) {
    // Each source reads from wherever the file stands; LzmaSource begins by reading its 9 bytes
    // from there.
    switch (compression) {
    case Compression::None:
        return std::make_unique<RawSource>(file);
    case Compression::Zlib:
        return std::make_unique<ZlibSource>(file);
    case Compression::Lzma:
        return std::make_unique<LzmaSource>(file, expectedSize, limits.lzmaDictionaryBytes);
    }
    // Reached only for a value outside Compression's cases.
    return nullptr;
}

} // namespace swf
