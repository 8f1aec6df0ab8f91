// The Project menu through the main window: a playbook built, saved, loaded and edited in its
// panel with real clicks, checked against the bytes of the saved .zlp; a project named on the
// command line; and the playbook exported as one PDF, counted and compared with the board's own
// picture.
#include "testsupport.h"

#include "app/custominput.h"
#include "app/projectpanel.h"
#include "app/projectsession.h"
#include "base/sysutils.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/projectfile.h"
#include "render/boardexport.h"
#include "render/projectpdf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives the project commands through a Playbook fixture, which restarts the main window over a
// folder holding one 240 by 160 map and three boards that each draw differently. Each menu test is
// a table row with a run step and a check step, and every row gets a fresh Playbook, so no row
// sees another's files, answers or dialogs. Dialog answers and file names are queued in Script()
// before the click that takes them, and the boxes, texts and dialogs it records are read back
// afterwards. Saved projects are compared byte for byte with what Zlp builds from the same
// entries. The PDF tests run pdfinfo, pdftoppm, pdftotext and the program itself as child
// processes, then compare rendered pages pixel by pixel with the program's own exported picture.
constexpr int kMapWidth = 240;
constexpr int kMapHeight = 160;

// The number shifts the player's x (20 * number) and the label's y (60 + number), so each board's
// picture differs from the others. For number 3 the player stands at x 60 and the label at y 63.
// Every board holds three items, which the tests check later through FItems->Count().
std::string BoardBytes(int number) {
    zol::Writer writer("harbour", 3);
    writer.Player(20 * number, 30, number, clBlue, "");
    writer.Label(100, 60 + number, "bsa\r\n");
    writer.Grenade(150, 100, gtSmoke, "wait");
    return writer.Take();
}

// A window with three boards on the harbour map in its folder: a.zol, b.zol and sub/c.zol.
struct Playbook : MainWindowFixture {
    // The map and the boards are written before Restart, so the window starts over files that
    // already exist. With writeBoards false only the map and the empty sub folder are there. The
    // processEvents call lets the restarted window settle before a test touches it.
    explicit Playbook(std::vector<AnsiString> params = {}, bool writeBoards = true)
        : MainWindowFixture({}, false) {
        Folder().AddMap("harbour.bmp", kMapWidth, kMapHeight);
        // The sub folder is made even when no boards are written, so names such as sub/fresh.zol
        // and sub/play.zlp can be saved there.
        QDir(ToNativePath(Folder().Path())).mkpath(QStringLiteral("sub"));
        if (writeBoards) {
            WriteBytes(File("a.zol"), BoardBytes(1));
            WriteBytes(File("b.zol"), BoardBytes(2));
            WriteBytes(File("sub/c.zol"), BoardBytes(3));
        }
        Restart(std::move(params));
        QApplication::processEvents();
    }

    AnsiString File(const AnsiString& name) { return Folder().File(name); }
    // Dereferences FProject without a check, so it relies on the window built by Restart.
    TProjectSession& Project() { return *Form().FProject; }
    TProjectPanel& ProjectPanel() { return Project().Panel(); }
    QListWidget* List() { return ProjectPanel().List(); }

    // Opens the board and adds it through the menu.
    void Add(const AnsiString& name) {
        Form().LoadDocument(File(name));
        Form().Addcurrentzoltoproject1->Click();
    }

