// A failure to open, make or read a disk file tells why, as the system says it or, where its
// words do not name the case, in this layer's own texts: another program holding the file, a
// folder or no regular file where a file was wanted. The image stays as it was.
#include "ops_fixture.h"

#include "operations/ops_messages.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"

#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{

std::string Text(uint32_t a_nMessage)
{
    return ZunaU16ToUtf8(OpsMessageTable()[a_nMessage]);
}

// The operations' own part of a failure text: what comes before the engine's account.
std::string OwnPart(const std::string& a_strError)
{
    const size_t nSeparator = a_strError.find(kSeparatorLine);
    return nSeparator == std::string::npos ? a_strError : a_strError.substr(0, nSeparator);
}

std::string Sentence(uint32_t a_nMessage, const std::string& a_strPath,
                     const std::string& a_strReason)
{
    return ZunaU16ToUtf8(ZunaFormat(OpsMessageTable()[a_nMessage], {U16(a_strPath)})) + "\r\n" +
           a_strReason;
}

TEST_F(OpsTest, DiskFilesThatCannotBeOpenedNameTheReason)
{
    OpenStandard();
    const std::string strHeld = DiskFile("HELD.BIN", zuna_test::PatternBytes(100, 7));
    CZUNA_File holder; // another program writing the file
    ASSERT_TRUE(holder.OpenFile(U16(strHeld), OpenMode::ReadWrite));
    const std::string strInUse = Text(kOpsMsgImageInUse);
    const std::string strFolder = m_tmp.File("folder");
    std::filesystem::create_directories(strFolder);

    const struct
    {
        const char* pszWhat;
        std::function<int32_t(int32_t*)> run;
        std::string strExpected;
    } cases[] = {
        {"import of a held file",
         [&](int32_t* a_pModified)
         { return m_ops.Import(a_pModified, U16(strHeld).c_str(), "PSP_GAME"); },
         Sentence(kOpsMsgOpenFile, strHeld, strInUse)},
        {"file import of a held file",
         [&](int32_t* a_pModified)
         { return m_ops.ImportFile(a_pModified, "PSP_GAME", "HELD.BIN", U16(strHeld).c_str()); },
         Sentence(kOpsMsgOpenFile, strHeld, strInUse)},
        {"write at an offset from a held file",
         [&](int32_t* a_pModified) {
             return m_ops.WriteAtOffset(a_pModified, "PSP_GAME", "PARAM.SFO", 0,
                                        U16(strHeld).c_str());
         },
         Sentence(kOpsMsgOpenFile, strHeld, strInUse)},
#ifndef _WIN32
        {"import of a pipe",
         [&](int32_t* a_pModified)
         {
             const std::string strPipe = m_tmp.File("PIPE.BIN");
             ::mkfifo(strPipe.c_str(), 0600);
             return m_ops.Import(a_pModified, U16(strPipe).c_str(), "PSP_GAME");
         },
         Sentence(kOpsMsgOpenFile, m_tmp.File("PIPE.BIN"), Text(kOpsMsgNotRegular))},
#endif
    };
    const zuna_test::Bytes before = zuna_test::ReadWholeFile(m_strImage);
    for (const auto& c : cases)
    {
        int32_t nModified = -1;
        EXPECT_EQ(c.run(&nModified), 0) << c.pszWhat;
        EXPECT_EQ(nModified, 0) << c.pszWhat;
        EXPECT_EQ(OwnPart(Error()), c.strExpected) << c.pszWhat;
    }
    m_ops.CloseImage();
    EXPECT_EQ(zuna_test::ReadWholeFile(m_strImage), before);

    // A folder given as the image is told as one, with nothing of the engine after it.
    EXPECT_EQ(m_ops.OpenImage(U16(strFolder).c_str(), 1, kImageKindUmd), 0);
    EXPECT_EQ(Error(), Sentence(kOpsMsgOpenImage, strFolder, Text(kOpsMsgIsFolder)));
    // An image another program writes: the reason comes with the failure.
    holder.Close();
    CZUNA_File imageHolder;
    ASSERT_TRUE(imageHolder.OpenFile(U16(m_strImage), OpenMode::ReadWrite));
    EXPECT_EQ(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd), 0);
    EXPECT_NE(Error().find("The file is in use by another program."), std::string::npos) << Error();
}

TEST_F(OpsTest, ExportTargetsThatCannotBeMadeNameTheReason)
{
    OpenStandard();
    // A file where the export wants a folder, and a folder that is not there.
    const std::string strFile = DiskFile("plain.bin", zuna_test::PatternBytes(10, 1));
    EXPECT_EQ(m_ops.ExportDir(U16(strFile).c_str(), "PSP_GAME"), 0);
    EXPECT_EQ(OwnPart(Error()), Sentence(kOpsMsgCreateFolder, strFile + "/",
                                         ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrExists))));

    const std::string strMissing = m_tmp.File("missing") + "/PARAM.SFO";
    EXPECT_EQ(m_ops.ExportFile(U16(strMissing).c_str(), "PSP_GAME", "PARAM.SFO"), 0);
    const std::string strOwn = OwnPart(Error());
    const std::string strSentence = Sentence(kOpsMsgOpenFile, strMissing, "");
    ASSERT_EQ(strOwn.substr(0, strSentence.size()), strSentence) << strOwn;
    EXPECT_GT(strOwn.size(), strSentence.size()) << "no reason after " << strOwn;
    EXPECT_FALSE(std::filesystem::exists(m_tmp.File("missing")));
}

} // namespace
