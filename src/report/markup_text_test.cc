#include "report/markup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MarkupTextTest, SafeInsideElementsAndAttributes) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
        std::string markup;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"plain", "DAPI-A", 200, "DAPI-A"},
        {"markup characters", "<b>\"x\" & 'y'</b>", 200,
         "&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;"},
        {"valid multi-byte characters stay", "CD71 \xC2\xB5m \xE2\x80\x93 \xF0\x9F\xA7\xAC", 200,
         "CD71 \xC2\xB5m \xE2\x80\x93 \xF0\x9F\xA7\xAC"},
        {"a stray byte",
         "a\xFF"
         "b",
         200, "a" + fffd + "b"},
        {"a cut sequence at the end", "a\xE2\x80", 200, "a" + fffd + fffd},
        {"an overlong form", "\xC0\xAF", 200, fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", 200, fffd + fffd + fffd},
        {"control characters", "a\tb\nc\x7F", 200, "a" + fffd + "b" + fffd + "c" + fffd},
        {"cut at the limit", "abcdef", 4, "abcd\xE2\x80\xA6"},
        {"never inside a character",
         "ab\xC2\xB5"
         "cd",
         3, "ab\xE2\x80\xA6"},
        {"exactly the limit", "abcd", 4, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(markup_text(c.text, c.limit), c.markup);
    }
}

}  // namespace
