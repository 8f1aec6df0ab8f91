// Project files (.zlp) as bytes: what a project writes, and every kind of damaged or hostile file
// refused with a message that says what is wrong, or read safely.
#include "io/ansi.h"
#include "io/projectfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The project the bytes below must match: two boards, the second in a subfolder and with a title
// holding a non-ASCII letter, which the bytes carry as its two UTF-8 bytes.
const TProject kPlaybook{QStringLiteral("Harbour"),
                         {{QStringLiteral("a-execute.zol"), QStringLiteral("A execute")},
                          {QStringLiteral("retakes/b.zol"), QStringLiteral("B retake \u00e9")}}};

// The file a project writes, byte for byte: the format docs/zlp-format.md describes.
const char kPlaybookBytes[] = "{\n"
                              "    \"application\": \"kelvoran-project\",\n"
                              "    \"boards\": [\n"
                              "        {\n"
                              "            \"path\": \"a-execute.zol\",\n"
                              "            \"title\": \"A execute\"\n"
                              "        },\n"
                              "        {\n"
                              "            \"path\": \"retakes/b.zol\",\n"
                              "            \"title\": \"B retake \xc3\xa9\"\n"
                              "        }\n"
                              "    ],\n"
                              "    \"title\": \"Harbour\",\n"
                              "    \"version\": 1\n"
                              "}\n";

TEST(ProjectFile, APlaybookIsWrittenByteForByteAndReadBack) {
    // Comparing as std::string against the char array, which stops at its terminating NUL, makes
    // any extra, missing or reordered byte fail, including the final newline.
    EXPECT_EQ(ProjectBytes(kPlaybook).toStdString(), kPlaybookBytes);
    // Reading the exact written bytes must give an equal project, so writing and reading agree on
    // the format.
    EXPECT_EQ(ParseProject(QByteArray(kPlaybookBytes)), kPlaybook);
}

TEST(ProjectFile, UnknownFieldsAndOptionalTitlesAreRead) {
    // The unknown "colour" field and the board's unknown "steps" field must not cause a refusal,
    // and the project and board titles may be left out.
    const TProject project = ParseProject(
        R"({"application":"kelvoran-project","version":1,"colour":"red",
            "boards":[{"path":"a.zol","steps":3}]})");
    // ASSERT stops the test here if no board was read, before Boards[0] is indexed.
    ASSERT_EQ(project.Boards.size(), 1u);
    EXPECT_EQ(project.Boards[0].Path, "a.zol");
    // A board title that is left out reads as empty text, as does the project title on the next
    // line.
    EXPECT_EQ(project.Boards[0].Title, "");
    EXPECT_EQ(project.Title, "");
}

// A valid header with the given bytes as the value of "boards", so each case that uses it damages
// only the boards.
QByteArray WithBoards(const QByteArray& boards) {
    return R"({"application":"kelvoran-project","version":1,"title":"t","boards":)" + boards + "}";
}

// Builds `count` boards with the same path, so duplicate paths are not refused. The comma goes
// before every board but the first: 2 gives [{"path":"a.zol"},{"path":"a.zol"}], and 0 gives [].
QByteArray ManyBoards(int count) {
    QByteArray boards = "[";
    for (int i = 0; i < count; ++i)
        boards += i ? R"(,{"path":"a.zol"})" : R"({"path":"a.zol"})";
    return WithBoards(boards + "]");
}

