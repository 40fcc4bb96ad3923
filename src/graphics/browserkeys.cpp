// Key handling, zoom records and folding of the tree browser. Nothing here
// touches the terminal; the zoom and fold operations are declared in
// browser.h, the rest in browserkeys.h.
#include "graphics/browserkeys.h"

#include "common/Text.h"
#include "common/wfixpath.h"
#include "graphics/browser.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using A = BrowserAction;

// Keeps the low five bits, which is the code a terminal sends for CTRL with that letter: ctrl('L')
// is 0x4c & 0x1f = 12. As a constexpr it can stand in the case labels of commonKey.
constexpr int ctrl(char c) {
    return c & 0x1f;
}

text zoomPathBuffer;

char* zoomBuffer() {
    if (!zoomPathBuffer) zoomPathBuffer = textNewSize(TOV_MAXPATH);
    return zoomPathBuffer.get();
}

// The zoom records' paths joined with "/", without any length limit.
std::string joinedZoomPath(const dirnode* stack) {
    // Built apart from the module buffer, so that browserResultPath knows the real length before
    // it decides whether the path fits. A zoom on /a/b and then on /c below it gives /a/b//c,
    // which is not normalised yet.
    std::string joined;
    if (!stack) return joined;
    for (std::size_t i = 0; i < stack->subdirs.size(); ++i) {
        if (i > 0) joined += '/';
        if (const char* name = dirnodeGetName(stack->subdirs[i].get())) joined += name;
    }
    return joined;
}

// Climbs the parent links. pushZoom clears the parent of a zoomed node, so the climb ends at the
// top of the shown tree and not at the root of the whole one.
dirnode* topOf(dirnode* node) {
    return endOfRecursionOfDirnodeParent(node);
}

// Reads y of the last node, so the tree must have been laid out since its last change.
int lastLineOf(dirnode* node) {
    dirnode* last = getLastDescendant(node);
    return last ? last->y : 0;
}

// Moves the cursor to what the search gives. The first character of searchText holds the
// direction, '/' for forward and otherwise backward; the pattern starts behind it.
void searchStep(BrowserState& state) {
    TovCwin& w = tov_cwin;
    const char* pattern = w.searchText + 1;
    if (w.searchText[0] == '/')
        w.curNode = findDirInCicle(pattern, w.curNode, 0, state.ignoreCase, state.ignoreDiacritics);
    else
        w.curNode =
            findDirInCiclePrev(pattern, w.curNode, 0, state.ignoreCase, state.ignoreDiacritics);
}

void searchAddKey(BrowserState& state, int key) {
    TovCwin& w = tov_cwin;
    // The last key accepted finds a length of 254, goes to index 254 and puts the NUL at index
    // 255, so searchText must hold 256 bytes. Later keys are dropped without a new search.
    if (state.searchLength > 254) return;
    w.searchText[state.searchLength++] = static_cast<char>(key % 256);
    w.searchText[state.searchLength] = '\0';
    searchStep(state);
}

// Takes back one character without searching again, so the cursor stays. At length 1 just the
// direction character is left: search mode ends and the length remains 1. At length 0 nothing
// happens.
void searchBackspace(BrowserState& state) {
    TovCwin& w = tov_cwin;
    if (state.searchLength == 1) {
        w.mode = 0;
    } else if (state.searchLength > 1) {
        w.searchText[--state.searchLength] = '\0';
    }
}

void jumpTo(BrowserAction jump, const BrowserState& state) {
    TovCwin& w = tov_cwin;
    int line = browserJumpLine(jump, dirnodeGetY(w.curNode), state.lastLine, w.scrollHeight);
    w.curNode = getAnyNodeInLevel(w.curNode, line);
}

bool compactAltNav() {
    int g = tov_cwin.graphics_mode;
    return (g & GRAPH_COMPACT) && (g & GRAPH_ALT_NAV);
}

// Lets the fold commands work on a whole level, since the parent covers the cursor node and its
// siblings. The shown top has no parent and stands for itself.
dirnode* parentOrSelf(dirnode* node) {
    dirnode* parent = dirnodeGetParent(node);
    return parent ? parent : node;
}

