#include "matching/scan.h"

#include "common/Error.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/matchl.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <vector>

namespace {

const std::int32_t* lower_table() {
#ifdef __GLIBC__
    return *__ctype_tolower_loc();
#else
    static thread_local std::int32_t table[384];
    for (int c = -128; c < 256; ++c) table[c + 128] = c < 0 ? c : std::tolower(c);
    return table + 128;
#endif
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Allocator of the index's slot table: a big table is asked for in huge
// pages, since its accesses are random and would otherwise miss the TLB.
template <class T> struct HugeAllocator {
    using value_type = T;
    static constexpr std::size_t kHuge = 2u << 20;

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

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when the lower-case table maps the ASCII codes as the C locale does,
// which lets the hash lower-case eight ASCII bytes at once.
bool ascii_lowering(const std::int32_t* lower) {
    for (int c = 0; c < 128; ++c)
        if (lower[c] != (c >= 'A' && c <= 'Z' ? c + 32 : c)) return false;
    return true;
}

std::uint64_t lower_word(std::uint64_t w, const unsigned char* bytes, int n,
                         const std::int32_t* lower, bool ascii) {
    if (ascii && !(w & kHighBits)) {
        // Bytes from 'A' to 'Z' get 0x20 added; no byte carries into the next.
        std::uint64_t at_least_a = w + 0x3F3F3F3F3F3F3F3FULL;
        std::uint64_t above_z = w + 0x2525252525252525ULL;
        return w | (((at_least_a & ~above_z) & kHighBits) >> 2);
    }
    std::uint64_t out = 0;
    for (int j = 0; j < n; ++j)
        out |= static_cast<std::uint64_t>(static_cast<unsigned char>(lower[bytes[j]])) << (8 * j);
    return out;
}

// A hash of the lower-cased bytes, so that texts equal for strcasecmp hash
// alike. Two lanes of eight bytes keep the multiplications independent.
std::uint32_t lower_hash(const char* text, std::size_t n, const std::int32_t* lower, bool ascii) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::uint64_t a = 0x9E3779B97F4A7C15ULL ^ n;
    std::uint64_t b = 0xC2B2AE3D27D4EB4FULL;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint64_t w1, w2;
        std::memcpy(&w1, s + i, 8);
        std::memcpy(&w2, s + i + 8, 8);
        a = (a ^ lower_word(w1, s + i, 8, lower, ascii)) * 0x9DDFEA08EB382D69ULL;
        b = (b ^ lower_word(w2, s + i + 8, 8, lower, ascii)) * 0xFF51AFD7ED558CCDULL;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    for (; i < n; i += 8) {
        std::size_t k = n - i < 8 ? n - i : 8;
        std::uint64_t w = 0;
        std::memcpy(&w, s + i, k);
        a = (a ^ lower_word(w, s + i, static_cast<int>(k), lower, ascii)) * 0x9DDFEA08EB382D69ULL;
        a ^= a >> 29;
    }
    return static_cast<std::uint32_t>(mix(a ^ (b * 0x94D049BB133111EBULL)));
}

// The case-insensitive index of a match list, kept with the list between
// scans. texts mirrors the list's text pointers; when they differ (the list
// was edited other than by appending) the index is rebuilt.
struct DuplicateIndex final : namesetCache {
    struct Slot {
        std::uint32_t hash;
        std::uint32_t position; // list position + 1; 0 for a free slot
    };
    const std::int32_t* lower = nullptr;
    bool ascii = false;
    std::vector<const char*> texts;
    std::vector<Slot, HugeAllocator<Slot>> slots;
    std::size_t used = 0;

    std::uint32_t hash(const char* t, std::size_t n) const {
        return lower_hash(t, n, lower, ascii);
    }

    // Room for more entries at a load of at most one half.
    void reserve(std::size_t more) {
        if ((used + more) * 2 <= slots.size()) return;
        std::vector<Slot, HugeAllocator<Slot>> old;
        try {
            old.resize(slots.empty() ? 64 : slots.size() * 2);
        } catch (const std::bad_alloc&) {
            malloc_error("setSizeOfNamesetArray(n, size)");
        }
        old.swap(slots);
        std::size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (!s.position) continue;
            std::size_t i = s.hash & mask;
            while (slots[i].position) i = (i + 1) & mask;
            slots[i] = s;
        }
    }

    // The slot that holds t (ignoring case), or the free slot where it goes.
    Slot& find(const char* t, std::uint32_t h) {
        std::size_t mask = slots.size() - 1;
        std::size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (!s.position) return s;
            if (s.hash == h && strcasecmp(texts[s.position - 1], t) == 0) return s;
        }
    }

