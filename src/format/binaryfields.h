// Little-endian numbers and length-prefixed fields: the framing shared by the program's own binary
// files (recovery snapshots, save journals). Reading never trusts a length it has not checked
// against what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace binaryfields {

inline void PutUnsigned(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void PutField(std::string& out, std::string_view field) {
    PutUnsigned(out, field.size(), 8);
    out.append(field);
}

class Cursor {
public:
    explicit Cursor(std::string_view bytes) : FBytes(bytes) {}

    bool Unsigned(std::uint64_t& value, int bytes) {
        if (FBytes.size() - FPosition < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(FBytes[FPosition + i])} << (8 * i);
        FPosition += static_cast<std::size_t>(bytes);
        return true;
    }

    bool Field(std::string& field) {
        std::uint64_t size = 0;
        if (!Unsigned(size, 8) || size > FBytes.size() - FPosition)
            return false;
        field.assign(FBytes.substr(FPosition, static_cast<std::size_t>(size)));
        FPosition += static_cast<std::size_t>(size);
        return true;
    }

    bool Skip(std::string_view expected) {
        if (FBytes.substr(FPosition, expected.size()) != expected)
            return false;
        FPosition += expected.size();
        return true;
    }

    std::size_t Position() const { return FPosition; }

private:
    std::string_view FBytes;
    std::size_t FPosition = 0;
};

} // namespace binaryfields