TEST(ProjectFile, DamagedFilesAreRefusedWithAClearMessage) {
    const QByteArray whole(kPlaybookBytes);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // Board numbers count from 1, and a byte position in a message equals the length of the cut
    // input. In the raw strings, "\\" and "\n" become a backslash and a line break only once the
    // JSON is decoded. The backslash is reported ahead of the "..". The size limit is checked
    // before the board count: at 17 bytes a board, 1001 boards stay far under 4194304 bytes and
    // get the count message, while a million boards exceed the limit.
    const Case cases[] = {
        {"empty", "", "It ends too early (cut short at byte 0)."},
        {"cut short", whole.left(120), "It ends too early (cut short at byte 120)."},
        {"cut inside a string", whole.left(30), "It ends too early (cut short at byte 30)."},
        {"a board's bytes", "KELVORAN", "It is no JSON at byte 1: illegal value."},
        {"an array", "[]", "It is no project: its JSON is not an object."},
        {"another program's JSON", R"({"boards":[]})",
         "It is no project: \"application\" is not \"kelvoran-project\"."},
        {"version as text", R"({"application":"kelvoran-project","version":"1","boards":[]})",
         "\"version\" is not a whole number."},
        {"a later version", R"({"application":"kelvoran-project","version":2,"boards":[]})",
         "It is version 2; this program reads version 1."},
        {"title a number",
         R"({"application":"kelvoran-project","version":1,"title":5,"boards":[]})",
         "\"title\" of the project is not text."},
        {"boards an object", WithBoards("{}"), "\"boards\" is not a list."},
        {"no boards", R"({"application":"kelvoran-project","version":1})",
         "\"boards\" is not a list."},
        {"a board a string", WithBoards(R"(["a.zol"])"), "board 1 is not an object."},
        {"a path a number", WithBoards(R"([{"path":7}])"), "\"path\" of board 1 is not text."},
        {"a path missing", WithBoards(R"([{"title":"x"}])"), "board 1 has no \"path\"."},
        {"a title a list", WithBoards(R"([{"path":"a.zol","title":[]}])"),
         "\"title\" of board 1 is not text."},
        {"up and out", WithBoards(R"([{"path":"a.zol"},{"path":"../../etc/passwd"}])"),
         "The path of board 2 leads out of the project's folder with \"..\"."},
        {"out in the middle", WithBoards(R"([{"path":"sub/../../x.zol"}])"),
         "The path of board 1 leads out of the project's folder with \"..\"."},
        {"absolute", WithBoards(R"([{"path":"/etc/passwd"}])"),
         "The path of board 1 is absolute; boards are named from the project's folder."},
        {"a drive", WithBoards(R"([{"path":"C:/boards/a.zol"}])"),
         "The path of board 1 is absolute; boards are named from the project's folder."},
        {"backslashes", WithBoards(R"([{"path":"..\\x.zol"}])"),
         "The path of board 1 holds a control character or a backslash."},
        {"a line break", WithBoards(R"([{"path":"a\nb.zol"}])"),
         "The path of board 1 holds a control character or a backslash."},
        {"empty path", WithBoards(R"([{"path":""}])"), "The path of board 1 is empty."},
        {"empty folder", WithBoards(R"([{"path":"a//b.zol"}])"),
         "The path of board 1 has an empty or \".\" folder name."},
        {"a long title",
         WithBoards(R"([{"path":"a.zol","title":")" + QByteArray(201, 'x') + "\"}]"),
         "\"title\" of board 1 is longer than 200 characters."},
        {"more boards than a project holds", ManyBoards(1001),
         "It names 1001 boards; a project holds at most 1000."},
        {"a million boards", ManyBoards(1000000), "It is larger than 4194304 bytes."},
    };
    // Each case must throw EProjectDamaged. If ParseProject returns, ADD_FAILURE records it, and
    // an exception of any other type escapes the loop and fails the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseProject(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const EProjectDamaged& error) {
            // rfind(message, 0) returns 0 only when Message starts with the expected text, so the
            // expected messages are prefixes. On a mismatch, the whole message is printed.
            EXPECT_EQ(error.Message.rfind(c.message, 0), 0u) << error.Message;
        }
    }
    // As many boards as a project holds are read.
    EXPECT_EQ(ParseProject(ManyBoards(1000)).Boards.size(), 1000u);
}

TEST(ProjectFile, TheFileIsReadThroughTheBoundedOpenerAndNamedInMessages) {
    QTemporaryDir dir;
    // The trailing slash lets file names be appended, and it makes `folder` name the folder itself
    // at the last two checks.
    const AnsiString folder = FromNativePath(dir.path()) + "/";
    const AnsiString file = folder + "play.zlp";
    WriteProjectFile(file, kPlaybook);
    EXPECT_EQ(ReadProjectFile(file), kPlaybook);

    // The QFile is never opened: resize works on the path and cuts the written file to its first
    // 40 bytes.
    QFile cut(ToNativePath(file));
    ASSERT_TRUE(cut.resize(40));
    try {
        ReadProjectFile(file);
        ADD_FAILURE() << "read";
    } catch (const EProjectDamaged& error) {
        // Through the file reader, the parser's message is prefixed with "Corrupt project - " and
        // the file's name.
        EXPECT_EQ(error.Message,
                  "Corrupt project - " + file + ": It ends too early (cut short at byte 40).");
    }
    // Larger than any project: refused before it is read.
    ASSERT_TRUE(cut.resize(kMaxProjectFileSize + 1));
    // A file that is too large is refused with EReadError, not EProjectDamaged.
    EXPECT_THROW(ReadProjectFile(file), EReadError);
    // A folder by the name, or nothing at all.
    EXPECT_THROW(ReadProjectFile(folder), EFOpenError);
    EXPECT_THROW(ReadProjectFile(folder + "none.zlp"), EFOpenError);
}

// ProjectEntryPath gives a board file's path relative to the project file's folder, or empty text
// when the board lies outside that folder. ProjectBoardFile joins such a relative path back onto
// that folder.
TEST(ProjectFile, BoardsAreNamedFromTheProjectsFolderOnly) {
    EXPECT_EQ(ProjectEntryPath("/p/play.zlp", "/p/a.zol"), "a.zol");
    EXPECT_EQ(ProjectEntryPath("/p/play.zlp", "/p/sub/b.zol"), "sub/b.zol");
    EXPECT_EQ(ProjectEntryPath("/p/play.zlp", "/q/a.zol"), "");
    // A board in the parent folder of the project's folder is refused too, matching the refusal of
    // ".." when reading.
    EXPECT_EQ(ProjectEntryPath("/p/sub/play.zlp", "/p/a.zol"), "");
    EXPECT_EQ(ProjectBoardFile("/p/play.zlp", "sub/b.zol"), "/p/sub/b.zol");
}

} // namespace
