// "ZUNA_UMD IMAGE" opens the window only for exactly one existing file that opens as an image;
// every other argument list stays the console command's.
#include "console/image_argument.h"

#include "iso_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds an argument list as main receives it and checks when IsWindowImageArgument chooses the
// window. Decide puts the program name first, so one argument gives a count of 2, and ends the
// list with a null pointer that is not counted. The pointers refer into the strings of a_args,
// which must not change once they are collected. The test then tries two real images, followed by
// lists that must be refused.
bool Decide(std::vector<std::string> a_args)
{
    a_args.insert(a_args.begin(), "ZUNA_UMD");
    std::vector<char*> argv;
    for (std::string& strArg : a_args)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);
    return IsWindowImageArgument(static_cast<int>(a_args.size()), argv.data());
}

TEST(ImageArgument, OnlyOneExistingImageFileOpensTheWindow)
{
    zuna_test::TempDir dir;
    zuna_test::IsoBuilder umd;
    umd.AddFile(zuna_test::IsoBuilder::kRoot, "A.BIN", zuna_test::PatternBytes(100, 1));
    umd.Build();
    const std::string strUmd = dir.File("game.iso");
    umd.WriteTo(strUmd);
    // A raw image with another volume name and a .bin ending must be accepted as well.
    zuna_test::IsoBuilder cd;
    cd.m_pvd.m_strVolumeId = "MY_CD";
    cd.m_pvd.m_uFileStructureVersion = 1;
    cd.Build();
    const std::string strCd = dir.File("disc.bin");
    cd.WriteTo(strCd, zuna_test::SectorForm::Mode1);
    // Has an image's file ending but plain text inside, so the name alone must not decide.
    const std::string strText = dir.File("notes.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strText, std::string("not an image\n")));

    EXPECT_TRUE(Decide({strUmd}));
    EXPECT_TRUE(Decide({strCd}));
    EXPECT_FALSE(Decide({strText}));
    EXPECT_FALSE(Decide({dir.File("missing.iso")}));
    // The folder exists but is not a file.
    EXPECT_FALSE(Decide({dir.Path()}));
    EXPECT_FALSE(Decide({strUmd, strUmd}));
    EXPECT_FALSE(Decide({"--iso=" + strUmd}));
    EXPECT_FALSE(Decide({"--help"}));
    EXPECT_FALSE(Decide({}));
}
} // namespace
