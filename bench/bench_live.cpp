// A move as the live room sends it: the board's operation, mirrored into the room engine's Yjs
// document as one transaction, held against the same operation on a board that is not shared (the
// floor). The room is not connected, so the time is the engine's alone; the ratio and the time per
// edit are printed at the end.
#include "board/boarddocument.h"
#include "live/room.h"
#include "ratioreporter.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

namespace {

board::TokenId Place(board::Document& document) {
    board::Token token;
    token.Id = document.NewId();
    token.Kind = board::TokenKind::Player;
    token.Width = token.Height = 20;
    return document.Add(token).Value.Id;
}

void PlainMove(benchmark::State& state) {
    board::Document document;
    const board::TokenId id = Place(document);
    std::int32_t x = 0;
    for (auto _ : state)
        ++x;
    document.Move(id, x, x);
}
BENCHMARK(PlainMove);

void RoomMove(benchmark::State& state) {
    board::Document document;
    live::Room room(document);
    const board::TokenId id = Place(document);
    std::int32_t x = 0;
    for (auto _ : state) {
        ++x;
        document.Move(id, x, x);
        // Every move reaches the engine, as a drop does.
        room.FlushMoves();
    }
}
BENCHMARK(RoomMove);

// A board of ten steps and fifty tokens, shared: a move in a step, and a step change, which puts
// every token's places into the room (Yjs writes only what differs).
struct StepsBoard {
    board::Document Document;
    live::Room Room{Document};
    board::TokenId First{};
    StepsBoard() {
        for (int i = 0; i < 50; ++i) {
            const board::TokenId id = Place(Document);
            if (i == 0)
                First = id;
        }
        for (int i = 1; i < 10; ++i)
            Document.NewStep();
    }
};

void RoomStepsMove(benchmark::State& state) {
    StepsBoard board;
    std::int32_t x = 0;
    for (auto _ : state) {
        ++x;
        board.Document.Move(board.First, x, x);
        board.Room.FlushMoves();
    }
}
BENCHMARK(RoomStepsMove);

void RoomStepsChange(benchmark::State& state) {
    StepsBoard board;
    int title = 0;
    for (auto _ : state)
        board.Document.SetStepTitle(3, std::to_string(++title % 2));
}
BENCHMARK(RoomStepsChange);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto room = reporter.Times.find("RoomMove");
    const auto plain = reporter.Times.find("PlainMove");
    if (room != reporter.Times.end() && plain != reporter.Times.end() && plain->second > 0)
        std::printf("room move / plain move = %.0f (%.1f us per edit in the room engine)\n",
                    room->second / plain->second, room->second / 1000.0);
    for (const char* name : {"RoomStepsMove", "RoomStepsChange"})
        if (const auto steps = reporter.Times.find(name); steps != reporter.Times.end())
            std::printf("%s: %.1f us per edit on a board of 10 steps and 50 tokens\n", name,
                        steps->second / 1000.0);
    benchmark::Shutdown();
    return 0;
}
