// Opening a volume: every refusal with its message, the image left unchanged, and the two
// image variants.
#include "engine_test_util.h"

#include <cstring>
#include <ostream>
#include <functional>

using namespace engine_test;
using zuna_test::Descriptor17;
using zuna_test::PatternBytes;

namespace
{

void PutBoth32(uint8_t* a_p, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
    {
        a_p[i] = static_cast<uint8_t>(a_u >> (8 * i));
        a_p[7 - i] = static_cast<uint8_t>(a_u >> (8 * i));
    }
}

// A small UMD-like tree every case starts from.
struct CTree
{
    IsoBuilder m_b;
    IsoBuilder::Id m_game, m_eboot, m_param;
    CTree()
    {
        m_game = m_b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        m_eboot = m_b.AddFile(m_game, "EBOOT.BIN", PatternBytes(9000, 1));
        m_param = m_b.AddFile(m_game, "PARAM.SFO", PatternBytes(300, 2));
        m_b.AddFile(IsoBuilder::kRoot, "UMD_DATA.BIN", PatternBytes(20, 3));
    }
};

struct CVolumeRefusal
{
    const char* m_pszName;
    std::function<Bytes(CTree&)> m_make;
    uint32_t m_nMessage;
    std::vector<int> m_args = {};
    const char* m_pszSource = "zuna_iso_base.cpp";
};
void PrintTo(const CVolumeRefusal& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

// Changes the tree, builds, then patches the built blocks.
std::function<Bytes(CTree&)> Shape(std::function<void(CTree&)> a_before,
                                   std::function<void(CTree&)> a_after = nullptr)
{
    return [a_before, a_after](CTree& a_t)
    {
        if (a_before)
            a_before(a_t);
        a_t.m_b.Build();
        if (a_after)
            a_after(a_t);
        return a_t.m_b.Image();
    };
}

class VolumeRefusal : public ::testing::TestWithParam<CVolumeRefusal>
{
};

TEST_P(VolumeRefusal, RefusedClosedAndUnchanged)
{
    const CVolumeRefusal& c = GetParam();
    zuna_test::TempDir dir;
    CTree tree;
    const Bytes image = c.m_make(tree);
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));

