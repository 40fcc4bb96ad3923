// How a name is shown to a person: names are data, and no byte of a name may
// act on the terminal it is shown on.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// name with every byte that a terminal would act on, or that the locale
// cannot show, written as "\xHH" (two lower-case hex digits): the C0
// controls, DEL and, under a UTF-8 locale, the C1 controls and every byte
// that is not part of a valid UTF-8 sequence; under any other locale every
// byte from 0x80 up. Everything else stays as it is.
std::string visibleName(std::string_view name);
// visibleName(name) when stream goes to a terminal; name unchanged for a pipe
// or a file, whose reader takes it as data.
std::string shownName(std::FILE* stream, std::string_view name);
// True when stream goes to a terminal (decided once per stream).
bool streamIsTerminal(std::FILE* stream);
