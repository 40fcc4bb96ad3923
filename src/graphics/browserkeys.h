// The tree browser's key handling, free of terminal code: which key does
// what in which mode, the search text, line jumps, the help pages and the
// path a selection gives. The terminal side (browser.cpp) reads keys, hands
// them to browserHandleKey and does what the returned step asks for.
#pragma once

#include <span>

struct dirnode;

// The curses key codes the browser knows (the values <curses.h> gives them;
// browser.cpp checks that they agree).
namespace browserkey {
inline constexpr int DOWN = 0402;
inline constexpr int UP = 0403;
inline constexpr int LEFT = 0404;
inline constexpr int RIGHT = 0405;
inline constexpr int HOME = 0406;
inline constexpr int BACKSPACE = 0407;
constexpr int F(int n) {
    return 0410 + n;
}
inline constexpr int DC = 0512;
inline constexpr int NPAGE = 0522;
inline constexpr int PPAGE = 0523;
inline constexpr int ENTER = 0527;
inline constexpr int A1 = 0534;
inline constexpr int A3 = 0535;
inline constexpr int C1 = 0537;
inline constexpr int C3 = 0540;
inline constexpr int END = 0550;
} // namespace browserkey

enum class BrowserAction {
    None,
    Left,
    Right,
    Down,
    Up,
    SameNameForward,
    SameNameBackward,
    LineBegin,
    LineEnd,
    Root,
    LastDir,
    PageForward,
    PageBackward,
    HalfPageUp,
    HalfPageDown,
    ToggleAltNav,
    ToggleCenter,
    ToggleAscii,
    ToggleCompact,
    Quit,
    StartSearch,
    RepeatSearch,
    Help,
    ZoomIn,
    ZoomOut,
    Condense,
    CondenseSubdirs,
    FoldLevels,
    UnfoldLevels,
    UnfoldAll,
    Fold,
    Unfold,
    Select,
    Escape,
    SearchBackspace,
    Redraw,
};

struct NavBinding {
    BrowserAction action = BrowserAction::None;
    bool endsStep = false; // the common table is not consulted afterwards
};
// The navigation-mode meaning of key (None for keys it does not know).
NavBinding navigationKey(int key);
// The meaning of key in the table shared by both modes.
BrowserAction commonKey(int key);

// What the terminal side does after a key.
enum class BrowserStep {
    Continue, // redraw and read the next key
    Select,   // Enter: the loop ends with the cursor node
    Abort,    // the loop ends without a result
    Help,     // show the help pages, then redraw
    Redraw,   // rebuild the windows (ioResize), then redraw
    Lost,     // the cursor node is gone: end with the error message
};

// The values one browser run keeps besides tov_cwin.
struct BrowserState {
    int searchLength = 0; // characters in tov_cwin.searchText, '/' or '?' included
    int lastLine = 0;     // line of the last node as laid out now
    int ignoreCase = 0;
    int ignoreDiacritics = 0;
};

// Handles one key on tov_cwin (cursor, mode, search text, display bits,
// zoom records) and the tree; gives what the terminal side must do next.
BrowserStep browserHandleKey(BrowserState& state, int key);

// Lays the tree of node out again from its top; gives the new last line.
int browserRelayout(dirnode* node);

// The line a jump goes to from line y (Left unused; for the page, half-page,
// line-begin and the compact alternative up/down moves).
int browserJumpLine(BrowserAction jump, int y, int last_line, int height);

// The path selecting node gives: the zoom records' paths and the node's own
// path joined and normalised, the '/' in front of a drive prefix dropped when
// use_HOME is set. Null when that path is longer than 1023 characters (it is
// then not returned cut short). A module buffer (that of getZoomStackPath),
// overwritten by the next call.
char* browserResultPath(dirnode* zoomStack, const dirnode* node, int use_HOME);

// One page of the help: its rows from row 0 on, and where "Press any key." goes.
struct HelpPage {
    std::span<const char* const> lines;
    int pressRow;
};
std::span<const HelpPage> browserHelpPages();
// The least tree-window height that shows the help pages.
inline constexpr int HELP_MIN_HEIGHT = 22;
inline constexpr char HELP_TOO_SMALL[] = "Screenheight must be > 21 for help.";
inline constexpr char HELP_PRESS_KEY[] = "Press any key.";
