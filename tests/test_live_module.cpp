// The live room comes from its module, loaded the first time a board goes live. A module that is
// missing or is no module of ours is told with the loader's reason, and the window stays as it
// was: not live, with its board, its name and its panels.
#include "app/main.h"
#include "io/fileutils.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Qt's library paths, where the window looks for the module first, replaced for one test.
class LibraryPaths {
public:
    explicit LibraryPaths(const QStringList& paths) : FSaved(QCoreApplication::libraryPaths()) {
        QCoreApplication::setLibraryPaths(paths);
    }
    ~LibraryPaths() { QCoreApplication::setLibraryPaths(FSaved); }

private:
    QStringList FSaved;
};

struct Unloadable {
    // What the folder holds as libkelvoran-live.so; nothing when empty.
    QByteArray Module;
    // The start of the message the window shows.
    std::string Told;
    // What the loader's reason says, within the message.
    std::string Reason;
};

class LiveModuleMissing : public ::testing::TestWithParam<Unloadable> {};

TEST_P(LiveModuleMissing, GoingLiveTellsWhyAndLeavesTheWindowAsItWas) {
    const Unloadable& unloadable = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (!unloadable.Module.isEmpty()) {
        QFile module(folder.filePath("libkelvoran-live.so"));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write(unloadable.Module);
    }
    const LibraryPaths paths({folder.path()});

    MainWindowFixture window;
    const AnsiString board = window.Folder().Path() + "/plan.zol";
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 300, 200)));
    PlaceToken(window.Form(), window->CSPlayer1, 40, 50, [](board::Token&) {});
    window->SaveDocument(board);
    const std::string bytes = window->DocumentBytes();
    const QString caption = window->Handle()->windowTitle();
    const int panels = window->StatusBar->PanelCount();
    const AnsiString status = window.Panel(0);

    EXPECT_TRUE(window->HostLive().isEmpty());
    EXPECT_FALSE(window->JoinLive("kelvoran:ws://127.0.0.1:1/0123456789abcdef0123456789abcdef"));

    ASSERT_EQ(window.Script().Texts().size(), 2u);
    for (const AnsiString& text : window.Script().Texts()) {
        EXPECT_EQ(text.rfind(unloadable.Told, 0), 0u) << text;
        EXPECT_NE(text.find(unloadable.Reason), std::string::npos) << text;
    }
    EXPECT_FALSE(window->FLive);
    EXPECT_EQ(window->StatusBar->PanelCount(), panels);
    EXPECT_EQ(window.Panel(0), status);
    EXPECT_EQ(window->DocumentBytes(), bytes);
    EXPECT_EQ(window->Handle()->windowTitle(), caption);
    EXPECT_EQ(window->FFileName, board);
}

INSTANTIATE_TEST_SUITE_P(
    , LiveModuleMissing,
    ::testing::Values(
        Unloadable{{},
                   "Live boards need the module libkelvoran-live.so, which is in none of these "
                   "folders: ",
                   "/kelvoran"},
        Unloadable{"not a module\n", "The live board module did not load - ",
                   "is not a valid ELF object"}));

} // namespace
