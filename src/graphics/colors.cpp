/*
 * Packs and applies window colours for curses: colorAttr turns a packed value into attributes,
 * which setcolor makes current and colorbox also paints as background, using the pairs that
 * initcolor defines.
 */
#include "graphics/colors.h"

#include <curses.h>

namespace {
attr_t colorAttr(long value) {
    // Bits 8 to 15 are dropped: 0x200002 becomes pair 2 plus the bit 0x200000.
    attr_t a = COLOR_PAIR(static_cast<short>(value & 0xff)) |
               (static_cast<attr_t>(value) & static_cast<attr_t>(0xffff0000UL));
    return a & ~static_cast<attr_t>(A_REVERSE);
}
} // namespace

void initcolor() {
    if (has_colors()) start_color();
    init_pair(2, COLOR_WHITE, COLOR_BLUE);
    init_pair(6, COLOR_WHITE, COLOR_RED);
}

void setcolor(WINDOW* window, long value) {
    if (window) wattrset(window, static_cast<int>(colorAttr(value)));
}

void colorbox(WINDOW* window, long value, int with_border) {
    if (!window) return;
    const attr_t a = colorAttr(value);
    wattrset(window, static_cast<int>(a));
    wbkgd(window, has_colors() ? a : static_cast<chtype>(value));
    werase(window);
    if (with_border && getmaxy(window) > 2) box(window, 0, 0);
    touchwin(window);
    wrefresh(window);
}
