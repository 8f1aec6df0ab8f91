/*
 * Builds and tears down the main window: the map image, the palette panel of tokens, the status
 * bar, the menus and the dialogs, then the drawing tools, steps and playback. Every control's
 * events are lambdas that forward to the window's handlers, with the sender passed through. The
 * document gets the follower as an observer and a history whose callbacks refresh Undo and Redo
 * and let the window forget token controls. FormCreate, hooked to OnCreate, makes the recovery and
 * opens the board. The destructor drops the live room first, then the history, the observer and
 * the components.
 */
#include "app/main.h"

#include "app/drawingtools.h"
#include "app/playback.h"
#include "app/projectsession.h"
#include "app/recovery.h"
#include "app/version.h"
#include "base/sysutils.h"
#include "io/fileutils.h"
#include "io/maplookup.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// The window's icon: a blue player disc on a map-coloured square, in the 16-colour palette.
QIcon KelvoranIcon() {
    // The inner square covers (2,2) to (29,29), so the green fill shows only as a two-pixel
    // border.
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0, 128, 0));
    QPainter painter(&pixmap);
    painter.fillRect(QRect(2, 2, 28, 28), QColor(128, 128, 0));
    painter.setBrush(QColor(0, 0, 255));
    painter.setPen(QColor(255, 255, 255));
    painter.drawEllipse(QRect(6, 6, 19, 19));
    // The red bar spans x 22 to 27 and y 20 to 28: it overlaps the disc's lower right and stays
    // inside the inner square.
    painter.fillRect(QRect(22, 20, 6, 9), QColor(255, 0, 0));
    return QIcon(pixmap);
}

} // namespace

// The Create steps run before the history and the checks: ShowChecks needs both the menus and the
// drawing tools to exist.
TDlgKelvoran::TDlgKelvoran(TComponent* AOwner) : TForm(AOwner) {
    Name = "DlgKelvoran";
    CreateComponents();
    CreateDrawingTools();
    CreateSteps();
    CreatePlayback();
    FDocument.AddObserver(&FFollower);
    FHistory = std::make_unique<TBoardHistory>(FDocument);
    FHistory->OnChange = [this] { ShowUndoRedo(); };
    // The history hands over the ids of tokens it will no longer bring back, and the window
    // forgets their controls.
    FHistory->OnForget = [this](board::TokenId id) { ForgetControl(id); };
    // Called once here so Undo and Redo match the empty history before any change arrives.
    ShowUndoRedo();
    SetCaption(AnsiString("CS Kelvoran ") + kKelvoranVersion);
    SetMenu(MainMenu1);
    FDrawingTools->ShowChecks();
    // FormCreate reads the client width back into FBaseClientWidth, so this designed width is the
    // window's base.
    SetClientSize(617, 211);
    Position = poScreenCenter;
    Color = clBtnFace;
    Font = PaletteFont(clWindowText);
    // With KeyPreview the window sees keys before the control that has the focus.
    KeyPreview = true;
    Handle()->setWindowIcon(KelvoranIcon());
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
}

TDlgKelvoran::~TDlgKelvoran() {
    // The room follows the document, so it goes first.
    FLive.reset();
    DoDestroy();
    // The controls of tokens that only the history can bring back are components of the window:
    // they go with its components.
    FHistory->OnForget = nullptr;
    FHistory.reset();
    FDocument.RemoveObserver(&FFollower);
    DestroyComponents();
}