    // A real click on a row of the panel, and on one of its buttons.
    void ClickRow(int row) {
        // A failed ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(ProjectPanel().Showing());
        QListWidgetItem* item = List()->item(row);
        ASSERT_NE(item, nullptr);
        // The click lands on the centre of the row's visible rectangle on the viewport, so it
        // travels the same event path as a user's click.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                          List()->visualItemRect(item).center());
    }
    void ClickButton(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::vector<QString> Rows() {
        std::vector<QString> rows;
        for (int i = 0; i < List()->count(); ++i)
            rows.push_back(List()->item(i)->text());
        return rows;
    }

    // Saves the project under the name (asked the first time) and returns the file's bytes.
    std::string SaveAs(const AnsiString& name) {
        // A name is queued only while the project has none, because later saves write to the known
        // name without asking. That way the queue holds a name only when a dialog will take it.
        if (Project().FileName().empty())
            Script().Files.push_back(File(name));
        Form().Save2->Click();
        return ReadBytes(File(name));
    }
};

// The .zlp bytes of a project with these boards, each {path, title}.
std::string Zlp(const QString& title, const std::vector<TProjectEntry>& boards) {
    // The expected bytes come from the same ProjectBytes serializer, so the tests check which
    // entries were saved and in what order, not how they are encoded.
    return ProjectBytes(TProject{title, boards}).toStdString();
}

// Names one table case: name labels its failures through SCOPED_TRACE, run drives the window and
// check asserts on the result.
struct Row {
    const char* name;
    std::function<void(Playbook&)> run;
    std::function<void(Playbook&)> check;
};

TEST(ProjectMenu, EveryCommandDoesWhatItSays) {
    const Row rows[] = {
        {"new, add two boards, save: the name is asked the first time only",
         [](Playbook& p) {
             p->New1->Click();
             p.Add("a.zol");
             p.Add("sub/c.zol");
             p.SaveAs("play.zlp");
             p.Add("b.zol");
             // By now the project has a name, so this save writes play.zlp without asking.
             p->Save2->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(ReadBytes(p.File("play.zlp")),
                       Zlp("play", {{"a.zol", "a"}, {"sub/c.zol", "c"}, {"b.zol", "b"}}));
             // A single save dialog proves that the second Save reused the name chosen the first
             // time.
             ASSERT_EQ(p.Script().FileDialogs.size(), 1u);
             EXPECT_EQ(p.Script().FileDialogs[0].Filter, "*.zlp|*.zlp|*.*|*.*");
             EXPECT_EQ(p.Script().FileDialogs[0].DialogKind, TFileDialog::Kind::Save);
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"a", "c", "b"}));
             EXPECT_FALSE(p.Project().Modified());
             EXPECT_EQ(p.ProjectPanel().Window()->windowTitle(), "Project - play");
         }},
        {"add an unsaved board: saved first through Save Zol",
         [](Playbook& p) {
             // This file answers New Zol's choice of map. The unsaved board's Save As further down
             // takes the next queued name.
             p.Script().Files.push_back(p.Folder().MapsPath() + "harbour.bmp");
             p->mnu_NewZol->Click();
             p->NewPlacedToken(p->CSPlayer3, 50, 80);
             p->SetModified();
             // Yes answers the question about saving the board first; the name queued next goes to
             // the board's own Save As.
             p.Script().Answers.push_back(IDYES);
             p.Script().Files.push_back(p.File("sub/fresh.zol"));
             p->Addcurrentzoltoproject1->Click();
             p.SaveAs("play.zlp");
         },
         [](Playbook& p) {
             ASSERT_EQ(p.Script().Boxes.size(), 1u);
             EXPECT_EQ(p.Script().Boxes[0].Text,
                       "Current zol must be saved before it is added to the project. Save ?");
             EXPECT_EQ(p.Script().Boxes[0].Flags, MB_YESNO);
             // The board's own Save As dialog chose the name.
             EXPECT_EQ(p.Script().FileDialogs[1].Filter, "*.zol|*.zol|*.*|*.*");
             EXPECT_TRUE(FileExists(p.File("sub/fresh.zol")));
             EXPECT_EQ(p->FFileName, p.File("sub/fresh.zol"));
             EXPECT_EQ(ReadBytes(p.File("play.zlp")), Zlp("play", {{"sub/fresh.zol", "fresh"}}));
         }},
        {"add an unsaved board, declined: nothing is saved or added",
         [](Playbook& p) {
             p.Script().Files.push_back(p.Folder().MapsPath() + "harbour.bmp");
             p->mnu_NewZol->Click();
             p.Script().Answers.push_back(IDNO);
             p->Addcurrentzoltoproject1->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Project().Count(), 0);
             // The one dialog is the map choice; declining the question opens no save dialog.
             EXPECT_EQ(p.Script().FileDialogs.size(), 1u);
             EXPECT_FALSE(p.Project().Modified());
         }},
        {"a board outside the project's folder is refused",
         [](Playbook& p) {
             p.Add("sub/c.zol");
             // The project lies in sub/, so b.zol at the top of the folder is outside it, while
             // sub/c.zol is inside.
             p.SaveAs("sub/play.zlp");
             p.Add("b.zol");
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Script().Texts().back(),
                       "Boards of a project lie in its folder or below it: " + p.File("b.zol") +
                           " is not in " + p.File("sub/"));
             EXPECT_EQ(p.Project().Count(), 1);
         }},
        {"save, then load: the first board opens",
         [](Playbook& p) {
             p.Add("b.zol");
             p.Add("a.zol");
             p.SaveAs("play.zlp");
             // The project was just saved, so New asks nothing; the empty Boxes in the check
             // proves that Load asked nothing either.
             p->New1->Click();
             p.Script().Files.push_back(p.File("play.zlp"));
             p->Load1->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Project().FileName(), p.File("play.zlp"));
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"b", "a"}));
             EXPECT_EQ(p->FFileName, p.File("b.zol"));
             EXPECT_EQ(p.Panel(0), "Zol loaded");
             EXPECT_TRUE(p.Script().Boxes.empty());
         }},
        {"New asks about unsaved project changes; Cancel keeps them, No drops them",
         [](Playbook& p) {
             p.Add("a.zol");
             p.Script().Answers.push_back(IDCANCEL);
             p->New1->Click();
             // Cancel leaves the unsaved project and its one board in place; the No below drops it
             // without saving.
             EXPECT_EQ(p.Project().Count(), 1);
             p.Script().Answers.push_back(IDNO);
             p->New1->Click();
         },
         [](Playbook& p) {
             ASSERT_EQ(p.Script().Boxes.size(), 2u);
             EXPECT_EQ(p.Script().Boxes[0].Text, "Current project has been modified. Save ?");
             EXPECT_EQ(p.Script().Boxes[0].Caption, "Modified Project");
             EXPECT_EQ(p.Script().Boxes[0].Flags, MB_YESNOCANCEL);
             EXPECT_EQ(p.Project().Count(), 0);
             EXPECT_TRUE(p.Rows().empty());
         }},
        {"closing the window asks about unsaved project changes",
         [](Playbook& p) {
             p.Add("a.zol");
             bool canClose = true;
             p.Script().Answers.push_back(IDCANCEL);
             // One canClose flag serves both calls: Cancel sets it false, then Yes saves through a
             // name dialog, since the project has no name yet, and sets it true.
             p->FormCloseQuery(nullptr, canClose);
             EXPECT_FALSE(canClose);
             p.Script().Answers.push_back(IDYES);
             p.Script().Files.push_back(p.File("play.zlp"));
             p->FormCloseQuery(nullptr, canClose);
             EXPECT_TRUE(canClose);
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Script().Texts(),
                       (std::vector<AnsiString>{"Current project has been modified. Save ?",
                                                "Current project has been modified. Save ?"}));
             EXPECT_EQ(ReadBytes(p.File("play.zlp")), Zlp("play", {{"a.zol", "a"}}));
         }},
        {"a click opens a board through Load's question",
         [](Playbook& p) {
             p.Add("a.zol");
             p.Add("b.zol");
             // Adding a and then b leaves b open; the new token marks it modified, so opening
             // another board asks first.
             p->NewPlacedToken(p->CSPlayer3, 50, 80);
             p->SetModified();
             p.Script().Answers.push_back(IDCANCEL);
             p.ClickRow(0);
             // Cancel keeps b open; No then drops its changes and opens a, whose three items are
             // counted in the check.
             EXPECT_EQ(p->FFileName, p.File("b.zol"));
             p.Script().Answers.push_back(IDNO);
             p.ClickRow(0);
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Script().Texts(),
                       (std::vector<AnsiString>{"Current zol has been modified. Save ?",
                                                "Current zol has been modified. Save ?"}));
             EXPECT_EQ(p->FFileName, p.File("a.zol"));
             EXPECT_EQ(p->FItems->Count(), 3);
         }},
        {"a missing board shows as missing and is located again",
         [](Playbook& p) {
             WriteBytes(p.File("play.zlp"),
                        Zlp("Harbour", {{"gone.zol", "Gone"}, {"a.zol", "A execute"}}));
             // Loading opens the first board, which is missing. This No declines locating it then,
             // so the row stays marked missing.
             p.Script().Answers.push_back(IDNO); // the first board, on opening: not now
             p.Script().Files.push_back(p.File("play.zlp"));
             p->Load1->Click();
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"Gone (missing)", "A execute"}));
             p.Script().Answers.push_back(IDYES);
             p.Script().Files.push_back(p.File("sub/c.zol"));
             // A click on the missing row asks to locate it; Yes and the queued sub/c.zol swap in
             // the path and keep the title Gone. Save2 then writes to the name the project was
             // loaded from.
             p.ClickRow(0);
             p->Save2->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Script().Boxes[0].Text,
                       "Board missing - " + p.File("gone.zol") + "\nLocate it ?");
             EXPECT_EQ(p.Script().FileDialogs.back().Title, "Locate board");
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"Gone", "A execute"}));
             EXPECT_EQ(ReadBytes(p.File("play.zlp")),
                       Zlp("Harbour", {{"sub/c.zol", "Gone"}, {"a.zol", "A execute"}}));
         }},
        {"reorder, remove and rename in the panel",
         [](Playbook& p) {
             p.Add("a.zol");
             p.Add("b.zol");
             p.Add("sub/c.zol");
             p.SaveAs("play.zlp");
             // Up moves c from row 2 to row 1. Removing row 0 drops a, which leaves b on row 1 for
             // the rename.
             p.ClickRow(2);
             p.ClickButton(p.ProjectPanel().UpButton());
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"a", "c", "b"}));
             p.ClickRow(0);
             p.ClickButton(p.ProjectPanel().RemoveButton());
             p.ClickRow(1);
             p.Script().Modals.push_back([](TForm& form) {
                 EXPECT_EQ(form.Caption(), "Board title");
                 // The typed title ends in a line break, and the saved and shown title is "B
                 // split" without it.
                 dynamic_cast<TDlgCustomInput&>(form).ed_Custom->SetText("B split\r\n");
                 return mrOk;
             });
             p.ClickButton(p.ProjectPanel().RenameButton());
             // A " *" is added to the panel's title while the project has unsaved changes.
             EXPECT_EQ(p.ProjectPanel().Window()->windowTitle(), "Project - play *");
             p->Save2->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(ReadBytes(p.File("play.zlp")),
                       Zlp("play", {{"sub/c.zol", "c"}, {"b.zol", "B split"}}));
             EXPECT_EQ(p.Rows(), (std::vector<QString>{"c", "B split"}));
         }},
        {"a damaged project is refused and the open one stays",
         [](Playbook& p) {
             p.Add("a.zol");
             p.SaveAs("play.zlp");
             // Cutting the bytes at 50 leaves the JSON unfinished, and the message names that
             // byte.
             WriteBytes(p.File("bad.zlp"), Zlp("x", {{"a.zol", "a"}}).substr(0, 50));
             p.Script().Files.push_back(p.File("bad.zlp"));
             p->Load1->Click();
         },
         [](Playbook& p) {
             EXPECT_EQ(p.Script().Texts(),
                       std::vector<AnsiString>{"Corrupt project - " + p.File("bad.zlp") +
                                               ": It ends too early (cut short at byte 50)."});
             EXPECT_EQ(p.Project().FileName(), p.File("play.zlp"));
             EXPECT_EQ(p.Rows(), std::vector<QString>{"a"});
         }},
    };
    // A fresh Playbook per row restores the files and empties Script(), so the rows can run in any
    // order.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Playbook playbook;
        row.run(playbook);
        row.check(playbook);
    }
}

