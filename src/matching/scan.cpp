#include "matching/scan.h"

#include "common/Error.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/matchl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint64_t mum(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
#else
    std::uint64_t r = (a ^ (b >> 29)) * (b | 1);
    return r ^ (r >> 32);
#endif
}

std::uint64_t load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

std::uint64_t load4(const unsigned char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

constexpr std::uint64_t kSeed = 0x2D358DCCAA6C78A5ULL;
constexpr std::uint64_t kMix1 = 0x8BB84B93962EACC9ULL;
constexpr std::uint64_t kMix2 = 0x4B33A62ED433D4A3ULL;

// A hash of the bytes text[0..n), one multiplication per sixteen bytes; the
// bytes and a NUL are copied to `copy` (n + 1 bytes) on the way unless it is
// null. Short texts are read in overlapping pieces, never past their end.
std::uint32_t path_hash(const char* text, std::size_t n, char* copy = nullptr) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::uint64_t h = kSeed;
    std::uint64_t a, b;
    if (n <= 16) {
        if (copy) {
            std::memcpy(copy, text, n);
            copy[n] = '\0';
        }
        if (n >= 4) {
            std::size_t step = (n >> 3) << 2;
            a = (load4(s) << 32) | load4(s + step);
            b = (load4(s + n - 4) << 32) | load4(s + n - 4 - step);
        } else if (n > 0) {
            a = (std::uint64_t{s[0]} << 16) | (std::uint64_t{s[n >> 1]} << 8) | s[n - 1];
            b = 0;
        } else {
            a = b = 0;
        }
    } else {
        if (copy) {
            std::memcpy(copy, text, n);
            copy[n] = '\0';
        }
        std::size_t left = n;
        const unsigned char* p = s;
        do {
            a = load8(p);
            b = load8(p + 8);
            h = mum(a ^ kMix1, b ^ h);
            p += 16;
            left -= 16;
        } while (left > 16);
        a = load8(p + left - 16);
        b = load8(p + left - 8);
    }
    std::uint64_t m = mum(a ^ kMix1, b ^ h);
    return static_cast<std::uint32_t>(mum(m ^ kMix2 ^ n, kMix1 ^ (m >> 32)));
}

constexpr std::size_t kHugePage = 2u << 20;

// Advises the whole huge pages within [p, p + bytes), memory about to be
// filled, into huge pages: one fault instead of 512 for each.
void advise_huge(const void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    auto at = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t end = (at + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Allocator of the index's slot table: a big table is asked for in huge
// pages, since its accesses are random and would otherwise miss the TLB.
template <class T> struct HugeAllocator {
    using value_type = T;
    static constexpr std::size_t kHuge = kHugePage;

    HugeAllocator() = default;
    template <class U> HugeAllocator(const HugeAllocator<U>&) {}

    T* allocate(std::size_t n) {
        std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= kHuge) {
            bytes = (bytes + kHuge - 1) / kHuge * kHuge;
            p = std::aligned_alloc(kHuge, bytes);
#ifdef MADV_HUGEPAGE
            if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(bytes);
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) {
        std::free(p);
    }
    template <class U> bool operator==(const HugeAllocator<U>&) const {
        return true;
    }
};

// A scan that keeps many lines makes one small allocation per line, and
// faulting the heap in one small page at a time costs more than the copies.
// Once such a scan is under way, the heap grows in large steps and every
// step is advised into huge pages. Nothing changes for small scans, and
// nothing where malloc's heap is not the program break.
class HeapAdvice {
  public:
    HeapAdvice() = default;
    HeapAdvice(const HeapAdvice&) = delete;
    HeapAdvice& operator=(const HeapAdvice&) = delete;
    ~HeapAdvice() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
        if (on_) ::mallopt(M_TOP_PAD, kDefaultPad);
#endif
    }

    void start() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
        if (on_) return;
        on_ = true;
        ::mallopt(M_TOP_PAD, kStep);
        top_ = static_cast<char*>(::sbrk(0));
#endif
    }

    // Advises what the heap grew by since the last call.
    void update() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
        if (!on_) return;
        auto* top = static_cast<char*>(::sbrk(0));
        if (top > top_) {
            // From the page that holds the old end.
            auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            auto* from =
                reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(top_) & ~(page - 1));
            ::madvise(from, static_cast<std::size_t>(top - from), MADV_HUGEPAGE);
        }
        top_ = top;
