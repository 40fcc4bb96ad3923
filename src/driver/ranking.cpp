/*
 * Ranks directories by recorded use and maintains the visits behind that ranking. The run's visits
 * file is the shared state: recording, forgetting and importing pass its path on, while choosing
 * and printing read a log from it. Recording, forgetting and reporting do nothing when the rank
 * mode is RANK_OFF; the other operations do not test for that, so their callers must decide.
 */
#include "driver/ranking.h"

#include "common/Error.h"
#include "common/visible.h"
#include "display/display.h"
#include "driver/run.h"
#include "stack/visits.h"
#include "treedata/treefile.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// Every mode except RANK_GO reads as "list", so RANK_OFF must be ruled out first, as reportRanking
// does.
const char* modeName(int mode) {
    return mode == RANK_GO ? "go" : "list";
}

} // namespace

// Null or empty means off. Matching is case-sensitive: "GO" is reported as unknown and gives
// RANK_LIST.
int rankModeFromEnv(const char* value) {
    if (!value || !*value) return RANK_OFF;
    if (std::strcmp(value, "list") == 0) return RANK_LIST;
    if (std::strcmp(value, "go") == 0) return RANK_GO;
    print_error("TOVRANK=%s is not known, ranking as for \"list\" (accepted values: list, go)\n",
                visibleName(value).c_str());
    return RANK_LIST;
}

void noteVisit(const TovRun& run, const char* dir) {
    if (run.settings.rank_mode == RANK_OFF) return;
    recordVisit(run.visitsfile.c_str(), dir, now());
}

void forgetStaleVisits(const TovRun& run, const char* dir) {
    // The mode is tested first, so pathIsGone is not called while ranking is off.
    if (run.settings.rank_mode == RANK_OFF || !pathIsGone(dir)) return;
    forgetVisits(run.visitsfile.c_str(), dir);
}

int chooseRanked(TovRun& run, nameset* list, int perfect) {
    const tov_settings& s = run.settings;
    VisitLog log = readVisitLog(run.visitsfile.c_str());
    long long when = now();
    ListPromotion visited = [&](const SortedTexts& sorted) {
        return visitedByScore(sorted, log, when);
    };
    // Go mode skips the display only if something was promoted; with use_stdout set, the list is
    // displayed even in go mode.
    if (s.rank_mode == RANK_GO && s.use_stdout == 0) {
        sort_list(list);
        if (promoteSorted(list, visited) > 0) return 1;
        return display_list(list, perfect, s.use_numbers, s.use_stdout);
    }
    return display_list_promoted(list, perfect, s.use_numbers, s.use_stdout, visited);
}

int printRanks(TovRun& run) {
    VisitLog log = readVisitLog(run.visitsfile.c_str());
    for (const Visit* v : entriesByScore(log, now()))
        tov_printf("%8.2f %s\n", visitScore(*v, now()), shownName(stdout, v->path).c_str());
    return endWithoutDestination(run, commandStatus(run));
}

bool importVisitsFrom(TovRun& run, const char* file) {
    long skipped = 0;
    long taken = importVisits(run.visitsfile.c_str(), file, now(), &skipped);
    if (taken < 0) return false;
    print_msg("%ld %s of %s merged into %s\n", taken, taken == 1 ? "line" : "lines",
              shownName(stdout, file).c_str(), shownName(stdout, run.visitsfile.c_str()).c_str());
    // Skipped lines do not fail the import: 5 taken and 1 skipped prints both messages and still
    // returns true.
    if (skipped)
        print_error("%ld %s of %s %s neither SCORE PATH nor COUNT LAST-TIME PATH\n", skipped,
                    skipped == 1 ? "line" : "lines", shownName(stderr, file).c_str(),
                    skipped == 1 ? "is" : "are");
    return true;
}

void reportRanking(const TovRun& run) {
    if (run.settings.rank_mode == RANK_OFF) return;
    print_msg("ranking by use is on (%s), visits in \"%s\"\n", modeName(run.settings.rank_mode),
              shownName(stdout, run.visitsfile.view()).c_str());
}
