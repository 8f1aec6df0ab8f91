// A tactics file read for its picture alone, without a window: the map it names and its tokens as
// a load places them. The messages are those the window shows for the same file.
#pragma once

#include "base/classes.h"
#include "format/zolformat.h"
#include "render/boardpicture.h"

#include <deque>
#include <memory>
#include <vector>

// A board that cannot be drawn, with every message the window would show for it, in order.
class EBoardUnreadable : public Exception {
public:
    explicit EBoardUnreadable(std::vector<AnsiString> messages)
        : Exception(messages.empty() ? AnsiString() : messages.back()),
          Messages(std::move(messages)) {}
    std::vector<AnsiString> Messages;
};

class BoardDocument {
public:
    BoardDocument();
    BoardDocument(const BoardDocument&) = delete;
    BoardDocument& operator=(const BoardDocument&) = delete;

    AnsiString MapName;
    QImage Map;
    BoardScene Scene;

    // The token a record makes: a copy of the palette's first token of its kind, with the
    // record's values applied as far as the record was read. Unknown types make nothing.
    void AddToken(const zol::Record& record);

private:
    TFont FPlayerFont;
    TFont FLabelFont;
    std::deque<TStringList> FLines;
};

// Reads the tactics file and its map. A board that the window would open only in part (a count
// that is no whole number, a record cut short or missing) is refused here, since its picture
// would not be the board's. Throws EBoardUnreadable.
std::unique_ptr<BoardDocument> ReadBoardDocument(const AnsiString& fileName,
                                                 const std::vector<AnsiString>& mapFolders);
