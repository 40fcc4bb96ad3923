// Ranking by use: the driver's side of the visit log (stack/visits.h). Off
// unless TOVRANK asks for it; while it is off the log is neither read nor
// written by a run, and every list is the classic one.
#pragma once

#include "common/nameset.h"

struct TovRun;

// Values of tov_settings::rank_mode.
inline constexpr int RANK_OFF = 0;
inline constexpr int RANK_LIST = 1; // visited candidates first in every list
inline constexpr int RANK_GO = 2;   // and the best visited one without asking

// The ranking mode from the value of TOVRANK: "list" and "go"; unset or
// empty is off; any other value ranks as "list", after one warning.
int rankModeFromEnv(const char* value);

// A run that went to dir counts a visit to it (ranking on only).
void noteVisit(const TovRun& run, const char* dir);
// After the stale-path cleanup removed dir from the tree-data file: the log
// loses dir and what is below it too (ranking on only).
void forgetStaleVisits(const TovRun& run, const char* dir);
// The choice among the candidates of list (two or more) with ranking on,
// given as display_list gives it: list is sorted, then ranked by the log, and
// the position returned counts in that order. With "go" and no list asked
// for on standard output, the best visited candidate is taken without
// asking.
int chooseRanked(TovRun& run, nameset* list, int perfect);

// "--ranks": the log's directories with their scores, highest first; ends
// the run. Gives the exit status.
int printRanks(TovRun& run);
// "--import-visits FILE": merges FILE into the log; false when FILE could
// not be read (reported).
bool importVisitsFrom(TovRun& run, const char* file);
// The "-v" line on ranking, printed only while it is on.
void reportRanking(const TovRun& run);