    void add(const char* t) {
        std::size_t position = texts.size();
        texts.push_back(t);
        if (!t) return;
        reserve(1);
        std::uint32_t h = hash(t, std::strlen(t));
        Slot& s = find(t, h);
        if (!s.position) {
            s = {h, static_cast<std::uint32_t>(position + 1)};
            ++used;
        }
    }
};

// The duplicate test and the append for one target list, through the index
// that the list carries.
class MatchList {
  public:
    explicit MatchList(nameset* list) : list_(list) {}

    bool valid() const { return list_ != nullptr; }
    bool empty() const { return isEmptyNamesetArray(list_) && !pending_; }

    // The first half of an append: the hash of path (length n), with its
    // slot fetched into the cache while other candidates are prepared.
    std::uint32_t prepare(const char* path, std::size_t n) {
        DuplicateIndex& idx = index();
        ++pending_;
        idx.reserve(pending_);
        std::uint32_t h = idx.hash(path, n);
        __builtin_prefetch(&idx.slots[h & (idx.slots.size() - 1)]);
        return h;
    }

    // The second half: appends the copy of the path unless the list holds
    // it already, ignoring case.
    void commit(text path, std::uint32_t h) {
        --pending_;
        DuplicateIndex& idx = *idx_;
        DuplicateIndex::Slot& slot = idx.find(path.get(), h);
        if (slot.position) return;
        idx.texts.push_back(path.get());
        addToNamesetArray(std::move(path), list_);
        slot = {h, static_cast<std::uint32_t>(idx.texts.size())};
        ++idx.used;
    }

  private:
    // The list's index, checked against the list once per scan and brought
    // up to date with what others appended.
    DuplicateIndex& index() {
        if (!idx_) {
            const std::int32_t* lower = lower_table();
            auto* idx = dynamic_cast<DuplicateIndex*>(list_->cache.get());
            const std::vector<text>& a = list_->array;
            bool valid = idx && idx->lower == lower && idx->texts.size() <= a.size();
            for (std::size_t i = 0; valid && i < idx->texts.size(); ++i)
                valid = idx->texts[i] == a[i].get();
            if (!valid) {
                auto fresh = std::make_unique<DuplicateIndex>();
                fresh->lower = lower;
                fresh->ascii = ascii_lowering(lower);
                idx = fresh.get();
                list_->cache = std::move(fresh);
            }
            idx_ = idx;
        }
        const std::vector<text>& a = list_->array;
        for (std::size_t i = idx_->texts.size(); i < a.size(); ++i) idx_->add(a[i].get());
        return *idx_;
    }

    nameset* list_;
    DuplicateIndex* idx_ = nullptr;
    std::size_t pending_ = 0;
};

// Candidates that passed the ban and filter tests, waiting for their
// duplicate test. Taking them in small batches lets the index slots of a
// whole batch load at once; they are committed in file order, so the result
// is that of testing each one as it comes.
class CandidateBatch {
  public:
    CandidateBatch() { items_.reserve(kSize); }

    void add(MatchList& target, const char* path, std::size_t n) {
        std::uint32_t h = target.prepare(path, n);
        items_.push_back({&target, h, textNew(std::string_view(path, n))});
        if (items_.size() == kSize) flush();
    }

    void flush() {
        for (Item& item : items_) item.target->commit(std::move(item.path), item.hash);
        items_.clear();
    }

  private:
    static constexpr std::size_t kSize = 32;
    struct Item {
        MatchList* target;
        std::uint32_t hash;
        text path;
    };
    std::vector<Item> items_;
};

} // namespace