TEST(ProjectMenu, TheFourItemsKeepTheirPlacesAndTheNewOnesFollow) {
    Playbook p;
    std::vector<AnsiString> captions;
    for (int i = 0; i < p->Project1->Count(); ++i)
        captions.push_back(p->Project1->Items(i)->Caption());
    // The "-" entries are separators. The first three commands keep their places ahead of the
    // newer ones.
    EXPECT_EQ(captions,
              (std::vector<AnsiString>{"New", "Load", "Save", "-", "Add current zol to project",
                                       "-", "Export project as PDF", "Project panel"}));
}

TEST(ProjectMenu, ThePanelMovesNoPixelOfTheWindow) {
    Playbook p;
    p->LoadDocument(p.File("a.zol"));
    QApplication::processEvents();
    // The window's client area is grabbed before New shows the panel. Afterwards the two images
    // must have no differences and the window's geometry must stay the same.
    const QImage before = GrabClient(p.Form());
    const QRect geometry = p->Handle()->geometry();
    p->New1->Click();
    QApplication::processEvents();
    ASSERT_TRUE(p.ProjectPanel().Showing());
    EXPECT_EQ(ImageDifferences(GrabClient(p.Form()), before), "");
    EXPECT_EQ(p->Handle()->geometry(), geometry);
    // It stands beside the window, not over the board.
    EXPECT_GE(p.ProjectPanel().Window()->frameGeometry().left(),
              p->Handle()->frameGeometry().right());
    // This menu item hides the panel that New showed, and that too must leave the window's pixels
    // and geometry as they were.
    p->mnu_ProjectPanel->Click();
    QApplication::processEvents();
    EXPECT_FALSE(p.ProjectPanel().Showing());
    EXPECT_EQ(ImageDifferences(GrabClient(p.Form()), before), "");
    EXPECT_EQ(p->Handle()->geometry(), geometry);
}

