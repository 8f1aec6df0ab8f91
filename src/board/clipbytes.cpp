/*
 * Turns a list of tokens and drawings into clipboard bytes and back. ClipBytes writes the magic, a
 * 32-bit token count and one fixed-layout record per token through binaryfields, then appends the
 * tactics-file sections that carry Unicode texts and drawings. ReadClipBytes walks the same layout
 * with a Cursor and bounds every count by the bytes left. It then hands the rest to
 * zol::ReadSections with each token's record type, so a text can only attach to a token that
 * exists. The reader returns nothing unless every byte belongs to the token list or to a whole
 * section.
 */
#include "board/clipbytes.h"

#include "board/boardbytes.h"
#include "format/binaryfields.h"
#include "format/zolformat.h"
#include "format/zolsections.h"

namespace board {

namespace {

// Compared whole, all nine bytes including the last one, so bytes that differ anywhere in it are
// refused at Skip.
constexpr std::string_view kMagic{"KVTOKENS\x01", 9};
// Kind, grenade type, five numbers, the colour and two empty fields.
constexpr std::size_t kSmallestRecord = 1 + 1 + 5 * 4 + 4 + 2 * 8;

// Undoes the unsigned cast in ClipBytes: a stored -5 arrives as 4294967291, keeps its low 32 bits
// and reads as -5 again.
std::int32_t Signed(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The record type a token has in a tactics file, which tells the section reader which tokens may
// carry a text.
std::uint8_t RecordTypeOf(TokenKind kind) {
    switch (kind) {
    case TokenKind::Player:
        return zol::kPlayerRecord;
    case TokenKind::Label:
        return zol::kLabelRecord;
    case TokenKind::Grenade:
        return zol::kGrenadeRecord;
    }
    // 0 is no record type the section reader knows, so HasText refuses a text for such a token.
    return 0;
}

} // namespace

std::string ClipBytes(const std::vector<Token>& tokens, const std::vector<Drawing>& drawings) {
    using namespace binaryfields;
    std::string out(kMagic);
    // The count goes first so the reader can bound it before it reserves any memory.
    PutUnsigned(out, tokens.size(), 4);
    for (const Token& token : tokens) {
        PutUnsigned(out, static_cast<std::uint8_t>(token.Kind), 1);
        PutUnsigned(out, token.GrenadeType, 1);
        for (std::int32_t number : {token.X, token.Y, token.Width, token.Height, token.Number})
            PutUnsigned(out, static_cast<std::uint32_t>(number), 4);
        PutUnsigned(out, static_cast<std::uint32_t>(token.Background), 4);
        PutField(out, token.Text);
        PutField(out, token.Hint);
    }
    // Only tokens with a Unicode text get an entry, indexed by their place in the list. With no
    // texts and no drawings, WriteSections adds nothing.
    zol::Sections sections;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (!tokens[i].Unicode.empty())
            sections.Texts.push_back({static_cast<std::uint32_t>(i), tokens[i].Unicode});
    for (const Drawing& drawing : drawings)
        sections.Drawings.push_back(DrawingRecordOf(drawing));
    out += zol::WriteSections(sections);
    return out;
}

std::optional<ClipContent> ReadClipBytes(std::string_view bytes) {
    if (bytes.size() > kClipMaxBytes)
        return std::nullopt;
    binaryfields::Cursor cursor(bytes);
    std::uint64_t count = 0;
    // Each token needs at least kSmallestRecord (42) bytes. With 100 bytes after the count, a
    // claim of 3 tokens is refused before reserve allocates for them.
    if (!cursor.Skip(kMagic) || !cursor.Unsigned(count, 4) || count > kClipMaxTokens ||
        count > (bytes.size() - cursor.Position()) / kSmallestRecord)
        return std::nullopt;
    std::vector<Token> tokens;
    tokens.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        Token token;
        std::uint64_t kind = 0, grenade = 0, x = 0, y = 0, width = 0, height = 0, number = 0,
                      background = 0;
        // The kind is checked before it is cast to TokenKind, so an unknown byte never becomes
        // one. The two Field reads refuse any length longer than what is left.
        if (!cursor.Unsigned(kind, 1) || kind > static_cast<std::uint64_t>(TokenKind::Grenade) ||
            !cursor.Unsigned(grenade, 1) || !cursor.Unsigned(x, 4) || !cursor.Unsigned(y, 4) ||
            !cursor.Unsigned(width, 4) || !cursor.Unsigned(height, 4) ||
            !cursor.Unsigned(number, 4) || !cursor.Unsigned(background, 4) ||
            !cursor.Field(token.Text) || !cursor.Field(token.Hint))
            return std::nullopt;
        token.Kind = static_cast<TokenKind>(kind);
        token.GrenadeType = static_cast<std::uint8_t>(grenade);
        token.X = Signed(x);
        token.Y = Signed(y);
        token.Width = Signed(width);
        token.Height = Signed(height);
        token.Number = Signed(number);
        token.Background = static_cast<TColor>(background);
        tokens.push_back(std::move(token));
    }
    std::vector<std::uint8_t> types;
    types.reserve(tokens.size());
    for (const Token& token : tokens)
        types.push_back(RecordTypeOf(token.Kind));
    zol::Sections sections;
    // The sections must be whole and must end exactly at the end of the bytes. ReadSections also
    // accepts a step section, but nothing from it is kept here.
    if (zol::ReadSections(bytes.substr(cursor.Position()), types, sections).Stop !=
        zol::SectionStop::Complete)
        return std::nullopt;
    ClipContent content{std::move(tokens), {}};
    for (const zol::UnicodeText& text : sections.Texts)
        content.Tokens.at(text.RecordIndex).Unicode = text.Utf8;
    for (const zol::DrawingRecord& record : sections.Drawings)
        content.Drawings.push_back(DrawingOfRecord(record));
    return content;
}

} // namespace board
