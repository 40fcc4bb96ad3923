// The bits of the graphics setting: what the tree browser and the dump do.
#pragma once

inline constexpr int GRAPH_ON = 1;       // choose in the tree browser
inline constexpr int GRAPH_DUMP = 2;     // print the tree to standard output
inline constexpr int GRAPH_ALT_NAV = 4;  // alternative navigation
inline constexpr int GRAPH_COLOR = 8;    // colours in the browser
inline constexpr int GRAPH_CENTER = 16;  // keep the cursor line centred
inline constexpr int GRAPH_ASCII = 32;   // ASCII instead of line drawing
inline constexpr int GRAPH_COMPACT = 64; // one node per line
inline constexpr int GRAPH_CJK = 128;    // line-drawing cells are two columns wide
