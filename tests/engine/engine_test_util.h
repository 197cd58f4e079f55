// Helpers shared by the image engine tests: opening images, checking raised messages,
// comparing the block map with a fresh open of the disc, and reading files back.
#pragma once

#include "Common/iso/zuna_iso_base.h"
#include "Common/iso/zuna_psxiso.h"
#include "Common/iso/zuna_umd.h"
#include "storage/zuna_format.h"

#include "iso_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine_test
{

using zuna_test::Bytes;
using zuna_test::IsoBuilder;
using zuna_test::SectorForm;

std::u16string U16(const std::string& a_str);

// The engine's last failure text in UTF-8, for diagnostics.
std::string LastError(const CZUNA_ISO_Raw& a_engine);

// The last failure is engine message a_nMessage (built-in text, formatted with the arguments),
// located in a_pszSource ("zuna_iso_raw.cpp", ...) under Common/iso/ with a line number.
::testing::AssertionResult Raised(const CZUNA_ISO_Raw& a_engine, const char* a_pszSource,
                                  uint32_t a_nMessage,
                                  std::initializer_list<ZunaFmtArg> a_args = {});

// Opens the image with a fresh engine object of the given kind. A failed open throws, which
// ends the test as failed (instead of letting it go on with a closed engine).
template <typename TEngine>
std::unique_ptr<TEngine> OpenAs(const std::string& a_strPath, bool a_bWrite = true)
{
    auto pEngine = std::make_unique<TEngine>();
    if (!pEngine->Open(U16(a_strPath).c_str(), a_bWrite))
        throw std::runtime_error("open of " + a_strPath + " failed:\n" + LastError(*pEngine));
    return pEngine;
}

// The block map in memory is the map a fresh open of the image on disc builds: same total,
// same used blocks, same run count and free statistics. The image is copied first, since the
// engine holds the file locked.
::testing::AssertionResult MapMatchesDisc(CZUNA_ISO_Base& a_engine, const std::string& a_strPath);

// Used blocks of the map, block by block.
std::vector<bool> UsedBlocks(const CZUNA_LbaMap& a_map);

// The record of an image path ("A/B/C"; "" is the root); fails the test when missing.
ISO_DirEnt Lookup(CZUNA_ISO_Base& a_engine, const std::string& a_strPath);

// The whole content of a file record, read through the engine.
Bytes ReadAll(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_file);

// Names of the entries after a directory's two standard entries, in directory order.
std::vector<std::string> ListNames(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir);

// WriteFile from a byte vector.
bool WriteBytes(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir, const std::string& a_strName,
                const Bytes& a_data, int32_t a_nOffset, bool a_bResize);

// A 7-byte recording date for writes whose record bytes a test compares.
extern const uint8_t kFixedDate[7];

} // namespace engine_test
