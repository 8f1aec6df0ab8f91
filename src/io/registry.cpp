/*
 * Keeps one user's HKEY_CLASSES_ROOT keys and values in a text store and serves TRegistry's calls
 * from an in-memory tree of regstore::Key. Every call that reads or changes the store starts at
 * Hive, which rereads the file and parses it only when its bytes differ from those the kept tree
 * came from. A change is made on a copy of that tree and written by Commit through the safe
 * writer, and the copy is kept only once the write succeeds. The open key is a path of stored
 * names that counts only while RootKey reports the change count seen at OpenKey.
 */
#include "io/registry.h"

#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/safefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

namespace regstore {

// Data holds the value's bytes as stored: strings end in the NUL that ToData adds, and integers
// are four bytes, low byte first.
struct Value {
    AnsiString Name;
    std::uint32_t Type = REG_NONE;
    std::string Data;
};

// Names are found through an index by their case-folded form, so that reading, changing and
// writing a store costs time in proportion to its size, however many keys share one parent.
struct Key {
    AnsiString Name;
    std::vector<Value> Values;
    std::vector<Key> SubKeys;
    // Maps the folded name to its index in Values; values are only ever appended, so an index
    // stays valid.
    std::unordered_map<std::string, std::size_t> ValueIndex;
    // Maps the folded name to its index in SubKeys; RemoveSubKey rebuilds it whole, because
    // erasing shifts every later index.
    std::unordered_map<std::string, std::size_t> SubKeyIndex;
};

} // namespace regstore

namespace {

using regstore::Key;
using regstore::Value;

// Parse refuses any text whose first line is not exactly this.
constexpr std::string_view kMagic = "KELVORAN-REGISTRY 1";
// The hive holds a few dozen short values; anything near this size is not a store we wrote.
constexpr qint64 kMaxStoreSize = 16 * 1024 * 1024;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxDepth = 512;

// A damaged store and a value of a non-string type both give this message.
[[noreturn]] void ReadError(const AnsiString& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

// Every failed change gives this message, from a key that cannot be found to a write that does not
// reach the disk.
[[noreturn]] void WriteError(const AnsiString& name) {
    throw ERegistryException("Failed to set data for '" + name + "'");
}

// The registry ignores letter case in key and value names, Windows-1252 letters included: two
// names are the same when their folded forms are.
std::string Folded(const AnsiString& name) {
    // A name of plain ASCII only has A to Z lowered; a single byte at 0x80 or above sends the
    // whole name through QString's case folding, whose UTF-8 form becomes the key.
    bool plain = true;
    for (const char c : name)
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    if (plain) {
        std::string folded(name);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    return ToQString(name).toCaseFolded().toStdString();
}

// The pointer is into parent.SubKeys and lasts only until the next key is added to that list.
Key* FindSubKey(Key& parent, const AnsiString& name) {
    const auto found = parent.SubKeyIndex.find(Folded(name));
    return found == parent.SubKeyIndex.end() ? nullptr : &parent.SubKeys[found->second];
}

// Callers look the name up first, because emplace would leave an earlier index for the same folded
// name in place.
Key& AddSubKey(Key& parent, const AnsiString& name) {
    parent.SubKeyIndex.emplace(Folded(name), parent.SubKeys.size());
    parent.SubKeys.push_back(Key{name, {}, {}, {}, {}});
    return parent.SubKeys.back();
}

// With subkeys a, b and c, removing a leaves b at index 0 and c at 1, so the index is rebuilt from
// the names. A name that is not present changes nothing.
void RemoveSubKey(Key& parent, const AnsiString& name) {
    const auto found = parent.SubKeyIndex.find(Folded(name));
    if (found == parent.SubKeyIndex.end())
        return;
    parent.SubKeys.erase(parent.SubKeys.begin() + static_cast<std::ptrdiff_t>(found->second));
    parent.SubKeyIndex.clear();
    for (std::size_t i = 0; i < parent.SubKeys.size(); ++i)
        parent.SubKeyIndex.emplace(Folded(parent.SubKeys[i].Name), i);
}

Key* FindKey(Key& root, const std::vector<AnsiString>& path) {
    Key* key = &root;
    for (const AnsiString& name : path) {
        key = FindSubKey(*key, name);
        if (key == nullptr)
            return nullptr;
    }
    return key;
}

Value* FindValue(Key& key, const AnsiString& name) {
    const auto found = key.ValueIndex.find(Folded(name));
    return found == key.ValueIndex.end() ? nullptr : &key.Values[found->second];
}

void AddValue(Key& key, Value value) {
    key.ValueIndex.emplace(Folded(value.Name), key.Values.size());
    key.Values.push_back(std::move(value));
}

// Checks the raw bytes only: 1 to 255 of them, no backslash, which separates path names, and no
// NUL.
bool IsValidKeyName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxKeyNameLength &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// ---- Writing the store ----

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void AppendHexByte(std::string& out, unsigned char byte) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Escapes as %XX each byte outside printable ASCII and each %, [, ] and \, so a header stays on
// one line and a backslash in a name never reads as a separator: "a]b" is written "a%5Db".
void AppendKeyName(std::string& out, std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && c != '%' && c != '[' && c != ']' && c != '\\') {
            out += c;
        } else {
            out += '%';
            AppendHexByte(out, byte);
        }
    }
}

// A backslash or quote gets a backslash before it, and other bytes outside printable ASCII become
// \xHH, so the NUL that ends a string is written \x00.
void AppendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            AppendHexByte(out, byte);
        }
    }
    out += '"';
}

