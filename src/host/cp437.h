#pragma once

#include <string>
#include <string_view>

namespace vestra {

/// The glyph of a code-page-437 byte: 0 a blank, 1 to 31 and 127 their pictures, 128 to
/// 255 the CP437 characters. No byte maps to a control character.
char16_t Cp437Glyph(unsigned char byte);

/// UTF-8 for code-page-437 bytes, glyph by glyph. No control byte ever comes out.
std::string Cp437ToUtf8(std::string_view bytes);

/// The code-page-437 byte whose glyph is c, or -1 when no byte has it. The blank is 32,
/// never 0; the pictures give back bytes 1 to 31 and 127.
int Cp437ByteOf(char16_t c);

/// The glyphs of code-page-437 bytes as UTF-16, one for each byte.
std::u16string Cp437ToUtf16(std::string_view bytes);

/// Code-page-437 bytes for UTF-16 text; false, and out unchanged, when a character has
/// no byte.
bool Utf16ToCp437(std::u16string_view text, std::string* out);

}  // namespace vestra
