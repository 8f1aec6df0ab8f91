// The live room against a real y-websocket server on loopback: members that edit at once end with
// the same board, byte for byte as Save writes it; a member that was offline merges on return; a
// restarted server is found again; and what a hostile member sends is refused.
#include "board/boardbytes.h"
#include "board/boarddocument.h"
#include "board/steps.h"
#include "live/invitation.h"
#include "live/room.h"
#include "discs.h"
#include "liveserver.h"
#include "watchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

board::Token Player(std::int32_t x, std::int32_t y, std::int32_t number) {
    return Disc(0, x, y, clRed, number);
}

board::Token Label(std::int32_t x, std::int32_t y, std::string text) {
    board::Token token;
    token.Kind = board::TokenKind::Label;
    token.X = x;
    token.Y = y;
    token.Width = 40;
    token.Height = 16;
    token.Text = std::move(text);
    return token;
}

board::Drawing Arrow(std::int32_t x, std::int32_t y) {
    board::Drawing drawing;
    drawing.Tool = board::DrawingTool::Arrow;
    drawing.Points = {{x, y}, {x + 40, y + 30}};
    return drawing;
}

// One program's board and its room.
struct Member {
    board::Document Board;
    std::unique_ptr<live::Room> Room;
    std::vector<std::string> Refused;

    Member() {
        Room = std::make_unique<live::Room>(Board);
        Room->OnRefused = [this](const std::string& why) { Refused.push_back(why); };
    }
    board::TokenId Add(board::Token token) {
        token.Id = Board.NewId();
        return Board.Add(std::move(token)).Value.Id;
    }
    board::DrawingId Draw(board::Drawing drawing) {
        drawing.Id = Board.NewDrawingId();
        return Board.AddDrawingOnTop(std::move(drawing)).Value.Id;
    }
    // The drawing at a place of the drawing list, changed as `change` says.
    void Redraw(int index, const std::function<void(board::Drawing&)>& change) {
        board::Drawing drawing = Board.DrawingAt(index);
        change(drawing);
        Board.ChangeDrawingTo(std::move(drawing));
    }
    std::string Bytes() const { return board::BoardBytes(Board); }
    bool Live() const { return Room->CurrentStatus() == live::Status::Live; }
    // The token at an item-list place, by its number (players here are numbered apart).
    board::TokenId Numbered(std::int32_t number) const {
        for (int i = 0; i < Board.Count(); ++i)
            if (Board.At(i).Number == number)
                return Board.At(i).Id;
        return board::TokenId{};
    }
    // Where the player of that number stands in a step, if the step shows it.
    std::optional<std::pair<int, int>> PlaceIn(int step, std::int32_t number) const {
        for (const board::Token& token : board::ViewOfStep(Board, step).Tokens)
            if (token.Number == number && token.Kind == board::TokenKind::Player)
                return std::pair{token.X, token.Y};
        return std::nullopt;
    }
    int Steps() const { return Board.StepCount(); }
};

using Where = std::optional<std::pair<int, int>>;

const QString kRoom = live::NewRoomName();

// What each member has, for a failure's message.
std::string Describe(const std::vector<Member*>& members) {
    std::string text;
    for (Member* member : members) {
        text += "[status " + std::to_string(int(member->Room->CurrentStatus())) + ", members " +
                std::to_string(member->Room->Members()) + ", tokens " +
                std::to_string(member->Board.Count()) + ", " +
                std::to_string(member->Bytes().size()) + " bytes";
        for (const std::string& why : member->Refused)
            text += ", refused: " + why;
        text += "] ";
    }
    return text;
}

bool AllSame(const std::vector<Member*>& members) {
    for (Member* member : members)
        if (member->Bytes() != members.front()->Bytes())
            return false;
    return true;
}

