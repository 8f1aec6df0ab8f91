// The open project: the playbook the Project menu and the project panel work on, its file, and
// whether it has changes that are not saved. The board itself stays the main window's: a project
// only names board files, and opening one goes through the window's own Load.
#pragma once

#include "base/types.h"
#include "io/projectfile.h"

#include <memory>
#include <vector>

class TDlgKelvoran;
class TOpenDialog;
class TSaveDialog;
class TProjectPanel;

class TProjectSession {
public:
    explicit TProjectSession(TDlgKelvoran& form);
    ~TProjectSession();
    TProjectSession(const TProjectSession&) = delete;
    TProjectSession& operator=(const TProjectSession&) = delete;

    // The Project menu.
    void New();
    void Load();
    // False when nothing was written (the dialog was cancelled, or the write failed).
    bool Save();
    void AddCurrentBoard();
    void ExportPdf();
    void TogglePanel();

    // Opens a project file (from Load, the command line or the desktop) and shows its first
    // board. False, with the reason shown, when the file cannot be read; the open project stays.
    bool Open(const AnsiString& fileName);
    // True when the caller may drop the open project: no unsaved changes, or the user saved them
    // or chose to drop them.
    bool QuerySaveProject();

    // What the panel does with its rows.
    void OpenBoard(int index);
    void Remove(int index);
    void Move(int index, int delta);
    void Rename(int index);
    void Locate(int index);

    const AnsiString& FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    const QString& Title() const { return FTitle; }
    int Count() const { return static_cast<int>(FBoards.size()); }
    // A board's file, full path, and its title.
    const AnsiString& BoardFile(int index) const;
    const QString& BoardTitle(int index) const;
    bool BoardMissing(int index) const;
    // The project as its file would hold it if saved as `fileName`; throws EProjectDamaged naming
    // the first board that lies outside that file's folder.
    TProject AsSavedAt(const AnsiString& fileName) const;

    // The panel, made when first asked for.
    TProjectPanel& Panel();
    TOpenDialog* OpenDialog_zlp;
    TSaveDialog* SaveDialog_zlp;
    TOpenDialog* LocateDialog;
    TSaveDialog* SaveDialog_pdf;

private:
    struct Board {
        AnsiString File;
        QString Title;
    };
    void Changed(int current);
    void Refresh(int current);
    bool AcceptsBoard(const AnsiString& file, const AnsiString& projectFile) const;

    TDlgKelvoran& FForm;
    std::unique_ptr<TProjectPanel> FPanel; // see Panel()
    QString FTitle;
    std::vector<Board> FBoards;
    AnsiString FFileName;
    bool FModified = false;
};

// A name that the window opens as a project rather than a board: ".zlp" in any letter case.
bool IsProjectFileName(const AnsiString& fileName);
