// Texts between the window core (UTF-16 as char16_t) and the Win32 calls (wchar_t, the same
// UTF-16 units on Windows).
#pragma once

#include <string>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows keeps UTF-16 in wchar_t");

inline const wchar_t* WinText(const std::u16string& a_str)
{
    return reinterpret_cast<const wchar_t*>(a_str.c_str());
}

inline std::u16string FromWinText(const wchar_t* a_psz)
{
    return a_psz != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(a_psz)) : u"";
}

// A control's or window's text.
inline std::u16string WindowText(HWND a_hWnd)
{
    const int nLen = ::GetWindowTextLengthW(a_hWnd);
    std::wstring str(static_cast<size_t>(nLen) + 1, L'\0');
    const int nGot = ::GetWindowTextW(a_hWnd, str.data(), nLen + 1);
    return std::u16string(reinterpret_cast<const char16_t*>(str.data()),
                          static_cast<size_t>(nGot > 0 ? nGot : 0));
}

inline void SetWindowTextU16(HWND a_hWnd, const std::u16string& a_str)
{
    ::SetWindowTextW(a_hWnd, WinText(a_str));
}