struct TypeName {
    std::uint32_t Type;
    std::string_view Name;
};
constexpr std::array<TypeName, 6> kTypeNames = {{{REG_NONE, "none"},
                                                 {REG_SZ, "sz"},
                                                 {REG_EXPAND_SZ, "expand_sz"},
                                                 {REG_BINARY, "binary"},
                                                 {REG_DWORD, "dword"},
                                                 {REG_MULTI_SZ, "multi_sz"}}};

// A type missing from kTypeNames is written as "type" followed by its decimal number, such as
// "type42", which ParseType reads back.
void AppendType(std::string& out, std::uint32_t type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.Type == type) {
            out += entry.Name;
            return;
        }
    }
    out += "type";
    out += std::to_string(type);
}

// Writes one line per value in the order the values were added, with the nameless default written
// as @: WriteString("Icon", "a") gives the line "Icon"=sz:"a\x00".
void AppendValues(std::string& out, const Key& key) {
    for (const Value& value : key.Values) {
        if (value.Name.empty())
            out += '@';
        else
            AppendQuoted(out, value.Name);
        out += '=';
        AppendType(out, value.Type);
        out += ':';
        AppendQuoted(out, value.Data);
        out += '\n';
    }
}

// Walks depth first, so each parent's header comes before its children's, as ParseKeyHeader needs;
// path holds the escaped names from the root and is cut back after each key.
void AppendKeys(std::string& out, const Key& parent, std::string& path) {
    for (const Key& key : parent.SubKeys) {
        const std::size_t length = path.size();
        path += '\\';
        AppendKeyName(path, key.Name);
        out += "\n[";
        out += path;
        out += "]\n";
        AppendValues(out, key);
        AppendKeys(out, key, path);
        path.resize(length);
    }
}

// The root's own values come under the header [\], which is written only when there are any; an
// empty hive gives just the magic line and the comment, and reading skips the comment as a line
// that starts with ';'.
std::string Serialize(const Key& root) {
    std::string out(kMagic);
    out += "\n; The HKEY_CLASSES_ROOT keys of this user.\n";
    if (!root.Values.empty()) {
        out += "\n[\\]\n";
        AppendValues(out, root);
    }
    std::string path;
    AppendKeys(out, root, path);
    return out;
}

// ---- Reading the store ----

std::optional<unsigned char> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    return std::nullopt;
}

std::optional<unsigned char> HexByte(std::string_view text, std::size_t at) {
    if (at + 2 > text.size())
        return std::nullopt;
    const auto high = HexDigit(text[at]);
    const auto low = HexDigit(text[at + 1]);
    if (!high || !low)
        return std::nullopt;
    return static_cast<unsigned char>(*high << 4 | *low);
}

