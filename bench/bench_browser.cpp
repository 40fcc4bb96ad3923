// The tree browser's work per key on a big tree: the key's action and the
// complete redraw of both windows, as the key loop does them, on a curses
// screen whose output goes to /dev/null. Beside it, as the peer, a bare
// ncurses repaint of a full screen of text of the same size, so that the
// figures can be read against what any full-screen program pays per key.
//
// Usage: bench_browser TREEFILE [START_PATH]
// Prints one line per operation: median and worst milliseconds per key, and
// the ratio of the median against the bare repaint.
#include "graphics/browser.h"
#include "graphics/browserkeys.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/navigation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median = 0;
    double worst = 0;
};

// Times `rounds` calls of work; median and worst per call.
Figures timeIt(int rounds, const std::function<void(int)>& work) {
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work(i);
        t.push_back(ms(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.back()};
}

BrowserState g_state;

// One pass of the key loop's body for key.
void loopKey(int key) {
    int old_line = tov_cwin.curNode->y;
    browserHandleKey(g_state, key);
    dataRefresh(old_line - tov_cwin.curNode->y, 0);
}

void keys(const char* s) {
    for (; *s; ++s) loopKey(static_cast<unsigned char>(*s));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_browser TREEFILE [START_PATH]\n");
        return 2;
    }
    auto t0 = Clock::now();
    dirnodePtr root = createRootNode();
    buildTreeFromFile(argv[1], root.get(), 0);
    sortTree(root.get());
    int graphics_mode = 0;
    setXYTree(root.get(), graphics_mode);
    double buildMs = ms(Clock::now() - t0);

    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) return 1;
    setenv("COLUMNS", "160", 1);
    setenv("LINES", "50", 1);
    SCREEN* screen = newterm("xterm", out, in);
    if (!screen) {
        std::fprintf(stderr, "bench_browser: cannot set up a curses screen for xterm\n");
        return 1;
    }
    TovCwin& w = tov_cwin;
    w.graphics_mode = graphics_mode;
    w.scrollHeight = LINES - 3;
    w.scrollWin = newwin(w.scrollHeight, COLS, 0, 0);
    w.inputWin = newwin(3, COLS, w.scrollHeight, 0);
    w.zoomStack = dirnodeNew(nullptr, nullptr, nullptr);
    std::string start = argc > 2 ? argv[2] : "/home/user25/Documents/5014/include";
    w.curNode = searchNodeForDir(start.data(), root.get(), nullptr);
    g_state.lastLine = getLastDescendant(root.get())->y;
    dataRefresh(0, 1);

    struct Row {
        const char* name;
        Figures f;
        double target;
    };
    std::vector<Row> rows;
    const int kRounds = 200;

    // The peer: a full screen of fresh text through ncurses.
    std::string text(static_cast<std::size_t>(COLS - 1), 'x');
    Figures bare = timeIt(kRounds, [&](int i) {
        werase(w.scrollWin);
        for (int r = 0; r < w.scrollHeight; ++r) {
            text[static_cast<std::size_t>(r % (COLS - 1))] = static_cast<char>('a' + (i + r) % 26);
            mvwaddstr(w.scrollWin, r, 0, text.c_str());
        }
        wrefresh(w.scrollWin);
    });

    dirnode* home = w.curNode;
    rows.push_back({"down 'j'", timeIt(kRounds, [](int) { loopKey('j'); }), 16});
    rows.push_back({"up 'k'", timeIt(kRounds, [](int) { loopKey('k'); }), 16});
    w.curNode = home;
    rows.push_back({"right 'l'", timeIt(kRounds, [](int) { loopKey('l'); }), 16});
    rows.push_back({"page forward 'f'/back 'b'",
                    timeIt(kRounds, [](int i) { loopKey(i % 2 ? 'b' : 'f'); }), 16});
    rows.push_back({"last dir 'g' / root '1'",
                    timeIt(kRounds, [](int i) { loopKey(i % 2 ? '1' : 'g'); }), 16});
    w.curNode = home;
    rows.push_back({"same name ' '", timeIt(kRounds, [](int) { loopKey(' '); }), 16});
    rows.push_back({"redraw (no move)", timeIt(kRounds, [](int) { loopKey('x'); }), 16});

    // A search step: one typed letter after "/" (a match soon after the
    // cursor), then a letter that matches nothing (a full cycle of the tree).
    w.curNode = home;
    rows.push_back({"search step (match)",
                    timeIt(20,
                           [](int) {
                               keys("/w");
                               loopKey(27);
                           }),
                    16});
    rows.push_back({"search step (no match)",
                    timeIt(5,
                           [](int) {
                               keys("/qqqzx");
                               loopKey(27);
                           }),
                    0});

    // Fold and unfold a node near the top: the whole tree is laid out again.
    std::string usr = "/usr";
    w.curNode = searchNodeForDir(usr.data(), root.get(), nullptr);
    rows.push_back(
        {"fold '-' / unfold '+'", timeIt(20, [](int i) { loopKey(i % 2 ? '+' : '-'); }), 100});
    rows.push_back({"compact toggle 'm'", timeIt(10, [](int) { loopKey('m'); }), 100});
    rows.push_back(
        {"zoom in 'z' / out 'Z'", timeIt(20, [](int i) { loopKey(i % 2 ? 'Z' : 'z'); }), 100});
    rows.push_back({"unfold all 'r'", timeIt(10, [](int) { loopKey('r'); }), 100});

    delwin(w.scrollWin);
    delwin(w.inputWin);
    endwin();
    delscreen(screen);

    std::printf("tree: %d lines laid out, built in %.0f ms; screen %dx%d\n", g_state.lastLine + 1,
                buildMs, COLS, LINES);
    std::printf("peer: bare ncurses repaint of a full screen: %.3f ms\n", bare.median);
    std::printf("%-28s %10s %10s %10s %8s\n", "key", "median ms", "worst ms", "x repaint",
                "target");
    bool ok = true;
    for (const Row& r : rows) {
        std::printf("%-28s %10.3f %10.3f %10.1f %8s\n", r.name, r.f.median, r.f.worst,
                    r.f.median / bare.median,
                    r.target > 0 ? (std::to_string(static_cast<int>(r.target)) + " ms").c_str()
                                 : "-");
        if (r.target > 0 && r.f.median > r.target) ok = false;
    }
    std::printf("%s\n", ok ? "all medians within their targets" : "SOME MEDIANS OVER TARGET");
    std::fflush(stdout);
    std::_Exit(0); // the tree is left to the end of the process, as in the tool
}
