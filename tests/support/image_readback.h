// Reading images back with independent tools (isoinfo, iso-read, 7z, bsdtar) instead of the engine,
// and small checks over what they list. Every test folder reads images back through these.
// On Windows, which has neither isoinfo nor iso-read, listings and single files come from the
// repository's own reader (iso_view.h).
#pragma once

#include "iso_builder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuna_test
{

// One row of "isoinfo -l": the directory it is listed under ("/", "/PSP_GAME/") and the name
// as isoinfo prints it.
struct ListedRow
{
    std::string m_strDir;
    std::string m_strName;
    bool m_bDir = false;
    uint32_t m_uLba = 0;
    uint32_t m_uSize = 0;
};

// Every row of "isoinfo -l" in its own order, "." and ".." left out. Empty when isoinfo fails.
std::vector<ListedRow> ListImageRows(const std::string& a_strImage);

struct ListedEntry
{
    bool m_bDir = false;
    uint32_t m_uLba = 0;
    uint32_t m_uSize = 0;
};

// Every entry of a plain (2048-byte sector) image as isoinfo lists it, keyed by its full path
// ("/PSP_GAME/SYSDIR/EBOOT.BIN"); "." and ".." are left out. Empty when isoinfo fails.
std::map<std::string, ListedEntry> ListImage(const std::string& a_strImage);

// The bytes of one file of a plain image, read with iso-read; nullopt when it fails.
std::optional<Bytes> ExtractFile(const std::string& a_strImage, const std::string& a_strPath);

// Every file of an image extracted with 7z into a_strOutDir, keyed "/PSP_GAME/PARAM.SFO".
// Empty when 7z fails.
std::map<std::string, Bytes> ExtractAllWith7z(const std::string& a_strImage,
                                              const std::string& a_strOutDir);

// Every file of a plain image extracted with bsdtar into a_strOutDir, keyed like 7z's. bsdtar
// reads the image in one pass, block by block: it skips a directory that lies before its
// parent ("Ignoring out-of-order directory"). a_pMessages (when given) receives what it said
// on standard output and error. Empty when bsdtar fails.
std::map<std::string, Bytes> ExtractAllWithBsdtar(const std::string& a_strImage,
                                                  const std::string& a_strOutDir,
                                                  std::string* a_pMessages = nullptr);

// The 2048-byte user blocks of an image file in the given form (raw frames stripped unchecked).
Bytes PlainImageBytes(const std::string& a_strImage, SectorForm a_form);

// A plain copy of an image: raw images lose their frames (checked sector by sector first;
// a_strProblem receives the first bad sector, if any). Plain images are copied as they are.
bool MakePlainCopy(const std::string& a_strImage, SectorForm a_form, const std::string& a_strOut,
                   std::string& a_strProblem);

// Every directory at or under a_strTop, together with everything inside it, occupies one run
// of blocks starting at the directory's own block: what importing a folder depth first into
// free space at the end of the image gives. Returns "" or the first directory that breaks it.
std::string CheckSubtreesContiguous(const std::map<std::string, ListedEntry>& a_listing,
                                    const std::string& a_strTop);

// Two entries whose blocks overlap (each entry takes at least one block), or "".
std::string FindOverlap(const std::map<std::string, ListedEntry>& a_listing);

// Files (not folders) under a disk folder, keyed by path relative to it ("A/B.BIN").
std::map<std::string, Bytes> ReadDiskTree(const std::string& a_strFolder);

} // namespace zuna_test
