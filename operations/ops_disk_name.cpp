#include "operations/ops_disk_name.h"

#include <cctype>

bool IsDeviceName(std::string_view a_name)
{
    // Windows takes the part before the first dot, and drops blanks at its end.
    std::string_view stem = a_name.substr(0, a_name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    std::string upper;
    for (const char c : stem)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

std::string DiskNameFor(std::string_view a_name)
{
    return IsDeviceName(a_name) ? "_" + std::string(a_name) : std::string(a_name);
}
