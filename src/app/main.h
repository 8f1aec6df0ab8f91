// The main window: the palette of template tokens, the map with the tokens placed on it, the
// menus, the status bar and the file dialogs, and the board state that every command works on.
// Its handlers are split by aspect over several files; the class is one.
#pragma once

#include "app/CSPlayer.h"
#include "app/undo.h"
#include "board/boarddocument.h"
#include "board/clipbytes.h"
#include "format/zolsections.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"

#include <QString>
#include <memory>
#include <unordered_map>

class TBoardRecovery;
class TDrawingTools;
class TStepBar;
class TLiveSession;
class TRubberBand;
class TProjectSession;
class TPlaybackSession;

class TDlgKelvoran : public TForm {
public:
    explicit TDlgKelvoran(TComponent* AOwner);
    ~TDlgKelvoran() override;

    // Components, as the window lays them out.
    TImage* MainImage;
    TPanel* Panel1;
    TCSPlayer* CSPlayer1;
    TCSPlayer* CSPlayer2;
    TCSPlayer* CSPlayer3;
    TCSPlayer* CSPlayer4;
    TCSPlayer* CSPlayer5;
    TCSPlayer* CSPlayer6;
    TCSPlayer* CSPlayer7;
    TCSPlayer* CSPlayer8;
    TCSPlayer* CSPlayer9;
    TCSPlayer* CSPlayer10;
    TCSBomspot* CSBomspot1;
    TCSBomspot* CSBomspot2;
    TCSBomspot* CSBomspot3;
    TCSBomspot* CSBomspot4;
    TCSBomspot* CSBomspot_CustomText;
    TCSGrenade* CSGrenade1;
    TCSGrenade* CSGrenade2;
    TCSGrenade* CSGrenade3;
    TStatusBar* StatusBar;
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* N1;
    TMenuItem* Exit1;
    TMenuItem* Edit1;
    TMenuItem* mnu_Undo;
    TMenuItem* mnu_Redo;
    TMenuItem* N7;
    TMenuItem* Alignselected1;
    TMenuItem* mnu_AlignLeft;
    TMenuItem* mnu_AlignRight;
    TMenuItem* mnu_AlignTop;
    TMenuItem* mnu_AlignBottom;
    TMenuItem* N2;
    TMenuItem* mnu_DeleteAllItems;
    TMenuItem* Deleteallitems1;
    TMenuItem* N3;
    TMenuItem* mnu_SelectAll;
    TMenuItem* mnu_Unselectall;
    TMenuItem* mnu_ReverseSelect;
    TMenuItem* Tactics1;
    TMenuItem* mnu_NewZol;
    TMenuItem* N5;
    TMenuItem* mnu_Loadzol;
    TMenuItem* mnu_SaveZol;
    TMenuItem* mnu_SaveZolAs;
    TMenuItem* N6;
    TMenuItem* mnu_SaveAsImage;
    TMenuItem* Project1;
    TMenuItem* New1;
    TMenuItem* Load1;
    TMenuItem* Save2;
    TMenuItem* N4;
    TMenuItem* Addcurrentzoltoproject1;
    TMenuItem* N8;
    TMenuItem* mnu_ExportProjectPdf;
    TMenuItem* mnu_ProjectPanel;
    TMenuItem* Help1;
    TMenuItem* mnu_Keys;
    TMenuItem* mnu_About;
    TPopupMenu* PopupMenu1;
    TMenuItem* Edithint1;
    TMenuItem* EditText1;
    TOpenDialog* OpenDialog1;
    TSaveDialog* SaveDialog1;
    TSaveDialog* SaveDialog_zol;
    TOpenDialog* OpenDialog_zol;

    // Start-up and shut-down.
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Exit1Click(TObject* Sender);

