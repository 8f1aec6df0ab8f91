// The Project menu: a playbook of boards kept in a .zlp file, the panel that lists them, and the
// playbook written as one PDF. A project names board files only; every board still opens and
// saves through the Tactics menu's own rules and questions.
#include "app/main.h"

#include "app/custominput.h"
#include "app/projectpanel.h"
#include "app/projectsession.h"
#include "app/recovery.h"
#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "render/boardfile.h"
#include "render/projectpdf.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

// Caption of the message box that offers to locate a board whose file is gone.
const char kProjectCaption[] = "Project";

// Strips the folder and only the last extension, so "plays/zone.press.zlp" gives "zone.press";
// used as the fallback title for both projects and boards.
QString BaseTitle(const AnsiString& file) {
    return QFileInfo(ToNativePath(file)).completeBaseName();
}

} // namespace

// The extension is compared without regard to case, so "Plays.ZLP" is taken as a project file too.
bool IsProjectFileName(const AnsiString& fileName) {
    return SameText(ExtractFileExt(fileName), ".zlp");
}

// The session is made before any handler is attached, because every handler reaches the project
// through FProject and would dereference null if a click came first.
void TDlgKelvoran::CreateProjectMenu() {
    FProject = std::make_unique<TProjectSession>(*this);
    New1->OnClick = [this](TObject*) { FProject->New(); };
    Load1->OnClick = [this](TObject*) { FProject->Load(); };
    Save2->OnClick = [this](TObject*) { FProject->Save(); };
    Addcurrentzoltoproject1->OnClick = [this](TObject*) { FProject->AddCurrentBoard(); };
    // Added below the menu's own items, which keep their places.
    AddItem(Project1, N8, "N8", "-");
    // AddItem returns the new item, so its click handler is set on the spot.
    AddItem(Project1, mnu_ExportProjectPdf, "mnu_ExportProjectPdf", "Export project as PDF")
        ->OnClick = [this](TObject*) { FProject->ExportPdf(); };
    AddItem(Project1, mnu_ProjectPanel, "mnu_ProjectPanel", "Project panel")->OnClick =
        [this](TObject*) { FProject->TogglePanel(); };
}

// All four dialogs are owned by the form, not the session; each filter string is a list of
// description and pattern pairs, with a catch-all pattern last.
TProjectSession::TProjectSession(TDlgKelvoran& form) : FForm(form) {
    OpenDialog_zlp = new TOpenDialog(&form);
    OpenDialog_zlp->Name = "OpenDialog_zlp";
    OpenDialog_zlp->Filter = "*.zlp|*.zlp|*.*|*.*";
    OpenDialog_zlp->DefaultExt = "zlp";
    OpenDialog_zlp->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;

    SaveDialog_zlp = new TSaveDialog(&form);
    SaveDialog_zlp->Name = "SaveDialog_zlp";
    SaveDialog_zlp->Filter = "*.zlp|*.zlp|*.*|*.*";
    SaveDialog_zlp->DefaultExt = "zlp";
    SaveDialog_zlp->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;

    LocateDialog = new TOpenDialog(&form);
    LocateDialog->Name = "LocateDialog";
    LocateDialog->Title = "Locate board";
    LocateDialog->Filter = "*.zol|*.zol|*.*|*.*";
    LocateDialog->DefaultExt = "zol";
    LocateDialog->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;

    SaveDialog_pdf = new TSaveDialog(&form);
    SaveDialog_pdf->Name = "SaveDialog_pdf";
    SaveDialog_pdf->Title = "Export project as PDF";
    SaveDialog_pdf->Filter = "*.pdf|*.pdf|*.*|*.*";
    SaveDialog_pdf->DefaultExt = "pdf";
    SaveDialog_pdf->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;
}

TProjectSession::~TProjectSession() = default;

TProjectPanel& TProjectSession::Panel() {
    // Made when first wanted: most sessions never open a project, and the window starts sooner
    // without a list and five buttons it does not show.
    if (!FPanel) {
        FPanel = std::make_unique<TProjectPanel>(FForm.Handle());
        FPanel->OnOpen = [this](int row) { OpenBoard(row); };
        FPanel->OnRemove = [this](int row) { Remove(row); };
        FPanel->OnMove = [this](int row, int delta) { Move(row, delta); };
        FPanel->OnRename = [this](int row) { Rename(row); };
        FPanel->OnLocate = [this](int row) { Locate(row); };
        // Fills the list before the panel is first shown; Refresh calls Panel() again, but FPanel
        // is already set by then, so this branch does not run twice.
        Refresh(-1);
    }
    return *FPanel;
}