int check_double_match(const char* path, const nameset* list) {
    if (!path || !list) return 0;
    for (const text& t : list->array)
        if (t && strcasecmp(t.get(), path) == 0) return 1;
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
    if (relative) {
        const char* s = std::strrchr(treefile, '/');
        prefix_len = s ? static_cast<std::size_t>(s + 1 - treefile) : 0;
    }
    pathbuf candidate;
    candidate.assign(std::string_view(treefile, prefix_len));

    // The code page and the locale do not change during a scan: choose the
    // folding table once.
    const foldtable& table = tov_current_fold_table(ignore_diacritics);
    auto matches = [&](const char* string, const std::string& p) {
        return recmatchl(p.c_str(), string, ignore_case, table) == 1;
    };
    auto matches_last_part = [&](const char* string) {
        return recmatchl(last_part, string, ignore_case, table) == 1;
    };

    MatchList perfect(perfect_list);
    MatchList wild(wild_list);
    CandidateBatch batch;
    auto offer = [&](const char* line, std::size_t len, MatchList& target) {
        const char* path = line;
        if (relative) {
            candidate.clear();
            candidate.append(std::string_view(treefile, prefix_len));
            candidate.append(std::string_view(line, len));
            path = candidate.c_str();
            len = candidate.size();
        }
        if (banned_list && pathInNameset(path, banned_list) != -1) return;
        if (check_filter(path, filter_list)) return;
        if (target.valid()) batch.add(target, path, len);
    };

    char* line = nullptr;
    int count;
    while ((count = reader.next(&line)) >= 0) {
        std::size_t len = static_cast<std::size_t>(count);
        if (reader.may_hold_nul()) len = strnlen(line, len);
        if (len >= 2 && line[len - 1] == '/' && line[len - 2] != ':') line[--len] = '\0';
        const char* s = static_cast<const char*>(memrchr(line, '/', len));
        const char* last = s ? s + 1 : line;

        if (plain && matches_last_part(last) && matches(line, path_pattern)) {
            offer(line, len, perfect);
            continue;
        }
        if (perfect.empty() && matches(last, name_pattern) && matches(line, path_pattern))
            offer(line, len, wild);
    }
    batch.flush();
    reader.close();
}

void scanaliasfile(const char* alias, const char* aliasfile, nameset* perfect_list,
                   nameset* wild_list, int wild_match_only) {
    if (!alias || !aliasfile) return;
    if (alias[0] == '/') ++alias;
    int kind = BOM_NONE;
    std::FILE* stream = tov_fopen_bom(aliasfile, "r", /*quiet=*/1, &kind);
    if (!stream) return;
    if (kind == BOM_UTF16LE || kind == BOM_UTF16BE) {
        tov_fclose(stream, aliasfile, "r");
        print_error("%s", "Alias file in UTF-16 format is not supported.\n");
        return;
    }
    nameset* target = wild_match_only ? wild_list : perfect_list;
    constexpr std::size_t kNameMax = 255;
    char buffer[TOV_MAXPATH];
    int line_number = 1;
    while (!std::feof(stream) && !std::ferror(stream)) {
        int c;
        while ((c = std::getc(stream)) == ' ') {
        }
        if (c != EOF) std::ungetc(c, stream);
        tov_getline(buffer, static_cast<int>(TOV_MAXPATH), stream, aliasfile, &line_number);
        ++line_number;
        if (!buffer[0]) continue;
        const char* name_end = std::strchr(buffer, ' ');
        if (!name_end) continue;
        const char* directory = name_end;
        while (*directory == ' ') ++directory;
        if (!*directory) continue;
        std::size_t name_len = std::min(static_cast<std::size_t>(name_end - buffer), kNameMax);
        if (std::strlen(alias) != name_len || std::memcmp(buffer, alias, name_len) != 0) continue;
        if (check_double_match(directory, target)) continue;
        addToNamesetArray(textNew(directory), target);
    }
    tov_fclose(stream, aliasfile, "r");
}
