// The registry wrapper. On this system the HKEY_CLASSES_ROOT hive of the user is a small text file;
// the other root keys have no store: nothing opens under them and nothing can be written there.
//
// Where the store lives: the file named by the environment variable KELVORAN_REGISTRY when it is
// set and not empty, otherwise "kelvoran/classes_root.reg" in the user's data folder
// ($XDG_DATA_HOME, or ~/.local/share).
//
// The store file, one item per line, ASCII only, LF or CR LF line ends:
//
//   KELVORAN-REGISTRY 1
//   ; comment lines start with a semicolon; empty lines are ignored
//   [\.zol]
//   @=sz:"Kelvoran.zol\x00"
//   [\Kelvoran.zol\Shell\Open\Command]
//   @=sz:"\"/opt/kelvoran/kelvoran\" \"%1\"\x00"
//   "Flags"=dword:"\x01\x00\x00\x00"
//
// - The first line is the magic and version, exactly as above.
// - "[path]" starts a key: "\" for the root key itself, otherwise "\" before each key name from the
//   root down. A key's parent is listed before it. In key names the bytes "%", "[", "]" and every
//   byte outside 0x20..0x7E are written as %HH (two hex digits); "\" never occurs in a key name.
// - The lines after a key header are that key's values: "@" for the default (unnamed) value or the
//   name in double quotes, "=", the type, ":", and the data bytes in double quotes. The types are
//   none, sz, expand_sz, binary, dword, multi_sz, or typeN for any other type number N (decimal).
// - Inside double quotes "\\" and "\"" stand for a backslash and a double quote, "\xHH" for any
//   byte; printable ASCII stands for itself. The data are the value's bytes exactly as stored:
//   a text value written by WriteString carries its terminating zero byte.
//
// Key and value names compare without regard to letter case and keep the case they were created
// with. A file that holds anything else cannot be parsed: the first operation that reads it
// renames it to "<store>.corrupt-<UTC time>" and raises ERegistryException with a message that
// names both files; from then on there is no store, which is an empty hive, and the next write
// starts a fresh one. A store that is there but cannot be read (a folder, no permission) is
// neither renamed nor overwritten: every read raises "Invalid data type for '<name>'", every write
// raises "Failed to set data for '<name>'" and no key opens. A missing file is an empty hive.
//
// Every operation reads the file afresh, so wrappers in this and other programs see one another's
// changes; the wrapper keeps the hive it parsed last and parses again only bytes that differ from
// the ones it came from. Creating a key or writing a value writes the whole hive back at once
// through the program's safe file writer, so the store is never half written. Two programs
// writing in the same instant may lose one of the two changes.
#pragma once

#include "base/classes.h"
#include "base/types.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using HKEY = std::uint32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Value types as the registry numbers them.
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;

namespace regstore {
struct Key;
}

class TRegistry : public TObject {
public:
    TRegistry();
    // Free: closes the current key. Nothing needs flushing: every change is in the store already.
    ~TRegistry() override;

    // Assigned like a plain HKEY; a change closes the current key.
    class TRootKey {
    public:
        TRootKey& operator=(HKEY key) {
            if (key != FKey) {
                FKey = key;
                ++FChanges;
            }
            return *this;
        }
        operator HKEY() const { return FKey; }
        unsigned Changes() const { return FChanges; }

    private:
        HKEY FKey = HKEY_CURRENT_USER;
        unsigned FChanges = 0;
    };
    TRootKey RootKey;

    // A path that starts with "\" starts at the root key, any other path at the current key (or at
    // the root key while none is open). With canCreate, missing keys on the path are created.
    // On success the key becomes the current key. On failure no key is current, and until the next
    // successful OpenKey or CloseKey writes fail and reads find nothing, so a value can never land
    // in the key that was open before.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Afterwards values are read from and written to the root key itself.
    void CloseKey();
    // Leaves the current key as it is.
    bool KeyExists(const AnsiString& key);
    // Removes the key with everything below it.
    bool DeleteKey(const AnsiString& key);
    // The current key's path from the root, without a leading "\"; empty while none is open.
    AnsiString CurrentPath() const;

    bool ValueExists(const AnsiString& name);
    // An empty name is the key's default value. A missing value, or one without data, reads as an
    // empty text; text data end at their first zero byte.
    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteExpandString(const AnsiString& name, const AnsiString& value);
    void WriteInteger(const AnsiString& name, std::int32_t value);
    void WriteBinaryData(const AnsiString& name, std::string_view data);

    // The file that holds the HKEY_CLASSES_ROOT hive, as chosen at the time of the call.
    static QString StoreFileName();

private:
    enum class TKeyState { Closed, Open, Invalid };

    // The store as it is now; nullptr when the root key has no store or the store is corrupt.
    regstore::Key* Hive();
    // The key of `hive` the next value operation works on; nullptr when there is none.
    regstore::Key* CurrentKey(regstore::Key* hive);
    // The key state was set under the root key in force now.
    bool KeyIsOpen(TKeyState state) const;
    bool ResolvePath(const AnsiString& key, std::vector<AnsiString>& path) const;
    void PutValue(const AnsiString& name, std::uint32_t type, std::string data);
    // Writes the candidate hive to the store and makes it the wrapper's hive when that succeeded.
    bool Commit(std::unique_ptr<regstore::Key> candidate);
    // A store that cannot be parsed is renamed aside, never deleted nor overwritten, and the
    // operation that found it fails with a message that names both files. Always raises.
    [[noreturn]] void MoveCorruptStoreAside();

    QString FStoreFile;
    // The hive last read from the store or written to it, and the bytes it was parsed from (none
    // for a missing store).
    std::unique_ptr<regstore::Key> FHive;
    std::optional<std::string> FStoreBytes;
    bool FCorrupt = false;
    TKeyState FKeyState = TKeyState::Closed;
    unsigned FKeyRootChanges = 0;
    std::vector<AnsiString> FKeyPath;
};
