// Two main windows in one live room on a real y-websocket server, the first hosting it with the
// server it starts itself: the joiner finds the room's map, shows the host's tokens as controls,
// follows a token the host drags, and both status bars say the room is live.
#include "app/main.h"
#include "board/boardbytes.h"
#include "live/invitation.h"
#include "liveserver.h"
#include "testsupport.h"
#include "watchdog.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(LiveWindow, AJoinedWindowFollowsTheHostsBoard) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    // Teammates on this machine: the invitation names loopback.
    QSettings().setValue("Live/Address", "127.0.0.1");
    MainWindowFixture host;
    ASSERT_TRUE(host->LoadMap(host.Folder().AddMap("dust.bmp", 300, 200)));
    TCSPlayer* player = PlaceToken(host.Form(), host->CSPlayer1, 100, 120, [](board::Token&) {});
    PlaceToken(host.Form(), host->CSGrenade2, 150, 130, [](board::Token& t) { t.Hint = "smoke"; });
    const QString invitation = host->HostLive();
    ASSERT_TRUE(invitation.startsWith("kelvoran:ws://127.0.0.1:")) << invitation.toStdString();
    ASSERT_TRUE(live::ParseInvitation(invitation));

    MainWindowFixture joiner;
    joiner.Folder().AddMap("dust.bmp", 300, 200);
    ASSERT_TRUE(joiner->JoinLive(invitation));
    ASSERT_TRUE(WaitUntil([&] {
        return joiner->FItems->Count() == 2 && joiner->DocumentBytes() == host->DocumentBytes();
    })) << joiner->FItems->Count();
    EXPECT_EQ(joiner->MapName(), "dust");
    EXPECT_FALSE(joiner->MainImage->Picture()->Bitmap() == nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return host.Panel(3) == "Live: 2 in room" && joiner.Panel(3) == "Live: 2 in room";
    })) << host.Panel(3)
        << " / " << joiner.Panel(3);

    // The host drags; the joiner's control lands where the host's did.
    for (int step = 1; step <= 20; ++step)
        host->MoveToken(player, 100 + step, 120 + step);
    TTokenControl* followed = joiner->ControlOf(joiner->Document().At(0).Id);
    ASSERT_TRUE(followed);
    ASSERT_TRUE(WaitUntil([&] {
        return followed->Left() == player->Left() && followed->Top() == player->Top();
    })) << followed->Left()
        << "," << followed->Top() << " against " << player->Left() << "," << player->Top();
    EXPECT_EQ(joiner->DocumentBytes(), host->DocumentBytes());
    // The joiner's own change comes back to the host.
    joiner->Document().SetHintOf(joiner->Document().At(0).Id, "entry");
    ASSERT_TRUE(WaitUntil([&] { return host->Document().At(0).Hint == "entry"; }));
    EXPECT_TRUE(host.Script().Boxes.empty());
    EXPECT_TRUE(joiner.Script().Boxes.empty());
    QSettings().remove("Live/Address");
}

TEST(LiveWindow, ANonInvitationIsRefusedWithAMessage) {
    MainWindowFixture window;
    EXPECT_FALSE(window->JoinLive("kelvoran:ws://127.0.0.1:1/short"));
    ASSERT_EQ(window.Script().Texts().size(), 1u);
    EXPECT_EQ(window.Script().Texts()[0],
              "Not an invitation to a live board - kelvoran:ws://127.0.0.1:1/short");
    EXPECT_FALSE(window->FLive);
    EXPECT_EQ(window->StatusBar->PanelCount(), 3);
}

} // namespace
