#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zuna_test
{

TempDir::~TempDir()
{
    std::error_code ec;
    // Make read-only leftovers removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(DiskPath(m_strPath), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(DiskPath(m_strPath), ec);
}

std::vector<uint8_t> ReadWholeFile(const std::string& a_strPath)
{
    std::ifstream in(DiskPath(a_strPath), std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& a_strPath, const std::vector<uint8_t>& a_data)
{
    std::ofstream out(DiskPath(a_strPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(a_data.data()),
              static_cast<std::streamsize>(a_data.size()));
    out.close();
    return static_cast<bool>(out);
}

bool WriteWholeFile(const std::string& a_strPath, const std::string& a_strText)
{
    return WriteWholeFile(a_strPath, std::vector<uint8_t>(a_strText.begin(), a_strText.end()));
}

} // namespace zuna_test
