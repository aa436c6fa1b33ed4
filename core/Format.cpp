/*
 * Expands a printf-style format against arguments already sorted into kinds, for Format().
 * FormatArgs hands the format and the argument span to a DirectiveParser. Its Run copies literal
 * text and, for each directive, calls Parse to read index, flags, width and precision, then Emit
 * to render the next argument. One cursor over the arguments is moved by Run, by '*' and by an
 * index prefix, so arguments are used in the order they are read. Any mismatch ends the whole call
 * with EConvertError, and FormatArgsAsText renders arguments without a format.
 */
#include "core/Format.h"

#include <algorithm>
#include <cstdio>

#include "core/Exceptions.h"
#include "platform/TextBytes.h"

namespace {

using detail::FormatArg;

// The message carries the whole format, not just the failing directive, and no partial output
// survives the throw.
[[noreturn]] void ThrowInvalid(std::string_view AFormat) {
    std::string message = "Format '";
    message.append(AFormat);
    message += "' invalid or incompatible with argument";
    throw EConvertError(message);
}

// Width and Precision stay -1 when the directive has none; Type is lowered so 'X' and 'x' share
// one case.
struct Directive {
    bool LeftJustify = false;
    int Width = -1;
    int Precision = -1;
    char Type = 0;  // lower case
};

// Walks the format once, copying text and expanding each directive with the
// next argument.
class DirectiveParser {
public:
    // The format and arguments are viewed, not copied, so both must outlive Run.
    DirectiveParser(std::string_view AFormat, std::span<const FormatArg> AArgs) : FFormat(AFormat), FArgs(AArgs) {}

    std::string Run() {
        std::string out;
        // The reserve is only a guess of 16 bytes per argument; longer output just grows the
        // string.
        out.reserve(FFormat.size() + 16 * FArgs.size());
        size_t pos = 0;
        while (pos < FFormat.size()) {
            const size_t percent = FFormat.find('%', pos);
            if (percent == std::string_view::npos) {
                out.append(FFormat.substr(pos));
                break;
            }
            out.append(FFormat.substr(pos, percent - pos));
            pos = percent + 1;
            // "%%" emits one percent sign and consumes no argument.
            if (pos < FFormat.size() && FFormat[pos] == '%') {
                out += '%';
                ++pos;
                continue;
            }
            // Parse runs before NextArg, so arguments taken by '*' come before the value:
            // Format("%*d", 5, 42) gives "   42".
            const Directive d = Parse(pos);
            Emit(out, d, NextArg());
        }
        return out;
    }

private:
    char At(size_t APos) const {
        // Reading past the end means a malformed directive, so a lone trailing '%' or "%5" throws
        // instead of emitting text.
        if (APos >= FFormat.size()) ThrowInvalid(FFormat);
        return FFormat[APos];
    }

    // Digits or "*"; -1 when neither is there.
    int Number(size_t& APos, bool& AFound) {
        AFound = false;
        // '*' takes its value from the next argument, which must be an integer; a negative one is
        // passed on for Parse to clamp.
        if (At(APos) == '*') {
            ++APos;
            AFound = true;
            const FormatArg& arg = NextArg();
            if (arg.Kind == FormatArg::ArgKind::Signed) return static_cast<int>(arg.Signed);
            if (arg.Kind == FormatArg::ArgKind::Unsigned) return static_cast<int>(arg.Unsigned);
            ThrowInvalid(FFormat);
        }
        int value = 0;
        while (At(APos) >= '0' && At(APos) <= '9') {
            AFound = true;
            value = value * 10 + (FFormat[APos] - '0');
            // Caps a literal number at 100000 so a long digit run cannot overflow int: "%999999d"
            // throws.
            if (value > 100000) ThrowInvalid(FFormat);
            ++APos;
        }
        return value;
    }

    // Reads the directive that starts after '%' and moves APos past its type letter.
    Directive Parse(size_t& APos) {
        Directive d;
        bool found = false;
        // An index ("%1:s") is digits followed by ':'; plain digits are the width.
        size_t look = APos;
        while (look < FFormat.size() && FFormat[look] >= '0' && FFormat[look] <= '9') ++look;
        // The look-ahead scan leaves APos alone, so "%12d" keeps its digits as the width while
        // "%1:s" consumes them as an index.
        if (look < FFormat.size() && FFormat[look] == ':') {
            const int index = Number(APos, found);
            ++APos;  // ':'
            // The index is zero-based and resets the shared cursor, so later directives continue
            // after it: "%1:s %s" with "a", "b", "c" gives "b c".
            FNext = static_cast<size_t>(index);
        }
        if (At(APos) == '-') {
            d.LeftJustify = true;
            ++APos;
        }
        const int width = Number(APos, found);
        // A negative '*' width becomes 0, which Pad treats as no width; left justification comes
        // only from '-'.
        if (found) d.Width = width < 0 ? 0 : width;
        if (At(APos) == '.') {
            ++APos;
            const int precision = Number(APos, found);
            // A negative '*' precision means no precision, as if the '.' were absent.
            d.Precision = precision < 0 ? -1 : precision;
        }
        // The letter is consumed even when unknown; Emit rejects it.
        d.Type = plat::AsciiLower(At(APos++));
        return d;
    }

