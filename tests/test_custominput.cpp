// The text input dialog: its layout, the real modal run driven by keys and the mouse, and
// EditString on the main window.
#include "app/custominput.h"
#include "base/sysutils.h"
#include "testsupport.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs modal forms for real, as the program does; message boxes and file dialogs stay scripted.
class RealModalInteraction : public ScriptedInteraction {
public:
    // Records the caption, then runs the form's own modal loop and returns the modal result it
    // ends with.
    int ShowModal(TForm& form) override {
        ModalCaptions.push_back(form.Caption());
        return form.RunModalLoop();
    }
};

// Swaps in real modal runs for the scope's life and restores the previous interaction on
// destruction; FInteraction does not own the object, which Application holds while the scope
// lives.
class RealModalScope {
public:
    RealModalScope() {
        auto interaction = std::make_unique<RealModalInteraction>();
        FInteraction = interaction.get();
        // SetInteraction hands back the interaction it replaces, which the destructor puts back.
        FPrevious = Application->SetInteraction(std::move(interaction));
    }
    ~RealModalScope() { Application->SetInteraction(std::move(FPrevious)); }
    RealModalInteraction* operator->() { return FInteraction; }

private:
    RealModalInteraction* FInteraction;
    std::unique_ptr<TInteraction> FPrevious;
};

// Looks only at visible top-level widgets, so a closed dialog is not found and nullptr means no
// dialog is on the screen.
TDlgCustomInput* ShownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto* dialog = dynamic_cast<TDlgCustomInput*>(ControlOfWidget(widget)))
            return dialog;
    }
    return nullptr;
}

// Once the dialog is on the screen and active, plays the user's part. Every action ends the
// dialog by a real event; one that does not is a failure, and the dialog is then cancelled so
// the test goes on.
void WhenDialogShows(std::function<void(TDlgCustomInput&)> act) {
    // On the heap because it must outlive this call: WhenDialogShows returns before EditString
    // starts the modal loop, and the timer fires inside that loop.
    auto* timer = new QTimer;
    // Shared so each copy of the lambda counts the same tries.
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        TDlgCustomInput* dialog = ShownDialog();
        const bool ready = dialog && dialog->Handle()->isActiveWindow();
        // Polls every 5 ms until the dialog is shown and active, giving up after 1000 tries.
        if (!ready && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        // With no dialog there is nothing to act on or to cancel.
        if (!dialog) {
            ADD_FAILURE() << "the dialog never showed";
            return;
        }
        EXPECT_TRUE(ready) << "the dialog never became the active window";
        act(*dialog);
        // An action that left the dialog open would block the modal loop forever; cancelling it
        // lets EditString return.
        if (dialog->ModalResult() == mrNone) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->SetModalResult(mrCancel);
        }
    });
    timer->start();
}

QPlainTextEdit* Editor(TDlgCustomInput& dialog) { return dialog.ed_Custom->Editor(); }

