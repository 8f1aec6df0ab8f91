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

// A picture of a large page or more whose pixels start on a large page and take whole large pages,
// asked for as such; a smaller one is QImage's own. Null, as QImage's own constructor gives, when
// the memory cannot be had.
QImage NewPictureInLargePages(int width, int height, QImage::Format format);
