// The rollback journal of in-place saves as the next open finds it: what it puts back, what it
// keeps aside, and what it leaves alone.
#include "format/journalformat.h"
#include "io/ansi.h"
#include "io/savejournal.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

using TOutcome = TInterruptedSave::TOutcome;

// Reads the whole file; one that cannot be opened gives the text "<cannot open>", which the table
// test expects wherever the board should be gone.
std::string Get(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open>";
    return file.readAll().toStdString();
}

// Replaces the file's contents with exactly these bytes. A failed open or short write fails the
// test but returns only from this helper.
void Put(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Hidden files count too, sorted by name; the tests use the count to tell whether a journal is
// still there.
QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class SaveJournalTest : public ::testing::Test {
public:
    QTemporaryDir FDir;
    // Points XDG_STATE_HOME into the temporary folder, so the kept-aside copy checked below lies
    // under FDir, and removing FDir at the start of each case also clears earlier journals and
    // copies.
    ScopedEnv FState{"XDG_STATE_HOME", FDir.path() + "/state"};
    // A name with characters from beyond any 8-bit code page.
    QString FBoard = FDir.path() + QString::fromUtf8("/план атаки.zol");

    // The journal a save of FBoard leaves when it is killed after writing it.
    void LeaveJournal(const std::string& old) {
        // The journal records the board's device and inode from this stat, the same identity the
        // damaged-journal test builds from st_dev and st_ino.
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(FBoard).constData(), &info), 0);
        const auto journal = TSaveJournal::Create(
            JournalFolder(), QFile::encodeName(FBoard).toStdString(), info, old);
        ASSERT_TRUE(journal);
    }
};

TEST_F(SaveJournalTest, TheNextOpenPutsBackTheOldBoardAndKeepsWhatTheSaveHadWritten) {
    // The trailing s makes a std::string whose length counts every embedded \0, so contents
    // compare byte for byte.
    const std::string old = "KELVORAN\0"
                            "1.0\0"
                            "OLD\0"
                            "0\0"s;
    // Keeps the old header but has a new body: a file a save overwrote only partly.
    const std::string mixed = "KELVORAN\0"
                              "1.0\0"
                              "NEWNEWNEW"s;
    const QString other = FDir.path() + "/other.zol";
    const QString link = FDir.path() + "/second name.zol";
    const QString aside =
        FDir.path() + QString::fromUtf8("/state/kelvoran/interrupted/план атаки-interrupted.zol");
    struct Case {
        const char* What;
        std::function<void(SaveJournalTest&)> Arrange; // after the journal is left
        // The text "board" stands for FBoard and is replaced with it before the call.
        QString Only;                                  // the file being opened; empty at start
        std::vector<TOutcome> Reported;
        std::string Board;     // FBoard afterwards; empty when there is none
        std::string KeptAside; // what the first report kept, if anything
        bool JournalStays;
    };
    // Both "found" cases restore the old board and keep the half-written bytes aside. A hard link
    // shares the inode, so opening it still rolls back and reports FBoard's path. A file that
    // merely took the name has another inode, so it is reported as FileGone and left untouched.
    const Case cases[] = {
        {"killed before the first byte changed", [](SaveJournalTest&) {}, {}, {}, old, {}, false},
        {"killed halfway, found at start",
         [&](SaveJournalTest& t) { Put(t.FBoard, mixed); },
         {},
         {TOutcome::Restored},
         old,
         mixed,
         false},
        {"killed halfway, found as it is opened",
         [&](SaveJournalTest& t) { Put(t.FBoard, mixed); },
         "board",
         {TOutcome::Restored},
         old,
         mixed,
         false},
        {"killed halfway, opened by its second name",
         [&](SaveJournalTest& t) {
             Put(t.FBoard, mixed);
             ASSERT_EQ(::link(QFile::encodeName(t.FBoard).constData(),
                              QFile::encodeName(link).constData()),
                       0);
         },
         link,
         {TOutcome::Restored},
         old,
         mixed,
         false},
        {"another file is opened",
         [&](SaveJournalTest& t) {
             Put(t.FBoard, mixed);
             Put(other, "x");
         },
         other,
         {},
         mixed,
         {},
         true},
        {"the file was removed since",
         [](SaveJournalTest& t) { QFile::remove(t.FBoard); },
         {},
         {TOutcome::FileGone},
         {},
         old,
         false},
        {"another file took its name",
         [&](SaveJournalTest& t) {
             Put(other, "someone else's");
             ASSERT_TRUE(QFile::remove(t.FBoard));
             ASSERT_TRUE(QFile::rename(other, t.FBoard));
         },
         {},
         {TOutcome::FileGone},
         "someone else's",
         old,
         false},
    };
    // Each case starts from an empty folder holding only the old board and its journal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QDir(FDir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(FDir.path()));
        Put(FBoard, old);
        LeaveJournal(old);
        c.Arrange(*this);
        const QString only = c.Only == "board" ? FBoard : c.Only;

        const std::vector<TInterruptedSave> found = RollBackInterruptedSaves(JournalFolder(), only);

        ASSERT_EQ(found.size(), c.Reported.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].Outcome, c.Reported[i]);
            EXPECT_EQ(found[i].Path, FromNativePath(FBoard));
        }
        // Only the first report is checked for the kept-aside path and its bytes.
        if (!found.empty()) {
            EXPECT_EQ(found[0].KeptAside, aside);
            EXPECT_EQ(Get(aside), c.KeptAside);
        }
        // An empty Board means the file must not exist afterwards.
        EXPECT_EQ(Get(FBoard), c.Board.empty() ? "<cannot open>" : c.Board);
        EXPECT_EQ(Names(JournalFolder()).size(), c.JournalStays ? 1 : 0);
        // Reported once: the next open finds nothing more.
        if (!c.JournalStays) {
            // A second pass must find nothing, since a handled journal is deleted.
            EXPECT_TRUE(RollBackInterruptedSaves(JournalFolder(), only).empty());
        }
    }
}