// Performs one action; gives the step it asks for.
BrowserStep perform(BrowserAction action, int key, BrowserState& state) {
    TovCwin& w = tov_cwin;
    // A reference to the shared cursor, so each assignment below moves it directly. If it ends up
    // null, browserHandleKey turns Continue into Lost.
    dirnode*& cur = w.curNode;
    const int ic = state.ignoreCase;
    const int id = state.ignoreDiacritics;
    switch (action) {
    case A::None:
        break;
    case A::Left:
        cur = getNodeCursLeft(cur, &state.lastLine);
        break;
    case A::Right:
        // The node is opened and laid out before the move, so getNodeCursRight starts from an
        // unfolded node with current coordinates.
        if (dirnodeFold(cur) && dirnodeHasSubdirs(cur)) setFoldRelayout(cur, 0, &state.lastLine);
        cur = getNodeCursRight(cur, w.graphics_mode);
        break;
    case A::Down:
        if (compactAltNav())
            jumpTo(A::Down, state);
        else
            cur = getNodeCursDownNatural(cur, w.graphics_mode);
        break;
    case A::Up:
        if (compactAltNav())
            jumpTo(A::Up, state);
        else
            cur = getNodeCursUpNatural(cur, w.graphics_mode);
        break;
    case A::SameNameForward:
        if (cur) cur = findDirInCicle(dirnodeGetName(cur), cur, 1, ic, id);
        break;
    case A::SameNameBackward:
        if (cur) cur = findDirInCiclePrev(dirnodeGetName(cur), cur, 1, ic, id);
        break;
    // LineBegin belongs here because browserJumpLine gives its line back unchanged, which leaves
    // the choice of a node on that line to getAnyNodeInLevel.
    case A::LineBegin:
    case A::PageForward:
    case A::PageBackward:
    case A::HalfPageUp:
    case A::HalfPageDown:
        jumpTo(action, state);
        break;
    case A::LineEnd:
        cur = getLastNodeInSameLevel(cur);
        break;
    case A::Root:
        cur = topOf(cur);
        break;
    case A::LastDir:
        cur = getLastDescendant(cur);
        break;
    case A::ToggleAltNav:
        w.graphics_mode ^= GRAPH_ALT_NAV;
        break;
    case A::ToggleCenter:
        w.graphics_mode ^= GRAPH_CENTER;
        break;
    case A::ToggleAscii:
        w.graphics_mode ^= GRAPH_ASCII;
        // Column widths depend on the character set just when the CJK bit is set: layout then adds
        // 8 or 7 columns for line drawing against 5 or 4 for ASCII. Without that bit the
        // coordinates remain right.
        if (w.graphics_mode & GRAPH_CJK) state.lastLine = browserRelayout(cur);
        break;
    case A::ToggleCompact:
        w.graphics_mode ^= GRAPH_COMPACT;
        state.lastLine = browserRelayout(cur);
        break;
    case A::Quit:
        return BrowserStep::Abort;
    case A::StartSearch:
        w.mode = 1;
        w.searchText[0] = static_cast<char>(key);
        w.searchText[1] = '\0';
        state.searchLength = 1;
        break;
    case A::RepeatSearch:
        if (state.searchLength > 1) searchStep(state);
        break;
    case A::Help:
        return BrowserStep::Help;
    case A::ZoomIn:
        // The result is not needed: the cursor node itself becomes the top and stays the cursor.
        pushZoom(w.zoomStack.get(), cur, &state.lastLine);
        break;
    case A::ZoomOut:
        popZoom(w.zoomStack.get(), cur, &state.lastLine);
        break;
    case A::Condense:
        condense(cur, &state.lastLine);
        break;
    case A::CondenseSubdirs:
        condenseSubdirs(cur, &state.lastLine);
        break;
    case A::FoldLevels:
        // setFold_sub folds below the parent and then opens the parent again, so the cursor node
        // and its siblings stay visible while what lies below them is hidden.
        setFold_sub(parentOrSelf(cur), 1, &state.lastLine);
        break;
    case A::UnfoldLevels:
        setFold_sub(parentOrSelf(cur), 0, &state.lastLine);
        break;
    case A::UnfoldAll:
        setFold_all(cur, 0, &state.lastLine);
        break;
    case A::Fold:
        if (dirnodeHasSubdirs(cur)) setFoldRelayout(cur, 1, &state.lastLine);
        break;
    case A::Unfold:
        if (dirnodeHasSubdirs(cur)) setFoldRelayout(cur, 0, &state.lastLine);
        break;
    case A::Select:
        return BrowserStep::Select;
    case A::Escape:
        // In search mode the key just leaves that mode. The text and its length are kept, so
        // RepeatSearch can still use them; a second press aborts.
        if (w.mode == 1) {
            w.mode = 0;
            break;
        }
        return BrowserStep::Abort;
    case A::SearchBackspace:
        searchBackspace(state);
        break;
    case A::Redraw:
        return BrowserStep::Redraw;
    }
    return BrowserStep::Continue;
}

