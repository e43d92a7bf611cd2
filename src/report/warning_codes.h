// The short codes of the report's warnings and notes, each with what it
// means in a sentence: for overviews that show the codes alone, such as the
// batch summary, which must explain every code it shows.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Every code, in the order the report's checks come in.
std::span<const std::string_view> warning_codes();

// What `code` means, with its limit; empty for a code that is not one of them.
std::string warning_code_meaning(std::string_view code);
