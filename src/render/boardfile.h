// Tactics files read into a board document: the token each record makes, as far as the record was
// read, and a whole file with its map for a picture without a window. The messages are those the
// window shows for the same file.
#pragma once

#include "base/classes.h"
#include "board/boarddocument.h"
#include "format/zolformat.h"
#include "render/graphics.h"

#include <optional>
#include <vector>

// A board that cannot be drawn, with every message the window would show for it, in order.
class EBoardUnreadable : public Exception {
public:
    explicit EBoardUnreadable(std::vector<AnsiString> messages)
        : Exception(messages.empty() ? AnsiString() : messages.back()),
          Messages(std::move(messages)) {}
    std::vector<AnsiString> Messages;
};

// The token a record makes: the palette's first token of its kind with the record's values
// applied as far as the record was read; a place the record does not give is (x, y). A label's
// text is measured in the label's font. Unknown types make nothing. The id is left for the
// document to give.
std::optional<board::Token> TokenFromRecord(const zol::Record& record, std::int32_t x,
                                            std::int32_t y);

// A label's size for its text, measured from the width it has: the height afresh, the width only
// ever wider.
void MeasureLabelToken(board::Token& label, const TFont& font);

// What a 1.1 file holds after its records, read ahead of them: the texts complete the records'
// tokens as they are made. Refusal is the message for sections that are damaged or of a kind this
// version does not read; the tokens are still made, under the rules for a file cut short.
struct BoardSectionsRead {
    zol::Sections Sections;
    std::optional<AnsiString> Refusal;
    // The text typed for a record, or nullptr.
    const std::string* TextFor(std::int32_t recordIndex) const;
};
BoardSectionsRead ReadBoardSections(std::string_view content, const AnsiString& fileName);

// Gives a token made from a record the text as typed that the record could not hold: a label's
// text, measured again in the label's font, or a hint.
void ApplyTypedText(board::Token& token, const std::string& utf8);

// Reads the tactics file and its map into the document. A board that the window would open only
// in part (a count that is no whole number, a record cut short or missing) is refused here, since
// its picture would not be the board's. Throws EBoardUnreadable.
void ReadBoardFile(const AnsiString& fileName, const std::vector<AnsiString>& mapFolders,
                   board::Document& document);