constexpr std::array page1{
    "NAVIGATION MODE (1/2):",
    "h or <Left>       go left",
    "j or <Down>       go down",
    "k or <Up>         go up",
    "l or <Right>      go right",
    "* or v or <Space> go forward to dir with same name",
    "# or p or <BS>    go backward to dir with same name",
    "^ or a            go to beginning of line",
    "$ or e            go to end of line",
    "1                 go to root dir",
    "g or G            go to last dir",
    "f                 go page forward",
    "b                 go page backward",
    "u                 go half page up",
    "d                 go half page down",
};
constexpr std::array page2{
    "NAVIGATION MODE (2/2):",
    "A                 switch alternative tree navigation on/off",
    "t                 switch centered mode on/off",
    "T                 toggle between line drawing and ASCII characters",
    "m                 toggle between compact and wide tree",
    "<Esc> or q        abort",
    "/                 search forward",
    "?                 search backward",
    "n                 repeat last / or ? search",
    "CTRL-l or F5      redraw screen",
    "<Enter>           select directory",
};
constexpr std::array page3{
    "SEARCH MODE with wildcard and subdir support:",
    "<Left>            go left",
    "<Down>            go down",
    "<Up>              go up",
    "<Right>           go right",
    "CTRL-v            go forward to dir with same name",
    "CTRL-p            go backward to dir with same name",
    "CTRL-a            go to beginning of line",
    "CTRL-e            go to end of line",
    "CTRL-g            go to last dir",
    "CTRL-f            go page forward",
    "CTRL-b            go page backward",
    "CTRL-u            go half page up",
    "CTRL-d            go half page down",
    "<Esc> or CTRL-x   abort SEARCH MODE",
    "CTRL-n            repeat last / or ? search",
    "<Enter>           select directory",
};
constexpr std::array page4{
    "ZOOMING:",
    "z or i or CTRL-i  zoom in",
    "Z or o or CTRL-o  zoom out",
    "c                 condense: fold current level",
    "C                 condense: fold subdir level",
    "w                 condense: fold current and subdir levels",
    "y or CTRL-y       uncondense: unfold current and subdir levels",
    "r or CTRL-r       uncondense: unfold all directories",
    "-                 fold directory",
    "+ or =            unfold directory",
    "l or <Right>      unfold and go right",
};
// Page 1 has 15 rows, 0 to 14, so 16 leaves row 15 blank above the prompt. Pages 2 and 3 leave one
// blank row as well; page 4 has 11 rows and puts the prompt right below them. A row added to a
// page needs its pressRow raised here.
const std::array<HelpPage, 4> helpPages{{
    {page1, 16},
    {page2, 12},
    {page3, 18},
    {page4, 11},
}};

} // namespace

