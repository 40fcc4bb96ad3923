// How a name is shown to a person: names are data, and no byte of a name may
// act on the terminal it is shown on. Widths are display columns.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// name with every byte that a terminal would act on, or that the locale
// cannot show, written as "\xHH" (two lower-case hex digits): the C0
// controls, DEL and, under a UTF-8 locale, the C1 controls, the characters
// that draw nothing (format characters such as U+200B and U+202E, the line
// and paragraph separators) and every byte that is not part of a valid UTF-8
// sequence; under any other locale every
// byte from 0x80 up. A backslash is written "\\", so that the shown form of
// two different names always differs. Everything else stays as it is.
std::string visibleName(std::string_view name);
// The same for a locale that is UTF-8 (utf8) or not.
std::string visibleName(std::string_view name, bool utf8);
// visibleName(name) when stream goes to a terminal; name unchanged for a pipe
// or a file, whose reader takes it as data.
std::string shownName(std::FILE* stream, std::string_view name);
// True when stream goes to a terminal (decided once per stream).
bool streamIsTerminal(std::FILE* stream);

// ---- display columns of shown text ----------------------------------------
// Shown text is what visibleName gives: printable ASCII, escapes and valid
// UTF-8. It is made of units that are drawn, scrolled and cut whole: an
// escape ("\xHH", "\\"), or one character together with the characters of
// width 0 (combining marks) that follow it.

// The length in bytes of the unit that starts at shown[i] (i < size), and its
// display columns in *columns: 2 for a wide East-Asian character, 1 for other
// characters, 4 for "\xHH", 2 for "\\".
std::size_t shownUnit(std::string_view shown, std::size_t i, int* columns);
// Display columns of shown text.
int shownColumns(std::string_view shown);
// Display columns of name once it is shown (of visibleName(name)).
int nameColumns(std::string_view name);
int nameColumns(std::string_view name, bool utf8);
// The part of shown text from column skip on that fits in cols columns,
// made of whole units only: the columns of a unit that the left edge cuts
// become blanks, a unit that would pass the right edge is left out.
std::string shownSlice(std::string_view shown, int skip, int cols);
