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
    benchmark::Shutdown();
    return 0;
}
