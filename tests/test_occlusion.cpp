// A window leaves out the tokens that lie wholly under others: what it shows is exactly what
// painting every token bottom first shows, and a pile paints only its top. Runs at every display
// scale the scale tests run at.
#include "testsupport.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 220;

// A token that counts its paints.
template <class Token> class Counted : public Token {
public:
    using Token::Token;
    int Paints = 0;

protected:
    void Paint() override {
        ++Paints;
        Token::Paint();
    }
};

TFont FontOf(int height, TFontStyles style = 0) {
    TFont font;
    font.Height = height;
    font.Style = style;
    font.Color = clWhite;
    return font;
}

TCSPlayer* Player(TForm& form, int x, int y, int number, TColor background = clBlue,
                  bool selected = false) {
    auto* token = new TCSPlayer(&form);
    token->SetLeft(x);
    token->SetTop(y);
    token->SetNumber(number);
    token->SetBackground(background);
    token->SetSelected(selected);
    return token;
}

TCSBomspot* Label(TForm& form, int x, int y, const AnsiString& text, int fontHeight = -11) {
    auto* token = new TCSBomspot(&form);
    token->SetFont(FontOf(fontHeight));
    token->SetText(text);
    token->SetLeft(x);
    token->SetTop(y);
    return token;
}

TCSGrenade* Grenade(TForm& form, int x, int y, TGrenadeType type, bool selected = false) {
    auto* token = new TCSGrenade(&form);
    token->SetLeft(x);
    token->SetTop(y);
    token->SetGrenadeType(type);
    token->SetSelected(selected);
    return token;
}

std::unique_ptr<TForm> EmptyForm() {
    auto form = std::make_unique<TForm>(Application);
    form->Color = static_cast<TColor>(0x00407050);
    form->SetClientSize(kWidth, kHeight);
    return form;
}

// A grenade's frame takes the pen its last paint left, so a token looks the same from its
// second paint on: both pictures are taken after that.
constexpr int kPaints = 3;

// What the window shows when it paints itself, its covered tokens left out.
QImage Shown(TForm& form) {
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Handle()));
    QApplication::processEvents();
    QImage image;
    for (int i = 0; i < kPaints; ++i)
        image = form.ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image;
}

