/*
 * Prepares fixture text by converting between UTF-8 and CP932 and by joining lines.
 */
#include "support/cp932.h"

#include <gtest/gtest.h>

#include "host/text/encoding.h"

namespace testsupport {

std::string Sj(std::string_view utf8) {
    std::string out;
    EXPECT_TRUE(host::Utf8ToCp932(utf8, out)) << "no CP932 form: " << utf8;
    return out;
}

std::string Utf8(std::string_view cp932) { return host::Cp932ToUtf8Lossy(cp932); }

std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) {
        out += l;
        // The last line gets its ending too; an empty list gives an empty string.
        out += "\r\n";
    }
    return out;
}

}  // namespace testsupport