// at() throws for an index outside the list, whereas the row handlers below check the index
// themselves and return quietly.
const AnsiString& TProjectSession::BoardFile(int index) const {
    return FBoards.at(static_cast<std::size_t>(index)).File;
}

const QString& TProjectSession::BoardTitle(int index) const {
    return FBoards.at(static_cast<std::size_t>(index)).Title;
}

// Asked of the disk on each call, so a file deleted after the project was opened shows as missing
// at the next Refresh.
bool TProjectSession::BoardMissing(int index) const { return !FileExists(BoardFile(index)); }

// Rebuilds every row from FBoards; current is the row to select, and -1 selects none. A board with
// no title at "C:/p/a.zol" that is gone from disk reads "a.zol (missing)".
void TProjectSession::Refresh(int current) {
    std::vector<TProjectPanel::Row> rows;
    for (int i = 0; i < Count(); ++i) {
        TProjectPanel::Row row;
        const QString file = ToNativePath(BoardFile(i));
        row.Missing = BoardMissing(i);
        row.Text = BoardTitle(i).isEmpty() ? QFileInfo(file).fileName() : BoardTitle(i);
        if (row.Missing)
            row.Text += QStringLiteral(" (missing)");
        rows.push_back(std::move(row));
    }
    // The panel title is the project title, else the project file's base name, else "New project",
    // with " *" added while there are unsaved changes.
    QString title = FTitle;
    if (title.isEmpty())
        title = FFileName.empty() ? QStringLiteral("New project") : BaseTitle(FFileName);
    if (FModified)
        title += QStringLiteral(" *");
    Panel().SetTitle(title);
    Panel().SetRows(rows, current);
}

// Each edit of the board list passes through here, so the unsaved mark and the rows never fall
// behind the list.
void TProjectSession::Changed(int current) {
    FModified = true;
    Refresh(current);
}

void TProjectSession::TogglePanel() {
    if (FPanel && FPanel->Showing())
        FPanel->Hide();
    else
        Panel().Show();
}

// Returns whether the caller may go on: No drops the changes, Cancel stops, and Yes goes on only
// if the save succeeds, so a cancelled Save As dialog also stops the caller.
bool TProjectSession::QuerySaveProject() {
    if (!FModified)
        return true;
    switch (Application->MessageBox("Current project has been modified. Save ?", "Modified Project",
                                    MB_YESNOCANCEL)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return Save();
    default:
        return true;
    }
}

// Unsaved changes are offered for saving first; after that the title, board list and file name all
// start empty.
void TProjectSession::New() {
    if (!QuerySaveProject())
        return;
    FTitle.clear();
    FBoards.clear();
    FFileName.clear();
    FModified = false;
    Refresh(-1);
    Panel().Show();
}

void TProjectSession::Load() {
    if (!QuerySaveProject())
        return;
    if (OpenDialog_zlp->Execute())
        Open(OpenDialog_zlp->FileName);
}

// The file is read into a local project first, so a read error leaves the open project's boards,
// name and modified flag unchanged.
bool TProjectSession::Open(const AnsiString& fileName) {
    TProject project;
    try {
        project = ReadProjectFile(fileName);
    } catch (const Exception& error) {
        // The project that was open stays as it was.
        ShowMessage(error.Message);
        return false;
    }
    FTitle = project.Title;
    FBoards.clear();
    for (const TProjectEntry& entry : project.Boards)
        FBoards.push_back({ProjectBoardFile(fileName, entry.Path), entry.Title});
    FFileName = fileName;
    FModified = false;
    OpenDialog_zlp->FileName = fileName;
    // Selects the first row when there is one, to match the board opened below.
    Refresh(Count() > 0 ? 0 : -1);
    if (FForm.Showing()) {
        Panel().Show();
    } else {
        // Opened before the window is first placed: the panel goes beside it once it is.
        QTimer::singleShot(0, Panel().Window(), [this] { Panel().Show(); });
    }
    // OpenBoard still asks the form about unsaved board changes, so opening a project can stop
    // short of loading its first board.
    if (Count() > 0)
        OpenBoard(0);
    return true;
}

