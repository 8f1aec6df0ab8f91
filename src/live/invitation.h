// An invitation to a live room: the room server's websocket address and the room's name, written
// as one line to copy, "kelvoran:ws://host:port/room". The name is 128 random bits: whoever has
// the invitation is in the room, and nobody guesses one.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace live {

struct Invitation {
    QUrl Server;
    QString Room;
};

inline constexpr char kInvitationScheme[] = "kelvoran:";

// A fresh room name: 128 bits from the system's random source, as 32 hex digits.
QString NewRoomName();

QString InvitationText(const Invitation& invitation);

// Takes the line as InvitationText writes it, or the websocket address alone. Empty for anything
// else: another scheme, no room, or a room name shorter than 128 bits.
std::optional<Invitation> ParseInvitation(const QString& text);

} // namespace live