class LiveRoom : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Start();
        if (HasFatalFailure())
            return;
    }
    // A board with a map name and two players, put into a fresh room.
    void HostAndJoin(Member& host, std::vector<Member*> joiners) {
        host.Board.SetMapName("HARBOUR");
        host.Add(Player(10, 10, 1));
        host.Add(Player(50, 10, 2));
        host.Room->Host(Server.Url(), Room, "host");
        for (Member* joiner : joiners)
            joiner->Room->Join(Server.Url(), Room, "joiner");
        std::vector<Member*> all{&host};
        all.insert(all.end(), joiners.begin(), joiners.end());
        ASSERT_TRUE(WaitUntil([&] {
            for (Member* member : all)
                if (!member->Live() || member->Board.Count() != 2)
                    return false;
            return AllSame(all);
        })) << "the joiners never received the board: "
            << Describe(all);
        for (Member* member : all) {
            EXPECT_EQ(member->Room->MapName(), "HARBOUR");
            // A board of one step without drawings is saved as it always was.
            EXPECT_EQ(member->Bytes().substr(0, 13), std::string("KELVORAN\0"
                                                                 "1.0\0",
                                                                 13));
        }
    }

    ScopedWatchdog Watchdog{120};
    LiveServer Server;
    QString Room = live::NewRoomName();
};

TEST(LiveInvitation, CarriesServerAndAnUnguessableRoom) {
    const QString room = live::NewRoomName();
    EXPECT_EQ(room.size(), 32); // 128 bits in hex
    EXPECT_NE(room, live::NewRoomName());
    const QString text = live::InvitationText({QUrl("ws://192.168.1.5:1234"), room});
    EXPECT_EQ(text, "kelvoran:ws://192.168.1.5:1234/" + room);
    const auto parsed = live::ParseInvitation(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Server, QUrl("ws://192.168.1.5:1234"));
    EXPECT_EQ(parsed->Room, room);
    // Behind a proxy that serves rooms under a path, and with TLS.
    const auto behind = live::ParseInvitation("kelvoran:wss://rooms.example.org/live/" + room);
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->Server, QUrl("wss://rooms.example.org/live"));
    EXPECT_TRUE(live::ParseInvitation("ws://127.0.0.1:9/" + room));
    for (const QString& wrong :
         {QString("kelvoran:ws://127.0.0.1:9/" + room.left(31)),
          QString("kelvoran:ws://127.0.0.1:9/"), QString("kelvoran:http://127.0.0.1:9/" + room),
          QString("kelvoran:" + room),
          QString("kelvoran:ws://127.0.0.1:9/" + room.toUpper() + "?x=1"), QString()})
        EXPECT_FALSE(live::ParseInvitation(wrong)) << wrong.toStdString();
}

