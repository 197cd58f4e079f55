// A small UMD image built by the test builder, and a CIsoOperations object on it.
#pragma once

#include "iso_builder.h"
#include "image_readback.h"
#include "test_files.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <string>

inline std::u16string U16(const std::string& a_str)
{
    return ZunaUtf8ToU16(a_str);
}

inline std::string Utf8(const CZUNA_StringW& a_str)
{
    return ZunaU16ToUtf8(a_str.ToU16());
}

// The line break at the front belongs to the separator, so text cut where it is found ends without
// a trailing break.
constexpr char kSeparatorLine[] = "\r\n=============================\r\n";

// The standard tree: /UMD_DATA.BIN, /PSP_GAME/PARAM.SFO, /PSP_GAME/SYSDIR/EBOOT.BIN, with
// free blocks after the data.
class OpsTest : public ::testing::Test
{
protected:
    // Declared before m_ops and so destroyed after it: the operations object is gone before the
    // folder that holds its image.
    zuna_test::TempDir m_tmp;
    zuna_test::IsoBuilder m_builder;
    zuna_test::IsoBuilder::Id m_idPspGame = 0, m_idSysDir = 0, m_idEboot = 0, m_idParam = 0,
                              m_idUmdData = 0;
    std::string m_strImage;
    CIsoOperations m_ops;
    const zuna_test::Bytes m_umdData = zuna_test::PatternBytes(16, 1);
    const zuna_test::Bytes m_param = zuna_test::PatternBytes(300, 2);
    // 5000 bytes take three 2048-byte blocks, since two hold just 4096, so reading this file
    // crosses block borders.
    const zuna_test::Bytes m_eboot = zuna_test::PatternBytes(5000, 3);

    // Leaves the image closed, so that a test can damage the file or open it in its own way.
    // m_strImage is empty until this has run.
    void BuildStandard(zuna_test::SectorForm a_form = zuna_test::SectorForm::Plain,
                       int a_nMinBlocks = 200)
    {
        m_idUmdData = m_builder.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN", m_umdData);
        m_idPspGame = m_builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
        m_idParam = m_builder.AddFile(m_idPspGame, "PARAM.SFO", m_param);
        m_idSysDir = m_builder.AddDir(m_idPspGame, "SYSDIR");
        m_idEboot = m_builder.AddFile(m_idSysDir, "EBOOT.BIN", m_eboot);
        m_builder.m_nMinTotalBlocks = a_nMinBlocks;
        m_strImage = m_tmp.File("umd.iso");
        m_builder.WriteTo(m_strImage, a_form);
    }

    // A failed ASSERT here returns from this helper alone and the calling test runs on, though
    // already marked as failed.
    void OpenStandard(zuna_test::SectorForm a_form = zuna_test::SectorForm::Plain)
    {
        BuildStandard(a_form);
        ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    }

    std::string Error() const { return Utf8(m_ops.m_strError); }

    // A disk file with the given bytes inside the temporary folder.
    std::string DiskFile(const std::string& a_strRel, const zuna_test::Bytes& a_data)
    {
        // The path comes back even when the write fails, as EXPECT records the failure and carries
        // on.
        const std::string strPath = m_tmp.File(a_strRel);
        EXPECT_TRUE(zuna_test::WriteWholeFile(strPath, a_data)) << strPath;
        return strPath;
    }
};