// Keys bound with false go on to the common table. For the printable ones this changes nothing, as
// that table has no entry for them; backspace (8 or the curses code) has one and so performs
// SearchBackspace too.
NavBinding navigationKey(int key) {
    switch (key) {
    case 'h':
    case ',':
        return {A::Left, false};
    case 'l':
    case '.':
        return {A::Right, false};
    case 'j':
        return {A::Down, true};
    case 'k':
        return {A::Up, true};
    case ' ':
    case '*':
    case 'v':
        return {A::SameNameForward, false};
    case '#':
    case 'p':
    case 8:
    case browserkey::BACKSPACE:
        return {A::SameNameBackward, false};
    case '^':
    case 'a':
        return {A::LineBegin, false};
    case '$':
    case 'e':
        return {A::LineEnd, false};
    case '1':
        return {A::Root, true};
    case 'g':
    case 'G':
        return {A::LastDir, false};
    case 'f':
        return {A::PageForward, true};
    case 'b':
        return {A::PageBackward, true};
    case 'u':
        return {A::HalfPageUp, true};
    case 'd':
        return {A::HalfPageDown, true};
    case 'A':
        return {A::ToggleAltNav, true};
    case 't':
        return {A::ToggleCenter, true};
    case 'T':
        return {A::ToggleAscii, true};
    case 'm':
        return {A::ToggleCompact, true};
    case 'q':
        return {A::Quit, true};
    case '/':
    case '?':
        // This must end the step: mode is 1 after the action, so going on to the common part would
        // append the same '/' or '?' to the search text as a pattern character.
        return {A::StartSearch, true};
    case 'n':
        return {A::RepeatSearch, true};
    case ':':
        return {A::Help, true};
    case 'z':
    case 'i':
        return {A::ZoomIn, false};
    case 'Z':
    case 'o':
        return {A::ZoomOut, false};
    case 'c':
        return {A::Condense, true};
    case 'C':
        return {A::CondenseSubdirs, true};
    case 'w':
        return {A::FoldLevels, true};
    case 'y':
        return {A::UnfoldLevels, true};
    case 'r':
        return {A::UnfoldAll, true};
    case '-':
        return {A::Fold, true};
    case '+':
    case '=':
        return {A::Unfold, false};
    default:
        return {};
    }
}

// Holds no printable characters, because in search mode a key that gives None here becomes part of
// the pattern.
BrowserAction commonKey(int key) {
    namespace k = browserkey;
    switch (key) {
    case 13:
    case k::ENTER:
        return A::Select;
    case 3:
    case 17:
    case 24:
    case 27:
    case 29:
        return A::Escape;
    case 8:
    case 127:
    case k::BACKSPACE:
    case k::DC:
        return A::SearchBackspace;
    case ctrl('L'):
    case k::F(5):
        return A::Redraw;
    case k::F(1):
        return A::Help;
    // Code 9 is both CTRL-i and Tab, so Tab zooms in as well.
    case 9:
        return A::ZoomIn;
    case ctrl('O'):
        return A::ZoomOut;
    case ctrl('G'):
        return A::LastDir;
    case ctrl('N'):
        return A::RepeatSearch;
    case ctrl('P'):
        return A::SameNameBackward;
    case ctrl('V'):
        return A::SameNameForward;
    case ctrl('Y'):
        return A::UnfoldLevels;
    case ctrl('R'):
        return A::UnfoldAll;
    case ctrl('U'):
        return A::HalfPageUp;
    case ctrl('D'):
        return A::HalfPageDown;
    case ctrl('F'):
    case k::NPAGE:
    case k::C3:
        return A::PageForward;
    case ctrl('B'):
    case k::PPAGE:
    case k::A3:
        return A::PageBackward;
    case ctrl('A'):
    case k::HOME:
    case k::A1:
        return A::LineBegin;
    case ctrl('E'):
    case k::END:
    case k::C1:
        return A::LineEnd;
    case k::LEFT:
        return A::Left;
    case k::RIGHT:
        return A::Right;
    case k::UP:
        return A::Up;
    case k::DOWN:
        return A::Down;
    default:
        return A::None;
    }
}