void TDlgKelvoran::CreateComponents() {
    MainImage = new TImage(this);
    MainImage->Name = "MainImage";
    MainImage->SetParent(this);
    MainImage->SetBounds(8, 40, 105, 105);
    MainImage->SetAutoSize(true);
    MainImage->Stretch = false;
    // Dragging over the map image and dropping on it go to the window's two map handlers.
    MainImage->OnDragOver = [this](TObject* sender, TObject* source, int x, int y, TDragState state,
                                   bool& accept) {
        MainImageDragOver(sender, source, x, y, state, accept);
    };
    MainImage->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
        MainImageDragDrop(sender, source, x, y);
    };

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->SetParent(this);
    Panel1->SetHeight(33);
    Panel1->SetAlign(alTop);
    Panel1->BevelOuter = bvLowered;
    Panel1->BevelInner = bvRaised;
    Panel1->Hint = "drag items";
    Panel1->TabOrder = 0;
    Panel1->Color = clBtnFace;
    // Must follow the panel's creation: every palette token is parented to Panel1.
    CreatePalette();

    StatusBar = new TStatusBar(this);
    StatusBar->Name = "StatusBar";
    StatusBar->SetParent(this);
    StatusBar->SetHeight(19);
    StatusBar->SetAlign(alBottom);
    // Exactly three panels, 0 to 2; SetStatus and the load progress write these three and no
    // others.
    StatusBar->AddPanel(80);
    StatusBar->AddPanel(100);
    StatusBar->AddPanel(50);
    StatusBar->SimplePanel = false;

    CreateMenus();
    CreateDialogs();
}

// Every palette token, whatever its kind, gets the same three handlers; the handlers tell the
// tokens apart by the sender. The template returns the derived type so the caller can go on
// setting it up.
template <class Token>
Token* TDlgKelvoran::AddPaletteToken(Token* token, int left, int top, int width, int height) {
    token->SetParent(Panel1);
    token->SetBounds(left, top, width, height);
    token->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                int y) { CSPlayer2MouseDown(sender, button, shift, x, y); };
    token->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
        CSPlayer1DragDrop(sender, source, x, y);
    };
    token->OnDragOver = [this](TObject* sender, TObject* source, int x, int y, TDragState state,
                               bool& accept) {
        CSPlayer1DragOver(sender, source, x, y, state, accept);
    };
    return token;
}

void TDlgKelvoran::CreatePalette() {
    TCSPlayer** players[] = {&CSPlayer1, &CSPlayer2, &CSPlayer3, &CSPlayer4, &CSPlayer5,
                             &CSPlayer6, &CSPlayer7, &CSPlayer8, &CSPlayer9, &CSPlayer10};
    // Lefts step by 28, except the 32 from 120 to 152 that parts the five blue tokens from the
    // five red ones.
    const int playerLefts[] = {8, 36, 64, 92, 120, 152, 180, 208, 236, 264};
    // One resolution of the face for the whole palette, so its tokens share the texts laid out.
    const TFont playerFont = PaletteFont(clWhite);
    TFont labelFont = playerFont;
    labelFont.Color = clYellow;
    for (int i = 0; i < 10; ++i) {
        auto* player = AddPaletteToken(new TCSPlayer(this), playerLefts[i], 8, 20, 20);
        player->Name = "CSPlayer" + IntToStr(i + 1);
        // Numbers run 1 to 5 in each team: i = 7 gives number 3 on red, at left 208.
        player->SetNumber(i % 5 + 1);
        player->SetBackground(i < 5 ? clBlue : clRed);
        player->SetFont(playerFont);
        player->SetSelected(false);
        *players[i] = player;
    }

    // Each entry names the window field the new label is stored in, so one loop fills all five.
    struct LabelPlace {
        TCSBomspot** field;
        const char* name;
        int left;
        int width;
        const char* line;
    };
    const LabelPlace labels[] = {
        {&CSBomspot1, "CSBomspot1", 296, 25, "bsa"},
        {&CSBomspot2, "CSBomspot2", 328, 25, "bsb"},
        {&CSBomspot3, "CSBomspot3", 360, 53, "CT spawn"},
        {&CSBomspot4, "CSBomspot4", 420, 49, "T spawn"},
        {&CSBomspot_CustomText, "CSBomspot_CustomText", 476, 65, "Custom Text"},
    };
    for (const LabelPlace& place : labels) {
        auto* label = AddPaletteToken(new TCSBomspot(this), place.left, 8, place.width, 20);
        label->Name = place.name;
        // The designed size stands: the line goes into the list without being measured.
        label->SetTextLinesUnmeasured(TStringList{place.line});
        label->SetBackground(clBlack);
        label->SetFont(labelFont);
        label->SetSelected(false);
        *place.field = label;
    }

    TCSGrenade** grenades[] = {&CSGrenade1, &CSGrenade2, &CSGrenade3};
    const int grenadeLefts[] = {548, 568, 588};
    const TGrenadeType kinds[] = {gtHighExplosive, gtFlashBang, gtSmoke};
    // Grenades are 16 by 23, taller than the other tokens' 20, so they start at top 4 rather than
    // 8.
    for (int i = 0; i < 3; ++i) {
        auto* grenade = AddPaletteToken(new TCSGrenade(this), grenadeLefts[i], 4, 16, 23);
        grenade->Name = "CSGrenade" + IntToStr(i + 1);
        grenade->SetGrenadeType(kinds[i]);
        grenade->SetSelected(false);
        *grenades[i] = grenade;
    }
}