// Builds what the file at fileName would hold: board paths are expressed against that file, and
// one board outside its folder throws before anything is written.
TProject TProjectSession::AsSavedAt(const AnsiString& fileName) const {
    TProject project;
    project.Title = FTitle.isEmpty() ? BaseTitle(fileName) : FTitle;
    for (const Board& board : FBoards) {
        const QString path = ProjectEntryPath(fileName, board.File);
        if (path.isEmpty())
            throw EProjectDamaged("Boards of a project lie in its folder or below it: " +
                                  board.File + " is not in " + ExtractFilePath(fileName));
        project.Boards.push_back({path, board.Title});
    }
    return project;
}

// With no file name yet this acts as Save As. FTitle takes the title that was written only once
// the write has succeeded.
bool TProjectSession::Save() {
    AnsiString fileName = FFileName;
    if (fileName.empty()) {
        if (!SaveDialog_zlp->Execute())
            return false;
        fileName = SaveDialog_zlp->FileName;
    }
    try {
        const TProject project = AsSavedAt(fileName);
        WriteProjectFile(fileName, project);
        FTitle = project.Title;
    } catch (const Exception& error) {
        ShowMessage("Save project : " + error.Message);
        return false;
    }
    FFileName = fileName;
    FModified = false;
    // Keeps the row the panel had selected; Panel() makes the panel if it did not exist yet.
    Refresh(Panel().Current());
    FForm.SetStatus("Project saved");
    return true;
}

// A project not yet saved has no folder, so any file is accepted; the folder rule is checked again
// when the project is first saved.
bool TProjectSession::AcceptsBoard(const AnsiString& file, const AnsiString& projectFile) const {
    if (!projectFile.empty() && ProjectEntryPath(projectFile, file).isEmpty()) {
        ShowMessage("Boards of a project lie in its folder or below it: " + file + " is not in " +
                    ExtractFilePath(projectFile));
        return false;
    }
    return true;
}

void TProjectSession::AddCurrentBoard() {
    if (FForm.MapName().empty()) {
        ShowMessage("There is no board to add.");
        return;
    }
    // A project names files: the board must be one, and the file must hold what is shown.
    if (FForm.FFileName.empty() || FForm.FModified) {
        if (Application->MessageBox("Current zol must be saved before it is added to the project. "
                                    "Save ?",
                                    "Add current zol to project", MB_YESNO) != IDYES)
            return;
        // Runs the Tactics menu's own save, which may ask questions or be cancelled, so the file
        // name and modified flag are checked again afterwards.
        FForm.mnu_SaveZol->Click();
        if (FForm.FFileName.empty() || FForm.FModified)
            return;
    }
    const AnsiString file = FForm.FFileName;
    // Duplicates are found by comparing file names as strings.
    for (int i = 0; i < Count(); ++i)
        if (BoardFile(i) == file) {
            ShowMessage("The board is in the project already: " + file);
            return;
        }
    if (!AcceptsBoard(file, FFileName))
        return;
    // A new board is titled with its file's base name; Rename can change that title later.
    FBoards.push_back({file, BaseTitle(file)});
    Changed(Count() - 1);
    Panel().Show();
}

void TProjectSession::OpenBoard(int index) {
    if (index < 0 || index >= Count())
        return;
    if (BoardMissing(index)) {
        // Refreshes first so the row shows "(missing)" before the question is asked.
        Refresh(index);
        if (Application->MessageBox("Board missing - " + BoardFile(index) + "\nLocate it ?",
                                    kProjectCaption, MB_YESNO) == IDYES)
            Locate(index);
        return;
    }
    // The board on screen may hold unsaved changes; if the user cancels here, nothing is loaded.
    if (!FForm.QuerySaveChanges())
        return;
    FForm.LoadDocument(BoardFile(index));
    // Recovery is told after the load, so it records the board that was just opened.
    FForm.FRecovery->BoardStateChanged();
}

void TProjectSession::Remove(int index) {
    if (index < 0 || index >= Count())
        return;
    FBoards.erase(FBoards.begin() + index);
    // The selection moves to the row that took the removed one's place, or to the new last row.
    // Removing index 2 of three selects 1; removing the only board gives -1.
    Changed(std::min(index, Count() - 1));
}