TEST(ProjectMenu, AProjectOnTheCommandLineOpensWithItsFirstBoard) {
    Playbook first;
    WriteBytes(first.File("play.zlp"), Zlp("Harbour", {{"sub/c.zol", "C hold"}, {"a.zol", "A"}}));
    // A .zlp named on the command line opens the project and its first board, sub/c.zol, and shows
    // the panel without asking anything.
    first.Restart({first.File("play.zlp")});
    QApplication::processEvents();
    EXPECT_EQ(first.Project().FileName(), first.File("play.zlp"));
    EXPECT_EQ(first->FFileName, first.File("sub/c.zol"));
    EXPECT_EQ(first.Panel(0), "Zol loaded");
    EXPECT_EQ(first->FItems->Count(), 3);
    EXPECT_TRUE(first.ProjectPanel().Showing());
    EXPECT_EQ(first.Rows(), (std::vector<QString>{"C hold", "A"}));
    EXPECT_TRUE(first.Script().Boxes.empty());
    // Any letter case of the extension.
    WriteBytes(first.File("PLAY2.ZLP"), Zlp("", {{"b.zol", ""}}));
    first.Restart({first.File("PLAY2.ZLP")});
    EXPECT_EQ(first->FFileName, first.File("b.zol"));
}

// ---- The playbook as one PDF.