    auto ExpectRaised = [&c](CZUNA_UMD& a_umd)
    {
        if (c.m_args.size() == 2)
            EXPECT_TRUE(Raised(a_umd, c.m_pszSource, c.m_nMessage, {c.m_args[0], c.m_args[1]}));
        else if (c.m_args.size() == 1)
            EXPECT_TRUE(Raised(a_umd, c.m_pszSource, c.m_nMessage, {c.m_args[0]}));
        else
            EXPECT_TRUE(Raised(a_umd, c.m_pszSource, c.m_nMessage));
    };
    CZUNA_UMD umd;
    EXPECT_FALSE(umd.Open(U16(strPath).c_str(), true));
    EXPECT_FALSE(umd.IsOpen());
    EXPECT_EQ(umd.BuiltLbaMap(), nullptr);
    ExpectRaised(umd);
    // A reading open checks the descriptors and the root directory; what lies deeper in the
    // tree only the block map finds, which the first free-space figure builds.
    CZUNA_UMD reader;
    if (reader.Open(U16(strPath).c_str(), false))
    {
        LbaFreeStats stats;
        EXPECT_FALSE(reader.GetFreeStats(stats));
        EXPECT_EQ(reader.BuiltLbaMap(), nullptr);
    }
    ExpectRaised(reader);
    EXPECT_EQ(zuna_test::ReadWholeFile(strPath), image);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, VolumeRefusal,
    ::testing::
        Values(
            CVolumeRefusal{"NotCd001",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_strStandardId = "CD002"; }), 5},
            CVolumeRefusal{
                "SupplementaryAt16", Shape([](CTree& t) { t.m_b.m_pvd.m_uType = 2; }), 6, {2, 1}},
            CVolumeRefusal{"DescriptorVersion2",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_uVersion = 2; }),
                           6,
                           {1, 2}},
            CVolumeRefusal{"BlockSizeCopiesDiffer",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_uBlockSizeBe = 4096; }), 7},
            CVolumeRefusal{"BlockSize0x8000",
                           Shape(
                               [](CTree& t)
                               {
                                   t.m_b.m_pvd.m_uBlockSizeLe = 0x8000;
                                   t.m_b.m_pvd.m_uBlockSizeBe = 0x8000;
                               }),
                           8,
                           {-32768}},
            CVolumeRefusal{"RootRecordLength36",
                           Shape(nullptr, [](CTree& t) { t.m_b.Block(16)[156] = 36; }), 9},
            CVolumeRefusal{"VolumeSpaceCopiesDiffer",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_uSpaceBe = 999; }), 10},
            CVolumeRefusal{"PathTableCopiesDiffer",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_uPathTableBe = 12; }), 11},
            CVolumeRefusal{"VolumeSet1Sequence2",
                           Shape([](CTree& t) { t.m_b.m_pvd.m_uVolumeSequence = 2; }), 12},
            CVolumeRefusal{"RootBigEndianExtentDiffers",
                           Shape(nullptr, [](CTree& t) { t.m_b.Block(16)[156 + 9] ^= 1; }), 13},
            CVolumeRefusal{"SecondPrimaryAt17",
                           Shape([](CTree& t) { t.m_b.m_desc17 = Descriptor17::SecondPvd; }), 14},
            CVolumeRefusal{"JolietAt17",
                           Shape([](CTree& t) { t.m_b.m_desc17 = Descriptor17::Joliet; }), 15},
            // A supplementary descriptor of version 2: the enhanced one of ISO 9660:1999.
            CVolumeRefusal{"EnhancedAt17",
                           Shape([](CTree& t) { t.m_b.m_desc17 = Descriptor17::Joliet; },
                                 [](CTree& t) { t.m_b.Block(17)[6] = 2; }),
                           kEngMsgEnhancedDescriptor},
            CVolumeRefusal{"BootRecordAt17",
                           Shape([](CTree& t) { t.m_b.m_desc17 = Descriptor17::BootRecord; }), 16},
            CVolumeRefusal{"ShorterThan18Blocks",
                           [](CTree& t)
                           {
                               Bytes image = t.m_b.Image();
                               image.resize(17 * 2048);
                               return image;
                           },
                           50},
            CVolumeRefusal{
                "RootAtBlock0",
                Shape(nullptr, [](CTree& t) { PutBoth32(t.m_b.Block(16).data() + 158, 0); }), 3},
            // The descriptors at 16 and 17 must lie in the reserved area, or new files could
            // be placed over them.
            CVolumeRefusal{"RootBeforeDescriptors",
                           Shape(nullptr,
                                 [](CTree& t)
                                 {
                                     uint8_t* pRoot = t.m_b.Block(5).data();
                                     std::memcpy(pRoot, t.m_b.Block(22).data(), 2048);
                                     PutBoth32(pRoot + 2, 5);
                                     PutBoth32(t.m_b.Block(16).data() + 158, 5);
                                 }),
                           3},
            CVolumeRefusal{
                "RootLengthZero",
                Shape(nullptr, [](CTree& t) { PutBoth32(t.m_b.Block(16).data() + 166, 0); }), 4},
            CVolumeRefusal{
                "RootBeyondVolume",
                Shape(nullptr, [](CTree& t) { PutBoth32(t.m_b.Block(16).data() + 158, 5000); }), 3},
            CVolumeRefusal{"RootLongerThanVolume",
                           Shape(nullptr, [](CTree& t)
                                 { PutBoth32(t.m_b.Block(16).data() + 166, 1000 * 2048); }),
                           4},
            CVolumeRefusal{
                "RootFirstRecordNotItself",
                Shape(nullptr, [](CTree& t) { PutBoth32(t.m_b.Block(22).data() + 2, 23); }), 24, {},
                "zuna_directories.cpp"},
            // Records of another producer: no CD-XA system use area after the identifiers.
            CVolumeRefusal{"RecordsWithoutXa", Shape([](CTree& t) { t.m_b.m_bXa = false; }), 60,
                           {}, "zuna_directories.cpp"},
            CVolumeRefusal{
                "SubdirSecondRecordNameLength2",
                Shape(
                    nullptr,
                    [](CTree& t)
                    {
                        const int n = t.m_b.Where(t.m_game).m_nExtent;
                        t.m_b.Block(n)[48 + 32] = 2;
                    }),
                25, {}, "zuna_directories.cpp"},
            CVolumeRefusal{"TwoFilesShareAnExtent",
                           Shape(
                               [](CTree& t)
                               {
                                   t.m_b.At(t.m_eboot).m_nExtent = 40;
                                   t.m_b.At(t.m_param).m_nExtent = 44;
                               }),
                           26},
            CVolumeRefusal{"FileOverTheTerminator",
                           Shape([](CTree& t) { t.m_b.At(t.m_param).m_nExtent = 17; }), 26},
            CVolumeRefusal{"FileBeyondVolume",
                           Shape(nullptr, [](CTree& t)
                                 { PutBoth32(t.m_b.Record(t.m_param).data() + 2, 100000); }),
                           26},
            CVolumeRefusal{"ExtendedAttributeLength1",
                           Shape([](CTree& t) { t.m_b.At(t.m_param).m_uExtAttrLength = 1; }), 22,
                           {}, "zuna_directories.cpp"}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// ---- the two image variants -----------------------------------------------------------------