void TProjectSession::Move(int index, int delta) {
    const int to = index + delta;
    // A move that would leave the list, such as delta -1 on the top row, is ignored.
    if (index < 0 || index >= Count() || to < 0 || to >= Count())
        return;
    std::swap(FBoards[static_cast<std::size_t>(index)], FBoards[static_cast<std::size_t>(to)]);
    Changed(to);
}

void TProjectSession::Rename(int index) {
    if (index < 0 || index >= Count())
        return;
    auto dialog = std::make_unique<TDlgCustomInput>(&FForm);
    dialog->SetCaption("Board title");
    dialog->ed_Custom->SetText(FromQString(BoardTitle(index)));
    if (dialog->ShowModal() != mrOk)
        return;
    // A title is one line.
    QString title = ToQString(dialog->ed_Custom->Text()).simplified();
    title.truncate(kMaxProjectTitle);
    // An unchanged title does not mark the project modified.
    if (title == BoardTitle(index))
        return;
    FBoards[static_cast<std::size_t>(index)].Title = title;
    Changed(index);
}

void TProjectSession::Locate(int index) {
    if (index < 0 || index >= Count())
        return;
    // The dialog opens in the project's folder when the project has a file, else in the folder the
    // board used to be in.
    LocateDialog->InitialDir =
        FFileName.empty() ? ExtractFilePath(BoardFile(index)) : ExtractFilePath(FFileName);
    LocateDialog->FileName = ExtractFileName(BoardFile(index));
    if (!LocateDialog->Execute())
        return;
    const AnsiString file = LocateDialog->FileName;
    if (!AcceptsBoard(file, FFileName))
        return;
    FBoards[static_cast<std::size_t>(index)].File = file;
    Changed(index);
}

void TProjectSession::ExportPdf() {
    if (Count() == 0) {
        ShowMessage("The project has no boards.");
        return;
    }
    // An unsaved project proposes "playbook.pdf" in the first board's folder.
    const AnsiString proposal = FFileName.empty() ? ExtractFilePath(BoardFile(0)) + "playbook.pdf"
                                                  : ChangeFileExt(FFileName, ".pdf");
    if (SaveDialog_pdf->FileName.empty())
        SaveDialog_pdf->InitialDir = ExtractFilePath(proposal);
    SaveDialog_pdf->FileName = proposal;
    if (!SaveDialog_pdf->Execute())
        return;

    std::vector<TPdfBoard> boards;
    // The exporter gets only titles and file names; the boards themselves are read one at a time
    // through load, by index.
    for (int i = 0; i < Count(); ++i)
        boards.push_back({BoardTitle(i), ToNativePath(ExtractFileName(BoardFile(i)))});
    const AnsiString before[3] = {FForm.StatusBar->Panels(0).Text, FForm.StatusBar->Panels(1).Text,
                                  FForm.StatusBar->Panels(2).Text};
    const auto load = [this](std::size_t index, board::Document& document) {
        const AnsiString& file = BoardFile(static_cast<int>(index));
        // Map pictures are looked up from the folders MapFolders derives from the program's path
        // and the board's own file.
        ReadBoardFile(file, MapFolders(Application->ExeName(), file), document);
    };
    // Long playbooks count their boards in the status bar; the window repaints, and no click
    // reaches it until the file is written.
    const auto progress = [&](std::size_t index, std::size_t total) {
        // Calls with index at or past total are skipped. The board is shown 1-based, so index 0 of
        // 5 reads "board 1 of 5".
        if (index >= total)
            return;
        FForm.SetStatus("Exporting", before[1],
                        "PDF: board " + IntToStr(static_cast<int>(index) + 1) + " of " +
                            IntToStr(static_cast<int>(total)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Boards that fail to draw do not stop the export; they come back as text. Only an exception
    // aborts, and it also restores the status bar.
    std::vector<AnsiString> failures;
    try {
        failures =
            ExportProjectPdf(SaveDialog_pdf->FileName,
                             FTitle.isEmpty() && !FFileName.empty() ? BaseTitle(FFileName) : FTitle,
                             boards, load, progress);
    } catch (const Exception& error) {
        FForm.SetStatus(before[0], before[1], before[2]);
        ShowMessage("Export project : " + error.Message);
        return;
    }
    FForm.SetStatus("PDF saved", before[1], before[2]);
    if (!failures.empty()) {
        AnsiString text = "Some boards could not be drawn; their pages say why:";
        for (const AnsiString& failure : failures)
            text += "\n" + failure;
        ShowMessage(text);
    }
}