struct Finished {
    // Stays -1 when the child times out or does not exit normally.
    int Status = -1;
    QString Out;
    QString Errors;
};

Finished RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The display variables are removed, so every child process runs with no display set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    // Waits up to 120000 ms, two minutes. On a timeout the test fails, the process is killed and
    // reaped, and Status stays -1.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash or a kill gives -1, so an exit code is reported only for a normal exit.
    result.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A line of what pdfinfo says about the document ("Pages", "Title"...).
QString PdfInfo(const AnsiString& pdf, const QString& key) {
    const Finished info = RunProgram(QStringLiteral("pdfinfo"), {ToNativePath(pdf)});
    EXPECT_EQ(info.Status, 0) << "pdfinfo (Debian: poppler-utils) " << info.Errors.toStdString();
    // The key goes into the pattern as given. For key Pages, a line "Pages:           4" captures
    // "4". A key with no line yields an empty string.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^%1:[ ]+(.*)$").arg(key),
                           QRegularExpression::MultilineOption)
            .match(info.Out);
    return match.hasMatch() ? match.captured(1) : QString();
}

int PageCount(const AnsiString& pdf) {
    bool ok = false;
    // An empty or non-numeric answer fails toInt and gives -1, which no expected count equals.
    const int pages = PdfInfo(pdf, QStringLiteral("Pages")).toInt(&ok);
    return ok ? pages : -1;
}

