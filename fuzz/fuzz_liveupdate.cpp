// Feeds any bytes to a live room as one message from its server (live::Room::Receive, where the
// socket hands over what arrives), with the real Yjs underneath. One room lives through the whole
// run, so later inputs meet what earlier ones left. Besides the sanitizers it checks that
// - nothing is thrown out of the room: damaged or hostile bytes are refused and counted;
// - the board only ever holds what a tactics file holds: saved, it reads back completely, with
//   as many records as tokens (of every step) and as many drawings, and no more tokens, drawings
//   or steps than a room takes.
#include "board/boardbytes.h"
#include "board/boarddocument.h"
#include "format/zolformat.h"
#include "fuzzcheck.h"
#include "live/room.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Member {
    Member() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_liveupdate";
        static char* argv[] = {name, nullptr};
        Application = std::make_unique<QGuiApplication>(argc, argv);
        Room = std::make_unique<live::Room>(Board);
        Room->OnRefused = [](const std::string&) {};
    }
    std::unique_ptr<QGuiApplication> Application;
    board::Document Board;
    std::unique_ptr<live::Room> Room;
};

} // namespace

// The script engine keeps its objects in memory of its own, which the leak checker does not look
// through: everything the engine holds would be reported as lost after each input.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept to the end of the process: Qt's own cleanup at exit must not meet a live engine.
    static Member& member = *new Member;
    member.Room->Receive(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    const std::string after = board::BoardBytes(member.Board);
    FUZZ_CHECK(member.Board.Count() <= live::kMaxTokens);
    FUZZ_CHECK(member.Board.DrawingCount() <= live::kMaxDrawings);
    const zol::ScanResult scan = zol::Scan(after);
    FUZZ_CHECK(scan.Stop == zol::ScanStop::Complete);
    // A board of several steps saves every token of every step.
    const board::StepTable* steps = member.Board.Backstage();
    const std::size_t tokens =
        steps ? steps->List.size() : static_cast<std::size_t>(member.Board.Count());
    FUZZ_CHECK(scan.Records.size() == tokens);
    FUZZ_CHECK(member.Board.StepCount() <= live::kMaxSteps);
    FUZZ_CHECK(scan.Position == after.size());
    return 0;
}