TEST_F(LiveRoom, ThreeMembersEditingAtOnceEndWithTheSameBoard) {
    Member a, b, c;
    HostAndJoin(a, {&b, &c});
    if (HasFatalFailure())
        return;
    // Everyone at once, before any of it travels: the same token moved by two, a token moved by
    // one and deleted by another, and new tokens from all three.
    a.Board.Move(a.Numbered(1), 100, 100);
    b.Board.Move(b.Numbered(1), 200, 200);
    c.Board.Remove(c.Numbered(2));
    a.Board.Move(a.Numbered(2), 300, 300);
    a.Add(Player(1, 2, 3));
    b.Add(Label(5, 6, "B\r\n"));
    c.Add(Player(7, 8, 4));
    b.Board.SetHintOf(b.Numbered(1), "flank");
    a.Room->FlushMoves();
    b.Room->FlushMoves();
    ASSERT_TRUE(WaitUntil([&] {
        return AllSame({&a, &b, &c}) && a.Board.Count() == 4;
    })) << "A: "
        << a.Bytes().size() << " B: " << b.Bytes().size() << " C: " << c.Bytes().size();
    // Deleted wins over a move; of two moves one wins everywhere; the hint joins that move.
    EXPECT_EQ(a.Numbered(2), board::TokenId{});
    const board::Token* moved = a.Board.Find(a.Numbered(1));
    ASSERT_TRUE(moved);
    EXPECT_TRUE((moved->X == 100 && moved->Y == 100) || (moved->X == 200 && moved->Y == 200));
    EXPECT_EQ(moved->Hint, "flank");
    EXPECT_EQ(a.Room->StateBytes().size() > 0, true);
    for (Member* member : {&a, &b, &c})
        EXPECT_TRUE(member->Refused.empty()) << member->Refused.front();
    // Stacking changes travel too.
    c.Board.Restack(c.Numbered(1), c.Board.Count() - 1);
    ASSERT_TRUE(WaitUntil([&] {
        return a.Board.StackIndexOf(a.Numbered(1)) == 3 && b.Board.StackIndexOf(b.Numbered(1)) == 3;
    })) << a.Board.StackIndexOf(a.Numbered(1))
        << " " << b.Board.StackIndexOf(b.Numbered(1)) << " " << c.Board.StackIndexOf(c.Numbered(1))
        << Describe({&a, &b, &c});

    // Drawings and texts as typed, all at once: two arrows drawn by two members, a route, a
    // label typed in characters no Windows-1252 byte holds, and a hint typed so.
    a.Draw(Arrow(10, 10));
    b.Draw(Arrow(100, 50));
    board::Drawing route;
    route.Tool = board::DrawingTool::Route;
    route.Style = {0x00FF00, 5, board::DrawingDash::Dashed, board::DrawingEnd::TBar};
    route.Points = {{0, 0}, {-5, 70}, {2000000000, -2000000000}};
    c.Draw(route);
    // Long enough that each text is over a hundred bytes, where the library decodes otherwise.
    const std::string plan(120, 'x');
    board::Token typed = Label(90, 90, "A?" + plan + "\r\n");
    typed.Unicode = "A\xE2\x98\x83" + plan + "\r\n"; // A and a snowman
    c.Add(typed);
    a.Board.SetHintOf(a.Numbered(1), "rush ?", "rush \xE2\x86\x92");
    ASSERT_TRUE(WaitUntil([&] {
        return a.Board.DrawingCount() == 3 && c.Board.DrawingCount() == 3 && a.Board.Count() == 5 &&
               AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    const std::string withDrawings = a.Bytes();
    EXPECT_NE(withDrawings.find("DRAW"), std::string::npos);
    EXPECT_NE(withDrawings.find("A\xE2\x98\x83"), std::string::npos);
    EXPECT_NE(withDrawings.find("rush \xE2\x86\x92"), std::string::npos);
    EXPECT_EQ(b.Board.Find(b.Numbered(1))->Unicode, "rush \xE2\x86\x92");
    // One member reshapes a drawing while another restyles it and a third deletes another; a
    // drawing drawn by one is deleted by another at once.
    a.Redraw(0, [](board::Drawing& d) { d.Points[1] = {77, 88}; });
    b.Redraw(0, [](board::Drawing& d) { d.Style.Color = 0x0000FF; });
    c.Board.RemoveDrawingOf(c.Board.DrawingAt(1).Id);
    b.Redraw(2, [](board::Drawing& d) { d.Style.Width = 16; });
    a.Board.RemoveDrawingOf(a.Board.DrawingAt(2).Id);
    ASSERT_TRUE(WaitUntil([&] {
        return a.Board.DrawingCount() == 1 && b.Board.DrawingCount() == 1 && AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    EXPECT_EQ(b.Board.DrawingAt(0).Points[1], (board::DrawingPoint{77, 88}));
    EXPECT_EQ(b.Board.DrawingAt(0).Style.Color, TColor{0x0000FF});
    for (Member* member : {&a, &b, &c})
        EXPECT_TRUE(member->Refused.empty()) << member->Refused.front();

    // Steps. A new step reaches everyone; each member keeps looking at the step it was on.
    a.Board.NewStep();
    ASSERT_TRUE(WaitUntil([&] {
        return b.Steps() == 2 && c.Steps() == 2 && AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    EXPECT_EQ(a.Board.CurrentStep(), 1);
    EXPECT_EQ(b.Board.CurrentStep(), 0);
    EXPECT_NE(a.Bytes().find("STEP"), std::string::npos);
    // Going to a step changes nothing in the room.
    const QByteArray state = b.Room->StateBytes();
    b.Board.GoToStep(1);
    b.Board.GoToStep(0);
    EXPECT_EQ(b.Room->StateBytes(), state);
    // All at once: the same token moved by two members in two steps, and by two in one step; a
    // step inserted before the step another moves in; a title.
    c.Board.GoToStep(1);
    a.Board.Move(a.Numbered(1), 111, 111);
    b.Board.Move(b.Numbered(1), 222, 222);
    a.Board.Move(a.Numbered(3), 333, 333);
    c.Board.Move(c.Numbered(3), 334, 334);
    b.Board.NewStep();
    c.Board.SetStepTitle(0, "Setup");
    for (Member* member : {&a, &b, &c})
        member->Room->FlushMoves();
    ASSERT_TRUE(WaitUntil([&] {
        return a.Steps() == 3 && AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    EXPECT_EQ(a.PlaceIn(0, 1), (Where{{222, 222}}));
    EXPECT_EQ(a.PlaceIn(1, 1), (Where{{222, 222}})) << "the new step copies its member's step";
    EXPECT_EQ(a.PlaceIn(2, 1), (Where{{111, 111}})) << "the move in the step after it stays";
    EXPECT_TRUE(a.PlaceIn(2, 3) == (Where{{333, 333}}) || a.PlaceIn(2, 3) == (Where{{334, 334}}));
    EXPECT_EQ(a.Board.StepTitle(0), "Setup");
    EXPECT_EQ(a.Board.CurrentStep(), 2);
    EXPECT_EQ(b.Board.CurrentStep(), 1);
    EXPECT_EQ(c.Board.CurrentStep(), 2);
    // The window shows what moved in the step it shows at once.
    EXPECT_EQ(c.Board.Find(c.Numbered(1))->X, 111);

    // A step deleted while another member moves the step before it to the end, a token placed in
    // the last step, a token taken off a step
    // and a drawing drawn in one, all at once.
    a.Board.DeleteStep(1);
    b.Board.GoToStep(0);
    b.Board.MoveStep(0, 2);
    c.Add(Player(9, 9, 9));
    a.Board.Remove(a.Numbered(3));
    c.Draw(Arrow(5, 5));
    ASSERT_TRUE(WaitUntil([&] {
        return a.Steps() == 2 && c.Steps() == 2 && b.Steps() == 2 && AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    EXPECT_EQ(a.Board.StepTitle(1), "Setup");
    EXPECT_EQ(a.PlaceIn(1, 1), (Where{{222, 222}}));
    EXPECT_EQ(a.PlaceIn(0, 1), (Where{{111, 111}}));
    EXPECT_EQ(a.PlaceIn(0, 9), (Where{{9, 9}}));
    EXPECT_EQ(a.PlaceIn(1, 9), std::nullopt);
    EXPECT_EQ(a.PlaceIn(0, 3), std::nullopt);
    EXPECT_TRUE(a.PlaceIn(1, 3));
    EXPECT_EQ(board::ViewOfStep(a.Board, 0).Drawings.size(), 2u);
    EXPECT_EQ(board::ViewOfStep(a.Board, 1).Drawings.size(), 1u);
    for (Member* member : {&a, &b, &c})
        EXPECT_TRUE(member->Refused.empty()) << member->Refused.front();
}

TEST_F(LiveRoom, TwoMembersDeleteAndReplaceTheSameTokenAtOnce) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    for (int round = 0; round < 5; ++round) {
        a.Board.Remove(a.Numbered(1));
        b.Board.SetTextOf(b.Numbered(1), "x");
        b.Board.Remove(b.Numbered(1));
        a.Add(Player(round, round, 1));
        b.Add(Player(round + 1, round, 10 + round));
        ASSERT_TRUE(WaitUntil([&] { return AllSame({&a, &b}); })) << "round " << round;
    }
}

// A board of steps loaded from a file on a live board replaces the room's board, steps and all.
TEST_F(LiveRoom, ABoardOfStepsLoadedWhileLiveReachesTheOthers) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    // As the file reader loads one: the board emptied, its records added, then its steps.
    a.Board.Reset("QUAY", QImage(), 0, 0);
    a.Add(Player(100, 50, 1));
    a.Add(Label(5, 6, "A\r\n"));
    zol::StepRecords steps;
    steps.Titles = {"Setup", "Go"};
    steps.Tokens = {{{true, 100, 50}, {true, 300, 60}}, {{true, 5, 6}, {false, 0, 0}}};
    board::AddSteps(a.Board, steps);
    ASSERT_EQ(a.Steps(), 2);
    ASSERT_TRUE(WaitUntil([&] {
        return b.Steps() == 2 && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(b.Board.MapName(), "QUAY");
    EXPECT_EQ(b.Board.StepTitle(1), "Go");
    EXPECT_EQ(b.PlaceIn(1, 1), (Where{{300, 60}}));
    EXPECT_EQ(board::ViewOfStep(b.Board, 1).Tokens.size(), 1u);
    EXPECT_TRUE(a.Refused.empty() && b.Refused.empty());
}

// Two members who each add the last step a board holds keep each other's updates: both show the
// same steps, and the step left out comes into view when an earlier one is deleted.
TEST_F(LiveRoom, MembersAddingTheLastStepAtOnceStayTheSame) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    const int most = live::kMaxSteps;
    a.Board.Reset("QUAY", QImage(), 0, 0);
    a.Add(Player(100, 50, 1));
    zol::StepRecords steps;
    steps.Titles.assign(static_cast<std::size_t>(most - 1), "");
    steps.Tokens = {std::vector<zol::StepPlaceRecord>(steps.Titles.size(), {true, 100, 50})};
    board::AddSteps(a.Board, steps);
    ASSERT_TRUE(WaitUntil([&] {
        return b.Steps() == most - 1 && AllSame({&a, &b});
    })) << Describe({&a, &b});

    b.Room->GoOffline();
    for (Member* member : {&a, &b}) {
        member->Board.GoToStep(most - 2);
        member->Board.NewStep();
        member->Board.SetStepTitle(most - 1, member == &a ? "A" : "B");
        member->Board.Move(member->Numbered(1), member == &a ? 1 : 2, 0);
    }
    b.Room->GoOnline();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return b.Live() && AllSame({&a, &b});
        },
        10000))
        << Describe({&a, &b});
    EXPECT_TRUE(a.Refused.empty() && b.Refused.empty());
    EXPECT_EQ(a.Steps(), most);
    const std::string shown = a.Board.StepTitle(most - 1);
    ASSERT_TRUE(shown == "A" || shown == "B") << shown;
    EXPECT_EQ(a.PlaceIn(most - 1, 1), (Where{{shown == "A" ? 1 : 2, 0}}));

    // The other member's step and its move were kept in the room all along.
    a.Board.DeleteStep(0);
    const std::string other = shown == "A" ? "B" : "A";
    ASSERT_TRUE(WaitUntil([&] {
        return a.Board.StepTitle(most - 1) == other && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(b.Steps(), most);
    EXPECT_EQ(b.Board.StepTitle(most - 2), shown);
    EXPECT_EQ(b.PlaceIn(most - 1, 1), (Where{{other == "A" ? 1 : 2, 0}}));
    EXPECT_TRUE(a.Refused.empty() && b.Refused.empty());
}

TEST_F(LiveRoom, EditsMadeOfflineMergeOnReturn) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    b.Room->GoOffline();
    EXPECT_EQ(b.Room->CurrentStatus(), live::Status::Offline);
    b.Add(Label(30, 40, "offline\r\n"));
    b.Board.Move(b.Numbered(2), 77, 88);
    a.Add(Player(5, 5, 5));
    // Nothing of it crosses while one is away.
    QElapsedTimer waited;
    waited.start();
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(a.Board.Count(), 3);
    EXPECT_EQ(b.Board.Count(), 3);
    EXPECT_NE(a.Bytes(), b.Bytes());
    b.Room->GoOnline();
    ASSERT_TRUE(WaitUntil([&] { return b.Live() && a.Board.Count() == 4 && AllSame({&a, &b}); }));
    const board::Token* moved = a.Board.Find(a.Numbered(2));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->X, 77);
    EXPECT_EQ(moved->Y, 88);

    // Steps made on both sides while one is away: each member's new step, its moves and a
    // title all stay.
    b.Room->GoOffline();
    b.Board.NewStep();
    b.Board.Move(b.Numbered(1), 400, 400);
    b.Board.SetStepTitle(1, "Offline");
    a.Board.NewStep();
    a.Board.Move(a.Numbered(1), 500, 500);
    a.Board.GoToStep(0);
    a.Board.Move(a.Numbered(1), 1, 1);
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(a.Steps(), 2);
    EXPECT_EQ(b.Steps(), 2);
    b.Room->GoOnline();
    ASSERT_TRUE(WaitUntil([&] {
        return b.Live() && a.Steps() == 3 && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(a.PlaceIn(0, 1), (Where{{1, 1}}));
    // Both new steps follow the first; which comes first is the room's choice, the same for all.
    std::vector<Where> later{a.PlaceIn(1, 1), a.PlaceIn(2, 1)};
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<Where>{Where{{400, 400}}, Where{{500, 500}}}));
    EXPECT_EQ(a.Board.StepTitle(a.PlaceIn(1, 1) == Where{{400, 400}} ? 1 : 2), "Offline");
    EXPECT_TRUE(a.Refused.empty() && b.Refused.empty());
}

TEST_F(LiveRoom, MembersFindARestartedServerAgain) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    const quint16 port = Server.Port();
    Server.Stop();
    ASSERT_TRUE(WaitUntil([&] {
        return a.Room->CurrentStatus() == live::Status::Lost &&
               b.Room->CurrentStatus() == live::Status::Lost;
    })) << "the lost connection was never noticed";
    a.Add(Player(60, 60, 6));
    b.Board.Move(b.Numbered(1), 11, 12);
    // The restarted server knows nothing of the room; the members bring it back.
    Server.Start(port);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] {
        return a.Live() && b.Live() && a.Board.Count() == 3 && AllSame({&a, &b});
    }));
    EXPECT_EQ(a.Board.Find(a.Numbered(1))->X, 11);
    // A member that joins now gets the whole board from the restarted server; a token it places
    // before the room arrives joins the board, in its one step.
    Member c;
    c.Room->Join(Server.Url(), Room, "late");
    c.Add(Player(70, 70, 7));
    ASSERT_TRUE(WaitUntil([&] {
        return c.Board.Count() == 4 && AllSame({&a, &b, &c});
    })) << Describe({&a, &b, &c});
    EXPECT_EQ(a.Steps(), 1);
    EXPECT_EQ(a.PlaceIn(0, 7), (Where{{70, 70}}));
}

TEST_F(LiveRoom, ADraggedTokenTravelsAtMostEveryIntervalAndLandsExactly) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    struct Counter : board::Observer {
        int Moves = 0;
        int Others = 0;
        void Applied(const board::Operation& operation) override {
            Moves += std::holds_alternative<board::MoveToken>(operation);
            Others += !std::holds_alternative<board::MoveToken>(operation);
        }
        void Reset() override {}
    };
    // On a board of one step, then in the second step of two, which both members show: the
    // watching member sees moves, as a drag here makes them, not the whole board changed.
    for (const int steps : {1, 2}) {
        if (steps == 2) {
            a.Board.NewStep();
            ASSERT_TRUE(WaitUntil([&] { return b.Steps() == 2 && AllSame({&a, &b}); }));
            b.Board.GoToStep(1);
        }
        Counter counter;
        b.Board.AddObserver(&counter);
        const board::TokenId dragged = a.Numbered(1);
        QElapsedTimer drag;
        drag.start();
        for (int step = 1; step <= 150; ++step) {
            a.Board.Move(dragged, step + steps, 2 * step);
            WaitUntil([] { return false; }, 2);
        }
        const qint64 dragMs = drag.elapsed();
        ASSERT_TRUE(WaitUntil([&] {
            const board::Token* token = b.Board.Find(b.Numbered(1));
            return token && token->X == 150 + steps && token->Y == 300;
        })) << "the drop did not arrive exactly";
        b.Board.RemoveObserver(&counter);
        EXPECT_GE(counter.Moves, 2);
        EXPECT_LE(counter.Moves, dragMs / live::kMoveIntervalMs + 2) << "over " << dragMs << " ms";
        EXPECT_EQ(counter.Others, 0) << steps;
    }
    EXPECT_EQ(b.PlaceIn(0, 1), (Where{{151, 300}}));
}

TEST_F(LiveRoom, UndoTakesBackOnlyThisMembersOwnChanges) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    // Hosting itself is no step to take back.
    EXPECT_FALSE(a.Room->Undo());
    EXPECT_EQ(a.Board.Count(), 2);
    a.Board.Move(a.Numbered(1), 100, 100);
    b.Board.Move(b.Numbered(2), 200, 200);
    ASSERT_TRUE(WaitUntil([&] { return AllSame({&a, &b}) && a.Board.At(1).X == 200; }));
    WaitUntil([] { return false; }, 600); // the move is a step of its own
    a.Add(Player(7, 7, 7));
    ASSERT_TRUE(WaitUntil([&] { return b.Board.Count() == 3; }));
    // The player first, then the move; the teammate's move stays.
    EXPECT_TRUE(a.Room->Undo());
    ASSERT_TRUE(WaitUntil([&] { return b.Board.Count() == 2 && AllSame({&a, &b}); }));
    EXPECT_TRUE(a.Room->Undo());
    ASSERT_TRUE(WaitUntil([&] { return b.Board.At(0).X == 10 && AllSame({&a, &b}); }));
    EXPECT_EQ(b.Board.At(1).X, 200);
    EXPECT_FALSE(a.Room->Undo());
    EXPECT_TRUE(a.Room->Redo());
    ASSERT_TRUE(WaitUntil([&] { return b.Board.At(0).X == 100 && AllSame({&a, &b}); }));

    // Steps: a new step and a move in it, each a step of its own; the teammate titles the
    // first step meanwhile. Undo takes back the move, then the step; the title stays.
    a.Board.NewStep();
    a.Room->StepDone("New step", false);
    a.Board.Move(a.Numbered(1), 321, 321);
    a.Room->StepDone("Move", false);
    b.Board.SetStepTitle(0, "Setup");
    b.Room->StepDone("Step title", false);
    ASSERT_TRUE(WaitUntil([&] {
        return b.Steps() == 2 && a.Board.StepTitle(0) == "Setup" && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(a.Room->UndoName(), "Move");
    EXPECT_TRUE(a.Room->Undo());
    ASSERT_TRUE(WaitUntil([&] {
        return b.PlaceIn(1, 1) == Where{{100, 100}} && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(a.Board.CurrentStep(), 1) << "undoing a move keeps the step shown";
    EXPECT_EQ(a.Room->UndoName(), "New step");
    EXPECT_TRUE(a.Room->Undo());
    ASSERT_TRUE(WaitUntil([&] {
        return b.Steps() == 1 && a.Steps() == 1 && AllSame({&a, &b});
    })) << Describe({&a, &b});
    EXPECT_EQ(a.Board.StepTitle(0), "Setup");
    EXPECT_EQ(a.Board.CurrentStep(), 0);
    EXPECT_TRUE(a.Room->Redo());
    ASSERT_TRUE(WaitUntil([&] { return b.Steps() == 2 && AllSame({&a, &b}); }));
    EXPECT_EQ(b.PlaceIn(1, 1), (Where{{100, 100}}));
    EXPECT_TRUE(a.Refused.empty() && b.Refused.empty());
}

TEST_F(LiveRoom, MembersAreCountedAndALostConnectionIsTold) {
    Member a, b;
    HostAndJoin(a, {&b});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return a.Room->Members() == 2 && b.Room->Members() == 2; }));
    b.Room.reset();
    ASSERT_TRUE(WaitUntil([&] { return a.Room->Members() == 1; }, 40000));
    Server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return a.Room->CurrentStatus() == live::Status::Lost; }));
}

// Messages a hostile member sends, made by a Node script with the same Yjs.
TEST(LiveHostile, EveryHostileUpdateIsRefusedOnceAndTheBoardStays) {
    ScopedWatchdog watchdog(180);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NODE_PATH", "/usr/share/nodejs");
    node.setProcessEnvironment(environment);
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString script =
        qEnvironmentVariable("KELVORAN_TEST_SOURCE_DIR") + "/tests/live/hostile.cjs";
    node.start("node", {script, folder.path()});
    ASSERT_TRUE(node.waitForStarted(10000))
        << "node is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0);
    const QStringList rows = QDir(folder.path()).entryList({"*.bin"}, QDir::Files, QDir::Name);
    ASSERT_EQ(rows.size(), 52);

    // A board whose map the room never named, so that a hostile name is the only one.
    Member member;
    member.Add(Player(1, 2, 3));
    const std::string before = member.Bytes();
    for (const QString& row : rows) {
        QFile file(folder.filePath(row));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const int refusals = member.Room->Refusals();
        member.Room->Receive(file.readAll());
        EXPECT_EQ(member.Room->Refusals(), refusals + 1) << row.toStdString();
        EXPECT_EQ(member.Bytes(), before) << row.toStdString();
        EXPECT_EQ(member.Board.MapName(), "") << row.toStdString();
    }
    ASSERT_EQ(member.Refused.size(), static_cast<std::size_t>(rows.size()));
    EXPECT_NE(member.Refused.front().find("refused"), std::string::npos);

    // A board of steps that another program wrote as docs/live-board.md says arrives whole.
    Member other;
    QFile good(folder.filePath("board-of-steps.good"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    other.Room->Receive(good.readAll());
    EXPECT_TRUE(other.Refused.empty()) << other.Refused.front();
    ASSERT_EQ(other.Steps(), 2);
    EXPECT_EQ(other.Board.StepTitle(0), "Setup");
    EXPECT_EQ(other.Board.StepTitle(1), "Go");
    EXPECT_EQ(other.Board.CurrentStep(), 0);
    EXPECT_EQ(other.PlaceIn(0, 1), (Where{{100, 50}}));
    EXPECT_EQ(other.PlaceIn(1, 1), (Where{{300, 60}}));
    EXPECT_EQ(board::ViewOfStep(other.Board, 0).Tokens.size(), 2u);
    EXPECT_EQ(board::ViewOfStep(other.Board, 1).Tokens.size(), 1u);
    EXPECT_EQ(board::ViewOfStep(other.Board, 0).Drawings.size(), 0u);
    EXPECT_EQ(board::ViewOfStep(other.Board, 1).Drawings.size(), 1u);
    const std::string saved = other.Bytes();
    EXPECT_EQ(saved.substr(0, 21), std::string("KELVORAN\0"
                                               "1.1\0HARBOUR\0",
                                               21));
    EXPECT_NE(saved.find("STEP"), std::string::npos);

    // A teammate's pointer with a new disc from the palette shows the disc; one with a token no
    // board takes shows the pointer alone, its name cut to what a pointer shows.
    std::vector<live::Pointer> pointers;
    other.Room->OnPointers = [&](const std::vector<live::Pointer>& shown) { pointers = shown; };
    for (const char* name : {"placing-a-disc.presence", "placing-no-token.presence"}) {
        QFile presence(folder.filePath(name));
        ASSERT_TRUE(presence.open(QIODevice::ReadOnly));
        other.Room->Receive(presence.readAll());
    }
    EXPECT_TRUE(other.Refused.empty()) << other.Refused.front();
    ASSERT_EQ(pointers.size(), 2u);
    const auto disc = std::find_if(pointers.begin(), pointers.end(),
                                   [](const live::Pointer& p) { return p.Name == "anna"; });
    ASSERT_NE(disc, pointers.end());
    EXPECT_EQ(QPoint(disc->X, disc->Y), QPoint(120, 80));
    ASSERT_TRUE(disc->Placing.has_value());
    EXPECT_EQ(disc->Placing->Kind, board::TokenKind::Player);
    EXPECT_EQ(disc->Placing->Number, 3);
    EXPECT_EQ(disc->Placing->Background, 255);
    EXPECT_EQ(other.Board.Count(), 2) << "a token dragged from the palette is not on the board yet";
    const live::Pointer& alone = disc == pointers.begin() ? pointers.back() : pointers.front();
    EXPECT_EQ(QPoint(alone.X, alone.Y), QPoint(7, 9));
    EXPECT_FALSE(alone.Placing.has_value());
    EXPECT_EQ(alone.Name, QString(live::kMaxMemberName, u'x'));
    EXPECT_EQ(other.Bytes(), saved);
}

} // namespace
