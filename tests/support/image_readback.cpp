/*
 * Reads a finished disc image back into plain maps and rows so that tests can compare them with
 * what they expect. ListImageRows gathers the entries of the image, ListImage keys those rows by
 * full path, and CheckSubtreesContiguous and FindOverlap work on that map alone without touching
 * the image again. The extraction functions run a tool into a folder and collect the result
 * through ReadDiskTree. A tool that fails gives an empty result or nullopt rather than an
 * exception.
 */
#include "image_readback.h"

#include "iso_view.h"
#include "sector_check.h"
#include "test_files.h"

#include <filesystem>
#include <regex>
#include <set>
#include <algorithm>
#include <deque>
#include <sstream>

namespace zuna_test
{

#ifdef _WIN32
// Windows has no isoinfo or iso-read: the repository's own reader stands in, listing each
// directory's records in their order, directories after their parent (as isoinfo does).
std::vector<ListedRow> ListImageRows(const std::string& a_strImage)
{
    std::vector<ListedRow> rows;
    const Bytes image = ReadWholeFile(a_strImage);
    const std::optional<RecordView> root = LookupPath(image, "/");
    if (!root)
        return rows;
    // Each queued path ends in "/", so a child's path is plain concatenation. Taking from the
    // front and adding at the back lists a whole level before the next one.
    std::deque<std::pair<std::string, RecordView>> pending = {{"/", *root}};
    while (!pending.empty())
    {
        const auto [strDir, dir] = pending.front();
        pending.pop_front();
        for (const RecordView& rec : ReadDirectory(image, dir.m_uExtent, dir.m_uDataLength))
        {
            // The one-byte names 0 and 1 are the directory's own record and its parent's.
            // Following them would queue the same directories forever.
            if (rec.m_strName == std::string(1, '\0') || rec.m_strName == std::string(1, '\1'))
                continue;
            rows.push_back(
                ListedRow{strDir, rec.m_strName, rec.IsDir(), rec.m_uExtent, rec.m_uDataLength});
            if (rec.IsDir())
                pending.emplace_back(strDir + rec.m_strName + "/", rec);
        }
    }
    return rows;
}

std::optional<Bytes> ExtractFile(const std::string& a_strImage, const std::string& a_strPath)
{
    const Bytes image = ReadWholeFile(a_strImage);
    if (image.empty())
        return std::nullopt;
    return ReadImageFile(image, a_strPath);
}
#else
std::vector<ListedRow> ListImageRows(const std::string& a_strImage)
{
    std::vector<ListedRow> rows;
    const CommandResult res = RunCommand({"isoinfo", "-l", "-i", a_strImage});
    if (res.m_nStatus != 0)
        return rows;
    static const std::regex reHeader(R"(^Directory listing of (/.*)$)");
    // The groups are the type letter, the size, the first block and the name. A row such as
    // "d--------- 0 0 0 2048 Jan 1 2020 [ 23 02] SYSDIR" gives "d", 2048, 23 and "SYSDIR".
    static const std::regex reEntry(
        R"(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\S+\s+\d+\s+\d+\s+\[\s*(\d+)\s+\d+\]\s+(.*?)\s*$)");
    std::istringstream in(res.m_strOut);
    std::string strLine;
    std::string strDir;
    std::smatch m;
    while (std::getline(in, strLine))
    {
        if (std::regex_match(strLine, m, reHeader))
        {
            // The heading holds for each row that follows until the next heading.
            strDir = m[1];
            continue;
        }
        if (!std::regex_match(strLine, m, reEntry) || m[4] == "." || m[4] == "..")
            continue;
        ListedRow row;
        row.m_strDir = strDir;
        row.m_strName = m[4];
        row.m_bDir = m[1] == "d";
        row.m_uSize = static_cast<uint32_t>(std::stoul(m[2]));
        row.m_uLba = static_cast<uint32_t>(std::stoul(m[3]));
        rows.push_back(row);
    }
    return rows;
}

std::optional<Bytes> ExtractFile(const std::string& a_strImage, const std::string& a_strPath)
{
    const std::string strOut = a_strImage + ".extract";
    // A file left by an earlier run would otherwise pass the exists() test below as this run's
    // output.
    std::filesystem::remove(strOut);
    const CommandResult res =
        RunCommand({"iso-read", "-i", a_strImage, "-e", a_strPath, "-o", strOut});
    if (res.m_nStatus != 0 || !std::filesystem::exists(strOut))
        return std::nullopt;
    Bytes data = ReadWholeFile(strOut);
    std::filesystem::remove(strOut);
    return data;
}
#endif

std::map<std::string, ListedEntry> ListImage(const std::string& a_strImage)
{
    std::map<std::string, ListedEntry> entries;
    // Two records with the same path collapse into one key and the later one wins; use
    // ListImageRows to see duplicates.
    for (const ListedRow& row : ListImageRows(a_strImage))
        entries[row.m_strDir + row.m_strName] = ListedEntry{row.m_bDir, row.m_uLba, row.m_uSize};
    return entries;
}

std::map<std::string, Bytes> ExtractAllWith7z(const std::string& a_strImage,
                                              const std::string& a_strOutDir)
{
    std::map<std::string, Bytes> files;
    if (RunCommand({"7z", "x", "-y", "-o" + a_strOutDir, a_strImage}).m_nStatus != 0)
        return files;
    // The added "/" makes the keys match those of ListImage.
    for (const auto& [strPath, data] : ReadDiskTree(a_strOutDir))
        files["/" + strPath] = data;
    return files;
}

std::map<std::string, Bytes> ExtractAllWithBsdtar(const std::string& a_strImage,
                                                  const std::string& a_strOutDir,
                                                  std::string* a_pMessages)
{
    std::map<std::string, Bytes> files;
    std::error_code error;
    std::filesystem::create_directories(DiskPath(a_strOutDir), error);
    const CommandResult result =
        RunCommand({"bsdtar", "-x", "-f", a_strImage, "-C", a_strOutDir}, true);
    // Filled before the status is looked at, so the text of a failed run reaches the caller too.
    if (a_pMessages != nullptr)
        *a_pMessages = result.m_strOut;
    if (result.m_nStatus != 0)
        return files;
    for (const auto& [strPath, data] : ReadDiskTree(a_strOutDir))
        files["/" + strPath] = data;
    return files;
}

Bytes PlainImageBytes(const std::string& a_strImage, SectorForm a_form)
{
    const Bytes image = ReadWholeFile(a_strImage);
    if (a_form == SectorForm::Plain)
        return image;
    return StripRawFrames(image, a_form == SectorForm::Mode1 ? 1 : 2);
}

bool MakePlainCopy(const std::string& a_strImage, SectorForm a_form, const std::string& a_strOut,
                   std::string& a_strProblem)
{
    const Bytes image = ReadWholeFile(a_strImage);
    if (a_form == SectorForm::Plain)
        return WriteWholeFile(a_strOut, image);
    const int nMode = a_form == SectorForm::Mode1 ? 1 : 2;
    // A problem found here does not stop the copy: the return value tells only whether the write
    // worked, so callers must look at a_strProblem as well. Plain images leave it untouched.
    a_strProblem = CheckRawImage(image, nMode);
    return WriteWholeFile(a_strOut, StripRawFrames(image, nMode));
}

namespace
{
// Rounds up to whole blocks, with one as the least: 0 and 2048 bytes give 1, 2049 bytes give 2.
uint32_t BlocksOf(const ListedEntry& a_e)
{
    return std::max<uint32_t>(1, (a_e.m_uSize + 2047) / 2048);
}
} // namespace

std::string CheckSubtreesContiguous(const std::map<std::string, ListedEntry>& a_listing,
                                    const std::string& a_strTop)
{
    for (const auto& [strDir, dir] : a_listing)
    {
        // Comparing with the added "/" keeps "/AB" from counting as part of "/A". a_strTop is
        // therefore given without a trailing slash.
        if (!dir.m_bDir || (strDir != a_strTop && strDir.rfind(a_strTop + "/", 0) != 0))
            continue;
        // Without holes, last - first + 1 equals the number of distinct blocks. A directory at 30
        // with a 3000-byte file at 31 covers 30 to 32, and 32 - 30 + 1 = 3. Moving the file to 32
        // gives a span of 4 for 3 blocks. Shared blocks merge in the set, so overlaps are left to
        // FindOverlap.
        std::set<uint32_t> blocks;
        for (const auto& [strPath, e] : a_listing)
            if (strPath == strDir || strPath.rfind(strDir + "/", 0) == 0)
                for (uint32_t b = 0; b < BlocksOf(e); ++b)
                    blocks.insert(e.m_uLba + b);
        // The set has at least one block here, because the directory matches itself.
        if (*blocks.begin() != dir.m_uLba ||
            *blocks.rbegin() - *blocks.begin() + 1 != blocks.size())
            return strDir;
    }
    return std::string();
}

std::string FindOverlap(const std::map<std::string, ListedEntry>& a_listing)
{
    std::map<uint32_t, std::string> owner;
    for (const auto& [strPath, e] : a_listing)
        for (uint32_t b = 0; b < BlocksOf(e); ++b)
        {
            // emplace keeps the first owner of a block, so a failed insertion names both sides of
            // the clash.
            const auto [it, bNew] = owner.emplace(e.m_uLba + b, strPath);
            if (!bNew)
                return it->second + " and " + strPath;
        }
    return std::string();
}

std::map<std::string, Bytes> ReadDiskTree(const std::string& a_strFolder)
{
    std::map<std::string, Bytes> files;
    const std::filesystem::path folder = DiskPath(a_strFolder);
    // The iterator throws when the folder does not exist, so extraction results are read only
    // after the tool has succeeded.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            // "/" between folders and UTF-8 names on every system.
            const std::u8string strRel =
                std::filesystem::relative(entry.path(), folder).generic_u8string();
            // char8_t strings do not convert to std::string, so the bytes are copied over one by
            // one.
            const std::u8string strFull = entry.path().generic_u8string();
            files[std::string(strRel.begin(), strRel.end())] =
                ReadWholeFile(std::string(strFull.begin(), strFull.end()));
        }
    return files;
}

} // namespace zuna_test