    const FormatArg& NextArg() {
        // Throws for a missing argument, including when an index pointed past the end.
        if (FNext >= FArgs.size()) ThrowInvalid(FFormat);
        return FArgs[FNext++];
    }

    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
    // one character for the width.
    static size_t CodePoints(std::string_view AText) {
        size_t n = 0;
        for (const char c : AText)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n;
    }

    // The first ACount code points of AText.
    static std::string_view FirstCodePoints(std::string_view AText, size_t ACount) {
        // Stops at the lead byte of character ACount+1, so continuation bytes stay with their
        // character: "héllo" cut at 2 gives "hé".
        size_t seen = 0;
        for (size_t i = 0; i < AText.size(); ++i) {
            if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) {
                if (seen == ACount) return AText.substr(0, i);
                ++seen;
            }
        }
        return AText;
    }

    static void Pad(std::string& AOut, const Directive& ADirective, std::string_view AText) {
        // No width, or a width of 0, appends the text unpadded.
        if (ADirective.Width <= 0) {
            AOut.append(AText);
            return;
        }
        const size_t length = CodePoints(AText);
        const size_t width = ADirective.Width > 0 ? static_cast<size_t>(ADirective.Width) : 0;
        // Text longer than the width is never cut: "%2s" of "abc" stays "abc".
        const size_t fill = width > length ? width - length : 0;
        if (!ADirective.LeftJustify) AOut.append(fill, ' ');
        AOut.append(AText);
        if (ADirective.LeftJustify) AOut.append(fill, ' ');
    }

    // A number in base 10 or 16 with at least APrecision digits, padded to the width.
    static void PadNumber(std::string& AOut, const Directive& ADirective, bool ANegative, uint64_t AValue,
                          unsigned ABase) {
        char buffer[128];
        char* end = buffer + sizeof buffer;
        char* p = end;
        // Digits are written backwards from the buffer's end; the do-while gives a zero value its
        // single digit.
        do {
            *--p = plat::UpperHexDigit(static_cast<unsigned>(AValue % ABase));
            AValue /= ABase;
        } while (AValue != 0);
        // Precision is capped at 100 so the zeros, a sign and a 64-bit value fit the 128-byte
        // buffer; -1 adds no zeros. Example: -7 with "%.3d" becomes "007", then "-007".
        const int precision = std::min(ADirective.Precision, 100);
        while (end - p < precision) *--p = '0';
        if (ANegative) *--p = '-';
        // Width is applied afterwards with blanks, outside the sign.
        Pad(AOut, ADirective, std::string_view(p, static_cast<size_t>(end - p)));
    }

    // The value as the unsigned number of its own width (two's complement).
    static uint64_t AsUnsigned(const FormatArg& AArg) {
        if (AArg.Kind == FormatArg::ArgKind::Unsigned) return AArg.Unsigned;
        // A narrow signed value is reduced to 32 bits first, so int32 -1 as %x gives "FFFFFFFF"
        // while int64 -1 gives sixteen F's.
        if (AArg.Wide) return static_cast<uint64_t>(AArg.Signed);
        return static_cast<uint32_t>(static_cast<int32_t>(AArg.Signed));
    }

    static bool IsInteger(const FormatArg& AArg) {
        return AArg.Kind == FormatArg::ArgKind::Signed || AArg.Kind == FormatArg::ArgKind::Unsigned;
    }

