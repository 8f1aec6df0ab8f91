// A long tactics file keeps the window alive while it is read: the status bar counts the tokens
// read, the window's events run, and the board and status at the end are those of a quiet load.
#include "testsupport.h"

#include "base/sysutils.h"
#include "format/zolformat.h"
#include "io/safefile.h"
#include "scopedenv.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kTokens = 3000;

// The count field may claim more records than the file holds.
std::string ManyPlayers(int counted = kTokens) {
    zol::Writer writer("harbour", counted);
    for (int i = 0; i < kTokens; ++i)
        writer.Player(i % 280, i % 180, i % 5 + 1, 255, "");
    return writer.Take();
}

// Remembers the texts of status panels 0 and 2 each time the status bar is painted.
class PaintedStatus : public QObject {
public:
    PaintedStatus(TStatusBar& bar) : FBar(bar) { bar.Handle()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Texts.push_back(FBar.Panels(0).Text + " " + FBar.Panels(2).Text);
        return false;
    }
    std::vector<AnsiString> Texts;

private:
    TStatusBar& FBar;
};

std::vector<std::string> Positions(TDlgKelvoran& form) {
    std::vector<std::string> rows;
    for (TObject* item : *form.FItems) {
        auto* player = dynamic_cast<TCSPlayer*>(item);
        rows.push_back(IntToStr(player->Left()) + "," + IntToStr(player->Top()) + " " +
                       IntToStr(player->Number()));
    }
    return rows;
}

struct LoadedBoard {
    std::vector<std::string> Tokens;
    AnsiString Status[3];
    std::vector<AnsiString> Painted;
    int TimerTicks = 0;
    bool LoadingSeenByTimer = false;
};

LoadedBoard Load(const char* interval) {
    ScopedEnv progress("KELVORAN_LOAD_PROGRESS_MS", interval);
    MainWindowFixture board;
    board.Folder().AddMap("harbour.bmp", 300, 200);
    const AnsiString path = board.Folder().File("many.zol");
    WriteWholeFile(path, ManyPlayers());

    LoadedBoard seen;
    PaintedStatus painted(*board->StatusBar);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++seen.TimerTicks;
        seen.LoadingSeenByTimer = seen.LoadingSeenByTimer || board->FLoading;
    });
    ticker.start(0);
    board->LoadDocument(path);
    ticker.stop();
    // The window shows the final status once it is back in its event loop.
    QCoreApplication::processEvents();

    EXPECT_FALSE(board->FLoading);
    EXPECT_TRUE(board.Script().Boxes.empty());
    seen.Tokens = Positions(board.Form());
    for (int i = 0; i < 3; ++i)
        seen.Status[i] = board.Panel(i);
    seen.Painted = painted.Texts;
    EXPECT_EQ(board->FFileName, path);
    EXPECT_FALSE(board->FModified);
    return seen;
}

} // namespace

TEST(LoadProgress, TheStatusBarCountsTokensWhileTheWindowRunsAndTheEndIsUnchanged) {
    // Far beyond the file's load time: the reference load shows no count at all.
    const LoadedBoard quiet = Load("3600000");
    EXPECT_EQ(quiet.TimerTicks, 0);
    ASSERT_EQ(quiet.Tokens.size(), static_cast<std::size_t>(kTokens));
    EXPECT_EQ(quiet.Status[0], "Zol loaded");
    EXPECT_EQ(quiet.Status[1], "HARBOUR");
    for (const AnsiString& text : quiet.Painted)
        EXPECT_NE(text.rfind("Loading ", 0), 0u) << text;

    const LoadedBoard busy = Load("0");
    EXPECT_EQ(busy.Tokens, quiet.Tokens);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(busy.Status[i].substr(busy.Status[i].rfind('/') + 1),
                  quiet.Status[i].substr(quiet.Status[i].rfind('/') + 1));
    EXPECT_GT(busy.TimerTicks, 0);
    EXPECT_TRUE(busy.LoadingSeenByTimer);

    std::vector<int> counts;
    for (const AnsiString& text : busy.Painted) {
        const std::string prefix = "Loading ", suffix = " tokens read";
        if (text.rfind(prefix, 0) != 0)
            continue;
        ASSERT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
        const int count = std::stoi(text.substr(prefix.size()));
        // The whole window may repaint besides the bar's own repaint for the same count.
        if (counts.empty() || counts.back() != count)
            counts.push_back(count);
    }
    // The window paints no faster than a paint takes, so counts may be skipped, never reordered.
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front(), 0);
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LT(counts[i - 1], counts[i]);
    EXPECT_LT(counts.back(), kTokens);
    ASSERT_FALSE(busy.Painted.empty());
    EXPECT_EQ(busy.Painted.back(), "Zol loaded " + busy.Status[2]);
}

TEST(LoadProgress, TheWindowCannotBeClosedUnderAHalfReadBoard) {
    ScopedEnv progress("KELVORAN_LOAD_PROGRESS_MS", "0");
    MainWindowFixture board;
    board.Folder().AddMap("harbour.bmp", 300, 200);
    const AnsiString path = board.Folder().File("many.zol");
    WriteWholeFile(path, ManyPlayers());
    bool closable = true;
    bool asked = false;
    QTimer ticker;
    ticker.setSingleShot(true);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        asked = board->FLoading;
        board->FormCloseQuery(nullptr, closable);
    });
    ticker.start(0);
    board->LoadDocument(path);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closable);
    EXPECT_TRUE(board.Script().Boxes.empty());
    EXPECT_EQ(board->FItems->Count(), kTokens);
    EXPECT_EQ(board.Panel(0), "Zol loaded");
}

TEST(LoadProgress, ALoadStoppedByADamagedFileEndsWithThePanelsOfAQuietOne) {
    struct Case {
        const char* name;
        int counted;
        std::size_t cut; // bytes taken off the end of the file
    };
    // The last record, a player with an empty hint, ends in "255", NUL, NUL.
    const Case cases[] = {
        {"fewer records than counted", kTokens + 1, 0},
        {"a record cut short", kTokens, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = ManyPlayers(c.counted);
        bytes.resize(bytes.size() - c.cut);
        AnsiString ends[2][3];
        std::vector<AnsiString> messages[2];
        const char* intervals[] = {"3600000", "0"};
        for (int run = 0; run < 2; ++run) {
            ScopedEnv progress("KELVORAN_LOAD_PROGRESS_MS", intervals[run]);
            MainWindowFixture board;
            board.Folder().AddMap("harbour.bmp", 300, 200);
            const AnsiString path = board.Folder().File("damaged.zol");
            WriteWholeFile(path, bytes);
            board->SetStatus("before", "", "/earlier/board.zol");
            board->LoadDocument(path);
            QCoreApplication::processEvents();
            for (int i = 0; i < 3; ++i)
                ends[run][i] = board.Panel(i);
            messages[run] = board.Script().Texts();
            EXPECT_TRUE(board->FModified);
            EXPECT_FALSE(board->FLoading);
        }
        EXPECT_EQ(ends[0][0], "Map loaded");
        EXPECT_EQ(ends[0][1], "HARBOUR");
        EXPECT_EQ(ends[0][2], "/earlier/board.zol");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ends[1][i], ends[0][i]) << "panel " << i;
        for (const std::vector<AnsiString>& shown : messages) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind("Corrupt file - ", 0), 0u) << shown[0];
        }
    }
}
