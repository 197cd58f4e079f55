// The Win32 window driven in-process under Wine (or Windows): the real dialog, its list, keys,
// headings, menus' commands and Cancel button, with the pickers answered through their seam and
// every box recorded. The image is read back by the test support's own reader.
#include "ui/core/ui_texts.h"
#include "ui/win32/win32_ids.h"
#include "ui/win32/win32_main_dlg.h"
#include "ui/win32/win32_query.h"
#include "ui/win32/win32_settings.h"

#include "image_readback.h"
#include "iso_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <thread>

// <windows.h> names ReplaceFileW so; the core's picker of that name is meant below.
#undef ReplaceFile

using namespace zuna_test;

namespace
{
std::u16string U16(const std::string& a_str)
{
    return std::u16string(a_str.begin(), a_str.end());
}

std::string U8(const std::u16string& a_str)
{
    std::string str;
    for (const char16_t c : a_str)
        str.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return str;
}

std::u16string WindowsPath(const std::string& a_strPath)
{
    std::u16string str = U16(a_strPath);
    for (char16_t& c : str)
        if (c == u'/')
            c = u'\\';
    return str;
}

class Win32ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsoBuilder b;
        b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(5000, 1));
        b.AddFile(IsoBuilder::kRoot, "BIG.BIN", PatternBytes(6 * 1024 * 1024, 2));
        const auto dir = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        b.AddFile(dir, "EBOOT.BIN", PatternBytes(3000, 3));
        b.AddFile(dir, "PARAM.SFO", PatternBytes(700, 4));
        b.Build();
        m_strImage = m_dir.File("game.iso");
        b.WriteTo(m_strImage, SectorForm::Plain);
        m_pDlg = std::make_unique<CWin32MainDlg>(m_settings, U16(ZUNA_TEST_PROGRAM_FOLDER));
        ASSERT_TRUE(m_pDlg->Create(::GetModuleHandleW(nullptr)));
        m_pDlg->m_messageSeam = [this](const CoreMessage& a_message)
        { m_messages.push_back(a_message); };
        m_pDlg->Query().m_pickSeam = [this](const CorePickerRequest& a_request)
        {
            m_pickers.push_back(a_request.m_picker);
            return m_strPick.empty() ? std::nullopt : std::optional<std::u16string>(m_strPick);
        };
        m_pDlg->Query().m_askSeam = [](const CoreQuestion&)
        { return CoreAnswer{kCoreAnswerYes, false}; };
        ::ShowWindow(m_pDlg->Handle(), SW_SHOW);
    }

    void TearDown() override { m_pDlg.reset(); }

    // Runs the window's messages until the core is idle and nothing is posted; false after 30 s.
    bool Pump()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            MSG msg{};
            bool bAny = false;
            while (std::chrono::steady_clock::now() < end &&
                   ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                bAny = true;
                if (!m_pDlg->PreTranslate(msg))
                {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            }
            if (!bAny && !m_pDlg->Core().IsBusy())
                return true;
            if (!bAny)
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return false;
    }

    // The list's rows as the list view shows them: "name|LBA|size".
    std::vector<std::string> ListRows()
    {
        const HWND hList = m_pDlg->List();
        std::vector<std::string> rows;
        const int nRows = ListView_GetItemCount(hList);
        for (int i = 0; i < nRows; ++i)
        {
            std::string strRow;
            for (int nColumn = 0; nColumn < 3; ++nColumn)
            {
                wchar_t sz[260] = {};
                ListView_GetItemText(hList, i, nColumn, sz, 260);
                strRow += (nColumn > 0 ? "|" : "") +
                          U8(std::u16string(reinterpret_cast<const char16_t*>(sz)));
            }
            rows.push_back(strRow);
        }
        return rows;
    }

    std::string ControlText(int a_nId)
    {
        wchar_t sz[512] = {};
        ::GetDlgItemTextW(m_pDlg->Handle(), a_nId, sz, 512);
        return U8(std::u16string(reinterpret_cast<const char16_t*>(sz)));
    }

    // Selects the row of a name, alone, and gives it the focus.
    void SelectRow(const std::string& a_strName)
    {
        const HWND hList = m_pDlg->List();
        ListView_SetItemState(hList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        const int nRow = m_pDlg->Core().List().FindRow(a_strName);
        ASSERT_GE(nRow, 0) << a_strName;
        ListView_SetItemState(hList, nRow, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ::SetFocus(hList);
    }

    void Key(WPARAM a_uKey)
    {
        ::SendMessageW(m_pDlg->List(), WM_KEYDOWN, a_uKey, 0);
    }

    // A click on a heading as the list reports it to the dialog.
    void ClickHeading(int a_nColumn)
    {
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = m_pDlg->List();
        nm.hdr.idFrom = IDC_ZUNA_LIST;
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = a_nColumn;
        ::SendMessageW(m_pDlg->Handle(), WM_NOTIFY, IDC_ZUNA_LIST, reinterpret_cast<LPARAM>(&nm));
    }

    int SortMark(int a_nColumn)
    {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(m_pDlg->List()), a_nColumn, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }

    // Files dropped on the dialog at a point of its client area.
    void Drop(const std::vector<std::u16string>& a_paths, POINT a_pt)
    {
        size_t nChars = 1;
        for (const auto& str : a_paths)
            nChars += str.size() + 1;
        const HGLOBAL hMem =
            ::GlobalAlloc(GHND, sizeof(DROPFILES) + nChars * sizeof(wchar_t));
        auto* pDrop = static_cast<DROPFILES*>(::GlobalLock(hMem));
        pDrop->pFiles = sizeof(DROPFILES);
        pDrop->pt = a_pt;
        pDrop->fWide = TRUE;
        auto* pText = reinterpret_cast<char16_t*>(pDrop + 1);
        for (const auto& str : a_paths)
        {
            std::copy(str.begin(), str.end(), pText);
            pText += str.size() + 1;
        }
        ::GlobalUnlock(hMem);
        ::SendMessageW(m_pDlg->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(hMem), 0);
    }

    bool OpenByDrop()
    {
        Drop({WindowsPath(m_strImage)}, {100, 150});
        return Pump() && m_pDlg->Core().Iso().IsImageOpen();
    }

    TempDir m_dir;
    std::string m_strImage;
    CIniSettings m_settings{std::u16string()};
    std::unique_ptr<CWin32MainDlg> m_pDlg;
    std::vector<CoreMessage> m_messages;
    std::vector<CorePicker> m_pickers;
    std::u16string m_strPick;
};

TEST_F(Win32ViewTest, ADroppedImageOpensAndItsFoldersAreBrowsedByKeys)
{
    ASSERT_TRUE(OpenByDrop());
    EXPECT_TRUE(m_messages.empty());
    // Folders first, then the files in the directory's order; sizes with their short form.
    const std::vector<std::string> rows = ListRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "PSP_GAME||");
    EXPECT_EQ(rows[1].substr(0, 6), "A.BIN|");
    EXPECT_NE(rows[2].find("|6,291,456 (6.0 MB)"), std::string::npos) << rows[2];
    EXPECT_EQ(ControlText(IDC_ZUNA_PATH), "/");
    wchar_t szTitle[256] = {};
    ::GetWindowTextW(m_pDlg->Handle(), szTitle, 256);
    // The image's file name comes first in the title.
    EXPECT_EQ(U8(reinterpret_cast<const char16_t*>(szTitle)).rfind("game.iso - ZUNA_UMD ", 0), 0u)
        << U8(reinterpret_cast<const char16_t*>(szTitle));

    // Enter opens the folder and the focus stays in the list; Backspace goes up again.
    SelectRow("PSP_GAME");
    Key(VK_RETURN);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(ControlText(IDC_ZUNA_PATH), "/PSP_GAME");
    EXPECT_EQ(ListRows().size(), 2u);
    EXPECT_EQ(::GetFocus(), m_pDlg->List());
    // Type-ahead: the list asks the view for the row that starts with what was typed.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = L"par";
    EXPECT_EQ(ListView_FindItem(m_pDlg->List(), -1, &find),
              m_pDlg->Core().List().FindRow("PARAM.SFO"));
    Key(VK_BACK);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(ControlText(IDC_ZUNA_PATH), "/");
    // A file is no folder: Enter on it leaves the list where it is.
    SelectRow("A.BIN");
    Key(VK_RETURN);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(ListRows().size(), 3u);
}

