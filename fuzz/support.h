// Helpers shared by the fuzz targets: splitting one input into fields, and a
// scratch directory of the process for the surfaces that read real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Reads an input front to back. Fields are separated by a NUL byte; flags are
// single bytes taken from the front.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}
    // One byte (0 when the input is used up).
    unsigned byte();
    // The text up to the next NUL (the NUL is consumed), or everything left.
    std::string field();
    // Everything left.
    std::string rest();
    bool empty() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// A directory of this process, removed with everything in it at exit.
const std::string& scratchDir();
// Writes content to a file named name in the scratch directory; gives its path.
std::string scratchFile(const std::string& name, std::string_view content);
// Removes a file of the scratch directory (ignoring errors).
void removeScratch(const std::string& name);

// Splits at LF (a final LF adds no empty line).
std::vector<std::string> splitLines(std::string_view s);

} // namespace fuzz

// Aborts with the message when cond is false: an invariant of the tool broke.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) ::fuzz::checkFailed(#cond, __FILE__, __LINE__);                               \
    } while (0)

namespace fuzz {
[[noreturn]] void checkFailed(const char* what, const char* file, int line);
}
