// Every file the program writes goes through the one safe writer: when the system refuses the
// bytes, each writer raises an error and leaves the old file exactly as it was. Adding a writer
// is one row.
#include "childprocess.h"
#include "io/bmpfile.h"
#include "io/desktopshell.h"
#include "io/jpegfile.h"
#include "io/pngfile.h"
#include "io/registry.h"
#include "io/safefile.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

// The older content of the registry store. It is put in place for every row, and it is the old
// content that the store row itself must keep or replace.
const std::string kOldStore = "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n"
                              "[\\Kelvoran.zol]\n@=sz:\"Kelvoran tactics file\\x00\"\n";

// A 64 by 48 gradient, so each picture writer has real pixels to encode and writes bytes that
// differ from the row's old text.
QImage Picture() {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    return image;
}

// Old is written at File before each run. The registry and desktop rows ignore the path they are
// given and write wherever the environment variables set by the tests point.
struct WriterRow {
    const char* Name;
    const char* File; // inside the test's folder; the registry store and data folder live there
    std::string Old;
    std::function<void(const AnsiString& path)> Write;
};

const WriterRow kWriters[] = {
    {"board", "board.zol",
     "KELVORAN\0"
     "1.0\0"
     "OLD\0"
     "0\0"s,
     [](const AnsiString& path) {
         // The same header as the old content with "NEW" in place of "OLD"; the s suffix keeps the
         // embedded NULs in the string.
         WriteWholeFile(path, "KELVORAN\0"
                              "1.0\0"
                              "NEW\0"
                              "0\0"s);
     }},
    {"BMP picture", "board.bmp", "yesterday's bitmap",
     [](const AnsiString& path) { WriteBitmapFile(Picture(), path); }},
    {"JPEG picture", "board.jpg", "yesterday's JPEG",
     [](const AnsiString& path) { WriteJpegFile(Picture(), path); }},
    {"PNG picture", "board.png", "yesterday's PNG",
     [](const AnsiString& path) { WritePngFile(Picture(), path); }},
    {"registry store", "classes_root.reg", kOldStore,
     [](const AnsiString&) {
         // OpenKey with true creates the key if needed; the default value is then written through
         // the store file named by the environment.
         TRegistry reg;
         reg.RootKey = HKEY_CLASSES_ROOT;
         reg.OpenKey("\\.zlp", true);
         reg.WriteString("", "Kelvoran.zlp");
     }},
    {"desktop entries", "data/mime/packages/kelvoran.xml", "<old package/>",
     [](const AnsiString&) {
         TRegistry reg;
         UpdateDesktopEntries(reg, "/opt/kelvoran/kelvoran", 1000);
     }},
};

// A file that cannot be opened gives a marker text, which differs from each row's old bytes, so a
// deleted file fails the comparison.
std::string Get(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open>";
    return file.readAll().toStdString();
}

// Makes the parent folders first, which the desktop row's nested path needs, then checks that
// every byte was written.
void Put(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Lists every entry recursively, hidden ones included and sorted by name, so a temporary file left
// behind by a failed write shows up as a difference.
QStringList Tree(const QString& folder) {
    QStringList names;
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        names << entry.fileName();
        if (entry.isDir())
            for (const QString& inner : Tree(entry.filePath()))
                names << entry.fileName() + "/" + inner;
    }
    return names;
}

// The child returns 0 only when the writer raised an Exception; the last argument to RunInChild
// sets a file size limit of zero so that no byte can be written.
TEST(FileWriters, EveryWriterRaisesAndKeepsTheOldBytesWhenNoByteMayBeWritten) {
    for (const WriterRow& row : kWriters) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        const ScopedEnv store("KELVORAN_REGISTRY", dir.path() + "/classes_root.reg");
        const ScopedEnv data("XDG_DATA_HOME", dir.path() + "/data");
        // The store is put in place for every row; the store row gets it from Put(path, row.Old)
        // below instead.
        if (std::string(row.File) != "classes_root.reg")
            Put(dir.path() + "/classes_root.reg", kOldStore);
        const QString path = dir.path() + "/" + row.File;
        Put(path, row.Old);
        // The folder's listing before the write, compared afterwards so no extra or missing file
        // goes unnoticed.
        const QStringList before = Tree(dir.path());

        const int result = RunInChild(
            [&] {
                try {
                    row.Write(QFile::encodeName(path).toStdString());
                } catch (const Exception& e) {
                    std::fprintf(stderr, "%s\n", e.Message.c_str());
                    return 0;
                }
                return 1;
            },
            std::nullopt, [] { LimitFileSize(0); });

        EXPECT_EQ(result, 0) << "the writer raised no error";
        EXPECT_EQ(Get(path), row.Old);
        EXPECT_EQ(Tree(dir.path()), before) << "nothing left behind";
    }
}

// The same writers without the limit do write: the table above tests failures, not no-ops.
TEST(FileWriters, EveryWriterReplacesTheOldBytes) {
    for (const WriterRow& row : kWriters) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        const ScopedEnv store("KELVORAN_REGISTRY", dir.path() + "/classes_root.reg");
        const ScopedEnv data("XDG_DATA_HOME", dir.path() + "/data");
        if (std::string(row.File) != "classes_root.reg")
            Put(dir.path() + "/classes_root.reg", kOldStore);
        const QString path = dir.path() + "/" + row.File;
        Put(path, row.Old);
        row.Write(QFile::encodeName(path).toStdString());
        const std::string now = Get(path);
        // The same setup without the limit must change the bytes and leave the file non-empty,
        // which shows each writer writes at all.
        EXPECT_NE(now, row.Old);
        EXPECT_FALSE(now.empty());
    }
}

} // namespace
