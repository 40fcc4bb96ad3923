// The text of tree lines and the dump; nothing here touches the terminal.
#include "graphics/graphics.h"

#include "common/visible.h"
#include "display/display.h"
#include "graphics/graphmode.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

text lineBuf; // the finished line
text segBuf;  // the line while it grows from its right end

void ensureBuffers() {
    if (!lineBuf) {
        lineBuf = textNewSize(TREE_LINE_SIZE);
        segBuf = textNewSize(TREE_LINE_SIZE);
    }
}

// Connector strings (code bytes, see graphics.h).
constexpr char C_NEXT[] = {' ', TREE_LTEE, TREE_HLINE, TREE_HLINE, 0};
constexpr char C_LAST[] = {' ', TREE_LLCORNER, TREE_HLINE, TREE_HLINE, 0};
constexpr char C_ANC_NEXT[] = {' ', TREE_VLINE, TREE_BLANK, TREE_BLANK, 0};
constexpr char C_ANC_LAST[] = {' ', TREE_BLANK, TREE_BLANK, TREE_BLANK, 0};
constexpr char W_FIRST[] = {TREE_HLINE, TREE_TTEE, TREE_HLINE, 0};
constexpr char W_ONLY[] = {TREE_HLINE, TREE_HLINE, TREE_HLINE, 0};
constexpr char W_MIDDLE[] = {' ', TREE_BLANK, TREE_LTEE, TREE_HLINE, 0};
constexpr char W_LASTSTART[] = {' ', TREE_BLANK, TREE_LLCORNER, TREE_HLINE, 0};
constexpr char W_PASS[] = {' ', TREE_BLANK, TREE_VLINE, TREE_BLANK, ' ', 0};
constexpr char W_NOTHING[] = {' ', TREE_BLANK, TREE_BLANK, TREE_BLANK, ' ', 0};

// How a line shows its names and codes.
enum class LineForm {
    Screen,   // codes, and names as a person sees them (visibleName)
    DumpRaw,  // codes already rendered for the dump, names as they are
    DumpShown // codes rendered for the dump, names as a person sees them
};

// The name of n in a line of the given form; a name never holds a code of
// the line, since those are control bytes that visibleName writes out.
std::string lineName(const dirnode* n, LineForm form) {
    const char* name = n->name ? n->name : "";
    return form == LineForm::DumpRaw ? std::string(name) : visibleName(name);
}

// A text that grows towards the start of a buffer.
class ReverseText {
  public:
    explicit ReverseText(char* buf, LineForm form = LineForm::Screen)
        : buf_(buf), pos_(TREE_LINE_SIZE - 1), form_(form) {
        buf_[pos_] = '\0';
    }
    std::size_t size() const { return TREE_LINE_SIZE - 1 - pos_; }
    void clear() { pos_ = TREE_LINE_SIZE - 1; }
    // Callers check the room first; this only guards the buffer.
    void prepend(std::string_view s) {
        if (s.size() > pos_) return;
        pos_ -= s.size();
        std::memcpy(buf_ + pos_, s.data(), s.size());
    }
    // Codes of the line, rendered for the dump when the form asks for it.
    void prependCodes(std::string_view s) {
        const std::size_t at = pos_;
        prepend(s);
        if (form_ != LineForm::Screen && pos_ != at)
            for (std::size_t i = pos_; i < at; ++i) buf_[i] = treeDumpChar(buf_[i]);
    }
    void prepend(char c, std::size_t n) {
        if (n > pos_) return;
        pos_ -= n;
        std::memset(buf_ + pos_, c, n);
    }
    // A connector; with marker its last cell becomes '+'.
    void connector(const char* c, bool marker) {
        prependCodes(std::string_view(c));
        if (marker) buf_[pos_ + std::strlen(c) - 1] = '+';
    }
    // The segment of n; name is lineName(n, form).
    void segment(const dirnode* n, const std::string& name, const dirnode* cursor) {
        const bool mark = n == cursor;
        prependCodes(std::string_view(mark ? &TREE_MARK_OFF : " ", 1));
        prepend(name);
        prependCodes(std::string_view(mark ? &TREE_MARK_ON : " ", 1));
    }
    LineForm form() const { return form_; }
    const char* c_str() const { return buf_ + pos_; }

  private:
    char* buf_;
    std::size_t pos_;
    LineForm form_;
};

const char* nameOf(const dirnode* n) {
    return n->name ? n->name : "";
}

char* tooLong(char* dst) {
    std::memcpy(dst, TREE_PATH_TOO_LONG, sizeof TREE_PATH_TOO_LONG);
    return dst;
}

