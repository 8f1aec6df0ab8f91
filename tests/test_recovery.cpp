// Crash recovery: a board with unsaved changes survives a killed program, and ending the board in
// an orderly way leaves no snapshot. The killed program is a child process; the program that
// starts again is a main window in this process, so its question can be answered and read.
#include "testsupport.h"
#include "watchdog.h"

#include "app/recovery.h"
#include "base/sysutils.h"
#include "format/snapshotformat.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/savejournal.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

const AnsiString kQuestionStart = "Kelvoran closed without saving the board ";

// A state folder of the test's own, snapshots written 20 ms after a change.
struct StateFolder {
    QTemporaryDir dir;
    ScopedEnv state{"XDG_STATE_HOME", dir.path() + "/state"};
    ScopedEnv delay{"KELVORAN_RECOVERY_DELAY_MS", "20"};

    QString Recovery() const { return dir.path() + "/state/kelvoran/recovery"; }
    QStringList Files(const QString& pattern = "*") const {
        return QDir(Recovery()).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    std::vector<snapshot::Snapshot> Snapshots() const {
        std::vector<snapshot::Snapshot> found;
        for (const QString& name : Files("*.snapshot")) {
            snapshot::Snapshot content;
            if (snapshot::Decode(ReadBytes(FromNativePath(Recovery() + "/" + name)), content))
                found.push_back(content);
        }
        return found;
    }
    // Waits until a snapshot holds exactly `board`.
    bool WaitForBoard(const std::string& board) const {
        return QTest::qWaitFor(
            [&] {
                for (const snapshot::Snapshot& content : Snapshots())
                    if (content.Board == board)
                        return true;
                return false;
            },
            20000);
    }
};

// The program as a child process that changes its board and then waits to be killed.
class Child {
public:
    Child(const ProgramFolder& program, const QStringList& script, const QString& expected)
        : FExpected(expected) {
        QStringList args{"--program", ToNativePath(program.File("kelvoran"))};
        args << script << "--expect" << expected;
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(KELVORAN_RECOVERY_CHILD, args);
    }
    ~Child() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Waits for the script to end; the board as Save would write it.
    std::string Ready() {
        if (!FProcess.waitForReadyRead(30000) || !FProcess.readLine().startsWith("ready")) {
            ADD_FAILURE() << "the child did not get ready, exit code " << FProcess.exitCode();
            return {};
        }
        return ReadBytes(FromNativePath(FExpected));
    }
    void Kill() {
        FProcess.kill(); // SIGKILL: nothing of the program runs any more
        ASSERT_TRUE(FProcess.waitForFinished(10000));
        EXPECT_EQ(FProcess.exitStatus(), QProcess::CrashExit);
    }

private:
    QString FExpected;
    QProcess FProcess;
};

// The program started again: the main window made as the program makes it, with the answers
// given beforehand.
class Restart {
public:
    explicit Restart(std::deque<int> answers, std::vector<AnsiString> params = {}) {
        FScript->Answers = std::move(answers);
        Application->SetParams(std::move(params));
        FForm = new TDlgKelvoran(Application);
        FForm->AfterConstruction();
        FForm->Show();
    }
    ~Restart() {
        delete FForm;
        Application->SetParams({});
    }
    TDlgKelvoran* operator->() { return FForm; }
    ScriptedInteraction& Script() { return *FScript; }
    AnsiString Panel(int index) const { return FForm->StatusBar->Panels(index).Text; }

private:
    ScriptedScope FScript;
    TDlgKelvoran* FForm = nullptr;
};

struct KilledBoard {
    AnsiString File;   // the board's file before the kill; empty when it had none
    std::string Board; // what Save would have written just before the kill
};

// Starts the program, puts five tokens on the harbour map (saving after three when `saveAfter`),
// waits until the snapshot holds the last change, and kills it.
KilledBoard KillWithChanges(ProgramFolder& program, StateFolder& state, bool saveAfter) {
    program.AddMap("harbour.bmp", 200, 150);
    KilledBoard killed;
    QStringList script{"--map", ToNativePath(program.MapsPath() + "harbour.bmp")};
    if (saveAfter) {
        killed.File = program.File("evening plan.zol");
        script << "--place"
               << "3"
               << "--save-as" << ToNativePath(killed.File);
        script << "--place"
               << "2";
    } else {
        script << "--place"
               << "5";
    }
    Child child(program, script, ToNativePath(program.File("expected.bin")));
    killed.Board = child.Ready();
    EXPECT_FALSE(killed.Board.empty());
    EXPECT_TRUE(state.WaitForBoard(killed.Board)) << "no snapshot of the last change";
    child.Kill();
    return killed;
}

TEST(CrashRecovery, KilledSavedBoardComesBackWithYesAndSavesToItsFile) {
    ProgramFolder program;
    StateFolder state;
    const KilledBoard killed = KillWithChanges(program, state, true);
    const std::string savedBefore = ReadBytes(killed.File);
    ASSERT_NE(savedBefore, killed.Board);
    // A file on the command line would replace the recovered board: it stays closed.
    const AnsiString other = program.File("other.zol");
    WriteBytes(other, savedBefore);

    Restart window({IDYES}, {other});
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    const AskedBox& asked = window.Script().Boxes[0];
    EXPECT_EQ(asked.Caption, "Recovery");
    EXPECT_EQ(asked.Flags, MB_YESNO);
    EXPECT_TRUE(
        asked.Text.starts_with(kQuestionStart + "evening plan.zol on map harbour (changed "))
        << asked.Text;
    EXPECT_TRUE(asked.Text.ends_with("). Recover it?")) << asked.Text;

    EXPECT_EQ(window->FFileName, killed.File);
    EXPECT_TRUE(window->FModified);
    EXPECT_EQ(window->FItems->Count(), 5);
    EXPECT_EQ(window.Panel(0), "Zol recovered");
    EXPECT_EQ(window.Panel(1), "HARBOUR");
    EXPECT_EQ(window.Panel(2), killed.File);
    // The saved file is untouched until the user saves.
    EXPECT_EQ(ReadBytes(killed.File), savedBefore);

    window->mnu_SaveZol->Click(); // Ctrl+S writes to the board's own file, no dialog
    EXPECT_TRUE(window.Script().FileDialogs.empty());
    EXPECT_EQ(ReadBytes(killed.File), killed.Board);
    EXPECT_EQ(ReadBytes(other), savedBefore);
    window->FRecovery->WaitIdle();
    EXPECT_TRUE(state.Files("*.snapshot").isEmpty());
}

TEST(CrashRecovery, KilledBoardThatWasNeverSavedComesBackUntitled) {
    ProgramFolder program;
    StateFolder state;
    const KilledBoard killed = KillWithChanges(program, state, false);

    Restart window({IDYES});
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_TRUE(window.Script().Boxes[0].Text.starts_with(kQuestionStart +
                                                          "untitled on map harbour (changed "))
        << window.Script().Boxes[0].Text;
    EXPECT_EQ(window->FFileName, "");
    EXPECT_TRUE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol recovered");
    EXPECT_EQ(window.Panel(2), "untitled");

    const AnsiString target = program.File("rescued.zol");
    window.Script().Files.push_back(target);
    window->mnu_SaveZol->Click(); // no file yet: Save asks for one
    ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_EQ(ReadBytes(target), killed.Board);
    EXPECT_FALSE(window->FModified);
}

TEST(CrashRecovery, NoDeletesTheSnapshotAndLeavesTheBoardEmpty) {
    ProgramFolder program;
    StateFolder state;
    KillWithChanges(program, state, false);
    ASSERT_EQ(state.Files("*.snapshot").size(), 1);

    {
        Restart window({IDNO});
        EXPECT_EQ(window.Script().Boxes.size(), 1u);
        EXPECT_EQ(window->FItems->Count(), 0);
        EXPECT_EQ(window->MapName(), "");
        EXPECT_FALSE(window->FModified);
        EXPECT_EQ(window.Panel(0), "");
        EXPECT_TRUE(state.Files().isEmpty()) << state.Files().join(" ").toStdString();
    }
    // Nothing is asked again.
    Restart again({});
    EXPECT_TRUE(again.Script().Boxes.empty());
}

TEST(CrashRecovery, TwoRunningInstancesKeepSeparateSnapshotsAndNeverTakeEachOthers) {
    ProgramFolder program;
    StateFolder state;
    program.AddMap("harbour.bmp", 200, 150);
    const QString map = ToNativePath(program.MapsPath() + "harbour.bmp");
    Child first(program, {"--map", map, "--place", "2"}, ToNativePath(program.File("a.bin")));
    Child second(program, {"--map", map, "--place", "4"}, ToNativePath(program.File("b.bin")));
    const std::string firstBoard = first.Ready();
    const std::string secondBoard = second.Ready();
    ASSERT_NE(firstBoard, secondBoard);
    ASSERT_TRUE(state.WaitForBoard(firstBoard));
    ASSERT_TRUE(state.WaitForBoard(secondBoard));
    EXPECT_EQ(state.Files("*.snapshot").size(), 2);

    {
        // Both owners are alive: nothing to offer (an unscripted question fails the test).
        Restart third({});
        EXPECT_TRUE(third.Script().Boxes.empty());
        EXPECT_EQ(third->FItems->Count(), 0);
    }
    EXPECT_EQ(state.Snapshots().size(), 2u);

    first.Kill();
    Restart fourth({IDYES});
    ASSERT_EQ(fourth.Script().Boxes.size(), 1u);
    EXPECT_EQ(fourth->DocumentBytes(), firstBoard);
    // The second instance still runs; its snapshot is untouched.
    const auto left = state.Snapshots();
    EXPECT_EQ(left.size(), 2u); // the first's, now this window's, and the second's
    bool secondKept = false;
    for (const snapshot::Snapshot& content : left)
        secondKept = secondKept || content.Board == secondBoard;
    EXPECT_TRUE(secondKept);
}

// A snapshot as an instance that is gone left it, of a board with one player on the harbour map.
void LeaveSnapshot(const StateFolder& state, const QString& id, std::int64_t changedMs,
                   const AnsiString& file, int x, const AnsiString& mapPath = {}) {
    zol::Writer writer("harbour", 1);
    writer.Player(x, 20, 3, clRed, "");
    snapshot::Snapshot content;
    content.ChangedMs = changedMs;
    content.FilePath = file;
    content.MapPath = mapPath;
    content.MapName = "harbour";
    content.Board = writer.Take();
    QDir().mkpath(state.Recovery());
    WriteBytes(FromNativePath(state.Recovery() + "/" + id + ".snapshot"),
               snapshot::Encode(content));
}

// The map of a board may lie only beside the board's file, or for a board never saved beside the
// picture it was started with, not in any maps folder; the recovered copy is read from elsewhere.
TEST(CrashRecovery, ABoardWhoseMapLiesBesideItComesBack) {
    ProgramFolder program;
    StateFolder state;
    const AnsiString plans = program.File("plans");
    ASSERT_TRUE(QDir().mkpath(ToNativePath(plans)));
    WriteBytes(plans + "/harbour.bmp", BitmapBytes(200, 150));
    struct Case {
        const char* id;
        AnsiString file;
        AnsiString map;
    };
    const Case cases[] = {{"5-saved", plans + "/plan.zol", ""},
                          {"6-untitled", "", plans + "/harbour.bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LeaveSnapshot(state, c.id, 1000, c.file, 10, c.map);
        Restart window({IDYES});
        EXPECT_EQ(window.Script().Boxes.size(), 1u) << "only the question, no missing map";
        EXPECT_EQ(window->FItems->Count(), 1);
        EXPECT_EQ(window.Panel(0), "Zol recovered");
        EXPECT_EQ(window.Panel(1), "HARBOUR");
        EXPECT_EQ(window->FFileName, c.file);
    }
}

TEST(CrashRecovery, AsksNewestFirstAndRecoversAtMostOneBoard) {
    ProgramFolder program;
    StateFolder state;
    program.AddMap("harbour.bmp", 200, 150);
    LeaveSnapshot(state, "100-a", 1000, program.File("oldest.zol"), 10);
    LeaveSnapshot(state, "100-c", 3000, program.File("newest.zol"), 30);
    LeaveSnapshot(state, "100-b", 2000, program.File("middle.zol"), 20);

    Restart window({IDNO, IDYES});
    const std::vector<AnsiString> asked = window.Script().Texts();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("newest.zol"), AnsiString::npos) << asked[0];
    EXPECT_NE(asked[1].find("middle.zol"), AnsiString::npos) << asked[1];
    EXPECT_EQ(window->FFileName, program.File("middle.zol"));
    ASSERT_EQ(window->FItems->Count(), 1);
    EXPECT_EQ(static_cast<TControl*>(window->FItems->Items(0))->Left(),
              window->MainImage->Left() + 20);
    // Declined: gone. Recovered: kept for this window until its board is saved or closed. Not
    // asked: left for the next start.
    EXPECT_EQ(state.Files("*.snapshot"), QStringList({"100-a.snapshot", "100-b.snapshot"}));
}

TEST(CrashRecovery, UnreadableSnapshotIsKeptAsideAndReportedOnce) {
    ProgramFolder program;
    StateFolder state;
    program.AddMap("harbour.bmp", 200, 150);
    LeaveSnapshot(state, "7-bent", 1000, "", 10);
    const QString bentPath = state.Recovery() + "/7-bent.snapshot";
    std::string bent = ReadBytes(FromNativePath(bentPath));
    bent[bent.size() / 2] ^= 0x20;
    WriteBytes(FromNativePath(bentPath), bent);
    // Whole as a snapshot, but its board is cut short.
    snapshot::Snapshot cut;
    cut.MapName = "harbour";
    cut.Board = "KELVORAN\0"s
                "1.0\0"s
                "HARBOUR\0"s;
    WriteBytes(FromNativePath(state.Recovery() + "/8-cut.snapshot"), snapshot::Encode(cut));
    const std::string cutBytes = snapshot::Encode(cut);
    // Neither waited on nor read without end: a named pipe, and a link to an endless device.
    ScopedWatchdog watchdog;
    const QByteArray pipePath = QFile::encodeName(state.Recovery() + "/9-pipe.snapshot");
    ASSERT_EQ(mkfifo(pipePath.constData(), 0600), 0);
    const QByteArray zeroPath = QFile::encodeName(state.Recovery() + "/9-zero.snapshot");
    ASSERT_EQ(symlink("/dev/zero", zeroPath.constData()), 0);

    {
        Restart window({});
        const auto& boxes = window.Script().Boxes;
        ASSERT_EQ(boxes.size(), 4u);
        const std::vector<AnsiString> keptAs = {
            FromNativePath(state.Recovery() + "/7-bent.unreadable"),
            FromNativePath(state.Recovery() + "/8-cut.unreadable"),
            FromNativePath(state.Recovery() + "/9-pipe.unreadable"),
            FromNativePath(state.Recovery() + "/9-zero.unreadable")};
        std::vector<AnsiString> texts = window.Script().Texts();
        std::sort(texts.begin(), texts.end());
        for (std::size_t i = 0; i < keptAs.size(); ++i) {
            EXPECT_EQ(texts[i], "A recovery copy of a board could not be read. It was kept as " +
                                    keptAs[i] + ".");
            EXPECT_EQ(boxes[i].Caption, "Recovery");
            EXPECT_EQ(boxes[i].Flags, MB_OK);
        }
        EXPECT_EQ(ReadBytes(keptAs[0]), bent);
        EXPECT_EQ(ReadBytes(keptAs[1]), cutBytes);
        EXPECT_EQ(QFileInfo(ToNativePath(keptAs[2])).isFile(), false);
        EXPECT_EQ(QFileInfo(ToNativePath(keptAs[3])).symLinkTarget(), "/dev/zero");
        EXPECT_EQ(window->FItems->Count(), 0);
    }
    Restart again({});
    EXPECT_TRUE(again.Script().Boxes.empty());
    EXPECT_EQ(QDir(state.Recovery())
                  .entryList({"*.unreadable"}, QDir::Files | QDir::System, QDir::Name)
                  .size(),
              4);
}

// A changed board on the harbour map whose snapshot is on disk.
void ChangedBoardWithSnapshot(MainWindowFixture& window, const StateFolder& state) {
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("harbour.bmp", 60, 40)));
    window->SaveDocument(window.Folder().File("plan.zol"));
    window->NewPlacedToken(window->CSPlayer1, window->MainImage->Left() + 10,
                           window->MainImage->Top() + 5);
    window->SetModified();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.Files("*.snapshot").size() == 1; }, 10000));
    EXPECT_EQ(state.Snapshots().at(0).Board, window->DocumentBytes());
}

