#include "io/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The large page of x86-64 and of 4 KB-page ARM systems.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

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
    // A smaller picture would hold a large page mostly empty.
    if (static_cast<std::size_t>(bytes) < kLargePage)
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