// The item belongs to the window and is stored through the reference into the caller's field; a
// zero shortcut leaves none set. Returning the item lets the caller hook OnClick in the same
// statement.
TMenuItem* TDlgKelvoran::AddItem(TMenuItem* parent, TMenuItem*& item, const AnsiString& name,
                                 const AnsiString& caption, int shortCut) {
    item = new TMenuItem(this);
    item->Name = name;
    item->SetCaption(caption);
    if (shortCut)
        item->SetShortCut(shortCut);
    parent->Add(item);
    return item;
}

void TDlgKelvoran::CreateMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    TMenuItem* root = MainMenu1->Items();

    AddItem(root, File1, "File1", "File");
    // Called after File1 exists and before its separator and Exit, so whatever it appends to File1
    // stands above them.
    CreateRecentItems();
    AddItem(File1, N1, "N1", "-");
    AddItem(File1, Exit1, "Exit1", "Exit")->OnClick = [this](TObject* s) { Exit1Click(s); };
    // The keys other programs use for the same commands work here too.
    Exit1->SetSecondaryShortCuts({scCtrl | 'Q'});

    AddItem(root, Edit1, "Edit1", "Edit");
    AddItem(Edit1, mnu_Undo, "mnu_Undo", "Undo", scCtrl | 'Z')->OnClick = [this](TObject* s) {
        mnu_UndoClick(s);
    };
    AddItem(Edit1, mnu_Redo, "mnu_Redo", "Redo", scCtrl | 'Y')->OnClick = [this](TObject* s) {
        mnu_RedoClick(s);
    };
    mnu_Redo->SetSecondaryShortCuts({scCtrl | scShift | 'Z'});
    AddItem(Edit1, N7, "N7", "-");
    AddItem(Edit1, Alignselected1, "Alignselected1", "Align selected...");
    AddItem(Alignselected1, mnu_AlignLeft, "mnu_AlignLeft", "Left")->OnClick = [this](TObject* s) {
        mnu_AlignLeftClick(s);
    };
    AddItem(Alignselected1, mnu_AlignRight, "mnu_AlignRight", "Right")->OnClick =
        [this](TObject* s) { mnu_AlignRightClick(s); };
    AddItem(Alignselected1, mnu_AlignTop, "mnu_AlignTop", "Top")->OnClick = [this](TObject* s) {
        mnu_AlignTopClick(s);
    };
    AddItem(Alignselected1, mnu_AlignBottom, "mnu_AlignBottom", "Bottom")->OnClick =
        [this](TObject* s) { mnu_AlignBottomClick(s); };
    AddItem(Edit1, N2, "N2", "-");
    AddItem(Edit1, mnu_DeleteAllItems, "mnu_DeleteAllItems", "Delete selected items", 46)->OnClick =
        [this](TObject* s) { mnu_DeleteAllItemsClick(s); };
    AddItem(Edit1, Deleteallitems1, "Deleteallitems1", "Delete all items")->OnClick =
        [this](TObject* s) { Deleteallitems1Click(s); };
    AddItem(Edit1, N3, "N3", "-");
    AddItem(Edit1, mnu_SelectAll, "mnu_SelectAll", "Select All", 16449)->OnClick =
        [this](TObject* s) { mnu_SelectAllClick(s); };
    AddItem(Edit1, mnu_Unselectall, "mnu_Unselectall", "Unselect all", 16469)->OnClick =
        [this](TObject* s) { mnu_UnselectallClick(s); };
    AddItem(Edit1, mnu_ReverseSelect, "mnu_ReverseSelect", "Reverse Select", 16466)->OnClick =
        [this](TObject* s) { mnu_ReverseSelectClick(s); };
    // Called after Reverse Select, so items it appends to Edit1 come last in that menu.
    CreateEditingItems();

    AddItem(root, Tactics1, "Tactics1", "Tactics");
    AddItem(Tactics1, mnu_NewZol, "mnu_NewZol", "New...", 16462)->OnClick = [this](TObject* s) {
        mnu_NewZolClick(s);
    };
    AddItem(Tactics1, N5, "N5", "-");
    AddItem(Tactics1, mnu_Loadzol, "mnu_Loadzol", "Load Zol", 16460)->OnClick = [this](TObject* s) {
        mnu_LoadzolClick(s);
    };
    AddItem(Tactics1, mnu_SaveZol, "mnu_SaveZol", "Save Zol", 16467)->OnClick = [this](TObject* s) {
        mnu_SaveZolClick(s);
    };
    AddItem(Tactics1, mnu_SaveZolAs, "mnu_SaveZolAs", "Save Zol As")->OnClick = [this](TObject* s) {
        mnu_SaveZolAsClick(s);
    };
    mnu_Loadzol->SetSecondaryShortCuts({scCtrl | 'O'});
    mnu_SaveZolAs->SetSecondaryShortCuts({scCtrl | scShift | 'S'});
    AddItem(Tactics1, N6, "N6", "-");
    AddItem(Tactics1, mnu_SaveAsImage, "mnu_SaveAsImage", "Save as Image", 123)->OnClick =
        [this](TObject* s) { mnu_SaveAsImageClick(s); };
    CreateLiveMenu();

    AddItem(root, Project1, "Project1", "Project");
    AddItem(Project1, New1, "New1", "New");
    AddItem(Project1, Load1, "Load1", "Load");
    AddItem(Project1, Save2, "Save2", "Save");
    AddItem(Project1, N4, "N4", "-");
    AddItem(Project1, Addcurrentzoltoproject1, "Addcurrentzoltoproject1",
            "Add current zol to project");
    CreateProjectMenu();

    // Called between Project and Help, so a menu it appends to the root stands between the two.
    CreateViewMenu();
    AddItem(root, Help1, "Help1", "Help");
    AddItem(Help1, mnu_Keys, "mnu_Keys", "Keys")->OnClick = [this](TObject* s) {
        mnu_KeysClick(s);
    };
    AddItem(Help1, mnu_About, "mnu_About", "About Kelvoran")->OnClick = [this](TObject* s) {
        mnu_AboutClick(s);
    };

    // No control uses this menu, so it never opens.
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = "PopupMenu1";
    AddItem(PopupMenu1->Items(), Edithint1, "Edithint1", "Edit hint");
    AddItem(PopupMenu1->Items(), EditText1, "EditText1", "Edit Text");
}