    // Placing and moving tokens.
    void CSPlayer2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MainImageDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                           bool& Accept);
    void MainImageDragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void CSPlayer1DragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                           bool& Accept);
    void CSPlayer1DragDrop(TObject* Sender, TObject* Source, int X, int Y);

    // The Edit menu's board commands.
    void mnu_UndoClick(TObject* Sender);
    void mnu_RedoClick(TObject* Sender);
    void mnu_SelectAllClick(TObject* Sender);
    void mnu_UnselectallClick(TObject* Sender);
    void mnu_ReverseSelectClick(TObject* Sender);
    void mnu_DeleteAllItemsClick(TObject* Sender);
    void Deleteallitems1Click(TObject* Sender);
    void mnu_AlignLeftClick(TObject* Sender);
    void mnu_AlignRightClick(TObject* Sender);
    void mnu_AlignTopClick(TObject* Sender);
    void mnu_AlignBottomClick(TObject* Sender);

    // Document commands.
    void mnu_NewZolClick(TObject* Sender);
    void mnu_LoadzolClick(TObject* Sender);
    void mnu_SaveZolClick(TObject* Sender);
    void mnu_SaveZolAsClick(TObject* Sender);
    void mnu_SaveAsImageClick(TObject* Sender);

    // The Help menu.
    void mnu_KeysClick(TObject* Sender);
    void mnu_AboutClick(TObject* Sender);
    // Every key of the window, as Help > Keys lists them.
    AnsiString KeysText() const;

    // Methods.
    void SetModified();
    void SetStatus(const AnsiString& S0);
    void SetStatus(const AnsiString& S0, const AnsiString& S1);
    void SetStatus(const AnsiString& S0, const AnsiString& S1, const AnsiString& S2);
    void MoveSelectedBy(int DX, int DY, TControl* Moved);
    void EditString(const AnsiString& Caption, AnsiString& Value);
    // The same for text that may hold characters beyond Windows-1252: Value takes them as "?",
    // Unicode the text as typed in UTF-8 when Value lost any, else nothing. Unicode, when not
    // empty, is what the dialog starts with.
    void EditString(const AnsiString& Caption, AnsiString& Value, std::string& Unicode);
    void SaveDocument(const AnsiString& FileName);
    // The board's map is looked up beside `MapsBeside` when given (where a recovered board's own
    // file is), else beside FileName.
    void LoadDocument(const AnsiString& FileName, const AnsiString& MapsBeside = {});
    // Puts what a 1.1 file's sections hold beyond the tokens' texts on the board.
    void LoadSections(const zol::Sections& sections);
    bool LoadMap(const AnsiString& FileName);
    bool QuerySaveChanges();
    void OpenCommandLineFile();
    void SaveAsImage();
    // The name Save as Image proposes for the current board.
    AnsiString ProposedImageName() const;
    void RegisterFileTypes();

    // The live board (main_live.cpp): the board hosted in a room, or a room joined.
    TMenuItem* NLive = nullptr;
    TMenuItem* mnu_HostLive = nullptr;
    TMenuItem* mnu_JoinLive = nullptr;
    void CreateLiveMenu();
    void mnu_HostLiveClick(TObject* Sender);
    void mnu_JoinLiveClick(TObject* Sender);
    // Hosts the board as it is and returns the invitation; empty when it could not (and said why).
    QString HostLive();
    // Replaces the board with the room's; false when the text is no invitation (and said so).
    bool JoinLive(const QString& invitation);
    // The room this window is in; null when the board is not shared.
    std::shared_ptr<TLiveSession> FLive;
    // On a live board Undo and Redo take back this member's own steps through the room, so they
    // merge with the teammates' changes; false when the board is not live.
    bool LiveUndo(bool redo);
    bool ShowLiveUndoRedo();
    friend class TLiveSession;

    // Steps (main_steps.cpp): the Steps menu, after the Draw menu, and the step bar below the
    // board, shown while the board has two steps or more.
    TMenuItem* mnu_Steps = nullptr;
    TMenuItem* mnu_NewStep = nullptr;
    TMenuItem* mnu_DeleteStep = nullptr;
    TMenuItem* mnu_MoveStepEarlier = nullptr;
    TMenuItem* mnu_MoveStepLater = nullptr;
    TMenuItem* mnu_StepTitle = nullptr;
    TMenuItem* mnu_PreviousStep = nullptr;
    TMenuItem* mnu_NextStep = nullptr;
    TPanel* StepPanel = nullptr;
    void CreateSteps();
    // For further items, appended to it.
    TMenuItem* StepsMenu() const;
    // For further controls, at its right end (TStepBar::AddAtEnd).
    // The strip of steps, made when first wanted (a board of several steps shows it).
    TStepBar* StepBar();
    // Shows a step of the board; nothing for a step it does not have.
    void ShowStep(int step);
    void NewStepCommand();
    void DeleteStepCommand();
    void MoveStepCommand(int by);
    void StepTitleCommand();
    // The bar and the menu as the board's steps are now.
    void ShowSteps();

    // The board itself: the map and the tokens, which every command changes through its
    // operations, which Save writes and Save as Image draws.
    board::Document& Document() { return FDocument; }
    const board::Document& Document() const { return FDocument; }
    // The map's name as the board names it.
    const AnsiString& MapName() const { return FDocument.MapName(); }

    // The controls of the placed tokens, in the document's item-list order; the window makes and
    // frees them as the document changes.
    TObjectList* FItems = nullptr;
    int FBaseClientWidth = 0;
    int FDownX = 0;
    int FDownY = 0;
    bool FModified = false;
    // A tactics file is being read: the board is incomplete until this is false again.
    bool FLoading = false;
    AnsiString FFileName;
    // Every change to the board, for Undo and Redo; New and Load start it afresh.
    std::unique_ptr<TBoardHistory> FHistory;
    // The bitmap the board's map was loaded from.
    AnsiString FMapPath;
    // Keeps a snapshot of a board with unsaved changes against a crash (app/recovery.h).
    std::unique_ptr<TBoardRecovery> FRecovery;
    // Arrows, routes and freehand lines: the tools, their style and the selected drawings.
    std::unique_ptr<TDrawingTools> FDrawingTools;
    void CreateDrawingTools();
    // The open project, its panel and the Project menu's commands (app/main_project.cpp).
    std::unique_ptr<TProjectSession> FProject;

    // The board as Save writes it.
    std::string DocumentBytes();

    // The first of the program's maps folders that exists: beside the program, or under the
    // prefix it is installed in.
    AnsiString MapsFolder() const;
    // The document token a template makes at (left, top) in window coordinates: the template's
    // look and size, no hint, and a fresh id.
    board::Token TokenFrom(const TTokenControl& Template, int left, int top);
    // What a template makes, before it has a place or an id.
    board::Token TokenLook(const TTokenControl& Template) const;
    // Places a token of the template's look at (left, top) in window coordinates, through the
    // document, on top of the others, and returns its control.
    template <class Token> Token* NewPlacedToken(Token* Template, int left = 0, int top = 0) {
        return static_cast<Token*>(Place(TokenFrom(*Template, left, top)));
    }
    TTokenControl* Place(board::Token token);
    // The control that shows a token on the board; null when it is not on the board.
    TTokenControl* ControlOf(board::TokenId id) const;
    // The map's top-left corner in window coordinates, where the document's (0, 0) lies.
    int OriginX() const;
    int OriginY() const;
    // Moves a placed token to (left, top) in window coordinates through the document.
    void MoveToken(TTokenControl* token, int left, int top);
    // Gives a placed label new text through the document, measured as an edit measures it.
    void SetLabelText(TCSBomspot* label, const AnsiString& text);
    // The same with the text as typed, in UTF-8, when Windows-1252 could not hold it.
    void SetLabelText(TCSBomspot* label, const AnsiString& text, const std::string& unicode);
    void SetLabelLines(TCSBomspot* label, const TStrings& lines);

    // ---- Editing basics: the selection as a set of ids, stacking, nudging with the keys, the
    // rubber band, the clipboard, recent boards (main_arrange.cpp, main_rubberband.cpp,
    // main_clipboard.cpp, main_recent.cpp).
    TMenuItem* N10 = nullptr;
    TMenuItem* mnu_Cut = nullptr;
    TMenuItem* mnu_Copy = nullptr;
    TMenuItem* mnu_Paste = nullptr;
    TMenuItem* mnu_Duplicate = nullptr;
    TMenuItem* mnu_CopyPicture = nullptr;
    TMenuItem* N11 = nullptr;
    TMenuItem* mnu_BringToFront = nullptr;
    TMenuItem* mnu_SendToBack = nullptr;
    static constexpr int kRecentCount = 8;
    TMenuItem* mnu_Recent[kRecentCount] = {};
    // The selected tokens, in item-list order.
    std::vector<board::TokenId> SelectedIds() const;
    // Selects these tokens; unless adding, every other token loses its selection.
    void SelectIds(const std::vector<board::TokenId>& ids, bool add);
    void mnu_BringToFrontClick(TObject* Sender);
    void mnu_SendToBackClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, int& Key, TShiftState Shift);
    // Moves the selected tokens by (dx, dy) map pixels as one step, which a repeat joins.
    void NudgeSelected(int dx, int dy, bool repeat);
    void MainImageMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MainImageMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void MainImageMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void mnu_CutClick(TObject* Sender);
    void mnu_CopyClick(TObject* Sender);
    void mnu_PasteClick(TObject* Sender);
    void mnu_DuplicateClick(TObject* Sender);
    void mnu_CopyPictureClick(TObject* Sender);
    void RecentClick(int index);
    // A board was opened or saved under this name: it heads the recent list.
    void NoteRecent(const AnsiString& FileName);
    // The recent list as the File menu shows it, newest first.
    std::vector<AnsiString> RecentBoards() const;

    // ---- Zoom (main_zoom.cpp): the View menu and the status bar's zoom panel.
    TMenuItem* View1 = nullptr;
    TMenuItem* mnu_ZoomIn = nullptr;
    TMenuItem* mnu_ZoomOut = nullptr;
    TMenuItem* mnu_ActualSize = nullptr;
    TMenuItem* mnu_Fit = nullptr;
    static constexpr int kZoomPanel = 3;
    void mnu_ZoomInClick(TObject* Sender);
    void mnu_ZoomOutClick(TObject* Sender);
    void mnu_ActualSizeClick(TObject* Sender);
    void mnu_FitClick(TObject* Sender);
    // Zooms to percent (25 to 400) around a point of the window; the board's centre without one.
    void SetZoomAt(int percent, QPoint windowPoint);
    void SetZoomAt(int percent);

    // ---- Playback and the animated export (main_playback.cpp): Steps > Play (Space) and Export
    // Animation..., a Play button and the step duration on the step bar.
    TMenuItem* mnu_Play = nullptr;
    TMenuItem* mnu_ExportAnimation = nullptr;
    TSaveDialog* SaveDialog_gif = nullptr;
    void CreatePlayback();
    TPlaybackSession* PlaybackSession() const;