#endif
    }

  private:
    static constexpr int kStep = 32 << 20;
    static constexpr int kDefaultPad = 128 << 10;
    bool on_ = false;
    char* top_ = nullptr;
};

std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// What the index remembers of the text pointer at one list position.
std::uint64_t entry_digest(const char* t, std::size_t position) {
    return mix64(reinterpret_cast<std::uintptr_t>(t) ^ (position * 0x9E3779B97F4A7C15ULL));
}

// The index of a match list (paths compared byte for byte, as the file
// system names directories), kept with the list between
// scans. It covers the first `count` positions of the list and keeps a digest
// of their text pointers: when the list no longer gives that digest (it was
// edited other than by appending) the index is rebuilt.
struct DuplicateIndex final : namesetCache {
    struct Slot {
        std::uint32_t hash;
        std::uint32_t position; // list position + 1; 0 for a free slot
    };
    static constexpr std::size_t kMinSlots = 64;

    std::size_t count = 0;
    std::uint64_t digest = 0;
    std::vector<Slot, HugeAllocator<Slot>> slots;
    std::size_t used = 0;

    // The hash of t[0..n), copying t and a NUL to `copy` unless it is null.
    std::uint32_t hash(const char* t, std::size_t n, char* copy = nullptr) const {
        return path_hash(t, n, copy);
    }

    static std::uint64_t digest_of(const std::vector<text>& list, std::size_t n) {
        std::uint64_t d = 0;
        for (std::size_t i = 0; i < n; ++i) d += entry_digest(list[i].get(), i);
        return d;
    }

    // Where the probe for hash h starts (the table size need not be a power
    // of two).
    std::size_t home(std::uint32_t h) const {
        return static_cast<std::size_t>((std::uint64_t{h} * slots.size()) >> 32);
    }

    // Room for `total` entries in all at a load of at most three quarters.
    void reserve(std::size_t total) {
        if (!try_reserve(total)) malloc_error("setSizeOfNamesetArray(n, size)");
    }

    // reserve, giving false (the index unchanged) when memory runs out.
    bool try_reserve(std::size_t total) {
        if (total * 4 <= slots.size() * 3) return true;
        std::size_t size = std::max({kMinSlots, slots.size() * 2, total / 7 * 10 + 10});
        std::vector<Slot, HugeAllocator<Slot>> old;
        try {
            old.resize(size);
        } catch (const std::exception&) {
            return false;
        }
        old.swap(slots);
        for (const Slot& s : old) {
            if (!s.position) continue;
            std::size_t i = home(s.hash);
            while (slots[i].position)
                if (++i == slots.size()) i = 0;
            slots[i] = s;
        }
        return true;
    }

    // The slot that holds t, or the free slot where it goes.
    Slot& find(const std::vector<text>& list, const char* t, std::uint32_t h) {
        for (std::size_t i = home(h);;) {
            Slot& s = slots[i];
            if (!s.position) return s;
            if (s.hash == h && std::strcmp(list[s.position - 1].get(), t) == 0) return s;
            if (++i == slots.size()) i = 0;
        }
    }

    // Takes in the next position of the list, which holds t (may be null)
    // of hash h.
    void take(const std::vector<text>& list, const char* t, std::uint32_t h) {
        digest += entry_digest(t, count);
        ++count;
        if (!t) return;
        Slot& s = find(list, t, h);
        if (s.position) return;
        s = {h, static_cast<std::uint32_t>(count)};
        ++used;
    }
};

// The candidates whose duplicate test is pending at most.
constexpr std::size_t kBatch = 32;

// The duplicate test and the append for one target list, through the index
// that the list carries.
class MatchList {
  public:
    explicit MatchList(nameset* list) : list_(list), was_empty_(isEmptyNamesetArray(list)) {}

    bool valid() const { return list_ != nullptr; }
    // As isEmptyNamesetArray with nothing pending: a candidate offered to
    // an empty list is either pending or in it.
    bool empty() const { return was_empty_ && !offered_ && (!list_ || list_->array.empty()); }
    // Candidates offered to this list in this scan so far.
    std::size_t offered() const { return offered_; }