// One page of the PDF as pdftoppm draws it at 72 dots per inch: one pixel per point.
QImage RenderPage(const AnsiString& pdf, int page, const QString& folder) {
    // With -singlefile pdftoppm writes stem.png with no page number added. Each call overwrites
    // it, which works because the image is read before the next render.
    const QString stem = folder + QStringLiteral("/page");
    const Finished run = RunProgram(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(page),
         QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
         QStringLiteral("-png"), ToNativePath(pdf), stem});
    EXPECT_EQ(run.Status, 0) << "pdftoppm (Debian: poppler-utils) " << run.Errors.toStdString();
    // Converting to RGB32 gives both images the same pixel format for the channel comparison.
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the picture on the page lie outside the colours around the same place in
// the exported picture, give or take 8 in each channel.
int PicturePixelsOff(const QImage& page, const QImage& exported) {
    // Compares only the exported picture's area, which starts at kPdfMargin, kPdfPictureTop on the
    // page.
    int off = 0;
    for (int y = 0; y < exported.height(); ++y)
        for (int x = 0; x < exported.width(); ++x) {
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Clamping repeats edge pixels, so a corner pixel's 3 x 3 neighbourhood is
                    // made of its four in-bounds pixels, some counted more than once.
                    const int sx = std::clamp(x + dx, 0, exported.width() - 1);
                    const int sy = std::clamp(y + dy, 0, exported.height() - 1);
                    const QRgb c = exported.pixel(sx, sy);
                    const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
                    for (int i = 0; i < 3; ++i) {
                        low[i] = std::min(low[i], channels[i]);
                        high[i] = std::max(high[i], channels[i]);
                    }
                }
            const QRgb c = page.pixel(kPdfMargin + x, kPdfPictureTop + y);
            const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int i = 0; i < 3; ++i)
                if (channels[i] < low[i] - 8 || channels[i] > high[i] + 8) {
                    ++off;
                    break;
                }
        }
    return off;
}

TEST(ProjectPdf, TheWindowWritesAContentsPageAndOnePagePerBoard) {
    Playbook p;
    p.Add("a.zol");
    p.Add("b.zol");
    p.Add("sub/c.zol");
    p.SaveAs("play.zlp");
    // Panel 2 is read before the export so the check can show the export leaves it as it was.
    const AnsiString before = p.Panel(2);
    p.Script().Files.push_back(p.File("play.pdf"));
    p->mnu_ExportProjectPdf->Click();
    EXPECT_EQ(p.Script().FileDialogs.back().FileName, p.File("play.pdf"));
    EXPECT_EQ(p.Script().FileDialogs.back().Filter, "*.pdf|*.pdf|*.*|*.*");
    EXPECT_EQ(p.Panel(0), "PDF saved");
    EXPECT_EQ(p.Panel(2), before);
    EXPECT_EQ(p.Script().Texts(), std::vector<AnsiString>{});
    // A contents page plus one page for each of the three boards makes four.
    EXPECT_EQ(PageCount(p.File("play.pdf")), 4);
    // The PDF's title is the project's name, which is the saved file's name.
    EXPECT_EQ(PdfInfo(p.File("play.pdf"), QStringLiteral("Title")), "play");
}

