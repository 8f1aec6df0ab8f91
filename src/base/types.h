// Basic types shared by the whole class library: 8-bit strings, colours and the exception family.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Text inside the program is 8-bit Windows-1252; it becomes a QString only where Qt shows or takes
// it.
using AnsiString = std::string;

// 0x00BBGGRR: red in the low byte. Values with the top bit set name system colours.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clGray = 0x00808080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);

// 32-bit arithmetic that wraps like two's complement, as coordinates from files may use any value.
constexpr std::int32_t WrapInt(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return WrapInt(std::int64_t{a} + b);
}
constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return WrapInt(std::int64_t{a} - b);
}

// Every failure the program reports travels as an Exception; its Message is the 8-bit text shown.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    AnsiString Message;
};

class EFCreateError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public Exception {
    using Exception::Exception;
};
class EReadError : public Exception {
    using Exception::Exception;
};
class EWriteError : public Exception {
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EOutOfResources : public Exception {
    using Exception::Exception;
};
class EJPEG : public Exception {
    using Exception::Exception;
};
class ERegistryException : public Exception {
    using Exception::Exception;
};
