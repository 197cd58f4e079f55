// Images and zuna-iso runs shared by the journal tests.
#pragma once

#include "fault_run.h"
#include "tests/support/iso_builder.h"
#include "tests/support/test_files.h"

#include <map>
#include <string>
#include <vector>

using zuna_test::Bytes;

// A small UMD image: PSP_GAME/SYSDIR/EBOOT.BIN (20,000 bytes), PSP_GAME/USRDIR/DATA.BIN
// (9,000 bytes), UMD_DATA.BIN, and about 38 free blocks at the end (80 in all). USRDIR is
// full; with a_bFullRoot the root is too (the block after it is PSP_GAME's).
Bytes SmallImage(zuna_test::SectorForm a_form, bool a_bFullRoot = false);

inline std::string JournalOf(const std::string& a_strImage)
{
    return a_strImage + ".zuna-journal";
}

bool FileExists(const std::string& a_strPath);

// zuna-iso with the arguments, under the fault shim.
FaultRun Zuna(std::vector<std::string> a_args, const std::string& a_strFault = "",
              FaultCounts* a_pCounts = nullptr);

// Opens the image for writing in this process (which rolls back a journal beside it) and
// closes it again; the operations' error text, empty when it opened.
std::string OpenAndClose(const std::string& a_strImage);

// Every directory and file of an image ("/A/B.BIN" -> content; directories map to an empty
// content with "/" appended to the path), read by the test support's own reader. Recording
// dates and extents are left out: two runs of the same change give the same tree.
std::map<std::string, Bytes> ImageTree(const Bytes& a_image, zuna_test::SectorForm a_form);