BrowserStep browserHandleKey(BrowserState& state, int key) {
    TovCwin& w = tov_cwin;
    BrowserStep step = BrowserStep::Continue;
    bool common = true;
    // The limits are the lowest and highest codes navigationKey knows: 8 and the curses backspace,
    // 263. Arrow keys lie in between but have no entry there, so they reach the common table.
    if (w.mode == 0 && key >= 8 && key <= 263) {
        NavBinding nav = navigationKey(key);
        if (nav.action != A::None) {
            step = perform(nav.action, key, state);
            common = !nav.endsStep && step == BrowserStep::Continue;
        }
    }
    if (common) {
        A action = commonKey(key);
        if (action != A::None)
            step = perform(action, key, state);
        else if (w.mode == 1)
            searchAddKey(state, key);
    }
    // Select, Abort, Help and Redraw are passed on as they are; just a step that would go on with
    // a null cursor is changed.
    if (step == BrowserStep::Continue && !w.curNode) step = BrowserStep::Lost;
    return step;
}

// Starts at the shown top and not at node, because a changed fold or mode also moves the lines of
// what comes after node. Gives 0 for a null node.
int browserRelayout(dirnode* node) {
    dirnode* top = topOf(node);
    if (!top) return 0;
    setXYTree(top, tov_cwin.graphics_mode);
    return lastLineOf(top);
}

// Keeps the target from passing 0 or last_line. With y 30, height 25 and last_line 40, PageForward
// gives min(55, 40) = 40 and HalfPageUp gives 30 - 12 = 18, as half of 25 is rounded down. Other
// actions, LineBegin among them, give y back.
int browserJumpLine(BrowserAction jump, int y, int last_line, int height) {
    const int half = height / 2;
    switch (jump) {
    case A::PageForward:
        return std::min(y + height, last_line);
    case A::PageBackward:
        return std::max(y - height, 0);
    case A::HalfPageDown:
        return std::min(y + half, last_line);
    case A::HalfPageUp:
        return std::max(y - half, 0);
    case A::Down:
        return std::min(y + 1, last_line);
    case A::Up:
        return std::max(y - 1, 0);
    default:
        return y;
    }
}

// With a zoom on /a/b and the cursor on its child c, /a/b and /c are joined into /a/b/c. Selecting
// the zoomed top itself gives /a/b/ before the normalisation.
char* browserResultPath(dirnode* zoomStack, const dirnode* node, int use_HOME) {
    std::string joined = joinedZoomPath(zoomStack);
    joined += getNodeFullPath(node);
    // Normalised at its full length first, so that nothing is cut before the
    // length is known.
    std::vector<char> work(joined.begin(), joined.end());
    work.push_back('\0');
    tov_fixstored(work.data(), work.size());
    const char* path = work.data();
    // Turns /c:/x into c:/x. At the end of the string isalpha fails on the NUL, so path[2] is not
    // read then. The cast keeps bytes above 127 from reaching isalpha as negative values, for
    // which it is undefined.
    if (use_HOME && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
        path[2] == ':')
        ++path;
    std::size_t len = std::strlen(path);
    if (len > TOV_MAXPATH - 1) return nullptr;
    char* out = zoomBuffer();
    std::memcpy(out, path, len + 1);
    tov_fixstored(out, TOV_MAXPATH);
    return out;
}

std::span<const HelpPage> browserHelpPages() {
    return helpPages;
}

// ---- zoom records ----------------------------------------------------------

dirnode* pushZoom(dirnode* stack, dirnode* node, int* last_line) {
    if (!stack || !node) return nullptr;
    // Zooming again on the shown top makes no record and leaves *last_line alone, so one popZoom
    // is enough to get back.
    if (!node->parent) return node;
    // The record keeps the three links as plain references for popZoom. The node itself stays in
    // its old parent's subdirs, which goes on owning it.
    dirnodePtr record = dirnodeNew(node->parent, node->up, node->down);
    // The path must be taken before the parent link is cut, because getNodeFullPath climbs those
    // links. Below an outer zoom it is relative to that zoom's top.
    dirnodeSetName(textNew(getNodeFullPath(node)), record.get());
    addToDirnode(std::move(record), stack);
    node->parent = nullptr;
    node->up = nullptr;
    node->down = nullptr;
    // Layout starts from the top's own coordinates, so these have to be 0 before setXYTree runs.
    node->x = 0;
    node->y = 0;
    setXYTree(node, tov_cwin.graphics_mode);
    if (last_line) *last_line = lastLineOf(node);
    return node;
}

