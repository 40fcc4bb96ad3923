// The settings record of one run, filled by start-up and the command line.
#pragma once

#include "graphics/graphmode.h"

#include <string>

// Bits of tov_settings::use_stdout.
inline constexpr int STDOUT_LIST = 1; // plain numbered list instead of the full screen
inline constexpr int STDOUT_DUMP = 2; // print the matches, ask nothing, go nowhere

struct tov_settings {
    int use_GoScript = 1;
    int verbose = 0;
    int ignore_case = 1;
    int ignore_diacritics = 0;
    int wild_match_only = 0;
    int direct_cd = 0;
    int just_go = 0;
    int keep_paths = 0;
    int quiet = 0;
    int assume_yes = 0;
    int use_numbers = 0;
    int use_stdout = 0;
    int graphics_mode = 0;
    int use_HOME = 0;
    int use_treefile = 1;
    int action_given = 0;
    int stack_is_read = 0;
    int stack_hit = 0;
    // The entry chosen on the stack (a copy: writing the stack file takes in
    // what other runs wrote meanwhile, which replaces the entries).
    std::string stack_dir;
    int rank_mode = 0; // RANK_OFF, RANK_LIST or RANK_GO (driver/ranking.h)
};
