/*
 * Keeps a board document and a live room in step, through a bundled script engine that holds the
 * room and reaches the server over a WebSocket. Each change made on the board reaches Impl as an
 * observer notification and becomes a call on the engine's "room" object, under a random 16-digit
 * room key that ByKey and KeyOf tie to the board's ids. A message from the server goes to
 * "received". Pull then reads back the keys that changed, checks every step, token and drawing
 * against what a tactics file holds, caches it, and puts it on the board with Remote set so that
 * nothing is echoed back. A board of one step is mirrored item by item; a board of several steps
 * is rebuilt whole and applied as one step change. Drags and pointer updates are held back by
 * timers so that at most one goes out per move interval.
 */
#include "live/room.h"

#include "board/boardbytes.h"
#include "format/zolformat.h"
#include "format/zolsections.h"
#include "io/mapname.h"
#include "live/roomengine.h"
#include "live/roomhost.h"
#include "render/boardfile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace live {

namespace {

// The engine's shims for what a browser has and the script engine lacks: random numbers from the
// system's source, a BigInt that no board ever needs (Yjs only names it), the name of the global
// object, and a UTF-8 decoder.
constexpr char kPrelude[] = R"(
var globalThis = this
globalThis.crypto = {
  getRandomValues (array) {
    const bytes = new Uint8Array(host.randomBytes(array.byteLength))
    new Uint8Array(array.buffer, array.byteOffset, array.byteLength).set(bytes)
    return array
  }
}
if (typeof BigInt === 'undefined') {
  globalThis.BigInt = function () { throw new TypeError('BigInt is not available') }
}
if (typeof TextDecoder === 'undefined') {
  // This engine's Function.prototype.apply passes no elements of a typed array, and the library's
  // own decoding of a string over a hundred bytes goes through it: every label that long was
  // refused. The same decoding here, a byte at a time; damaged UTF-8 still throws.
  globalThis.TextDecoder = function () {}
  globalThis.TextDecoder.prototype.decode = function (bytes) {
    let binary = ''
    for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i])
    return decodeURIComponent(escape(binary))
  }
}
)";

// A token's room key: 64 random bits, so members never pick the same one.
std::string NewKey() {
    // The system generator is used, not a seeded one, so that two members who start at the same
    // moment draw unrelated keys.
    const quint64 bits = QRandomGenerator::system()->generate64();
    // Base 16 gives lowercase digits, padded on the left to 16, which is the exact shape IsKey
    // accepts: bits 0xabc give "0000000000000abc".
    return QString::number(bits, 16).rightJustified(16, u'0').toStdString();
}