// A board of steps gives a page per step, the step's number and title beside the board's title,
// each with that step's picture.
TEST(ProjectPdf, ABoardOfStepsGivesAPagePerStepWithItsTitle) {
    Playbook p;
    p->LoadDocument(p.File("b.zol"));
    // The new step gets its own copy of the items. Moving the first item changes step 2's picture;
    // SetStepTitle(1, ...) titles that second step, shown as "Step 2 of 2: Go".
    p->mnu_NewStep->Action()->trigger();
    p->Document().Move(p->Document().At(0).Id, 5, 5);
    p->Document().SetStepTitle(1, "Go");
    p->SaveDocument(p.File("b.zol"));
    p.Add("a.zol");
    p.Add("b.zol");
    p.SaveAs("play.zlp");
    p.Script().Files.push_back(p.File("play.pdf"));
    p->mnu_ExportProjectPdf->Click();
    EXPECT_EQ(p.Script().Texts(), std::vector<AnsiString>{});
    // The pages are contents, a, and b's two steps, which makes four.
    EXPECT_EQ(PageCount(p.File("play.pdf")), 4);
    const Finished text = RunProgram(QStringLiteral("pdftotext"),
                                     {ToNativePath(p.File("play.pdf")), QStringLiteral("-")});
    EXPECT_TRUE(text.Out.contains(QStringLiteral("\u2013 Step 1 of 2\n")));
    EXPECT_TRUE(text.Out.contains(QStringLiteral("\u2013 Step 2 of 2: Go\n")));
    // The board of one step has its page as before, without a step.
    EXPECT_EQ(text.Out.count(QStringLiteral(" \u2013 Step ")), 2);
    QTemporaryDir pages;
    const QImage first = RenderPage(p.File("play.pdf"), 3, pages.path());
    const QImage second = RenderPage(p.File("play.pdf"), 4, pages.path());
    // Pages 3 and 4 are b's two steps, and their picture areas must differ because of the moved
    // item.
    EXPECT_NE(first.copy(kPdfMargin, kPdfPictureTop, kMapWidth, kMapHeight),
              second.copy(kPdfMargin, kPdfPictureTop, kMapWidth, kMapHeight));
}