// Refuses the raw characters that AppendKeyName escapes, and a '%' must start a two-digit escape;
// the decoded name must still pass IsValidKeyName, so "%5C" for a backslash or "%00" is refused.
std::optional<AnsiString> DecodeKeyName(std::string_view text) {
    AnsiString name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%') {
            const auto decoded = HexByte(text, i + 1);
            if (!decoded)
                return std::nullopt;
            name += static_cast<char>(*decoded);
            i += 2;
        } else if (byte >= 0x20 && byte <= 0x7E && c != '[' && c != ']' && c != '\\') {
            name += c;
        } else {
            return std::nullopt;
        }
    }
    if (!IsValidKeyName(name))
        return std::nullopt;
    return name;
}

// Reads a quoted string starting at line[pos]; pos ends after the closing quote.
std::optional<std::string> ParseQuoted(std::string_view line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string bytes;
    // Only \\, \" and \xHH are known escapes; any other escape, a raw byte outside printable
    // ASCII, or a line that ends before the closing quote gives nullopt.
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            ++pos;
            return bytes;
        }
        if (c == '\\') {
            if (pos + 1 >= line.size())
                return std::nullopt;
            const char next = line[pos + 1];
            if (next == '\\' || next == '"') {
                bytes += next;
                ++pos;
            } else if (next == 'x') {
                const auto decoded = HexByte(line, pos + 2);
                if (!decoded)
                    return std::nullopt;
                bytes += static_cast<char>(*decoded);
                pos += 3;
            } else {
                return std::nullopt;
            }
        } else if (byte >= 0x20 && byte <= 0x7E) {
            bytes += c;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// After the known names, "type" must be followed by 1 to 10 digits; 10 digits cannot overflow 64
// bits, and a number above 0xFFFFFFFF, such as "type4294967296", is refused.
std::optional<std::uint32_t> ParseType(std::string_view text) {
    for (const TypeName& entry : kTypeNames)
        if (entry.Name == text)
            return entry.Type;
    if (text.substr(0, 4) != "type" || text.size() < 5 || text.size() > 14)
        return std::nullopt;
    std::uint64_t type = 0;
    for (const char c : text.substr(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        type = type * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (type > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(type);
}

// line[1] must be the backslash after '['; "[\]" opens the root and may appear only once. Any
// other header needs its parent to exist already and itself not to, so a repeated header or a
// child before its parent makes the whole store unreadable.
bool ParseKeyHeader(std::string_view line, Key& root, Key*& current, bool& rootSeen) {
    if (line.size() < 3 || line.back() != ']' || line[1] != '\\')
        return false;
    std::string_view inner = line.substr(2, line.size() - 3);
    if (inner.empty()) {
        if (rootSeen)
            return false;
        rootSeen = true;
        current = &root;
        return true;
    }
    std::vector<AnsiString> path;
    while (true) {
        const std::size_t split = inner.find('\\');
        const auto name = DecodeKeyName(inner.substr(0, split));
        if (!name)
            return false;
        path.push_back(*name);
        if (split == std::string_view::npos)
            break;
        inner.remove_prefix(split + 1);
    }
    if (path.size() > kMaxDepth)
        return false;
    const AnsiString name = path.back();
    path.pop_back();
    Key* parent = FindKey(root, path);
    if (parent == nullptr || FindSubKey(*parent, name) != nullptr)
        return false;
    current = &AddSubKey(*parent, name);
    return true;
}

// Takes name=type:"data" with nothing after the closing quote; a name already in the key, compared
// in folded form, is refused.
bool ParseValue(std::string_view line, Key& key) {
    std::size_t pos = 0;
    Value value;
    if (line[0] == '@') {
        pos = 1;
    } else {
        const auto name = ParseQuoted(line, pos);
        // The default value is always spelt "@".
        if (!name || name->empty())
            return false;
        value.Name = *name;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    // Type names hold no colon, so the first ':' after '=' ends the type even when the data holds
    // colons.
    const std::size_t colon = line.find(':', pos + 1);
    if (colon == std::string_view::npos)
        return false;
    const auto type = ParseType(line.substr(pos + 1, colon - pos - 1));
    if (!type)
        return false;
    value.Type = *type;
    pos = colon + 1;
    const auto data = ParseQuoted(line, pos);
    if (!data || pos != line.size() || FindValue(key, value.Name) != nullptr)
        return false;
    value.Data = *data;
    AddValue(key, std::move(value));
    return true;
}

// Rebuilds the hive from the store's text; false when the text is not a store as written above.
bool Parse(std::string_view text, Key& root) {
    // first stays true until the magic line is read, so empty text is no store.
    bool first = true;
    bool rootSeen = false;
    Key* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != kMagic)
                return false;
            first = false;
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        // A header's key may be appended to its parent's list of subkeys, so no pointer into the
        // tree is kept across headers except the current one, which the next header replaces.
        if (line[0] == '[') {
            if (!ParseKeyHeader(line, root, current, rootSeen))
                return false;
        } else if (current == nullptr || !ParseValue(line, *current)) {
            return false;
        }
    }
    return !first;
}

// Strings get a NUL at the end, which ReadString cuts at; binary data is kept as given.
std::string ToData(std::string_view text, bool terminate) {
    std::string data(text);
    if (terminate)
        data += '\0';
    return data;
}

} // namespace

TRegistry::TRegistry() : FStoreFile(StoreFileName()) {}

TRegistry::~TRegistry() { CloseKey(); }

// A non-empty environment variable names the store outright; without one and without a data
// location the name is empty, which gives an empty hive and makes every write fail.
QString TRegistry::StoreFileName() {
    const QString named = qEnvironmentVariable("KELVORAN_REGISTRY");
    if (!named.isEmpty())
        return named;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return {};
    return dataHome + QStringLiteral("/kelvoran/classes_root.reg");
}

// Read afresh for every operation, so that every wrapper, in this program or another, works on
// what the store holds now and a write replaces only what it changes. Only bytes that differ from
// those the kept hive came from are parsed again.
regstore::Key* TRegistry::Hive() {
    // Cleared on each call, so FCorrupt describes only the latest read; ReadString checks it
    // straight after.
    FCorrupt = false;
    // Only this root has a store: under any other root every read finds nothing and every change
    // fails.
    if (RootKey != HKEY_CLASSES_ROOT)
        return nullptr;
    // A store that is not there yet is an empty hive; one that is there but cannot be read must
    // not be taken for empty, or the next write would replace it.
    if (FStoreFile.isEmpty()) {
        // Each call gets a fresh empty hive, and Commit refuses to write without a name.
        FHive = std::make_unique<Key>();
        FStoreBytes.reset();
        return FHive.get();
    }
    TInputFile file(FStoreFile);
    if (!file.IsOpen()) {
        // file.Missing tells a store that is not there yet from one that cannot be opened.
        FCorrupt = !file.Missing();
        FHive = FCorrupt ? nullptr : std::make_unique<Key>();
        FStoreBytes.reset();
        return FHive.get();
    }
    // An oversized store is not read: MoveCorruptStoreAside renames it and always throws, so the
    // call ends there.
    if (file.Size() > kMaxStoreSize) {
        FHive.reset();
        MoveCorruptStoreAside();
    }
    std::string bytes;
    if (!file.ReadAll(bytes, kMaxStoreSize)) {
        FCorrupt = true;
        FHive.reset();
        return nullptr;
    }
    // After a Commit of this object's own, the bytes match and the kept tree is reused; bytes
    // changed by another writer are parsed into a new tree.
    if (FHive == nullptr || FStoreBytes != bytes) {
        auto hive = std::make_unique<Key>();
        // A text that is not a store is renamed aside, which throws.
        if (!Parse(bytes, *hive)) {
            FHive.reset();
            MoveCorruptStoreAside();
        }
        FHive = std::move(hive);
        FStoreBytes = std::move(bytes);
    }
    return FHive.get();
}

// Always throws: either the store is renamed, so the next write starts a new one, or FCorrupt is
// set when the rename fails. The new name adds ".corrupt-" and the UTC time to the second, then
// "-2", "-3" and so on while that name is taken.
void TRegistry::MoveCorruptStoreAside() {
    // Kept for whoever wants to look into it; the time tells one damaged store from the next.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = FStoreFile + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = FStoreFile + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') +
                QString::number(n);
    const AnsiString store = "\"" + FromNativePath(FStoreFile) + "\"";
    const AnsiString moved = "\"" + FromNativePath(aside) + "\"";
    QFile file(FStoreFile);
    if (!file.rename(aside)) {
        FCorrupt = true;
        throw ERegistryException("The registry store " + store +
                                 " is damaged and could not be renamed to " + moved + ": " +
                                 DisplayFromQString(file.errorString()));
    }
    throw ERegistryException("The registry store " + store + " was damaged; it was renamed to " +
                             moved + " and a new store is started");
}

// Refuses without a store name, or when the text is larger than Hive will read, so a store written
// here can be read back. Any exception from the safe writer becomes false and leaves the kept tree
// as it was, so each caller throws its own message.
bool TRegistry::Commit(std::unique_ptr<regstore::Key> candidate) {
    std::string bytes = Serialize(*candidate);
    if (FStoreFile.isEmpty() || static_cast<qint64>(bytes.size()) > kMaxStoreSize)
        return false;
    if (!QDir().mkpath(QFileInfo(FStoreFile).absolutePath()))
        return false;
    // The wrapper reports every failed write with its own text.
    try {
        TSafeFileWriter file(FStoreFile, FromNativePath(FStoreFile));
        file.Write(bytes);
        file.Commit();
    } catch (const Exception&) {
        return false;
    }
    // The file now holds exactly these bytes unless someone else writes too, so the next
    // operation reads it again but parses only what differs from them.
    FHive = std::move(candidate);
    FStoreBytes = std::move(bytes);
    return true;
}

// A state counts only while RootKey reports the change count saved at OpenKey; after RootKey
// changes, no key is open and paths start at the root.
bool TRegistry::KeyIsOpen(TKeyState state) const {
    return FKeyState == state && FKeyRootChanges == RootKey.Changes();
}

// A leading backslash starts at the root; otherwise the path goes on from the open key, and after
// a failed OpenKey relative paths fail. With "A\B" open, "C\" gives A, B, C, "\C" gives C, and
// "C\\D" fails on its empty name.
bool TRegistry::ResolvePath(const AnsiString& key, std::vector<AnsiString>& path) const {
    std::string_view rest = key;
    path.clear();
    if (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);
    else if (KeyIsOpen(TKeyState::Open))
        path = FKeyPath;
    else if (KeyIsOpen(TKeyState::Invalid))
        return false;
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty())
        return true;
    while (true) {
        const std::size_t split = rest.find('\\');
        const std::string_view name = rest.substr(0, split);
        if (!IsValidKeyName(name))
            return false;
        path.emplace_back(name);
        if (split == std::string_view::npos)
            break;
        rest.remove_prefix(split + 1);
    }
    return path.size() <= kMaxDepth;
}

// An Invalid state gives no key, and when no key is open the root is used.
regstore::Key* TRegistry::CurrentKey(regstore::Key* hive) {
    if (hive == nullptr || KeyIsOpen(TKeyState::Invalid))
        return nullptr;
    if (!KeyIsOpen(TKeyState::Open))
        return hive;
    // The key may have been deleted since it was opened.
    return FindKey(*hive, FKeyPath);
}

// Missing levels are created only with canCreate, all in one Commit, with existing levels found by
// folded name. The state is recorded whether the open worked or not, so after a failure relative
// paths fail until CloseKey or RootKey changes.
bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    std::vector<AnsiString> path;
    Key* hive = Hive();
    bool opened = hive != nullptr && ResolvePath(key, path);
    if (opened && FindKey(*hive, path) == nullptr) {
        opened = false;
        if (canCreate) {
            auto candidate = std::make_unique<Key>(*hive);
            Key* parent = candidate.get();
            for (const AnsiString& name : path) {
                Key* sub = FindSubKey(*parent, name);
                parent = sub != nullptr ? sub : &AddSubKey(*parent, name);
            }
            opened = Commit(std::move(candidate));
        }
    }
    FKeyRootChanges = RootKey.Changes();
    FKeyPath.clear();
    if (!opened) {
        FKeyState = TKeyState::Invalid;
        return false;
    }
    // Keep the names as stored, so CurrentPath shows the case the keys were created with.
    Key* walk = FHive.get();
    // FHive holds every name of path here, either found above or just added by Commit, so walk is
    // never null.
    for (const AnsiString& name : path) {
        walk = FindSubKey(*walk, name);
        FKeyPath.push_back(walk->Name);
    }
    FKeyState = TKeyState::Open;
    return true;
}