// Keys that carry characters beyond ASCII, one key per character.
void TypeKeys(QWidget* widget, const QString& text) {
    // One key per QChar: a character beyond one UTF-16 unit would come as two, which is why such
    // text goes through Commit.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Text that arrives whole, as an input method commits it (characters beyond one key, emoji).
void Commit(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    // The commit string is inserted whole, as one edit.
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(CustomInput, LaidOutAsDesigned) {
    // Made without an owner and freed when the test ends, never shown.
    TDlgCustomInput dialog(nullptr);
    EXPECT_EQ(dialog.Name, "DlgCustomInput");
    EXPECT_EQ(dialog.Caption(), "Custom");
    EXPECT_EQ(dialog.Handle()->windowTitle(), QString("Custom"));
    EXPECT_EQ(dialog.ClientWidth(), 321);
    EXPECT_EQ(dialog.ClientHeight(), 133);
    EXPECT_EQ(dialog.BorderStyle(), bsDialog);
    EXPECT_EQ(dialog.BorderIcons(), biSystemMenu);
    EXPECT_EQ(dialog.Position, poScreenCenter);
    EXPECT_EQ(dialog.Color, clBtnFace);
    EXPECT_EQ(dialog.Font.Name, "MS Sans Serif");
    EXPECT_EQ(dialog.Font.Height, -11);
    EXPECT_EQ(dialog.Font.Color, clWindowText);
    EXPECT_EQ(dialog.Menu(), nullptr);

    // A fixed dialog frame with a close box and nothing else.
    const QWidget* window = dialog.Handle();
    // Equal minimum and maximum sizes make the frame fixed.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    // The mask keeps only the window type, leaving the hint flags to be checked one by one below.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);

    struct Row {
        TWinControl* control;
        const char* name;
        int left, top, width, height, tabOrder;
    };
    // The tab order is read from each control and checked against its row, so creation order,
    // control order and tab order all agree.
    const Row rows[] = {
        {dialog.ed_Custom, "ed_Custom", 16, 16, 289, 69, dialog.ed_Custom->TabOrder},
        {dialog.but_Ok, "but_Ok", 81, 100, 75, 25, dialog.but_Ok->TabOrder},
        {dialog.but_Cancel, "but_Cancel", 165, 100, 75, 25, dialog.but_Cancel->TabOrder},
    };
    // Three controls and three components: the dialog owns nothing besides them.
    ASSERT_EQ(dialog.ControlCount(), 3);
    ASSERT_EQ(dialog.ComponentCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.control->Name, row.name);
        EXPECT_EQ(dialog.Controls(i), row.control);
        EXPECT_EQ(row.control->Parent(), &dialog);
        EXPECT_EQ(row.tabOrder, i);
        // Geometry is relative to the dialog's client widget, which the next check confirms as the
        // parent.
        EXPECT_EQ(row.control->Handle()->geometry(),
                  QRect(row.left, row.top, row.width, row.height));
        EXPECT_EQ(row.control->Handle()->parentWidget(), dialog.ClientWidget());
    }

    TRichEdit& edit = *dialog.ed_Custom;
    EXPECT_TRUE(edit.PlainText);
    EXPECT_FALSE(edit.WordWrap());
    EXPECT_EQ(edit.Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(edit.Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(edit.Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(edit.Text(), "");
    // Tab moves focus rather than typing a tab into the text, which
    // TabMovesOnAndAFocusedButtonTakesReturn relies on.
    EXPECT_TRUE(edit.Editor()->tabChangesFocus());

    EXPECT_EQ(dialog.but_Ok->Caption(), "Ok");
    EXPECT_TRUE(dialog.but_Ok->Default);
    EXPECT_FALSE(dialog.but_Ok->Cancel);
    EXPECT_EQ(dialog.but_Ok->ModalResult, mrOk);
    EXPECT_EQ(dialog.but_Cancel->Caption(), "Cancel");
    EXPECT_FALSE(dialog.but_Cancel->Default);
    EXPECT_TRUE(dialog.but_Cancel->Cancel);
    EXPECT_EQ(dialog.but_Cancel->ModalResult, mrCancel);
}

TEST(CustomInput, ReturnAddsLinesAndOkTakesThem) {
    MainWindowFixture window;
    RealModalScope real;
    // The dialog is owned by the main window only while it is in use, so the count afterwards must
    // match this one.
    const int components = window->ComponentCount();
    // Set up before EditString, which blocks in the modal loop until the action ends the dialog.
    WhenDialogShows([](TDlgCustomInput& dialog) {
        QPlainTextEdit* editor = Editor(dialog);
        EXPECT_EQ(dialog.Handle()->windowTitle(), QString("Hint"));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClicks(editor, "first");
        // Return, keypad Enter and Shift+Return each add a line; the result joins the lines with
        // CR LF.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "second");
        QTest::keyClick(editor, Qt::Key_Enter);
        QTest::keyClicks(editor, "third");
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, "fourth");
        // None of those keys ended the dialog.
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        EXPECT_TRUE(dialog.Showing());
        QTest::mouseClick(dialog.but_Ok->Button(), Qt::LeftButton);
    });
    AnsiString value;
    window->EditString("Hint", value);
    EXPECT_EQ(value, "first\r\nsecond\r\nthird\r\nfourth");
    EXPECT_EQ(real->ModalCaptions, std::vector<AnsiString>{"Hint"});
    // The dialog is gone again.
    EXPECT_EQ(window->ComponentCount(), components);
    EXPECT_EQ(ShownDialog(), nullptr);
}

TEST(CustomInput, CancelEscAndTheCloseBoxKeepTheValue) {
    struct Case {
        const char* name;
        std::function<void(TDlgCustomInput&)> end;
    };
    const Case cases[] = {
        {"Cancel clicked",
         [](TDlgCustomInput& d) { QTest::mouseClick(d.but_Cancel->Button(), Qt::LeftButton); }},
        {"Esc in the text", [](TDlgCustomInput& d) { QTest::keyClick(Editor(d), Qt::Key_Escape); }},
        {"Esc on Ok",
         [](TDlgCustomInput& d) {
             // Focus is put on Ok first, to show Esc cancels even while the default button has the
             // focus.
             d.but_Ok->Button()->setFocus();
             QTest::keyClick(d.but_Ok->Button(), Qt::Key_Escape);
         }},
        {"close box", [](TDlgCustomInput& d) { d.Handle()->close(); }},
    };
    MainWindowFixture window;
    RealModalScope real;
    const int components = window->ComponentCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhenDialogShows([&c](TDlgCustomInput& dialog) {
            // Ctrl+End puts the caret after "me", so the typing lands at the end of the second
            // line.
            QTest::keyClick(Editor(dialog), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(Editor(dialog), " changed");
            EXPECT_EQ(dialog.ed_Custom->Text(), "keep\r\nme changed");
            c.end(dialog);
            EXPECT_EQ(dialog.ModalResult(), mrCancel);
        });
        // Text() above shows the CR LF value loaded as two lines and read back with CR LF.
        AnsiString value = "keep\r\nme";
        window->EditString("Text", value);
        EXPECT_EQ(value, "keep\r\nme");
        EXPECT_EQ(window->ComponentCount(), components);
    }
}

TEST(CustomInput, OkOnAnEmptiedAreaGivesTheEmptyString) {
    MainWindowFixture window;
    RealModalScope real;
    WhenDialogShows([](TDlgCustomInput& dialog) {
        // Ctrl+A selects everything and Backspace removes it.
        QTest::keyClick(Editor(dialog), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Editor(dialog), Qt::Key_Backspace);
        EXPECT_TRUE(Editor(dialog)->document()->isEmpty());
        QTest::mouseClick(dialog.but_Ok->Button(), Qt::LeftButton);
    });
    AnsiString value = "old hint\r\nsecond line";
    window->EditString("Hint", value);
    EXPECT_EQ(value, "");
}

TEST(CustomInput, ALongLineScrollsSidewaysAndIsNotWrapped) {
    MainWindowFixture window;
    RealModalScope real;
    AnsiString longLine;
    // Forty words like "word0 " through "word39 ", trailing space included, far wider than the 289
    // pixel edit.
    for (int i = 0; i < 40; ++i)
        longLine += "word" + IntToStr(i) + " ";
    WhenDialogShows([](TDlgCustomInput& dialog) {
        QPlainTextEdit* editor = Editor(dialog);
        const QTextBlock block = editor->document()->firstBlock();
        ASSERT_NE(block.layout(), nullptr);
        // One layout line for the whole block shows the line is not wrapped.
        EXPECT_EQ(block.layout()->lineCount(), 1);
        EXPECT_GT(editor->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
        // End moves the caret to the line's end and scrolls the view sideways to it.
        QTest::keyClick(editor, Qt::Key_End);
        EXPECT_GT(editor->horizontalScrollBar()->value(), 0);
        QTest::mouseClick(dialog.but_Ok->Button(), Qt::LeftButton);
    });
    AnsiString value = longLine;
    window->EditString("Text", value);
    // Ok returns the line byte for byte, trailing space included.
    EXPECT_EQ(value, longLine);
}

TEST(CustomInput, TabMovesOnAndAFocusedButtonTakesReturn) {
    struct Case {
        const char* name;
        int tabs;
        Qt::Key key;
        int result;
        // Defaults to no modifier for the cases that leave it out.
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // tabs counts Tab presses from the text: 1 lands on Ok, 2 on Cancel, 0 stays in the text.
    const Case cases[] = {
        {"Return on Ok", 1, Qt::Key_Return, mrOk},
        {"Return on Cancel", 2, Qt::Key_Return, mrCancel},
        {"Space on Ok", 1, Qt::Key_Space, mrOk},
        {"Space on Cancel", 2, Qt::Key_Space, mrCancel},
        // Ctrl+Return presses Ok wherever the focus is, and adds no line to the text.
        {"Ctrl+Return in the text", 0, Qt::Key_Return, mrOk, Qt::ControlModifier},
        {"Ctrl+Enter in the text", 0, Qt::Key_Enter, mrOk,
         Qt::ControlModifier | Qt::KeypadModifier},
        {"Ctrl+Return on Cancel", 2, Qt::Key_Return, mrOk, Qt::ControlModifier},
    };
    MainWindowFixture window;
    RealModalScope real;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhenDialogShows([&c](TDlgCustomInput& dialog) {
            QTest::keyClicks(Editor(dialog), "typed");
            QWidget* order[] = {Editor(dialog), dialog.but_Ok->Button(),
                                dialog.but_Cancel->Button()};
            // After i presses the focus must be on order[i].
            for (int i = 1; i <= c.tabs; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), order[i]);
            }
            // Tab never lands in the text, which took the typing where the caret was: at the start.
            EXPECT_EQ(dialog.ed_Custom->Text(), "typedbefore");
            // Sent to whatever holds the focus, the text or a button.
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
            EXPECT_EQ(dialog.ModalResult(), c.result);
        });
        AnsiString value = "before";
        window->EditString("Hint", value);
        // Only an Ok result takes the typed text into value.
        EXPECT_EQ(value, c.result == mrOk ? "typedbefore" : "before");
    }
}

TEST(CustomInput, TypedTextBecomesWindows1252) {
    MainWindowFixture window;
    RealModalScope real;
    WhenDialogShows([](TDlgCustomInput& dialog) {
        QPlainTextEdit* editor = Editor(dialog);
        TypeKeys(editor, QString::fromUtf8("a\u20ACb\u00FC\u00A0"));
        QTest::keyClick(editor, Qt::Key_Return);
        TypeKeys(editor, QString::fromUtf8("\u0142"));
        // Each character with no cp1252 byte becomes one "?", so the emoji, two UTF-16 units,
        // still gives a single "?".
        Commit(editor, QString::fromUtf8("\U0001F600"));
        Commit(editor, QString::fromUtf8("\u2026z"));
        QTest::mouseClick(dialog.but_Ok->Button(), Qt::LeftButton);
    });
    AnsiString value;
    window->EditString("Hint", value);
    // The euro sign and the ellipsis have cp1252 bytes; the l with stroke and the emoji do not.
    EXPECT_EQ(value, "a\x80"
                     "b\xFC\xA0\r\n??\x85z");
}

TEST(EditString, OkTakesTheTextAnyOtherResultKeepsTheValue) {
    struct Case {
        const char* name;
        AnsiString typed;
        int result;
        AnsiString expected;
    };
    const Case cases[] = {
        {"Ok", "new\r\ntext", mrOk, "new\r\ntext"},
        {"Ok on nothing", "", mrOk, ""},
        {"Cancel", "new", mrCancel, "old\r\nvalue"},
        {"no result", "new", mrNone, "old\r\nvalue"},
        {"some other result", "new", mrYes, "old\r\nvalue"},
    };
    MainWindowFixture window;
    const int components = window->ComponentCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pushed before each call, so the scripted ShowModal has an answer for this case's dialog.
        window.Script().Modals.push_back([&c, &window](TForm& form) {
            auto& dialog = dynamic_cast<TDlgCustomInput&>(form);
            // The dialog is owned by the main form.
            EXPECT_EQ(dialog.Owner(), &window.Form());
            EXPECT_EQ(dialog.ed_Custom->Text(), "old\r\nvalue");
            // The CR LF value is loaded as two blocks, one per line.
            EXPECT_EQ(dialog.ed_Custom->Editor()->document()->blockCount(), 2);
            dialog.ed_Custom->SetText(c.typed);
            // The returned value stands in as the modal result; only mrOk takes the text.
            return c.result;
        });
        AnsiString value = "old\r\nvalue";
        // A caption unique to the case, so ModalCaptions.back() proves it was this call's dialog.
        window->EditString("Caption of " + AnsiString(c.name), value);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(window.Script().ModalCaptions.back(), "Caption of " + AnsiString(c.name));
        EXPECT_EQ(window->ComponentCount(), components);
    }
}

TEST(EditString, EveryByteSurvivesAnUntouchedOk) {
    // Empty text, trailing and doubled line breaks, a tab and high bytes must all load and read
    // back unchanged when Ok is pressed without edits.
    const AnsiString values[] = {
        "",
        "one",
        "two\r\nlines",
        "bsa\r\n",
        "a\r\n\r\nb\r\n",
        "no\xA0"
        "break",
        "tab\there",
        "\x80\x81\x8D\x8F\x90\x9D\x9F\xA4\xFF",
    };
    MainWindowFixture window;
    for (const AnsiString& original : values) {
        SCOPED_TRACE(original);
        window.Script().Modals.push_back([](TForm&) { return mrOk; });
        AnsiString value = original;
        window->EditString("Text", value);
        EXPECT_EQ(value, original);
    }
}

TEST(EditString, TheDialogIsFreedWhenShowingItFails) {
    MainWindowFixture window;
    const int components = window->ComponentCount();
    // ShowModal throws; EditString lets the exception out, leaves value alone and still frees the
    // dialog, as the count shows.
    window.Script().Modals.push_back([](TForm&) -> int { throw Exception("no screen"); });
    AnsiString value = "kept";
    EXPECT_THROW(window->EditString("Hint", value), Exception);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(window->ComponentCount(), components);
}

TEST(EditString, EachUseIsAFreshCentredDialogWithOnlyItsOwnText) {
    MainWindowFixture window;
    RealModalScope real;
    // The centre of the primary screen's available area, the point the dialog is expected to
    // centre on.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centred up to the window frame, which is only known once the window is on the screen.
    auto expectCentred = [&](TDlgCustomInput& dialog) {
        // Compares frame centres, with up to 4 pixels of slack either way.
        const QPoint offset = dialog.Handle()->frameGeometry().center() - screenCentre;
        EXPECT_LE(std::abs(offset.x()), 4) << offset.x();
        EXPECT_LE(std::abs(offset.y()), 4) << offset.y();
    };

    QRect firstPlace;
    WhenDialogShows([&](TDlgCustomInput& dialog) {
        expectCentred(dialog);
        firstPlace = dialog.Handle()->frameGeometry();
        QTest::keyClicks(Editor(dialog), " typed in the first");
        // Moving the first dialog to 3,4 before cancelling: if the second came back centred at
        // firstPlace, no placement carried over.
        dialog.Handle()->move(3, 4);
        QTest::mouseClick(dialog.but_Cancel->Button(), Qt::LeftButton);
    });
    AnsiString first = "first";
    window->EditString("Hint", first);

    WhenDialogShows([&](TDlgCustomInput& dialog) {
        expectCentred(dialog);
        EXPECT_EQ(dialog.Handle()->frameGeometry(), firstPlace);
        EXPECT_EQ(dialog.Caption(), "Text");
        EXPECT_EQ(dialog.Handle()->windowTitle(), QString("Text"));
        // Only the value passed in: nothing typed into the first dialog remains.
        EXPECT_EQ(dialog.ed_Custom->Text(), "second");
        EXPECT_EQ(QApplication::focusWidget(), Editor(dialog));
        QTest::mouseClick(dialog.but_Ok->Button(), Qt::LeftButton);
    });
    AnsiString second = "second";
    window->EditString("Text", second);

    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "second");
    // One real modal run per call, in call order.
    EXPECT_EQ(real->ModalCaptions, (std::vector<AnsiString>{"Hint", "Text"}));
}
