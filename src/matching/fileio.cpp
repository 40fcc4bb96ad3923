/*
 * Opens, reads and closes the tool's text files, with failures printed on the error stream.
 * Reading modes go through open_regular, which lets only regular files pass, while other modes go
 * straight to fopen. Lines come either from a stdio stream through tov_getline or from
 * TreeFileReader, which fills a large block with read and hands out pointers into it. A line that
 * cannot stay in the block is rebuilt in a scratch buffer by take and completed by finish. A
 * TreeFileReader must be opened before next gives lines, and a read error ends its reading until
 * the next open.
 */
#include "matching/fileio.h"

#include "common/Error.h"
#include "common/visible.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// 1 MiB for each read. A line may still be longer than this: next then collects it in pieces.
constexpr std::size_t kBlockSize = 1 << 20;

// True for "r", "rb" and "r+" alike; a null mode counts as not reading.
bool reading(const char* mode) {
    return mode && mode[0] == 'r';
}

void report_read(const char* path, int quiet, int err) {
    if (!quiet)
        print_error("Unable to read file %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
}

void report_not_regular(const char* path, int quiet) {
    if (!quiet)
        print_error("Unable to read file %s: Not a regular file.\n",
                    shownName(stderr, path).c_str());
}

// Opens an existing regular file for reading (or reading and writing). The
// file is opened non-blocking and checked again through the descriptor, so a
// FIFO or device put in its place never blocks the open or the reads.
int open_regular(const char* path, bool write_too, int quiet) {
    // Checked by name first, so that a device or FIFO is normally not opened at all; even an open
    // can have effects there.
    struct stat st;
    if (::stat(path, &st) != 0) {
        report_read(path, quiet, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        report_not_regular(path, quiet);
        return -1;
    }
    int fd = ::open(path, (write_too ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        report_read(path, quiet, errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved at once, because close may change errno.
        int err = errno;
        ::close(fd);
        // When fstat itself failed, st still holds the regular mode from the stat above, so this
        // picks the system error; otherwise st describes the opened file, which is of another
        // kind.
        if (S_ISREG(st.st_mode))
            report_read(path, quiet, err);
        else
            report_not_regular(path, quiet);
        return -1;
    }
    // Non-blocking mode was only needed for the open; the caller gets an ordinary blocking
    // descriptor.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Compares the first n bytes with the three marks and gives the length to skip in consumed, 0 for
// none. The checks on n keep short files in bounds: a file of just EF BB has no mark and both
// bytes stay text.
int mark_kind(const unsigned char* b, std::size_t n, std::size_t* consumed) {
    *consumed = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        *consumed = 2;
        return BOM_UTF16LE;
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        *consumed = 2;
        return BOM_UTF16BE;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        *consumed = 3;
        return BOM_UTF8;
    }
    return BOM_NONE;
}

// The first LF in [p, end), or null.
char* find_lf(char* p, char* end) {
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    auto at = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    for (; end - p >= 32; p += 32) {
        // Bit i of the mask stands for p[i], the second vector filling bits 16 to 31. With the
        // first LF at p[20] it is byte 4 of that vector, so bit 20 is the lowest one set and the
        // result is p + 20.
        __m128i a = _mm_cmpeq_epi8(at(p), lf);
        __m128i b = _mm_cmpeq_epi8(at(p + 16), lf);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                    static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
        if (mask) return p + __builtin_ctz(mask);
    }
#endif
    // Takes the last bytes, fewer than 32 after the vector loop, or the whole range without SSE2.
    return static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

void report_too_long(const char* path, int line_number, int size, long dropped) {
    print_error("line too long in %s ( > %d). The treefile could be corrupt, else fix by "
                "increasing TOV_MAXPATH in source code.\n",
                "tov_getline()", size - 1);
    print_error("file: %s, line: %d,", shownName(stderr, path).c_str(), line_number);
    std::fprintf(stderr, " length: %ld\n", static_cast<long>(size) + dropped);
}

} // namespace

std::FILE* tov_fopen(const char* path, const char* mode, int quiet) {
    if (!path || !mode) return nullptr;
    if (reading(mode)) {
        int fd = open_regular(path, std::strchr(mode, '+') != nullptr, quiet);
        if (fd < 0) return nullptr;
        // On success the stream owns the descriptor, and fclose closes it; on failure it is still
        // ours to close.
        std::FILE* stream = ::fdopen(fd, mode);
        if (!stream) {
            int err = errno;
            ::close(fd);
            report_read(path, quiet, err);
        }
        return stream;
    }
    std::FILE* stream = std::fopen(path, mode);
    if (!stream && !quiet)
        print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(errno));
    return stream;
}

std::FILE* tov_fopen_bom(const char* path, const char* mode, int quiet, int* bom_kind) {
    // Set before anything can fail, so writing modes and failed opens also leave BOM_NONE.
    if (bom_kind) *bom_kind = BOM_NONE;
    std::FILE* stream = tov_fopen(path, mode, quiet);
    if (!stream || !reading(mode)) return stream;

    // Look at up to three bytes, then seek to the first byte after the mark
    // (the start of the file when there is none).
    unsigned char b[3];
    std::size_t n = 0;
    while (n < 3) {
        int c = std::getc(stream);
        if (c == EOF) break;
        b[n++] = static_cast<unsigned char>(c);
    }
    std::size_t consumed = 0;
    int kind = mark_kind(b, n, &consumed);
    // getc gives EOF for a read error too, hence ferror. The seek puts back what is not part of
    // the mark: after FF FE 41, three bytes were read but two are consumed, so the next read gives
    // 41.
    if (std::ferror(stream) || std::fseek(stream, static_cast<long>(consumed), SEEK_SET) != 0) {
        // Must come before the close, which could replace the errno that is printed.
        tov_read_error(path);
        tov_fclose(stream, path, "r");
        return nullptr;
    }
    if (bom_kind) *bom_kind = kind;
    return stream;
}

int tov_fclose(std::FILE* stream, const char* path, const char* mode) {
    if (!stream) return 0;
    // fclose writes out what is still buffered, so a full disk may show up only here. The stream
    // is gone even when this fails.
    int r = std::fclose(stream);
    if (r != 0) {
        int err = errno;
        if (mode && mode[0] == 'w')
            print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                        std::strerror(err));
        else
            print_error("Unable to close file %s: %s\n", shownName(stderr, path).c_str(),
                        std::strerror(err));
    }
    return r;
}

// Prints the current errno, so call it right after the failing operation.
void tov_read_error(const char* path) {
    print_error("Unable to read file %s: %s\n", shownName(stderr, path).c_str(),
                std::strerror(errno));
}

int tov_fprintf(std::FILE* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = std::vfprintf(stream, format, ap);
    va_end(ap);
    if (r < 0) print_error("%s\n", std::strerror(errno));
    return r;
}

int tov_getline(char* buffer, int size, std::FILE* stream, const char* path, int* line_number) {
    return tov_getline(buffer, size, stream, path, line_number, nullptr);
}

// Gives 0 for an empty line as well as at the end of the file; the caller has to ask the stream
// which it was. A null stream gives an empty string.
int tov_getline(char* buffer, int size, std::FILE* stream, const char* path, int* line_number,
                int* was_cut) {
    if (was_cut) *was_cut = 0;
    if (!buffer || size <= 0) return 0;
    int count = 0;
    int c = EOF;
    if (stream) {
        ::flockfile(stream);
        // The stream is locked once for the line, which allows the cheaper unlocked reads.
        while ((c = getc_unlocked(stream)) != EOF && c != '\n') {
            if (c == '\r') continue;
            if (count < size - 1) {
                buffer[count++] = static_cast<char>(c);
                continue;
            }
            // Starts at 1 for c, which is already read but did not fit. With size 10 and 14
            // characters, 9 are stored and 5 dropped. The rest is read away so that the next call
            // starts on a new line.
            long dropped = 1;
            while ((c = getc_unlocked(stream)) != EOF && c != '\n') ++dropped;
            ::funlockfile(stream);
            // The lock is released during the report and taken again before the break, so that the
            // unlock after the loop stays paired.
            buffer[count] = '\0';
            report_too_long(path, line_number ? *line_number : 0, size, dropped);
            if (was_cut) *was_cut = 1;
            ::flockfile(stream);
            break;
        }
        ::funlockfile(stream);
    }
    buffer[count] = '\0';
    if (c == EOF && stream && std::ferror(stream)) tov_read_error(path);
    return count;
}

int read_treefile_line(char* buffer, std::FILE* stream, const char* path, int* line_number) {
    return tov_getline(buffer, static_cast<int>(TOV_MAXPATH), stream, path, line_number);
}

int read_treefile_line(pathbuf& buffer, std::FILE* stream, const char* path, int* line_number) {
    return read_treefile_line(buffer.data(), stream, path, line_number);
}

// ---------------------------------------------------------------------------
// TreeFileReader

TreeFileReader::TreeFileReader() = default;

TreeFileReader::~TreeFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool TreeFileReader::open(const char* path, int quiet, int* bom_kind) {
    if (bom_kind) *bom_kind = BOM_NONE;
    // A reader can be opened again: the old file is closed and all line state reset, while the
    // block is kept for reuse.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    error_ = 0;
    line_number_ = 1;
    cut_line_ = 0;
    eof_ = false;
    pos_ = end_ = 0;
    partial_ = too_long_ = false;
    has_cr_ = has_nul_ = false;
    stored_ = 0;
    dropped_ = 0;
    if (!path) return false;
    path_.assign(path);
    fd_ = open_regular(path, false, quiet);
    if (fd_ < 0) return false;
    if (!block_) {
        // The extra byte lies beyond what fill reads, so a terminator at end_ stays in bounds.
        block_.reset(new (std::nothrow) char[kBlockSize + 1]);
        if (!block_) malloc_error("textNewSize(size)");
    }
    // A read may give fewer bytes than asked for, so go on until a mark can be recognized or the
    // file ends.
    while (end_ < 3 && !eof_)
        if (!fill()) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
    std::size_t consumed = 0;
    int kind = mark_kind(reinterpret_cast<const unsigned char*>(block_.get()), end_, &consumed);
    pos_ = consumed;
    if (bom_kind) *bom_kind = kind;
    return true;
}

// Reads more bytes behind end_; false (reported) on a read error.
bool TreeFileReader::fill() {
    for (;;) {
        // The callers leave room in the block: a request for 0 bytes would return 0 and pass for
        // the end of the file.
        ssize_t r = ::read(fd_, block_.get() + end_, kBlockSize - end_);
        if (r > 0) {
            const char* fresh = block_.get() + end_;
            // Once set it stays set until the next open. While no CR was seen, next and finish
            // skip the search in each line.
            if (!has_cr_)
                has_cr_ = std::memchr(fresh, '\r', static_cast<std::size_t>(r)) != nullptr;
            if (!has_nul_)
                has_nul_ = std::memchr(fresh, '\0', static_cast<std::size_t>(r)) != nullptr;
            end_ += static_cast<std::size_t>(r);
            return true;
        }
        if (r == 0) {
            eof_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        error_ = 1;
        tov_read_error(path_.c_str());
        return false;
    }
}

// Adds a piece of the current line to the scratch buffer: CRs are dropped,
// and characters past TOV_MAXPATH - 1 are counted (CRs included) for the
// too-long report.
void TreeFileReader::take(const char* begin, const char* end) {
    constexpr int limit = static_cast<int>(TOV_MAXPATH) - 1;
    for (const char* p = begin; p < end; ++p) {
        if (too_long_) {
            // Later pieces of a line already too long are only counted, not stored.
            dropped_ += end - p;
            return;
        }
        if (*p == '\r') continue;
        if (stored_ < limit) {
            scratch_[stored_++] = *p;
        } else {
            too_long_ = true;
            dropped_ = end - p;
            return;
        }
    }
}

// Completes the line that ends at end (exclusive) and points *line at it.
// in_block: the whole line lies in the block and nothing was taken for it yet.
int TreeFileReader::finish(char* begin, char* end, bool in_block, char** line) {
    // Counted up before the report, so number is the line being finished; last_was_cut relies on
    // this when it compares with line_number_ - 1.
    int number = line_number_++;
    std::size_t len = static_cast<std::size_t>(end - begin);
    if (in_block && len < TOV_MAXPATH && !(has_cr_ && std::memchr(begin, '\r', len))) {
        // The common case: terminate the line in place.
        *end = '\0';
        *line = begin;
        return static_cast<int>(len);
    }
    take(begin, end);
    scratch_[stored_] = '\0';
    *line = scratch_;
    int count = stored_;
    if (too_long_) {
        report_too_long(path_.c_str(), number, static_cast<int>(TOV_MAXPATH), dropped_);
        cut_line_ = number;
    }
    // Only the counters are reset; the text in scratch_ stays valid for the caller until the next
    // line is taken.
    stored_ = 0;
    dropped_ = 0;
    too_long_ = false;
    partial_ = false;
    return count;
}

int TreeFileReader::next(char** line) {
    if (fd_ < 0 || error_) return -1;
    if (!partial_) {
        // The common case, a short line without CR that lies in the block:
        // terminated in place.
        char* block = block_.get();
        char* begin = block + pos_;
        char* nl = find_lf(begin, block + end_);
        // Without an LF the length is set to the limit, which fails the test below and leaves the
        // line to the loop.
        std::size_t len = nl ? static_cast<std::size_t>(nl - begin) : TOV_MAXPATH;
        if (len < TOV_MAXPATH && !(has_cr_ && std::memchr(begin, '\r', len))) {
            ++line_number_;
            pos_ = static_cast<std::size_t>(nl + 1 - block);
            *nl = '\0';
            *line = begin;
            return static_cast<int>(len);
        }
    }
    for (;;) {
        char* block = block_.get();
        char* begin = block + pos_;
        char* end = block + end_;
        if (char* nl = find_lf(begin, end)) {
            pos_ = static_cast<std::size_t>(nl + 1 - block);
            return finish(begin, nl, !partial_, line);
        }
        if (eof_) {
            // With partial_ set there is still a line to give, even if no bytes follow: a file of
            // exactly one full block without LF ends this way.
            if (begin == end && !partial_) return -1;
            pos_ = end_;
            return finish(begin, end, !partial_, line);
        }
        if (partial_ || (pos_ == 0 && end_ == kBlockSize)) {
            // No LF in a full block: keep what the line needs and read on.
            take(begin, end);
            partial_ = true;
            pos_ = end_ = 0;
        } else if (pos_ > 0) {
            // Moves the unfinished line to the front, so that the rest can be read behind it and
            // the line may still be given in place.
            std::memmove(block, begin, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        // There is room in each case: the block was emptied, shifted by at least one byte, or not
        // yet full.
        if (!fill()) return -1;
    }
}

int TreeFileReader::close() {
    if (fd_ < 0) return 0;
    int r = ::close(fd_);
    // Cleared even when close failed, so the destructor does not close the number again.
    fd_ = -1;
    if (r != 0)
        print_error("Unable to close file %s: %s\n", shownName(stderr, path_.view()).c_str(),
                    std::strerror(errno));
    return r;
}
