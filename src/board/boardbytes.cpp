#include "board/boardbytes.h"

#include "format/zolformat.h"

namespace board {

std::string BoardBytes(const Document& document) {
    zol::Writer writer(document.MapName(), document.Count());
    for (int i = 0; i < document.Count(); ++i) {
        const Token& token = document.At(i);
        switch (token.Kind) {
        case TokenKind::Player:
            writer.Player(token.X, token.Y, token.Number, token.Background, token.Hint);
            break;
        case TokenKind::Label:
            writer.Label(token.X, token.Y, token.Text);
            break;
        case TokenKind::Grenade:
            writer.Grenade(token.X, token.Y, token.GrenadeType, token.Hint);
            break;
        }
    }
    return writer.Take();
}

} // namespace board