private:
    void CreateViewMenu();
    void CreateEditingItems();
    void CreateRecentItems();
    void ShowRecentBoards();
    void ShowRecentBoards(const std::vector<AnsiString>& boards);
    // Pastes tokens read from the clipboard with their top-left corner at (left, top) in map
    // pixels, as one step, and selects them.
    void PasteTokens(board::ClipContent content, int left, int top, const char* stepName);
    // The selected tokens and drawings, as a copy takes them.
    board::ClipContent SelectedContent() const;
    bool HasSelection() const;
    TRubberBand* FRubberBand = nullptr;

private:
    void CreateComponents();
    void CreatePalette();
    void CreateMenus();
    void CreateDialogs();
    void CreateProjectMenu();
    template <class Token>
    Token* AddPaletteToken(Token* token, int left, int top, int width, int height);
    // A load that stopped after the board was replaced leaves a board that is not the file's.
    void LoadStoppedAfterBoardChanged();
    TMenuItem* AddItem(TMenuItem* parent, TMenuItem*& item, const AnsiString& name,
                       const AnsiString& caption, int shortCut = 0);
    void Align(bool horizontal, bool smallest);
    // Names the steps that Undo and Redo would take back or do again.
    void ShowUndoRedo();
    // Puts the map the window shows under the document.
    void MapToDocument();

    // The controls follow the document.
    class TFollower : public board::Observer {
    public:
        explicit TFollower(TDlgKelvoran& form) : FForm(form) {}
        void Applied(const board::Operation& operation) override;
        void Reset() override;
        void StepShown() override;

    private:
        TDlgKelvoran& FForm;
    };
    friend class TFollower;
    void TokenAdded(const board::AddToken& added);
    void TokenRemoved(const board::RemoveToken& removed);
    void Restacked(TTokenControl* control, int stackIndex);
    void ControlsCleared();
    // The document shows another step: the controls follow.
    void StepShown();
    TStepBar* FStepBar = nullptr; // see StepBar()
    void FillStepBar();
    // Frees the control of a token off the board that no step of the history can bring back.
    void ForgetControl(board::TokenId id);

    board::Document FDocument;
    TFollower FFollower{*this};
    board::IdIndex<TTokenControl*> FControls;
    // Controls of tokens taken off the board by a step of the history, kept with their selection
    // marks for the step's undo.
    std::unordered_map<std::uint64_t, TTokenControl*> FParked;
    // After Undo or Redo: the board is changed, or back as it was saved or loaded.
    void HistoryWalked();
    // What the first status panel showed before the board's first unsaved change.
    AnsiString FUnchangedStatus;
    // Last, so it goes first: it stops playing while the board and the controls are still there.
    std::unique_ptr<TPlaybackSession> FPlaybackSession;
};