// Every token painted bottom first, none left out, on a surface of the window's scale. Tokens
// are drawn whole and then cut at the window's edges: a disc looks the same wherever an edge
// cuts it.
QImage EveryTokenPainted(TForm& form, qreal scale, int paints = kPaints) {
    constexpr int kBeyond = 40;
    const QRect all(0, 0, kWidth, kHeight);
    const QRect around = all.adjusted(-kBeyond, -kBeyond, kBeyond, kBeyond);
    QImage image(around.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    for (int i = 0; i < paints; ++i) {
        QPainter painter(&image);
        painter.translate(-around.topLeft());
        form.PaintWindow(painter, around);
        for (TGraphicControl* token : form.GraphicControlsIn(around))
            token->PaintOnSurface(painter, around);
    }
    return image.copy(QRect(QPoint(kBeyond, kBeyond) * scale, all.size() * scale));
}

struct Board {
    const char* Name;
    std::function<void(TForm&)> Build;
};

void RandomBoard(TForm& form) {
    std::mt19937 random(15);
    const auto pick = [&](int range) { return static_cast<int>(random() % range); };
    std::vector<QPoint> spots;
    for (int i = 0; i < 2000; ++i) {
        // Every third token goes where an earlier one lies, so piles of every mix grow.
        const QPoint at =
            !spots.empty() && pick(3) == 0
                ? spots[static_cast<std::size_t>(pick(static_cast<int>(spots.size())))]
                : QPoint(pick(kWidth + 40) - 20, pick(kHeight + 40) - 20);
        spots.push_back(at);
        switch (pick(3)) {
        case 0:
            Player(form, at.x(), at.y(), pick(3) == 0 ? pick(100000) : pick(4) + 1,
                   static_cast<TColor>(random() & 0xFFFFFF), pick(5) == 0);
            break;
        case 1: {
            static const char* texts[] = {"", "A", "B", "Bomb site\r\nA", "CT", "mid"};
            auto* label = Label(form, at.x(), at.y(), texts[pick(6)], pick(4) == 0 ? -16 : -11);
            label->SetSelected(pick(5) == 0);
            break;
        }
        default:
            Grenade(form, at.x(), at.y(), static_cast<TGrenadeType>(pick(4)));
            break;
        }
    }
}

const std::vector<Board>& Boards() {
    static const std::vector<Board> boards = {
        {"a pile of alike discs in many colours",
         [](TForm& form) {
             for (int i = 0; i < 60; ++i)
                 Player(form, 30, 30, 7, i % 2 ? clRed : clBlue);
         }},
        {"a pile of alike selected discs",
         [](TForm& form) {
             for (int i = 0; i < 60; ++i)
                 Player(form, 30, 30, 4, clGreen, true);
         }},
        {"a disc under a selected one",
         [](TForm& form) {
             Player(form, 30, 30, 4, clRed);
             Player(form, 30, 30, 4, clBlue, true);
         }},
        {"a wide number under a narrow one",
         [](TForm& form) {
             Player(form, 60, 40, 1234567, clRed);
             Player(form, 60, 40, 1, clBlue);
         }},
        {"discs of another font under alike ones",
         [](TForm& form) {
             auto* lower = Player(form, 60, 40, 8, clRed);
             lower->SetFont(FontOf(-20, fsBold));
             Player(form, 60, 40, 8, clBlue);
         }},
        {"a pile of alike empty labels",
         [](TForm& form) {
             for (int i = 0; i < 300; ++i)
                 Label(form, 10, 10, "");
         }},
        {"labels of one size and different text in one place",
         [](TForm& form) {
             Label(form, 40, 40, "MM");
             Label(form, 40, 40, "WW");
             Label(form, 40, 40, "ii");
         }},
        {"a label in a larger font under an alike one",
         [](TForm& form) {
             auto* lower = Label(form, 40, 40, "A");
             lower->SetFont(FontOf(-16));
             Label(form, 40, 40, "A");
         }},
        {"a large label over small tokens, one of them at its edge",
         [](TForm& form) {
             Player(form, 50, 50, 3);
             Grenade(form, 80, 60, gtSmoke);
             Label(form, 70, 45, "x");
             Player(form, 150, 50, 9);
             // A number wider than its disc reaches the disc's last column, which lies on the
             // label's last column: the label's frame leaves that column open.
             auto* edge = Player(form, 0, 60, 1234567);
             auto* label =
                 Label(form, 40, 40, "Bomb site A\r\nfrom long\r\nand short\r\nwith smokes", -24);
             edge->SetLeft(label->Left() + label->Width() - edge->Width());
         }},
        {"grenades of every kind piled, unknown kinds among them",
         [](TForm& form) {
             const TGrenadeType kinds[] = {gtHighExplosive, gtFlashBang, gtSmoke,
                                           static_cast<TGrenadeType>(7)};
             for (int i = 0; i < 40; ++i)
                 Grenade(form, 100, 100, kinds[i % 4], i % 9 == 0);
             for (int i = 0; i < 20; ++i)
                 Grenade(form, 140, 100, static_cast<TGrenadeType>(9));
         }},
        {"tokens piled over the window's edges",
         [](TForm& form) {
             for (int i = 0; i < 30; ++i) {
                 Player(form, -8, 40, 5);
                 Label(form, kWidth - 10, kHeight - 8, "edge");
                 Grenade(form, 100, -12, gtFlashBang);
             }
         }},
        {"a random board of 2,000 tokens with piles of every mix", RandomBoard},
    };
    return boards;
}

qreal WindowScale(TForm& form) { return form.Handle()->devicePixelRatioF(); }

} // namespace

TEST(Occlusion, TheWindowShowsWhatPaintingEveryTokenShows) {
    for (const Board& board : Boards()) {
        auto shown = EmptyForm();
        board.Build(*shown);
        const QImage window = Shown(*shown);
        // The reference is another board built alike, so every token starts from the same
        // canvas state.
        auto reference = EmptyForm();
        board.Build(*reference);
        const QImage expected = EveryTokenPainted(*reference, WindowScale(*shown));
        EXPECT_EQ(ImageDifferences(window, expected), "") << board.Name;
    }
}

