#include "matching/matchlists.h"

#include "common/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <new>
#include <sys/mman.h>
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
// system names directories), kept between scans. It covers the first `count`
// positions of the list and keeps a digest of their text pointers: when the
// list no longer gives that digest (it was edited other than by appending)
// the index is rebuilt.
struct DuplicateIndex {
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

// The indexes of the lists the last scans appended to (a search appends to
// two), each checked against its list before use.
class IndexShelf {
  public:
    DuplicateIndex* find(const nameset* list) {
        const std::vector<text>& a = list->array;
        for (Entry& e : entries_) {
            if (e.list != list || !e.index) continue;
            DuplicateIndex& idx = *e.index;
            if (idx.count <= a.size() && DuplicateIndex::digest_of(a, idx.count) == idx.digest)
                return &idx;
            e.index = std::make_unique<DuplicateIndex>();
            return e.index.get();
        }
        // A list not seen before takes the place of the one used longest ago.
        Entry* oldest = &entries_[0];
        for (Entry& e : entries_)
            if (e.used < oldest->used) oldest = &e;
        oldest->list = list;
        oldest->index = std::make_unique<DuplicateIndex>();
        return oldest->index.get();
    }

    void touch(const nameset* list) {
        for (Entry& e : entries_)
            if (e.list == list) e.used = ++clock_;
    }

  private:
    struct Entry {
        const nameset* list = nullptr;
        std::unique_ptr<DuplicateIndex> index;
        unsigned long used = 0;
    };
    Entry entries_[4];
    unsigned long clock_ = 0;
};

DuplicateIndex* index_of(const nameset* list) {
    static IndexShelf shelf;
    DuplicateIndex* idx = shelf.find(list);
    shelf.touch(list);
    return idx;
}

// The candidates whose duplicate test is pending at most.
constexpr std::size_t kBatch = 32;

// The duplicate test and the append for one target list, through the index
// that the list carries.
class MatchList {
  public:
    explicit MatchList(nameset* list) : list_(list) {}

    bool valid() const { return list_ != nullptr; }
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
        DuplicateIndex* idx = index_of(list_);
        const std::vector<text>& a = list_->array;
        for (std::size_t i = idx->count; i < a.size(); ++i) {
            const char* t = a[i].get();
            idx->reserve(idx->used + 1);
            idx->take(a, t, t ? idx->hash(t, std::strlen(t)) : 0);
        }
        idx_ = idx;
    }

    nameset* list_;
    DuplicateIndex* idx_ = nullptr;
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

// The size of the texts a scan must be likely to keep to advise the heap.
constexpr double kHeapAdviceBytes = 16 << 20;

} // namespace

struct ScanLists::Impl {
    MatchList perfect;
    MatchList wild;
    HeapAdvice heap;
    CandidateBatch batch{heap};
    std::size_t kept_bytes = 0;

    Impl(nameset* p, nameset* w) : perfect(p), wild(w) {}
};

ScanLists::ScanLists(nameset* perfect, nameset* wild)
    : impl_(std::make_unique<Impl>(perfect, wild)), perfect_empty_(isEmptyNamesetArray(perfect)) {}

ScanLists::~ScanLists() = default;

void ScanLists::add(bool to_perfect, const char* path, std::size_t n) {
    MatchList& target = to_perfect ? impl_->perfect : impl_->wild;
    if (!target.valid()) return;
    if (to_perfect) perfect_empty_ = false;
    impl_->batch.add(target, path, n);
    impl_->kept_bytes += n;
}

void ScanLists::predict(double rest, std::size_t lines_left) {
    auto expect = [&](MatchList& list) {
        double more = static_cast<double>(list.offered()) * rest * 1.03;
        if (list.offered()) list.expect(std::min(lines_left, static_cast<std::size_t>(more)));
    };
    expect(impl_->perfect);
    if (perfect_empty_) expect(impl_->wild);
    if (static_cast<double>(impl_->kept_bytes) * (rest + 1) >= kHeapAdviceBytes)
        impl_->heap.start();
}

void ScanLists::flush() {
    impl_->batch.flush();
}
