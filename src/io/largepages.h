// Pictures of many megabytes in the processor's large pages, where the system gives them on request
// (Linux's transparent huge pages in their "madvise" mode, as Debian ships it): a fresh picture
// then costs a page fault per 2 MB instead of one per 4 KB, which for an 8192 x 8192 map is 128
// faults instead of 65,536. Where the system has no such pages the memory is ordinary memory.
#pragma once

#include <QImage>
#include <cstddef>

// Asks for large pages for the whole pages of [data, data + size); best where nothing of it has
// been touched yet. A request the system refuses changes nothing.
void PreferLargePages(void* data, std::size_t size);

// A picture of a quarter of a large page or more (a map of 480 x 270 pixels, say) whose pixels
// start on a large page and take whole large pages, asked for as such; a smaller one is QImage's
// own. Where the system gives no large page, the pages of the rest are never touched and cost
// nothing. Null, as QImage's own constructor gives, when the memory cannot be had.
QImage NewPictureInLargePages(int width, int height, QImage::Format format);

// Puts the next `bytes` of the heap in large pages, so that what a program allocates first (a
// window's own picture, its controls, the text of its menus) costs a page fault per 2 MB instead
// of one per 4 KB. For the start of a program, before it allocates much, and kept for as long as
// it runs: blocks of up to `bytes` then come from the heap, as they do once a program has freed a
// block that large, and the heap keeps that room when memory is freed. Where the system gives no
// large pages nothing changes but where blocks come from.
class HeapStartInLargePages {
public:
    explicit HeapStartInLargePages(std::size_t bytes);
    ~HeapStartInLargePages();
    HeapStartInLargePages(const HeapStartInLargePages&) = delete;
    HeapStartInLargePages& operator=(const HeapStartInLargePages&) = delete;

private:
    void* FFiller = nullptr;
};
