/*
 * Makes room names and converts an invitation to its one-line text and back; ParseInvitation
 * accepts the text InvitationText writes, with or without the scheme prefix.
 */
#include "live/invitation.h"

#include <QRandomGenerator>

namespace live {

namespace {

constexpr qsizetype kRoomNameDigits = 32;

bool IsRoomName(const QString& name) {
    // At least 32 hex digits, which is 128 bits, and at most 128 characters; only digits and
    // lowercase a to f pass.
    if (name.size() < kRoomNameDigits || name.size() > 128)
        return false;
    for (const QChar c : name)
        if (!c.isDigit() && !(c >= u'a' && c <= u'f'))
            return false;
    return true;
}

} // namespace

QString NewRoomName() {
    QString name;
    // Each 64-bit value is zero-padded to 16 hex digits, so 0xff becomes "00000000000000ff"; two
    // of them always give 32.
    for (int i = 0; i < 2; ++i)
        name +=
            QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return name;
}

QString InvitationText(const Invitation& invitation) {
    return QLatin1String(kInvitationScheme) + invitation.Server.toString(QUrl::StripTrailingSlash) +
           u'/' + invitation.Room;
}

std::optional<Invitation> ParseInvitation(const QString& text) {
    QString address = text.trimmed();
    // The sizeof counts the terminating NUL, hence the minus one.
    if (address.startsWith(QLatin1String(kInvitationScheme)))
        address.remove(0, static_cast<qsizetype>(sizeof(kInvitationScheme) - 1));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"ws" && url.scheme() != u"wss") ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    Invitation invitation;
    invitation.Room = path.mid(slash + 1);
    if (!IsRoomName(invitation.Room))
        return std::nullopt;
    invitation.Server = url;
    invitation.Server.setPath(path.left(slash));
    return invitation;
}

} // namespace live