TEST(Occlusion, APileOfAlikeTokensPaintsOnlyItsTop) {
    auto form = EmptyForm();
    std::vector<Counted<TCSBomspot>*> labels;
    std::vector<Counted<TCSGrenade>*> grenades;
    for (int i = 0; i < 1000; ++i) {
        auto* label = new Counted<TCSBomspot>(form.get());
        label->SetText("");
        label->SetLeft(20);
        label->SetTop(20);
        labels.push_back(label);
        auto* grenade = new Counted<TCSGrenade>(form.get());
        grenade->SetGrenadeType(static_cast<TGrenadeType>(5));
        grenade->SetLeft(200);
        grenade->SetTop(100);
        grenades.push_back(grenade);
    }
    Shown(*form);
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        ASSERT_EQ(labels[i]->Paints, 0) << "label " << i;
        ASSERT_EQ(grenades[i]->Paints, 0) << "grenade " << i;
    }
    EXPECT_GE(labels.back()->Paints, 1);
    EXPECT_GE(grenades.back()->Paints, 1);
}

TEST(Occlusion, TokensUnderAnOpaqueLabelAreLeftOutAndThoseReachingPastItPaint) {
    auto form = EmptyForm();
    auto* inside = new Counted<TCSPlayer>(form.get());
    inside->SetBounds(60, 60, 20, 20);
    auto* insideGrenade = new Counted<TCSGrenade>(form.get());
    insideGrenade->SetBounds(100, 60, 16, 23);
    // Its last column lies on the label's last column, which the label's frame leaves out.
    auto* atTheEdge = new Counted<TCSPlayer>(form.get());
    atTheEdge->SetBounds(0, 60, 20, 20);
    auto* cover = new TCSBomspot(form.get());
    cover->SetFont(FontOf(-40));
    cover->SetText("Longer line\r\nwide\r\nline");
    cover->SetLeft(0);
    cover->SetTop(40);
    ASSERT_GE(cover->Width(), 140);
    atTheEdge->SetLeft(cover->Width() - 20);
    // A disc on top of the label is painted, and what it leaves open still shows the label.
    auto* above = new Counted<TCSPlayer>(form.get());
    above->SetBounds(60, 60, 20, 20);

    Shown(*form);
    EXPECT_EQ(inside->Paints, 0);
    EXPECT_EQ(insideGrenade->Paints, 0);
    EXPECT_GE(atTheEdge->Paints, 1);
    EXPECT_GE(above->Paints, 1);
}