void TDlgKelvoran::CreateDialogs() {
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->Name = "OpenDialog1";
    OpenDialog1->Title = "New Zol: Select map";
    // Filters are pairs of label and pattern; the map dialog lists bitmap first, matching its
    // default extension.
    OpenDialog1->Filter = "*.bmp|*.bmp|*.png|*.png|*.jpg|*.jpg;*.jpeg|*.*|*.*";
    OpenDialog1->DefaultExt = "bmp";
    OpenDialog1->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->Name = "SaveDialog1";
    SaveDialog1->Title = "Save current image as";
    SaveDialog1->Filter = "*.jpg|*.jpg|*.bmp|*.bmp|*.png|*.png|*.*|*.*";
    SaveDialog1->DefaultExt = "jpg";
    // Only the save dialogs ask before overwriting, and only the open dialogs require the file to
    // exist.
    SaveDialog1->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;

    SaveDialog_zol = new TSaveDialog(this);
    SaveDialog_zol->Name = "SaveDialog_zol";
    SaveDialog_zol->Filter = "*.zol|*.zol|*.*|*.*";
    SaveDialog_zol->DefaultExt = "zol";
    SaveDialog_zol->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;

    OpenDialog_zol = new TOpenDialog(this);
    OpenDialog_zol->Name = "OpenDialog_zol";
    OpenDialog_zol->Filter = "*.zol|*.zol|*.*|*.*";
    OpenDialog_zol->DefaultExt = "zol";
    OpenDialog_zol->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
}