    // Makes room for `more` entries beyond those the list holds, when there
    // is memory for it: this only spares later growth.
    void expect(std::size_t more) {
        if (!list_) return;
        DuplicateIndex& idx = index();
        std::vector<text>& a = list_->array;
        std::size_t total = a.size() + pending_ + more;
        if (!idx.try_reserve(total)) return;
        try {
            a.reserve(total);
        } catch (const std::exception&) {
            return;
        }
        advise_huge(a.data() + a.size(), (a.capacity() - a.size()) * sizeof(text));
    }

    // The first half of an append: the copy of path (length n) and its
    // hash, with its slot fetched into the cache while other candidates are
    // prepared.
    std::uint32_t prepare(const char* path, std::size_t n, text& copy) {
        DuplicateIndex& idx = index();
        ++pending_;
        ++offered_;
        // Room for every candidate of a batch, whichever list it goes to.
        idx.reserve(idx.used + kBatch);
        copy.reset(new (std::nothrow) char[n + 1]);
        if (!copy) malloc_error("textNewSize(size)");
        std::uint32_t h = idx.hash(path, n, copy.get());
        __builtin_prefetch(&idx.slots[idx.home(h)]);
        return h;
    }

    // The second half: appends the copy of the path unless the list holds
    // it already.
    void commit(text path, std::uint32_t h) {
        --pending_;
        DuplicateIndex& idx = *idx_;
        std::vector<text>& a = list_->array;
        DuplicateIndex::Slot& slot = idx.find(a, path.get(), h);
        if (slot.position) return;
        slot = {h, static_cast<std::uint32_t>(a.size() + 1)};
        ++idx.used;
        idx.digest += entry_digest(path.get(), idx.count);
        ++idx.count;
        try {
            a.push_back(std::move(path));
        } catch (const std::bad_alloc&) {
            malloc_error("setSizeOfNamesetArray(n, size)");
        }
    }

  private:
    DuplicateIndex& index() {
        if (!idx_) attach();
        return *idx_;
    }

    // Finds the list's index, checked against the list once per scan and
    // brought up to date with what others appended, or makes a new one.
    [[gnu::noinline]] void attach() {
        auto* idx = dynamic_cast<DuplicateIndex*>(list_->cache.get());
        const std::vector<text>& a = list_->array;
        bool valid = idx && idx->count <= a.size() &&
                     DuplicateIndex::digest_of(a, idx->count) == idx->digest;
        if (!valid) {
            auto fresh = std::make_unique<DuplicateIndex>();
            idx = fresh.get();
            list_->cache = std::move(fresh);
        }
        for (std::size_t i = idx->count; i < a.size(); ++i) {
            const char* t = a[i].get();
            idx->reserve(idx->used + 1);
            idx->take(a, t, t ? idx->hash(t, std::strlen(t)) : 0);
        }
        idx_ = idx;
    }

    nameset* list_;
    DuplicateIndex* idx_ = nullptr;
    bool was_empty_;
    std::size_t pending_ = 0;
    std::size_t offered_ = 0;
};

// Candidates that passed the ban and filter tests, waiting for their
// duplicate test. Taking them in small batches lets the index slots of a
// whole batch load at once; they are committed in file order, so the result
// is that of testing each one as it comes.
class CandidateBatch {
  public:
    explicit CandidateBatch(HeapAdvice& heap) : heap_(heap) {}

    void add(MatchList& target, const char* path, std::size_t n) {
        Item& item = items_[size_++];
        item.hash = target.prepare(path, n, item.path);
        item.target = &target;
        if (size_ == kSize) flush();
    }

    void flush() {
        for (std::size_t i = 0; i < size_; ++i)
            items_[i].target->commit(std::move(items_[i].path), items_[i].hash);
        size_ = 0;
        heap_.update();
    }

  private:
    static constexpr std::size_t kSize = kBatch;
    struct Item {
        MatchList* target;
        std::uint32_t hash;
        text path;
    };
    HeapAdvice& heap_;
    Item items_[kSize];
    std::size_t size_ = 0;
};

// How much of a file is read before the lists are sized for the rest, and
// the size of the texts a scan must be likely to keep to advise the heap.
constexpr std::size_t kSampleBytes = 1 << 20;
constexpr double kHeapAdviceBytes = 16 << 20;

