#pragma once
// printf-style formatting, checked at run time, as every message of the system
// is built:
//
//   Format("Error loading config file %s: %s", path, error)
//   Format("[0x%.8X]", 255u)            => "[0x000000FF]"
//   Format("%.16x", int64_t{-1})        => "FFFFFFFFFFFFFFFF"   (hex is always upper case)
//   Format("%5.2f|%-4d|%.3d", 3.14159, 7, 7)  => " 3.14|7   |007"
//   Format("%03d", 7)                   => "  7"  (no zero flag: "03" is the width)
//
// A directive is  % [index ":"] ["-"] [width] ["." precision] type  with width
// and precision also as "*" (taken from the next argument). Types:
//   d  signed decimal (precision = minimum digits)     u  unsigned decimal
//   x  hexadecimal, upper case (X alike)               e  scientific, f fixed, g general,
//   n  fixed with thousands separators (precision defaults to 2 for e/f/n)
//   s  text (precision = maximum characters)           p  pointer as 16 hex digits
//   %% a percent sign
// Integers format in the width they were passed in: a negative int32_t as %x
// gives 8 digits, a negative int64_t 16.
//
// A directive whose argument is missing or of the wrong kind (text for %d, a
// number for %s, an integer for %f) throws EConvertError
// "Format '<fmt>' invalid or incompatible with argument". Arguments beyond the
// last directive are ignored.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace detail {

struct FormatArg {
    enum class ArgKind { Signed, Unsigned, Float, Text, Pointer };
    ArgKind Kind;
    bool Wide;  // passed as a 64-bit integer
    int64_t Signed;
    uint64_t Unsigned;
    double Float;
    std::string_view Text;
    const void* Pointer;
};

template <class T>
FormatArg MakeFormatArg(const T& AValue) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        static_assert(!std::is_same_v<V, bool>, "format a bool as text or as an integer explicitly");
        return {};
    } else if constexpr (std::is_same_v<V, char>) {
        return {FormatArg::ArgKind::Text, false, 0, 0, 0.0, std::string_view(&AValue, 1), nullptr};
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return {FormatArg::ArgKind::Signed, sizeof(V) > 4, static_cast<int64_t>(AValue), 0, 0.0, {}, nullptr};
    } else if constexpr (std::is_integral_v<V>) {
        return {FormatArg::ArgKind::Unsigned, sizeof(V) > 4, 0, static_cast<uint64_t>(AValue), 0.0, {}, nullptr};
    } else if constexpr (std::is_enum_v<V>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<V>>(AValue));
    } else if constexpr (std::is_floating_point_v<V>) {
        return {FormatArg::ArgKind::Float, false, 0, 0, static_cast<double>(AValue), {}, nullptr};
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        // A null C string formats as empty text rather than crashing.
        return {FormatArg::ArgKind::Text,
                false,
                0,
                0,
                0.0,
                AValue ? std::string_view(AValue) : std::string_view(),
                nullptr};
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return {FormatArg::ArgKind::Text, false, 0, 0, 0.0, std::string_view(AValue), nullptr};
    } else if constexpr (std::is_pointer_v<V>) {
        return {FormatArg::ArgKind::Pointer, true, 0, 0, 0.0, {}, static_cast<const void*>(AValue)};
    } else {
        static_assert(std::is_pointer_v<V>, "type cannot be formatted");
        return {};
    }
}

}  // namespace detail

// The formatting engine behind Format(); takes the arguments already classified.
std::string FormatArgs(std::string_view AFormat, std::span<const detail::FormatArg> AArgs);

// The arguments as they are, for a text that must be written whatever its format:
// "7, -1.5, three" (integers and numbers in decimal, pointers in hexadecimal).
std::string FormatArgsAsText(std::span<const detail::FormatArg> AArgs);

template <class... A>
std::string Format(std::string_view AFormat, const A&... AArgs) {
    const std::array<detail::FormatArg, sizeof...(A)> args{detail::MakeFormatArg(AArgs)...};
    return FormatArgs(AFormat, args);
}