struct CleanEnd {
    const char* name;
    std::function<void(MainWindowFixture&)> act;
    bool kept;
};

TEST(CrashRecovery, OrderlyEndsOfTheBoardLeaveNoSnapshot) {
    const std::vector<CleanEnd> ends = {
        {"Save", [](MainWindowFixture& w) { w->mnu_SaveZol->Click(); }, false},
        {"Save As",
         [](MainWindowFixture& w) {
             w.Script().Files.push_back(w.Folder().File("copy.zol"));
             w->mnu_SaveZolAs->Click();
         },
         false},
        {"close, answer No",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDNO);
             w->Close();
         },
         false},
        {"close, answer Yes and save",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDYES);
             w.Script().Files.push_back(w.Folder().File("closing.zol"));
             w->Close();
         },
         false},
        {"New on another map",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDNO);
             w.Script().Files.push_back(w.Folder().AddMap("canyon.bmp", 50, 30));
             w->mnu_NewZol->Click();
         },
         false},
        {"Load",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDNO);
             w.Script().Files.push_back(w.Folder().File("plan.zol"));
             w->mnu_Loadzol->Click();
         },
         false},
        {"Delete all items",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDYES);
             w->Deleteallitems1->Click();
         },
         false},
        {"window taken down", [](MainWindowFixture& w) { w.Destroy(); }, false},
        // Not an end: the board and its changes stay, and so does their snapshot.
        {"close, answer Cancel",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDCANCEL);
             w->Close();
         },
         true},
        {"New, dialog cancelled",
         [](MainWindowFixture& w) {
             w.Script().Answers.push_back(IDNO);
             w.Script().Files.push_back(std::nullopt);
             w->mnu_NewZol->Click();
         },
         true},
    };
    for (const CleanEnd& end : ends) {
        SCOPED_TRACE(end.name);
        StateFolder state;
        MainWindowFixture window;
        ChangedBoardWithSnapshot(window, state);
        end.act(window);
        if (window.operator->())
            window->FRecovery->WaitIdle();
        EXPECT_EQ(state.Files("*.snapshot").size(), end.kept ? 1 : 0);
        window.Destroy();
        EXPECT_TRUE(state.Files().isEmpty()) << state.Files().join(" ").toStdString();
    }
}