namespace {

// The part of the window a repaint of `area` shows, from the window's own paint. Painting one
// small area again and again is what a file read into a pile does.
QImage RepaintedArea(TForm& form, const QRect& area, qreal scale, int paints = kPaints) {
    QImage image(area.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    for (int i = 0; i < paints; ++i)
        form.ClientWidget()->render(&image, QPoint(), QRegion(area));
    return image;
}

struct PileBoard {
    std::unique_ptr<TForm> Form = EmptyForm();
    std::vector<TGraphicControl*> Tokens;

    PileBoard() {
        for (int i = 0; i < 50; ++i)
            Tokens.push_back(Label(*Form, 40, 40, "A"));
        for (int i = 0; i < 50; ++i)
            Tokens.push_back(Player(*Form, 60, 50, 7));
    }
    TCSBomspot& LabelAt(std::size_t i) { return dynamic_cast<TCSBomspot&>(*Tokens[i]); }
    TCSPlayer& PlayerAt(std::size_t i) { return dynamic_cast<TCSPlayer&>(*Tokens[i]); }
};

} // namespace

TEST(Occlusion, ARepaintedPileFollowsEveryChangeToItsTokens) {
    struct Step {
        const char* Name;
        std::function<void(PileBoard&)> Change;
    };
    const std::vector<Step> steps = {
        {"nothing changed", [](PileBoard&) {}},
        {"the top label moves away", [](PileBoard& b) { b.Tokens[49]->SetLeft(10); }},
        {"alike labels are added on top",
         [](PileBoard& b) {
             for (int i = 0; i < 20; ++i)
                 b.Tokens.push_back(Label(*b.Form, 40, 40, "A"));
         }},
        {"the top label's text grows", [](PileBoard& b) { b.LabelAt(119).SetText("AB"); }},
        {"the top label's text shrinks back", [](PileBoard& b) { b.LabelAt(119).SetText("A"); }},
        {"two labels hidden deep in the pile are deleted",
         [](PileBoard& b) {
             for (std::size_t i : {5, 6}) {
                 delete b.Tokens[i];
                 b.Tokens[i] = nullptr;
             }
         }},
        {"two labels deep in the pile come to the front with longer text",
         [](PileBoard& b) {
             for (std::size_t i : {10, 11}) {
                 b.Tokens[i]->BringToFront();
                 b.LabelAt(i).SetText(i == 10 ? "ABCD" : "ABC");
             }
         }},
        {"the top disc is hidden", [](PileBoard& b) { b.Tokens[99]->SetVisible(false); }},
        {"a disc deep in the pile is selected",
         [](PileBoard& b) { b.PlayerAt(60).SetSelected(true); }},
        {"the top disc goes to the back", [](PileBoard& b) { b.Tokens[98]->SendToBack(); }},
        {"a disc deep in the pile comes to the front in red",
         [](PileBoard& b) {
             b.Tokens[55]->BringToFront();
             b.PlayerAt(55).SetBackground(clRed);
         }},
        {"the disc on top is deleted",
         [](PileBoard& b) {
             delete b.Tokens[55];
             b.Tokens[55] = nullptr;
         }},
        {"a label deep in the pile moves out from under",
         [](PileBoard& b) { b.Tokens[3]->SetTop(60); }},
        {"the hidden disc shows again", [](PileBoard& b) { b.Tokens[99]->SetVisible(true); }},
    };
    PileBoard shown;
    PileBoard reference;
    Shown(*shown.Form);
    const qreal scale = WindowScale(*shown.Form);
    const QRect pile(0, 0, 128, 100);
    for (const Step& step : steps) {
        step.Change(shown);
        step.Change(reference);
        const QImage window = RepaintedArea(*shown.Form, pile, scale);
        const QImage expected = EveryTokenPainted(*reference.Form, scale)
                                    .copy(QRect(pile.topLeft() * scale, pile.size() * scale));
        EXPECT_EQ(ImageDifferences(window, expected), "") << step.Name;
    }
}

TEST(Occlusion, AnUncoveredTokenPaintsAsIfItHadBeenPaintedWhileCovered) {
    struct Case {
        const char* Name;
        // Builds the board and gives what uncovers the token left out.
        std::function<std::function<void()>(TForm&)> Build;
    };
    const auto bigLabel = [](TForm& form) {
        return Label(form, 80, 40, "Bomb site A\r\nfrom long\r\nand short", -24);
    };
    const std::vector<Case> cases = {
        // The frame takes the pen of the paint before: black only at the very first one.
        {"a grenade under a label that moves off it",
         [&](TForm& form) -> std::function<void()> {
             Grenade(form, 100, 60, gtHighExplosive);
             TCSBomspot* label = bigLabel(form);
             return [label] { label->SetLeft(200); };
         }},
        // A kind beyond the three fills with the brush its last paint ended with: the yellow of
        // its selection frame.
        {"a selected grenade of an unknown kind under a label that moves off it",
         [&](TForm& form) -> std::function<void()> {
             Grenade(form, 100, 60, static_cast<TGrenadeType>(7), true);
             TCSBomspot* label = bigLabel(form);
             return [label] { label->SetLeft(200); };
         }},
        {"the top of a pile of alike grenades is deleted",
         [](TForm& form) -> std::function<void()> {
             Grenade(form, 100, 60, gtSmoke);
             TCSGrenade* top = Grenade(form, 100, 60, gtSmoke);
             return [top] { delete top; };
         }},
        {"a grenade under a disc that goes to the back",
         [](TForm& form) -> std::function<void()> {
             Grenade(form, 100, 60, gtFlashBang);
             auto* disc = new TCSPlayer(&form);
             disc->SetBounds(70, 40, 70, 70);
             return [disc] { disc->SendToBack(); };
         }},
    };
    const QRect all(0, 0, kWidth, kHeight);
    for (const Case& c : cases) {
        auto shown = EmptyForm();
        const std::function<void()> uncoverShown = c.Build(*shown);
        Shown(*shown);
        const qreal scale = WindowScale(*shown);
        auto reference = EmptyForm();
        const std::function<void()> uncoverReference = c.Build(*reference);
        EveryTokenPainted(*reference, scale);
        uncoverShown();
        uncoverReference();
        // The first paint after uncovering is the one that shows what the left-out paints left.
        EXPECT_EQ(ImageDifferences(RepaintedArea(*shown, all, scale, 1),
                                   EveryTokenPainted(*reference, scale, 1)),
                  "")
            << c.Name;
    }
}