TEST(ProjectPdf, TheCommandLineWritesTheBoardsPicturesAsTheyAreExported) {
    // Passing true writes the three boards, as the default does.
    Playbook p({}, true);
    WriteBytes(
        p.File("play.zlp"),
        Zlp("Harbour", {{"a.zol", "A execute"}, {"sub/c.zol", "C hold"}, {"b.zol", "B split"}}));
    const QString maps = ToNativePath(p.Folder().MapsPath());
    const AnsiString pdf = p.File("play.pdf");
    const Finished run =
        RunProgram(QStringLiteral(KELVORAN_EXE),
                   {QStringLiteral("--export-pdf"), ToNativePath(pdf), QStringLiteral("--maps"),
                    maps, ToNativePath(p.File("play.zlp"))});
    // The entries are ordered a, c, b, so page 2 is a's, page 3 is c's and page 4 is b's.
    EXPECT_EQ(run.Status, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(PageCount(pdf), 4);

    // The third page is sub/c.zol's: its picture lies at the margin, one point per pixel, and
    // shows the picture --export writes for the same board. The PDF holds the pixels without loss
    // (pdfimages gives them back exactly), but pdftoppm smooths an image's edges even when it
    // draws it one to one. The tolerance: every pixel of the page lies, channel by channel,
    // within the colours of the 3 x 3 pixels around the same place in the exported picture,
    // give or take 8; a token drawn one pixel off, or missing, breaks it.
    const AnsiString png = p.File("c.png");
    ASSERT_EQ(RunProgram(QStringLiteral(KELVORAN_EXE),
                         {QStringLiteral("--export"), ToNativePath(png), QStringLiteral("--maps"),
                          maps, ToNativePath(p.File("sub/c.zol"))})
                  .Status,
              0);
    const QImage exported = QImage(ToNativePath(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(exported.size(), QSize(kMapWidth, kMapHeight));
    QTemporaryDir pages;
    const QImage page = RenderPage(pdf, 3, pages.path());
    // 842 by 595 points is A4 in landscape, one pixel per point at 72 dpi.
    ASSERT_EQ(page.size(), QSize(842, 595));
    EXPECT_EQ(PicturePixelsOff(page, exported), 0);
    // The other board's picture is told apart.
    const QImage other = RenderPage(pdf, 2, pages.path());
    // Page 2 shows a.zol, which must differ from c's picture in more than 50 pixels, so the
    // comparison can tell boards apart.
    EXPECT_GT(PicturePixelsOff(other, exported), 50);
    // Around the picture the page is white.
    EXPECT_EQ(page.pixel(kPdfMargin + kMapWidth + 2, kPdfPictureTop + 10), qRgb(255, 255, 255));
}

TEST(ProjectPdf, ABoardThatCannotBeDrawnGetsAPageSayingWhy) {
    Playbook p;
    WriteBytes(p.File("play.zlp"), Zlp("", {{"a.zol", "A"}, {"gone.zol", "Gone"}}));
    const AnsiString pdf = p.File("play.pdf");
    const Finished run =
        RunProgram(QStringLiteral(KELVORAN_EXE),
                   {QStringLiteral("--export-pdf"), ToNativePath(pdf), QStringLiteral("--maps"),
                    ToNativePath(p.Folder().MapsPath()), ToNativePath(p.File("play.zlp"))});
    // Status 1 reports a board that failed while the PDF is still written. Its three pages are
    // contents, a, and one page for the missing board.
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Errors.toStdString(), ToNativePath(p.File("play.zlp")).toStdString() +
                                            ": gone.zol: Load zol : Cannot open file \"" +
                                            p.File("gone.zol") +
                                            "\". No such file or directory.\n");
    EXPECT_EQ(PageCount(pdf), 3);
}

TEST(ProjectPdf, TheCommandLineRefusesWhatItCannotWrite) {
    Playbook p;
    WriteBytes(p.File("play.zlp"), Zlp("", {{"a.zol", "A"}}));
    WriteBytes(p.File("bad.zlp"), "{\"application\":\"kelvoran-project\",\"version\":1,"
                                  "\"boards\":[{\"path\":\"../a.zol\"}]}");
    struct Case {
        QStringList arguments;
        int status;
        QString error;
    };
    const QString play = ToNativePath(p.File("play.zlp"));
    const QString bad = ToNativePath(p.File("bad.zlp"));
    // Argument mistakes exit with 2 and a corrupt project exits with 1. Only the first line of
    // stderr is compared.
    const Case cases[] = {
        {{"--export-pdf", "out.jpg", play},
         2,
         "kelvoran: Will not write a PDF to out.jpg: its name does not end in .pdf."},
        {{"--export-pdf", "out.pdf", play, play},
         2,
         "kelvoran: --export-pdf takes one project (.zlp)."},
        {{"--export-pdf", "out.pdf", "--export", "x.jpg", play},
         2,
         "kelvoran: --export-pdf cannot be used together with --export or --export-dir."},
        {{"--export-pdf", "out.pdf", "--export-steps", "steps", play},
         2,
         "kelvoran: --export-pdf cannot be used together with --export-steps."},
        {{"--export-pdf", ToNativePath(p.File("out.pdf")), bad},
         1,
         bad + ": Corrupt project - " + bad +
             ": The path of board 1 leads out of the project's folder with \"..\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Finished run = RunProgram(QStringLiteral(KELVORAN_EXE), c.arguments);
        EXPECT_EQ(run.Status, c.status);
        EXPECT_EQ(run.Errors.split('\n').first(), c.error);
    }
    // The relative out.pdf names resolve against the test's working directory, so this checks only
    // the corrupt project's case, whose out.pdf lies in the folder.
    EXPECT_FALSE(FileExists(p.File("out.pdf")));
}

} // namespace