// Undoes the newest pushZoom. node may lie deep in the zoomed tree, as the first climb finds the
// zoomed top from it. Once the links are back, the second climb gives the new top, which is the
// top of an outer zoom or the root.
dirnode* popZoom(dirnode* stack, dirnode* node, int* last_line) {
    if (!stack || !node || isEmptyDirnode(stack)) return nullptr;
    unsigned long last = getSizeOfDirnode(stack) - 1;
    // With free_child 0 the record is handed over and lives until the return, long enough for its
    // links to be read.
    dirnodePtr record = removeElementAtDirnode(last, stack, /*free_child=*/0, /*deep=*/0);
    dirnode* zoomed = topOf(node);
    zoomed->parent = record->parent;
    zoomed->up = record->up;
    zoomed->down = record->down;
    dirnode* top = topOf(zoomed);
    top->x = 0;
    top->y = 0;
    setXYTree(top, tov_cwin.graphics_mode);
    if (last_line) *last_line = lastLineOf(top);
    return top;
}

// Makes the same join as joinedZoomPath but within the buffer: a name that does not fit is left
// out whole, and shorter ones after it are still tried.
char* getZoomStackPath(dirnode* stack) {
    char* out = zoomBuffer();
    out[0] = '\0';
    if (!stack) return out;
    std::size_t len = 0;
    for (std::size_t i = 0; i < stack->subdirs.size(); ++i) {
        if (i > 0 && len < TOV_MAXPATH - 1) {
            out[len++] = '/';
            out[len] = '\0';
        }
        const char* name = dirnodeGetName(stack->subdirs[i].get());
        std::size_t n = name ? std::strlen(name) : 0;
        if (len + n > TOV_MAXPATH - 1) continue; // left out, its separator stays
        std::memcpy(out + len, name, n);
        len += n;
        out[len] = '\0';
    }
    return out;
}

// ---- folding ---------------------------------------------------------------

void setFold_tree(dirnode* node, const int* fold_ref) {
    // A node without children keeps its fold value, so leaves are not marked as folded.
    if (!node || !fold_ref || node->subdirs.empty()) return;
    // Recursion is bounded: a path of at most 1023 characters has at most
    // 512 components.
    node->fold = *fold_ref;
    // The children are fetched from memory together before the walk visits
    // them one by one: on a big tree this walk is bound by memory latency.
    for (const dirnodePtr& child : node->subdirs) __builtin_prefetch(child.get());
    for (const dirnodePtr& child : node->subdirs) setFold_tree(child.get(), fold_ref);
}

// setFold_tree marks node as well, so its own fold is cleared afterwards. With fold 1 this leaves
// node open, showing children that are themselves folded if they have subdirs.
void setFold_sub(dirnode* node, int fold, int* last_line) {
    if (!node) return;
    setFold_tree(node, &fold);
    node->fold = 0;
    int line = browserRelayout(node);
    if (last_line) *last_line = line;
}

void setFold_all(dirnode* node, int fold, int* last_line) {
    if (!node) return;
    // In a zoomed tree the climb stops at the zoomed node, so nodes outside the zoom keep their
    // folds.
    setFold_sub(topOf(node), fold, last_line);
}

// Marks one level: deeper nodes keep their own fold values, which count again when the child is
// unfolded. A folded node or a leaf is left as it is, and so is *last_line.
void condenseSubdirs(dirnode* node, int* last_line) {
    if (!dirHasSubdirs(node)) return;
    for (const dirnodePtr& child : node->subdirs)
        if (!child->subdirs.empty()) child->fold = 1;
    int line = browserRelayout(node);
    if (last_line) *last_line = line;
}

void condense(dirnode* node, int* last_line) {
    // Working through the parent folds node together with its siblings. The shown top has no
    // parent, so nothing happens there.
    if (dirnode* parent = dirnodeGetParent(node)) condenseSubdirs(parent, last_line);
}
