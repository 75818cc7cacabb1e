// Text is UTF-8 inside the programs and Windows-1252 in every file they write
// or read. These two functions are the file boundary.
#pragma once

#include <string>
#include <string_view>

// Characters Windows-1252 cannot hold, and malformed UTF-8, become "?".
std::string utf8ToWindows1252(std::string_view utf8);

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, unassigned in Windows-1252, map to the
// C1 control characters of the same number (as Windows itself does).
std::string windows1252ToUtf8(std::string_view bytes);