char* wideLine(const dirnode* node, int L, const dirnode* cursor, int fold, LineForm form) {
    ReverseText t(segBuf.get(), form);
    const dirnode* K = nullptr;
    for (const dirnode* N = node; N; K = N, N = N->parent) {
        const bool onLine = N->y == L;
        const bool whole = !dirHasSubdirs(N) || !K;
        // The name itself where it is shown, else blanks as wide as it is.
        std::string name;
        if (whole || onLine) name = lineName(N, form);
        const std::size_t blanks = static_cast<std::size_t>(str_columns(nameOf(N)));
        const std::size_t room = whole || onLine ? name.size() : blanks;
        if (t.size() + room + 8 > TREE_LINE_SIZE) return tooLong(lineBuf.get());
        if (whole) {
            t.clear();
            t.segment(N, name, cursor);
            continue;
        }
        // The connector that leads into K shows when K is folded.
        const bool marker = K->fold == 1 || (K == node && fold);
        const bool last = K == N->subdirs.back().get();
        if (N->subdirs.size() == 1) {
            if (onLine) {
                t.connector(W_ONLY, marker);
                t.segment(N, name, cursor);
            } else {
                t.connector(W_NOTHING, false);
                t.prepend(' ', blanks);
            }
        } else if (K == N->subdirs.front().get()) {
            if (onLine) {
                t.connector(W_FIRST, marker);
                t.segment(N, name, cursor);
            } else {
                t.connector(W_PASS, false);
                t.prepend(' ', blanks);
            }
        } else {
            if (K->y == L)
                t.connector(last ? W_LASTSTART : W_MIDDLE, marker);
            else
                t.connector(last ? W_NOTHING : W_PASS, false);
            t.prepend(' ', blanks);
        }
    }
    if (L != 0) t.prepend(' ', 1);
    char* out = lineBuf.get();
    std::memcpy(out, t.c_str(), t.size() + 1);
    return out;
}

// The compact prefixes of node and its ancestors in front of what t holds.
bool compactPrefixes(const dirnode* node, ReverseText& t, int fold) {
    if (!node->parent) return true;
    std::size_t levels = 0;
    for (const dirnode* a = node; a->parent; a = a->parent) ++levels;
    if (t.size() + levels * 4 > TREE_LINE_SIZE - 1) return false;
    t.connector(node->down ? C_NEXT : C_LAST, node->fold == 1 || fold);
    for (const dirnode* a = node->parent; a && a->parent; a = a->parent)
        t.prependCodes(std::string_view(a->down ? C_ANC_NEXT : C_ANC_LAST));
    return true;
}

char* compactLine(const dirnode* node, const dirnode* cursor, int fold, LineForm form) {
    ReverseText t(segBuf.get(), form);
    const std::string name = lineName(node, form);
    if (name.size() + 2 > TREE_LINE_SIZE - 1) return tooLong(lineBuf.get());
    t.segment(node, name, cursor);
    if (!compactPrefixes(node, t, fold)) return tooLong(lineBuf.get());
    char* out = lineBuf.get();
    std::memcpy(out, t.c_str(), t.size() + 1);
    return out;
}

char* lineIn(const dirnode* node, int L, const dirnode* cursor, int fold, int mode, LineForm form) {
    ensureBuffers();
    if (mode & GRAPH_COMPACT) return compactLine(node, cursor, fold, form);
    return wideLine(node, L, cursor, fold, form);
}

// Output of the dump (lines already rendered), written in large blocks.
class DumpOut {
  public:
    ~DumpOut() { flush(); }
    void line(const char* s) {
        const std::size_t n = std::strlen(s);
        const std::size_t at = buf_.size();
        buf_.resize(at + n + 1);
        char* out = buf_.data() + at;
        std::memcpy(out, s, n);
        out[n] = '\n';
        if (buf_.size() >= (1u << 16)) flush();
    }
    void flush() {
        if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        buf_.clear();
    }

  private:
    std::string buf_;
};

// On a terminal the dump shows names as a person sees them; into a pipe or a
// file the names go as they are.
LineForm dumpForm() {
    return streamIsTerminal(stdout) ? LineForm::DumpShown : LineForm::DumpRaw;
}

void dumpOne(const dirnode* n, int mode, LineForm form, DumpOut& out) {
    out.line(lineIn(n, n->y, nullptr, 0, mode, form));
}

} // namespace

int treeIsCJK(int graphics_mode) {
    return (graphics_mode & GRAPH_CJK) && !(graphics_mode & GRAPH_ASCII) ? 1 : 0;
}

