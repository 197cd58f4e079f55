/*
 * Loads the language files of the program's language folder, picks the one to start with, lets the
 * user choose another and points the core's text tables at the choice. Languages are keyed by
 * their Windows locale id throughout, with 0 standing for the built-in texts. Scan fills the set
 * that the other methods search, so it comes before StartLanguage, RunDialog and Apply. The first
 * two only return an id; nothing changes on screen or in the core until that id goes to Apply,
 * whose pointers lead into the set's entries.
 */
#include "ui/win32/win32_language.h"

#include "localisation/zuna_langfolders.h"
#include "storage/zuna_disk_path.h"
#include "ui/core/ui_texts.h"
#include "ui/core/window_core.h"
#include "ui/win32/win32_ids.h"
#include "ui/win32/win32_text.h"

#include <iterator>
#include <vector>

namespace
{
// The name of the built-in texts' row in the language dialog, in their own script.
constexpr char16_t kBuiltInName[] = u"\u4E2D\u6587 (\u5185\u7F6E)";

// Gives 0 for a name that cannot serve as a key. Windows reports the two custom ids for locales
// without an id of their own, so several languages could share one and collide in the map.
uint32_t LcidOf(const std::u16string& a_strLocale)
{
    // Windows takes an empty name for the invariant locale and would return a real id for it.
    if (a_strLocale.empty())
        return 0;
    const LCID lcid = ::LocaleNameToLCID(WinText(a_strLocale), 0);
    return lcid == LOCALE_CUSTOM_UNSPECIFIED || lcid == LOCALE_CUSTOM_DEFAULT ? 0 : lcid;
}

std::u16string NativeName(const std::u16string& a_strLocale)
{
    wchar_t szName[LOCALE_NAME_MAX_LENGTH * 4] = {};
    // The returned length counts the closing null, so 1 is an empty name and 0 a failure; both
    // fall back to the bare locale name. For "de-DE" the result reads "Deutsch (Deutschland)
    // (de-DE)".
    if (::GetLocaleInfoEx(WinText(a_strLocale), LOCALE_SNATIVEDISPLAYNAME, szName,
                          static_cast<int>(std::size(szName))) <= 1)
        return a_strLocale;
    return FromWinText(szName) + u" (" + a_strLocale + u")";
}

// Lives on RunDialog's stack, which the modal dialog cannot outlast. m_lcid goes in as the
// language to preselect and is overwritten only when a choice is confirmed.
struct DialogState
{
    const CWin32Languages* m_pLanguages;
    const CWindowCore* m_pCore;
    uint32_t m_lcid;
};

INT_PTR CALLBACK LanguageDialogProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages sent earlier must not use it.
    auto* pState = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(a_hDlg, DWLP_USER));
    const HWND hList = ::GetDlgItem(a_hDlg, IDC_ZUNA_BOX_LIST);
    switch (a_uMsg)
    {
    case WM_INITDIALOG:
    {
        ::SetWindowLongPtrW(a_hDlg, DWLP_USER, a_lParam);
        pState = reinterpret_cast<DialogState*>(a_lParam);
        const CWindowCore& core = *pState->m_pCore;
        ::SetWindowTextW(a_hDlg, WinText(core.Text(kUiTextLanguageTitle)));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_PROMPT, WinText(core.Text(kUiTextLanguagePrompt)));
        ::SetDlgItemTextW(a_hDlg, IDOK, WinText(core.Text(kUiTextOk)));
        ::SetDlgItemTextW(a_hDlg, IDCANCEL, WinText(core.Text(kUiTextCancel)));
        // The built-in texts first, then every language found.
        std::vector<uint32_t> ids = {0};
        for (const uint32_t lcid : pState->m_pLanguages->Set().m_arrLangIds)
            if (pState->m_pLanguages->Set().Find(lcid) != nullptr)
                ids.push_back(lcid);
        for (const uint32_t lcid : ids)
        {
            const std::u16string strName =
                lcid == 0 ? kBuiltInName
                          : pState->m_pLanguages->Set().Find(lcid)->m_strNativeName;
            // Each row carries its id as item data, so reading the choice back does not depend on
            // row order.
            const LRESULT nRow = ::SendMessageW(hList, LB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(WinText(strName)));
            ::SendMessageW(hList, LB_SETITEMDATA, nRow, lcid);
            if (lcid == pState->m_lcid)
                ::SendMessageW(hList, LB_SETCURSEL, nRow, 0);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(a_wParam) == IDOK ||
            (LOWORD(a_wParam) == IDC_ZUNA_BOX_LIST && HIWORD(a_wParam) == LBN_DBLCLK))
        {
            const LRESULT nRow = ::SendMessageW(hList, LB_GETCURSEL, 0, 0);
            // Without a selection the dialog stays open and the list gets the focus.
            if (nRow == LB_ERR)
            {
                ::SetFocus(hList);
                return TRUE;
            }
            pState->m_lcid = static_cast<uint32_t>(::SendMessageW(hList, LB_GETITEMDATA, nRow, 0));
            ::EndDialog(a_hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(a_wParam) == IDCANCEL)
        {
            ::EndDialog(a_hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
} // namespace

std::u16string UserLocaleName()
{
    wchar_t szName[LOCALE_NAME_MAX_LENGTH] = {};
    // The display language first: what the user reads Windows in.
    ULONG uCount = 0;
    ULONG uSize = 0;
    // The first call, with no buffer and size 0, only asks for the length. The second fills a list
    // of null-separated names in order of preference, and reading it as a C string stops after the
    // first. If this fails, the regional format's locale is used, then an empty name.
    if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &uCount, nullptr, &uSize) && uSize > 1)
    {
        std::wstring strList(uSize, L'\0');
        if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &uCount, strList.data(), &uSize) &&
            strList[0] != L'\0')
            return FromWinText(strList.c_str());
    }
    if (::GetUserDefaultLocaleName(szName, LOCALE_NAME_MAX_LENGTH) > 1)
        return FromWinText(szName);
    return {};
}