// A journal that a kill cut before it reached the disk, or one the disk damaged, protects nothing:
// the file was not touched yet, and the journal goes without a word.
TEST_F(SaveJournalTest, AJournalCutShortOrDamagedIsRemovedAndTheFileLeftAlone) {
    const std::string board = "KELVORAN\0"
                              "1.0\0"
                              "MINE\0"
                              "0\0"s;
    Put(FBoard, board);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(FBoard).constData(), &info), 0);
    // The journal holds content that differs from the board, so any cut wrongly accepted as whole
    // would change the file and fail the check below.
    journal::Journal entry{static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino),
                           QFile::encodeName(FBoard).toStdString(), "other old content"};
    const std::string whole = journal::Encode(entry);
    ASSERT_TRUE(QDir().mkpath(JournalFolder()));
    // The cuts are: empty, 10 bytes, half, missing its last byte, last four bytes zeroed, and one
    // stray byte too many. Every one must be refused.
    const std::string cuts[] = {"",
                                whole.substr(0, 10),
                                whole.substr(0, whole.size() / 2),
                                whole.substr(0, whole.size() - 1),
                                whole.substr(0, whole.size() - 4) + std::string(4, '\0'),
                                whole + "x"};
    for (const std::string& cut : cuts) {
        SCOPED_TRACE(cut.size());
        // The same journal name is reused each round, and Put truncates it first.
        Put(JournalFolder() + "/1-0badf00d.journal", cut);
        EXPECT_TRUE(RollBackInterruptedSaves(JournalFolder()).empty());
        EXPECT_EQ(Get(FBoard), board);
        EXPECT_TRUE(Names(JournalFolder()).isEmpty());
    }
}

// A save that is still under way in another instance holds its journal: it is not undone.
TEST_F(SaveJournalTest, TheJournalOfASaveUnderWayIsLeftAlone) {
    Put(FBoard, "old");
    LeaveJournal("old");
    Put(FBoard, "new, half");
    const QStringList journals = Names(JournalFolder());
    ASSERT_EQ(journals.size(), 1);
    const int held =
        open(QFile::encodeName(JournalFolder() + "/" + journals[0]).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    // LOCK_NB makes flock fail at once instead of waiting, so the test cannot hang if the lock is
    // already taken.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(RollBackInterruptedSaves(JournalFolder()).empty());
    EXPECT_EQ(Get(FBoard), "new, half");
    // Closing the only descriptor releases the lock, so the next pass treats the save as
    // interrupted and puts back the old board.
    close(held);
    EXPECT_EQ(RollBackInterruptedSaves(JournalFolder()).size(), 1u);
    EXPECT_EQ(Get(FBoard), "old");
}

} // namespace
