#include "io/jpegfile.h"

#include "io/outputfile.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs the standard C declarations above, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

namespace {

constexpr int kQuality = 90;
// Large pieces: the file system takes a few large writes for less than many small ones.
constexpr std::size_t kOutputChunk = 512 * 1024;

// Rows of QImage::Format_RGB32 are blue, green, red and a padding byte in memory on a
// little-endian machine; libjpeg-turbo reads that layout as it is.
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr bool kTakesRowsAsTheyAre = true;
constexpr J_COLOR_SPACE kInputSpace = JCS_EXT_BGRX;
constexpr int kInputComponents = 4;
#else
constexpr bool kTakesRowsAsTheyAre = false;
constexpr J_COLOR_SPACE kInputSpace = JCS_RGB;
constexpr int kInputComponents = 3;
#endif

// libjpeg reports a fatal error by calling error_exit, which must not return. We jump back to
// the point before the library was entered; no C++ frame with a destructor lies in between, and
// no exception ever crosses the library's C frames.
struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg passes back a pointer to it
    std::jmp_buf jump;
};

struct Destination {
    jpeg_destination_mgr pub; // first member: libjpeg passes back a pointer to it
    OutputFile* file;
    std::vector<JOCTET> buffer;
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
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    Destination* dest = DestinationOf(cinfo);
    if (!dest->file->TryWrite(dest->buffer.data(), dest->buffer.size())) {
        dest->writeFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    Destination* dest = DestinationOf(cinfo);
    const std::size_t count = dest->buffer.size() - dest->pub.free_in_buffer;
    if (count > 0 && !dest->file->TryWrite(dest->buffer.data(), count)) {
        dest->writeFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Each entry into libjpeg is one of these, returning false when the library gave up. Only plain
// C data lives in their frames, so the jump back from ErrorExit skips nothing to clean up.
bool Start(jpeg_compress_struct* cinfo, ErrorManager* errors, int width, int height) {
    if (setjmp(errors->jump) != 0)
        return false;
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    // The same encoding as from three-byte RGB rows; only the layout libjpeg reads differs.
    cinfo->input_components = kInputComponents;
    cinfo->in_color_space = kInputSpace;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, kQuality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

bool Write(jpeg_compress_struct* cinfo, ErrorManager* errors, JSAMPROW* rows, JDIMENSION count) {
    if (setjmp(errors->jump) != 0)
        return false;
    JDIMENSION done = 0;
    while (done < count)
        done += jpeg_write_scanlines(cinfo, rows + done, count - done);
    return true;
}

bool FinishCompress(jpeg_compress_struct* cinfo, ErrorManager* errors) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_finish_compress(cinfo);
    return true;
}

void ToRgb(const QRgb* line, int width, JSAMPLE* out) {
    for (int x = 0; x < width; ++x) {
        *out++ = static_cast<JSAMPLE>(qRed(line[x]));
        *out++ = static_cast<JSAMPLE>(qGreen(line[x]));
        *out++ = static_cast<JSAMPLE>(qBlue(line[x]));
    }
}

} // namespace

struct JpegWriter::State {
    explicit State(const AnsiString& fileName) : file(fileName) {}
    ~State() { jpeg_destroy_compress(&cinfo); }

    OutputFile file;
    ErrorManager errors{};
    jpeg_compress_struct cinfo{};
    Destination dest{};
    int width = 0;
    std::vector<JSAMPROW> rowPointers;
    std::vector<JSAMPLE> converted;

    [[noreturn]] void Failed() {
        if (dest.writeFailed)
            file.WriteFailed();
        throw EJPEG("JPEG error #" + std::to_string(errors.pub.msg_code));
    }
};

JpegWriter::JpegWriter(const AnsiString& fileName, int width, int height)
    : FState(std::make_unique<State>(fileName)) {
    State& s = *FState;
    s.width = width;
    s.cinfo.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = ErrorExit;
    s.errors.pub.output_message = OutputMessage;
    jpeg_create_compress(&s.cinfo);
    s.dest.pub.init_destination = InitDestination;
    s.dest.pub.empty_output_buffer = EmptyOutputBuffer;
    s.dest.pub.term_destination = TermDestination;
    s.dest.file = &s.file;
    s.dest.buffer.resize(kOutputChunk);
    s.cinfo.dest = &s.dest.pub;
    if (!Start(&s.cinfo, &s.errors, width, height))
        s.Failed();
}

JpegWriter::~JpegWriter() = default;

void JpegWriter::WriteRows(const QImage& rows) {
    State& s = *FState;
    const int count = rows.height();
    s.rowPointers.resize(static_cast<std::size_t>(count));
    const bool direct = kTakesRowsAsTheyAre && (rows.format() == QImage::Format_RGB32 ||
                                                rows.format() == QImage::Format_ARGB32);
    if (direct) {
        for (int y = 0; y < count; ++y)
            s.rowPointers[static_cast<std::size_t>(y)] =
                const_cast<JSAMPLE*>(reinterpret_cast<const JSAMPLE*>(rows.constScanLine(y)));
    } else {
        const QImage rgb32 = rows.format() == QImage::Format_RGB32
                                 ? rows
                                 : rows.convertToFormat(QImage::Format_RGB32);
        const std::size_t stride = static_cast<std::size_t>(s.width) * kInputComponents;
        s.converted.resize(stride * static_cast<std::size_t>(count));
        for (int y = 0; y < count; ++y) {
            JSAMPLE* out = s.converted.data() + stride * static_cast<std::size_t>(y);
            const auto* line = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
            if (kInputComponents == 4)
                std::memcpy(out, line, stride);
            else
                ToRgb(line, s.width, out);
            s.rowPointers[static_cast<std::size_t>(y)] = out;
        }
    }
    if (!Write(&s.cinfo, &s.errors, s.rowPointers.data(), static_cast<JDIMENSION>(count)))
        s.Failed();
}

void JpegWriter::Finish() {
    State& s = *FState;
    if (!FinishCompress(&s.cinfo, &s.errors))
        s.Failed();
    s.file.Commit();
}

void WriteJpegFile(const QImage& image, const AnsiString& fileName) {
    if (image.isNull()) {
        OutputFile file(fileName);
        file.Commit();
        return;
    }
    JpegWriter writer(fileName, image.width(), image.height());
    // A few rows at a time, so a picture in another format is never converted whole.
    constexpr int kRows = 32;
    for (int top = 0; top < image.height(); top += kRows) {
        const int count = std::min(kRows, image.height() - top);
        const bool view =
            image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
        writer.WriteRows(view ? QImage(image.constScanLine(top), image.width(), count,
                                       image.bytesPerLine(), image.format())
                              : image.copy(0, top, image.width(), count));
    }
    writer.Finish();
}
