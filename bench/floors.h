// The floors the benchmarks hold the program against: the least work any program must do for the
// same result, done with the system's and the libraries' own calls and nothing else.
#pragma once

#include <QImage>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace floors {

// Writes `size` bytes to a new file in `folder` and puts it in place of `name` as a safe save
// must: the bytes written and synced under a temporary name, renamed over the old file, the
// folder synced. False when any step fails.
inline bool SyncedReplace(const QString& folder, const QString& name, const void* data,
                          std::size_t size) {
    const std::string dir = folder.toStdString();
    const std::string temporary = dir + "/.floor-" + name.toStdString() + ".tmp";
    const std::string target = dir + "/" + name.toStdString();
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t put = write(fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            close(fd);
            return false;
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(temporary.c_str(), target.c_str()) != 0)
        return false;
    const int folderFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool folderSynced = fsync(folderFd) == 0;
    close(folderFd);
    return folderSynced;
}

// The picture encoded by libjpeg-turbo straight from its rows in memory, with the settings the
// program writes JPEG files with: baseline, quality 90, the library's default sampling.
struct JpegBytes {
    unsigned char* Data = nullptr;
    unsigned long Size = 0;
    JpegBytes() = default;
    JpegBytes(const JpegBytes&) = delete;
    JpegBytes& operator=(const JpegBytes&) = delete;
    ~JpegBytes() { std::free(Data); }
};

inline void EncodeJpeg(const QImage& picture, JpegBytes& out) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    std::free(out.Data);
    out.Data = nullptr;
    out.Size = 0;
    jpeg_mem_dest(&cinfo, &out.Data, &out.Size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<JSAMPLE*>(reinterpret_cast<const JSAMPLE*>(picture.constScanLine(y)));
    JDIMENSION done = 0;
    while (done < cinfo.image_height)
        done += jpeg_write_scanlines(&cinfo, rows.data() + done, cinfo.image_height - done);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace floors
