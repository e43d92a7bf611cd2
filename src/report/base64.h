// Base64 (RFC 4648, standard alphabet, padded), for images inside the page.
#pragma once

#include <string>
#include <string_view>

std::string base64_encode(std::string_view bytes);