// Texts travel as one character per byte, so every byte of a label survives.
QString TextToRoom(const std::string& text) {
    // Each byte becomes one UTF-16 unit from 0 to 0xFF, and Text() turns it back with toLatin1 and
    // refuses anything above 0xFF, so a label's bytes go out and come back unchanged whatever
    // their encoding.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The inverse of the check in TokenFromState; a kind outside the switch yields 0.
std::uint8_t RecordType(board::TokenKind kind) {
    switch (kind) {
    case board::TokenKind::Player:
        return zol::kPlayerRecord;
    case board::TokenKind::Label:
        return zol::kLabelRecord;
    case board::TokenKind::Grenade:
        return zol::kGrenadeRecord;
    }
    return 0;
}

// A token's place in the item list or the stacking order: its sort key, then its room key.
struct Place {
    // Sort keys are doubles so that Between can always make a new key strictly between two others.
    double Order = 0;
    std::string Key;
    bool operator<(const Place& other) const {
        // The key breaks ties, so two members who picked the same sort key still see one order:
        // {1.5, "b"} comes before {1.5, "c"} on every board.
        return Order != other.Order ? Order < other.Order : Key < other.Key;
    }
};

// Where a token stands in the steps that show it, by the steps' room keys.
using Places = std::map<std::string, std::pair<std::int32_t, std::int32_t>>;

// A token as it arrived, checked.
struct Arrived {
    std::string Key;
    // Gone means the room holds null for the key. Value is empty both when gone and when refused,
    // and only a refusal fills Why.
    bool Gone = false;
    std::optional<board::Token> Value;
    // One entry per step field the token carries, keyed by the step's room key without its "@".
    Places At;
    // The token's sort keys in the item list and in the stacking order, read from its "l" and "s"
    // fields.
    double List = 0;
    double Stack = 0;
    std::string Why;
};

// A step as it arrived, checked.
struct RoomStep {
    // The step's sort key, which orders the steps in MirrorSteps; the title is stored as UTF-8
    // bytes.
    double Order = 0;
    std::string Title;
};

// A token or drawing field that may name a step: a room key as NewKey makes them.
bool IsKey(const QString& key) {
    // Only the exact form NewKey makes passes: 16 digits 0 to 9 or lowercase a to f. kFirstStep,
    // 16 zeros, passes as well, and an uppercase digit does not.
    if (key.size() != 16)
        return false;
    for (const QChar c : key)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// The step of a board of one step: every member names it alike, so that members who make it at
// once (a joiner that places a token before the room arrives) make one step.
constexpr char kFirstStep[] = "0000000000000000";

// A field of a step has "@" and the step's key as its name.
QString StepField(const std::string& stepKey) {
    // The "@" keeps step fields apart from the one-letter fields a token or drawing has: key
    // "00000000000000ab" gives the field "@00000000000000ab".
    return QLatin1Char('@') + QString::fromStdString(stepKey);
}

// Fields of steps a token or drawing may carry: every step of the room and as many left behind by
// steps deleted while another member moved a token in them.
constexpr std::size_t kMaxStepFields = 2 * static_cast<std::size_t>(kMaxRoomSteps);

// Marks content from the room that no file holds, as opposed to a failure of the engine. The Check
// and Pull functions catch it to record a reason and go on with the next item; any other exception
// reaches Guard.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

// A whole number that a tactics file can hold: a signed 32-bit integer.
std::int32_t WholeNumber(const QJSValue& value, const std::string& what) {
    // No coercion: a string "3" is refused, not read as 3.
    if (!value.isNumber())
        throw ERefused(what + " is not a number");
    const double number = value.toNumber();
    // 3.0 passes; 3.5, NaN, Infinity and 2147483648 are refused. The casts below are exact only
    // because of this check.
    if (!std::isfinite(number) || number != std::floor(number) ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw ERefused(what + " lies beyond what a file holds");
    return static_cast<std::int32_t>(number);
}

std::string FieldName(const char* owner, const char* field) {
    // Builds the name used in refusal messages, e.g. ("a drawing", "w") gives: a drawing's "w".
    return std::string(owner) + "'s \"" + field + "\"";
}

// The owner defaults to a token because most fields read through here are a token's.
std::int32_t Whole(const QJSValue& state, const char* field, const char* owner = "a token") {
    return WholeNumber(state.property(QString::fromLatin1(field)), FieldName(owner, field));
}

// A whole number within the range a file's field of that kind holds.
std::int32_t Within(const QJSValue& state, const char* field, std::int32_t low, std::int32_t high) {
    // The value must first be a whole 32-bit number, then lie in [low, high]: a colour of
    // 0x01000000 fails the 0x00FFFFFF bound, and a width of -1 fails the lower bound.
    const std::int32_t number = Whole(state, field, "a drawing");
    if (number < low || number > high)
        throw ERefused(FieldName("a drawing", field) + " lies beyond what a file holds");
    return number;
}

// Sort keys may be fractional, unlike places, because Between splits them in halves; only NaN and
// the infinities are refused, since Place comparisons need a total order.
double Order(const QJSValue& state, const char* field, const char* owner = "a token") {
    const QJSValue value = state.property(QString::fromLatin1(field));
    if (!value.isNumber() || !std::isfinite(value.toNumber()))
        throw ERefused(FieldName(owner, field) + " is not a place");
    return value.toNumber();
}

// A text as typed travels as it is, in any characters a file's typed texts hold; none is none.
std::string TypedText(const QJSValue& state) {
    const QJSValue value = state.property(QStringLiteral("u"));
    // Missing is allowed here, unlike the other text fields, and reads as no typed text.
    if (value.isUndefined())
        return {};
    if (!value.isString())
        throw ERefused("a token's \"u\" is not a text");
    const QString text = value.toString();
    // A UTF-16 unit encodes to at most 3 UTF-8 bytes, so text within a third of the file size also
    // stays within it once encoded; the check is made before encoding.
    if (text.size() > zol::kMaxFileSize / 3)
        throw ERefused("a token's \"u\" is longer than a file holds");
    const QByteArray utf8 = text.toUtf8();
    // isValidUtf16 refuses lone surrogates, which toUtf8 would otherwise replace silently; the
    // UTF-8 check is the file format's own.
    if (!text.isValidUtf16() || !zol::ValidUtf8Text(std::string_view(
                                    utf8.constData(), static_cast<std::size_t>(utf8.size()))))
        throw ERefused("a token's \"u\" holds a character no file holds");
    return utf8.toStdString();
}

// A text field as the file stores it: bytes up to a NUL, which ends a field in the file.
std::string Text(const QJSValue& state, const char* field) {
    const QJSValue value = state.property(QString::fromLatin1(field));
    // Required, so a missing field is refused here rather than read as empty.
    if (!value.isString())
        throw ERefused(std::string("a token's \"") + field + "\" is not a text");
    const QString text = value.toString();
    if (text.size() > zol::kMaxFileSize)
        throw ERefused(std::string("a token's \"") + field + "\" is longer than a file holds");
    // Every unit must fit one byte and must not be NUL, since NUL ends a field in the file; so
    // toLatin1 below loses nothing.
    for (const QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            throw ERefused(std::string("a token's \"") + field +
                           "\" holds a character no file holds");
    return text.toLatin1().toStdString();
}

// Visits the fields of steps ("@" and a step's key) of a token's or drawing's state.
template <class Visit>
void ForEachStepField(const QJSValue& state, const char* owner, Visit visit) {
    // Walks the object's own fields in the engine's order; fields not starting with "@" are
    // skipped, as they are the item's ordinary fields.
    QJSValueIterator field(state);
    std::size_t count = 0;
    while (field.hasNext()) {
        field.next();
        const QString name = field.name();
        if (!name.startsWith(u'@'))
            continue;
        // One field naming a key that NewKey could not make refuses the whole item, not just that
        // field; the name is cut to 40 characters in the message.
        if (!IsKey(name.mid(1)))
            throw ERefused(std::string(owner) + "'s field \"" + name.left(40).toStdString() +
                           "\" names no step");
        // Counts step fields only, so an item with more than kMaxStepFields of them is refused
        // before it is all read.
        if (++count > kMaxStepFields)
            throw ERefused(std::string(owner) + " with more steps than a board has");
        visit(name.mid(1).toStdString(), field.value());
    }
}

// A token's places in steps: [x, y], whole numbers as the file's places are.
Places PlacesFrom(const QJSValue& state) {
    Places places;
    ForEachStepField(state, "a token", [&](const std::string& step, const QJSValue& place) {
        // The place must be an array of exactly two elements: [10, -4] gives (10, -4), while [10]
        // and [1, 2, 3] are refused.
        if (!place.isArray() || place.property(QStringLiteral("length")).toNumber() != 2)
            throw ERefused("a token's place in a step is not a place");
        places[step] = {WholeNumber(place.property(0), "a token's place in a step"),
                        WholeNumber(place.property(1), "a token's place in a step")};
    });
    return places;
}

// The steps that show a drawing: their fields are true.
std::set<std::string> ShownFrom(const QJSValue& state) {
    std::set<std::string> shown;
    ForEachStepField(state, "a drawing", [&](const std::string& step, const QJSValue& value) {
        // A field holding false or null is refused rather than read as hidden, so only true shows
        // a drawing in a step.
        if (!value.isBool() || !value.toBool())
            throw ERefused("a drawing's step is not shown as true");
        shown.insert(step);
    });
    return shown;
}

// A step's fields: its place in the sequence and its title, as a file's STEP section holds it.
RoomStep StepFromState(const QJSValue& state) {
    if (!state.isObject() || state.hasProperty(QStringLiteral("bad")))
        throw ERefused("a step that is not a map of fields");
    // Order must be finite, like any sort key, and is read before the title.
    RoomStep step;
    step.Order = Order(state, "o", "a step");
    const QJSValue title = state.property(QStringLiteral("t"));
    if (!title.isString())
        throw ERefused("a step's \"t\" is not a text");
    const QString text = title.toString();
    // A first bound on UTF-16 length, made before encoding; the byte length is checked again
    // after, since 100 units of "é" encode to 200 bytes.
    if (text.size() > static_cast<qsizetype>(zol::kMaxStepTitleBytes))
        throw ERefused("a step's title is longer than a file holds");
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!text.isValidUtf16() || bytes.size() > zol::kMaxStepTitleBytes ||
        !zol::ValidUtf8Text(bytes) ||
        bytes.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw ERefused("a step's title that no file holds");
    step.Title = utf8.toStdString();
    return step;
}

// The token a room's fields make, through the very record the file reader makes tokens from. Its
// place is that of the step shown, put there by the caller.
board::Token TokenFromState(const QJSValue& state, double& list, double& stack) {
    if (!state.isObject() || state.hasProperty(QStringLiteral("bad")))
        throw ERefused("a token that is not a map of fields");
    // The kind is checked before the narrowing cast, so a value such as 257 cannot wrap into a
    // valid record type.
    const std::int32_t type = Whole(state, "k");
    if (type != zol::kPlayerRecord && type != zol::kLabelRecord && type != zol::kGrenadeRecord)
        throw ERefused("a token of an unknown kind");
    zol::Record record;
    record.Type = static_cast<std::uint8_t>(type);
    // The record gets the field count the reader would expect for its type; X and Y are "0"
    // because places come from the step fields.
    record.FieldCount = static_cast<std::uint8_t>(zol::Record::FieldsFor(record.Type));
    record.Fields[zol::kFieldX] = "0";
    record.Fields[zol::kFieldY] = "0";
    // The fields each kind carries: a player's number, background and hint, a label's text, a
    // grenade's type and hint. Numbers go in as decimal text, as the reader parses them from the
    // file.
    switch (record.Type) {
    case zol::kPlayerRecord:
        record.Fields[zol::kPlayerNumber] = std::to_string(Whole(state, "n"));
        record.Fields[zol::kPlayerBackground] = std::to_string(Whole(state, "c"));
        record.Fields[zol::kPlayerHint] = Text(state, "h");
        break;
    case zol::kLabelRecord:
        record.Fields[zol::kLabelText] = Text(state, "t");
        break;
    default:
        record.Fields[zol::kGrenadeType] = std::to_string(Whole(state, "g"));
        record.Fields[zol::kGrenadeHint] = Text(state, "h");
        break;
    }
    // Sort keys are read here, into the caller's variables, so that one pass over the state fills
    // both the token and its orders.
    list = Order(state, "l");
    stack = Order(state, "s");
    const std::string typed = TypedText(state);
    // The record goes through the same builder the file reader uses, so a token that no file could
    // make is refused here too.
    std::optional<board::Token> token = TokenFromRecord(record, 0, 0);
    if (!token)
        throw ERefused("a token of an unknown kind");
    // As the file reader completes a record with its typed text.
    if (!typed.empty())
        ApplyTypedText(*token, typed);
    return *token;
}

// The drawing a room's fields make, within the limits a file's drawings keep.
board::Drawing DrawingFromState(const QJSValue& state, double& list) {
    if (!state.isObject() || state.hasProperty(QStringLiteral("bad")))
        throw ERefused("a drawing that is not a map of fields");
    // Every style field is held to one byte, and the colour to 24 bits, before the cast into the
    // record.
    zol::DrawingRecord record;
    record.Tool = static_cast<zol::DrawingTool>(Within(state, "o", 0, 0xFF));
    record.Color = static_cast<std::uint32_t>(Within(state, "c", 0, 0x00FFFFFF));
    record.Width = static_cast<std::uint8_t>(Within(state, "w", 0, 0xFF));
    record.Dash = static_cast<zol::DrawingDash>(Within(state, "d", 0, 0xFF));
    record.End = static_cast<zol::DrawingEnd>(Within(state, "e", 0, 0xFF));
    const QJSValue points = state.property(QStringLiteral("p"));
    if (!points.isArray())
        throw ERefused("a drawing's \"p\" is not a list of points");
    // The length is read as a double: NaN fails !(length >= 0), Infinity fails the bound, and 7 or
    // 7.5 fail the even check. A length of 8 gives 4 points.
    const double length = points.property(QStringLiteral("length")).toNumber();
    if (!(length >= 0) || length > 2.0 * kMaxDrawingPoints || std::fmod(length, 2) != 0)
        throw ERefused("a drawing's \"p\" holds more points than a drawing has");
    record.Points.resize(static_cast<std::size_t>(length / 2));
    for (std::size_t i = 0; i < record.Points.size(); ++i) {
        // Points arrive flattened as x0, y0, x1, y1, …, the shape DrawingStateOf writes.
        record.Points[i].X =
            WholeNumber(points.property(static_cast<quint32>(2 * i)), "a drawing's point");
        record.Points[i].Y =
            WholeNumber(points.property(static_cast<quint32>(2 * i + 1)), "a drawing's point");
    }
    // The file's own check of the whole record, after each field has passed its own range.
    if (!zol::ValidDrawingRecord(record))
        throw ERefused("a drawing that no file holds");
    // The list key is read last, so it is only set once the drawing has passed its checks.
    list = Order(state, "l", "a drawing");
    return board::DrawingOfRecord(record);
}

// Where a sort key goes between two neighbours' keys.
double Between(std::optional<double> before, std::optional<double> after) {
    // Examples: between 1 and 2 gives 1.5; after 3.7 only gives 4; before 3.2 only gives 2; with
    // no neighbour, 0. A key at either end is rounded to a whole number, so keys added one after
    // another at the end stay whole.
    if (before && after)
        return *before + (*after - *before) / 2;
    if (before)
        return std::floor(*before) + 1;
    if (after)
        return std::floor(*after) - 1;
    return 0;
}

// A drawing as it arrived, checked.
struct ArrivedDrawing {
    std::string Key;
    bool Gone = false;
    std::optional<board::Drawing> Value;
    std::set<std::string> Shown;
    double List = 0;
    std::string Why;
};

// New sort keys for items in a new order, from the keys they had (none for new items): the
// longest run of items whose keys still rise keeps them, the others take keys between their
// neighbours', so that a member who changed one place in the order changes one key.
std::vector<double> Rekey(const std::vector<std::optional<double>>& old) {
    // New items (nullopt) are never kept, so every one of them takes a key between its neighbours.
    const std::size_t n = old.size();
    // The longest rising run, by patience sorting.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(n, n);
    // Patience sorting: tails[k] is the index of the smallest last key of a rising run of length
    // k+1, and previous links each item to the one before it in its run. lower_bound makes the run
    // strictly rising, so two equal keys are not both kept.
    for (std::size_t i = 0; i < n; ++i) {
        if (!old[i])
            continue;
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), *old[i],
                             [&](std::size_t index, double value) { return *old[index] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(n, false);
    // Walks back from the end of the longest run; with no old keys at all, i starts at n and
    // nothing is kept. Example: old [1, none, 3, 2, 5] keeps 1, 2 and 5.
    for (std::size_t i = tails.empty() ? n : tails.back(); i < n; i = previous[i])
        kept[i] = true;
    // next[i] is the nearest kept key at or after i; next[n] is empty, for items after the last
    // kept one.
    std::vector<std::optional<double>> next(n + 1);
    for (std::size_t i = n; i-- > 0;)
        next[i] = kept[i] ? old[i] : next[i + 1];
    std::vector<double> keys(n);
    std::optional<double> before;
    for (std::size_t i = 0; i < n; ++i) {
        // Continuing the example: keys become [1, 1.5, 1.75, 2, 5]. The item with no key goes
        // between 1 and 2, and the one that was 3 goes between 1.5 and 2.
        keys[i] = kept[i] ? *old[i] : Between(before, next[i + 1]);
        before = keys[i];
    }
    return keys;
}

// Whether two boards of steps are the same for a member: tokens backstage keep any place of their
// own, which no step shows.
bool SameSteps(board::StepTable a, board::StepTable b) {
    // Both tables are taken by value, so zeroing every token's own X and Y does not touch the
    // caller's; only the places held per step are compared.
    for (board::StepTable* table : {&a, &b})
        for (auto& [id, token] : table->Tokens)
            token.X = token.Y = 0;
    return a == b;
}

// The tokens of the step shown that moved from one board of steps to the other, when nothing else
// changed.
std::optional<std::vector<std::pair<board::TokenId, board::StepPlace>>>
MovesOnly(const board::StepTable& from, const board::StepTable& to) {
    // The only case treated as moves: the same step shown and the same tokens in the same list
    // order.
    if (from.Current != to.Current || from.List != to.List)
        return std::nullopt;
    const auto step = static_cast<std::size_t>(to.Current);
    std::vector<std::pair<board::TokenId, board::StepPlace>> moves;
    board::StepTable a = from;
    board::StepTable b = to;
    // For each token, its place in the shown step is compared, a change is recorded, and that
    // place is then blanked in both copies, with Shown kept. SameSteps afterwards fails on any
    // difference outside the shown step's places.
    for (const board::TokenId id : to.List) {
        board::StepPlace& was = a.Places.at(id).at(step);
        board::StepPlace& is = b.Places.at(id).at(step);
        // A token that appears in or leaves the shown step is not a move.
        if (was.Shown != is.Shown)
            return std::nullopt;
        if (was != is)
            moves.push_back({id, is});
        was = is = {0, 0, is.Shown};
    }
    if (!SameSteps(std::move(a), std::move(b)))
        return std::nullopt;
    return moves;
}

} // namespace

class Room::Impl : private board::Observer {
public:
    // The callbacks let the script engine drive Qt: timers, the socket, the connection status and
    // the member count all reach Qt through Host.
    Impl(Room& room, board::Document& document) : R(room), D(document) {
        Host.MaxStructs = kMaxStructs;
        Host.MaxSteps = kMaxRoomSteps;
        // Handed to the engine as the longest wait between reconnection attempts.
        Host.MaxBackoffMs = 2500;
        Host.OnTimerStart = [this](int id, int ms, bool repeat) { TimerStart(id, ms, repeat); };
        Host.OnTimerStop = [this](int id) { TimerStop(id); };
        Host.OnSocketOpen = [this](const QString& url) { SocketOpen(url); };
        Host.OnSocketSend = [this](const QByteArray& data) {
            if (Socket)
                Socket->sendBinaryMessage(data);
        };
        Host.OnSocketClose = [this] { SocketDrop(); };
        Host.OnStatus = [this](const QString& status) { StatusChanged(status); };
        Host.OnMembers = [this](int count) {
            R.FMembers = count;
            if (R.OnStatus)
                R.OnStatus();
        };
        // The script compiler's remarks on the bundled libraries' style are no news to a user.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.compiler.warning=false"));
        // Host is a member of Impl, so the engine must not take it over and delete it.
        QJSEngine::setObjectOwnership(&Host, QJSEngine::CppOwnership);
        Js.installExtensions(QJSEngine::ConsoleExtension);
        // Host is set as the global "host" before the prelude runs, because the prelude's
        // getRandomValues calls host.randomBytes.
        Js.globalObject().setProperty(QStringLiteral("host"), Js.newQObject(&Host));
        // The prelude runs before the engine script, so that the library finds crypto, BigInt and
        // TextDecoder when it loads.
        Evaluate(QString::fromLatin1(kPrelude), QStringLiteral("prelude.js"));
        Evaluate(
            QString::fromUtf8(kRoomEngineScript, static_cast<qsizetype>(kRoomEngineScriptSize)),
            QStringLiteral("roomengine.js"));
        // The engine script leaves its API on the global "room"; every Call goes through this
        // object.
        Api = Js.globalObject().property(QStringLiteral("room"));
        if (!Api.isObject())
            throw ELiveEngine("The live room engine did not start");
        MoveTimer.setSingleShot(true);
        // Each timeout but RevealTimer's goes through Guard, since it runs from Qt's event loop;
        // RevealWaitingSteps guards itself.
        QObject::connect(&MoveTimer, &QTimer::timeout, [this] { Guard([&] { FlushMoves(); }); });
        PointerTimer.setSingleShot(true);
        QObject::connect(&PointerTimer, &QTimer::timeout,
                         [this] { Guard([&] { FlushPointer(); }); });
        RevealTimer.setSingleShot(true);
        QObject::connect(&RevealTimer, &QTimer::timeout, [this] { RevealWaitingSteps(); });
        PictureTimer.setSingleShot(true);
        QObject::connect(&PictureTimer, &QTimer::timeout,
                         [this] { Guard([&] { SharePicture(); }); });
        // The document's notifications start only once the engine and its API are ready.
        D.AddObserver(this);
    }

    ~Impl() override {
        // The observer goes first, so that no board change reaches an engine being torn down.
        D.RemoveObserver(this);
        try {
            // An engine failure while closing is swallowed, because a destructor must not throw.
            Call("destroy");
        } catch (const std::exception&) {
        }
        // The socket and every timer are stopped here, so that no Qt signal calls into an Impl
        // being destroyed.
        SocketDrop();
        for (auto& timer : Timers)
            timer.second->stop();
    }

    void Connect(const QUrl& server, const QString& room, const QString& name) {
        // The server's URL goes without a trailing slash.
        Call("connect", {server.toString(QUrl::StripTrailingSlash), room, name});
    }

    // Puts into the room every token that is not there yet: those placed before the room was
    // made, or while it did not follow the board.
    void Publish() {
        // Remembered, so that SyncMapName sends the map name again only when it changes.
        PublishedMap = D.MapName();
        // A board of several steps goes to the room whole through SyncSteps; the publish call then
        // carries no tokens or drawings of its own.
        if (D.Backstage()) {
            SyncSteps(nullptr);
            Call("publish", {TextToRoom(PublishedMap), Js.newArray(), Js.newArray()});
            Call("forgetUndo");
            return;
        }
        EnsureStepKey();
        QJSValue entries = Js.newArray();
        quint32 count = 0;
        // Only tokens without a room key go. Their list key is their index and their stack key is
        // their stack index, so keys 0, 1, 2, … repeat the board's own order.
        for (int i = 0; i < D.Count(); ++i) {
            const board::Token& token = D.At(i);
            if (KeyOfId(token.Id))
                continue;
            const std::string key = NewKey();
            const Entry entry{token.Id, double(i), double(D.StackIndexOf(token.Id))};
            Remember(key, entry);
            QJSValue pair = Js.newArray(2);
            pair.setProperty(0, QString::fromStdString(key));
            pair.setProperty(1, PlacedStateOf(token, entry));
            entries.setProperty(count++, pair);
            TouchToken(key);
        }
        QJSValue drawings = Js.newArray();
        count = 0;
        // Drawings in the same way, their list key being their index, each shown in the one step.
        for (int i = 0; i < D.DrawingCount(); ++i) {
            const board::Drawing& drawing = D.DrawingAt(i);
            if (DrawingKeyOfId(drawing.Id))
                continue;
            const std::string key = NewKey();
            RememberDrawing(key, DrawingEntry{drawing.Id, double(i)});
            QJSValue pair = Js.newArray(2);
            pair.setProperty(0, QString::fromStdString(key));
            pair.setProperty(1, ShownDrawingStateOf(drawing, double(i)));
            drawings.setProperty(count++, pair);
            TouchDrawing(key);
        }
        Call("publish", {TextToRoom(PublishedMap), entries, drawings});
        Call("forgetUndo");
    }

    // The board's picture, for members without its map.
    void SharePicture() {
        // Stopped first, so that a queued share does not run again after this one.
        PictureTimer.stop();
        const QImage& map = D.Map();
        if (map.isNull())
            return;
        const QString hash = PictureHash(map);
        // A hash equal to the one shared or received means the room has this picture already, and
        // nothing is sent.
        if (hash == SharedHash)
            return;
        SharedHash = hash;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A picture that fails to encode or exceeds kMaxPictureBytes is sent as empty bytes with
        // its hash.
        if (!map.save(&buffer, "PNG") || png.size() > kMaxPictureBytes)
            png.clear();
        Call("setPicture", {hash, Js.toScriptValue(png)});
    }

    QString RoomHash() {
        const QJSValue hash = Call("pictureHash");
        // Anything but a string reads as no hash.
        return hash.isString() ? hash.toString() : QString();
    }

    std::optional<QByteArray> RoomPicture(const QString& hash) {
        const QJSValue bytes = Call("picture", {hash});
        // Null or undefined means the room has no picture under that hash.
        if (bytes.isNull() || bytes.isUndefined())
            return std::nullopt;
        return Js.fromScriptValue<QByteArray>(bytes);
    }

    void MovePointer(std::int32_t x, std::int32_t y, board::TokenId dragging,
                     const board::Token* placing) {
        // Guarded because pointer moves come straight from the window's input handling.
        Guard([&] { QueuePointer(x, y, dragging, placing); });
    }

    void QueuePointer(std::int32_t x, std::int32_t y, board::TokenId dragging,
                      const board::Token* placing) {
        // Picking a token up or putting it down goes at once: the others' ghost follows the drag.
        const bool pickedOrDropped =
            dragging != PointerDragging ||
            (placing ? !PointerPlacing || *placing != *PointerPlacing : PointerPlacing.has_value());
        // Only the latest position is kept: a pointer that moves several times in one interval
        // sends its last place once.
        PendingPointer = {x, y};
        PointerDragging = dragging;
        PointerPlacing = placing ? std::optional<board::Token>(*placing) : std::nullopt;
        if (pickedOrDropped) {
            FlushPointer();
            return;
        }
        // A pointer not sent within the last interval goes at once; otherwise a timer waits out
        // the rest. For an interval of 50 ms with 20 ms gone, the timer is set to 30 ms.
        if (!LastPointer.isValid() || LastPointer.elapsed() >= kMoveIntervalMs)
            FlushPointer();
        else if (!PointerTimer.isActive())
            PointerTimer.start(static_cast<int>(kMoveIntervalMs - LastPointer.elapsed()));
    }

    void FlushPointer() {
        // Stopped so that the pending timer does not send the same position twice.
        PointerTimer.stop();
        if (!PendingPointer)
            return;
        // A dragged token with no room key is sent as no token.
        const std::string* key = KeyOfId(PointerDragging);
        const std::string* step = ShownStepKey();
        // A new token travels as its fields, as the room holds a token's (orders 0, no places).
        const QJSValue placing =
            !key && PointerPlacing ? StateOf(*PointerPlacing, Entry{}) : QJSValue();
        Call("setPointer",
             {PendingPointer->first, PendingPointer->second,
              key ? QJSValue(QString::fromStdString(*key)) : QJSValue(),
              (key || !placing.isUndefined()) && step ? QJSValue(QString::fromStdString(*step))
                                                      : QJSValue(),
              placing});
        PendingPointer.reset();
        LastPointer.start();
    }

    void HidePointer() {
        // Pending state is cleared as well, so a timer already queued sends nothing after the
        // pointer is hidden.
        PointerTimer.stop();
        PendingPointer.reset();
        PointerDragging = {};
        PointerPlacing.reset();
        Guard([&] { Call("hidePointer"); });
    }

    bool Walk(const char* direction) {
        // Pending moves go first, so that the undo or redo applies to a room holding the last
        // places dragged here.
        FlushMoves();
        const bool walked = Call(direction).toBool();
        // The result comes back through the same pull as any remote change.
        Pull();
        return walked;
    }

    // The board is the room's: what it held here goes.
    void Empty() {
        // Remote stays set while the board is cleared, so that the clearing is not sent to the
        // room.
        Remote = true;
        D.Clear();
        Remote = false;
        ByKey.clear();
        KeyOf.clear();
        ByDrawingKey.clear();
        DrawingKeyOf.clear();
        ForgetRoom();
        Call("forgetUndo");
    }

    // What this member knew of the room's steps, tokens and drawings.
    void ForgetRoom() {
        StepKeys.clear();
        // The caches are what MirrorSteps and Keep work from; CachedPlaces is zeroed with them
        // because it counts the places they hold.
        StepCache.clear();
        TokenCache.clear();
        CachedPlaces = 0;
        DrawingCache.clear();
        TouchedTokens.clear();
        TouchedDrawings.clear();
        TouchedSteps.clear();
        WrittenTokens.clear();
        WrittenDrawings.clear();
    }

    void Receive(const QByteArray& message) {
        // Checked before the engine sees the message.
        if (message.size() > kMaxMessageBytes) {
            Refuse("An update from the live room was refused: larger than a room takes");
            return;
        }
        try {
            // "received" returns a reason when it refuses a message and an empty string otherwise.
            const QString why = Call("received", {Js.toScriptValue(message)}).toString();
            if (!why.isEmpty())
                Refuse("An update from the live room was refused: " + why.toStdString());
        } catch (const ELiveEngine& error) {
            Refuse("A damaged message from the live room was refused: " + error.Message);
        }
        // The pull runs in every case, so whatever the engine took in before a refusal still
        // reaches the board.
        Pull();
    }

    void FlushMoves() {
        MoveTimer.stop();
        if (PendingMoves.empty())
            return;
        // Each move sets only that token's one step field, for example {"@<step key>": [x, y]},
        // and leaves its other fields as they are. The map sends the moves in key order.
        for (const auto& [key, move] : PendingMoves) {
            QJSValue state = Js.newObject();
            state.setProperty(move.Field, PlaceOf(move.X, move.Y));
            Call("set", {QString::fromStdString(key), state});
            TouchToken(key);
        }
        PendingMoves.clear();
        LastMove.start();
        // Counts flushes that sent something, not single moves.
        ++MovesSent;
    }

    QJSValue Call(const char* name, const QJSValueList& arguments = {}) {
        // Looked up by name on the API object and called with it as this, so the script's own
        // methods keep their object.
        QJSValue function = Api.property(QString::fromLatin1(name));
        QJSValue result = function.callWithInstance(Api, arguments);
        // A script error becomes ELiveEngine with the function's name, the error and its stack.
        if (result.isError())
            throw ELiveEngine(std::string("The live room engine failed in ") + name + ": " +
                              result.toString().toStdString() + " at " +
                              result.property(QStringLiteral("stack")).toString().toStdString());
        return result;
    }

    std::string RoomMapName() {
        const QJSValue name = Call("mapName");
        // Read back per byte, as TextToRoom sent it; anything but a string gives an empty name.
        return name.isString() ? name.toString().toLatin1().toStdString() : std::string();
    }

    QByteArray StateBytes() { return Js.fromScriptValue<QByteArray>(Call("stateBytes")); }

    // Public so that Room, and whoever can reach it, can count flushes.
    int MovesSent = 0;

private:
    // A token's board id and its two sort keys in the room, as last sent or read.
    struct Entry {
        board::TokenId Id{};
        double List = 0;
        double Stack = 0;
    };
    // A drawing's board id and its sort key in the drawing list.
    struct DrawingEntry {
        board::DrawingId Id{};
        double List = 0;
    };

    void Evaluate(const QString& script, const QString& name) {
        // Runs once per script at construction: an error there leaves no working room, so it
        // throws with the script's line.
        const QJSValue result = Js.evaluate(script, name);
        if (result.isError())
            throw ELiveEngine(
                "The live room engine did not start: " + result.toString().toStdString() +
                " (line " + result.property(QStringLiteral("lineNumber")).toString().toStdString() +
                ")");
    }

    // Qt calls us from its event loop: nothing may unwind into it.
    template <class Work> void Guard(Work work) {
        // Every std::exception becomes a refusal, counted and reported, instead of reaching Qt.
        try {
            work();
        } catch (const std::exception& error) {
            Refuse(error.what());
        }
    }

    void Refuse(const std::string& why) {
        // Counted even when nobody listens.
        ++R.FRefusals;
        if (R.OnRefused)
            R.OnRefused(why);
    }

    void Remember(const std::string& key, const Entry& entry) {
        // ByKey and KeyOf are kept as a pair: every write goes through Remember and every erase
        // through Forget.
        ByKey[key] = entry;
        KeyOf[static_cast<std::uint64_t>(entry.Id)] = key;
    }

    void Forget(board::TokenId id) {
        const auto it = KeyOf.find(static_cast<std::uint64_t>(id));
        // An id without a key is ignored, as for tokens never sent.
        if (it == KeyOf.end())
            return;
        ByKey.erase(it->second);
        KeyOf.erase(it);
    }

    // The room's key of the step this member shows, when the room knows it.
    const std::string* ShownStepKey() const {
        // Null unless StepKeys has exactly the board's step count, so that a key is never taken
        // from a list of steps the board no longer has: with 3 steps on the board and 2 keys
        // known, no key.
        const auto shown = static_cast<std::size_t>(D.CurrentStep());
        return shown < StepKeys.size() && static_cast<int>(StepKeys.size()) == D.StepCount()
                   ? &StepKeys[shown]
                   : nullptr;
    }

    const std::string* KeyOfId(board::TokenId id) const {
        const auto it = KeyOf.find(static_cast<std::uint64_t>(id));
        return it == KeyOf.end() ? nullptr : &it->second;
    }

    void RememberDrawing(const std::string& key, const DrawingEntry& entry) {
        // The drawing counterpart of Remember, keeping ByDrawingKey and DrawingKeyOf in step.
        ByDrawingKey[key] = entry;
        DrawingKeyOf[static_cast<std::uint64_t>(entry.Id)] = key;
    }

    void ForgetDrawing(board::DrawingId id) {
        // The drawing counterpart of Forget; a drawing without a key is ignored.
        const auto it = DrawingKeyOf.find(static_cast<std::uint64_t>(id));
        if (it == DrawingKeyOf.end())
            return;
        ByDrawingKey.erase(it->second);
        DrawingKeyOf.erase(it);
    }

    const std::string* DrawingKeyOfId(board::DrawingId id) const {
        const auto it = DrawingKeyOf.find(static_cast<std::uint64_t>(id));
        return it == DrawingKeyOf.end() ? nullptr : &it->second;
    }

    QJSValue DrawingStateOf(const board::Drawing& drawing, double list) {
        // Goes through the file's record of the drawing, so the room holds the same fields a file
        // would.
        const zol::DrawingRecord record = board::DrawingRecordOf(drawing);
        QJSValue state = Js.newObject();
        state.setProperty(QStringLiteral("o"), int(record.Tool));
        state.setProperty(QStringLiteral("c"), static_cast<int>(record.Color));
        state.setProperty(QStringLiteral("w"), int(record.Width));
        state.setProperty(QStringLiteral("d"), int(record.Dash));
        state.setProperty(QStringLiteral("e"), int(record.End));
        // Points are flattened: (1, 2) and (3, 4) give [1, 2, 3, 4], the shape DrawingFromState
        // reads back.
        QJSValue points = Js.newArray(static_cast<quint32>(2 * record.Points.size()));
        quint32 i = 0;
        for (const zol::DrawingPoint& point : record.Points) {
            points.setProperty(i++, point.X);
            points.setProperty(i++, point.Y);
        }
        state.setProperty(QStringLiteral("p"), points);
        state.setProperty(QStringLiteral("l"), list);
        return state;
    }

    // A sort key for the drawing now at `index` of the drawing list, between its neighbours'.
    double DrawingOrderAt(int index) const {
        // A neighbour without a room key counts as no neighbour: between keys 2 and 3 the drawing
        // gets 2.5, and after 3 alone it gets 4.
        std::optional<double> before, after;
        if (index > 0)
            if (const std::string* key = DrawingKeyOfId(D.DrawingAt(index - 1).Id))
                before = ByDrawingKey.at(*key).List;
        if (index + 1 < D.DrawingCount())
            if (const std::string* key = DrawingKeyOfId(D.DrawingAt(index + 1).Id))
                after = ByDrawingKey.at(*key).List;
        return Between(before, after);
    }

    // The token's kind and fields, without any step field; callers add the places they need.
    QJSValue StateOf(const board::Token& token, const Entry& entry) {
        QJSValue state = Js.newObject();
        state.setProperty(QStringLiteral("k"), RecordType(token.Kind));
        switch (token.Kind) {
        case board::TokenKind::Player:
            state.setProperty(QStringLiteral("n"), token.Number);
            state.setProperty(QStringLiteral("c"), token.Background);
            // The hint and the label text go per byte through TextToRoom, while the typed text
            // goes as UTF-8, as TypedText reads it back.
            state.setProperty(QStringLiteral("h"), TextToRoom(token.Hint));
            break;
        case board::TokenKind::Label:
            state.setProperty(QStringLiteral("t"), TextToRoom(token.Text));
            break;
        case board::TokenKind::Grenade:
            state.setProperty(QStringLiteral("g"), token.GrenadeType);
            state.setProperty(QStringLiteral("h"), TextToRoom(token.Hint));
            break;
        }
        state.setProperty(QStringLiteral("u"), QString::fromStdString(token.Unicode));
        state.setProperty(QStringLiteral("l"), entry.List);
        state.setProperty(QStringLiteral("s"), entry.Stack);
        return state;
    }

    // A sort key for the token now at `index` of an order, between its neighbours'.
    template <class At, class KeyOfEntry>
    double OrderAt(int index, int count, At at, KeyOfEntry order) const {
        // `at` yields the token at an index of the list or of the stack, and `order` picks that
        // order's key from an entry, so one body serves both orders.
        std::optional<double> before, after;
        if (index > 0)
            if (const std::string* key = KeyOfId(at(index - 1)->Id))
                before = order(ByKey.at(*key));
        if (index + 1 < count)
            if (const std::string* key = KeyOfId(at(index + 1)->Id))
                after = order(ByKey.at(*key));
        return Between(before, after);
    }
    // The key for the list position at index, from the tokens the board now has around it.
    double ListOrderAt(int index) const {
        return OrderAt(
            index, D.Count(), [&](int i) { return &D.At(i); },
            [](const Entry& e) { return e.List; });
    }
    // The same for the stacking order, using the board's stacked tokens.
    double StackOrderAt(int index) const {
        return OrderAt(
            index, D.Count(), [&](int i) { return &D.Stacked(i); },
            [](const Entry& e) { return e.Stack; });
    }

    QJSValue PlaceOf(std::int32_t x, std::int32_t y) {
        // A two-element array, the only shape PlacesFrom accepts.
        QJSValue place = Js.newArray(2);
        place.setProperty(0, x);
        place.setProperty(1, y);
        return place;
    }

    // A token of a board of one step, placed in that step.
    QJSValue PlacedStateOf(const board::Token& token, const Entry& entry) {
        // Needs a step key: every caller runs EnsureStepKey, or follows it in Publish, first.
        QJSValue state = StateOf(token, entry);
        state.setProperty(StepField(StepKeys.front()), PlaceOf(token.X, token.Y));
        return state;
    }
    // The drawing shown in the board's one step, as ShownFrom reads it back.
    QJSValue ShownDrawingStateOf(const board::Drawing& drawing, double list) {
        QJSValue state = DrawingStateOf(drawing, list);
        state.setProperty(StepField(StepKeys.front()), true);
        return state;
    }

    // A key written here other than by SyncSteps: read back at the next pull, and written whole by
    // the next SyncSteps.
    void TouchToken(const std::string& key) {
        // A touched key is read back into the caches at the next pull even if no remote change
        // names it. Erasing its fingerprint makes the next SyncSteps write it whole, rather than
        // skipping it as unchanged.
        TouchedTokens.insert(key);
        WrittenTokens.erase(key);
    }
    void TouchDrawing(const std::string& key) {
        // The same for drawings.
        TouchedDrawings.insert(key);
        WrittenDrawings.erase(key);
    }

    // The room's step for a board of one step, made when this member is the first to need one.
    void EnsureStepKey() {
        // Runs once: once a step key is known, tokens and drawings are placed under it.
        if (!StepKeys.empty())
            return;
        StepKeys.push_back(kFirstStep);
        // Order 0 and an empty title. An empty title on the only step is what SeveralSteps reads
        // as a board of one step, so this step keeps the board in item-by-item mirroring.
        QJSValue state = Js.newObject();
        state.setProperty(QStringLiteral("o"), 0);
        state.setProperty(QStringLiteral("t"), QString());
        QJSValue change = Js.newArray(3);
        change.setProperty(0, QStringLiteral("steps"));
        change.setProperty(1, QString::fromStdString(StepKeys.front()));
        change.setProperty(2, state);
        QJSValue changes = Js.newArray(1);
        changes.setProperty(0, change);
        Call("apply", {changes});
        // Touched so that the next pull reads the step back into StepCache.
        TouchedSteps.insert(StepKeys.front());
    }

    // This member's changes go to the room.
    void Applied(const board::Operation& operation) override {
        // The room's own changes are not echoed; it is noted that the board changed, for Told.
        if (Remote) {
            RemoteApplied = true;
            return;
        }
        Guard([&] {
            // Moves skip the flush and the map check, since they are the throttled path.
            if (const auto* move = std::get_if<board::MoveToken>(&operation)) {
                Send(*move);
                return;
            }
            // Any other change first sends the moves held back, so the room gets the changes in
            // the order they were made.
            FlushMoves();
            SyncMapName();
            // Every member measures a label for itself, as a file's reader does.
            if (std::holds_alternative<board::ResizeToken>(operation))
                return;
            // A board of several steps goes to the room whole; the room's Yjs keeps only what
            // differs.
            if (const auto* steps = std::get_if<board::ChangeSteps>(&operation)) {
                SyncSteps(steps);
                return;
            }
            if (D.Backstage()) {
                SyncSteps(nullptr);
                return;
            }
            // Single-step boards only get here, so every token and drawing placed below has a
            // first step to stand in.
            EnsureStepKey();
            std::visit([&](const auto& o) { Send(o); }, operation);
        });
    }

    // Another step shown is no change; steps loaded from a file are.
    void StepShown() override {
        if (Remote)
            return;
        Guard([&] {
            // The board has the same steps as the room exactly when the counts match and every
            // key's cached title matches the board's title at that index; only then was the change
            // just another step being shown.
            bool same = static_cast<int>(StepKeys.size()) == D.StepCount();
            for (int i = 0; same && i < D.StepCount(); ++i) {
                const auto step = StepCache.find(StepKeys[static_cast<std::size_t>(i)]);
                same = step != StepCache.end() && step->second.Title == D.StepTitle(i);
            }
            if (!same) {
                FlushMoves();
                SyncSteps(nullptr);
            }
        });
    }

    void Reset() override {
        // The local maps and caches go in either case, since the board they described is gone.
        ByKey.clear();
        KeyOf.clear();
        ByDrawingKey.clear();
        DrawingKeyOf.clear();
        PendingMoves.clear();
        ForgetRoom();
        // A reset caused by the room: the next pull reads every key afresh rather than only the
        // changed ones.
        if (Remote) {
            WasReset = true;
            RemoteApplied = true;
            return;
        }
        Guard([&] {
            PublishedMap = D.MapName();
            // StepKeys is empty here after ForgetRoom, so the new board's one step is kFirstStep,
            // and the reset sends that key along.
            StepKeys.push_back(kFirstStep);
            TouchedSteps.insert(StepKeys.front());
            Call("reset", {TextToRoom(PublishedMap), QString::fromStdString(StepKeys.front())});
        });
        // The new map's picture is under the board once the load that emptied it is done.
        if (!SharedHash.isEmpty())
            PictureTimer.start(0);
    }

    // A board loaded here names its map without an operation.
    void SyncMapName() {
        if (D.MapName() == PublishedMap)
            return;
        PublishedMap = D.MapName();
        Call("setMapName", {TextToRoom(PublishedMap)});
    }

    void Send(const board::AddToken& o) {
        // The board has already placed the token, so its neighbours at these indexes give its
        // keys: added between list keys 1 and 2, it gets 1.5.
        const int list = D.ListIndexOf(o.Value.Id);
        const int stack = D.StackIndexOf(o.Value.Id);
        const Entry entry{o.Value.Id, ListOrderAt(list), StackOrderAt(stack)};
        const std::string key = NewKey();
        Remember(key, entry);
        Call("add", {QString::fromStdString(key), PlacedStateOf(o.Value, entry)});
        TouchToken(key);
    }
    void Send(const board::RemoveToken& o) {
        const std::string* key = KeyOfId(o.Value.Id);
        if (!key)
            return;
        // Copied first, because the key lives in KeyOf, which Forget erases.
        const QString name = QString::fromStdString(*key);
        // A held-back move for the token is dropped, so a later flush does not write a place for a
        // removed key.
        PendingMoves.erase(*key);
        TouchToken(*key);
        Forget(o.Value.Id);
        Call("remove", {name});
    }
    // A token moves in the step shown.
    void Send(const board::MoveToken& o) {
        const std::string* key = KeyOfId(o.Id);
        if (!key)
            return;
        // A move may be the first change to a board never sent, and it needs a step to move in.
        EnsureStepKey();
        // A shown step with no known key sends nothing.
        const auto step = static_cast<std::size_t>(D.CurrentStep());
        if (step >= StepKeys.size())
            return;
        // Replaces any earlier pending move of the token, so only its latest place goes.
        PendingMoves[*key] = {StepField(StepKeys[step]), o.ToX, o.ToY};
        // Throttled like the pointer: at once when none went in the last interval, else by the
        // timer for the rest of it.
        if (!LastMove.isValid() || LastMove.elapsed() >= kMoveIntervalMs)
            FlushMoves();
        else if (!MoveTimer.isActive())
            MoveTimer.start(static_cast<int>(kMoveIntervalMs - LastMove.elapsed()));
    }
    void Send(const board::RestackToken& o) {
        const std::string* key = KeyOfId(o.Id);
        if (!key)
            return;
        Entry& entry = ByKey.at(*key);
        // Read from the neighbours the board now has around index To, so the new key falls between
        // theirs and only this token's key changes.
        entry.Stack = StackOrderAt(o.To);
        QJSValue state = Js.newObject();
        state.setProperty(QStringLiteral("s"), entry.Stack);
        Call("set", {QString::fromStdString(*key), state});
        TouchToken(*key);
    }
    // The file's text and the typed text go together in one set.
    void Send(const board::SetText& o) { SendText(o.Id, "t", o.To, o.ToUnicode); }
    void Send(const board::SetHint& o) { SendText(o.Id, "h", o.To, o.ToUnicode); }
    void Send(const board::AddDrawing& o) {
        const std::string key = NewKey();
        // The drawing's key comes from its neighbours in the drawing list as the board now holds
        // it.
        const DrawingEntry entry{o.Value.Id, DrawingOrderAt(D.DrawingIndexOf(o.Value.Id))};
        RememberDrawing(key, entry);
        Call("addDrawing", {QString::fromStdString(key), ShownDrawingStateOf(o.Value, entry.List)});
        TouchDrawing(key);
    }
    void Send(const board::RemoveDrawing& o) {
        const std::string* key = DrawingKeyOfId(o.Value.Id);
        if (!key)
            return;
        // Copied before ForgetDrawing erases the key it points into.
        const QString name = QString::fromStdString(*key);
        TouchDrawing(*key);
        ForgetDrawing(o.Value.Id);
        Call("removeDrawing", {name});
    }
    void Send(const board::ChangeDrawing& o) {
        const std::string* key = DrawingKeyOfId(o.To.Id);
        if (!key)
            return;
        // Keeps the drawing's list key; only its fields change.
        Call("setDrawing",
             {QString::fromStdString(*key), DrawingStateOf(o.To, ByDrawingKey.at(*key).List)});
        TouchDrawing(*key);
    }
    // Resizes and step changes never come here (Applied).
    template <class Other> void Send(const Other&) {}
    void SendText(board::TokenId id, const char* field, const std::string& text,
                  const std::string& typed) {
        // A token without a room key is not sent.
        const std::string* key = KeyOfId(id);
        if (!key)
            return;
        QJSValue state = Js.newObject();
        state.setProperty(QString::fromLatin1(field), TextToRoom(text));
        state.setProperty(QStringLiteral("u"), QString::fromStdString(typed));
        Call("set", {QString::fromStdString(*key), state});
        TouchToken(*key);
    }

    // The room's keys of the steps of `to`, after a step change from `from`: a step added, deleted
    // or moved keeps every other step's key, so that teammates' moves in those steps stay.
    std::vector<std::string> StepKeysAfter(const board::StepTable& from,
                                           const board::StepTable& to) {
        // Starts from the keys known, cut or padded to `from`'s count; a missing key is made new,
        // except that a board with no keys at all gets kFirstStep for its first step.
        std::vector<std::string> keys = StepKeys;
        keys.resize(static_cast<std::size_t>(from.Count()));
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i].empty())
                keys[i] = i == 0 && StepKeys.empty() ? std::string(kFirstStep) : NewKey();
        const int n = from.Count();
        const int m = to.Count();
        // Takes the items by value and returns them with one index removed, for comparing tables.
        auto without = [](auto items, int index) {
            items.erase(items.begin() + index);
            return items;
        };
        // One step inserted at the shown index, the other titles as before. Keys [A, B, C] with a
        // step added at index 1 become [A, new, B, C].
        if (m == n + 1 && to.Current >= 0 && to.Current < m &&
            without(to.Titles, to.Current) == from.Titles) {
            keys.insert(keys.begin() + to.Current, NewKey());
            return keys;
        }
        // One step deleted: the shown one is tried first, then each index in turn.
        if (m == n - 1) {
            // The step shown was deleted, as the window deletes steps; else the one that fits.
            std::vector<int> candidates{from.Current};
            for (int i = 0; i < n; ++i)
                candidates.push_back(i);
            for (const int d : candidates) {
                // A candidate fits only if the titles and every token's places in `to` equal
                // `from`'s with that step taken out; a token new in `to` fails the fit. Keys [A,
                // B, C] with step 1 deleted become [A, C].
                if (d < 0 || d >= n || without(from.Titles, d) != to.Titles)
                    continue;
                bool fits = true;
                for (const auto& [id, places] : to.Places) {
                    const auto was = from.Places.find(id);
                    fits = fits && was != from.Places.end() && without(was->second, d) == places;
                    if (!fits)
                        break;
                }
                if (fits) {
                    keys.erase(keys.begin() + d);
                    return keys;
                }
            }
        }
        // The shown step moved: the same count, and the titles match once that one title is moved.
        // Titles [x, y, z] with step 0 moved to 2 give [y, z, x], and keys [A, B, C] become [B, C,
        // A].
        if (m == n && from.Current != to.Current && from.Current >= 0 && from.Current < n &&
            to.Current >= 0 && to.Current < n) {
            auto moved = from.Titles;
            auto title = moved[static_cast<std::size_t>(from.Current)];
            moved.erase(moved.begin() + from.Current);
            moved.insert(moved.begin() + to.Current, title);
            if (moved == to.Titles) {
                const std::string key = keys[static_cast<std::size_t>(from.Current)];
                keys.erase(keys.begin() + from.Current);
                keys.insert(keys.begin() + to.Current, key);
                return keys;
            }
        }
        // Any other change keeps keys by position, cut or padded with new keys.
        keys.resize(static_cast<std::size_t>(m));
        for (std::string& key : keys)
            if (key.empty())
                key = NewKey();
        return keys;
    }

    // The board's steps, tokens and drawings as they are, into the room in one transaction:
    // Yjs writes only the fields that differ. A step change names its steps by the room's keys.
    void SyncSteps(const board::ChangeSteps* change) {
        const board::StepTable now = D.Steps();
        // With no step change, the known keys serve if their count still matches the board;
        // otherwise they are fitted by position.
        std::vector<std::string> keys;
        if (change)
            keys = StepKeysAfter(*change->From, *change->To);
        else if (static_cast<int>(StepKeys.size()) == now.Count())
            keys = StepKeys;
        else
            keys = StepKeysAfter(now, now);
        // Keys known before but absent now: their steps are deleted from the room.
        std::vector<std::string> gone;
        for (const std::string& key : StepKeys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                gone.push_back(key);

        QJSValue changes = Js.newArray();
        quint32 count = 0;
        // Each change is a [root, key, state] triple, and a null state deletes the key.
        const auto push = [&](const char* root, const std::string& key, const QJSValue& state) {
            QJSValue change = Js.newArray(3);
            change.setProperty(0, QString::fromLatin1(root));
            change.setProperty(1, QString::fromStdString(key));
            change.setProperty(2, state);
            changes.setProperty(count++, change);
        };
        for (const std::string& key : gone) {
            push("steps", key, QJSValue(QJSValue::NullValue));
            TouchedSteps.insert(key);
        }
        // Steps keep their cached order where possible; a step with a new key has none and gets
        // one between its neighbours through Rekey.
        std::vector<std::optional<double>> orders;
        for (const std::string& key : keys) {
            const auto step = StepCache.find(key);
            orders.push_back(step == StepCache.end() ? std::nullopt
                                                     : std::optional<double>(step->second.Order));
        }
        const std::vector<double> stepOrders = Rekey(orders);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            QJSValue state = Js.newObject();
            state.setProperty(QStringLiteral("o"), stepOrders[i]);
            state.setProperty(QStringLiteral("t"), QString::fromStdString(now.Titles[i]));
            push("steps", keys[i], state);
            TouchedSteps.insert(keys[i]);
        }

        // Tokens: their places in the item list and the stack, then each with its places.
        const auto orderOf = [&](const std::vector<board::TokenId>& ids, bool stack) {
            std::vector<std::optional<double>> old;
            old.reserve(ids.size());
            for (const board::TokenId id : ids) {
                const std::string* key = KeyOfId(id);
                old.push_back(
                    key ? std::optional<double>(stack ? ByKey.at(*key).Stack : ByKey.at(*key).List)
                        : std::nullopt);
            }
            return Rekey(old);
        };
        // The list and the stack are rekeyed separately, as their orders differ.
        const std::vector<double> lists = orderOf(now.List, false);
        const std::vector<double> stacks = orderOf(now.Stack, true);
        // The stack keys by token id, since the stack order and the list order differ.
        std::unordered_map<std::uint64_t, double> stackOf;
        for (std::size_t i = 0; i < now.Stack.size(); ++i)
            stackOf[static_cast<std::uint64_t>(now.Stack[i])] = stacks[i];
        std::set<std::string> kept;
        for (std::size_t i = 0; i < now.List.size(); ++i) {
            const board::TokenId id = now.List[i];
            const std::string* known = KeyOfId(id);
            const std::string key = known ? *known : NewKey();
            // Every token in the list is also in the stack, so the lookup finds it.
            const Entry entry{id, lists[i], stackOf.at(static_cast<std::uint64_t>(id))};
            Remember(key, entry);
            kept.insert(key);
            const auto& places = now.Places.at(id);
            // What this member wrote last for the token, unless the room changed it since.
            const board::Token& value = now.Tokens.at(id);
            // A fingerprint of everything this member would write for the token: kind, numbers,
            // sort keys, each step's place or "-", and the deleted steps.
            std::string written =
                std::to_string(int(value.Kind)) + ' ' + std::to_string(value.Number) + ' ' +
                std::to_string(value.Background) + ' ' + std::to_string(value.GrenadeType) + ' ' +
                std::to_string(entry.List) + ' ' + std::to_string(entry.Stack);
            for (std::size_t step = 0; step < keys.size(); ++step)
                written += ' ' + keys[step] +
                           (places[step].Shown ? ' ' + std::to_string(places[step].X) + ' ' +
                                                     std::to_string(places[step].Y)
                                               : std::string(" -"));
            for (const std::string& step : gone)
                written += " gone " + step;
            // The texts come last, joined with NUL, so that a text "ab" with hint "c" differs from
            // "a" with "bc".
            written += '\0' + value.Text + '\0' + value.Hint + '\0' + value.Unicode;
            // The same fingerprint as last time means the room already holds this state, and the
            // token is not written again.
            if (const auto last = WrittenTokens.find(key);
                last != WrittenTokens.end() && last->second == written)
                continue;
            WrittenTokens[key] = std::move(written);
            QJSValue state = StateOf(value, entry);
            // Every step field is written, a place or null, and each deleted step's field is
            // nulled, so the room's copy matches the board's table.
            for (std::size_t step = 0; step < keys.size(); ++step)
                state.setProperty(StepField(keys[step]),
                                  places[step].Shown ? PlaceOf(places[step].X, places[step].Y)
                                                     : QJSValue(QJSValue::NullValue));
            for (const std::string& step : gone)
                state.setProperty(StepField(step), QJSValue(QJSValue::NullValue));
            push("tokens", key, state);
            TouchedTokens.insert(key);
        }
        // Keys of tokens no longer on the board are gathered first, because Forget erases from
        // ByKey while it is walked.
        std::vector<board::TokenId> dropped;
        for (const auto& [key, entry] : ByKey)
            if (!kept.count(key))
                dropped.push_back(entry.Id);
        for (const board::TokenId id : dropped) {
            const std::string key = *KeyOfId(id);
            push("tokens", key, QJSValue(QJSValue::NullValue));
            TouchToken(key);
            PendingMoves.erase(key);
            Forget(id);
        }

        // Drawings: their places in the drawing list and the steps that show them.
        std::vector<std::optional<double>> oldDrawings;
        // Drawings the same way, by their own order and their shown flags.
        for (const board::DrawingId id : now.DrawingOrder) {
            const std::string* key = DrawingKeyOfId(id);
            oldDrawings.push_back(key ? std::optional<double>(ByDrawingKey.at(*key).List)
                                      : std::nullopt);
        }
        const std::vector<double> drawingOrders = Rekey(oldDrawings);
        std::set<std::string> keptDrawings;
        for (std::size_t i = 0; i < now.DrawingOrder.size(); ++i) {
            const board::DrawingId id = now.DrawingOrder[i];
            const std::string* known = DrawingKeyOfId(id);
            const std::string key = known ? *known : NewKey();
            RememberDrawing(key, DrawingEntry{id, drawingOrders[i]});
            keptDrawings.insert(key);
            const auto& shown = now.DrawingShown.at(id);
            const board::Drawing& value = now.Drawings.at(id);
            // The drawing's fingerprint: style, list key, each point, and each step shown or not.
            std::string written =
                std::to_string(int(value.Tool)) + ' ' + std::to_string(value.Style.Color) + ' ' +
                std::to_string(int(value.Style.Width)) + ' ' +
                std::to_string(int(value.Style.Dash)) + ' ' + std::to_string(int(value.Style.End)) +
                ' ' + std::to_string(drawingOrders[i]);
            for (const board::DrawingPoint& point : value.Points)
                written += ' ' + std::to_string(point.X) + ',' + std::to_string(point.Y);
            for (std::size_t step = 0; step < keys.size(); ++step)
                written += ' ' + keys[step] + (shown[step] ? " +" : " -");
            for (const std::string& step : gone)
                written += " gone " + step;
            if (const auto last = WrittenDrawings.find(key);
                last != WrittenDrawings.end() && last->second == written)
                continue;
            WrittenDrawings[key] = std::move(written);
            QJSValue state = DrawingStateOf(value, drawingOrders[i]);
            for (std::size_t step = 0; step < keys.size(); ++step)
                state.setProperty(StepField(keys[step]),
                                  shown[step] ? QJSValue(true) : QJSValue(QJSValue::NullValue));
            for (const std::string& step : gone)
                state.setProperty(StepField(step), QJSValue(QJSValue::NullValue));
            push("drawings", key, state);
            TouchedDrawings.insert(key);
        }
        // Drawings gone from the board are deleted from the room.
        std::vector<board::DrawingId> droppedDrawings;
        for (const auto& [key, entry] : ByDrawingKey)
            if (!keptDrawings.count(key))
                droppedDrawings.push_back(entry.Id);
        for (const board::DrawingId id : droppedDrawings) {
            const std::string key = *DrawingKeyOfId(id);
            push("drawings", key, QJSValue(QJSValue::NullValue));
            TouchDrawing(key);
            ForgetDrawing(id);
        }
        Call("apply", {changes});
        // The steps as the room holds them now, for telling a step shown from steps loaded.
        for (const std::string& key : gone)
            StepCache.erase(key);
        // Updated with what was just written, so StepShown can compare titles before the room's
        // copy is read back.
        for (std::size_t i = 0; i < keys.size(); ++i)
            StepCache[keys[i]] = RoomStep{stepOrders[i], now.Titles[i]};
        // From here on the board's steps are named by these keys, for moves and pointers.
        StepKeys = std::move(keys);
        // A step deleted here makes room for one the room holds beyond what a board shows; it
        // comes into view once this change is done, as it does on the other members' boards.
        if (StepCache.size() > StepKeys.size() && static_cast<int>(StepKeys.size()) < kMaxSteps)
            RevealTimer.start(0);
    }

    void RevealWaitingSteps() {
        // Guarded here because its timer connects without Guard.
        Guard([&] {
            std::string refused;
            MirrorSteps(refused);
            Told(refused);
        });
    }

    // What the last pull or mirror refused or brought, told to the window.
    void Told(const std::string& refused) {
        // Only the first refusal of a pull is reported, so one bad update gives one message.
        if (!refused.empty())
            Refuse("A change from the live room was refused: " + refused);
        // Cleared before the callback, so that each pull reports at most once.
        if (RemoteApplied) {
            RemoteApplied = false;
            if (R.OnRemoteChange)
                R.OnRemoteChange();
        }
    }

    // The room's changes come to the board.
    void Pull() {
        Guard([&] {
            // "takeChanges" says whether the map name changed and which token, drawing and step
            // keys others changed.
            const QJSValue changes = Call("takeChanges");
            if (changes.property(QStringLiteral("map")).toBool())
                PullMapName();
            PullPointers();
            std::vector<std::string> keys;
            std::vector<std::string> drawingKeys;
            std::vector<std::string> stepKeys;
            // After a reset caused by the room, every key is read, not just the changed ones,
            // because the board was emptied.
            if (WasReset) {
                WasReset = false;
                keys = KeysOf(Call("keys"));
                drawingKeys = KeysOf(Call("drawingKeys"));
                stepKeys = KeysOf(Call("stepKeys"));
            } else {
                keys = KeysOf(changes.property(QStringLiteral("keys")));
                drawingKeys = KeysOf(changes.property(QStringLiteral("drawings")));
                stepKeys = KeysOf(changes.property(QStringLiteral("steps")));
            }
            // Whether anything arrived from others; changes written by this member alone only
            // refresh the caches.
            const bool remote = !keys.empty() || !drawingKeys.empty() || !stepKeys.empty();
            // The room is to hold this member's last places before it is read back.
            if (remote && !PendingMoves.empty())
                FlushMoves();
            std::string refused;
            // Steps are read first, because SeveralSteps and MirrorSteps decide from StepCache.
            PullSteps(stepKeys, refused);
            std::vector<Arrived> tokens = PullTokens(std::move(keys), refused);
            std::vector<ArrivedDrawing> drawings = PullDrawings(std::move(drawingKeys), refused);
            if (remote) {
                if (SeveralSteps()) {
                    MirrorSteps(refused);
                } else {
                    // The board's one step is named by the room's one step, so Mirror and
                    // MirrorDrawing read that step's places.
                    if (StepCache.size() == 1)
                        StepKeys = {StepCache.begin()->first};
                    MirrorArrived(
                        tokens, [this](const Arrived& token) { return Mirror(token); }, refused);
                    MirrorArrived(
                        drawings,
                        [this](const ArrivedDrawing& drawing) { return MirrorDrawing(drawing); },
                        refused);
                }
            }
            Told(refused);
        });
    }

    // Whether the board is one of several steps, here or in the room: then it is mirrored whole.
    bool SeveralSteps() const {
        // One step with an empty title is the single-step form EnsureStepKey makes; one step
        // titled "Rush", or any second step, makes a board of several steps.
        return D.Backstage() || StepCache.size() > 1 ||
               (StepCache.size() == 1 && !StepCache.begin()->second.Title.empty());
    }

    void PullSteps(std::vector<std::string> keys, std::string& refused) {
        // Only keys others changed can report a refusal; this member's own writes are just read
        // back.
        const std::set<std::string> remote(keys.begin(), keys.end());
        keys.insert(keys.end(), TouchedSteps.begin(), TouchedSteps.end());
        TouchedSteps.clear();
        // The changed and touched keys are merged into one sorted list without duplicates, so each
        // step is read once.
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::string& key : keys) {
            const QJSValue state = Call("step", {QString::fromStdString(key)});
            // A null step is deleted from the cache.
            if (state.isNull()) {
                StepCache.erase(key);
                continue;
            }
            try {
                // A step whose key NewKey could not make is refused, whatever its fields.
                if (!IsKey(QString::fromStdString(key)))
                    throw ERefused("a step of a key no member makes");
                StepCache[key] = StepFromState(state);
            } catch (const ERefused& error) {
                // A refused step leaves whatever the cache held for that key.
                if (remote.count(key) && refused.empty())
                    refused = error.Message;
            }
        }
    }

    // The tokens that changed, kept as the room holds them; those that others changed come back
    // to be put on the board.
    std::vector<Arrived> PullTokens(std::vector<std::string> keys, std::string& refused) {
        // Touched keys are read back into the cache, but only keys others changed are returned to
        // be mirrored.
        std::vector<Arrived> arrived;
        arrived.reserve(keys.size());
        const std::set<std::string> remote(keys.begin(), keys.end());
        for (const std::string& key : TouchedTokens)
            if (!remote.count(key))
                keys.push_back(key);
        TouchedTokens.clear();
        for (std::string& key : keys) {
            Arrived token = Check(std::move(key));
            const bool others = remote.count(token.Key) != 0;
            // A change by others drops the fingerprint, so the next SyncSteps writes this token
            // whole again.
            if (others)
                WrittenTokens.erase(token.Key);
            // The limit counts cached tokens, and the places are counted by the steps each token
            // stands in.
            Keep(token, TokenCache, kMaxTokens, "more tokens than a board holds",
                 [](const Arrived& kept) { return kept.At.size(); });
            if (!others)
                continue;
            // Refusals from Check or Keep are reported for remote keys only, and only the first.
            if (!token.Why.empty() && refused.empty())
                refused = token.Why;
            arrived.push_back(std::move(token));
        }
        // Tokens that came together take their places in order, mostly at the end.
        std::stable_sort(arrived.begin(), arrived.end(), [](const Arrived& a, const Arrived& b) {
            return Place{a.List, a.Key} < Place{b.List, b.Key};
        });
        return arrived;
    }

    // Keeps what arrived as this member's copy of the room, or refuses it where the room would
    // hold more of its kind, or more places in steps, than a board holds; what is gone goes.
    template <class Item, class Cache, class PlacesOf>
    void Keep(Item& item, Cache& cache, int most, const char* tooMany, PlacesOf placesOf) {
        // `had` is the number of places the cached copy held, so a replacement is counted by its
        // difference: with 100 cached places, one item going from 3 places to 5 leaves 102.
        const auto known = cache.find(item.Key);
        const std::size_t had = known == cache.end() ? 0 : placesOf(known->second);
        // Gone items leave the cache; refused ones, with no value, leave it as it was.
        if (item.Gone) {
            CachedPlaces -= had;
            cache.erase(item.Key);
        } else if (item.Value) {
            // Only a new key can exceed the count limit; a key already cached is replaced.
            if (known == cache.end() && static_cast<int>(cache.size()) >= most) {
                item.Value.reset();
                item.Why = tooMany;
            } else if (CachedPlaces - had + placesOf(item) > static_cast<std::size_t>(kMaxPlaces)) {
                item.Value.reset();
                item.Why = "more places in steps than a board holds";
            } else {
                CachedPlaces = CachedPlaces - had + placesOf(item);
                cache[item.Key] = item;
            }
        }
    }

    // Puts what arrived on the board in its order, as the room's changes rather than this
    // member's; the first refusal is kept to be shown once, after the rest went on.
    template <class Item, class MirrorOne>
    void MirrorArrived(const std::vector<Item>& arrived, MirrorOne mirror, std::string& refused) {
        // Remote is set so that the board's notifications are not sent back, and it is cleared
        // again even when a mirror throws.
        Remote = true;
        try {
            for (const Item& item : arrived) {
                // Items refused while pulled were reported there and are skipped.
                if (!item.Why.empty())
                    continue;
                const std::string why = mirror(item);
                if (!why.empty() && refused.empty())
                    refused = why;
            }
        } catch (...) {
            Remote = false;
            throw;
        }
        Remote = false;
    }

    std::vector<ArrivedDrawing> PullDrawings(std::vector<std::string> keys, std::string& refused) {
        std::vector<ArrivedDrawing> arrived;
        arrived.reserve(keys.size());
        // The same scheme as PullTokens: remote keys and touched keys are read, but only remote
        // ones come back.
        const std::set<std::string> remote(keys.begin(), keys.end());
        for (const std::string& key : TouchedDrawings)
            if (!remote.count(key))
                keys.push_back(key);
        TouchedDrawings.clear();
        for (std::string& key : keys) {
            ArrivedDrawing drawing;
            drawing.Key = std::move(key);
            // A change by others drops the fingerprint, so the next SyncSteps writes the drawing
            // whole.
            if (remote.count(drawing.Key))
                WrittenDrawings.erase(drawing.Key);
            const QJSValue state = Call("drawing", {QString::fromStdString(drawing.Key)});
            if (state.isNull()) {
                drawing.Gone = true;
            } else {
                try {
                    drawing.Value = DrawingFromState(state, drawing.List);
                    drawing.Shown = ShownFrom(state);
                } catch (const ERefused& error) {
                    drawing.Value.reset();
                    drawing.Why = error.Message;
                }
            }
            // A drawing's places are the steps that show it.
            Keep(drawing, DrawingCache, kMaxDrawings, "more drawings than a board holds",
                 [](const ArrivedDrawing& kept) { return kept.Shown.size(); });
            if (!remote.count(drawing.Key))
                continue;
            if (!drawing.Why.empty() && refused.empty())
                refused = drawing.Why;
            arrived.push_back(std::move(drawing));
        }
        // The same stable order by list key as the tokens.
        std::stable_sort(arrived.begin(), arrived.end(),
                         [](const ArrivedDrawing& a, const ArrivedDrawing& b) {
                             return Place{a.List, a.Key} < Place{b.List, b.Key};
                         });
        return arrived;
    }

    // A board of several steps: the room's steps, tokens and drawings make the whole table, and
    // one step change brings the board to it. The step shown stays shown, wherever it went.
    void MirrorSteps(std::string& refused) {
        // Steps are ordered by their sort key, ties by room key, the same on every member's board.
        std::vector<std::pair<Place, const RoomStep*>> steps;
        for (const auto& [key, step] : StepCache)
            steps.push_back({Place{step.Order, key}, &step});
        std::sort(steps.begin(), steps.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // A room with no steps at all cannot make a board of several steps, and the board is left
        // as it is.
        if (steps.empty()) {
            if (refused.empty())
                refused = "a board without steps";
            return;
        }
        // Steps beyond what a board holds wait in the room until earlier ones are deleted.
        if (static_cast<int>(steps.size()) > kMaxSteps)
            steps.resize(static_cast<std::size_t>(kMaxSteps));
        // From here on, count is the number of steps the board will show.
        const std::size_t count = steps.size();
        board::StepTable table;
        std::unordered_map<std::string, std::size_t> indexOf;
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back(steps[i].first.Key);
            indexOf[keys.back()] = i;
            table.Titles.push_back(steps[i].second->Title);
        }
        // The shown step keeps its index when the room no longer has its key, clamped to the new
        // count: showing step 4 of 5 when the room now has 3 gives step 2.
        table.Current = std::min(D.CurrentStep(), static_cast<int>(count) - 1);
        // Otherwise the shown step's key is looked up, so the board keeps showing the same step
        // wherever it moved.
        if (const auto shown = static_cast<std::size_t>(D.CurrentStep()); shown < StepKeys.size())
            if (const auto it = indexOf.find(StepKeys[shown]); it != indexOf.end())
                table.Current = static_cast<int>(it->second);

        const board::StepTable now = D.Steps();
        // Tokens that some step shows, in the room's orders.
        std::vector<const Arrived*> tokens;
        // Tokens that no kept step shows, such as those only in steps waiting beyond the limit,
        // are left out.
        for (const auto& [key, token] : TokenCache)
            for (const auto& place : token.At)
                if (indexOf.count(place.first)) {
                    tokens.push_back(&token);
                    break;
                }
        // The table gives every token a place in every step, so tokens times steps must fit: 20
        // tokens in 10 steps make 200 places.
        if (tokens.size() * count > static_cast<std::size_t>(kMaxPlaces)) {
            if (refused.empty())
                refused = "more places in steps than a board holds";
            return;
        }
        std::sort(tokens.begin(), tokens.end(), [](const Arrived* a, const Arrived* b) {
            return Place{a->List, a->Key} < Place{b->List, b->Key};
        });
        std::unordered_map<std::string, board::TokenId> idOf;
        for (const Arrived* token : tokens) {
            const auto known = ByKey.find(token->Key);
            // Known keys keep their board ids, so the board sees changed tokens rather than new
            // ones.
            const board::TokenId id = known != ByKey.end() ? known->second.Id : D.NewId();
            idOf[token->Key] = id;
            table.List.push_back(id);
            // Every cached token has a value, since Keep caches only what passed its checks.
            board::Token value = *token->Value;
            value.Id = id;
            auto& places = table.Places[id];
            places.resize(count);
            bool placed = false;
            for (const auto& [step, at] : token->At)
                if (const auto it = indexOf.find(step); it != indexOf.end()) {
                    places[it->second] = {at.first, at.second, true};
                    // The token's own X and Y come from the shown step when it stands there, else
                    // from the first step found in key order.
                    if (!placed || it->second == static_cast<std::size_t>(table.Current)) {
                        value.X = at.first;
                        value.Y = at.second;
                        placed = true;
                    }
                }
            // A label keeps the size this member measured it at.
            if (const auto was = now.Tokens.find(id); was != now.Tokens.end()) {
                value.Width = was->second.Width;
                value.Height = was->second.Height;
            }
            table.Tokens[id] = std::move(value);
        }
        // The stack is the same tokens ordered by stack key, ties by room key.
        std::vector<const Arrived*> stacked = tokens;
        std::sort(stacked.begin(), stacked.end(), [](const Arrived* a, const Arrived* b) {
            return Place{a->Stack, a->Key} < Place{b->Stack, b->Key};
        });
        for (const Arrived* token : stacked)
            table.Stack.push_back(idOf.at(token->Key));

        // Drawings shown in no kept step are left out, as tokens are.
        std::vector<const ArrivedDrawing*> drawings;
        for (const auto& [key, drawing] : DrawingCache)
            for (const std::string& step : drawing.Shown)
                if (indexOf.count(step)) {
                    drawings.push_back(&drawing);
                    break;
                }
        std::sort(drawings.begin(), drawings.end(),
                  [](const ArrivedDrawing* a, const ArrivedDrawing* b) {
                      return Place{a->List, a->Key} < Place{b->List, b->Key};
                  });
        std::unordered_map<std::string, board::DrawingId> drawingIdOf;
        for (const ArrivedDrawing* drawing : drawings) {
            const auto known = ByDrawingKey.find(drawing->Key);
            const board::DrawingId id =
                known != ByDrawingKey.end() ? known->second.Id : D.NewDrawingId();
            drawingIdOf[drawing->Key] = id;
            table.DrawingOrder.push_back(id);
            board::Drawing value = *drawing->Value;
            value.Id = id;
            table.Drawings[id] = std::move(value);
            // A drawing's flags have one entry per kept step; steps it names that are not kept are
            // dropped.
            auto& shown = table.DrawingShown[id];
            shown.assign(count, false);
            for (const std::string& step : drawing->Shown)
                if (const auto it = indexOf.find(step); it != indexOf.end())
                    shown[it->second] = true;
        }

        // Equal tables change nothing on the board, and no empty step change is applied.
        if (!SameSteps(now, table)) {
            Remote = true;
            try {
                // Tokens moved in the step shown, and nothing else: moves, as a drag here makes.
                if (const auto moved = MovesOnly(now, table)) {
                    for (const auto& [id, place] : *moved)
                        D.Move(id, place.X, place.Y);
                } else {
                    // Any other difference is one step change from the board's table to the
                    // room's.
                    D.Apply(board::ChangeSteps{std::make_shared<board::StepTable>(now),
                                               std::make_shared<board::StepTable>(table)});
                }
            } catch (...) {
                Remote = false;
                throw;
            }
            Remote = false;
        }
        // The key maps are rebuilt from the table, so a token or drawing in no kept step no longer
        // has a board id.
        ByKey.clear();
        KeyOf.clear();
        for (const Arrived* token : tokens)
            Remember(token->Key, Entry{idOf.at(token->Key), token->List, token->Stack});
        ByDrawingKey.clear();
        DrawingKeyOf.clear();
        for (const ArrivedDrawing* drawing : drawings)
            RememberDrawing(drawing->Key,
                            DrawingEntry{drawingIdOf.at(drawing->Key), drawing->List});
        StepKeys = std::move(keys);
    }

    // The drawing's place in the drawing list, by its sort key.
    int DrawingIndexFor(const Place& place, board::DrawingId self) const {
        // Counts the drawings that sort before `place`, skipping the drawing itself and any
        // drawing without a key. With keys 1, 2 and 4 on the board, a drawing arriving with key 3
        // goes to index 2.
        int index = 0;
        for (const board::Drawing& drawing : D.Drawings()) {
            if (drawing.Id == self)
                continue;
            const std::string* key = DrawingKeyOfId(drawing.Id);
            if (key && Place{ByDrawingKey.at(*key).List, *key} < place)
                ++index;
        }
        return index;
    }

    std::string MirrorDrawing(const ArrivedDrawing& arrived) {
        ArrivedDrawing drawing = arrived;
        // On a board of one step, a drawing that step does not show is treated as gone.
        if (drawing.Value && (StepKeys.empty() || !drawing.Shown.count(StepKeys.front())))
            drawing.Gone = true;
        const auto known = ByDrawingKey.find(drawing.Key);
        if (drawing.Gone) {
            if (known != ByDrawingKey.end()) {
                const board::DrawingId id = known->second.Id;
                ForgetDrawing(id);
                if (D.FindDrawing(id))
                    D.RemoveDrawingOf(id);
            }
            return {};
        }
        if (!drawing.Value)
            return drawing.Why;
        board::Drawing value = *drawing.Value;
        // A known drawing no longer on the board is left off it.
        if (known != ByDrawingKey.end()) {
            const board::DrawingId id = known->second.Id;
            const board::Drawing* current = D.FindDrawing(id);
            if (!current)
                return {};
            value.Id = id;
            // With the same list key the drawing is changed in place; with another it is removed
            // and added again at its new index.
            if (known->second.List == drawing.List) {
                if (!(*current == value))
                    D.ChangeDrawingTo(value);
                return {};
            }
            // Another place in the list: put back anew there.
            ForgetDrawing(id);
            D.RemoveDrawingOf(id);
        } else {
            // The limit applies only to drawings new to this board.
            if (static_cast<int>(ByDrawingKey.size()) >= kMaxDrawings)
                return "more drawings than a board holds";
            value.Id = D.NewDrawingId();
        }
        // Computed before the drawing is remembered, with its own id skipped, so it does not count
        // itself.
        const int index = DrawingIndexFor(Place{drawing.List, drawing.Key}, value.Id);
        RememberDrawing(drawing.Key, DrawingEntry{value.Id, drawing.List});
        D.Apply(board::AddDrawing{value, index});
        return {};
    }

    // The other members' pointers, each checked: a pointer that is not a place on a map is not
    // shown, and a name is cut to what a pointer shows.
    void PullPointers() {
        const QJSValue pointers = Call("takePointers");
        if (!pointers.isArray())
            return;
        std::vector<Pointer> shown;
        // The count read is capped at 1000, and a length that is not a number reads as 0.
        const int length = std::min(pointers.property(QStringLiteral("length")).toInt(), 1000);
        for (int i = 0; i < length; ++i) {
            const QJSValue pointer = pointers.property(static_cast<quint32>(i));
            try {
                Pointer p;
                const double member = pointer.property(QStringLiteral("id")).toNumber();
                // An id must be a whole number within 32 bits; NaN fails both comparisons and is
                // skipped.
                if (!(member >= 0 && member <= std::numeric_limits<std::uint32_t>::max()) ||
                    member != std::floor(member))
                    continue;
                p.Member = static_cast<std::uint32_t>(member);
                p.X = WholeNumber(pointer.property(QStringLiteral("x")), "a pointer");
                p.Y = WholeNumber(pointer.property(QStringLiteral("y")), "a pointer");
                // A token this board does not know (another step's, or a damaged key) shows no
                // ghost; the pointer still shows.
                // A drag in another step than the one shown here moves nothing here.
                const QJSValue token = pointer.property(QStringLiteral("token"));
                const QJSValue step = pointer.property(QStringLiteral("step"));
                const std::string* here = ShownStepKey();
                const bool stepShown =
                    step.isString() && here && step.toString().toStdString() == *here;
                // The ghost shows only for a token this board knows and still has, dragged in the
                // step shown here.
                if (token.isString() && stepShown)
                    if (const auto known = ByKey.find(token.toString().toStdString());
                        known != ByKey.end() && D.Find(known->second.Id))
                        p.Dragging = known->second.Id;
                // A new token that is no token at all shows no ghost either.
                if (const QJSValue placing = pointer.property(QStringLiteral("placing"));
                    !token.isString() && stepShown && placing.isObject()) {
                    try {
                        double list = 0, stack = 0;
                        // A placing token that fails the checks shows no ghost, and the pointer
                        // still shows.
                        p.Placing = TokenFromState(placing, list, stack);
                    } catch (const ERefused&) {
                    }
                }
                const QJSValue name = pointer.property(QStringLiteral("name"));
                p.Name = name.isString() ? name.toString().left(kMaxMemberName) : QString();
                // Non-printing characters become "?", so a name cannot break the window's text.
                for (QChar& c : p.Name)
                    if (!c.isPrint())
                        c = u'?';
                shown.push_back(std::move(p));
            } catch (const ERefused&) {
            }
        }
        // Ordered by member id, so that the window gets the same order each time.
        std::sort(shown.begin(), shown.end(),
                  [](const Pointer& a, const Pointer& b) { return a.Member < b.Member; });
        if (R.OnPointers)
            R.OnPointers(shown);
    }

    std::vector<std::string> KeysOf(const QJSValue& array) {
        std::vector<std::string> keys;
        // A value without a length yields no keys, since an undefined length reads as 0.
        const int length = array.property(QStringLiteral("length")).toInt();
        keys.reserve(static_cast<std::size_t>(std::max(0, length)));
        for (int i = 0; i < length; ++i)
            keys.push_back(array.property(static_cast<quint32>(i)).toString().toStdString());
        return keys;
    }

    void PullMapName() {
        const QJSValue value = Call("mapName");
        if (value.isUndefined())
            return;
        // A non-string becomes an empty name, which the check below refuses.
        const QString name = value.isString() ? value.toString() : QString();
        // A name must have 1 to kMaxMapNameLength characters, each one byte, not NUL and not "/".
        bool fits = !name.isEmpty() && name.size() <= static_cast<qsizetype>(kMaxMapNameLength);
        for (const QChar c : name)
            fits = fits && c.unicode() != 0 && c.unicode() <= 0xFF && c != u'/';
        if (!fits) {
            Refuse("A change from the live room was refused: a map name no file holds");
            return;
        }
        const std::string mapName = name.toLatin1().toStdString();
        // Remembered first, so that SyncMapName does not send the name straight back.
        PublishedMap = mapName;
        const QString hash = RoomHash();
        // A map the board already has, with a picture hash that is empty or already known, needs
        // no change.
        if (mapName == D.MapName() && (hash.isEmpty() || hash == SharedHash))
            return;
        SharedHash = hash;
        // Remote stays set while the window is told and the name is set, so neither goes back to
        // the room as this member's change.
        Remote = true;
        try {
            if (R.OnMapName)
                R.OnMapName(mapName);
            D.SetMapName(mapName);
        } catch (...) {
            Remote = false;
            throw;
        }
        Remote = false;
    }

    Arrived Check(std::string key) {
        Arrived token;
        token.Key = std::move(key);
        // A null state means the room holds no such token.
        const QJSValue state = Call("token", {QString::fromStdString(token.Key)});
        if (state.isNull()) {
            token.Gone = true;
            return token;
        }
        try {
            // Any refusal leaves the token without a value, with its reason, so Keep and the
            // mirrors skip it.
            token.Value = TokenFromState(state, token.List, token.Stack);
            token.At = PlacesFrom(state);
        } catch (const ERefused& error) {
            token.Value.reset();
            token.Why = error.Message;
        }
        return token;
    }

    // The token's place among those on the board, by its sort key.
    template <class At, class OrderOf>
    int IndexFor(const Place& place, board::TokenId self, int count, At at, OrderOf order) const {
        // Tokens arrive mostly in order: first try the end.
        if (count > 0) {
            // If the last token, when it is not the token itself, sorts before `place`, the token
            // goes at the end. That index is count-1 when the token is already on the board, since
            // count includes it. Example: 5 tokens, self not on the board, gives 5.
            const board::Token& last = *at(count - 1);
            if (const std::string* key = KeyOfId(last.Id))
                if (last.Id != self && Place{order(ByKey.at(*key)), *key} < place)
                    return D.Find(self) ? count - 1 : count;
        }
        // Otherwise every other token with a key that sorts before `place` is counted.
        int index = 0;
        for (int i = 0; i < count; ++i) {
            const board::Token& token = *at(i);
            if (token.Id == self)
                continue;
            const std::string* key = KeyOfId(token.Id);
            if (key && Place{order(ByKey.at(*key)), *key} < place)
                ++index;
        }
        return index;
    }
    int ListIndexFor(const Place& place, board::TokenId self) const {
        return IndexFor(
            place, self, D.Count(), [&](int i) { return &D.At(i); },
            [](const Entry& e) { return e.List; });
    }
    int StackIndexFor(const Place& place, board::TokenId self) const {
        return IndexFor(
            place, self, D.Count(), [&](int i) { return &D.Stacked(i); },
            [](const Entry& e) { return e.Stack; });
    }

    // Applies one token's state to the board; returns why it was refused, or nothing.
    std::string Mirror(const Arrived& arrived) {
        // The board shows one step: a token that step does not show is not on it.
        Arrived token = arrived;
        // On a board of one step, the token takes its place in that step; a token that step does
        // not show is treated as gone.
        if (token.Value) {
            const auto place = StepKeys.empty() ? token.At.end() : token.At.find(StepKeys.front());
            if (place == token.At.end()) {
                token.Gone = true;
            } else {
                token.Value->X = place->second.first;
                token.Value->Y = place->second.second;
            }
        }
        // A gone token is removed only if the board has it; a key this board never had changes
        // nothing.
        const auto known = ByKey.find(token.Key);
        if (token.Gone) {
            if (known != ByKey.end()) {
                const board::TokenId id = known->second.Id;
                Forget(id);
                if (D.Find(id))
                    D.Remove(id);
            }
            return {};
        }
        if (!token.Value)
            return token.Why;
        board::Token value = *token.Value;
        // A new key past kMaxTokens is refused; otherwise the token is added with a new board id.
        if (known == ByKey.end()) {
            if (static_cast<int>(ByKey.size()) >= kMaxTokens)
                return "more tokens than a board holds";
            value.Id = D.NewId();
            Add(token, value);
            return {};
        }
        Entry& entry = known->second;
        const board::Token* current = D.Find(entry.Id);
        // A known key whose token is no longer on the board is left off it.
        if (!current)
            return {};
        value.Id = entry.Id;
        // What no operation changes on its own: the token is put back anew in its place.
        if (current->Kind != value.Kind || current->Number != value.Number ||
            current->Background != value.Background || current->GrenadeType != value.GrenadeType ||
            entry.List != token.List) {
            // Kind, number, background, grenade type or list key changed: no single operation
            // changes these, so the token is removed and added again at its sorted place.
            Forget(entry.Id);
            D.Remove(value.Id);
            Add(token, value);
            return {};
        }
        // Otherwise each change goes as its own operation: move, text or hint, label size,
        // restack.
        if (current->X != value.X || current->Y != value.Y)
            D.Move(value.Id, value.X, value.Y);
        // A label carries its text; the other kinds carry a hint.
        if (current->Kind == board::TokenKind::Label) {
            if (current->Text != value.Text || current->Unicode != value.Unicode)
                D.SetTextOf(value.Id, value.Text, value.Unicode);
        } else if (current->Hint != value.Hint || current->Unicode != value.Unicode) {
            D.SetHintOf(value.Id, value.Hint, value.Unicode);
        }
        if (current->Kind == board::TokenKind::Label &&
            (current->Width != value.Width || current->Height != value.Height))
            D.Resize(value.Id, value.Width, value.Height);
        // Only a changed stack key moves the token in the stack, and only to an index that differs
        // from the one it has.
        if (entry.Stack != token.Stack) {
            entry.Stack = token.Stack;
            // The entry is updated first, so the index is found against the other tokens' keys.
            const int to = StackIndexFor(Place{token.Stack, token.Key}, value.Id);
            if (to != D.StackIndexOf(value.Id))
                D.Restack(value.Id, to);
        }
        return {};
    }

    void Add(const Arrived& token, const board::Token& value) {
        // Indexes are found before the add, with the new id not yet among the board's tokens.
        const int list = ListIndexFor(Place{token.List, token.Key}, value.Id);
        const int stack = StackIndexFor(Place{token.Stack, token.Key}, value.Id);
        D.Apply(board::AddToken{value, list, stack});
        // Remembered after the board has the token, with the sort keys that arrived.
        Remember(token.Key, Entry{value.Id, token.List, token.Stack});
    }

    void StatusChanged(const QString& status) {
        // "connected" gives Live. Otherwise, after GoOffline, Offline. Otherwise "disconnected",
        // or any status after Live or Lost, gives Lost; anything else gives Connecting. So
        // "connecting" after a dropped connection shows Lost.
        if (status == QLatin1String("connected"))
            R.FStatus = Status::Live;
        else if (WantOffline)
            R.FStatus = Status::Offline;
        else if (status == QLatin1String("disconnected") || R.FStatus == Status::Lost ||
                 R.FStatus == Status::Live)
            R.FStatus = Status::Lost;
        else
            R.FStatus = Status::Connecting;
        // Only a live room has members to count.
        if (R.FStatus != Status::Live)
            R.FMembers = 0;
        if (R.OnStatus)
            R.OnStatus();
    }

    void TimerStart(int id, int ms, bool repeat) {
        // A start under an id already in use replaces that timer, and the old one is destroyed.
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(!repeat);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id, repeat] {
            // A one-shot timer is dropped before "fire", so the script may start a new timer under
            // the same id from inside it.
            if (!repeat)
                TimerStop(id);
            Guard([&] {
                Call("fire", {id});
                Pull();
            });
        });
        timer->start(ms);
        Timers[id] = std::move(timer);
    }

    void TimerStop(int id) {
        const auto it = Timers.find(id);
        if (it == Timers.end())
            return;
        // Stopped at once so that it cannot fire again before it is deleted.
        it->second->stop();
        // It may be the timer whose signal is running.
        it->second.release()->deleteLater();
        Timers.erase(it);
    }

    void SocketOpen(const QString& url) {
        // Any earlier socket goes first; only one is open at a time.
        SocketDrop();
        Socket = std::make_unique<QWebSocket>();
        QWebSocket* socket = Socket.get();
        // The same bound as Receive checks, so the socket itself refuses larger messages.
        socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(kMaxMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(kMaxMessageBytes));
        // Each connection's context is the socket, so its handlers go when it is deleted.
        QObject::connect(socket, &QWebSocket::connected, socket,
                         [this] { Guard([&] { Call("opened"); }); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                         [this](const QByteArray& message) { Receive(message); });
        QObject::connect(socket, &QWebSocket::stateChanged, socket,
                         [this, socket](QAbstractSocket::SocketState state) {
                             // Only the current socket's closing counts; a socket already dropped
                             // is ignored.
                             if (state != QAbstractSocket::UnconnectedState ||
                                 socket != Socket.get())
                                 return;
                             SocketDrop();
                             Guard([&] {
                                 Call("closed");
                                 Pull();
                             });
                         });
        // The engine hears "opened" or "closed" through the handlers above, never from this call.
        socket->open(QUrl(url));
    }

    void SocketDrop() {
        if (!Socket)
            return;
        // Released first, so Socket is empty and no later call sends on a socket that is closing.
        QWebSocket* socket = Socket.release();
        // Disconnected before the abort, so that the abort's state changes reach no handler.
        QObject::disconnect(socket, nullptr, socket, nullptr);
        socket->abort();
        // Deleted later, as this may run inside one of the socket's own signals.
        socket->deleteLater();
    }

public:
    // The Room whose status, counters and callbacks Impl sets.
    Room& R;
    board::Document& D;
    // Set by GoOffline, so that a dropped connection then shows Offline rather than Lost.
    bool WantOffline = false;

private:
    // Declared before the engine, which holds it, so that it outlives the engine.
    RoomHost Host;
    QJSEngine Js;
    // The script's "room" object; every Call is a method of it.
    QJSValue Api;
    std::unique_ptr<QWebSocket> Socket;
    // The script engine's timers, by the ids it chose.
    std::unordered_map<int, std::unique_ptr<QTimer>> Timers;
    // The room key of each token on the board, and its board id as a 64-bit number; kept in step
    // through Remember and Forget.
    std::unordered_map<std::string, Entry> ByKey;
    std::unordered_map<std::uint64_t, std::string> KeyOf;
    // The room's changes are being applied: the document's notifications are not sent back.
    bool Remote = false;
    // The document was emptied by the room's own change: every token is mirrored afresh.
    bool WasReset = false;
    // The last map name sent to or received from the room.
    std::string PublishedMap;
    // A dragged token's last place in a step (its field), not sent yet.
    struct Move {
        QString Field;
        std::int32_t X = 0;
        std::int32_t Y = 0;
    };
    // One pending move per token key.
    std::map<std::string, Move> PendingMoves;
    QTimer MoveTimer;
    // When moves were last sent, for throttling.
    QElapsedTimer LastMove;
    // Runs MirrorSteps after a step deletion leaves room for a step waiting in the room.
    QTimer RevealTimer;
    // The drawing counterpart of ByKey and KeyOf.
    std::unordered_map<std::string, DrawingEntry> ByDrawingKey;
    std::unordered_map<std::uint64_t, std::string> DrawingKeyOf;
    // The room's keys of the board's steps, in the board's order.
    std::vector<std::string> StepKeys;
    // The room's steps, tokens and drawings as they were checked, refused ones left out: what a
    // board of several steps is made from.
    std::map<std::string, RoomStep> StepCache;
    std::unordered_map<std::string, Arrived> TokenCache;
    // The places in steps the cached tokens and drawings hold, all together.
    std::size_t CachedPlaces = 0;
    std::unordered_map<std::string, ArrivedDrawing> DrawingCache;
    // Keys this member wrote, read back into the caches at the next pull.
    std::set<std::string> TouchedTokens;
    std::set<std::string> TouchedDrawings;
    std::set<std::string> TouchedSteps;
    // What SyncSteps wrote last for each token and drawing, as a fingerprint, while the room has
    // not changed it since: the same state is not written again.
    std::unordered_map<std::string, std::string> WrittenTokens;
    std::unordered_map<std::string, std::string> WrittenDrawings;
    // Something from the room reached the board since the last pull.
    bool RemoteApplied = false;
    // The picture hash this member shared or was given: its board shows that picture.
    QString SharedHash;
    QTimer PictureTimer;
    // The pointer's latest position not sent yet, with what it drags or places.
    std::optional<std::pair<std::int32_t, std::int32_t>> PendingPointer;
    board::TokenId PointerDragging{};
    std::optional<board::Token> PointerPlacing;
    QTimer PointerTimer;
    QElapsedTimer LastPointer;
};

