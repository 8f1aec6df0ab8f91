#include "io/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The large page of x86-64 and of 4 KB-page ARM systems.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

// From a quarter of a large page on, one large page costs less than the small pages it replaces:
// 128 page faults, each a trip into the system (many microseconds each under a hypervisor),
// against clearing 2 MB once. Below it the unused rest of the large page outweighs the gain.
constexpr std::size_t kSmallestInLargePages = kLargePage / 4;

} // namespace

void PreferLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // No large page fits in less; the request would only cut the mapping in pieces.
    if (size < kLargePage)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + size) / page * page;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

QImage NewPictureInLargePages(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // QImage's own rows: whole 32-bit words.
    const std::int64_t bytesPerLine = (std::int64_t{width} * depth + 31) / 32 * 4;
    if (bytesPerLine > std::numeric_limits<int>::max() ||
        bytesPerLine > std::numeric_limits<std::int64_t>::max() / height)
        return {};
    const std::int64_t bytes = bytesPerLine * height;
    if (static_cast<std::size_t>(bytes) < kSmallestInLargePages)
        return QImage(width, height, format);
    const std::size_t whole =
        (static_cast<std::size_t>(bytes) + kLargePage - 1) / kLargePage * kLargePage;
    // A mapping of its own, whatever the allocator's thresholds are at the moment, so that the
    // picture never takes the room at the top of the heap and goes back whole when it goes.
    const std::size_t asked = whole + kLargePage;
    void* mapped = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (begin + kLargePage - 1) / kLargePage * kLargePage;
    // What lies before the first large page and after the last goes back at once.
    if (start > begin)
        munmap(mapped, start - begin);
    if (begin + asked > start + whole)
        munmap(reinterpret_cast<void*>(start + whole), begin + asked - (start + whole));
    auto* pixels = reinterpret_cast<void*>(start);
    PreferLargePages(pixels, whole);
    struct Mapping {
        void* Start;
        std::size_t Length;
    };
    auto* mapping = new (std::nothrow) Mapping{pixels, whole};
    if (mapping == nullptr) {
        munmap(pixels, whole);
        return {};
    }
    return QImage(
        static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(bytesPerLine), format,
        [](void* info) {
            const auto* gone = static_cast<Mapping*>(info);
            munmap(gone->Start, gone->Length);
            delete gone;
        },
        mapping);
}

HeapStartInLargePages::HeapStartInLargePages(std::size_t bytes) {
    const std::size_t room = bytes + kLargePage;
    // A block the allocator mapped on its own, given back, raises the size from which blocks get
    // mappings of their own to its size, and the free room the heap keeps to twice that (glibc's
    // sliding threshold, mallopt(3)): as a program is after it has freed one large picture.
    // From then on the room and a window's picture come from the heap.
    void* volatile mapped = std::malloc(room);
    std::free(mapped);
    void* block = std::malloc(room);
    if (block == nullptr)
        return;
    PreferLargePages(block, room);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    // New blocks are cut from the top of the heap one after the other, and what lies before the
    // first large page of the room is in small pages: a block that fills it makes them start
    // there. It is never written, so its pages cost nothing.
    const std::uintptr_t firstLarge = (at + kLargePage - 1) / kLargePage * kLargePage;
    // A block's size as the allocator counts it is what was asked plus one word, in steps of two.
    if (firstLarge - at > 64 * 1024)
        FFiller = std::malloc(firstLarge - at - sizeof(std::size_t));
}

HeapStartInLargePages::~HeapStartInLargePages() { std::free(FFiller); }
