// The status line of a long disk scan: how many directories were found so far
// and which one is being read, on a single self-erasing line of standard
// error. It appears only when standard error is a terminal; otherwise nothing
// at all is written, so redirected output stays exactly as it always was.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class ScanProgress {
  public:
    using clock = std::chrono::steady_clock;
    // The shortest time between two redraws (at most ten a second).
    static constexpr std::chrono::milliseconds interval{100};

    // Reports on standard error when it is a terminal; otherwise every call
    // does nothing. While it lives it is the scan's active report (see
    // scanProgressStep), unless another one already is.
    ScanProgress();
    // Reports on the descriptor fd as on a terminal of the given width
    // (columns <= 0: ask the terminal), whatever fd is.
    ScanProgress(int fd, int columns);
    // finish().
    ~ScanProgress();
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    // One more directory: counts it and redraws when the last redraw is at
    // least `interval` old (the first one is drawn at once).
    void step(const char* dir);
    void step(const char* dir, clock::time_point now);
    // Erases the line for now (a message is about to be printed); the next
    // redraw brings it back.
    void clear();
    // Erases the line; later steps are counted but not shown.
    void finish();

    bool shown() const { return drawnWidth_ > 0; }
    unsigned long count() const { return count_; }

    // The status text for count directories while dir is read, at most
    // columns - 1 screen columns wide (the last column stays empty so that
    // the terminal never wraps). A long directory keeps its end, after "...".
    // Bytes that are not printable characters of the locale show as '?'.
    static std::string formatLine(unsigned long count, std::string_view dir, int columns);

  private:
    void draw(const char* dir);
    void emit(const std::string& s) const;
    int width() const;

    int fd_ = -1; // -1: inactive
    int columns_ = 0;
    unsigned long count_ = 0;
    int drawnWidth_ = 0;
    bool drawnOnce_ = false;
    clock::time_point last_{};
};

// Advances the active scan report, if there is one, by one directory.
void scanProgressStep(const char* dir);
// Erases the active scan report's line before a message, if it is shown.
void scanProgressClear();