void TRegistry::CloseKey() {
    FKeyState = TKeyState::Closed;
    FKeyPath.clear();
}

bool TRegistry::KeyExists(const AnsiString& key) {
    std::vector<AnsiString> path;
    Key* hive = Hive();
    return hive != nullptr && ResolvePath(key, path) && FindKey(*hive, path) != nullptr;
}

// The root itself, given as an empty path, cannot be deleted; the key goes with all its subkeys
// and values. An open key deleted this way is no longer found by CurrentKey.
bool TRegistry::DeleteKey(const AnsiString& key) {
    std::vector<AnsiString> path;
    Key* hive = Hive();
    if (hive == nullptr || !ResolvePath(key, path) || path.empty() ||
        FindKey(*hive, path) == nullptr)
        return false;
    auto candidate = std::make_unique<Key>(*hive);
    const AnsiString name = path.back();
    path.pop_back();
    Key* parent = FindKey(*candidate, path);
    RemoveSubKey(*parent, name);
    return Commit(std::move(candidate));
}

// Joins the stored names with backslashes and none in front, such as "A\B"; empty when no key is
// open.
AnsiString TRegistry::CurrentPath() const {
    if (!KeyIsOpen(TKeyState::Open))
        return {};
    AnsiString path;
    for (const AnsiString& name : FKeyPath) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

bool TRegistry::ValueExists(const AnsiString& name) {
    Key* key = CurrentKey(Hive());
    return key != nullptr && FindValue(*key, name) != nullptr;
}

// A damaged store throws rather than reading as empty, and a missing or empty value gives empty
// text; otherwise only string types are read, cut at the first NUL, so "a\x00" reads as "a".
AnsiString TRegistry::ReadString(const AnsiString& name) {
    Key* hive = Hive();
    if (FCorrupt)
        ReadError(name);
    Key* key = CurrentKey(hive);
    const Value* value = key == nullptr ? nullptr : FindValue(*key, name);
    if (value == nullptr || value->Data.empty())
        return {};
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        ReadError(name);
    return value->Data.substr(0, value->Data.find('\0'));
}

// Changes a copy of the kept tree and finds the key again in that copy, so a failed write leaves
// the kept tree matching the store.
void TRegistry::PutValue(const AnsiString& name, std::uint32_t type, std::string data) {
    Key* key = CurrentKey(Hive());
    if (key == nullptr)
        WriteError(name);
    // A value written as it already stands changes nothing, and the store is not rewritten: the
    // file type registration at every start writes its values again.
    if (const Value* current = FindValue(*key, name);
        current != nullptr && current->Type == type && current->Data == data)
        return;
    auto candidate = std::make_unique<Key>(*FHive);
    key = KeyIsOpen(TKeyState::Open) ? FindKey(*candidate, FKeyPath) : candidate.get();
    if (Value* existing = FindValue(*key, name)) {
        existing->Type = type;
        existing->Data = std::move(data);
    } else {
        AddValue(*key, Value{name, type, std::move(data)});
    }
    if (!Commit(std::move(candidate)))
        WriteError(name);
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    PutValue(name, REG_SZ, ToData(value, true));
}

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
    PutValue(name, REG_EXPAND_SZ, ToData(value, true));
}

// Stored low byte first: 258 becomes 02 01 00 00, and -1 becomes FF FF FF FF.
void TRegistry::WriteInteger(const AnsiString& name, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    std::string data;
    for (int shift = 0; shift < 32; shift += 8)
        data += static_cast<char>((bits >> shift) & 0xFF);
    PutValue(name, REG_DWORD, data);
}

// Binary data is stored as given, with no NUL added.
void TRegistry::WriteBinaryData(const AnsiString& name, std::string_view data) {
    PutValue(name, REG_BINARY, ToData(data, false));
}
