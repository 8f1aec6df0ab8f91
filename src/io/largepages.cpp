#include "io/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <malloc.h>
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
    void* pixels = std::aligned_alloc(kLargePage, whole);
    if (pixels == nullptr)
        return {};
    PreferLargePages(pixels, whole);
    return QImage(
        static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(bytesPerLine), format,
        [](void* memory) { std::free(memory); }, pixels);
}

void StartHeapInLargePages(std::size_t bytes) {
    // Room taken from the heap and given back, kept at its top for what comes next.
    const std::size_t room = bytes + kLargePage;
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * room));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * room));
    void* block = std::malloc(room);
    if (block != nullptr)
        PreferLargePages(block, room);
    std::free(block);
    // A window's picture is a megabyte or so: by default it would get a mapping of its own, in
    // small pages, until the allocator raised this limit itself on freeing the first such block.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargePage));
}