    static std::string Fixed(double AValue, int APrecision, bool AGrouped) {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", APrecision, AValue);
        // n is the length snprintf wanted; it is clamped to what fits, and a negative n gives
        // empty text.
        std::string text(buffer, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1) : 0);
        if (!AGrouped) return text;
        const size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
        size_t end = text.find('.');
        if (end == std::string::npos) end = text.size();
        // Inserts a comma every three digits leftwards from the point, skipping a leading '-':
        // "1234567.50" becomes "1,234,567.50" and "-1234.00" becomes "-1,234.00".
        for (size_t i = end; i > start + 3;) {
            i -= 3;
            text.insert(i, 1, ',');
        }
        return text;
    }

    // Scientific with APrecision significant digits and a three-digit exponent: 1.5E+003.
    static std::string Scientific(double AValue, int APrecision) {
        char buffer[64];
        // %E's precision counts digits after the point, so one is subtracted to get significant
        // digits; 0 or less gives one digit.
        const int n = std::snprintf(buffer, sizeof buffer, "%.*E", APrecision > 0 ? APrecision - 1 : 0, AValue);
        std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        const size_t e = text.find('E');
        // Pads the exponent after its sign to three digits: "1.5E+03" becomes "1.5E+003",
        // "1.5E-03" becomes "1.5E-003".
        if (e != std::string::npos && e + 2 <= text.size()) {
            std::string exponent = text.substr(e + 2);
            while (exponent.size() < 3) exponent.insert(0, 1, '0');
            text = text.substr(0, e + 2) + exponent;
        }
        return text;
    }

    void Emit(std::string& AOut, const Directive& ADirective, const FormatArg& AArg) {
        const int precision = ADirective.Precision;
        switch (ADirective.Type) {
            case 'd': {
                if (!IsInteger(AArg)) ThrowInvalid(FFormat);
                const bool negative = AArg.Kind == FormatArg::ArgKind::Signed && AArg.Signed < 0;
                // The magnitude is negated in unsigned arithmetic, so INT64_MIN gives
                // 9223372036854775808 without signed overflow.
                const uint64_t magnitude = AArg.Kind == FormatArg::ArgKind::Unsigned ? AArg.Unsigned
                                           : negative ? 0 - static_cast<uint64_t>(AArg.Signed)
                                                      : static_cast<uint64_t>(AArg.Signed);
                PadNumber(AOut, ADirective, negative, magnitude, 10);
                return;
            }
            case 'u':
                if (!IsInteger(AArg)) ThrowInvalid(FFormat);
                PadNumber(AOut, ADirective, false, AsUnsigned(AArg), 10);
                return;
            case 'x':
                if (!IsInteger(AArg)) ThrowInvalid(FFormat);
                PadNumber(AOut, ADirective, false, AsUnsigned(AArg), 16);
                return;
            case 'e':
            case 'f':
            case 'g':
            case 'n': {
                if (AArg.Kind != FormatArg::ArgKind::Float) ThrowInvalid(FFormat);
                std::string text;
                if (ADirective.Type == 'e') {
                    text = Scientific(AArg.Float, precision < 0 ? 15 : precision);
                } else if (ADirective.Type == 'g') {
                    char buffer[64];
                    const int n =
                        std::snprintf(buffer, sizeof buffer, "%.*G", precision <= 0 ? 15 : precision, AArg.Float);
                    text.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
                } else {
                    // f and n share Fixed and only n gets separators; precision defaults to 2 and
                    // is capped at 18.
                    text = Fixed(AArg.Float, precision < 0 ? 2 : std::min(precision, 18), ADirective.Type != 'f');
                }
                Pad(AOut, ADirective, text);
                return;
            }
            case 's': {
                if (AArg.Kind != FormatArg::ArgKind::Text) ThrowInvalid(FFormat);
                Pad(AOut, ADirective,
                    precision < 0 ? AArg.Text : FirstCodePoints(AArg.Text, static_cast<size_t>(precision)));
                return;
            }
            case 'p': {
                if (AArg.Kind != FormatArg::ArgKind::Pointer) ThrowInvalid(FFormat);
                Directive pointer = ADirective;
                // Forcing precision 16 always prints 16 hex digits, whatever precision was given;
                // the width still pads.
                pointer.Precision = 16;
                PadNumber(AOut, pointer, false, reinterpret_cast<uintptr_t>(AArg.Pointer), 16);
                return;
            }
            // Any other type letter throws, so 'c' or 'i' are rejected.
            default: ThrowInvalid(FFormat);
        }
    }

    std::string_view FFormat;
    std::span<const FormatArg> FArgs;
    // Index of the next argument, advanced by NextArg and reset by an index prefix.
    size_t FNext = 0;
};

}  // namespace

// Returns only complete output; on any mismatch the EConvertError propagates from Run.
std::string FormatArgs(std::string_view AFormat, std::span<const detail::FormatArg> AArgs) {
    return DirectiveParser(AFormat, AArgs).Run();
}

// Joins with ", "; an empty span gives "". Floats use %g with six significant digits, pointers 16
// upper-case hex digits, text as it stands.
std::string FormatArgsAsText(std::span<const detail::FormatArg> AArgs) {
    std::string text;
    for (const FormatArg& arg : AArgs) {
        if (!text.empty()) text += ", ";
        switch (arg.Kind) {
            case FormatArg::ArgKind::Signed: text += std::to_string(arg.Signed); break;
            case FormatArg::ArgKind::Unsigned: text += std::to_string(arg.Unsigned); break;
            case FormatArg::ArgKind::Float: {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%g", arg.Float);
                text += buffer;
                break;
            }
            case FormatArg::ArgKind::Text: text.append(arg.Text); break;
            case FormatArg::ArgKind::Pointer: {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%016llX",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.Pointer)));
                text += buffer;
                break;
            }
        }
    }
    return text;
}