QString PictureHash(const QImage& picture) {
    // Converted first, so that the same picture hashes alike in any pixel format.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size goes in first, as two 32-bit numbers in the machine's byte order, so that pictures
    // of different shapes with the same pixel bytes hash apart.
    const quint32 size[2] = {static_cast<quint32>(pixels.width()),
                             static_cast<quint32>(pixels.height())};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    // Four bytes per pixel in RGB32; padding at the end of a scan line is left out.
    const qsizetype line = qsizetype{pixels.width()} * 4;
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), line));
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray RoomHost::randomBytes(int count) const {
    // A negative count gives no bytes.
    QByteArray bytes(std::max(0, count), Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    // Whole 32-bit words first, then the remaining bytes one at a time: 10 bytes take two words
    // and two single bytes.
    for (qsizetype i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

Room::Room(board::Document& document) : FImpl(std::make_unique<Impl>(*this, document)) {}

Room::~Room() = default;

void Room::Host(const QUrl& server, const QString& room, const QString& memberName) {
    // The board's tokens and drawings go to the engine before the connection is made, and the
    // map's picture with them.
    FImpl->Publish();
    FImpl->SharePicture();
    FStatus = Status::Connecting;
    FImpl->Connect(server, room, memberName);
}

void Room::Join(const QUrl& server, const QString& room, const QString& memberName) {
    // Joining puts the room's board in place of this one, so this board is emptied first.
    FImpl->Empty();
    FStatus = Status::Connecting;
    FImpl->Connect(server, room, memberName);
}

void Room::GoOffline() {
    // Held-back moves go to the engine before it disconnects.
    FImpl->FlushMoves();
    FImpl->WantOffline = true;
    // The flag is set before the call, so any status reported during the disconnect shows Offline.
    FImpl->Call("disconnect");
    FStatus = Status::Offline;
    FMembers = 0;
    if (OnStatus)
        OnStatus();
}

void Room::GoOnline() {
    // Cleared before reconnecting, so a drop from here on shows Lost again.
    FImpl->WantOffline = false;
    FStatus = Status::Connecting;
    FImpl->Call("reconnect");
}

std::string Room::MapName() const { return FImpl->RoomMapName(); }

void Room::Receive(const QByteArray& message) { FImpl->Receive(message); }

bool Room::Undo() { return FImpl->Walk("undo"); }

bool Room::Redo() { return FImpl->Walk("redo"); }

// The engine keeps the undo history; these calls only ask it.
bool Room::CanUndo() { return FImpl->Call("canUndo").toBool(); }

bool Room::CanRedo() { return FImpl->Call("canRedo").toBool(); }

std::string Room::UndoName() { return FImpl->Call("undoName").toString().toStdString(); }

std::string Room::RedoName() { return FImpl->Call("redoName").toString().toStdString(); }

void Room::StepDone(const std::string& name, bool joined) {
    // Held-back moves go first, so the step done includes the last places dragged.
    FImpl->FlushMoves();
    FImpl->Call("stepDone", {QString::fromStdString(name), joined});
}

void Room::MovePointer(std::int32_t x, std::int32_t y, board::TokenId dragging,
                       const board::Token* placing) {
    FImpl->MovePointer(x, y, dragging, placing);
}

void Room::HidePointer() { FImpl->HidePointer(); }

QString Room::MapHash() const { return FImpl->RoomHash(); }

std::optional<QByteArray> Room::MapPicture(const QString& hash) const {
    return FImpl->RoomPicture(hash);
}

void Room::ShareMapPicture() { FImpl->SharePicture(); }

void Room::FlushMoves() { FImpl->FlushMoves(); }

QByteArray Room::StateBytes() { return FImpl->StateBytes(); }

} // namespace live