char* getTreeLine(const dirnode* node, int line, const int* line_ref, const dirnode* cursor,
                  int fold, const int* graphics_mode) {
    if (!node) return nullptr;
    const int L = line_ref ? *line_ref : line;
    const int mode = graphics_mode ? *graphics_mode : 0;
    return lineIn(node, L, cursor, fold, mode, LineForm::Screen);
}

char* getCompactTreeLine(const dirnode* node, int, const int*, char* dst, char* tmp) {
    if (!node || !dst || !tmp) return dst;
    ReverseText t(tmp);
    const std::size_t len = std::strlen(dst);
    if (len > TREE_LINE_SIZE - 1) return tooLong(dst);
    t.prepend(std::string_view(dst, len));
    if (!compactPrefixes(node, t, 0)) return tooLong(dst);
    std::memmove(dst, t.c_str(), t.size() + 1);
    return dst;
}

char treeDumpChar(char c) {
    switch (c) {
    case TREE_HLINE:
        return '-';
    case TREE_VLINE:
    case TREE_LTEE:
        return '|';
    case TREE_LLCORNER:
        return '`';
    case TREE_TTEE:
        return '+';
    case TREE_MARK_ON:
        return '<';
    case TREE_MARK_OFF:
        return '>';
    case TREE_BLANK:
        return ' ';
    default:
        return c;
    }
}

std::string treeDumpText(const char* line) {
    std::string s;
    if (line)
        for (; *line; ++line) s.push_back(treeDumpChar(*line));
    return s;
}

namespace {

bool isCode(char c) {
    return c >= TREE_HLINE && c <= TREE_BLANK;
}

// The unit of a line text at line[i] (a code, or a unit of shown text) and its
// columns in *columns.
std::size_t lineUnit(std::string_view line, std::size_t i, int mode, int* columns) {
    const char c = line[i];
    if (!isCode(c)) return shownUnit(line, i, columns);
    const bool cell = c != TREE_MARK_ON && c != TREE_MARK_OFF;
    *columns = cell && treeIsCJK(mode) ? 2 : 1;
    return 1;
}

} // namespace

int treeLineColumns(const char* line, int graphics_mode) {
    if (!line) return 0;
    const std::string_view s(line);
    int cols = 0;
    for (std::size_t i = 0; i < s.size();) {
        int w = 0;
        i += lineUnit(s, i, graphics_mode, &w);
        cols += w;
    }
    return cols;
}

std::string treeLineSlice(const char* line, int skip, int cols, int graphics_mode) {
    std::string out;
    if (!line || cols <= 0) return out;
    const std::string_view s(line);
    const int end = skip + cols;
    int col = 0;
    for (std::size_t i = 0; i < s.size();) {
        int w = 0;
        const std::size_t len = lineUnit(s, i, graphics_mode, &w);
        const int next = col + w;
        if (next > end) break;
        if (col >= skip)
            out.append(s.data() + i, len);
        else if (next > skip)
            out.append(static_cast<std::size_t>(next - skip), ' ');
        col = next;
        i += len;
    }
    return out;
}

void dumpTree(const dirnode* node, const int* graphics_mode) {
    if (!node) return;
    const int mode = graphics_mode ? *graphics_mode : 0;
    const bool compact = mode & GRAPH_COMPACT;
    const LineForm form = dumpForm();
    DumpOut out;
    // Pre-order without recursion: trees may be deep.
    std::vector<const dirnode*> stack{node};
    while (!stack.empty()) {
        const dirnode* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        if (compact || n->subdirs.empty()) dumpOne(n, mode, form, out);
        for (auto it = n->subdirs.rbegin(); it != n->subdirs.rend(); ++it)
            stack.push_back(it->get());
    }
}

TreeView treeViewGeometry(int cursorRow, int xOffset, int shift, int recentre, int scrollHeight,
                          int cols, const dirnode* cursor) {
    TreeView v{cursorRow, 0, xOffset};
    if (v.cursorRow < 0 || recentre) v.cursorRow = scrollHeight / 2;
    v.cursorRow -= shift;
    if (shift < 0 && v.cursorRow >= scrollHeight - 1) v.cursorRow = scrollHeight - 2;
    if (shift >= 0 && v.cursorRow <= 0) v.cursorRow = 1;
    if (!cursor) return v;
    v.top = cursor->y - v.cursorRow;
    if (v.top < 0) v.top = 0;
    const int right = cursor->x + str_columns(cursor->name ? cursor->name : "") + 3;
    if (right <= cols) {
        v.xOffset = 0;
    } else {
        const int need = right - cols;
        if (need > v.xOffset || cursor->x <= v.xOffset) v.xOffset = need;
    }
    return v;
}