void CWin32Languages::Scan(const std::u16string& a_strProgramFolder)
{
    // Drops the old entries and the current id, so Apply has to run again after a scan.
    m_set = CLanguageSet();
    std::string strFolder;
    std::vector<std::string> names;
    if (!FirstLanguageFolder(a_strProgramFolder, strFolder, names))
        return;
    for (const std::string& strName : names)
    {
        // The extension is cut off by length alone; what remains of the file name is the locale
        // name.
        const std::u16string strLocale =
            ZunaDiskPathToU16(strName.substr(0, strName.size() - kLangExtension.size()));
        const uint32_t lcid = LcidOf(strLocale);
        // The first file that loads for an id wins. A file that fails to load is not entered, so a
        // later one can still supply that id.
        if (lcid == 0 || m_set.m_mapLanguages.count(lcid) != 0)
            continue;
        LanguageEntry entry;
        entry.m_lcid = lcid;
        entry.m_strNativeName = NativeName(strLocale);
        const std::u16string strPath = ZunaDiskPathToU16(strFolder + "/" + strName);
        if (!LoadLanguageFile(strPath.c_str(), entry, kUiTextCount))
            continue;
        m_set.m_arrLangIds.push_back(lcid);
        m_set.m_mapLanguages.emplace(lcid, std::move(entry));
    }
}

// Tries the saved choice, the user's locale, its language family, English, then the built-in
// texts. An empty choice means none was made, which is why the built-in texts need the mark "-".
uint32_t CWin32Languages::StartLanguage(const std::u16string& a_strChosen,
                                        const std::u16string& a_strUserLocale) const
{
    if (a_strChosen == u"-")
        return 0; // the built-in texts, chosen
    for (const std::u16string& strLocale : {a_strChosen, a_strUserLocale})
    {
        const uint32_t lcid = LcidOf(strLocale);
        if (lcid != 0 && m_set.Find(lcid) != nullptr)
            return lcid;
    }
    // A language of the same family ("de-AT" for "de-DE") before English.
    const std::u16string strFamily = a_strUserLocale.substr(0, a_strUserLocale.find(u'-'));
    // The hyphen is part of the comparison, so "fi" matches "fi-FI" but not "fil-PH". The first
    // match in scan order wins.
    for (const uint32_t lcid : m_set.m_arrLangIds)
        if (!strFamily.empty() && LocaleName(lcid).substr(0, strFamily.size() + 1) == strFamily + u"-")
            return lcid;
    const uint32_t lcidEnglish = LcidOf(u"en-US");
    return m_set.Find(lcidEnglish) != nullptr ? lcidEnglish : 0;
}

std::u16string CWin32Languages::LocaleName(uint32_t a_lcid)
{
    if (a_lcid == 0)
        return {};
    wchar_t szName[LOCALE_NAME_MAX_LENGTH] = {};
    if (::LCIDToLocaleName(a_lcid, szName, LOCALE_NAME_MAX_LENGTH, 0) <= 1)
        return {};
    return FromWinText(szName);
}

// An id that is not in the set counts as 0: every override becomes null with count 0. Pointer and
// count of a table must change together.
void CWin32Languages::Apply(uint32_t a_lcid, CWindowCore& a_core)
{
    CIsoOperations& iso = a_core.Iso();
    const LanguageEntry* pEntry = a_lcid != 0 ? m_set.Find(a_lcid) : nullptr;
    m_set.m_lcidCurrent = pEntry != nullptr ? a_lcid : 0;
    iso.m_pEngineMsgOverride = pEntry != nullptr ? pEntry->m_arrEngineText.Data() : nullptr;
    iso.m_nEngineMsgOverrideCount = pEntry != nullptr ? pEntry->m_arrEngineText.Count() : 0;
    iso.m_pMsgOverride = pEntry != nullptr ? pEntry->m_arrOpsText.Data() : nullptr;
    iso.m_nMsgOverrideCount = pEntry != nullptr ? pEntry->m_arrOpsText.Count() : 0;
    a_core.m_uiText.m_pMsgOverride = pEntry != nullptr ? pEntry->m_arrUiText.Data() : nullptr;
    a_core.m_uiText.m_nMsgOverrideCount = pEntry != nullptr ? pEntry->m_arrUiText.Count() : 0;
    // The open image's engine takes the texts when no job uses it; otherwise the next
    // language change or open does.
    if (!a_core.IsBusy())
        iso.SyncEngineMessageOverride();
}

// Cancel and a dialog that could not be created both return the current id, so the caller can pass
// the result on unchecked.
uint32_t CWin32Languages::RunDialog(HWND a_hOwner, const CWindowCore& a_core) const
{
    DialogState state{this, &a_core, m_set.m_lcidCurrent};
    if (::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ZUNA_LANGUAGE),
                          a_hOwner, LanguageDialogProc, reinterpret_cast<LPARAM>(&state)) != IDOK)
        return m_set.m_lcidCurrent;
    return state.m_lcid;
}
