#include "io/jpegfile.h"

#include "io/ansi.h"
#include "io/safefile.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs the standard C declarations above, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

namespace {

constexpr int kQuality = 90;
constexpr std::size_t kOutputChunk = 64 * 1024;

// libjpeg reports a fatal error by calling error_exit, which must not return. We jump back to
// the point before compression started; no C++ frame with a destructor lies in between, and no
// exception ever crosses the library's C frames.
struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg passes back a pointer to it
    std::jmp_buf jump;
};

struct Destination {
    jpeg_destination_mgr pub; // first member: libjpeg passes back a pointer to it
    TSafeFileWriter* file;
    JOCTET* buffer;
    std::size_t size;
    bool writeFailed;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are not shown: the program keeps no log.
void OutputMessage(j_common_ptr) {}

Destination* DestinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<Destination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    Destination* dest = DestinationOf(cinfo);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->size;
}

bool Flush(Destination* dest, std::size_t count) noexcept {
    try {
        dest->file->Write(dest->buffer, count);
        return true;
    } catch (...) {
        return false;
    }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    Destination* dest = DestinationOf(cinfo);
    if (!Flush(dest, dest->size)) {
        dest->writeFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->size;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    Destination* dest = DestinationOf(cinfo);
    const std::size_t count = dest->size - dest->pub.free_in_buffer;
    if (count > 0 && !Flush(dest, count)) {
        dest->writeFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// One row at a time, so the picture is never copied whole.
void FillRow(const QImage& image, int y, JSAMPLE* out) {
    const int width = image.width();
    const auto fill = [&](const QRgb* line) {
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<JSAMPLE>(qRed(line[x]));
            *out++ = static_cast<JSAMPLE>(qGreen(line[x]));
            *out++ = static_cast<JSAMPLE>(qBlue(line[x]));
        }
    };
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        fill(reinterpret_cast<const QRgb*>(image.constScanLine(y)));
    } else {
        const QImage row = image.copy(0, y, width, 1).convertToFormat(QImage::Format_RGB32);
        fill(reinterpret_cast<const QRgb*>(row.constScanLine(0)));
    }
}

// Returns false when libjpeg gave up; its message code is then in cinfo->err. Only plain C data
// lives in this frame, so the jump back from ErrorExit skips nothing that needs cleaning up.
bool Compress(jpeg_compress_struct* cinfo, ErrorManager* errors, Destination* dest,
              const QImage& image, JSAMPLE* row) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_compress(cinfo);
    cinfo->dest = &dest->pub;
    cinfo->image_width = static_cast<JDIMENSION>(image.width());
    cinfo->image_height = static_cast<JDIMENSION>(image.height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, kQuality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[1] = {row};
    while (cinfo->next_scanline < cinfo->image_height) {
        FillRow(image, static_cast<int>(cinfo->next_scanline), row);
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Releases libjpeg's memory on every way out, exceptions included; harmless when creating the
// compressor failed, since the struct starts zeroed.
struct CompressorGuard {
    jpeg_compress_struct* cinfo;
    ~CompressorGuard() { jpeg_destroy_compress(cinfo); }
};

// Qt's own error text for a failed write is mostly "Unknown error", so it is not passed on.
[[noreturn]] void WriteFailed(const AnsiString& fileName) {
    throw EWriteError("Cannot write file " + fileName);
}

} // namespace

void WriteJpegFile(const QImage& image, const AnsiString& fileName) {
    TSafeFileWriter file(ToNativePath(fileName), fileName, TFileNaming::Bare);

    if (!image.isNull()) {
        std::vector<JOCTET> buffer(kOutputChunk);
        std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 3);

        ErrorManager errors{};
        jpeg_compress_struct cinfo{};
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = ErrorExit;
        errors.pub.output_message = OutputMessage;

        Destination dest{};
        dest.pub.init_destination = InitDestination;
        dest.pub.empty_output_buffer = EmptyOutputBuffer;
        dest.pub.term_destination = TermDestination;
        dest.file = &file;
        dest.buffer = buffer.data();
        dest.size = buffer.size();

        const CompressorGuard guard{&cinfo};
        if (!Compress(&cinfo, &errors, &dest, image, row.data())) {
            if (dest.writeFailed)
                WriteFailed(fileName);
            throw EJPEG("JPEG error #" + std::to_string(errors.pub.msg_code));
        }
    }
    file.Commit();
}