// The number of stars when the pattern is made of stars alone, else 0. Such
// a pattern matches without a look at the text: one star matches any text,
// two or more any text but the empty one.
int star_run(const std::string& pattern) {
    for (char c : pattern)
        if (c != '*') return 0;
    return static_cast<int>(pattern.size());
}

} // namespace

bool relativeLineStaysBelow(const char* line, std::size_t len) {
    if (len > 0 && line[0] == '/') return false;
    for (std::size_t start = 0; start <= len;) {
        const char* end = static_cast<const char*>(std::memchr(line + start, '/', len - start));
        std::size_t stop = end ? static_cast<std::size_t>(end - line) : len;
        if (stop - start == 2 && line[start] == '.' && line[start + 1] == '.') return false;
        start = stop + 1;
    }
    return true;
}

int check_double_match(const char* path, const nameset* list) {
    if (!path || !list) return 0;
    for (const text& t : list->array)
        if (t && std::strcmp(t.get(), path) == 0) return 1;
    return 0;
}

int check_filter(const char* path, const nameset* filter_list) {
    if (isEmptyNamesetArray(filter_list)) return 0;
    for (const text& t : filter_list->array)
        if (t && dd_match(path, t.get(), 1)) return 0;
    return 1;
}

int pathInNameset(const char* path, const nameset* list) {
    if (!path || !list) return -1;
    for (std::size_t i = 0; i < list->array.size(); ++i) {
        const char* entry = list->array[i].get();
        if (!entry) continue;
        if (dd_match(path, entry, 1)) return static_cast<int>(i);
        // The entry also covers everything below it.
        std::size_t n = std::strlen(entry);
        char below[TOV_MAXPATH + 2];
        if (n + 3 <= sizeof below) {
            std::memcpy(below, entry, n);
            std::memcpy(below + n, "/*", 3);
            if (dd_match(path, below, 1)) return static_cast<int>(i);
        } else if (dd_match(path, (std::string(entry) + "/*").c_str(), 1)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void scanfile(const char* pattern, const char* treefile, int ignore_case, nameset* perfect_list,
              nameset* wild_list, nameset* banned_list, nameset* filter_list, int relative,
              int wild_match_only, int ignore_diacritics) {
    if (!pattern || !treefile) return;
    TreeFileReader reader;
    if (!reader.open(treefile, /*quiet=*/0, nullptr)) return;

    const char* slash = std::strrchr(pattern, '/');
    const char* last_part = slash ? slash + 1 : pattern;
    std::string name_pattern(last_part);
    std::string path_pattern;
    std::size_t pattern_len = std::strlen(pattern);
    if (pattern_len >= 2 && dd_match(pattern, "[a-z]:*", 1)) {
        // 'c:/src' is looked for as 'c*src' on drive-prefixed lines.
        path_pattern += pattern[0];
        path_pattern += '*';
        if (pattern_len > 3) path_pattern += pattern + 3;
    } else {
        path_pattern += '*';
        path_pattern += pattern;
    }
    bool plain = !dd_iswildl(last_part);
    if (plain) {
        name_pattern += '*';
        path_pattern += '*';
    }
    if (wild_match_only) plain = false;

    std::size_t prefix_len = 0;
    if (relative == 1) {
        const char* s = std::strrchr(treefile, '/');
        prefix_len = s ? static_cast<std::size_t>(s + 1 - treefile) : 0;
    }
    pathbuf candidate;
    std::size_t kept_bytes = 0;
    candidate.assign(std::string_view(treefile, prefix_len));

    // The patterns are prepared once for the whole file.
    const NameMatcher last_part_matcher(last_part, ignore_case, ignore_diacritics);
    const NameMatcher name_matcher(name_pattern.c_str(), ignore_case, ignore_diacritics);
    const NameMatcher path_matcher(path_pattern.c_str(), ignore_case, ignore_diacritics);
    auto matches_last_part = [&](const char* string, std::size_t n) {
        return last_part_matcher.matches(string, n);
    };

    // Patterns of stars alone are decided without the matcher (for '*',
    // the pattern that keeps every line, nothing else is looked at).
    const int name_stars = star_run(name_pattern);
    const int path_stars = star_run(path_pattern);
    auto path_matches = [&](const char* line, std::size_t len) {
        if (path_stars) return path_stars == 1 || len > 0;
        return path_matcher.matches(line, len);
    };
    auto name_matches = [&](const char* last, std::size_t last_len) {
        if (name_stars) return name_stars == 1 || *last;
        return name_matcher.matches(last, last_len);
    };
    const bool need_last = plain || name_stars != 1;

    const bool banning = !isEmptyNamesetArray(banned_list);
    const bool filtering = !isEmptyNamesetArray(filter_list);
    MatchList perfect(perfect_list);
    MatchList wild(wild_list);
    HeapAdvice heap;
    CandidateBatch batch(heap);
    auto offer = [&](const char* line, std::size_t len, MatchList& target) {
        const char* path = line;
        if (relative && !relativeLineStaysBelow(line, len)) return;
        if (relative == 1) {
            // A path that does not fit once the file's directory is in front
            // would be cut, and the cut path may name another directory.
            if (prefix_len + len >= pathbuf::capacity) return;
            candidate.clear();
            candidate.append(std::string_view(treefile, prefix_len));
            candidate.append(std::string_view(line, len));
            path = candidate.c_str();
            len = candidate.size();
        }
        if (banning && pathInNameset(path, banned_list) != -1) return;
        if (filtering && check_filter(path, filter_list)) return;
        if (target.valid()) {
            batch.add(target, path, len);
            kept_bytes += len;
        }
    };

    // Once a sample of the file is read, the lists and their indexes are
    // sized for what the rest of the file is likely to add, which spares
    // most of the rebuilds of a big index.
    struct stat st;
    const std::size_t file_bytes =
        ::stat(treefile, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::size_t sample = std::max<std::size_t>(kSampleBytes, file_bytes / 32);
    std::size_t consumed = 0;
    auto predict = [&] {
        double rest = static_cast<double>(file_bytes - consumed) / static_cast<double>(consumed);
        // A line takes two bytes at least.
        std::size_t lines_left = (file_bytes - consumed) / 2 + 1;
        auto expect = [&](MatchList& list) {
            double more = static_cast<double>(list.offered()) * rest * 1.03;
            if (list.offered()) list.expect(std::min(lines_left, static_cast<std::size_t>(more)));
        };
        expect(perfect);
        if (perfect.empty()) expect(wild);
        if (static_cast<double>(kept_bytes) * (rest + 1) >= kHeapAdviceBytes) heap.start();
    };

    char* line = nullptr;
    int count;
    while ((count = reader.next(&line)) >= 0) {
        consumed += static_cast<std::size_t>(count) + 1;
        if (consumed >= sample && consumed < file_bytes) {
            sample = SIZE_MAX;
            predict();
        }
        // A line cut at the length limit (reported by the reader) is no
        // candidate: the cut path may name another, existing directory.
        if (reader.last_was_cut()) continue;
        std::size_t len = static_cast<std::size_t>(count);
        if (reader.may_hold_nul()) len = strnlen(line, len);
        if (len >= 2 && line[len - 1] == '/' && line[len - 2] != ':') line[--len] = '\0';
        const char* last = line;
        if (need_last) {
            const char* s = static_cast<const char*>(memrchr(line, '/', len));
            if (s) last = s + 1;
        }

        const std::size_t last_len = len - static_cast<std::size_t>(last - line);
        if (plain && matches_last_part(last, last_len) && path_matches(line, len)) {
            offer(line, len, perfect);
            continue;
        }
        if (perfect.empty() && name_matches(last, last_len) && path_matches(line, len))
            offer(line, len, wild);
    }
    batch.flush();
    reader.close();
}

void scanaliasfile(const char* alias, const char* aliasfile, nameset* perfect_list,
                   nameset* wild_list, int wild_match_only) {
    if (!alias || !aliasfile) return;
    if (alias[0] == '/') ++alias;
    nameset* target = wild_match_only ? wild_list : perfect_list;
    const std::string_view wanted(alias);
    readAliasFile(aliasfile, [&](const AliasLine& line) {
        if (!same_name(line.name.data(), line.name.size(), wanted.data(), wanted.size()) ||
            check_double_match(line.directory, target))
            return;
        addToNamesetArray(textNew(line.directory), target);
    });
}