TEST(CrashRecovery, SnapshotThatCannotBeWrittenShowsOnceInTheStatusBar) {
    QTemporaryDir dir;
    // A file where the state folder should be: no folder can be made there, not even by root.
    QFile(dir.path() + "/blocked").open(QIODevice::WriteOnly);
    ScopedEnv state("XDG_STATE_HOME", dir.path() + "/blocked/state");
    ScopedEnv delay("KELVORAN_RECOVERY_DELAY_MS", "20");
    MainWindowFixture window;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("harbour.bmp", 60, 40)));
    window->NewPlacedToken(window->CSPlayer1);
    window->SetModified();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Panel(0) == "Backup failed"; }, 10000));
    EXPECT_EQ(window.Panel(1), "harbour");

    window->NewPlacedToken(window->CSPlayer2);
    window->SetModified();
    QTest::qWait(300);
    EXPECT_EQ(window.Panel(0), "Zol Modified");
    EXPECT_TRUE(window.Script().Boxes.empty());
    // The program keeps working: the board saves as ever.
    window.Script().Files.push_back(window.Folder().File("kept.zol"));
    window->mnu_SaveZol->Click();
    EXPECT_EQ(window.Panel(0), "Zol saved");
    EXPECT_FALSE(ReadBytes(window.Folder().File("kept.zol")).empty());
}

