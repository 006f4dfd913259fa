// Decimal numbers in the text of outside tools' files.
#pragma once

#include <string_view>

// The first unsigned decimal number of the text: leading characters up to the first digit or "." are
// skipped (a sign too), a second "." changes nothing ("1.2.3" is 1.23), any other character ends the
// number. At most 10 decimal places count; the digits saturate at 2147483647 rather than overflow.
double ParseUnsignedDecimal(std::string_view text);