TEST_F(Win32ViewTest, HeadingsSortWithTheirMarkAndTheSortStaysInOtherFolders)
{
    ASSERT_TRUE(OpenByDrop());
    ClickHeading(2); // size, ascending first
    EXPECT_EQ(SortMark(2), HDF_SORTUP);
    EXPECT_EQ(SortMark(0), 0);
    std::vector<std::string> rows = ListRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 8), "PSP_GAME"); // folders stay first
    EXPECT_EQ(rows[1].substr(0, 5), "A.BIN");
    ClickHeading(2);
    EXPECT_EQ(SortMark(2), HDF_SORTDOWN);
    rows = ListRows();
    EXPECT_EQ(rows[1].substr(0, 7), "BIG.BIN");
    SelectRow("PSP_GAME");
    Key(VK_RETURN);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(SortMark(2), HDF_SORTDOWN);
    rows = ListRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 9), "EBOOT.BIN"); // 3000 before 700
}

TEST_F(Win32ViewTest, ReplaceThroughThePickerWritesTheFile)
{
    ASSERT_TRUE(OpenByDrop());
    SelectRow("PSP_GAME");
    Key(VK_RETURN);
    ASSERT_TRUE(Pump());
    const Bytes newContent = PatternBytes(9000, 7); // grows: the file moves
    const std::string strNew = m_dir.File("EBOOT_NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, newContent));
    m_strPick = WindowsPath(strNew);
    SelectRow("EBOOT.BIN");
    m_pDlg->OnCommand(IDM_ZUNA_REPLACE);
    ASSERT_TRUE(Pump());
    ASSERT_EQ(m_pickers.size(), 1u);
    EXPECT_EQ(m_pickers[0], CorePicker::ReplaceFile);
    for (const CoreMessage& message : m_messages)
        EXPECT_NE(message.m_kind, CoreBoxKind::Error) << U8(message.m_strText);
    // The list shows the new size, and the window's folder stays.
    EXPECT_EQ(ControlText(IDC_ZUNA_PATH), "/PSP_GAME");
    bool bFound = false;
    for (const std::string& row : ListRows())
        bFound = bFound || (row.find("EBOOT.BIN|") == 0 && row.find("|9,000") != std::string::npos);
    EXPECT_TRUE(bFound);
    m_pDlg->Core().CloseImage();
    EXPECT_EQ(ExtractFile(m_strImage, "/PSP_GAME/EBOOT.BIN"), newContent);
}

TEST_F(Win32ViewTest, NewFolderFromTheMenuOrItsKeyAsksTheNameAndMakesIt)
{
    ASSERT_TRUE(OpenByDrop());
    std::vector<std::u16string> asked;
    m_pDlg->Query().m_textSeam = [&](const std::u16string& a_strValue)
    {
        asked.push_back(a_strValue);
        return std::optional<std::u16string>(asked.size() == 1 ? u"saves" : u"more");
    };
    m_pDlg->OnCommand(IDM_ZUNA_NEW_FOLDER);
    ASSERT_TRUE(Pump());
    // Ctrl+Shift+N as the window's keys deliver it.
    MSG msg{m_pDlg->Handle(), WM_KEYDOWN, 'N', 0, 0, {}};
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    const bool bTaken = m_pDlg->PreTranslate(msg);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
    EXPECT_TRUE(bTaken);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(asked.size(), 2u);
    for (const CoreMessage& message : m_messages)
        EXPECT_NE(message.m_kind, CoreBoxKind::Error) << U8(message.m_strText);
    std::vector<std::string> folders;
    for (const std::string& row : ListRows())
        if (row == "SAVES||" || row == "MORE||")
            folders.push_back(row);
    EXPECT_EQ(folders.size(), 2u) << ::testing::PrintToString(ListRows());
    m_pDlg->Core().CloseImage();
    const auto listing = zuna_test::ListImage(m_strImage);
    EXPECT_TRUE(listing.count("/SAVES") && listing.at("/SAVES").m_bDir);
}

TEST_F(Win32ViewTest, CancelOfALongTaskLeavesTheImageByteForByte)
{
    ASSERT_TRUE(OpenByDrop());
    m_pDlg->Core().CloseImage();
    const Bytes before = ReadWholeFile(m_strImage);
    ASSERT_TRUE(OpenByDrop());
    const std::string strNew = m_dir.File("BIGGER.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, PatternBytes(12 * 1024 * 1024, 9)));
    m_strPick = WindowsPath(strNew);
    // The worker waits at its start until the Cancel button, clicked on the window's thread,
    // has reached the job; meanwhile the bar and the button are shown.
    bool bCancelShown = false;
    const HWND hCancel = ::GetDlgItem(m_pDlg->Handle(), IDC_ZUNA_CANCEL);
    m_pDlg->Core().m_beforeRun = [&](CJobProgress& a_progress)
    {
        bCancelShown = ::IsWindowVisible(hCancel) && ::IsWindowEnabled(hCancel);
        ::PostMessageW(hCancel, BM_CLICK, 0, 0);
        for (int i = 0; i < 1000 && !a_progress.CancelRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    SelectRow("BIG.BIN");
    m_pDlg->OnCommand(IDM_ZUNA_REPLACE);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(bCancelShown);
    // Told as a hint, not an error; the list still shows the folder.
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back().m_kind, CoreBoxKind::Hint);
    EXPECT_EQ(ListRows().size(), 3u);
    EXPECT_FALSE(::IsWindowVisible(hCancel));
    m_pDlg->Core().CloseImage();
    EXPECT_TRUE(ReadWholeFile(m_strImage) == before);
}

TEST_F(Win32ViewTest, ClosingDuringATaskAsksNoLetsItGoOnYesUndoesItAndCloses)
{
    ASSERT_TRUE(OpenByDrop());
    const Bytes data = PatternBytes(3 * 1024 * 1024, 7);
    const std::string strNew = m_dir.File("NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, data));
    const std::string strOther = m_dir.File("OTHER.BIN");
    ASSERT_TRUE(WriteWholeFile(strOther, PatternBytes(2 * 1024 * 1024 + 3, 8)));
    std::vector<CoreQuestion> questions;
    std::vector<uint32_t> answers;
    m_pDlg->Query().m_askSeam = [&](const CoreQuestion& a_question)
    {
        questions.push_back(a_question);
        const uint32_t uAnswer = answers.empty() ? kCoreAnswerCancel : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return CoreAnswer{uAnswer, false};
    };
    // The replacement's worker closes the window as the close button does and goes on only
    // once the window's thread has dealt with it.
    const HWND hDlg = m_pDlg->Handle();
    const auto replaceAndClose = [&](const std::string& a_strFile)
    {
        m_pDlg->Core().m_beforeRun = [hDlg](CJobProgress&)
        { ::SendMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); };
        m_strPick = WindowsPath(a_strFile);
        SelectRow("A.BIN");
        m_pDlg->OnCommand(IDM_ZUNA_REPLACE);
        const bool bIdle = Pump();
        m_pDlg->Core().m_beforeRun = nullptr;
        return bIdle;
    };

    // No: the task goes on to its end; the window stays.
    answers = {kCoreAnswerNo};
    ASSERT_TRUE(replaceAndClose(strNew));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].m_strText, m_pDlg->Core().Text(kUiTextAskStopAndClose));
    EXPECT_EQ(questions[0].m_uButtons, kCoreAnswerYes | kCoreAnswerNo);
    EXPECT_TRUE(::IsWindow(hDlg));
    EXPECT_TRUE(m_messages.empty());
    m_pDlg->Core().CloseImage();
    EXPECT_EQ(ExtractFile(m_strImage, "/A.BIN"), data);

    // Yes: Cancel, the task's end, the image byte for byte as before, then the window closes
    // with no box about the cancellation.
    const Bytes before = ReadWholeFile(m_strImage);
    ASSERT_TRUE(OpenByDrop());
    answers = {kCoreAnswerYes};
    ASSERT_TRUE(replaceAndClose(strOther));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(::IsWindow(hDlg));
    EXPECT_EQ(m_pDlg->Handle(), nullptr);
    EXPECT_TRUE(m_messages.empty()) << U8(m_messages[0].m_strText);
    m_pDlg->Core().CloseImage();
    EXPECT_TRUE(ReadWholeFile(m_strImage) == before);
}

TEST_F(Win32ViewTest, TextsFollowTheLanguage)
{
    const uint32_t lcidEnglish = ::LocaleNameToLCID(L"en-US", 0);
    m_pDlg->ApplyLanguage(lcidEnglish);
    EXPECT_EQ(ControlText(IDC_ZUNA_OPEN), "Open ISO");
    EXPECT_EQ(m_settings.GetText("window/language"), u"en-US");
    m_pDlg->ApplyLanguage(0);
    EXPECT_EQ(ControlText(IDC_ZUNA_OPEN),
              U8(GetMessageText(m_pDlg->Core().m_uiText, kUiTextOpenIso)));
    EXPECT_NE(ControlText(IDC_ZUNA_OPEN), "Open ISO");
    // The start picks the chosen language, else the user's, else English.
    const CWin32Languages& langs = m_pDlg->Languages();
    EXPECT_EQ(langs.StartLanguage(u"", u"en-GB"), lcidEnglish);
    EXPECT_EQ(langs.StartLanguage(u"", u"xx-YY"), lcidEnglish);
    EXPECT_EQ(langs.StartLanguage(u"-", u"en-US"), 0u);
}

TEST(Win32Settings, AnIniFileKeepsTextsAndListsThroughAWrite)
{
    TempDir dir;
    const std::u16string strPath = WindowsPath(dir.File("sub/ZUNA_UMD.ini"));
    {
        CIniSettings settings(strPath);
        settings.SetText("window/language", u"de-DE");
        settings.SetText("list/sortColumn", u"2");
        settings.SetText("odd/text", u"a=b\\c\r\nd \u00E9\u4E2D");
        settings.SetList("recent/images", {u"C:\\a b\\game.iso", u"D:\\x.iso"});
        ASSERT_TRUE(settings.SaveNow());
    }
    CIniSettings again(strPath);
    EXPECT_EQ(again.GetText("window/language"), u"de-DE");
    EXPECT_EQ(again.GetText("odd/text"), u"a=b\\c\r\nd \u00E9\u4E2D");
    EXPECT_EQ(again.GetList("recent/images"),
              (std::vector<std::u16string>{u"C:\\a b\\game.iso", u"D:\\x.iso"}));
    EXPECT_EQ(again.GetText("missing", u"x"), u"x");
    // A shorter list leaves nothing of the longer one behind.
    again.SetList("recent/images", {u"E:\\y.iso"});
    ASSERT_TRUE(again.SaveNow());
    EXPECT_EQ(CIniSettings(strPath).GetList("recent/images"),
              (std::vector<std::u16string>{u"E:\\y.iso"}));
    EXPECT_EQ(ReadWholeFile(dir.File("sub/ZUNA_UMD.ini.new")).size(), 0u);
}

TEST(Win32Boxes, PickerFiltersAreReadAsTyped)
{
    const auto filters = SplitPickerFilter(u"ISO images|*.iso;*.img|All files|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].second, u"*.iso;*.img");
    EXPECT_EQ(filters[1].first, u"All files");
}
} // namespace