// A board with `count` players on the harbour map.
std::string HarbourBoard(int count) {
    zol::Writer writer("harbour", count);
    for (int i = 0; i < count; ++i)
        writer.Player(10 + 7 * i, 5 + 3 * i, i + 1, i % 3, "hold " + std::to_string(i));
    return writer.Take();
}

// An in-place save of a board, killed halfway, left its journal and a mix of two boards: the start,
// and opening it with Load Zol, put the old board back and say so once.
TEST(CrashRecovery, ASaveCutShortIsUndoneAtStartAndWhenTheBoardIsOpened) {
    ProgramFolder program;
    StateFolder state;
    program.AddMap("harbour.bmp", 200, 150);
    const AnsiString file = program.File("plan.zol");
    const std::string old = HarbourBoard(2);
    const std::string fresh = HarbourBoard(9);
    // The new board's first bytes over the old one.
    const std::string mixed = fresh.substr(0, old.size() - 17) + old.substr(old.size() - 17);
    const auto cutShortSave = [&] {
        WriteBytes(file, old);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        ASSERT_TRUE(TSaveJournal::Create(JournalFolder(), file, info, old));
        WriteBytes(file, mixed);
    };
    const auto told = [&](const char* aside) {
        return "Saving " + file +
               " was interrupted. The file was put back as it was before that save. What the "
               "interrupted save had written is kept as " +
               FromNativePath(state.dir.path()) + "/state/kelvoran/interrupted/" + aside + ".";
    };

    cutShortSave();
    {
        // The start looks for every file whose save was cut short, not just one it opens.
        Restart window({});
        ASSERT_EQ(window.Script().Boxes.size(), 1u);
        EXPECT_EQ(window.Script().Boxes[0].Text, told("plan-interrupted.zol"));
        EXPECT_EQ(window.Script().Boxes[0].Caption, "Recovery");
        EXPECT_EQ(window.Script().Boxes[0].Flags, MB_OK);
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_EQ(window->FItems->Count(), 0);
    }
    Restart window({});
    EXPECT_TRUE(window.Script().Boxes.empty());
    cutShortSave();
    window.Script().Files.push_back(file);
    window->mnu_Loadzol->Click();
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Text, told("plan-interrupted-2.zol"));
    EXPECT_EQ(window.Panel(0), "Zol loaded");
    EXPECT_EQ(window->FItems->Count(), 2);
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(ReadBytes(FromNativePath(state.dir.path()) +
                        "/state/kelvoran/interrupted/plan-interrupted-2.zol"),
              mixed);

    // A picture made on the command line is of the board as it was, and the shell is told why.
    cutShortSave();
    QTemporaryDir pictures;
    QProcess exporter;
    exporter.start(QStringLiteral(KELVORAN_EXE),
                   {"--export", pictures.path() + "/plan.bmp", ToNativePath(file)});
    ASSERT_TRUE(exporter.waitForFinished(120000));
    EXPECT_EQ(exporter.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(exporter.readAllStandardError()).toStdString(),
              file + ": " + told("plan-interrupted-3.zol") + "\n");
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_TRUE(QFileInfo::exists(pictures.path() + "/plan.bmp"));
}

} // namespace