void TDlgKelvoran::FormCreate(TObject*) {
    FBaseClientWidth = ClientWidth();
    // The list owns its objects: deleting it in FormDestroy deletes them too.
    FItems = new TObjectList(true);
    // The height leaves out the palette panel: at the designed 617 by 211 client the image starts
    // 617 wide and 178 high.
    MainImage->SetHeight(ClientHeight() - Panel1->Height());
    MainImage->SetWidth(ClientWidth());
    // Hints stay up for 30 seconds.
    Application->HintHidePause = 30000;
    FModified = false;
    FFileName.clear();
    // Made before anything below, since the saves check, the offer and the open all run with a
    // recovery present.
    FRecovery = std::make_unique<TBoardRecovery>(*this);
    // A registration that fails is reported, and the board the user asked for still opens: the
    // two have nothing to do with each other.
    Application->Dispatch([this] { RegisterFileTypes(); });
    // Files whose save was cut short are whole again before any board is opened.
    CheckInterruptedSaves();
    // A recovered board is not replaced by the file named on the command line.
    if (!FRecovery->OfferAbandonedBoards()) {
        OpenCommandLineFile();
        // The recovery hears of the board just opened even when nothing on it has changed yet.
        FRecovery->BoardStateChanged();
    }
}

void TDlgKelvoran::FormDestroy(TObject*) {
    FRecovery.reset();
    FDocument.RemoveObserver(&FFollower);
    FControls.Clear();
    // Nulled after the delete so the pointer never refers to the freed list.
    delete FItems;
    FItems = nullptr;
}

void TDlgKelvoran::FormCloseQuery(TObject*, bool& CanClose) {
    // A close that arrives while a file is read waits for nothing: the half-read board stays.
    if (FLoading) {
        CanClose = false;
        return;
    }
    // The project is asked only once the board's own question passed; a cancel there stops before
    // the project's question.
    CanClose = QuerySaveChanges() && FProject->QuerySaveProject();
    // The recovery hears of the close only when it goes ahead; the null check covers a close
    // without a recovery.
    if (CanClose && FRecovery)
        FRecovery->BoardClosed();
}

void TDlgKelvoran::Exit1Click(TObject*) { Close(); }

void TDlgKelvoran::SetStatus(const AnsiString& S0) { StatusBar->SetPanelText(0, S0); }

// Each overload sets its panels and leaves the later ones as they were: SetStatus("Zol Modified")
// changes panel 0 alone.
void TDlgKelvoran::SetStatus(const AnsiString& S0, const AnsiString& S1) {
    SetStatus(S0);
    StatusBar->SetPanelText(1, S1);
}

void TDlgKelvoran::SetStatus(const AnsiString& S0, const AnsiString& S1, const AnsiString& S2) {
    SetStatus(S0, S1);
    StatusBar->SetPanelText(2, S2);
}

void TDlgKelvoran::SetModified() {
    // Only the first change of an unmodified board records panel 0, so later calls never store
    // "Zol Modified" in its place.
    if (!FModified)
        FUnchangedStatus = StatusBar->Panels(0).Text;
    FModified = true;
    SetStatus("Zol Modified");
    // Null before FormCreate has made the recovery or after FormDestroy has dropped it.
    if (FRecovery)
        FRecovery->BoardStateChanged();
}

AnsiString TDlgKelvoran::MapsFolder() const {
    // An installed program keeps its maps under its prefix rather than beside itself.
    const std::vector<AnsiString> folders = ProgramMapFolders(Application->ExeName());
    for (const AnsiString& folder : folders)
        if (DirectoryExists(folder))
            return folder;
    // With no candidate folder on disk the first one is still returned; front() needs
    // ProgramMapFolders never to be empty.
    return folders.front();
}