struct CVariantCase
{
    const char* m_pszName;
    std::string m_strVolumeId;
    uint8_t m_uVersion;
    bool m_bZeroPadded;
    uint32_t m_nUmdMessage;     // 0: opens
    uint32_t m_nGenericMessage; // 0: opens
};
void PrintTo(const CVariantCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class Variants : public ::testing::TestWithParam<CVariantCase>
{
};

template <typename TEngine>
void ExpectOpenOrRefusal(const std::string& a_strPath, const Bytes& a_image, uint32_t a_nMessage,
                         const char* a_pszSource, int32_t a_nType)
{
    TEngine engine;
    EXPECT_EQ(engine.Type(), a_nType);
    const bool bOpen = engine.Open(U16(a_strPath).c_str(), true);
    if (a_nMessage == 0)
    {
        EXPECT_TRUE(bOpen) << LastError(engine);
        EXPECT_TRUE(engine.IsImageOpen());
        EXPECT_TRUE(engine.ImageFile().CanWrite());
        EXPECT_NE(engine.BuiltLbaMap(), nullptr);
    }
    else
    {
        EXPECT_FALSE(bOpen);
        EXPECT_FALSE(engine.IsImageOpen());
        EXPECT_EQ(engine.BuiltLbaMap(), nullptr);
        EXPECT_TRUE(Raised(engine, a_pszSource, a_nMessage));
    }
    engine.Close();
    engine.Close(); // closing a closed object is harmless
    EXPECT_FALSE(engine.IsImageOpen());
    EXPECT_EQ(zuna_test::ReadWholeFile(a_strPath), a_image);
}

TEST_P(Variants, UmdAndGenericChecks)
{
    const CVariantCase& c = GetParam();
    zuna_test::TempDir dir;
    CTree tree;
    tree.m_b.m_pvd.m_strVolumeId = c.m_strVolumeId;
    tree.m_b.m_pvd.m_uFileStructureVersion = c.m_uVersion;
    tree.m_b.Build();
    if (c.m_bZeroPadded)
        std::memset(tree.m_b.Block(16).data() + 40 + c.m_strVolumeId.size(), 0,
                    32 - c.m_strVolumeId.size());
    const Bytes image = tree.m_b.Image();
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));
    ExpectOpenOrRefusal<CZUNA_UMD>(strPath, image, c.m_nUmdMessage, "zuna_umd.cpp", 2);
    ExpectOpenOrRefusal<CZUNA_PsxISO>(strPath, image, c.m_nGenericMessage, "zuna_psxiso.cpp", 1);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, Variants,
    ::testing::Values(CVariantCase{"UmdVersion2", "PSP GAME", 2, false, 0, 47},
                      CVariantCase{"UmdVersion1", "PSP GAME", 1, false, 0, 0},
                      CVariantCase{"CdVersion1", "CDROM", 1, false, 48, 0},
                      CVariantCase{"UmdIdZeroPadded", "PSP GAME", 1, true, 48, 0},
                      CVariantCase{"UmdIdLowerCase", "psp game", 2, false, 48, 47},
                      CVariantCase{"UmdVersion3", "PSP GAME", 3, false, 49, 47},
                      // the version is checked before the identifier
                      CVariantCase{"CdVersion3", "CDROM", 3, false, 49, 47}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

TEST(Variants, ReopenAfterCloseAndOpenWhileOpen)
{
    zuna_test::TempDir dir;
    CTree tree;
    const std::string strPath = dir.File("image.iso");
    tree.m_b.WriteTo(strPath);
    CZUNA_UMD umd;
    ASSERT_TRUE(umd.Open(U16(strPath).c_str(), true)) << LastError(umd);
    // Opening an open object starts over instead of failing on its own lock.
    ASSERT_TRUE(umd.Open(U16(strPath).c_str(), true)) << LastError(umd);
    umd.Close();
    ASSERT_TRUE(umd.Open(U16(strPath).c_str(), false)) << LastError(umd);
    EXPECT_FALSE(umd.ImageFile().CanWrite());
    EXPECT_EQ(ReadAll(umd, Lookup(umd, "PSP_GAME/EBOOT.BIN")), PatternBytes(9000, 1));
}

} // namespace
