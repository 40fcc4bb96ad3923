// Guarded file helpers and the line reader of the tool's text files.
//
// Tree-data files hold one path per line (LF ends a line, a CR anywhere is
// dropped, the last line may lack its LF); a line keeps at most size - 1
// characters and a longer one is reported and cut.
#pragma once

#include "common/Text.h"

#include <cstdio>
#include <memory>

// Byte-order-mark kinds found by tov_fopen_bom.
inline constexpr int BOM_NONE = 0;
inline constexpr int BOM_UTF16LE = 1; // FF FE
inline constexpr int BOM_UTF16BE = 2; // FE FF
inline constexpr int BOM_UTF8 = 3;    // EF BB BF

// Opens path with mode. A mode beginning with 'r' requires an existing regular
// file (a FIFO or a directory is refused without blocking). Failures are
// reported unless quiet is 1; the result is then null.
std::FILE* tov_fopen(const char* path, const char* mode, int quiet);
// tov_fopen, and for reading modes the byte-order mark at the start is
// detected: UTF-8 and UTF-16 marks are consumed, anything else is left for
// the reader. The kind (BOM_*) goes through bom_kind (may be null).
std::FILE* tov_fopen_bom(const char* path, const char* mode, int quiet, int* bom_kind);
// Closes the stream and reports a failure ("write" for a mode beginning with
// 'w', "close" otherwise). Gives fclose's result; a null stream gives 0.
int tov_fclose(std::FILE* stream, const char* path, const char* mode);
// "Unable to read file <path>: <system error>".
void tov_read_error(const char* path);
// fprintf that reports a negative result with the system's error text.
[[gnu::format(printf, 2, 3)]] int tov_fprintf(std::FILE* stream, const char* format, ...);
// Reads one line into buffer (at most size - 1 characters, always
// terminated) and gives the number of characters stored. line_number is the
// caller's line counter, read only for the too-long report.
int tov_getline(char* buffer, int size, std::FILE* stream, const char* path, int* line_number);
// The same; *was_cut tells whether the line was too long and got cut.
int tov_getline(char* buffer, int size, std::FILE* stream, const char* path, int* line_number,
                int* was_cut);
// tov_getline with a TOV_MAXPATH-byte buffer.
int read_treefile_line(char* buffer, std::FILE* stream, const char* path, int* line_number);
int read_treefile_line(pathbuf& buffer, std::FILE* stream, const char* path, int* line_number);

// Reads a tree-data file in large blocks, line by line, with exactly the rules
// and messages of tov_fopen_bom(path, "rb", ...) and tov_getline(size
// TOV_MAXPATH). Meant for whole-file passes over big files.
class TreeFileReader {
  public:
    TreeFileReader();
    ~TreeFileReader();
    TreeFileReader(const TreeFileReader&) = delete;
    TreeFileReader& operator=(const TreeFileReader&) = delete;

    // Opens path (messages as tov_fopen unless quiet); the mark kind goes
    // through bom_kind (may be null). False when the file cannot be read.
    bool open(const char* path, int quiet, int* bom_kind);
    // The next line, NUL-terminated, in a buffer of the reader that the next
    // call overwrites (the caller may change its bytes). Gives its length, or
    // -1 at the end of the file or after a read error (reported here).
    int next(char** line);
    // 1 after a read error.
    int error() const { return error_; }
    // 0 when no line of the file read so far holds a NUL byte (a line's
    // length is then also its string length).
    int may_hold_nul() const { return has_nul_; }
    // 1 when the line that the last call gave was too long and got cut: a
    // cut path may name another directory, so callers that act on paths
    // skip it.
    int last_was_cut() const { return cut_line_ == line_number_ - 1; }
    // The number of the line that the next call reads (starts at 1).
    int line_number() const { return line_number_; }
    // Closes, reporting a failed close; 0 on success. The destructor closes
    // silently.
    int close();

  private:
    bool fill();
    int finish(char* begin, char* end, bool in_block, char** line);
    void take(const char* begin, const char* end);

    int fd_ = -1;
    int error_ = 0;
    int line_number_ = 1;
    int cut_line_ = 0;
    bool eof_ = false;
    pathbuf path_;
    std::unique_ptr<char[]> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    // A line that needs rewriting (CR, too long, or split across blocks).
    char scratch_[TOV_MAXPATH];
    int stored_ = 0;
    long dropped_ = 0;
    bool too_long_ = false;
    bool partial_ = false;
    bool has_cr_ = false;
    bool has_nul_ = false;
};
